// Any bytes as a KiCad design. The s-expression reader must come through whole and tell a fault by a
// line inside the text; a design that imports must give a structure file whose every line fits its
// field, that the reader reads back chip for chip, and in which --check finds nothing but what the
// design itself holds.
#include "board/nets.h"
#include "check/findings.h"
#include "design/design.h"
#include "design/designplan.h"
#include "design/designtext.h"
#include "design/kicadread.h"
#include "fuzzcheck.h"
#include "reader/fileowner.h"
#include "reader/sexpr.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::design;
using namespace sigtable::check;

namespace {

// The tokens alone: every one within the text, and a fault on a line of it.
void read_tokens(const std::string &text) {
  const long lines = lines_of(text);
  sexpr_reader r = open_reader(text.data(), text.size());
  for (sexpr_token t = next_token(r); t.kind != TOKEN_END; t = next_token(r)) {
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
void read_back(const std::string &structure, std::size_t chips) {
  std::vector<char> bytes(structure.begin(), structure.end());
  structure_owner held;
  held.in = file_owner(fmemopen(bytes.data(), bytes.size(), "r"));
  check(held.in.fp != nullptr, "fmemopen failed");
  read_fault fault = READ_OK;
  read_notes notes;
  structure_file &root = held.root;
  read_structure(root, held.in.fp, &fault, &notes);
  check(fault == READ_OK, "the structure file cannot be read back");
  check(notes.lines_cut == 0, "a line of the structure file is longer than its field");
  check(!notes.ends_inside, "the structure file ends inside an entry");
  check(root.chips.size() == chips, "the structure file reads back as another number of chips");
  board_record b = make_board(root);
  char *found = nullptr;
  std::size_t size = 0;
  file_owner out(open_memstream(&found, &size));
  check(out.fp != nullptr, "open_memstream failed");
  write_findings("fuzz", b, out.fp);
  check(close_output(out) == 0, "closing the findings failed");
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
  read_tokens(text);
  kicad_design d;
  design_fault fault;
  design_notes notes;
  if (!read_design(text.data(), text.size(), &d, &fault) || !plan_design(d, notes, &fault)) {
    check(!fault.text.empty(), "a design refused without words");
    check(fault.line >= 0 && fault.line <= lines_of(text), "a fault's line outside the text");
    return 0;
  }
  check(chip_count(d) > 0, "a structure file without chips");
  std::string structure;
  for (std::size_t k = 0; k < chip_count(d); ++k) {
    write_chip_text(d, k, structure, notes);
  }
  read_back(structure, chip_count(d));
  return 0;
}
