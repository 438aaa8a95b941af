// sigtable --sheet STRUCTURE [SHEET]: the bench sheet as one HTML page. The page itself is left to the
// sheet, the files to formio.
#include "forms/formio.h"
#include "forms/forms.h"
#include "forms/simulateio.h"
#include "sheet/sheet.h"

#include <cerrno>
#include <cstring>

namespace {

// What the sheet could not show as the file holds it: a warning, for the page is written all the same.
void warnsheet(const char *name, const sheetnotes &notes) {
  if (notes.convertererrno != 0) {
    complain("%s: code page 437 text could not be converted: %s; it is shown as U+FFFD", name,
             std::strerror(notes.convertererrno));
  }
}

bool writesheetpage(const chip *root, const char *structure, FILE *fp) {
  sheetnotes notes;
  notes.setup = setup_words(root, structure);
  bool written = writesheet(root, structure, fp, &notes);
  // The write's own error, for its diagnostic.
  int error = errno;
  warnsheet(structure, notes);
  errno = error;
  return written;
}

} // namespace

int runsheet(int count, char **names) {
  return runoutputform("--sheet", "SHEET", count, names, writesheetpage);
}
