// sigtable --import DESIGN [STRUCTURE]: a structure file drafted from a KiCad netlist or board, with the
// warnings on standard error; over an older structure file of the same board, what it learned is kept.
// What is read from the design, and what is written and kept, is left to the engines.
#include "board/nets.h"
#include "design/design.h"
#include "forms/formio.h"
#include "forms/forms.h"
#include "forms/searchio.h"
#include "learn/keep.h"
#include "reader/hugeroom.h"
#include "reader/shown.h"
#include "reader/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

namespace {

// The whole of IN into TEXT; false, after saying why, when it cannot be read.
bool readdesignbytes(const char *name, FILE *in, bigbuffer<char> &text) {
  if (!readwhole(in, text)) {
    complain("cannot read %s: %s", quotename(name).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

void warnlist(const char *name, const std::vector<designwarning> &list, long count, const char *more) {
  for (const designwarning &w : list) {
    std::string text = showntext(w.text);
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

bool writestructure(const design &d, designnotes &notes, FILE *out) {
  std::string text;
  for (std::size_t k = 0; k < chipcount(d); ++k) {
    text.clear();
    writechiptext(d, k, text, notes);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      return false;
    }
  }
  return std::ferror(out) == 0;
}

// Reads and plans the design NAME, open as IN; false, after saying why, when it gives no structure file.
bool importdesign(const char *name, FILE *in, bigbuffer<char> &text, design &d, designnotes &notes) {
  if (!readdesignbytes(name, in, text)) {
    return false;
  }
  if (is_old_schematic(text.data(), text.size())) {
    complain("%s is a KiCad 5 schematic: export its netlist (Tools > Generate Netlist File) and import that",
             quotename(name).c_str());
    return false;
  }
  designfault fault;
  if (readdesign(text.data(), text.size(), &d, &fault) && plandesign(d, notes, &fault)) {
    return true;
  }
  std::string why = showntext(fault.text);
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
bool read_older(const char *output, structure &older) {
  struct stat st {};
  if (isstdname(output) || stat(output, &st) != 0 || !S_ISREG(st.st_mode)) {
    return true;
  }
  FILE *fp = openinput(output);
  if (fp == nullptr) {
    return false;
  }
  bigbuffer<char> bytes;
  bool read = readwhole(fp, bytes);
  int error = errno;
  std::fclose(fp);
  if (!read) {
    complain("cannot read %s: %s", quotename(output).c_str(), std::strerror(error));
    return false;
  }
  heldread held;
  older.reset(readbytesheld(bytes.data(), bytes.size(), &held, nullptr));
  if (held.fault == READ_NOMEMORY) {
    complain("not enough memory to read %s", quotename(output).c_str());
    return false;
  }
  // A file without a pin has nothing to keep, nor a net to tell its board by.
  bool pins = false;
  for (const chip *c = older.get(); c != nullptr && !pins; c = c->nextchip) {
    pins = c->firstpin != nullptr;
  }
  if (!pins) {
    older.reset();
  }
  return true;
}

// N things, as WORD names one and WORDS more.
std::string counted(std::size_t n, const char *word, const char *words) {
  return std::to_string(n) + " " + (n == 1 ? word : words);
}

// Tells what the draft kept of the older file OUTPUT.
void tell_kept(const char *output, const kept_count &count) {
  std::string line = "kept " + counted(count.signatures, "signature", "signatures") + " and " +
                     counted(count.cut_pins, "X pin", "X pins") + " of " + quotename(output);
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
std::string draft_text(const design &d, designnotes &notes) {
  std::string draft;
  for (std::size_t k = 0; k < chipcount(d); ++k) {
    writechiptext(d, k, draft, notes);
  }
  return draft;
}

// The DRAFT with what OLDER learned kept in it; false, after saying why, when OLDER, from OUTPUT, is
// another board than the design NAME.
bool keep_older(const char *name, const char *output, const std::string &draft, const structure &older,
                std::string &text, kept_count &count) {
  heldread held;
  structure root(readbytesheld(draft.data(), draft.size(), &held, nullptr));
  if (held.fault == READ_NOMEMORY) {
    throw std::bad_alloc();
  }
  board older_board = creatboard(older.get());
  board draft_board = creatboard(root.get());
  text = keep_learned(older_board, draft_board, byteview{draft.data(), draft.size()}, &count);
  if (!count.in_common) {
    std::string shown = quotename(output);
    complain("%s is not a structure file of %s: no net of the design joins the same pins there; remove %s "
             "first to import %s over it",
             shown.c_str(), quotename(name).c_str(), shown.c_str(), quotename(name).c_str());
    return false;
  }
  return true;
}

int importto(const char *name, const char *output, FILE *in) {
  if (isinputfile(output, in)) {
    complain("%s is the design; the structure file is not written over it", quotename(output).c_str());
    return 1;
  }
  // Left unfilled until read, and had in huge pages: a large design's pages are written once.
  bigbuffer<char> text;
  design d;
  designnotes notes;
  notes.limit = CUTS_LISTED;
  try {
    if (!importdesign(name, in, text, d, notes)) {
      return 1;
    }
    warnlist(name, notes.leftout, notes.leftouts, "chips and pins were left out");
    warnlist(name, notes.other, notes.others, "pins stand on two nets");
    structure older;
    if (!read_older(output, older)) {
      return 1;
    }
    if (older == nullptr) {
      if (!writeoutput(
              output, in, "structure file", [&](FILE *out) { return writestructure(d, notes, out); },
              "design")) {
        return 1;
      }
    } else {
      std::string draft = draft_text(d, notes);
      // The design is done with: its room goes to the two boards.
      d = design();
      bigbuffer<char>().swap(text);
      std::string kept_text;
      kept_count count;
      if (!keep_older(name, output, draft, older, kept_text, count) ||
          !writeoutput(
              output, in, "structure file",
              [&](FILE *out) {
                return std::fwrite(kept_text.data(), 1, kept_text.size(), out) == kept_text.size() &&
                       std::ferror(out) == 0;
              },
              "design")) {
        return 1;
      }
      warnlist(name, notes.cut, notes.cuts, "fields were cut");
      tell_kept(output, count);
      return 0;
    }
  } catch (const std::bad_alloc &) {
    complain("not enough memory to import %s", name);
    return 1;
  }
  warnlist(name, notes.cut, notes.cuts, "fields were cut");
  return 0;
}

} // namespace

int runimport(int count, char **names) {
  if (count < 1 || count > 2) {
    std::fputs("Usage: sigtable --import DESIGN [STRUCTURE]\n", stderr);
    return 2;
  }
  const char *name = names[0];
  FILE *in = openinput(name);
  if (in == nullptr) {
    return 1;
  }
  int status = importto(name, count == 2 ? names[1] : "-", in);
  if (in != stdin) {
    std::fclose(in);
  }
  return status;
}
