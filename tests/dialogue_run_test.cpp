// Whole runs of the built program with a scripted standard input: every byte it writes on the console,
// its exit status, and exactly which files the folder holds afterwards.
#include "dialogue/dialogue.h"
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sigtable::dialogue;

namespace {

// One thing in the run's folder before the program starts.
struct fixture {
  // The kind picks the branch of make() that puts the entry into the folder. That switch has no
  // default, so a kind added here without a branch there would create nothing.
  enum kind { FILE, FOLDER, SYMLINK, HARDLINK };
  kind k;
  // Relative to the run's folder: make() joins the folder's path, a slash and this name.
  std::string name;
  std::string bytes; // the contents, or the target of a link
};

fixture file(const std::string &name, const std::string &bytes) {
  return {fixture::FILE, name, bytes};
}
// The empty third value is there to fill the struct; make() does not read it for a FOLDER.
fixture folder(const std::string &name) {
  return {fixture::FOLDER, name, ""};
}
// The target is stored as given, and the system resolves a relative one from the folder that holds
// the link. So symlink_to("link.txt", "board.txt") leads to the board.txt beside it, wherever the
// run's folder is.
fixture symlink_to(const std::string &name, const std::string &target) {
  return {fixture::SYMLINK, name, target};
}
// TARGET names a file in the same folder. It has to exist before link() is called, so it must
// stand earlier in the case's list, as BOARD does in StructureFileRefusedThroughHardLink.
fixture hard_link_to(const std::string &name, const std::string &target) {
  return {fixture::HARDLINK, name, target};
}

// The tables below fill this struct by position. A new field belongs at the end, with a default,
// or the values of the existing rows would land in the wrong fields.
struct transcript {
  const char *name;
  // Made in this order, before the program starts.
  std::vector<fixture> files;
  // The raw bytes typed. A name takes a line, but a key takes one byte with no line break, so
  // "board.txt\nytable.txt\n" is the name board.txt, the key y and the name table.txt. Input with
  // a NUL needs its length spelled out, or the string would end there:
  // std::string("board.txt\0.bak\nn", 16) counts 9 + 1 + 4 + 1 + 1 bytes.
  std::string input;
  std::string out; // {dir} stands for the run's folder, here and in INPUT
  // 1 when the run is given up after a rejected name, a failed open or write, or a refused output
  // file, and after a read error. Leaving with 'n' at the question, or by end of input where no
  // failure is pending, is a normal end with 0.
  int status;
  // Files the run must leave, with their bytes. Nothing else may appear in the folder, and every fixture
  // file not named here must still hold its bytes.
  std::map<std::string, std::string> after = {};
};

// GoogleTest finds this overload through the type's namespace and prints the case's name as the
// parameter; without it, the failure text would show the raw bytes of the struct.
void PrintTo(const transcript &t, std::ostream *os) {
  *os << t.name;
}

// Does not repeat the rejected name, so one constant serves for N64 and L150 alike. Like the
// messages built below, it stops before the key prompt, and the cases add OPTION themselves.
const std::string TOO_LONG = "Filename cannot have more than 63 characters.\n"
                             "Check filename.\nEnter 'y' to try again.\nEnter 'n' to abort.\n";

// NAME is what the console shows, which can be shorter than what was typed: "board.txt" for a line
// with a NUL after those nine characters, or the first 99 characters of a longer line. A 'y' after
// this message leads to ENTER_AGAIN, where the limit of 63 characters does not apply.
std::string cannot_open(const std::string &name) {
  return "Error: cannot open file - " + name +
         "\nCheck filename. Check the drive.\nEnter 'y' to try again.\nEnter 'n' to abort.\n";
}

// For an output that opened but could not take the whole table. A 'y' after it goes back to ENTER,
// not ENTER_AGAIN, and the limit of 63 characters holds again, as
// WriteFailureThenRetryAbandonedAtLengthCheck expects.
std::string cannot_write(const std::string &name) {
  return "Error: cannot write file - " + name +
         "\nCheck filename. Check the drive.\nEnter 'y' to try again.\nEnter 'n' to abort.\n";
}

// Expected when the output name leads to whatever standard input reads, however it is spelled:
// /dev/stdin and /proc/self/fd/0 are both refused when the answers come through a pipe.
std::string refused_input(const std::string &name) {
  return "Error: the signature table cannot be written to the file that the answers are read from - " + name +
         "\nEnter 'y' to try again.\nEnter 'n' to abort.\n";
}

// NAME is the name typed for the output, not the one the structure file was opened by: a link to
// board.txt is refused as link.txt. A 'y' leads to ENTER even when the refusal came after
// ENTER_AGAIN.
std::string refused(const std::string &name) {
  return "Error: the signature table cannot be written to the structure file - " + name +
         "\nEnter 'y' to try again.\nEnter 'n' to abort.\n";
}

// 59 + 4 = 63 characters, the longest name that passes the length check.
const std::string N63 = std::string(59, 'n') + ".txt";
// 60 + 4 = 64 characters, the shortest name that the length check rejects. One case creates a file
// of this name, so that the rejection cannot be put down to a missing file.
const std::string N64 = std::string(60, 'n') + ".txt";
// 76 + 4 = 80 characters: too long for the length check, yet short enough to be read whole when
// typed after an open failure.
const std::string N80 = std::string(76, 'e') + ".txt";
// One character more than the 99 that are kept of a retried name, so the message must show 99 of
// them.
const std::string L100 = std::string(100, 'a');
// 95 + 4 + 51 = 150 characters. The first 99 are the b's and ".txt", so the cut falls exactly
// where a plausible file name ends. Some cases put a real file under that cut name: opening it
// would change the console text, and writing to it would change its bytes.
const std::string L150 = std::string(95, 'b') + ".txt" + std::string(51, 'x');

// Works on its own copy of the text and returns it; text without the key comes back unchanged.
std::string substituted(std::string s, const std::string &dir) {
  const std::string key = "{dir}";
  // The search goes on behind the inserted path, so a path that itself held "{dir}" could not be
  // expanded again without end. With the folder /tmp/r, "{dir}/board.txt" becomes
  // "/tmp/r/board.txt" and the next search starts at 6.
  for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + dir.size())) {
    s.replace(at, key.size(), dir);
  }
  return s;
}

