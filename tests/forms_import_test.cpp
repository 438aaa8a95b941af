// sigtable --import on netlists written as KiCad writes them, on the KiCad demos' boards, and on
// everything that is no design: what it writes, what it says, and that --check finds nothing in it.
#include "fixtures.h"
#include "ptyrun.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string DATA = std::string(SIGTABLE_DATA) + "/import/";
const std::string DEMOS = "/usr/share/kicad/demos";

run_result run_sigtable(const std::string &dir, const std::vector<std::string> &args,
                        const std::string &input = "") {
  std::vector<std::string> all{SIGTABLE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  return run_binary(dir, input, 60.0, all);
}

// The import of DESIGN (a file in DIR) checked: nothing found, status 0.
void expect_checked(const temporary_folder &dir, const std::string &structure) {
  run_result c = run_sigtable(dir.path, {"--check", structure});
  EXPECT_EQ(c.out, "") << structure;
  EXPECT_EQ(c.err, "") << structure;
  EXPECT_EQ(c.status, 0) << structure;
}

// The netlists of tests/data/import as KiCad 7 (version E) and KiCad 5 (version D) write them, and two
// retro cards, of KiCad 5 and of KiCad 9 with its units: connectors by reference and by footprint,
// sheet paths, both kinds of overbar, controls in fields, a long function cut. The structure files and
// warnings were checked by hand against them.
TEST(ImportNetlist, WritesTheStructureFileAndItsWarnings) {
  for (const char *name : {"counter", "oldboard", "card5", "card9"}) {
    temporary_folder dir;
    write_file(dir.at(std::string(name) + ".net"), read_file(DATA + name + ".net"));
    run_result r = run_sigtable(dir.path, {"--import", std::string(name) + ".net", "s.txt"});
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, read_file(DATA + name + ".err")) << name;
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(read_file(dir.at("s.txt")), read_file(DATA + name + ".txt")) << name;
    expect_checked(dir, "s.txt");
  }
}

// A DOS file, and standard input, read the same; the warnings name standard input as -.
TEST(ImportNetlist, ReadsCrLfAndStandardInput) {
  temporary_folder dir;
  std::string net = read_file(DATA + "counter.net");
  write_file(dir.at("dos.net"), dos_text(net));
  run_result dos = run_sigtable(dir.path, {"--import", "dos.net"});
  EXPECT_EQ(dos.out, read_file(DATA + "counter.txt"));
  EXPECT_EQ(dos.status, 0);
  run_result piped = run_sigtable(dir.path, {"--import", "-", "-"}, net);
  EXPECT_EQ(piped.out, read_file(DATA + "counter.txt"));
  std::string err = read_file(DATA + "counter.err");
  for (std::size_t at = err.find("counter.net"); at != std::string::npos; at = err.find("counter.net", at)) {
    err.replace(at, 11, "-");
  }
  EXPECT_EQ(piped.err, err);
  EXPECT_EQ(piped.status, 0);
}

// A board as KiCad 8 writes it: properties for the reference, value and description; one number on two
// pads; a mounting hole; a pad on no net; a power symbol's footprint; escapes in a string.
const std::string BOARD8 = R"((kicad_pcb (version 20240108) (generator "pcbnew") (generator_version "8.0")
  (general (thickness 1.6) (legacy_teardrops no))
  (net 0 "")
  (net 1 "GND")
  (net 2 "/data")
  (footprint "Package_SO:SOIC-8" (layer "F.Cu")
    (property "Reference" "U3" (at 0 0 0) (layer "F.SilkS"))
    (property "Value" "LM393" (at 0 0 0) (layer "F.Fab"))
    (property "Description" "Low-Power, \"Low-Offset\"\nVoltage, Dual Comparators" (at 0 0 0))
    (pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu") (net 2 "/data") (pinfunction "1OUT") (pintype "open_collector"))
    (pad "2" smd rect (at 0 0) (size 1 1) (layers "F.Cu") (pinfunction "1IN-") (pintype "input"))
    (pad "4" smd rect (at 0 0) (size 1 1) (layers "F.Cu") (net 1 "GND") (pinfunction "GND") (pintype "power_in"))
    (pad "9" smd rect (at 0 0) (size 1 1) (layers "F.Cu") (net 1 "GND") (pinfunction "GND") (pintype "passive"))
    (pad "9" smd rect (at 0 0) (size 1 1) (layers "F.Cu") (net 1 "GND") (pinfunction "GND") (pintype "passive"))
    (pad "" np_thru_hole circle (at 0 0) (size 3 3) (drill 3) (layers "*.Cu")))
  (footprint "Connector:Pin" (layer "F.Cu")
    (property "Reference" "TP1" (at 0 0 0) (layer "F.SilkS"))
    (property "Value" "TestPoint" (at 0 0 0) (layer "F.Fab"))
    (pad "1" thru_hole circle (at 0 0) (size 1 1) (layers "*.Cu") (net 2 "/data") (pinfunction "1") (pintype "passive")))
  (footprint "Symbol:Power" (layer "F.Cu")
    (property "Reference" "#PWR01" (at 0 0 0))
    (pad "1" smd rect (at 0 0) (size 1 1) (layers "F.Cu") (net 1 "GND") (pintype "power_out")))
  (gr_text "unused" (at 0 0) (layer "F.SilkS")))
)";

