// What the two fault-finding forms share: the structure file read into its board, the verdict written,
// and its status. The search itself is left to find/, the readings to each form.
#ifndef SIGTABLE_SEARCHIO_H
#define SIGTABLE_SEARCHIO_H

#include "board/board.h"
#include "find/search.h"
#include "forms/formio.h"
#include "reader/chipfile.h"

#include <memory>
#include <new>

struct structuredeleter {
  void operator()(chip *p) const { releasestructure(p); }
};
using structure = std::unique_ptr<chip, structuredeleter>;

// The structure file NAME read into ROOT and its nets built into B; false after saying why.
bool loadboard(const char *name, structure &root, board &b);

// Writes the verdict of S on standard output.
void writeverdict(const probesearch &s);

// The status of the verdict of S: an output not read is not known to read right.
int verdictstatus(const probesearch &s);

// Runs FORM over NAME, catching what the search's own records, which grow with the board as the nets
// do, cannot be given.
template <typename F> int runsearch(const char *name, F form) {
  try {
    return form();
  } catch (const std::bad_alloc &) {
    complain("not enough memory for the search over %s", name);
    return 1;
  }
}

#endif
