// The batch form on the command line, as make and scripts run it: standard output, standard error, the
// exit status, and every file of the folder afterwards.
#include "chipfile.h"
#include "chiplists.h"
#include "runbinary.h"
#include "sheet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Four heading lines open a chip, then five lines make up a pin: number, name, function,
// connections, and a mode letter joined to the signature. A "$" in place of a pin number ends the
// chip, and the next chip's number follows on the same line, as in "$U2". U2 has no pins, so that
// case is covered too.
const std::string BOARD = "U1\n74LS00\nNAND gate\nQuad 2-input NAND gate\n"
                          "1\n1A\nInput\nU4.11\nI7F3A\n"
                          "3\n1Y\nOutput\nU2.1 U3.5\nO0C21\n"
                          "$U2\n74LS161\nCounter\n4-bit binary counter\n$";

// Written out by hand from BOARD: the chip name is the third heading line, not the second, and
// "I7F3A" loses its mode letter to give 7F3A. A one-digit number gets one blank before it, then 18
// blanks come before the signature. An empty line ends each chip, so U2, without pins, still has
// one after its column heading.
const std::string BOARD_TABLE = "System chip number:  U1\nChip name:           NAND gate\n\n"
                                "Pin number          Signature\n"
                                " 1                  7F3A\n 3                  0C21\n\n"
                                "System chip number:  U2\nChip name:           Counter\n\n"
                                "Pin number          Signature\n\n";

// A chip with twelve pins whose names are each one character too long, on lines 6, 11, ... 61.
std::string twelvelong() {
  std::string s = "U1\nX\nName\nFunction\n";
  for (int i = 0; i < 12; ++i) {
    // The name's 35 characters are one more than the 34 that are kept, while the other four lines
    // are short, so a pin gives exactly one warning.
    s += std::to_string(i + 1) + "\n" + std::string(35, 'N') + "\nF\nC\nI1234\n";
  }
  // The closing "$" ends the chip properly; without it a warning about a file cut short would join
  // the twelve.
  return s + "$";
}

std::string twelvelongwarnings() {
  std::string s;
  for (int i = 0; i < 12; ++i) {
    s += "sigtable: long.txt:" + std::to_string(6 + 5 * i) +
         ": line too long; only its first 34 characters "
         "were kept\n";
  }
  return s;
}

std::string twelvelongtable() {
  std::string s = "System chip number:  U1\nChip name:           Name\n\nPin number          Signature\n";
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i + 1);
    // Follows printpin's two-column number: "9" gets one blank before it and "10" none. The names
    // that were cut do not show in the table, so the warnings do not change these rows.
    s += std::string(n.size() < 2 ? 1 : 0, ' ') + n + "                  1234\n";
  }
  return s + "\n";
}

// Enough chips that the table overflows a pipe and any stdio buffer.
std::string manychips() {
  std::string s;
  // A chip comes to more than 100 bytes of table, so 3000 of them make over 300,000, well past the
  // 64 KiB that a Linux pipe holds by default. A reader that leaves early or a small file-size
  // limit is therefore met during the writing. The chip numbers start again at U0 after U999.
  for (int i = 0; i < 3000; ++i) {
    s += "U" + std::to_string(i % 1000) + "\nX\nName\nFunction\n1\nA\nIn\nU1.1\nI7F3A\n$";
  }
  return s;
}

// Expected on standard error together with exit status 2, which sets a wrong command line apart
// from a run that failed with 1.
const std::string USAGE = "Usage: sigtable --table STRUCTURE [TABLE]\n";

// One run of the program and all that it may leave behind. The members from after on have
// defaults, so a plain row can stop at its status; a row that needs a later member must fill in
// those before it, which is why some rows hold an empty {} or "".
struct batchcase {
  const char *name;
  std::map<std::string, std::string> files; // the folder before the run
  std::vector<std::string> args;            // after the program's name
  // Standard output and standard error are compared byte for byte and apart from each other, so a
  // warning that strays into the table fails the case.
  std::string out;
  std::string err;
  int status;
  std::map<std::string, std::string> after = {}; // files that appear or change; all others stay as they were
  // What the program finds on standard input, unless the shell prefix redirects it, as "exec
  // <board.txt" does.
  std::string input = "";
  // Shell commands that run in the case's folder ahead of the program: they make links and fifos,
  // set limits, or redirect the streams that the program inherits. A redirection onto a file that
  // must keep its bytes is written with >>, since > would have the shell empty it before the
  // program starts.
  std::string shellprefix = "";
};