const std::string BOARD8_STRUCTURE = "U3\nLM393\nLM393\nLow-Power, \"Low-Offset\" Voltage, Dual Comparators\n"
                                     "1\n1OUT\nopen collector\nDATA TP1.1\nO\n"
                                     "2\n1IN-\ninput\n\nI\n"
                                     "4\nGND\npower input\nGND U3.9\nP\n"
                                     "9\nGND\npassive\nGND U3.4\n-\n$";

TEST(ImportBoard, ReadsTheFootprintsOfANewerBoard) {
  temporary_folder dir;
  write_file(dir.at("b.kicad_pcb"), BOARD8);
  run_result r = run_sigtable(dir.path, {"--import", "b.kicad_pcb", "s.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.at("s.txt")), BOARD8_STRUCTURE);
  expect_checked(dir, "s.txt");
}

std::vector<std::string> demo_boards() {
  std::vector<std::string> boards;
  DIR *top = opendir(DEMOS.c_str());
  if (top == nullptr) {
    return boards;
  }
  while (const dirent *e = readdir(top)) {
    std::string folder = DEMOS + "/" + e->d_name;
    DIR *sub = e->d_name[0] == '.' ? nullptr : opendir(folder.c_str());
    while (const dirent *f = sub != nullptr ? readdir(sub) : nullptr) {
      std::string name = f->d_name;
      if (name.size() > 10 && name.substr(name.size() - 10) == ".kicad_pcb") {
        std::string path = folder + '/';
        path += name;
        boards.push_back(path);
      }
    }
    if (sub != nullptr) {
      closedir(sub);
    }
  }
  closedir(top);
  return boards;
}

// Every demo board imports; one with chips --check finds clean, and one without says why.
TEST(ImportDemos, EveryBoardImportsAndChecksClean) {
  std::vector<std::string> boards = demo_boards();
  if (boards.empty()) {
    GTEST_SKIP() << "no KiCad demos in " << DEMOS << " (Debian's kicad-demos)";
  }
  int imported = 0;
  for (const std::string &board : boards) {
    temporary_folder dir;
    run_result r = run_sigtable(dir.path, {"--import", board, "s.txt"});
    ASSERT_FALSE(r.timed_out) << board;
    if (r.status == 0) {
      ++imported;
      expect_checked(dir, "s.txt");
      continue;
    }
    EXPECT_EQ(r.status, 1) << board;
    EXPECT_TRUE(r.err.find(": no pad has a pin type") != std::string::npos ||
                r.err.find(": no chip: ") != std::string::npos)
        << board << ": " << r.err;
    EXPECT_FALSE(file_exists(dir.at("s.txt"))) << board;
  }
  EXPECT_GE(imported, 5);
}

// The lines of chip CHIP's pin PIN in STRUCTURE (its name, function, connections, mode line), or of the
// chip itself for an empty PIN (its maker's number, name, function, and the numbers of its pins).
std::vector<std::string> entry_of(const std::string &structure, const std::string &chip,
                                  const std::string &pin) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < structure.size()) {
    std::size_t end = structure.find('\n', at);
    lines.push_back(structure.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? structure.size() : end + 1;
  }
  std::size_t i = 0;
  while (i + 4 <= lines.size()) {
    std::string number = lines[i];
    std::vector<std::string> chip_lines{lines[i + 1], lines[i + 2], lines[i + 3]};
    std::string numbers;
    i += 4;
    while (i < lines.size() && lines[i][0] != '$') {
      if (number == chip && lines[i] == pin) {
        return {lines[i + 1], lines[i + 2], lines[i + 3], lines[i + 4]};
      }
      numbers += (numbers.empty() ? "" : " ") + lines[i];
      i += 5;
    }
    if (number == chip && pin.empty()) {
      chip_lines.push_back(numbers);
      return chip_lines;
    }
    if (i < lines.size()) {
      lines[i].erase(0, 1);
    }
  }
  return {};
}

struct demo_row {
  const char *board;
  const char *chip;
  const char *pin;
  std::vector<std::string> lines;
};

// Read off the board files by hand: each footprint's reference and value, each pad's pinfunction and
// pin_type, and every pad of the pad's net.
const std::vector<demo_row> DEMO_ROWS = {
    {"pic_programmer/pic_programmer.kicad_pcb", "U1", "", {"24Cxx", "24Cxx", "", "1 2 3 4 5 6 7 8"}},
    {"pic_programmer/pic_programmer.kicad_pcb", "U1", "1", {"A0", "input", "GND", "I"}},
    {"pic_programmer/pic_programmer.kicad_pcb",
     "U1",
     "5",
     {"SDA", "bidirectional", "DATA-RB7 P2.28 P3.40 R12.2 U2.12 U5.13 U6.7", "B"}},
    {"pic_programmer/pic_programmer.kicad_pcb", "U1", "7", {"WP", "input, not connected", "", "N"}},
    {"pic_programmer/pic_programmer.kicad_pcb",
     "U1",
     "8",
     {"VCC", "power input", "VCC_PIC C6.1 C7.1 JP1.2 P2.20 P3.11 P3.32 Q3.1 R21.2 U5.14 U6.1", "P"}},
    {"pic_programmer/pic_programmer.kicad_pcb", "U4", "3", {"FB-", "passive, not connected", "", "N"}},
    {"pic_programmer/pic_programmer.kicad_pcb", "U4", "8", {"Vsw", "input", "D10.2 L1.1", "I"}},
    {"sonde xilinx/sonde xilinx.kicad_pcb",
     "U1",
     "",
     {"74LS125", "74LS125", "", "1 2 3 4 5 6 7 8 9 10 11 12 13 14"}},
    {"sonde xilinx/sonde xilinx.kicad_pcb", "U1", "1", {"E", "input", "R6.1", "I"}},
    {"sonde xilinx/sonde xilinx.kicad_pcb", "U1", "3", {"O", "tri-state", "C3.1 R2.2 R14.2 U2.2", "O"}},
    {"sonde xilinx/sonde xilinx.kicad_pcb", "U1", "4", {"E", "input", "R8.1 U1.10 U1.13", "I"}},
    {"sonde xilinx/sonde xilinx.kicad_pcb",
     "U1",
     "7",
     {"GND", "power input",
      "GND C1.2 C2.2 C3.2 C4.2 C5.2 J1.20 J1.25 J2.6 J2.7 J2.8 J2.9 P1.2 R5.2 U1.2 U2.1 U2.4 U2.5 U2.7 U2.9 "
      "U2.10 U2.12 U2.13",
      "P"}},
    {"sonde xilinx/sonde xilinx.kicad_pcb",
     "U1",
     "14",
     {"VCC", "power input", "VCC C1.1 D1.1 D2.2 R2.1 R5.1 U2.14", "P"}},
};

TEST(ImportDemos, TwoBoardsAsTheirFilesHaveThem) {
  if (demo_boards().empty()) {
    GTEST_SKIP() << "no KiCad demos in " << DEMOS << " (Debian's kicad-demos)";
  }
  for (const demo_row &row : DEMO_ROWS) {
    temporary_folder dir;
    run_result r = run_sigtable(dir.path, {"--import", DEMOS + "/" + row.board});
    ASSERT_EQ(r.status, 0) << row.board << r.err;
    EXPECT_EQ(entry_of(r.out, row.chip, row.pin), row.lines)
        << row.board << " " << row.chip << "." << row.pin;
  }
}

// The PCI connector of the video board, whose footprint is of the connectors' library, is no chip: its
// pins are points in the connections of the chips on its nets.
TEST(ImportDemos, AConnectorIsOutsideTheBoard) {
  const std::string video = DEMOS + "/video/video.kicad_pcb";
  if (!file_exists(video)) {
    GTEST_SKIP() << "no " << video << " (Debian's kicad-demos)";
  }
  temporary_folder dir;
  run_result r = run_sigtable(dir.path, {"--import", video});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(entry_of(r.out, "BUS1", ""), std::vector<std::string>());
  EXPECT_NE(r.out.find(" BUS1.A"), std::string::npos);
}

// A small netlist of one chip, for the cases that only need a design that imports.
const std::string SMALL_NET =
    "(export (version \"E\")\n"
    "  (components (comp (ref \"U1\") (value \"74HC04\")\n"
    "    (libsource (lib \"74xx\") (part \"74HC04\") (description \"Hex inverter\"))))\n"
    "  (nets (net (code \"1\") (name \"/A\")\n"
    "    (node (ref \"U1\") (pin \"1\") (pintype \"input\")))))\n";
const std::string SMALL_NET_STRUCTURE = "U1\n74HC04\n74HC04\nHex inverter\n1\n\ninput\nA\nI\n$";

struct bar_case {
  const char *name;
  bool old_bars; // a netlist of KiCad 5, where each ~ switches the bar
  const char *pin;
  const char *shown;
};

// A pin's name as the board's drawing shows it: KiCad's overbar as /, as a net's label has it.
const std::vector<bar_case> BARS = {
    {"Barred", false, "~{O7}", "/O7"},
    {"TwoBarred", false, "~{WR}/~{RD}", "/WR//RD"},
    {"BarredInside", false, "R/~{W}", "R//W"},
    {"TildeAloneKept", false, "A~B", "A~B"},
    {"TildeIsNoName", false, "~", ""},
    {"OldBarred", true, "~CE", "/CE"},
    {"OldBarredAndClosed", true, "~CLK~", "/CLK"},
    {"OldTwoBarred", true, "~WR~/~RD~", "/WR//RD"},
    {"OldNewerBar", true, "~{E}", "/E"},
    {"OldPlain", true, "Q", "Q"},
};

// The netlist of one chip whose pin 1 is named PIN, as KiCad 7 writes it or, OLDBARS, KiCad 5.
std::string bar_netlist(const bar_case &c) {
  if (!c.old_bars) {
    return std::string("(export (version \"E\")\n"
                       "  (components (comp (ref \"U1\") (value \"74HC04\")\n"
                       "    (libsource (lib \"74xx\") (part \"74HC04\") (description \"Hex inverter\"))))\n"
                       "  (nets (net (code \"1\") (name \"/A\")\n"
                       "    (node (ref \"U1\") (pin \"1\") (pinfunction \"") +
           c.pin + "\") (pintype \"input\")))))\n";
  }
  return std::string("(export (version D)\n"
                     "  (components (comp (ref U1) (value 74HC04)\n"
                     "    (libsource (lib 74xx) (part 74HC04) (description \"Hex inverter\"))))\n"
                     "  (libparts (libpart (lib 74xx) (part 74HC04)\n"
                     "    (pins (pin (num 1) (name \"") +
         c.pin + "\") (type input)))))\n  (nets (net (code 1) (name /A) (node (ref U1) (pin 1)))))\n";
}

TEST(ImportNetlist, PinNamesLoseKiCadsOverbar) {
  for (const bar_case &c : BARS) {
    temporary_folder dir;
    write_file(dir.at("d.net"), bar_netlist(c));
    run_result r = run_sigtable(dir.path, {"--import", "d.net"});
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, std::string("U1\n74HC04\n74HC04\nHex inverter\n1\n") + c.shown + "\ninput\nA\nI\n$")
        << c.name;
  }
}

