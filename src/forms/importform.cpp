// sigtable --import DESIGN [STRUCTURE]: a structure file drafted from a KiCad netlist or board, with the
// warnings on standard error; over an older structure file of the same board, what it learned is kept.
// What is read from the design, and what is written and kept, is left to the engines.
#include "forms/importform.h"

#include "board/nets.h"
#include "design/design.h"
#include "design/designplan.h"
#include "design/designtext.h"
#include "design/kicadread.h"
#include "forms/formio.h"
#include "forms/searchio.h"
#include "learn/keep.h"
#include "reader/fileowner.h"
#include "reader/hugepages.h"
#include "reader/shown.h"
#include "reader/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace sigtable::forms {

using namespace sigtable::reader;
using namespace sigtable::board;
using namespace sigtable::design;
using namespace sigtable::learn;
using namespace sigtable::structure;

namespace {

// The whole of IN into TEXT; false, after saying why, when it cannot be read.
bool read_design_bytes(const char *name, FILE *in, huge_buffer<char> &text) {
  if (!read_whole(in, text)) {
    complain("cannot read %s: %s", quoted_for_message(name).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

void warn_list(const char *name, const std::vector<design_warning> &list, long count, const char *more) {
  for (const design_warning &w : list) {
    std::string text = shown_text(w.text);
    if (w.line > 0) {
      complain("%s:%ld: %s", name, w.line, text.c_str());
    } else {
      complain("%s: %s", name, text.c_str());
    }
  }
  long rest = count - static_cast<long>(list.size());
  if (rest > 0) {
    complain("%s: %ld more %s", name, rest, more);
  }
}

bool write_structure(const kicad_design &d, design_notes &notes, FILE *out) {
  std::string text;
  for (std::size_t k = 0; k < chip_count(d); ++k) {
    text.clear();
    write_chip_text(d, k, text, notes);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      return false;
    }
  }
  return std::ferror(out) == 0;
}

// Reads and plans the design NAME, open as IN; false, after saying why, when it gives no structure file.
bool import_design(const char *name, FILE *in, huge_buffer<char> &text, kicad_design &d,
                   design_notes &notes) {
  if (!read_design_bytes(name, in, text)) {
    return false;
  }
  if (is_old_schematic(text.data(), text.size())) {
    complain("%s is a KiCad 5 schematic: export its netlist (Tools > Generate Netlist File) and import that",
             quoted_for_message(name).c_str());
    return false;
  }
  design_fault fault;
  if (read_design(text.data(), text.size(), &d, &fault) && plan_design(d, notes, &fault)) {
    return true;
  }
  std::string why = shown_text(fault.text);
  if (fault.line > 0) {
    complain("%s:%ld: %s", name, fault.line, why.c_str());
  } else {
    complain("%s: %s", name, why.c_str());
  }
  return false;
}

// Reads OUTPUT, the structure file that a new draft replaces, into OLDER when it is a regular file; false,
// after saying why, when it is one that cannot be read, for what it has learned would be lost unseen. A file
// that holds no pin leaves OLDER empty.
bool read_older(const char *output, structure_file &older) {
  struct stat st {};
  if (is_standard_name(output) || stat(output, &st) != 0 || !S_ISREG(st.st_mode)) {
    return true;
  }
  held_read held;
  if (!load_structure_held(output, &held, older)) {
    return false;
  }
  // Closing the file keeps errno.
  int error = errno;
  if (held.fault == READ_ERROR) {
    complain("cannot read %s: %s", quoted_for_message(output).c_str(), std::strerror(error));
    return false;
  }
  if (held.fault == READ_NO_MEMORY) {
    complain("not enough memory to read %s", quoted_for_message(output).c_str());
    return false;
  }
  // A file without a pin has nothing to keep, nor a net to tell its board by.
  if (older.pins.empty()) {
    older = structure_file{};
  }
  return true;
}

// N things, as SINGULAR names one and PLURAL more.
std::string counted(std::size_t n, const char *singular, const char *plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Tells what the draft kept of the older file OUTPUT.
void tell_kept(const char *output, const kept_count &count) {
  std::string line = "kept " + counted(count.signatures, "signature", "signatures") + " and " +
                     counted(count.cut_pins, "X pin", "X pins") + " of " + quoted_for_message(output);
  if (count.changed > 0) {
    line += "; " + counted(count.changed, "pin", "pins") +
            (count.changed == 1 ? " changed its net and lost its" : " changed their net and lost theirs");
  }
  if (count.gone > 0) {
    line += "; " + counted(count.gone, "pin", "pins") + (count.gone == 1 ? " is" : " are") +
            " no longer in the design";
  }
  complain("%s", line.c_str());
}

// The structure file of D, whole.
std::string draft_text(const kicad_design &d, design_notes &notes) {
  std::string draft;
  for (std::size_t k = 0; k < chip_count(d); ++k) {
    write_chip_text(d, k, draft, notes);
  }
  return draft;
}

// The DRAFT with what OLDER learned kept in it; false, after saying why, when OLDER, from OUTPUT, is
// another board than the design NAME.
bool keep_older(const char *name, const char *output, const std::string &draft, const structure_file &older,
                std::string &text, kept_count &count) {
  held_read held;
  structure_file root;
  read_bytes_held(draft.data(), draft.size(), &held, root);
  if (held.fault == READ_NO_MEMORY) {
    throw std::bad_alloc();
  }
  board_record older_board = make_board(older);
  board_record draft_board = make_board(root);
  text = keep_learned(older_board, draft_board, byte_view{root.bytes.data(), root.size}, &count);
  if (!count.in_common) {
    std::string shown = quoted_for_message(output);
    complain("%s is not a structure file of %s: no net of the design joins the same pins there; remove %s "
             "first to import %s over it",
             shown.c_str(), quoted_for_message(name).c_str(), shown.c_str(),
             quoted_for_message(name).c_str());
    return false;
  }
  return true;
}

int import_to(const char *name, const char *output, FILE *in) {
  if (is_input_file(output, in)) {
    complain("%s is the design; the structure file is not written over it",
             quoted_for_message(output).c_str());
    return 1;
  }
  // Left unfilled until read, and had in huge pages: a large design's pages are written once.
  huge_buffer<char> text;
  kicad_design d;
  design_notes notes;
  notes.limit = CUTS_LISTED;
  try {
    if (!import_design(name, in, text, d, notes)) {
      return 1;
    }
    warn_list(name, notes.left_out, notes.left_outs, "chips and pins were left out");
    warn_list(name, notes.other, notes.others, "pins stand on two nets");
    structure_file older;
    if (!read_older(output, older)) {
      return 1;
    }
    if (older.pins.empty()) {
      if (!write_output(
              output, in, "structure file", [&](FILE *out) { return write_structure(d, notes, out); },
              "design")) {
        return 1;
      }
    } else {
      std::string draft = draft_text(d, notes);
      // The design is done with: its memory goes to the two boards.
      d = kicad_design();
      huge_buffer<char>().swap(text);
      std::string kept_text;
      kept_count count;
      if (!keep_older(name, output, draft, older, kept_text, count) ||
          !write_output(
              output, in, "structure file",
              [&](FILE *out) {
                return std::fwrite(kept_text.data(), 1, kept_text.size(), out) == kept_text.size() &&
                       std::ferror(out) == 0;
              },
              "design")) {
        return 1;
      }
      warn_list(name, notes.cut, notes.cuts, "fields were cut");
      tell_kept(output, count);
      return 0;
    }
  } catch (const std::bad_alloc &) {
    complain("not enough memory to import %s", name);
    return 1;
  }
  warn_list(name, notes.cut, notes.cuts, "fields were cut");
  return 0;
}

} // namespace

int run_import(int count, char **names) {
  if (count < 1 || count > 2) {
    std::fputs("Usage: sigtable --import DESIGN [STRUCTURE]\n", stderr);
    return 2;
  }
  const char *name = names[0];
  file_owner in = open_input(name);
  if (in.fp == nullptr) {
    return 1;
  }
  return import_to(name, count == 2 ? names[1] : "-", in.fp);
}

} // namespace sigtable::forms
