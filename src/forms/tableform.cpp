// sigtable --table STRUCTURE [TABLE]: the signature table without a dialogue. The table itself is left to
// the dialogue's writer, the files to formio.
#include "forms/tableform.h"

#include "dialogue/sigtable.h"
#include "forms/formio.h"

namespace sigtable::forms {

using namespace sigtable::dialogue;
using namespace sigtable::structure;

namespace {

bool write_table(const structure_file &root, const char * /*structure*/, FILE *fp) {
  return write_signature_table(root, fp);
}

} // namespace

int run_table(int count, char **names) {
  return run_output_form("--table", "TABLE", count, names, write_table);
}

} // namespace sigtable::forms