// A design typed at the terminal ends at the first end-of-file key, as every reader of standard input
// does.
TEST(ImportNetlist, ReadsATerminalToItsFirstEndOfFile) {
  temporary_folder dir;
  pty_run run;
  pty_options options;
  options.dir = dir.path;
  options.args = {"--import", "-", "s.txt"};
  ASSERT_TRUE(start_program(run, options));
  type_keys(run, SMALL_NET + "\x04");
  EXPECT_EQ(finish_run(run), "exit 0");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir.at("s.txt")), SMALL_NET_STRUCTURE);
}

struct fault_case {
  const char *name;
  std::string design;
  std::string err; // after "sigtable: d.net"
};

const char OLD_SCHEMATIC[] =
    " is a KiCad 5 schematic: export its netlist (Tools > Generate Netlist File) and import that";

const std::vector<fault_case> FAULTS = {
    {"empty", "", ": an empty file, not a netlist or a board"},
    {"blank", " \n\r\n\t", ": an empty file, not a netlist or a board"},
    {"unclosed", "(export (version \"E\")\n  (components\n    (comp (ref \"U1\"))\n",
     ":2: an unbalanced parenthesis: the '(' here is never closed"},
    {"closing", "(export (version \"E\"))\n)\n", ":2: an unbalanced parenthesis: this ')' closes nothing"},
    {"after", "(export (version \"E\"))\nmore\n",
     ":2: text after the last parenthesis: not one s-expression"},
    {"before", "export (version \"E\")", ":1: not an s-expression: text before the first parenthesis"},
    {"string", "(export\n (version \"E\")\n (components (comp (ref \"U1)))\n\n)\n",
     ":3: a string that is never closed: a '\"' is missing"},
    {"schematic", "(kicad_sch (version 20231120) (generator \"eeschema\"))\n",
     ": a KiCad schematic, not a netlist or a board: export its netlist (File > Export > Netlist, or "
     "kicad-cli "
     "sch export netlist)"},
    // KiCad 5 wrote its schematics in a text of its own, which its netlist export reads.
    {"kicad5schematic",
     "EESchema Schematic File Version 4\nEELAYER 30 0\nEELAYER END\n$Descr A4 11693 8268\n$EndDescr\n"
     "$EndSCHEMATC\n",
     OLD_SCHEMATIC},
    {"kicad5schematicmarked",
     "\xEF\xBB\xBF"
     "EESchema Schematic File Version 2\n$EndSCHEMATC\n",
     OLD_SCHEMATIC},
    {"footprint", "(footprint \"R_0603\" (version 20240108) (pad \"1\" smd rect))\n",
     ": a KiCad footprint, not a netlist or a board: import the board or the schematic's netlist"},
    {"other", "(fp_lib_table (version 7))\n",
     ": neither a KiCad netlist (export ...) nor a board (kicad_pcb ...)"},
    {"nochip",
     "(export (version \"E\") (nets (net (code \"1\") (name \"GND\")\n"
     "  (node (ref \"R1\") (pin \"1\") (pintype \"passive\")) (node (ref \"C1\") (pin \"2\") (pintype "
     "\"passive\")))))",
     ": no chip: no part has an input, output, bidirectional, tri-state, open collector, open emitter or "
     "power "
     "output pin; give the chips' pins their types in the symbols and export again, or write the structure "
     "file "
     "by hand"},
    {"chipsleftout",
     "(export (version \"E\") (nets (net (code \"1\") (name \"GND\")\n"
     "  (node (ref \"U1000\") (pin \"1\") (pintype \"input\")) (node (ref \"IC_1\") (pin \"2\") (pintype "
     "\"output\")))))",
     ": no chip that a structure file can hold: every chip's reference is longer than a system number's 4 "
     "characters or no name that connections can name (a letter, then letters and digits); renumber the "
     "chips in the design and export again"},
    {"untyped",
     "(kicad_pcb (version 20171130) (host pcbnew 5.1.9)\n"
     "  (module Resistor (layer F.Cu) (fp_text reference R1 (at 0 0)) (pad 1 smd rect (net 1 GND))))\n",
     ": no pad has a pin type (a board of KiCad 5 or earlier, or one not updated from its schematic): update "
     "it "
     "from the schematic in KiCad 6 or later and save it, or export the schematic's netlist and import that"},
    {"untypednet", "(export (version D) (nets (net (code 1) (name GND) (node (ref U1) (pin 7)))))",
     ": no pin has a type: export the netlist with KiCad 5 or later, in its KiCad format"},
    {"nul", std::string("(export (version \"E\")\n(x \"a\0b\"))", 32),
     ":2: a NUL byte: a binary file, not a netlist or a board"},
    {"utf8", "(export (version \"E\")\n\n(x \"caf\xC3\"))",
     ":3: not UTF-8 text (a byte 0xC3): not a netlist or a board"},
    {"overlong", "(export (x \xC0\xAF))", ":1: not UTF-8 text (a byte 0xC0): not a netlist or a board"},
    {"binary",
     std::string("\x7F"
                 "ELF\x02\x01\x01\0\0\0",
                 10),
     ":1: not an s-expression: text before the first parenthesis"},
    {"controls", "\x1B[31m(export)", ":1: not an s-expression: text before the first parenthesis"},
};