// Has to return void, because a failing ASSERT_EQ leaves the function with a plain return. The
// path is streamed into the message to tell which entry could not be made.
void make(const std::string &dir, const fixture &f) {
  std::string path = dir + "/" + f.name;
  switch (f.k) {
  case fixture::FILE:
    write_file(path, f.bytes);
    break;
  case fixture::FOLDER:
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path;
    break;
  case fixture::SYMLINK:
    ASSERT_EQ(symlink(f.bytes.c_str(), path.c_str()), 0) << path;
    break;
  case fixture::HARDLINK:
    // Both paths carry the folder, because link() takes a relative path from the working directory
    // of the test process. The symbolic link above needs this for its own path but not for its
    // target.
    ASSERT_EQ(link((dir + "/" + f.bytes).c_str(), path.c_str()), 0) << path;
    break;
  }
}

// Adds nothing to the base class but a suite name. The three tables DIALOGUE, OUTPUT and
// END_OF_FILE_MARK all run through the one test body below.
class Transcript : public testing::TestWithParam<transcript> {};

TEST_P(Transcript, Run) {
  const transcript &t = GetParam();
  temporary_folder dir;
  for (const fixture &f : t.files) {
    make(dir.path, f);
  }
  // The map of files is empty because make() has already filled the folder; a map from names to
  // bytes could not describe folders or links. The folder's path is known only at this point, so
  // {dir} is filled in here, in the input and in the expected console text alike. The names and
  // bytes in AFTER are passed as they stand, so {dir} has no meaning there.
  check_run(dir,
            {{}, {}, substituted(t.input, dir.path), substituted(t.out, dir.path), "", t.status, t.after});
}

// No row names board.txt in AFTER, so a run that starts with this fixture also checks that the
// structure file keeps its bytes.
const fixture BOARD = file("board.txt", THREE_CHIP_BOARD);

