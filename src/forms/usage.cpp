// The program's usage: the synopsis that a usage error shows, and the help. The forms themselves live in
// files of their own.
#include "forms/usage.h"

#include <cstdio>

namespace sigtable::forms {

// A const array at namespace scope is private to its source file unless declared extern first, so
// the header's declaration, included above, is what lets other files link to it. The lines after
// the first are indented by the width of "Usage: " to keep the program's name in one column.
const char SYNOPSIS[] = "Usage: sigtable [--help | --version]\n"
                        "       sigtable --table STRUCTURE [TABLE]\n"
                        "       sigtable --sheet STRUCTURE [SHEET]\n"
                        "       sigtable --check STRUCTURE\n"
                        "       sigtable --probe STRUCTURE [PIN]\n"
                        "       sigtable --compare STRUCTURE READINGS\n"
                        "       sigtable --import DESIGN [STRUCTURE]\n"
                        "       sigtable --learn STRUCTURE [READINGS [OUTPUT]]\n"
                        "       sigtable --simulate STRUCTURE [SETUP] [READINGS]\n";

namespace {

// The leading line break leaves a blank line after SYNOPSIS. In the printf example the backslash
// is doubled so that the reader sees \n as two characters to type. The options --parts, --models,
// --fault and --setup are told here and not in SYNOPSIS. Nothing ties the two texts together, so a
// new form needs its line in both.
const char DESCRIPTION[] =
    "\n"
    "Without a form it asks on the console for the structure file, then for the\n"
    "table's name; to script it, pipe the answers in:\n"
    "\n"
    "  printf 'board.txt\\nytable.txt\\n' | sigtable\n"
    "\n"
    "  --table      write the signature table, asking nothing\n"
    "  --sheet      write the bench sheet: one HTML page, every chip as its package\n"
    "  --check      report where connections, numbers, modes and signatures disagree\n"
    "  --probe      search for the faulty chip, the readings typed one by one\n"
    "  --compare    the same search over a file of PIN SIGNATURE lines\n"
    "  --import     draft a structure file from a KiCad netlist or board\n"
    "  --learn      write in the signatures read on a board that works\n"
    "  --simulate   compute every signature from the part models and a set-up file\n"
    "  --parts DIR  where KiCad's symbol libraries are, for the search and --check\n"
    "  --models DIR more part models for --simulate, shadowing the built-in ones\n"
    "  --fault F    plant a fault for --simulate: PIN=low, PIN=high, PIN=open, PIN+PIN\n"
    "  --setup FILE the set-up file that --sheet, --probe and --compare tell\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of the options: the words after it are names\n"
    "\n"
    "The whole reference: man sigtable\n";

} // namespace

// fputs adds no line break of its own, so both texts carry theirs.
void show_help() {
  std::fputs(SYNOPSIS, stdout);
  std::fputs(DESCRIPTION, stdout);
}

} // namespace sigtable::forms
