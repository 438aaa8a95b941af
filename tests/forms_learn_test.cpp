// --learn as a technician runs it: readings from a file or standard input written into the structure
// file, compared byte for byte with what must stand there, with its diagnostics and status; the
// failures that must leave every file as it was; and the example learned back from its readings.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A gate whose output drives a flip-flop: the nets CLK (U1.1), U1.3 with U2.1, and OUT (U2.5). The
// signatures are SIG1, SIG3 and SIG5 at the lines 9, 14, 23 and 28 (U2.1 takes SIG3's net).
struct draft {
  // Each signature field is the whole fifth line of a pin: the mode character first, the signature
  // straight after it, so "I" is an input not yet signed and "I7F3A" one that reads 7F3A. The
  // initialisers go by position, U1.1, U1.3, U2.1, U2.5, then the line end and the tail, so a new
  // field put between them would shift the arguments of the calls of board_of.
  std::string signature_1 = "I";
  std::string signature_3 = "O";
  std::string signature_21 = "I";
  std::string signature_5 = "O";
  std::string end = "\n"; // each line's end
  std::string tail = "";  // after the last '$'
};

std::string board_of(const draft &d) {
  const std::string e = d.end;
  return "U1" + e + "74LS00" + e + "NAND gate" + e + "Gates the clock  " + e + //
         "1" + e + "1A" + e + "Input" + e + "CLK" + e + d.signature_1 + e +    //
         "3" + e + "1Y" + e + "Output" + e + "U2.1" + e + d.signature_3 + e +  //
         "$U2" + e + "74LS74" + e + "Flip-flop" + e + "Latches" + e +          //
         "1" + e + "D" + e + "Input" + e + "U1.3" + e + d.signature_21 + e +   //
         "5" + e + "Q" + e + "Output" + e + "OUT" + e + d.signature_5 + e + "$" + d.tail;
}

// The constants and case tables below are built from this one as the program starts, in the order
// they stand in the file, so it has to stay above them.
const std::string DRAFTED = board_of({});
// READINGS names U1.1 and U2.1 only. U1.3 gets 0C21 because it shares U2.1's net, and U2.5 keeps
// its bare "O" as nobody read its net.
const std::string LEARNED = board_of({"I7F3A", "O0C21", "I0C21", "O"});
const std::string READINGS = "U1.1 7F3A\nU2.1 0C21\n";

// Over the structure file itself: only it changes.
run_case overboard(const std::string &before, const std::string &readings, const std::string &after) {
  // The good.txt that goes in is not listed in the expected outcome: what is listed is just the
  // files a run changes or makes. Cases that write elsewhere start from this one and then replace
  // args and after.
  run_case c;
  c.files = {{"board.txt", before}, {"good.txt", readings}};
  c.args = {"--learn", "board.txt", "good.txt"};
  c.after = {{"board.txt", after}};
  return c;
}

// Takes the case by value, so the caller's is not touched. In the tables, status 1 goes with a
// reading that was refused, while a remark on the structure file alone, such as a cut line or a
// changed signature, leaves it 0.
run_case with_error(run_case c, const std::string &err, int status) {
  c.err = err;
  c.status = status;
  return c;
}