// GoogleTest finds this by argument type and prints the row's name in its messages, rather than
// the raw bytes of the struct.
void PrintTo(const batchcase &c, std::ostream *os) {
  *os << c.name;
}

const std::map<std::string, std::string> board = {{"board.txt", BOARD}};

// The rows copy BOARD, board, USAGE and the other strings while the program's globals are being
// set up, in the order they stand in the file, so those must stay above. A row without an after
// also demands that no file appeared: MissingFile fails if table.txt was created. The rows count
// on listfiles to report a hard link as a file but to leave out symlinks and fifos.
const std::vector<batchcase> batchcases = {
    {"ToAFile", board, {"--table", "board.txt", "table.txt"}, "", "", 0, {{"table.txt", BOARD_TABLE}}},
    {"ExistingTableReplacedWhole",
     {{"board.txt", BOARD}, {"table.txt", std::string(5000, 'o')}},
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     0,
     {{"table.txt", BOARD_TABLE}}},
    {"ToStandardOutput", board, {"--table", "board.txt"}, BOARD_TABLE, "", 0},
    {"DashInDashOut", {}, {"--table", "-", "-"}, BOARD_TABLE, "", 0, {}, BOARD},
    {"DashInToAFile", {}, {"--table", "-", "table.txt"}, "", "", 0, {{"table.txt", BOARD_TABLE}}, BOARD},
    // Nothing is asked: the answers that a dialogue would read stay unread.
    {"NoDialogue", board, {"--table", "board.txt"}, BOARD_TABLE, "", 0, {}, "board.txt\nytable.txt\n"},
    {"CRLFFile", {{"dos.txt", dostext(BOARD) + "\x1a"}}, {"--table", "dos.txt"}, BOARD_TABLE, "", 0},
    {"EmptyFileEmptyTable",
     {{"empty.txt", ""}},
     {"--table", "empty.txt", "t.txt"},
     "",
     "",
     0,
     {{"t.txt", ""}}},
    {"TwelveLongLinesAllReported",
     {{"long.txt", twelvelong()}},
     {"--table", "long.txt"},
     twelvelongtable(),
     twelvelongwarnings(),
     0},
    {"CutFileWarnedAndWritten",
     {{"cut.txt", "U1\nX\nName\nF\n1\nA\nIn\nC\nI7F3A\n"}},
     {"--table", "cut.txt"},
     "System chip number:  U1\nChip name:           Name\n\nPin number          Signature\n"
     " 1                  7F3A\n\n",
     "sigtable: cut.txt: ends inside an entry; the last chip was kept as far as it was read\n",
     0},
    {"CutStandardInputNamedDash",
     {},
     {"--table", "-"},
     "System chip number:  U1\nChip name:           " + std::string(34, 'N') +
         "\n\nPin number          Signature\n\n",
     "sigtable: -:3: line too long; only its first 34 characters were kept\n"
     "sigtable: -: ends inside an entry; the last chip was kept as far as it was read\n",
     0,
     {},
     "U1\nX\n" + std::string(40, 'N') + "\nF\n"},
    {"MissingFile",
     {},
     {"--table", "missing.txt", "table.txt"},
     "",
     "sigtable: cannot open missing.txt: No such file or directory\n",
     1},
    {"Folder", {}, {"--table", ".", "table.txt"}, "", "sigtable: cannot open .: Is a directory\n", 1},
    // /proc/self/mem read from its start fails with EIO: a read error on demand.
    {"ReadError",
     {},
     {"--table", "/proc/self/mem", "table.txt"},
     "",
     "sigtable: cannot read /proc/self/mem: Input/output error\n",
     1},
    {"OutputCannotBeOpened",
     board,
     {"--table", "board.txt", "nofolder/t.txt"},
     "",
     "sigtable: cannot open nofolder/t.txt: No such file or directory\n",
     1},
    {"StructureFileAsOutput",
     board,
     {"--table", "board.txt", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the table is not written over it\n",
     1},
    {"StructureFileAsOutputByAnotherSpelling",
     board,
     {"--table", "board.txt", "./board.txt"},
     "",
     "sigtable: ./board.txt is the structure file; the table is not written over it\n",
     1},
    {"StructureFileAsOutputThroughASymlink",
     board,
     {"--table", "board.txt", "link.txt"},
     "",
     "sigtable: link.txt is the structure file; the table is not written over it\n",
     1,
     {},
     "",
     "ln -s board.txt link.txt"},
    {"StructureFileAsOutputThroughAHardLink",
     board,
     {"--table", "board.txt", "hard.txt"},
     "",
     "sigtable: hard.txt is the structure file; the table is not written over it\n",
     1,
     {{"hard.txt", BOARD}},
     "",
     "ln board.txt hard.txt"},
    {"StandardOutputIsTheStructureFile",
     board,
     {"--table", "board.txt"},
     "",
     "sigtable: - is the structure file; the table is not written over it\n",
     1,
     {},
     "",
     "exec >>board.txt"},
    {"StandardInputsFileAsOutput",
     board,
     {"--table", "-", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the table is not written over it\n",
     1,
     {},
     "",
     "exec <board.txt"},
    {"DevFull",
     board,
     {"--table", "board.txt", "/dev/full"},
     "",
     "sigtable: cannot write /dev/full: No space left on device\n",
     1},
    {"StandardOutputDevFull",
     board,
     {"--table", "board.txt"},
     "",
     "sigtable: cannot write -: No space left on device\n",
     1,
     {},
     "",
     "exec >/dev/full"},
    {"FifoWhoseReaderLeavesEarly",
     {{"many.txt", manychips()}},
     {"--table", "many.txt", "fifo"},
     "",
     "sigtable: cannot write fifo: Broken pipe\n",
     1,
     {},
     "",
     "mkfifo fifo && { head -c 10 fifo >/dev/null 2>&1 </dev/null & }"},
    // The older table stays as it was, and no temporary file is left.
    {"FileSizeLimit",
     {{"many.txt", manychips()}, {"table.txt", "the older table\n"}},
     {"--table", "many.txt", "table.txt"},
     "",
     "sigtable: cannot write table.txt: File too large\n",
     1,
     {},
     "",
     "ulimit -f 8"},
    // Standard output carries nothing else here, so its own file is emptied as any other table.
    {"StandardOutputsFileAsOutputIsReplacedWhole",
     {{"board.txt", BOARD}, {"o.txt", "hello\n"}},
     {"--table", "board.txt", "o.txt"},
     "",
     "",
     0,
     {{"o.txt", BOARD_TABLE}},
     "",
     "exec >>o.txt"},
    // Not read by this form, but a redirected file would be lost to whoever redirected it.
    {"StandardInputsFileAsOutputRefusedThoughUnread",
     {{"board.txt", BOARD}, {"o.txt", "keep\n"}},
     {"--table", "board.txt", "o.txt"},
     "",
     "sigtable: o.txt is standard input; the table is not written over it\n",
     1,
     {},
     "",
     "exec <o.txt"},
    // A closed standard output must not become the structure file's descriptor.
    {"ClosedStandardOutput",
     board,
     {"--table", "board.txt"},
     "",
     "sigtable: cannot write -: Bad file descriptor\n",
     1,
     {},
     "",
     "exec >&-"},
    // After --, a name may start with a dash.
    {"DashNamesAfterDoubleDash",
     {{"-odd.txt", BOARD}},
     {"--table", "--", "-odd.txt", "-table.txt"},
     "",
     "",
     0,
     {{"-table.txt", BOARD_TABLE}}},
    {"FormAfterOtherWords", board, {"quiet", "--table", "board.txt"}, BOARD_TABLE, "", 0},
    {"NoStructureName", {}, {"--table"}, "", USAGE, 2},
    {"ThreeNames", board, {"--table", "board.txt", "a.txt", "b.txt"}, "", USAGE, 2},
};

// Both the table rows and the sheet rows run through this one fixture, so a change to its test
// body touches both forms.
class Batch : public testing::TestWithParam<batchcase> {};

TEST_P(Batch, Run) {
  const batchcase &c = GetParam();
  // A folder of its own keeps a case from seeing files of another, which the comparison of the
  // whole folder at the end depends on.
  std::string dir = maketempdir();
  for (const auto &[name, bytes] : c.files) {
    writefile(dir + "/" + name, bytes);
  }
  std::vector<std::string> args{SIGTABLE_BIN};
  args.insert(args.end(), c.args.begin(), c.args.end());
  runresult r = runbinary(dir, c.input, 10.0, args, c.shellprefix);
  // The checks are EXPECT and not ASSERT: one failed run then shows its output, errors, status and
  // files together, and the folder is still removed.
  EXPECT_FALSE(r.timedout);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  // Starts from the folder as it was before the run, so that a file which the row does not name in
  // after must come out unchanged.
  std::map<std::string, std::string> want = c.files;
  for (const auto &[name, bytes] : c.after) {
    // Assignment replaces an entry that is already there, which insert would not: in
    // ExistingTableReplacedWhole the 5000 bytes of the older table.txt give way to BOARD_TABLE.
    want[name] = bytes;
  }
  // Comparing names and contents of the whole folder also catches a temporary file left behind or
  // a structure file that was written to.
  EXPECT_EQ(listfiles(dir), want);
  removetree(dir);
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique
// within one instantiation, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(CommandLine, Batch, testing::ValuesIn(batchcases),
                         [](const testing::TestParamInfo<batchcase> &p) { return p.param.name; });

// The same bytes as the dialogue writes, for the example and for files that the reader mends.
struct samecase {
  // Holds no expected table: what the dialogue writes for the same structure is the measure.
  const char *name;
  std::string structure;
};

void PrintTo(const samecase &c, std::ostream *os) {
  *os << c.name;
}

// CutShort drops 20 of the 22 bytes in BOARD's last line and its "$", so the text ends at "4-"
// inside U2's function. NulInAField gives its length, 28, because a string built from the bare
// literal would end at the NUL. The literal after "\xff" is split so that the 9F following it is
// not read as part of the escape.
const std::vector<samecase> samecases = {
    {"Example", readfile(std::string(SIGTABLE_EXAMPLES) + "/board.txt")},
    {"Board", BOARD},
    {"DOSText", dostext(BOARD) + "\x1a"},
    {"LongLines", twelvelong()},
    {"CutShort", BOARD.substr(0, BOARD.size() - 20)},
    {"NoPins", "U1\n\n\n\n$U2\nX\nY\nZ\n$"},
    {"OddFields", "1234\n" + std::string(20, 'M') + "\n\n\n12345\nA\nB\nC\n\n\nXYZ\n$"},
    {"LongSignatureStartsAPin", "U1\nX\nY\nZ\n1\nA\nB\nC\nI123456789\nN\nF\nC\nO42\n$"},
    {"ModeBytesAndEmptyModeLine", "U1\nX\nY\nZ\n1\nA\nB\nC\n\xff"
                                  "9F\n2\nA\nB\nC\n\nSIG\n$"},
    {"DollarSystemNumberAndBlankTail", "$1\nX\nY\nZ\n$\n\n  \n"},
    {"NulInAField", std::string("U1\nX\nNa\0me\nZ\n1\nA\nB\nC\nI7F3A\n$", 28)},
};

class SameTable : public testing::TestWithParam<samecase> {};

TEST_P(SameTable, AsTheDialogueWrites) {
  std::string dir = maketempdir();
  writefile(dir + "/s.txt", GetParam().structure);
  // The first line names the structure file. The "y" answers creatsigtable's question, and the
  // rest of that same line is taken as the table's name.
  runresult dialogue = runbinary(dir, "s.txt\nydialogue.txt\n");
  // The table goes to a second name, so that both results lie side by side for the comparison.
  runresult batch = runbinary(dir, "", 10.0, {SIGTABLE_BIN, "--table", "s.txt", "batch.txt"});
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_EQ(batch.status, 0);
  // An ASSERT, because without the dialogue's file there is nothing to measure the batch table
  // against.
  ASSERT_TRUE(fileexists(dir + "/dialogue.txt"));
  EXPECT_EQ(readfile(dir + "/batch.txt"), readfile(dir + "/dialogue.txt"));
  removetree(dir);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SameTable, testing::ValuesIn(samecases),
                         [](const testing::TestParamInfo<samecase> &p) { return p.param.name; });

// The sheet form follows every rule of the table form; only what it writes differs.
const std::string EXAMPLE = readfile(std::string(SIGTABLE_EXAMPLES) + "/board.txt");
// The name matters as well as the bytes: the page depends on the name it was read under, so rows
// that expect EXAMPLE_SHEET must call their structure file board.txt.
const std::map<std::string, std::string> example = {{"board.txt", EXAMPLE}};
const std::string SHEET_USAGE = "Usage: sigtable --sheet STRUCTURE [SHEET]\n";

// The page that the library writes for STRUCTURE read as NAME.
std::string sheetof(const std::string &structure, const char *name) {
  // fmemopen wants a buffer that is not const, and the copy has to outlive the stream opened on
  // it.
  std::string copy = structure;
  FILE *in = fmemopen(copy.data(), copy.size(), "r");
  if (in == nullptr) {
    ADD_FAILURE() << "no memory stream";
    return {};
  }
  readfault fault = READ_OK;
  readnotes notes;
  // The list stays owned by this object until the page is written. The stream can be closed before
  // that, as writing needs only the list.
  chiplist list(creatstructure(nullptr, in, &fault, &notes));
  std::fclose(in);
  return writtenbytes([&](FILE *out) {
    sheetnotes pagenotes;
    // The notes about the page are not looked at here; the rows check them through the warnings
    // that the program prints.
    EXPECT_TRUE(writesheet(list.get(), name, out, &pagenotes));
  });
}

// Made by the same library code that the program uses, so the sheet rows check how the program
// reads, warns, refuses and delivers the page rather than what the page contains. EXAMPLE must be
// set up first and so stands above.
const std::string EXAMPLE_SHEET = sheetof(EXAMPLE, "board.txt");

// The program without the code page converter: the page is written all the same, with a warning.
const std::string NOCONVERTER = std::string("export LD_PRELOAD=") + SIGTABLE_FAILICONV +
                                " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
// The byte 0x82 with no lead byte before it is not valid UTF-8, so this name needs the code page
// converter, which NOCONVERTER takes away.
const std::string DOSNAME = "U1\nX\nCaf\x82\nF\n1\nA\nB\nC\nI7F3A\n$";
// Its page as a file that holds U+FFFD in place of the byte.
const std::string DOSNAME_SHOWN = "U1\nX\nCaf\xEF\xBF\xBD\nF\n1\nA\nB\nC\nI7F3A\n$";
// Only the end of the message; the rows put the program's name and the structure's name, or "-",
// before it.
const std::string UNCONVERTED =
    "code page 437 text could not be converted: Invalid argument; it is shown as U+FFFD\n";

// NOCONVERTER is exported in the child's shell only, so sheetof in this process still has its
// converter; that is why those rows build their page from DOSNAME_SHOWN. In the row with the full
// device the warning about the text is expected ahead of the write error, and the status is 1 for
// the failed write.
const std::vector<batchcase> sheetcases = {
    {"ToAFile", example, {"--sheet", "board.txt", "board.html"}, "", "", 0, {{"board.html", EXAMPLE_SHEET}}},
    {"ToStandardOutput", example, {"--sheet", "board.txt"}, EXAMPLE_SHEET, "", 0},
    {"DashInDashOut", {}, {"--sheet", "-", "-"}, sheetof(EXAMPLE, "-"), "", 0, {}, EXAMPLE},
    {"NoDialogue", example, {"--sheet", "board.txt"}, EXAMPLE_SHEET, "", 0, {}, "board.txt\nyboard.html\n"},
    {"CRLFFile", {{"board.txt", dostext(EXAMPLE) + "\x1a"}}, {"--sheet", "board.txt"}, EXAMPLE_SHEET, "", 0},
    {"TwelveLongLinesAllReported",
     {{"long.txt", twelvelong()}},
     {"--sheet", "long.txt"},
     sheetof(twelvelong(), "long.txt"),
     twelvelongwarnings(),
     0},
    {"CutFileWarnedAndWritten",
     {{"cut.txt", "U1\nX\nName\nF\n1\nA\nIn\nC\nI7F3A\n"}},
     {"--sheet", "cut.txt"},
     sheetof("U1\nX\nName\nF\n1\nA\nIn\nC\nI7F3A\n", "cut.txt"),
     "sigtable: cut.txt: ends inside an entry; the last chip was kept as far as it was read\n",
     0},
    {"MissingFile",
     {},
     {"--sheet", "missing.txt", "board.html"},
     "",
     "sigtable: cannot open missing.txt: No such file or directory\n",
     1},
    {"Folder", {}, {"--sheet", ".", "board.html"}, "", "sigtable: cannot open .: Is a directory\n", 1},
    {"OutputCannotBeOpened",
     example,
     {"--sheet", "board.txt", "nofolder/board.html"},
     "",
     "sigtable: cannot open nofolder/board.html: No such file or directory\n",
     1},
    {"StructureFileAsOutput",
     example,
     {"--sheet", "board.txt", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the sheet is not written over it\n",
     1},
    {"StructureFileAsOutputThroughASymlink",
     example,
     {"--sheet", "board.txt", "link.html"},
     "",
     "sigtable: link.html is the structure file; the sheet is not written over it\n",
     1,
     {},
     "",
     "ln -s board.txt link.html"},
    {"StandardOutputIsTheStructureFile",
     example,
     {"--sheet", "board.txt"},
     "",
     "sigtable: - is the structure file; the sheet is not written over it\n",
     1,
     {},
     "",
     "exec >>board.txt"},
    {"StandardInputsFileAsOutput",
     example,
     {"--sheet", "-", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the sheet is not written over it\n",
     1,
     {},
     "",
     "exec <board.txt"},
    {"DevFull",
     example,
     {"--sheet", "board.txt", "/dev/full"},
     "",
     "sigtable: cannot write /dev/full: No space left on device\n",
     1},
    {"FifoWhoseReaderLeavesEarly",
     {{"many.txt", manychips()}},
     {"--sheet", "many.txt", "fifo"},
     "",
     "sigtable: cannot write fifo: Broken pipe\n",
     1,
     {},
     "",
     "mkfifo fifo && { head -c 10 fifo >/dev/null 2>&1 </dev/null & }"},
    {"CodePageWithoutConverter",
     {{"dos.txt", DOSNAME}},
     {"--sheet", "dos.txt"},
     sheetof(DOSNAME_SHOWN, "dos.txt"),
     "sigtable: dos.txt: " + UNCONVERTED,
     0,
     {},
     "",
     NOCONVERTER},
    {"CodePageWithoutConverterFromStandardInput",
     {},
     {"--sheet", "-", "board.html"},
     "",
     "sigtable: -: " + UNCONVERTED,
     0,
     {{"board.html", sheetof(DOSNAME_SHOWN, "-")}},
     DOSNAME,
     NOCONVERTER},
    // Text that needs no converter does not miss it.
    {"UnicodeWithoutConverter",
     {{"utf8.txt", DOSNAME_SHOWN}},
     {"--sheet", "utf8.txt"},
     sheetof(DOSNAME_SHOWN, "utf8.txt"),
     "",
     0,
     {},
     "",
     NOCONVERTER},
    {"CodePageWithoutConverterToAFullDevice",
     {{"many.txt", DOSNAME + manychips()}},
     {"--sheet", "many.txt", "/dev/full"},
     "",
     "sigtable: many.txt: " + UNCONVERTED + "sigtable: cannot write /dev/full: No space left on device\n",
     1,
     {},
     "",
     NOCONVERTER},
    {"NoStructureName", {}, {"--sheet"}, "", SHEET_USAGE, 2},
    {"ThreeNames", example, {"--sheet", "board.txt", "a.html", "b.html"}, "", SHEET_USAGE, 2},
};

// The separate prefix keeps these cases apart from the table's, since names such as ToAFile and
// MissingFile occur in both lists.
INSTANTIATE_TEST_SUITE_P(Sheet, Batch, testing::ValuesIn(sheetcases),
                         [](const testing::TestParamInfo<batchcase> &p) { return p.param.name; });

} // namespace