// The structure file's dialogue, and the run as a whole.
const transcript DIALOGUE[] = {
    {"EndOfInputAtFirstName", {}, "", ENTER, 0},
    {"NAtLengthCheckEndsQuietly", {BOARD}, N64 + "\nn", ENTER + TOO_LONG + OPTION, 1},
    {"NAtOpenFailureEndsQuietly", {BOARD}, "missing.txt\nn", ENTER + cannot_open("missing.txt") + OPTION, 1},
    {"Name64RejectedThoughItExistsName63Accepted",
     {file(N63, THREE_CHIP_BOARD), file(N64, THREE_CHIP_BOARD)},
     N64 + "\ny" + N63 + "\nn",
     ENTER + TOO_LONG + OPTION + ENTER + QUESTION + OPTION,
     0},
    {"EmptyNameFailsToOpen", {BOARD}, "\nn", ENTER + cannot_open("") + OPTION, 1},
    {"NameIsUsedAsTypedLeadingBlank",
     {BOARD},
     " board.txt\nn",
     ENTER + cannot_open(" board.txt") + OPTION,
     1},
    {"NameIsUsedAsTypedTrailingBlank",
     {BOARD},
     "board.txt \nn",
     ENTER + cannot_open("board.txt ") + OPTION,
     1},
    {"NameIsUsedAsTypedCase", {BOARD}, "BOARD.TXT\nn", ENTER + cannot_open("BOARD.TXT") + OPTION, 1},
    {"FolderCannotBeOpened", {BOARD, folder("sub")}, "sub\nn", ENTER + cannot_open("sub") + OPTION, 1},
    {"FolderWithSlashCannotBeOpened",
     {BOARD, folder("sub")},
     "sub/\ny.\nn",
     ENTER + cannot_open("sub/") + OPTION + ENTER_AGAIN + cannot_open(".") + OPTION,
     1},
    {"RetryAfterOpenFailureHasNoFullStopAndNoLengthCheck",
     {BOARD, file(N80, THREE_CHIP_BOARD)},
     "missing.txt\ny" + N80 + "\nn",
     ENTER + cannot_open("missing.txt") + OPTION + ENTER_AGAIN + QUESTION + OPTION,
     0},
    {"RetryAfterOpenFailureCanFailAgain",
     {BOARD},
     "a.txt\nyb.txt\nyboard.txt\nn",
     ENTER + cannot_open("a.txt") + OPTION + ENTER_AGAIN + cannot_open("b.txt") + OPTION + ENTER_AGAIN +
         QUESTION + OPTION,
     0},
    {"LongLineAfterOpenFailureShowsItsFirst99",
     {BOARD},
     "missing.txt\ny" + L100 + "\nn",
     ENTER + cannot_open("missing.txt") + OPTION + ENTER_AGAIN + cannot_open(L100.substr(0, 99)) + OPTION,
     1},
    // A name cut to fit is not the name typed, and could be another file's.
    {"LongLineAfterOpenFailureIsNeverOpened",
     {BOARD, file(L150.substr(0, 99), THREE_CHIP_BOARD)},
     "missing.txt\ny" + L150 + "\nn",
     ENTER + cannot_open("missing.txt") + OPTION + ENTER_AGAIN + cannot_open(L150.substr(0, 99)) + OPTION,
     1},
    {"Line150ConsumedWholeAndRejected",
     {BOARD, file(L150.substr(0, 99), THREE_CHIP_BOARD)},
     L150 + "\nyboard.txt\nn",
     ENTER + TOO_LONG + OPTION + ENTER + QUESTION + OPTION,
     0},
    {"InvalidKeysRingAndAskAgain",
     {BOARD},
     "board.txt\nx7 \x1b\n\xffn",
     ENTER + QUESTION + OPTION + INVALID + OPTION + INVALID + OPTION + INVALID + OPTION + INVALID + OPTION +
         INVALID + OPTION + INVALID + OPTION,
     0},
    {"InvalidKeysAtLengthCheck", {BOARD}, N64 + "\n?n", ENTER + TOO_LONG + OPTION + INVALID + OPTION, 1},
    {"UpperCaseYAtLengthCheckUpperCaseNAtQuestion",
     {BOARD},
     N64 + "\nYboard.txt\nN",
     ENTER + TOO_LONG + OPTION + ENTER + QUESTION + OPTION,
     0},
    {"UpperCaseYAtQuestion",
     {BOARD},
     "board.txt\nYtable.txt\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"UpperCaseNAtOpenFailure", {BOARD}, "missing.txt\nN", ENTER + cannot_open("missing.txt") + OPTION, 1},
    {"EndOfInputAtKeyAfterLengthCheck", {BOARD}, N64 + "\n", ENTER + TOO_LONG + OPTION, 1},
    {"EndOfInputAtKeyAfterOpenFailure",
     {BOARD},
     "missing.txt\n",
     ENTER + cannot_open("missing.txt") + OPTION,
     1},
    {"EndOfInputAtKeyOfQuestion", {BOARD}, "board.txt\n", ENTER + QUESTION + OPTION, 0},
    {"EndOfInputAfterInvalidKey", {BOARD}, "board.txt\nx", ENTER + QUESTION + OPTION + INVALID + OPTION, 0},
    {"EndOfInputAtNameAfterLengthCheck", {BOARD}, N64 + "\ny", ENTER + TOO_LONG + OPTION + ENTER, 1},
    {"EndOfInputAtNameAfterOpenFailure",
     {BOARD},
     "missing.txt\ny",
     ENTER + cannot_open("missing.txt") + OPTION + ENTER_AGAIN,
     1},
    // A NUL byte would cut the name short: what is opened must be all that was typed.
    {"NulInNameIsNeverOpened",
     {BOARD},
     std::string("board.txt\0.bak\nn", 16),
     ENTER + cannot_open("board.txt") + OPTION,
     1},
    {"NulInNameThenRetry",
     {BOARD},
     std::string("board.txt\0.bak\nyboard.txt\nn", 26),
     ENTER + cannot_open("board.txt") + OPTION + ENTER_AGAIN + QUESTION + OPTION,
     0},
    {"CRLFAnswersNameTheSameFiles",
     {BOARD},
     "board.txt\r\nytable.txt\r\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"CRInsideNameStays", {BOARD}, "board\r.txt\nn", ENTER + cannot_open("board\r.txt") + OPTION, 1},
    {"CRAtEndOfInputStays", {BOARD}, "board.txt\r", ENTER + cannot_open("board.txt\r") + OPTION, 1},
    {"CRBeforeCRLFStays", {BOARD}, "board.txt\r\r\nn", ENTER + cannot_open("board.txt\r") + OPTION, 1},
    {"LastNameWithoutLineBreak", {BOARD}, "board.txt", ENTER + QUESTION + OPTION, 0},
    {"KeyTakesOneByteTheNameFollows",
     {BOARD},
     "board.txt\nytable.txt\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"EnterAfterKeyGivesEmptyName",
     {BOARD},
     "board.txt\ny\nn",
     ENTER + QUESTION + OPTION + ENTER + cannot_open("") + OPTION,
     1},
    // /proc/self/mem opens, but reading it at offset 0, where nothing is mapped, fails with EIO.
    {"ReadErrorEndsRunWithoutQuestion",
     {},
     "/proc/self/mem\ny",
     ENTER + "Error: cannot read file - /proc/self/mem\n",
     1},
    {"EmptyStructureFileGivesEmptyTable",
     {file("empty.txt", "")},
     "empty.txt\nytable.txt\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", ""}}},
    {"ReaderNoticesComeBeforeQuestion",
     {file("long.txt", "U1\nX\n" + std::string(40, 'N') + "\nF\n$U2\nY\nCut")},
     "long.txt\nytable.txt\n",
     ENTER + "Line 3 of the structure file is too long; only its first 34 characters were kept.\n" +
         "The structure file ends inside an entry; the last chip was kept as far as it was read.\n" +
         QUESTION + OPTION + ENTER,
     0,
     {{"table.txt",
       "System chip number:  U1\nChip name:           " + std::string(34, 'N') +
           "\n\nPin number          Signature\n\n"
           "System chip number:  U2\nChip name:           Cut\n\nPin number          Signature\n\n"}}},
    {"LineEndsLF",
     {file("lf.txt", THREE_CHIP_BOARD + "\n")},
     "lf.txt\nytable.txt\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"LineEndsCRLF",
     {file("crlf.txt", dos_text(THREE_CHIP_BOARD + "\n"))},
     "crlf.txt\nytable.txt\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"LineEndsCRLFWithCtrlZ",
     {file("crlf.txt", dos_text(THREE_CHIP_BOARD + "\n") + "\x1a")},
     "crlf.txt\nytable.txt\n",
     ENTER + QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"CtrlZEndsContents",
     {file("crlf.txt", dos_text(THREE_CHIP_BOARD) + "\x1a" + "U9\r\nX\r\n")},
     "crlf.txt\nytable.txt\n",
     ENTER +
         "The structure file ends at its end-of-file mark (Ctrl-Z) on line 28; what follows it was not "
         "read.\n" +
         QUESTION + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
};

// In InvalidKeysRingAndAskAgain the six bytes x, 7, blank, ESC, line feed and 0xFF each cost one
// INVALID and one OPTION before the 'n' is taken. The line feed shows that Enter is a key like the
// others there, and 0xFF that this byte is not mistaken for the end of input.
INSTANTIATE_TEST_SUITE_P(Dialogue, Transcript, testing::ValuesIn(DIALOGUE), case_name<transcript>);

// Ends right after the key, with no line break, so a case appends the output name directly:
// TO_OUTPUT + "table.txt\n" is "board.txt\nytable.txt\n". A line break after the 'y' would be read
// as an empty output name.
const std::string TO_OUTPUT = "board.txt\ny";
// What the console shows by the time the output name is awaited. It holds no file name, so the
// cases that start from many.txt or link.txt use it too.
const std::string UP_TO_OUTPUT = ENTER + QUESTION + OPTION + ENTER;

// The output phase: where the table goes, and what it must never overwrite or lose.
const transcript OUTPUT[] = {
    {"NWritesNothing", {BOARD}, "board.txt\nn", ENTER + QUESTION + OPTION, 0},
    {"YWritesTable",
     {BOARD},
     TO_OUTPUT + "table.txt\n",
     UP_TO_OUTPUT,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"Name63Accepted", {BOARD}, TO_OUTPUT + N63 + "\n", UP_TO_OUTPUT, 0, {{N63, THREE_CHIP_BOARD_TABLE}}},
    {"ExistingFileReplacedWhole",
     {BOARD, file("table.txt", std::string(5000, 'o'))},
     TO_OUTPUT + "table.txt\n",
     UP_TO_OUTPUT,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"AbandonedAtLengthCheckCreatesNothing",
     {BOARD},
     TO_OUTPUT + N64 + "\nn",
     UP_TO_OUTPUT + TOO_LONG + OPTION,
     1},
    {"LengthCheckThenRetry",
     {BOARD},
     TO_OUTPUT + N64 + "\nytable.txt\n",
     UP_TO_OUTPUT + TOO_LONG + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"EndOfInputAtOutputNameCreatesNothing", {BOARD}, TO_OUTPUT, UP_TO_OUTPUT, 0},
    {"OpenFailureThenN",
     {BOARD},
     TO_OUTPUT + "nofolder/table.txt\nn",
     UP_TO_OUTPUT + cannot_open("nofolder/table.txt") + OPTION,
     1},
    {"OpenFailureThenRetry",
     {BOARD},
     TO_OUTPUT + "nofolder/table.txt\nytable.txt\n",
     UP_TO_OUTPUT + cannot_open("nofolder/table.txt") + OPTION + ENTER_AGAIN,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"FolderAsOutputFails",
     {BOARD, folder("sub")},
     TO_OUTPUT + "sub\nn",
     UP_TO_OUTPUT + cannot_open("sub") + OPTION,
     1},
    {"DevStdoutPutsTableOnConsole",
     {BOARD},
     TO_OUTPUT + "/dev/stdout\n",
     UP_TO_OUTPUT + THREE_CHIP_BOARD_TABLE,
     0},
    // /dev/full opens for writing and fails every write with ENOSPC, as a full disk does.
    {"WriteFailureThenN",
     {BOARD},
     TO_OUTPUT + "/dev/full\nn",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION,
     1},
    {"WriteFailureThenEndOfInputAtKey",
     {BOARD},
     TO_OUTPUT + "/dev/full\n",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION,
     1},
    {"WriteFailureThenRetryToGoodFile",
     {BOARD},
     TO_OUTPUT + "/dev/full\nytable.txt\n",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"WriteFailureTwiceThenRetry",
     {BOARD},
     TO_OUTPUT + "/dev/full\ny/dev/full\nytable.txt\n",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION + ENTER + cannot_write("/dev/full") + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"WriteFailureOfLongTableReportedOnce",
     {file("many.txt", many_chips())},
     "many.txt\ny/dev/full\nn",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION,
     1},
    // The table was lost: giving up in the retried dialogue is as much a failure as 'n' at the option.
    {"WriteFailureThenRetryAbandonedAtName",
     {BOARD},
     TO_OUTPUT + "/dev/full\ny",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION + ENTER,
     1},
    {"WriteFailureThenRetryAbandonedAtLengthCheck",
     {BOARD},
     TO_OUTPUT + "/dev/full\ny" + N64 + "\nn",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION + ENTER + TOO_LONG + OPTION,
     1},
    {"NulInOutputNameCreatesNothing",
     {BOARD},
     TO_OUTPUT + std::string("t2.txt\0.bak\nn", 13),
     UP_TO_OUTPUT + cannot_open("t2.txt") + OPTION,
     1},
    {"NulInRetriedOutputNameCreatesNothing",
     {BOARD},
     TO_OUTPUT + "nofolder/t.txt\ny" + std::string("t2.txt\0.bak\nn", 13),
     UP_TO_OUTPUT + cannot_open("nofolder/t.txt") + OPTION + ENTER_AGAIN + cannot_open("t2.txt") + OPTION,
     1},
    {"LongRetriedOutputNameCreatesNothing",
     {BOARD},
     TO_OUTPUT + "nofolder/t.txt\ny" + L150 + "\nn",
     UP_TO_OUTPUT + cannot_open("nofolder/t.txt") + OPTION + ENTER_AGAIN + cannot_open(L150.substr(0, 99)) +
         OPTION,
     1},
    {"LongRetriedOutputNameOverExistingFileLeavesIt",
     {BOARD, file(L150.substr(0, 99), "keep me\n")},
     TO_OUTPUT + "nofolder/t.txt\ny" + L150 + "\nytable.txt\n",
     UP_TO_OUTPUT + cannot_open("nofolder/t.txt") + OPTION + ENTER_AGAIN + cannot_open(L150.substr(0, 99)) +
         OPTION + ENTER_AGAIN,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    // The table would go into the very pipe that the answers come from, and a long one would never end.
    {"AnswersPipeRefusedAsDevStdin",
     {file("many.txt", many_chips())},
     "many.txt\ny/dev/stdin\nn",
     UP_TO_OUTPUT + refused_input("/dev/stdin") + OPTION,
     1},
    {"AnswersPipeRefusedAsProcFd",
     {file("many.txt", many_chips())},
     "many.txt\ny/proc/self/fd/0\nytable.txt\n",
     UP_TO_OUTPUT + refused_input("/proc/self/fd/0") + OPTION + ENTER,
     0,
     {{"table.txt", many_chips_table()}}},
    {"StructureFileRefusedThenN",
     {BOARD},
     TO_OUTPUT + "board.txt\nn",
     UP_TO_OUTPUT + refused("board.txt") + OPTION,
     1},
    {"StructureFileRefusedThenEndOfInput",
     {BOARD},
     TO_OUTPUT + "board.txt\n",
     UP_TO_OUTPUT + refused("board.txt") + OPTION,
     1},
    {"StructureFileRefusedThenRetry",
     {BOARD},
     TO_OUTPUT + "board.txt\nytable.txt\n",
     UP_TO_OUTPUT + refused("board.txt") + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"StructureFileRefusedAsDotSlash",
     {BOARD},
     TO_OUTPUT + "./board.txt\nn",
     UP_TO_OUTPUT + refused("./board.txt") + OPTION,
     1},
    {"StructureFileRefusedThroughFolderDotDot",
     {BOARD, folder("sub")},
     TO_OUTPUT + "sub/../board.txt\nytable.txt\n",
     UP_TO_OUTPUT + refused("sub/../board.txt") + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"StructureFileRefusedByAbsolutePath",
     {BOARD},
     TO_OUTPUT + "{dir}/board.txt\nn",
     UP_TO_OUTPUT + refused("{dir}/board.txt") + OPTION,
     1},
    {"StructureFileRefusedThroughSymlink",
     {BOARD, symlink_to("link.txt", "board.txt")},
     TO_OUTPUT + "link.txt\nn",
     UP_TO_OUTPUT + refused("link.txt") + OPTION,
     1},
    {"StructureFileRefusedThroughHardLink",
     {BOARD, hard_link_to("hard.txt", "board.txt")},
     TO_OUTPUT + "hard.txt\nn",
     UP_TO_OUTPUT + refused("hard.txt") + OPTION,
     1},
    {"StructureFileOpenedThroughSymlinkRefusedByRealName",
     {BOARD, symlink_to("link.txt", "board.txt")},
     "link.txt\nyboard.txt\nn",
     UP_TO_OUTPUT + refused("board.txt") + OPTION,
     1},
    {"StructureFileRefusedAfterOpenFailure",
     {BOARD},
     TO_OUTPUT + "nofolder/t.txt\nyboard.txt\nytable.txt\n",
     UP_TO_OUTPUT + cannot_open("nofolder/t.txt") + OPTION + ENTER_AGAIN + refused("board.txt") + OPTION +
         ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"StructureFileRefusedAfterWriteFailure",
     {BOARD},
     TO_OUTPUT + "/dev/full\nyboard.txt\nytable.txt\n",
     UP_TO_OUTPUT + cannot_write("/dev/full") + OPTION + ENTER + refused("board.txt") + OPTION + ENTER,
     0,
     {{"table.txt", THREE_CHIP_BOARD_TABLE}}},
};

// Rows that end without a table leave AFTER empty, so even an empty file left under the abandoned
// name fails the case. Rows that write to a device such as /dev/stdout leave it empty as well,
// since their table does not land in the folder.
INSTANTIATE_TEST_SUITE_P(Output, Transcript, testing::ValuesIn(OUTPUT), case_name<transcript>);

// LINE counts from 1 and is the line on which the mark stands, so it is one more than the number
// of line breaks before it. In AfterTheCutLine four line breaks come before the "$" and the mark,
// which gives 5.
std::string mark_notice(long line) {
  return "The structure file ends at its end-of-file mark (Ctrl-Z) on line " + std::to_string(line) +
         "; what follows it was not read.\n";
}

// Contents to stand behind the first file's mark. The run must report that they were not read, and
// must give no notice about the entry itself.
const std::string SECOND = "U9\nX\nLost\nF\n$";

// Two DOS files concatenated: the first is read, and the mark is told after every other notice. These
// pass once the reader reports the line of the mark (read_notes::mark_line).
const transcript END_OF_FILE_MARK[] = {
    {"TwoDOSFilesConcatenated",
     {file("two.txt", dos_text(THREE_CHIP_BOARD) + "\x1a" + dos_text(SECOND) + "\x1a")},
     "two.txt\nn",
     ENTER +
         mark_notice(static_cast<long>(std::count(THREE_CHIP_BOARD.begin(), THREE_CHIP_BOARD.end(), '\n')) +
                     1) +
         QUESTION + OPTION,
     0},
    {"AfterTheCutLine",
     {file("long.txt", "U1\nX\n" + std::string(40, 'N') + "\nF\n$\x1aU2\n")},
     "long.txt\nn",
     ENTER + "Line 3 of the structure file is too long; only its first 34 characters were kept.\n" +
         mark_notice(5) + QUESTION + OPTION,
     0},
    {"OnlyPaddingAfterTheMark",
     {file("dos.txt", dos_text(THREE_CHIP_BOARD) + std::string("\x1a\x1a\0 \t\r\n", 7))},
     "dos.txt\nn",
     ENTER + QUESTION + OPTION,
     0},
};

// The notice depends on what follows the mark. In OnlyPaddingAfterTheMark a second mark, a NUL, a
// blank, a tab and a line end follow, and no notice is expected. The length 7 given there counts
// both marks and keeps the NUL from ending the string.
INSTANTIATE_TEST_SUITE_P(EndOfFileMark, Transcript, testing::ValuesIn(END_OF_FILE_MARK),
                         case_name<transcript>);

// Checks the wording without running the program: the notes are built by hand and given straight
// to tell_notes().
struct notes_case {
  const char *name;
  read_notes notes;
  // The whole text expected, in order; empty when there is nothing to report.
  std::string told;
};

void PrintTo(const notes_case &c, std::ostream *os) {
  *os << c.name;
}

// LINES_CUT counts all the lines that were too long, including those listed in CUT, and the
// dialogue tells the difference: 4 counted with 1 listed gives "3 more lines". A MARK_LINE of 0
// means that there is no mark to report.
read_notes notes_of(std::vector<cut_line> cut, long lines_cut, bool ends_inside, long mark_line) {
  read_notes notes;
  // CUT was taken by value, so its elements can be moved into the notes instead of being copied a
  // second time.
  notes.cut = std::move(cut);
  notes.lines_cut = lines_cut;
  notes.ends_inside = ends_inside;
  notes.mark_line = mark_line;
  return notes;
}

// The words for the entry {7, 29}: the line's number first, then how many of its characters were
// kept.
const std::string CUT7 =
    "Line 7 of the structure file is too long; only its first 29 characters were kept.\n";
// ReaderNoticesComeBeforeQuestion expects the same sentence from a whole run, so a change of
// wording has to be made in both places.
const std::string ENDS_INSIDE =
    "The structure file ends inside an entry; the last chip was kept as far as it was read.\n";

// The dialogue's words for what the reader reports, in their order.
const notes_case NOTES_CASES[] = {
    {"Nothing", notes_of({}, 0, false, 0), ""},
    {"CutLine", notes_of({{7, 29}}, 1, false, 0), CUT7},
    {"CountedBeyondTheListed", notes_of({{7, 29}}, 4, false, 0),
     CUT7 + "3 more lines of the structure file were too long.\n"},
    {"MarkAlone", notes_of({}, 0, false, 12), mark_notice(12)},
    {"MarkAfterEveryOther", notes_of({{7, 29}}, 2, true, 40),
     CUT7 + ENDS_INSIDE + "1 more lines of the structure file were too long.\n" + mark_notice(40)},
};

class Notes : public testing::TestWithParam<notes_case> {};

TEST_P(Notes, ToldInTheDialoguesWords) {
  const notes_case &c = GetParam();
  // Compares the complete text, so a notice out of order, a missing line break or an extra line
  // fails the case.
  EXPECT_EQ(written_bytes([&](FILE *fp) { tell_notes(c.notes, fp); }), c.told);
}

// The case's name becomes the last part of the test's name, as in
// Dialogue/Notes.ToldInTheDialoguesWords/CutLine. GoogleTest wants these names unique within the
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialogue, Notes, testing::ValuesIn(NOTES_CASES),
                         [](const testing::TestParamInfo<notes_case> &p) { return p.param.name; });

} // namespace