// Each is one line, status 1, and an older structure file stays as it was.
TEST(ImportFaults, EachIsOneLineAndWritesNothing) {
  for (const fault_case &c : FAULTS) {
    temporary_folder dir;
    write_file(dir.at("d.net"), c.design);
    write_file(dir.at("s.txt"), "older");
    run_result r = run_sigtable(dir.path, {"--import", "d.net", "s.txt"});
    EXPECT_EQ(r.err, "sigtable: d.net" + c.err + "\n") << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(read_file(dir.at("s.txt")), "older") << c.name;
    EXPECT_EQ(list_names(dir.path).size(), 2U) << c.name;
  }
}

// Random bytes never crash it, and nothing raw reaches standard error.
TEST(ImportFaults, AnyBytesAreReadSafely) {
  temporary_folder dir;
  std::string bytes;
  unsigned x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245U + 12345U;
    bytes += static_cast<char>(x >> 16U);
  }
  for (const std::string &design : {bytes, "(export " + bytes + ")", "(kicad_pcb (footprint " + bytes}) {
    write_file(dir.at("d.net"), design);
    run_result r = run_sigtable(dir.path, {"--import", "d.net"});
    EXPECT_EQ(r.status, 1);
    for (char c : r.err) {
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << r.err;
    }
  }
}

