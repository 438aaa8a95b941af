// sigtable --import DESIGN [STRUCTURE]: a structure file drafted from a KiCad netlist or board, with the
// warnings on standard error. What is read from the design, and what is written, is left to the engine.
#include "design/design.h"
#include "forms/formio.h"
#include "forms/forms.h"
#include "reader/hugeroom.h"
#include "reader/shown.h"
#include "reader/textfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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
  if (isoldschematic(text.data(), text.size())) {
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
    if (!writeoutput(
            output, in, "structure file", [&](FILE *out) { return writestructure(d, notes, out); },
            "design")) {
      return 1;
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