// The names are handed to GoogleTest as test names, which must be unique within a suite and made
// of letters, digits and underscores.
struct learn_case {
  const char *name;
  run_case run;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the case as raw bytes.
void PrintTo(const learn_case &c, std::ostream *os) {
  *os << c.name;
}

// A file with one line too long in each of two fields, the signature's among them.
const std::string CUT_BEFORE = board_of({"I", "O123456789", "I", "O"});
// The ten characters of "O123456789" are read as "O1234567", a mode and seven of signature, yet
// the learned line is "O0C21" and not "O0C2189": the line is replaced up to its real end, not up
// to where the reading of it stopped.
const std::string CUT_AFTER = board_of({"I7F3A", "O0C21", "I0C21", "O"});

// DRAFTED and LEARNED have the same number of lines, so converting both gives each line the same
// end before and after, and a run that evened out the line ends would fail the comparison.
std::string mixed(const std::string &lf) {
  // Every second line CR LF.
  std::string out;
  // The first line keeps its bare LF and the second gets CR LF, so a program that judged the whole
  // file by its first line would be caught.
  bool dos = false;
  for (char c : lf) {
    if (c == '\n') {
      out += dos ? "\r\n" : "\n";
      dos = !dos;
    } else {
      out += c;
    }
  }
  return out;
}

// Some literals are split in two because a hex escape swallows every hex digit after it: "\x9b"
// "2J" would otherwise be read as one escape of three digits. Texts with a NUL byte are given
// their length, as a plain literal would end there: "U1.1 7F", the NUL and "3A\n" make 11. Lambdas
// called on the spot are for cases that need more than one field altered.
const std::vector<learn_case> LEARN_CASES = {
    {"OverTheStructureFile", overboard(DRAFTED, READINGS, LEARNED)},
    {"DosFile", overboard(dos_text(DRAFTED), READINGS, dos_text(LEARNED))},
    {"MixedLineEnds", overboard(mixed(DRAFTED), READINGS, mixed(LEARNED))},
    {"CtrlZAndWhatFollowsItKept",
     with_error(overboard(board_of({"I", "O", "I", "O", "\n",
                                "\x1a"
                                "U9\nold copy\n"}),
                       READINGS,
                       board_of({"I7F3A", "O0C21", "I0C21", "O", "\n",
                                "\x1a"
                                "U9\nold copy\n"})),
             "sigtable: board.txt:29: ends at the end-of-file mark (Ctrl-Z); what follows it was not read\n",
             0)},
    {"CutLinesKept", with_error(overboard(CUT_BEFORE + "\n", READINGS, CUT_AFTER + "\n"),
                             "sigtable: board.txt:14: line too long; only its first 8 characters were kept\n"
                             "sigtable: board.txt:14: U1.3 was 1234567, now 0C21\n",
                             0)},
    {"BlankSignatureReplacedWhole", overboard(board_of({"I  \t ", "O", "I", "O"}), READINGS, LEARNED)},
    {"ReadingsInEveryShape",
     overboard(DRAFTED, "# taken on board 7\n\n  U1.1\t7F3A   # the clock\r\n   \nU2.1 0C21", LEARNED)},
    {"ByteOrderMarkBeforeTheFirstReading", overboard(DRAFTED, "\xEF\xBB\xBF" + READINGS, LEARNED)},
    {"ReadingsFromStandardInput",
     [] {
       // good.txt is written empty and not named in the arguments, so what is learned can only
       // have come from the input.
       run_case c = overboard(DRAFTED, "", LEARNED);
       c.args = {"--learn", "board.txt", "-"};
       c.input = "U1.3 0c21\r\nU1.1 7F3A\r\n";
       // Lower case is stored as it was typed, hence 0c21 on both pins of the net. The reading of
       // U1.3 reaches U2.1 here, the other way round from READINGS.
       c.after = {{"board.txt", board_of({"I7F3A", "O0c21", "I0c21", "O"})}};
       return c;
     }()},
    {"IntoAnOutput",
     [] {
       run_case c = overboard(DRAFTED, READINGS, LEARNED);
       c.args = {"--learn", "board.txt", "good.txt", "learned.txt"};
       // With a third name the structure file stays as drafted, so it is missing from the expected
       // changes.
       c.after = {{"learned.txt", LEARNED}};
       return c;
     }()},
    {"OntoStandardOutput",
     [] {
       run_case c = overboard(DRAFTED, READINGS, LEARNED);
       c.args = {"--learn", "board.txt", "good.txt", "-"};
       c.out = LEARNED;
       // With "-" as the output no file changes, so what overboard expected of board.txt has to be
       // cleared.
       c.after = {};
       return c;
     }()},
    {"StructureFromStandardInput",
     [] {
       run_case c = overboard(DRAFTED, READINGS, LEARNED);
       c.args = {"--learn", "-", "good.txt"};
       // A structure that comes from standard input has no file to be written back to, so the
       // result goes to standard output without a third name.
       c.input = DRAFTED;
       c.out = LEARNED;
       c.after = {};
       return c;
     }()},
    {"ChangedSignatureTold",
     with_error(overboard(board_of({"I1111", "O0C21", "I0C21", "O"}), "U1.1 7F3A\n", LEARNED),
             "sigtable: board.txt:9: U1.1 was 1111, now 7F3A\n", 0)},
    {"SameSignatureIsNoChange",
     [] {
       // The readings differ from the file in letter case alone and still count as the same: had
       // they been written, "I7F3A" would have become "I7f3a". The two spaces after the last '$'
       // have to survive as well.
       run_case c = overboard(LEARNED + "  ", "U1.1 7f3a\nU1.3 0C21\nU2.1 0c21\n", LEARNED + "  ");
       c.after = {};
       return c;
     }()},
    {"ConflictingReadingWarnedTheFirstCounts",
     with_error(overboard(DRAFTED, "U1.3 0C21\nU1.1 7F3A\nU2.1 0c21\nU2.1 9999\n",
                       board_of({"I7F3A", "O0C21", "I0C21", "O"})),
             "sigtable: good.txt:4: U2.1 reads 9999, but its net read 0C21 at line 1 (U1.3)\n", 1)},
    {"LinesThatAreNoReadingsWarned",
     with_error(overboard(DRAFTED, "U1.1\nU9.1 1234\nU2.5 12345678\nU1.1 7F3A\nU2.1 0C21 extra\n",
                       board_of({"I7F3A", "O", "I", "O"})),
             "sigtable: good.txt:1: not a reading of the form PIN SIGNATURE\n"
             "sigtable: good.txt:2: U9.1 is not a pin of board.txt\n"
             "sigtable: good.txt:3: U2.5 reads 12345678, longer than a signature's 7 characters\n"
             "sigtable: good.txt:5: not a reading of the form PIN SIGNATURE\n",
             1)},
    {"ControlCharacterIsNoSignature",
     with_error(overboard(DRAFTED,
                       "U1.1 7F3A\r\r\nU2.1 0C\x01"
                       "21\nU2.1 0C21\n",
                       board_of({"I", "O0C21", "I0C21", "O"})),
             "sigtable: good.txt:1: U1.1 reads 7F3A?, which holds a control character and is no signature\n"
             "sigtable: good.txt:2: U2.1 reads 0C?21, which holds a control character and is no signature\n",
             1)},
    // A C1 control as its character or as the byte an 8-bit terminal takes for one, a bidi control, a
    // line separator, no gate and a character no analyser shows: none is learned.
    {"ReadingsNoAnalyserShowsAreNotLearned",
     with_error(overboard(DRAFTED,
                       "U1.1 \xc2\x9b" "2J\nU1.1 \x9b" "2J\nU1.3 \xe2\x80\xae" "AB\nU1.3 ----\nU2.1 OU91\n"
                       "U2.1 0C\xe2\x80\xa8" "21\nU1.1 7F3A\n",
                       board_of({"I7F3A", "O", "I", "O"})),
             "sigtable: good.txt:1: U1.1 reads ?2J, which holds a control character and is no signature\n"
             "sigtable: good.txt:2: U1.1 reads ?2J, which holds a control character and is no signature\n"
             "sigtable: good.txt:3: U1.3 reads ?AB, which holds a control character and is no signature\n"
             "sigtable: good.txt:4: U1.3 reads ----: the analyser showed no signature, as its gate never opened\n"
             "sigtable: good.txt:5: U2.1 reads OU91, which is no signature: an analyser shows 0-9 A C F H P U\n"
             "sigtable: good.txt:6: U2.1 reads 0C?21, which holds a control character and is no signature\n",
             1)},
    // A reading at a pin the set-up cuts from its net is its own; its net's reading never reaches it.
    {"CutPinLearnsItsOwnReadingAlone",
     with_error(overboard(board_of({"I", "O", "X0000", "O"}), "U2.1 1111\nU1.3 0C21\nU2.1 2222\n",
                       board_of({"I", "O0C21", "X1111", "O"})),
             "sigtable: board.txt:23: U2.1 was 0000, now 1111\n"
             "sigtable: good.txt:3: U2.1 reads 2222, but it read 1111 at line 1\n",
             1)},
    {"NulByteShownInTheReading",
     with_error(overboard(DRAFTED, std::string("U1.1 7F\0" "3A\n", 11) + "U2.1 0C21\n", board_of({"I", "O0C21", "I0C21", "O"})),
             "sigtable: good.txt:1: U1.1 reads 7F?3A, which holds a control character and is no signature\n", 1)},
    {"NulByteInThePinIsNoPin",
     with_error(overboard(DRAFTED, std::string("U1\0.1 7F3A\nU1.1\0 7F3A\n", 22) + "U2.1 0C21\n",
                       board_of({"I", "O0C21", "I0C21", "O"})),
             "sigtable: good.txt:1: U1?.1 is not a pin of board.txt\n"
             "sigtable: good.txt:2: U1.1? is not a pin of board.txt\n",
             1)},
    {"LineWithoutEndIsNoReading",
     with_error(overboard(DRAFTED, "U1.1 7F3A" + std::string(70000, ' ') + "extra\nU1.3 0C21\n",
                       board_of({"I", "O0C21", "I0C21", "O"})),
             "sigtable: good.txt:1: a line of more than 65536 bytes, not a reading\n", 1)},
    {"PinWithoutModeLeftAsItIs",
     with_error(overboard(board_of({"I", "O", "", "O"}), READINGS, board_of({"I7F3A", "O0C21", "", "O"})),
             "sigtable: board.txt:23: U2.1 has no mode character; its signature is not learned\n", 0)},
    {"NothingReadNothingReplaced",
     [] {
       run_case c = overboard(DRAFTED, "# nothing yet\n", DRAFTED);
       // A readings file of comments alone gives nothing to write, so the structure file must not
       // appear among the changes.
       c.after = {};
       return c;
     }()},
    {"FileEndingInsideAnEntryLearned",
     [] {
       // Takes off the final '$', which leaves the text ending in the mode line "O\n" of U2.5.
       std::string cut = DRAFTED.substr(0, DRAFTED.size() - 1);
       // The last "O\n" is that mode line; cutting there and adding the "O" back removes its line
       // end, so the file stops right after the mode character.
       cut = cut.substr(0, cut.rfind("O\n")) + "O";
       // With no line end to insert before, the signature goes at the very end of the file and no
       // line end may be added.
       std::string learned = cut + "9F";
       run_case c = overboard(cut, "U2.5 9F\n", learned);
       c.err = "sigtable: board.txt: ends inside an entry; the last chip was kept as far as it was read\n";
       return c;
     }()},
};

// Written out by hand rather than taken from the program, so a change of its wording shows up
// here.
const std::string USAGE = "Usage: sigtable --learn STRUCTURE [READINGS [OUTPUT]]\n";

// Every one leaves every file as it was.
run_case unchanged(std::vector<std::string> args, const std::string &err, int status) {
  // The list of expected changes is left empty on purpose: it is what claims that no file was
  // altered and no new one made. A case that needs another file adds it to files or makes it in
  // setup.
  run_case c;
  c.files = {{"board.txt", DRAFTED}, {"good.txt", READINGS}};
  c.args = std::move(args);
  // Callers give the names alone; the option goes in front of them, also when the list is empty as
  // in NoNames.
  c.args.insert(c.args.begin(), "--learn");
  c.err = err;
  c.status = status;
  return c;
}

// Status 2 stands for a command used wrongly, such as a wrong number of names, two roles for
// standard input or names swapped. Status 1 stands for files that cannot be opened, read, written
// or used in the role they were given.
const std::vector<learn_case> FAILURE_CASES = {
    {"NoNames", unchanged({}, USAGE, 2)},
    {"FourNames", unchanged({"board.txt", "good.txt", "out.txt", "more.txt"}, USAGE, 2)},
    {"BothStandardInput",
     unchanged({"-", "-"}, "sigtable: the structure file and the readings cannot both be standard input\n",
               2)},
    {"StructureMissing", unchanged({"nosuch.txt", "good.txt"},
                                   "sigtable: cannot open nosuch.txt: No such file or directory\n", 1)},
    {"ReadingsMissing", unchanged({"board.txt", "nosuch.txt"},
                                  "sigtable: cannot open nosuch.txt: No such file or directory\n", 1)},
    {"FolderAsReadings",
     [] {
       // A folder can be opened for reading on Linux and fails only at the first read, hence
       // "cannot read" here, while the same folder as structure or output is reported as "cannot
       // open".
       run_case c = unchanged({"board.txt", "dir"}, "sigtable: cannot read dir: Is a directory\n", 1);
       c.setup = "mkdir dir";
       return c;
     }()},
    {"FolderAsStructure",
     [] {
       run_case c = unchanged({"dir", "good.txt"}, "sigtable: cannot open dir: Is a directory\n", 1);
       c.setup = "mkdir dir";
       return c;
     }()},
    {"FolderAsOutput",
     [] {
       run_case c =
           unchanged({"board.txt", "good.txt", "dir"}, "sigtable: cannot open dir: Is a directory\n", 1);
       c.setup = "mkdir dir";
       return c;
     }()},
    {"FullDisk", unchanged({"board.txt", "good.txt", "/dev/full"},
                           "sigtable: cannot write /dev/full: No space left on device\n", 1)},
    {"OlderFileKeptOnAFailedWrite",
     [] {
       run_case c =
           unchanged({"board.txt", "good.txt"}, "sigtable: cannot write board.txt: File too large\n", 1);
       // The 2000 line ends after the last '$' change nothing in the chips but push the file past
       // the limit below, whether the shell counts it in blocks of 512 or of 1024 bytes.
       c.files["board.txt"] = DRAFTED + std::string(2000, '\n');
       // Going over this limit raises SIGXFSZ, whose default action kills the process. The
       // expected message and status 1 require that the write fails with an error instead, and
       // that board.txt still has its old contents afterwards.
       c.shell_prefix = "ulimit -f 1";
       return c;
     }()},
    {"NamesSwapped",
     unchanged({"good.txt", "board.txt"},
               "sigtable: good.txt holds no pin, and board.txt no reading but a structure file's pin lists: "
               "the two names look swapped (usage: sigtable --learn STRUCTURE [READINGS [OUTPUT]])\n",
               2)},
    {"NamesSwappedWithAnOutput",
     unchanged({"good.txt", "board.txt", "out.txt"},
               "sigtable: good.txt holds no pin, and board.txt no reading but a structure file's pin lists: "
               "the two names look swapped (usage: sigtable --learn STRUCTURE [READINGS [OUTPUT]])\n",
               2)},
    // Readings that name no pin of a file cut short are no swap when the readings file has no $ line.
    {"ReadingsOfACutFile",
     [] {
       run_case c = unchanged({"cut.txt", "good.txt"},
                              "sigtable: cut.txt: ends inside an entry; the last chip was kept as far as it "
                              "was read\nsigtable: good.txt:1: U1.1 is not a pin of cut.txt\nsigtable: "
                              "good.txt:2: U2.1 is not a pin of cut.txt\n",
                              1);
       // The entry stops after its second line, before any pin, so both readings are refused one
       // by one.
       c.files["cut.txt"] = "U1\n74LS00\n";
       return c;
     }()},
    {"KiCadDesignAsStructure",
     [] {
       run_case c = unchanged({"d.net", "good.txt"},
                              "sigtable: d.net is a KiCad design, not a structure file: draft one with "
                              "sigtable --import d.net\n",
                              1);
       // The file's opening, "(export", has to be enough to tell the design from a structure file,
       // as nothing more of one is here.
       c.files["d.net"] = "(export (version \"E\"))\n";
       return c;
     }()},
    {"StructureAsItsOwnReadings",
     unchanged({"board.txt", "board.txt"},
               "sigtable: board.txt is the structure file; its readings are not read from it\n", 1)},
    {"StructureAsReadingsByALink",
     [] {
       run_case c =
           unchanged({"board.txt", "link.txt"},
                     "sigtable: link.txt is the structure file; its readings are not read from it\n", 1);
       // The names differ, so only a comparison of the files behind them can find this out.
       c.setup = "ln -s board.txt link.txt";
       return c;
     }()},
    {"StructureAsReadingsOnStandardInput",
     [] {
       run_case c = unchanged({"board.txt", "-"},
                              "sigtable: - is the structure file; its readings are not read from it\n", 1);
       // A hard link gives the same file a second name with no link to resolve, and standard input
       // brings no name at all: what is left to compare is the file's identity.
       c.setup = "ln board.txt hard.txt";
       // The shell redirects its own standard input and the program inherits it.
       c.shell_prefix = "exec <hard.txt";
       return c;
     }()},
    {"StructureAsOutputByALink",
     [] {
       run_case c =
           unchanged({"board.txt", "good.txt", "link.txt"},
                     "sigtable: link.txt is the structure file; the output is not written over it\n", 1);
       c.setup = "ln -s board.txt link.txt";
       return c;
     }()},
    {"ReadingsAsOutput",
     unchanged({"board.txt", "good.txt", "good.txt"},
               "sigtable: good.txt is the readings file; the output is not written over it\n", 1)},
    {"ReadingsAsOutputByALink",
     [] {
       run_case c =
           unchanged({"board.txt", "good.txt", "link.txt"},
                     "sigtable: link.txt is the readings file; the output is not written over it\n", 1);
       // A hard link here, where the structure's case has a symbolic one, so that both kinds are
       // tried for an output.
       c.setup = "ln good.txt link.txt";
       return c;
     }()},
    {"StructureTypedIntoFromItself",
     [] {
       // With the structure file as the only name the readings come from standard input, so the
       // message says "standard input" and not "-", which nobody typed.
       run_case c = unchanged(
           {"board.txt"},
           "sigtable: standard input is the structure file; its readings are not read from it\n", 1);
       c.shell_prefix = "exec <board.txt";
       return c;
     }()},
    {"StructureAsStandardOutputAtTheConsole",
     [] {
       run_case c = unchanged(
           {"board.txt"}, "sigtable: - is the structure file; the walk's output is not written over it\n", 1);
       // Appending matters: a plain > would have the shell empty board.txt before the program
       // starts. Standard input is /dev/null so that the output alone clashes with the structure
       // file.
       c.shell_prefix = "exec >>board.txt </dev/null";
       return c;
     }()},
    {"StructureFromStandardInputAtTheConsole",
     unchanged({"-"}, "sigtable: the structure file cannot be standard input: the readings are typed there\n",
               2)},
};

// The walk from a pipe: each prompt on a line of its own, as nothing typed echoes a line break.
run_case walk(const std::string &before, const std::string &typed, const std::string &out,
              const std::string &after) {
  // TYPED is what the technician would type, a line for each prompt; OUT is everything on standard
  // output, the prompts, the remarks and the closing count.
  run_case c;
  c.files = {{"board.txt", before}};
  c.args = {"--learn", "board.txt"};
  c.input = typed;
  c.out = out;
  // A walk that learns nothing must leave the file out of the changes altogether, so callers pass
  // the same text twice and no change is expected.
  if (after != before) {
    c.after = {{"board.txt", after}};
  }
  return c;
}

// The line break after the trailing space belongs to the piped walk alone. Without it each prompt
// is 17 characters, or 16 for ASK5, and the scripts in REREAD_CASES that read prompts by the byte
// depend on that.
const std::string ASK1 = "Probe U1.1 (1A): \n";
const std::string ASK3 = "Probe U1.3 (1Y): \n";
const std::string ASK5 = "Probe U2.5 (Q): \n";

// TEXT with its first FROM made TO.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  // When FROM is not there the text comes back as it was, with no error, so a misspelt FROM shows
  // up only as a failing case.
  std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The draft with U1.1 on no net: no pin, point or label joins it.
const std::string ALONE = replaced(DRAFTED, "\nCLK\n", "\n\n");
// The number is part of the expected text: in ALONE just U1.1 has an empty connection line.
const std::string UNCONNECTED = "Read the 1 pin that connects to nothing? y/n \n";

// One prompt stands for a whole net, and its answer is written to every pin on it. In EveryNet the
// three answers sign U1.1, U1.3 with U2.1, and U2.5, hence 3 nets but 4 pins. A net of two pins is
// asked at its output, so U1.3 is probed and U2.1 is not. The closing count comes even when the
// input ends early, and what was read until then is kept.
const std::vector<learn_case> WALK_CASES = {
    {"EveryNet", walk(DRAFTED, "7F3A\n0C21\n88P1\n",
                      ASK1 + ASK3 + ASK5 + "Learned 3 nets (4 pins); 0 nets have no signature yet.\n",
                      board_of({"I7F3A", "O0C21", "I0C21", "O88P1"}))},
    {"EnterSkipsANet", walk(DRAFTED, "\n 0C21 \r\n\n",
                            ASK1 + ASK3 + ASK5 + "Learned 1 net (2 pins); 2 nets have no signature yet.\n",
                            board_of({"I", "O0C21", "I0C21", "O"}))},
    {"EndOfInputEndsTheWalk",
     walk(DRAFTED, "7F3A\n", ASK1 + ASK3 + "Learned 1 net (1 pin); 2 nets have no signature yet.\n",
          board_of({"I7F3A", "O", "I", "O"}))},
    {"NothingTyped",
     walk(DRAFTED, "", ASK1 + "Learned 0 nets (0 pins); 3 nets have no signature yet.\n", DRAFTED)},
    {"SignedNetsNotAsked", walk(board_of({"I", "O", "I0C21", "O"}), "7F3A\n",
                                ASK1 + ASK5 + "Learned 1 net (1 pin); 1 net has no signature yet.\n",
                                board_of({"I7F3A", "O", "I0C21", "O"}))},
    {"NetsWithoutAnOutputOrInputNotAsked",
     walk(board_of({"P", "N", "N", "O"}), "", ASK5 + "Learned 0 nets (0 pins); 1 net has no signature yet.\n",
          board_of({"P", "N", "N", "O"}))},
    {"AskedAgainAfterWhatIsNoSignature",
     [] {
       // The warning stands among the walk's lines, on standard output.
       return walk(DRAFTED, "123456789\n7F 3A\n7F3A\n",
                   ASK1 + "U1.1 reads 123456789, longer than a signature's 7 characters\n" + ASK1 +
                       "Type the signature alone, or Enter to skip the net.\n" + ASK1 + ASK3 +
                       "Learned 1 net (1 pin); 2 nets have no signature yet.\n",
                   board_of({"I7F3A", "O", "I", "O"}));
     }()},
    // The pin that the set-up cuts from its net is asked on its own, and its net without it.
    {"CutPinAskedOnItsOwn", walk(board_of({"I", "O", "X", "O"}), "7F3A\n0C21\n0000\n88P1\n",
                                 ASK1 + ASK3 + "Probe U2.1 (D) (the jig's side): \n" + ASK5 +
                                     "Learned 4 nets (4 pins); 0 nets have no signature yet.\n",
                                 board_of({"I7F3A", "O0C21", "X0000", "O88P1"}))},
    // U1.1 connects to nothing: asked last, after one question.
    {"UnconnectedPinsAskedLast",
     walk(ALONE, "0C21\n88P1\ny\n7F3A\n",
          ASK3 + ASK5 + UNCONNECTED + ASK1 + "Learned 3 nets (4 pins); 0 nets have no signature yet.\n",
          replaced(board_of({"I7F3A", "O0C21", "I0C21", "O88P1"}), "\nCLK\n", "\n\n"))},
    {"UnconnectedPinsLeft",
     walk(ALONE, "0C21\n88P1\nN\n7F3A\n",
          ASK3 + ASK5 + UNCONNECTED + "Learned 2 nets (3 pins); 1 net has no signature yet.\n",
          replaced(board_of({"I", "O0C21", "I0C21", "O88P1"}), "\nCLK\n", "\n\n"))},
    {"UnconnectedQuestionAskedAgain",
     walk(ALONE, "\n\nmaybe\nY\n7F3A\n",
          ASK3 + ASK5 + UNCONNECTED + "Type y to read them, or n to leave them.\n" + UNCONNECTED + ASK1 +
              "Learned 1 net (1 pin); 2 nets have no signature yet.\n",
          replaced(board_of({"I7F3A", "O", "I", "O"}), "\nCLK\n", "\n\n"))},
    {"UnconnectedQuestionAtTheEndOfInput",
     walk(ALONE, "\n\n",
          ASK3 + ASK5 + UNCONNECTED + "Learned 0 nets (0 pins); 3 nets have no signature yet.\n", ALONE)},
    {"PinWithoutAName", walk("U1\nx\ny\nz\n1\n\nOutput\nR1.1\nO\n$", "9F\n",
                             "Probe U1.1: \nLearned 1 net (1 pin); 0 nets have no signature yet.\n",
                             "U1\nx\ny\nz\n1\n\nOutput\nR1.1\nO9F\n$")},
    {"PinWithoutANameByItsNetsLabel",
     walk("U1\nx\ny\nz\n1\n\nOutput\nR1.1\nO\n2\n\nInput\nOUT U1.1\nI\n$", "9F\n",
          "Probe U1.1 (net OUT): \nLearned 1 net (2 pins); 0 nets have no signature yet.\n",
          "U1\nx\ny\nz\n1\n\nOutput\nR1.1\nO9F\n2\n\nInput\nOUT U1.1\nI9F\n$")},
    {"ControlBytesOfANameShownAsQuestionMarks",
     walk("U1\nx\ny\nz\n1\n\x1b[2J\nOutput\nOUT\nO\n$", "",
          "Probe U1.1 (?[2J): \nLearned 0 nets (0 pins); 1 net has no signature yet.\n",
          "U1\nx\ny\nz\n1\n\x1b[2J\nOutput\nOUT\nO\n$")},
    {"DosFileKeepsItsLineEnds", walk(dos_text(DRAFTED), "7F3A\r\n",
                                     ASK1 + ASK3 + "Learned 1 net (1 pin); 2 nets have no signature yet.\n",
                                     dos_text(board_of({"I7F3A", "O", "I", "O"})))},
};

// GoogleTest builds a new fixture object for each test, so every case gets a folder of its own and
// finds nothing left by another.
class Learn : public testing::TestWithParam<learn_case> {
protected:
  temporary_folder dir;
};

TEST_P(Learn, WritesTheSignaturesAndNothingElse) {
  check_run(dir, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Learn, Learn, testing::ValuesIn(LEARN_CASES), case_name<learn_case>);

// A suite of its own, because each list instantiated for a suite runs through all of its TEST_P
// bodies: adding FAILURE_CASES to Learn itself would mix them with the cases that write.
class LearnFailure : public Learn {};

TEST_P(LearnFailure, LeavesEveryFileAsItWas) {
  check_run(dir, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Learn, LearnFailure, testing::ValuesIn(FAILURE_CASES), case_name<learn_case>);

// Separate for the same reason as LearnFailure; the folder comes from Learn.
class LearnWalk : public Learn {};

TEST_P(LearnWalk, AsksNetByNetFromAPipe) {
  check_run(dir, GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Learn, LearnWalk, testing::ValuesIn(WALK_CASES), case_name<learn_case>);

// The example with every signature cut from its mode line: a structure file as drafted.
std::string drafted(const std::string &board) {
  // Goes through the text as the format lays it out: four lines for a chip, five for a pin, a '$'
  // after the last pin. It expects LF line ends and nothing after the final '$': a CR would be
  // lost with the signature, and a line break there would be taken for one more chip.
  std::string out;
  std::size_t at = 0;
  auto line = [&] {
    // Without another LF the length is huge rather than exact, and substr stops at the end of the
    // text by itself.
    std::size_t lf = board.find('\n', at);
    std::string text = board.substr(at, lf - at);
    // Moves past the LF, or to the very end when there is none, so that the loops below come to a
    // stop.
    at = lf == std::string::npos ? board.size() : lf + 1;
    return text;
  };
  while (at < board.size()) {
    for (int i = 0; i < 4; ++i) {
      out += line() + "\n";
    }
    // A '$' counts only where a new pin would begin; inside a pin's five lines it is ordinary
    // text.
    while (at < board.size() && board[at] != '$') {
      for (int i = 0; i < 4; ++i) {
        out += line() + "\n";
      }
      // "I7F3A" becomes "I". An empty mode line gives an empty line, as substr from 0 is allowed
      // on an empty string.
      out += line().substr(0, 1) + "\n";
    }
    // No line break is added after the '$', because the next chip's name follows on the same line.
    // At the end of a text without a '$' this adds nothing.
    out += board.substr(at, 1);
    at += 1;
  }
  return out;
}

// The whole way on the example: drafted, learned from its readings of one pin per net, it is the example
// byte for byte, and a second learning changes nothing.
TEST(LearnExample, DraftedAndLearnedIsTheExample) {
  const std::string board = read_file(SIGTABLE_EXAMPLES "/board.txt");
  const std::string good = read_file(SIGTABLE_EXAMPLES "/board-good.txt");
  const std::string draft = drafted(board);
  // Were the example to hold no signatures, the draft would equal it and the comparison below
  // would prove nothing.
  ASSERT_NE(draft, board);
  temporary_folder dir;
  run_case c;
  c.files = {{"board.txt", draft}, {"board-good.txt", good}};
  c.args = {"--learn", "board.txt", "board-good.txt"};
  c.after = {{"board.txt", board}};
  check_run(dir, c);
  // The second run uses the same folder and arguments, so board-good.txt from the first is still
  // there. The structure file is now the signed example, and every reading agrees with what it
  // holds.
  c.files = {{"board.txt", board}};
  c.after = {};
  check_run(dir, c);
}

// Readings that are warned of line after line are told and forgotten: an instrument that logs one wrong
// reading on end is read in flat memory.
TEST(LearnBounded, WarningsToldInFlatMemory) {
#ifdef SIGTABLE_UNDER_SANITIZER
  // An allocation the sanitizers cannot make would end the run for a reason that has nothing to do
  // with the readings.
  GTEST_SKIP() << "the sanitizers reserve far more address space than ulimit -v leaves";
#endif
  temporary_folder dir;
  write_file(dir.at("board.txt"), DRAFTED);
  // The limit is in KiB, so 64 MiB, and it holds for the program too because the shell sets it
  // before starting the pipeline. Spread over the million refused lines that is about 67 bytes
  // each, so keeping a record of every warning would use it up. The warnings go to /dev/null, as
  // their number is not what is tested.
  std::string script = "ulimit -v 65536 && { echo 'U1.1 2222'; yes 'U1.1 1111' | head -n 1000000; } | "
                       "\"$0\" --learn board.txt - learned.txt 2>/dev/null";
  run_result r = run_binary(dir.path, "", 60.0, {"/bin/sh", "-c", script, SIGTABLE_BIN});
  EXPECT_EQ(r.status, 1);
  // The first reading counts, so 2222 is learned although 1111 came a million times after it; the
  // status of 1 tells of those refusals.
  EXPECT_EQ(read_file(dir.at("learned.txt")), board_of({"I2222", "O", "I", "O"}));
}

// The structure file is read again as the learned file is written: from where its reading began, and
// never once it has changed. A shell runs each case, $0 the program; the readings come through a FIFO,
// which the program opens only once it has read the structure file, so that the file changes between the
// two readings of it.
struct reread_case {
  const char *name;
  std::string before; // board.txt
  std::string script;
  std::string out;
  std::string err;
  int status;
  // Unlike the expected changes of a run_case this is the full list, unchanged files included, so
  // a temporary file left behind fails the case too.
  std::map<std::string, std::string> after; // every regular file afterwards
};

void PrintTo(const reread_case &c, std::ostream *os) {
  *os << c.name;
}

// Runs the program as SH would, readings through good.fifo while AFTERWARDS changes the structure file.
std::string through_fifo(const std::string &args, const std::string &afterwards) {
  // Opening a FIFO to write waits until somebody opens it to read, so good.txt is sent only after
  // the program has finished its first reading of the structure file. AFTERWARDS runs while the
  // FIFO is still held open: the program sees the end of its readings only when the change is
  // done. Waiting for the background process by its number gets its exit status, which is saved
  // because rm would overwrite it.
  return "mkfifo good.fifo && { \"$0\" --learn " + args + " & } && { cat good.txt && " + afterwards +
         "; } >good.fifo; wait $!; s=$?; rm good.fifo; exit $s";
}

const std::string CHANGED = "sigtable: board.txt changed while it was read; nothing is learned\n";

// In the first case the shell's read takes just the SKIP line, so the program starts 5 bytes into
// the file and has to return there, not to 0. The walk's scripts use dd to wait for a prompt: 17
// bytes are ASK1 without its line break, then 18 are that line break and the 17 of ASK3. Only then
// is the file changed and the answer sent, and cat passes on the rest. The case between two
// readings shows that each answer is written before the next prompt, as I7F3A is already in the
// file.
const std::vector<reread_case> REREAD_CASES = {
    {"FromWhereStandardInputStands",
     "SKIP\n" + DRAFTED,
     "{ read -r skip && \"$0\" --learn - good.txt; } <board.txt",
     LEARNED,
     "",
     0,
     {{"board.txt", "SKIP\n" + DRAFTED}, {"good.txt", READINGS}}},
    {"GrownToAnOutput",
     DRAFTED,
     through_fifo("board.txt good.fifo learned.txt", "echo X >>board.txt"),
     "",
     CHANGED,
     1,
     {{"board.txt", DRAFTED + "X\n"}, {"good.txt", READINGS}}},
    {"GrownInPlace",
     DRAFTED,
     through_fifo("board.txt good.fifo", "echo X >>board.txt"),
     "",
     CHANGED,
     1,
     {{"board.txt", DRAFTED + "X\n"}, {"good.txt", READINGS}}},
    {"CutShortInPlace",
     DRAFTED,
     through_fifo("board.txt good.fifo", ": >board.txt"),
     "",
     CHANGED,
     1,
     {{"board.txt", ""}, {"good.txt", READINGS}}},
    {"ChangedInPlaceToTheSameSize",
     DRAFTED,
     through_fifo("board.txt good.fifo", "printf Z | dd of=board.txt bs=1 conv=notrunc 2>/dev/null"),
     "",
     CHANGED,
     1,
     {{"board.txt", "Z" + DRAFTED.substr(1)}, {"good.txt", READINGS}}},
    {"ReplacedByAnotherProgram",
     DRAFTED,
     through_fifo("board.txt good.fifo", "sed s/Latches/Edited/ board.txt >new.txt && mv new.txt board.txt"),
     "",
     CHANGED,
     1,
     {{"board.txt", board_of({}).replace(board_of({}).find("Latches"), 7, "Edited")},
      {"good.txt", READINGS}}},
    {"ChangedBeforeTheWalkWritesIt",
     DRAFTED,
     "mkfifo in.fifo out.fifo && { \"$0\" --learn board.txt <in.fifo >out.fifo & } && exec 4>in.fifo "
     "3<out.fifo "
     "&& dd bs=1 count=17 <&3 2>/dev/null && echo X >>board.txt && echo 7F3A >&4 && exec 4>&- && cat <&3; "
     "wait $!; s=$?; rm in.fifo out.fifo; exit $s",
     ASK1,
     CHANGED,
     1,
     {{"board.txt", DRAFTED + "X\n"}, {"good.txt", READINGS}}},
    {"ChangedBetweenTwoReadingsOfTheWalk",
     DRAFTED,
     "mkfifo in.fifo out.fifo && { \"$0\" --learn board.txt <in.fifo >out.fifo & } && exec 4>in.fifo "
     "3<out.fifo "
     "&& dd bs=1 count=17 <&3 2>/dev/null && echo 7F3A >&4 && dd bs=1 count=18 <&3 2>/dev/null && "
     "echo X >>board.txt && echo 0C21 >&4 && exec 4>&- && cat <&3; wait $!; s=$?; rm in.fifo out.fifo; exit "
     "$s",
     ASK1 + ASK3,
     "sigtable: board.txt changed after the last reading was written into it; this one is not written\n",
     1,
     {{"board.txt", board_of({"I7F3A", "O", "I", "O"}) + "X\n"}, {"good.txt", READINGS}}},
    {"UnchangedInPlace",
     DRAFTED,
     through_fifo("board.txt good.fifo", "true"),
     "",
     "",
     0,
     {{"board.txt", LEARNED}, {"good.txt", READINGS}}},
};

class LearnReread : public testing::TestWithParam<reread_case> {};

TEST_P(LearnReread, IsTheFileAsItWasRead) {
  const reread_case &c = GetParam();
  temporary_folder dir;
  write_file(dir.at("board.txt"), c.before);
  write_file(dir.at("good.txt"), READINGS);
  // With sh -c the first argument after the script becomes $0, which is how the scripts know the
  // program's path.
  run_result r = run_binary(dir.path, "", 10.0, {"/bin/sh", "-c", c.script, SIGTABLE_BIN});
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  // Compares the whole folder, so both a lost edit by the other program and a half-written result
  // would be seen.
  EXPECT_EQ(list_files(dir.path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Learn, LearnReread, testing::ValuesIn(REREAD_CASES), case_name<reread_case>);

// A DOS file of many chunks, read again from its file, learned as the same bytes held whole would be.
TEST(LearnRereadLarge, ManyChunksAsWhenHeld) {
  // The chips form a chain: pin 2 of chip c and pin 1 of chip c + 1 carry the same label, L and c
  // + 1. The expected file is built alongside the input, so the learned one can be compared as a
  // whole.
  std::string before;
  std::string after;
  std::string readings;
  const int chips = 4000;
  auto hex = [](int n) {
    char t[8];
    std::snprintf(t, sizeof t, "%X", n);
    return std::string(t);
  };
  // The same digits in the analyser's own sixteen.
  auto signature = [&hex](int n) {
    // Chip names are plain hexadecimal, but B, D and E are not on the analyser's display, so
    // signatures are translated digit by digit: chip 14 is named E and its signature is P, chip
    // 4000 is FA0 and would be UA0.
    std::string t = hex(n);
    for (char &d : t) {
      d = "0123456789ACFHPU"[std::stoi(std::string(1, d), nullptr, 16)];
    }
    return t;
  };
  for (int c = 1; c <= chips; ++c) {
    // Every seventh chip is read at its pin 1, which leaves most nets unsigned, so signed and
    // unsigned lines alternate across the whole file.
    bool reads_pin_1 = c % 7 == 0;
    // Pin 2 shares its net with pin 1 of the next chip, so it is signed when that one is read:
    // chip 6 gets chip 7's signature here. The second condition is for the last chip, which has no
    // neighbour; it would matter if chips were changed to one less than a multiple of 7.
    bool reads_pin_2 = (c + 1) % 7 == 0 && c + 1 <= chips;
    // The '$' that closes a chip is written with the name of the next one, so the first chip has
    // none and the last one's is added after the loop.
    std::string head = (c > 1 ? "$" : "") + hex(c) + "\r\n74LS00\r\ngate\r\nfunc\r\n1\r\nA\r\nInput\r\nL" +
                       std::to_string(c) + "\r\n";
    std::string mid = "2\r\nB\r\nOutput\r\nL" + std::to_string(c + 1) + "\r\n";
    before.append(head).append("I\r\n").append(mid).append("O\r\n");
    after.append(head).append("I").append(reads_pin_1 ? signature(c) : "").append("\r\n");
    after.append(mid).append("O").append(reads_pin_2 ? signature(c + 1) : "").append("\r\n");
    if (reads_pin_1) {
      readings += hex(c) + ".1 " + signature(c) + "\n";
    }
  }
  before += "$";
  after += "$";
  // The text comes to roughly 290,000 bytes, well over three times 64 KiB. The check keeps the
  // test meaningful if somebody lowers the number of chips or shortens their fields.
  ASSERT_GT(before.size(), std::size_t{3} << 16);
  temporary_folder dir;
  write_file(dir.at("board.txt"), before);
  write_file(dir.at("good.txt"), readings);
  run_result r =
      run_binary(dir.path, "", 20.0, {SIGTABLE_BIN, "--learn", "board.txt", "good.txt", "learned.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Compared as a plain truth value so that a mismatch does not print two files of this size into
  // the log.
  EXPECT_TRUE(read_file(dir.at("learned.txt")) == after);
}

} // namespace