struct file_case {
  const char *name;
  std::vector<std::string> args;
  // Empty with status 2 means that the text is not compared in full, just searched for a synopsis.
  std::string err;
  int status;
};

const std::string USAGE = "Usage: sigtable --import DESIGN [STRUCTURE]\n";

const std::vector<file_case> FILE_CASES = {
    {"no names", {"--import"}, USAGE, 2},
    {"three names", {"--import", "d.net", "a", "b"}, USAGE, 2},
    {"unknown option", {"--import", "--fast", "d.net"}, "", 2},
    {"missing", {"--import", "none.net"}, "sigtable: cannot open none.net: No such file or directory\n", 1},
    {"folder", {"--import", "sub"}, "sigtable: cannot open sub: Is a directory\n", 1},
    {"quoted",
     {"--import", "no such.net"},
     "sigtable: cannot open 'no such.net': No such file or directory\n",
     1},
    {"itself",
     {"--import", "d.net", "d.net"},
     "sigtable: d.net is the design; the structure file is not written over it\n",
     1},
    {"itself by another name",
     {"--import", "d.net", "./sub/../d.net"},
     "sigtable: ./sub/../d.net is the design; the structure file is not written over it\n",
     1},
    {"full",
     {"--import", "d.net", "/dev/full"},
     "sigtable: cannot write /dev/full: No space left on device\n",
     1},
};

