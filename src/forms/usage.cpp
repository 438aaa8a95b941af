// The program's usage: the synopsis that a usage error shows, and the help. The forms themselves live in
// rooms of their own.
#include "forms/usage.h"

#include <cstdio>

const char SYNOPSIS[] = "Usage: sigtable [--help | --version]\n"
                        "       sigtable --table STRUCTURE [TABLE]\n"
                        "       sigtable --sheet STRUCTURE [SHEET]\n"
                        "       sigtable --check STRUCTURE\n"
                        "       sigtable --probe STRUCTURE [PIN]\n"
                        "       sigtable --compare STRUCTURE READINGS\n"
                        "       sigtable --import DESIGN [STRUCTURE]\n"
                        "       sigtable --learn STRUCTURE [READINGS [OUTPUT]]\n";

namespace {

const char DESCRIPTION[] =
    "\n"
    "Reads a structure file that describes an electronic system chip by chip and pin\n"
    "by pin, and writes its signature table: for every chip its system number, its\n"
    "name, and its pin numbers with their signatures.\n"
    "\n"
    "Without arguments it asks for both file names on the console. Each yes/no answer\n"
    "is a single key, y or n, with no Enter. Words other than the options below are\n"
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
    "             check that the connections, numbers, modes and signatures of\n"
    "             STRUCTURE agree: each finding a line FILE:LINE: TEXT on\n"
    "             standard output; status 0 none, 1 findings, a file with no\n"
    "             chip or with cut lines, or failed; 2 usage\n"
    "  --probe STRUCTURE [PIN]\n"
    "             find the faulty chip: asks for the signature at one pin after\n"
    "             another (the set-up's power pin, PIN, the board's outputs,\n"
    "             then the outputs inside it), follows a wrong one back to what\n"
    "             drives it, reads each input of a chip at its own pin, and names\n"
    "             the suspect chip, the drivers of a bus, or an open between a\n"
    "             right output and a wrong input; mode X is a pin that the set-up\n"
    "             cuts from its net; an empty line skips a pin, - alone is no\n"
    "             gate; status 0 all right, 1 a suspect\n"
    "  --compare STRUCTURE READINGS\n"
    "             the same search over a file of 'PIN SIGNATURE' lines (- standard\n"
    "             input), each judged at its pin: lists the wrong readings, then\n"
    "             names the suspect or the pin to read next\n"
    "  --import DESIGN [STRUCTURE]\n"
    "             draft STRUCTURE from a KiCad netlist (kicad-cli sch export\n"
    "             netlist) or board (.kicad_pcb): its chips, pins, types and\n"
    "             nets, connectors left outside as points; - or no STRUCTURE is\n"
    "             standard output, DESIGN - standard input; status 0 written,\n"
    "             1 failed, 2 usage\n"
    "  --learn STRUCTURE [READINGS [OUTPUT]]\n"
    "             write the signatures read on a good board into STRUCTURE, at\n"
    "             every pin of each net read: from a file of 'PIN SIGNATURE'\n"
    "             lines (- standard input) into OUTPUT, or over STRUCTURE itself\n"
    "             when there is none; without READINGS asks for one pin of each\n"
    "             net without a signature, Enter skipping it, and writes each\n"
    "             reading at once; status 0 all taken, 1 warnings or failed\n"
    "  --parts DIR\n"
    "             with --check, --probe, --compare or --sheet: the folder of\n"
    "             KiCad's symbol libraries (.kicad_sym) that the chips' parts\n"
    "             come from; without it $KICAD9_SYMBOL_DIR, $KICAD8_SYMBOL_DIR,\n"
    "             $KICAD7_SYMBOL_DIR, $KICAD6_SYMBOL_DIR or\n"
    "             /usr/share/kicad/symbols, the first that exists. With a\n"
    "             part, the search reads only the inputs of the gate that\n"
    "             drives a wrong output, and --check checks each pin's mode\n"
    "             against the part's pin\n"
    "  -h, --help show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of the options: the words after it are names\n"
    "\n"
    "The file formats and the whole dialogue: man sigtable\n";

} // namespace

void showhelp() {
  std::fputs(SYNOPSIS, stdout);
  std::fputs(DESCRIPTION, stdout);
}
