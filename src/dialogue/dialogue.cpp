// The run with the dialogue: the structure file asked for and read, the reader's notices told, the table
// offered and written where the user says. The steps themselves are left to the dialogue's routines and
// the table's writer.
#include "dialogue/dialogue.h"

#include "dialogue/function.h"
#include "dialogue/sigtable.h"
#include "reader/stdstreams.h"
#include "reader/textfile.h"
#include "structure/structureowner.h"

#include <array>

namespace sigtable::dialogue {

using namespace sigtable::reader;
using namespace sigtable::structure;

namespace {

// Offers to write the table of the structure file S and writes it where the user says, never over the
// structure file that SOURCE has open. 0, or 1 when the user gave up after a failure: the table is then
// not written.
int create_signature_table(const structure_file &s, FILE *source) {
  std::puts("Write the signature table to a file?");
  if (get_option() != 'y') {
    return 0;
  }
  std::array<char, FILENAME_SIZE> filename{};
  // Once something has failed, giving up anywhere after it leaves the table unwritten.
  int status = 0;
  for (;;) {
    bool failed = false;
    text_output output;
    if (!open_output(filename.data(), NAME_LIMIT, source, &output, &failed)) {
      return failed ? 1 : status;
    }
    // Replaced whole where it can be, so that a failure leaves the older table as it was.
    auto write = [&s](FILE *out) { return write_signature_table(s, out); };
    if (write_text_output(&output, write, false) == 0) {
      return 0;
    }
    status = 1;
    if (ask_retry("Error: cannot write file - ", filename.data(), CHECK_DRIVE) == 'n') {
      return status;
    }
  }
}

void tell_cut_lines(const read_notes &notes, FILE *fp) {
  for (const cut_line &c : notes.cut) {
    std::fprintf(fp, "Line %ld of the structure file is too long; only its first %d characters were kept.\n",
                 c.line, c.kept);
  }
}

} // namespace

void tell_notes(const read_notes &notes, FILE *fp) {
  tell_cut_lines(notes, fp);
  if (notes.ends_inside) {
    std::fputs("The structure file ends inside an entry; the last chip was kept as far as it was read.\n",
               fp);
  }
  long more = notes.lines_cut - static_cast<long>(notes.cut.size());
  if (more > 0) {
    std::fprintf(fp, "%ld more lines of the structure file were too long.\n", more);
  }
  // Last, as the file's end comes after everything else that was read.
  if (notes.mark_line != 0) {
    std::fprintf(fp,
                 "The structure file ends at its end-of-file mark (Ctrl-Z) on line %ld; what follows it was "
                 "not read.\n",
                 notes.mark_line);
  }
}

int run_dialogue() {
  std::array<char, FILENAME_SIZE> filename{};
  bool failed = false;
  int status = 0;
  {
    structure_owner structure;
    structure.in = open_file(filename.data(), NAME_LIMIT, "r", nullptr, &failed);
    status = failed ? 1 : 0;
    if (structure.in.fp != nullptr) {
      read_fault fault = READ_OK;
      read_notes notes;
      notes.cut_limit = NOTICES_SHOWN;
      read_structure(structure.root, structure.in.fp, &fault, &notes);
      if (fault == READ_ERROR) {
        tell_cut_lines(notes, stdout);
        std::printf("Error: cannot read file - %s\n", filename.data());
        status = 1;
      } else if (fault == READ_NO_MEMORY) {
        tell_cut_lines(notes, stdout);
        std::puts("Error: not enough memory to read the structure file.");
        status = 1;
      } else {
        tell_notes(notes, stdout);
        status = create_signature_table(structure.root, structure.in.fp);
      }
    }
  }
  // A console that could not be written lost the dialogue; nothing is left to tell it on.
  return output_was_lost() ? 1 : status;
}

} // namespace sigtable::dialogue
