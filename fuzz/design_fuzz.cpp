// Any bytes as a KiCad design. The s-expression reader must come through whole and tell a fault by a
// line inside the text; a design that imports must give a structure file whose every line fits its
// field, that the reader reads back chip for chip, and in which --check finds nothing but what the
// design itself holds.
#include "board/nets.h"
#include "check/findings.h"
#include "design/design.h"
#include "reader/sexpr.h"
#include "structure/chipfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "design_fuzz: %s\n", what);
    std::abort();
  }
}

long linesof(const std::string &text) {
  return 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// The tokens alone: every one within the text, and a fault on a line of it.
void readtokens(const std::string &text) {
  const long lines = linesof(text);
  sexprreader r = openreader(text.data(), text.size());
  for (sexprtoken t = nexttoken(r); t.kind != TOKEN_END; t = nexttoken(r)) {
    if (t.kind == TOKEN_ATOM && !t.text.empty()) {
      check(t.text.data() >= text.data() && t.text.data() + t.text.size() <= text.data() + text.size(),
            "an atom outside the text");
      check(t.line >= 1 && t.line <= lines, "an atom's line outside the text");
    }
  }
  check(!r.failed || (r.fault.line >= 0 && r.fault.line <= lines), "a fault's line outside the text");
  check(!r.failed || !r.fault.text.empty(), "a fault without words");
}

// The structure file read back: as many chips as written, nothing cut, nothing found.
void readback(const std::string &structure, std::size_t chips) {
  std::vector<char> bytes(structure.begin(), structure.end());
  FILE *fp = fmemopen(bytes.data(), bytes.size(), "r");
  check(fp != nullptr, "fmemopen failed");
  readfault fault = READ_OK;
  readnotes notes;
  struct structure root;
  creatstructure(root, fp, &fault, &notes);
  std::fclose(fp);
  check(fault == READ_OK, "the structure file cannot be read back");
  check(notes.toolong == 0, "a line of the structure file is longer than its field");
  check(!notes.endsinside, "the structure file ends inside an entry");
  check(root.chips.size() == chips, "the structure file reads back as another number of chips");
  board b = creatboard(root);
  char *found = nullptr;
  std::size_t size = 0;
  FILE *out = open_memstream(&found, &size);
  check(out != nullptr, "open_memstream failed");
  writefindings("fuzz", b, out);
  std::fclose(out);
  // The connections and numbers are the import's to get right; a net of inputs that nothing drives is
  // the design's own, and --check rightly tells of it.
  std::string lines(found, size);
  std::free(found);
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    std::string line = lines.substr(at, end - at);
    check(line.find("is an input that no output drives") != std::string::npos,
          "--check finds something in an imported structure file");
    at = end + 1;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  readtokens(text);
  design d;
  designfault fault;
  designnotes notes;
  if (!readdesign(text.data(), text.size(), &d, &fault) || !plandesign(d, notes, &fault)) {
    check(!fault.text.empty(), "a design refused without words");
    check(fault.line >= 0 && fault.line <= linesof(text), "a fault's line outside the text");
    return 0;
  }
  check(chipcount(d) > 0, "a structure file without chips");
  std::string structure;
  for (std::size_t k = 0; k < chipcount(d); ++k) {
    writechiptext(d, k, structure, notes);
  }
  readback(structure, chipcount(d));
  return 0;
}
