// sigtable: reads a structure file of chips and pins and writes its signature table.
#include "batch.h"
#include "check.h"
#include "chipfile.h"
#include "function.h"
#include "probeform.h"
#include "sigtable.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char USAGE[] = "Usage: sigtable [--help | --version]\n"
                     "       sigtable --table STRUCTURE [TABLE]\n"
                     "       sigtable --sheet STRUCTURE [SHEET]\n"
                     "       sigtable --check STRUCTURE\n"
                     "       sigtable --probe STRUCTURE [PIN]\n"
                     "       sigtable --compare STRUCTURE READINGS\n"
                     "\n"
                     "Reads a structure file that describes an electronic system chip by chip and pin\n"
                     "by pin, and writes its signature table: for every chip its system number, its\n"
                     "name, and its pin numbers with their signatures.\n"
                     "\n"
                     "Without arguments it asks for both file names on the console. Each yes/no answer\n"
                     "is a single key, y or n, with no Enter. Arguments other than those below are\n"
                     "ignored. To script the dialogue, pipe the answers in: each file name a line,\n"
                     "each answer one character. This reads board.txt and writes its table to\n"
                     "table.txt:\n"
                     "\n"
                     "  printf 'board.txt\\nytable.txt\\n' | sigtable\n"
                     "\n"
                     "  --table STRUCTURE [TABLE]\n"
                     "             read STRUCTURE and write its table to TABLE, without asking;\n"
                     "             - or no TABLE is standard output, STRUCTURE - standard input;\n"
                     "             problems go to standard error; status 0 written, 1 failed,\n"
                     "             2 usage\n"
                     "  --sheet STRUCTURE [SHEET]\n"
                     "             the same for the bench sheet: one HTML page that draws every\n"
                     "             chip as its package, with the signature at each pin\n"
                     "  --check STRUCTURE\n"
                     "             check that the connections, numbers and signatures of\n"
                     "             STRUCTURE agree: each finding a line FILE:LINE: TEXT on\n"
                     "             standard output; status 0 none, 1 findings or failed, 2 usage\n"
                     "  --probe STRUCTURE [PIN]\n"
                     "             find the faulty chip: asks for the signature at one pin after\n"
                     "             another (PIN first, then the board's outputs), follows a wrong\n"
                     "             one back through the chips that drive it, and names the suspect;\n"
                     "             an empty line skips a pin; status 0 all right, 1 a suspect\n"
                     "  --compare STRUCTURE READINGS\n"
                     "             the same search over a file of 'PIN SIGNATURE' lines (- standard\n"
                     "             input): lists the wrong readings, then names the suspect or the\n"
                     "             pin to read next\n"
                     "  --help     show this help and exit\n"
                     "  --version  show the version and exit\n"
                     "\n"
                     "The file formats and the whole dialogue: man sigtable\n";

// 1 when something written on standard output was lost, as every output is checked; else 0.
int endwritten() {
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : 0;
}

// The dialogue tells at most this many cut lines one by one, and counts the rest.
constexpr std::size_t NOTICES_SHOWN = 10;

void tellcutlines(const readnotes &notes) {
  for (const cutline &c : notes.cut) {
    std::printf("Line %ld of the structure file is too long; only its first %d characters were kept.\n",
                c.line, c.kept);
  }
}

void tellnotes(const readnotes &notes) {
  tellcutlines(notes);
  if (notes.endsinside) {
    std::puts("The structure file ends inside an entry; the last chip was kept as far as it was read.");
  }
  long more = notes.toolong - static_cast<long>(notes.cut.size());
  if (more > 0) {
    std::printf("%ld more lines of the structure file were too long.\n", more);
  }
}

// The run with the dialogue on the console; gives back the exit status.
int rundialogue() {
  chip *root = nullptr;
  std::array<char, FILENAME_SIZE> filename{};
  bool failed = false;
  FILE *fp = openfile(filename.data(), 63, "r", nullptr, &failed);
  int status = failed ? 1 : 0;
  if (fp != nullptr) {
    readfault fault = READ_OK;
    readnotes notes;
    notes.cutlimit = NOTICES_SHOWN;
    root = creatstructure(root, fp, &fault, &notes);
    if (fault == READ_ERROR) {
      tellcutlines(notes);
      std::printf("Error: cannot read file - %s\n", filename.data());
      status = 1;
    } else if (fault == READ_NOMEMORY) {
      tellcutlines(notes);
      std::puts("Error: not enough memory to read the structure file.");
      status = 1;
    } else {
      tellnotes(notes);
      status = creatsigtable(root, fp);
    }
    std::fclose(fp);
    releasestructure(root);
  }
  // A console that could not be written lost the dialogue; nothing is left to tell it on.
  return endwritten() != 0 ? 1 : status;
}

// A standard stream that the caller closed must not be taken by the first file opened, where the table,
// the prompts or the diagnostics would land in it: it gets /dev/null, opened the other way round, so
// that every use of it fails and is reported.
void keepstdstreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int got = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (got >= 0 && got != fd) {
        close(got);
      }
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  keepstdstreams();
  // A file-size limit makes a write fail with EFBIG, which is reported, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // These two are looked at wherever they stand.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return endwritten();
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("sigtable " SIGTABLE_VERSION);
      return endwritten();
    }
  }
  // The first form named chooses the run; the arguments after it are its names, and any others are
  // ignored, as they are by the dialogue.
  for (int i = 1; i < argc; ++i) {
    if (ischeckform(argv[i])) {
      return runcheck(argc - i, argv + i);
    }
    if (isbatchform(argv[i])) {
      return runbatch(argc - i, argv + i);
    }
    if (isprobeform(argv[i])) {
      return runprobeform(argc - i, argv + i);
    }
  }
  return rundialogue();
}