namespace {

// The console itself redirected to files: the table must never empty a file that the run is using.
struct redirected {
  // Used as the last part of the test's name, so it must be unique in the table and free of blanks
  // and punctuation.
  const char *name;
  // Plain files by name. Anything else that a case needs in the folder, such as a FIFO, has to
  // come from SETUP.
  std::map<std::string, std::string> files;
  // With "ulimit -f 8" a file may grow to 8 * 512 = 4096 bytes. The cases that use it start from
  // many_chips(), whose table must be longer than that for the write to fail.
  std::string shell_prefix; // redirects standard input or output, or sets a limit, before the program starts
  // Empty when the prefix takes the answers from answers.txt; the script is then that file's
  // contents.
  std::string input;
  // Empty when the prefix sends standard output elsewhere. Prompts that went to a file are then
  // expected in AFTER, under that file's name.
  std::string out;
  // Here a file that the run appends to is listed with its old bytes first: session.log must hold
  // "earlier log\n", then the prompts, then the table.
  std::map<std::string, std::string> after;
  // Can be 1 although the table was written whole: in ConsoleThatCannotBeWritten the prompts could
  // not be delivered, and the status has to tell that.
  int status = 0;
  // Comes after STATUS, so a row that needs a setup has to give its status too.
  std::string setup = ""; // run before, in the folder: the FIFOs that the case needs
};

void PrintTo(const redirected &r, std::ostream *os) {
  *os << r.name;
}

// The same text as refused_input("answers.txt"), for the cases where standard input is a file in
// the folder and not a pipe.
const std::string REFUSED_INPUT =
    "Error: the signature table cannot be written to the file that the answers are read from - answers.txt\n"
    "Enter 'y' to try again.\nEnter 'n' to abort.\n";
// The same prompts as UP_TO_OUTPUT. Depending on the case they are expected on the console or at
// the head of the file that standard output was sent to, with the table directly behind them.
const std::string TO_TABLE = ENTER + QUESTION + OPTION + ENTER;

// The dialogue replaces the table whole: a limit of 8 blocks of 512 bytes (sh's ulimit) leaves no cut
// table behind.

const redirected REDIRECTED_CASES[] = {
    {"StdoutAppendedToAFileGetsTheTableAfterIt",
     {{"board.txt", THREE_CHIP_BOARD}, {"session.log", "earlier log\n"}},
     "exec >>session.log",
     "board.txt\ny/dev/stdout\n",
     "",
     {{"session.log", "earlier log\n" + TO_TABLE + THREE_CHIP_BOARD_TABLE}}},
    {"StdoutInAFileGetsTheTableAfterThePrompts",
     {{"board.txt", THREE_CHIP_BOARD}},
     "exec >session.log",
     "board.txt\ny/dev/stdout\n",
     "",
     {{"session.log", TO_TABLE + THREE_CHIP_BOARD_TABLE}}},
    {"StdoutsOwnFileByNameGetsTheTableAfterThePrompts",
     {{"board.txt", THREE_CHIP_BOARD}},
     "exec >session.log",
     "board.txt\nysession.log\n",
     "",
     {{"session.log", TO_TABLE + THREE_CHIP_BOARD_TABLE}}},
    {"FileOfTheAnswersRefused",
     {{"board.txt", THREE_CHIP_BOARD}, {"answers.txt", "board.txt\nyanswers.txt\nytable.txt\n"}},
     "exec <answers.txt",
     "",
     TO_TABLE + REFUSED_INPUT + OPTION + ENTER,
     {{"answers.txt", "board.txt\nyanswers.txt\nytable.txt\n"}, {"table.txt", THREE_CHIP_BOARD_TABLE}}},
    {"FileOfTheAnswersRefusedThenN",
     {{"board.txt", THREE_CHIP_BOARD}, {"answers.txt", "board.txt\nyanswers.txt\nn"}},
     "exec <answers.txt",
     "",
     TO_TABLE + REFUSED_INPUT + OPTION,
     {{"answers.txt", "board.txt\nyanswers.txt\nn"}},
     1},
    // Write failures come back as errors to report, not as signals that end the run halfway.
    {"FifoWhoseReaderLeavesEarly",
     {{"many.txt", many_chips()}},
     "{ head -c 10 fifo >/dev/null 2>&1 </dev/null & }",
     "many.txt\nyfifo\nn",
     TO_TABLE + cannot_write("fifo") + OPTION,
     {},
     1,
     "mkfifo fifo"},
    {"FileSizeLimit",
     {{"many.txt", many_chips()}},
     "ulimit -f 8",
     "many.txt\nytable.txt\nn",
     TO_TABLE + cannot_write("table.txt") + OPTION,
     {},
     1},
    {"FileSizeLimitThenRetryToDevNull",
     {{"many.txt", many_chips()}},
     "ulimit -f 8",
     "many.txt\nytable.txt\ny/dev/null\n",
     TO_TABLE + cannot_write("table.txt") + OPTION + ENTER,
     {},
     0},
    {"ConsoleFilePastItsSizeLimit",
     {{"board.txt", THREE_CHIP_BOARD}},
     "ulimit -f 0 && exec >log.txt",
     "board.txt\nn",
     "",
     {{"log.txt", ""}},
     1},
    // Every prompt was lost.
    {"ConsoleThatCannotBeWritten",
     {{"board.txt", THREE_CHIP_BOARD}},
     "exec >/dev/full",
     "board.txt\nytable.txt\n",
     "",
     {{"table.txt", THREE_CHIP_BOARD_TABLE}},
     1},
};

class Redirected : public testing::TestWithParam<redirected> {};

TEST_P(Redirected, Run) {
  const redirected &r = GetParam();
  temporary_folder dir;
  // The files go in through the map here, because these cases need no folders or links made
  // beforehand. The texts are passed without filling in {dir}, so a row of this table cannot use
  // it.
  check_run(dir, {r.files, {}, r.input, r.out, "", r.status, r.after, r.setup, r.shell_prefix});
}

// Gives names such as Console/Redirected.Run/FileSizeLimit, by which a single case can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Console, Redirected, testing::ValuesIn(REDIRECTED_CASES),
                         [](const testing::TestParamInfo<redirected> &p) { return p.param.name; });

} // namespace
