// The run with the dialogue: the structure file asked for and read, the reader's notices told, the table
// offered and written where the user says. The steps themselves are left to the dialogue's routines and
// the table's writer.
#include "dialogue/dialogue.h"

#include "dialogue/function.h"
#include "dialogue/sigtable.h"
#include "reader/stdstreams.h"
#include "reader/textfile.h"

#include <array>

namespace {

// Offers to write the table of the list P and writes it where the user says, never over the
// structure file that SOURCE has open. 0, or 1 when the user gave up after a failure: the table is then
// not written.
int creatsigtable(chip *p, FILE *source) {
  std::puts("Write the signature table to a file?");
  if (getoption() != 'y') {
    return 0;
  }
  std::array<char, FILENAME_SIZE> filename{};
  // Once something has failed, giving up anywhere after it leaves the table unwritten.
  int status = 0;
  for (;;) {
    bool failed = false;
    textoutput output;
    FILE *fp = openoutput(filename.data(), NAME_LIMIT, source, &output, &failed);
    if (fp == nullptr) {
      return failed ? 1 : status;
    }
    // Replaced whole where it can be, so that a failure leaves the older table as it was.
    auto write = [p](FILE *out) { return writesigtable(p, out); };
    if ((output.fp == fp ? writetextoutput(&output, write, false) : writewhole(fp, write, false)) == 0) {
      return 0;
    }
    status = 1;
    if (askretry("Error: cannot write file - ", filename.data(), CHECK_DRIVE) == 'n') {
      return status;
    }
  }
}

void tellcutlines(const readnotes &notes, FILE *fp) {
  for (const cutline &c : notes.cut) {
    std::fprintf(fp, "Line %ld of the structure file is too long; only its first %d characters were kept.\n",
                 c.line, c.kept);
  }
}

} // namespace

void tellnotes(const readnotes &notes, FILE *fp) {
  tellcutlines(notes, fp);
  if (notes.endsinside) {
    std::fputs("The structure file ends inside an entry; the last chip was kept as far as it was read.\n",
               fp);
  }
  long more = notes.toolong - static_cast<long>(notes.cut.size());
  if (more > 0) {
    std::fprintf(fp, "%ld more lines of the structure file were too long.\n", more);
  }
  // Last, as the file's end comes after everything else that was read.
  if (notes.markline != 0) {
    std::fprintf(fp,
                 "The structure file ends at its end-of-file mark (Ctrl-Z) on line %ld; what follows it was "
                 "not read.\n",
                 notes.markline);
  }
}

int rundialogue() {
  chip *root = nullptr;
  std::array<char, FILENAME_SIZE> filename{};
  bool failed = false;
  FILE *fp = openfile(filename.data(), NAME_LIMIT, "r", nullptr, &failed);
  int status = failed ? 1 : 0;
  if (fp != nullptr) {
    readfault fault = READ_OK;
    readnotes notes;
    notes.cutlimit = NOTICES_SHOWN;
    root = creatstructure(root, fp, &fault, &notes);
    if (fault == READ_ERROR) {
      tellcutlines(notes, stdout);
      std::printf("Error: cannot read file - %s\n", filename.data());
      status = 1;
    } else if (fault == READ_NOMEMORY) {
      tellcutlines(notes, stdout);
      std::puts("Error: not enough memory to read the structure file.");
      status = 1;
    } else {
      tellnotes(notes, stdout);
      status = creatsigtable(root, fp);
    }
    std::fclose(fp);
    releasestructure(root);
  }
  // A console that could not be written lost the dialogue; nothing is left to tell it on.
  return endwritten() ? 1 : status;
}
