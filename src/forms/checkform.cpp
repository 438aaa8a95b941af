// sigtable --check STRUCTURE: the findings of a structure file on standard output, for editors and CI
// jobs. What is a finding is left to the board's findings.
#include "forms/checkform.h"

#include "board/nets.h"
#include "check/findings.h"
#include "forms/formio.h"
#include "forms/partsio.h"

#include <cstdio>
#include <new>

namespace sigtable::forms {

using namespace sigtable::check;
using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::parts;

namespace {

int check_structure(const char *name, const char *parts) {
  structure_file root;
  bool warned = false;
  if (!load_structure_for_output(name, "findings", root, &warned)) {
    return 1;
  }
  int status = 1;
  try {
    board_record b = make_board(root);
    if (b.chips.empty()) {
      complain("%s: holds no chip", name);
    }
    long found = 0;
    part_book book;
    open_parts(book, parts_folder(parts), false);
    if (write_output("-", nullptr, "findings", [&](FILE *out) {
          found = write_findings(name, b, out, &book);
          return std::ferror(out) == 0;
        })) {
      // A file without a chip, or one the reader had to mend, is no structure file to pass.
      status = found > 0 || warned || b.chips.empty() ? 1 : 0;
    }
  } catch (const std::bad_alloc &) {
    complain("not enough memory to check %s", name);
  }
  return status;
}

} // namespace

int run_check(int count, char **names, const char *parts) {
  if (count != 1) {
    std::fputs("Usage: sigtable --check STRUCTURE\n", stderr);
    return 2;
  }
  return check_structure(names[0], parts);
}

} // namespace sigtable::forms
