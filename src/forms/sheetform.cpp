// sigtable --sheet STRUCTURE [SHEET]: the bench sheet as one HTML page. The page itself is left to the
// sheet, the files to formio.
#include "forms/sheetform.h"

#include "forms/formio.h"
#include "forms/simulateio.h"
#include "sheet/sheet.h"

#include <cerrno>
#include <cstring>

namespace sigtable::forms {

using namespace sigtable::sheet;
using namespace sigtable::structure;

namespace {

// What the sheet could not show as the file holds it: a warning, for the page is written all the same.
void warn_sheet(const char *name, const sheet_notes &notes) {
  if (notes.converter_errno != 0) {
    complain("%s: code page 437 text could not be converted: %s; it is shown as U+FFFD", name,
             std::strerror(notes.converter_errno));
  }
}

bool write_sheet_page(const structure_file &root, const char *structure, FILE *fp) {
  sheet_notes notes;
  notes.setup = setup_words(root, structure);
  bool written = write_sheet(root, structure, fp, &notes);
  // The write's own error, for its diagnostic.
  int error = errno;
  warn_sheet(structure, notes);
  errno = error;
  return written;
}

} // namespace

int run_sheet(int count, char **names) {
  return run_output_form("--sheet", "SHEET", count, names, write_sheet_page);
}

} // namespace sigtable::forms