TEST(ImportFiles, NamesAndOutputsAsEveryFormHasThem) {
  for (const file_case &c : FILE_CASES) {
    temporary_folder dir;
    write_file(dir.at("d.net"), SMALL_NET);
    mkdir(dir.at("sub").c_str(), 0755);
    run_result r = run_sigtable(dir.path, c.args);
    if (c.err.empty() && c.status == 2) {
      EXPECT_NE(r.err.find("Usage: sigtable"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(read_file(dir.at("d.net")), SMALL_NET) << c.name;
  }
}

TEST(ImportFiles, ReplacesAnOlderStructureFileWhole) {
  temporary_folder dir;
  write_file(dir.at("d.net"), SMALL_NET);
  write_file(dir.at("s.txt"), "older");
  run_result r = run_sigtable(dir.path, {"--import", "d.net", "s.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.at("s.txt")), SMALL_NET_STRUCTURE);
  EXPECT_EQ(list_names(dir.path).size(), 2U);
}

// The cut fields are listed up to 100, then counted.
TEST(ImportWarnings, CutFieldsAreListedThenCounted) {
  std::string net = "(export (version \"E\") (components\n";
  std::string nets = " (nets\n";
  for (int i = 1; i <= 150; ++i) {
    std::string ref = "U" + std::to_string(i);
    net += "  (comp (ref \"" + ref + "\") (value \"A-VALUE-LONGER-THAN-FOURTEEN\"))\n";
    nets.append("  (net (code \"").append(std::to_string(i)).append("\") (name \"Net-(").append(ref);
    nets.append(")\") (node (ref \"").append(ref).append("\") (pin \"1\") (pintype \"input\")))\n");
  }
  temporary_folder dir;
  write_file(dir.at("d.net"), net + ")" + nets + "))\n");
  run_result r = run_sigtable(dir.path, {"--import", "d.net", "s.txt"});
  EXPECT_EQ(r.status, 0);
  std::string first = "sigtable: d.net: U1: the maker's number \"A-VALUE-LONGER-THAN-FOURTEEN\" is cut to 14 "
                      "characters\n";
  EXPECT_EQ(r.err.substr(0, first.size()), first);
  std::string last = "sigtable: d.net: 50 more fields were cut\n";
  ASSERT_GE(r.err.size(), last.size());
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 101);
  expect_checked(dir, "s.txt");
}

// A chip whose reference connections cannot name is left out, and the nets of its pins carry labels;
// a net's name too long for a field is cut as a label.
TEST(ImportWarnings, ChipsThatCannotBeNamedAreLeftOut) {
  const std::string long_name(250, 'd');
  std::string net = "(export (version \"E\") (components (comp (ref \"U_1\") (value \"74HC14\"))\n"
                    "  (comp (ref \"U2\") (value \"74HC14\")))\n"
                    " (nets (net (code \"7\") (name \"Net-(U_1-Pad2)\")\n"
                    "    (node (ref \"U_1\") (pin \"2\") (pintype \"output\"))\n"
                    "    (node (ref \"U2\") (pin \"1\") (pintype \"input\")))\n"
                    "  (net (code \"8\") (name \"/" +
                    long_name +
                    "\")\n"
                    "    (node (ref \"U2\") (pin \"2\") (pintype \"output\")))))\n";
  temporary_folder dir;
  write_file(dir.at("d.net"), net);
  run_result r = run_sigtable(dir.path, {"--import", "d.net", "s.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "sigtable: d.net:1: U_1: no system number that connections can name (a letter, then letters "
            "and digits): the chip is left out, and its nets carry labels\n");
  EXPECT_EQ(read_file(dir.at("s.txt")),
            "U2\n74HC14\n\n\n1\n\ninput\nN7\nI\n2\n\noutput\n" + std::string(160, 'D') + "\nO\n$");
  expect_checked(dir, "s.txt");
}

// A field is cut at a character's start, and each run of its blanks and controls (C1 too, which a
// terminal may take for an escape) is one blank.
TEST(ImportWarnings, FieldsAreCutAtACharacterAndMadeOneLine) {
  const std::string micro_sign = "\xC2\xB5";
  std::string net =
      "(export (version \"E\") (components (comp (ref \"U1\") (value \"  100" + micro_sign + "F\t\t" +
      micro_sign + micro_sign + micro_sign + micro_sign + micro_sign +
      "\")\n (libsource (part \"P\") (description \"a\xC2\x9B[31mb\x01\\nc \"))))\n"
      " (nets (net (code \"1\") (name \"\") (node (ref \"U1\") (pin \"1\") (pintype \"input\")))))\n";
  temporary_folder dir;
  write_file(dir.at("d.net"), net);
  run_result r = run_sigtable(dir.path, {"--import", "d.net"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "U1\n100" + micro_sign + "F " + micro_sign + micro_sign + micro_sign +
                       "\nP\na [31mb c\n1\n\ninput\n\nI\n$");
  EXPECT_EQ(r.err, "sigtable: d.net: U1: the maker's number \"100" + micro_sign + "F " + micro_sign +
                       micro_sign + micro_sign + micro_sign + micro_sign + "\" is cut to 9 characters\n");
}

// A long text that a KiCad 5 libpart gives every component of it is cut for each of them at a
// character's start, after its blanks and controls are made one, and each warning shows no more than
// its first 60 characters.
TEST(ImportWarnings, ASharedLongTextIsCutAndShownShort) {
  const std::string micro_sign = "\xC2\xB5";
  // Escaped, so that its escapes are undone as it is cut.
  std::string text = "\\n\t\x1B" + micro_sign;
  for (int i = 0; i < 100000; ++i) {
    text += micro_sign + "\xE2\x80\xAE  ";
  }
  std::string net = "(export (version D)\n (components\n";
  for (int i = 1; i <= 3; ++i) {
    net += "  (comp (ref U" + std::to_string(i) + ") (value x) (libsource (lib L) (part P)))\n";
  }
  net += " )\n (libparts (libpart (lib L) (part P) (description \"" + text +
         "\")\n   (pins (pin (num 1) (name \"" + text + "\") (type input)))))\n (nets))\n";
  temporary_folder dir;
  write_file(dir.at("d.net"), net);
  run_result r = run_sigtable(dir.path, {"--import", "d.net"});
  EXPECT_EQ(r.status, 0);
  // Two characters of two bytes, then a blank and one such character again and again: the function's
  // 99 bytes end in a blank, which is no part of the cut field.
  std::string function = micro_sign + micro_sign;
  for (int i = 0; i < 31; ++i) {
    function += " " + micro_sign;
  }
  const std::string shown = function.substr(0, 2 * 2 + 29 * 3);
  const std::string name = function.substr(0, 2 * 2 + 10 * 3);
  std::string out;
  std::string err;
  for (int i = 1; i <= 3; ++i) {
    const std::string ref = "U" + std::to_string(i);
    out.append(i > 1 ? "$" : "").append(ref).append("\nx\nP\n").append(function).append("\n1\n").append(name);
    out.append("\ninput\n\nI\n");
    err.append("sigtable: d.net: ").append(ref).append(": the function \"").append(shown);
    err.append("\xE2\x80\xA6\" is cut to 64 characters\n");
    err.append("sigtable: d.net: ").append(ref).append(": pin 1: the name \"").append(shown);
    err.append("\xE2\x80\xA6\" is cut to 22 characters\n");
  }
  EXPECT_EQ(r.out, out + "$");
  EXPECT_EQ(r.err, err);
}

} // namespace

// A label fits its field however long the net's code, and however many nets share a name and a code.
TEST(ImportWarnings, LabelsFitTheirFieldWhateverTheCodes) {
  const std::string long_code(250, '7');
  std::string net = "(export (version \"E\") (components (comp (ref \"U1\") (value \"x\"))\n"
                    "  (comp (ref \"SW_A1\") (value \"s\")))\n (nets\n"
                    "  (net (code \"" +
                    long_code +
                    "\") (name \"Net-(U1-1)\") (node (ref \"U1\") (pin \"1\") (pintype \"input\"))\n"
                    "    (node (ref \"SW_A1\") (pin \"1\") (pintype \"passive\")))\n";
  for (int i = 2; i <= 120; ++i) {
    const std::string code = i % 2 == 0 ? long_code : "5";
    net += "  (net (code \"" + code + "\") (name \"A\") (node (ref \"U1\") (pin \"" + std::to_string(i) +
           "\") (pintype \"input\")))\n";
  }
  temporary_folder dir;
  write_file(dir.at("d.net"), net + "))\n");
  run_result r = run_sigtable(dir.path, {"--import", "d.net", "s.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  expect_checked(dir, "s.txt");
}

// Natural order holds for references and numbers whose letters run past four: the letters first, in
// full, then the number.
TEST(ImportNetlist, LongLettersComeInNaturalOrder) {
  std::string net =
      "(export (version \"E\") (components (comp (ref \"U1\") (value \"x\")))\n"
      " (nets (net (code \"1\") (name \"/A\") (node (ref \"U1\") (pin \"1\") (pintype \"input\"))\n"
      "  (node (ref \"MOUNTHOLE2\") (pin \"1\") (pintype \"passive\"))\n"
      "  (node (ref \"MOUNT5\") (pin \"1\") (pintype \"passive\"))\n"
      "  (node (ref \"TESTPT3\") (pin \"1\") (pintype \"passive\"))\n"
      "  (node (ref \"TEST10\") (pin \"1\") (pintype \"passive\"))\n"
      "  (node (ref \"MOUNT5\") (pin \"ABCDA1\") (pintype \"passive\"))\n"
      "  (node (ref \"MOUNT5\") (pin \"ABCD5\") (pintype \"passive\")))))\n";
  temporary_folder dir;
  write_file(dir.at("d.net"), net);
  run_result r = run_sigtable(dir.path, {"--import", "d.net"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "U1\nx\n\n\n1\n\ninput\nA MOUNT5.1 MOUNT5.ABCD5 MOUNT5.ABCDA1 MOUNTHOLE2.1 TEST10.1 "
                   "TESTPT3.1\nI\n$");
}

namespace {

// A KiCad design given to a form that reads a structure file is refused at once, as the design it is:
// one line, status 1, and nothing written, whatever blanks or mark stand before its first parenthesis.
TEST(ImportRefusal, KiCadDesignsAreNoStructureFiles) {
  const std::vector<std::vector<std::string>> forms = {
      {"--table", "k.net"},           {"--table", "k.net", "t.txt"}, {"--check", "k.net"},
      {"--sheet", "k.net", "s.html"}, {"--probe", "k.net"},          {"--compare", "k.net", "r.txt"},
      {"--learn", "k.net"},           {"--learn", "k.net", "r.txt"}, {"--learn", "k.net", "r.txt", "o.txt"},
  };
  const std::string board = read_file(DATA + "counter.net");
  for (const std::string &design : {board, "\xEF\xBB\xBF \r\n\t" + board, std::string("(kicad_pcb)")}) {
    for (const std::vector<std::string> &args : forms) {
      temporary_folder dir;
      write_file(dir.at("k.net"), design);
      write_file(dir.at("r.txt"), "U1.1 7F3A\n");
      run_result r = run_sigtable(dir.path, args);
      EXPECT_EQ(r.err,
                "sigtable: k.net is a KiCad design, not a structure file: draft one with sigtable --import "
                "k.net\n")
          << args[0] << " " << args.size();
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(read_file(dir.at("k.net")), design) << args[0];
      EXPECT_EQ(list_names(dir.path).size(), 2U) << args[0] << " " << args.size();
    }
  }
}

// The refusal looks for a KiCad file's first word; a structure file whose first system number begins
// with a parenthesis is read as one.
TEST(ImportRefusal, AKiCadFileByItsFirstWordAndNoOther) {
  const std::string refusal =
      "sigtable: k.txt is a KiCad design, not a structure file: draft one with sigtable --import k.txt\n";
  const std::pair<std::string, bool> heads[] = {
      {"(export (version \"E\"))", true},
      {"(kicad_sch\n)", true},
      {"(kicad_symbol_lib(version 1))", true},
      {"(footprint \"R\")", true},
      {"(module R)", true},
      {"(fp_lib_table\r\n)", true},
      {"(sym_lib_table\t)", true},
      {"(kicad_pcb", true},
      {"(U1)", false},
      {"(exporter", false},
      {"(kicad_pcbs)", false},
      {"( export", false},
  };
  for (const auto &[head, refused] : heads) {
    temporary_folder dir;
    write_file(dir.at("k.txt"), head + "\n" + TWO_PIN_BOARD.substr(TWO_PIN_BOARD.find('\n') + 1));
    run_result r = run_sigtable(dir.path, {"--table", "k.txt"});
    EXPECT_EQ(r.err == refusal, refused) << head << ": " << r.err;
  }
}

TEST(ImportRefusal, AFirstSystemNumberInParenthesesIsRead) {
  temporary_folder dir;
  std::string board = "(U1)" + TWO_PIN_BOARD.substr(TWO_PIN_BOARD.find('\n'));
  write_file(dir.at("b.txt"), board);
  run_result r = run_sigtable(dir.path, {"--table", "b.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("(U1)"), std::string::npos) << r.out;
}

// Standard input, and a name that the shell would take for an option, are told as the import takes them.
TEST(ImportRefusal, NamesTheDesignAsTheImportTakesIt) {
  temporary_folder dir;
  write_file(dir.at("-k.net"), SMALL_NET);
  run_result piped = run_sigtable(dir.path, {"--table", "-"}, SMALL_NET);
  EXPECT_EQ(piped.err,
            "sigtable: - is a KiCad design, not a structure file: draft one with sigtable --import -\n");
  EXPECT_EQ(piped.status, 1);
  run_result dashed = run_sigtable(dir.path, {"--check", "--", "-k.net"});
  EXPECT_EQ(dashed.err, "sigtable: -k.net is a KiCad design, not a structure file: draft one with sigtable "
                        "--import ./-k.net\n");
  EXPECT_EQ(dashed.status, 1);
  // A structure file may begin with a blank line; only a parenthesis makes it a design.
  write_file(dir.at("s.txt"), "\n" + SMALL_NET_STRUCTURE);
  run_result blank = run_sigtable(dir.path, {"--table", "s.txt"});
  EXPECT_EQ(blank.err.find("KiCad"), std::string::npos) << blank.err;
}

} // namespace
