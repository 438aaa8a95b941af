// sigtable: reads a structure file of chips and pins and writes its signature table.
#include "chipfile.h"
#include "function.h"
#include "sigtable.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

const char USAGE[] = "Usage: sigtable [--help | --version]\n"
                     "\n"
                     "Reads a structure file that describes an electronic system chip by chip and pin\n"
                     "by pin, and writes its signature table: for every chip its system number, its\n"
                     "name, and its pin numbers with their signatures.\n"
                     "\n"
                     "It asks for both file names on the console. Each yes/no answer is a single key,\n"
                     "y or n, with no Enter. Any other argument is ignored.\n"
                     "\n"
                     "To script it, pipe the answers in: each file name a line, each answer one\n"
                     "character. This reads board.txt and writes its table to table.txt:\n"
                     "\n"
                     "  printf 'board.txt\\nytable.txt\\n' | sigtable\n"
                     "\n"
                     "  --help     show this help and exit\n"
                     "  --version  show the version and exit\n"
                     "\n"
                     "The file formats and the whole dialogue: man sigtable\n";

} // namespace

int main(int argc, char **argv) {
  // These two are the only arguments looked at; the rest are ignored, as they always were.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("sigtable " SIGTABLE_VERSION);
      return 0;
    }
  }
  chip *root = nullptr;
  std::array<char, FILENAME_SIZE> filename{};
  bool failed = false;
  FILE *fp = openfile(filename.data(), 63, "r", nullptr, &failed);
  int status = failed ? 1 : 0;
  if (fp != nullptr) {
    readfault fault = READ_OK;
    root = creatstructure(root, fp, &fault);
    if (fault == READ_ERROR) {
      std::printf("Error: cannot read file - %s\n", filename.data());
      status = 1;
    } else if (fault == READ_NOMEMORY) {
      std::puts("Error: not enough memory to read the structure file.");
      status = 1;
    } else {
      status = creatsigtable(root, fp);
    }
    std::fclose(fp);
    releasestructure(root);
  }
  // A console that could not be written lost the dialogue; nothing is left to tell it on.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    status = 1;
  }
  return status;
}
