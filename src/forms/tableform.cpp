// sigtable --table STRUCTURE [TABLE]: the signature table without a dialogue. The table itself is left to
// the dialogue's writer, the files to formio.
#include "dialogue/sigtable.h"
#include "forms/formio.h"
#include "forms/forms.h"

namespace {

bool writetable(const structure &root, const char * /*structure*/, FILE *fp) {
  return writesigtable(root, fp);
}

} // namespace

int runtable(int count, char **names) {
  return runoutputform("--table", "TABLE", count, names, writetable);
}
