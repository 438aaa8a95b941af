// The batch form on the command line, as make and scripts run it: standard output, standard error, the
// exit status, and every file of the folder afterwards.
#include "chiplists.h"
#include "fixtures.h"
#include "reader/fileowner.h"
#include "runbinary.h"
#include "sheet/sheet.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::sheet;

namespace {

// A chip with twelve pins whose names are each one character too long, on lines 6, 11, ... 61.
std::string twelve_long() {
  std::string s = "U1\nX\nName\nFunction\n";
  for (int i = 0; i < 12; ++i) {
    s += std::to_string(i + 1) + "\n" + std::string(35, 'N') + "\nF\nC\nI1234\n";
  }
  return s + "$";
}

std::string twelve_long_warnings() {
  // Has to stay in step with twelve_long(): one warning for each pin, in file order, because the
  // whole of standard error is compared.
  std::string s;
  for (int i = 0; i < 12; ++i) {
    s += "sigtable: long.txt:" + std::to_string(6 + 5 * i) +
         ": line too long; only its first 34 characters "
         "were kept\n";
  }
  return s;
}

std::string twelve_long_table() {
  std::string s = "System chip number:  U1\nChip name:           Name\n\nPin number          Signature\n";
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i + 1);
    // Right-aligns the pin number in two columns: 9 becomes " 9" while 10 gets no padding, so the
    // signatures line up.
    s += std::string(n.size() < 2 ? 1 : 0, ' ') + n + "                  1234\n";
  }
  return s + "\n";
}

// Expected on standard error, with status 2 and an untouched folder, when --table is followed by
// no name or by more than two.
const std::string USAGE = "Usage: sigtable --table STRUCTURE [TABLE]\n";

// One row of a command line table, filled by position. The members from after onwards have
// defaults, so a row may stop at the last one it needs, but a row with a setup must spell out
// after, input and shell_prefix before it.
struct batch_case {
  // Becomes the last part of the test's name, so it must be unique within its table and made of
  // letters, digits and underscores, or googletest refuses it.
  const char *name;
  std::map<std::string, std::string> files; // the folder before the run
  std::vector<std::string> args;            // after the program's name
  std::string out;
  std::string err;
  // 0 when the output was written, even if warnings were printed; 1 when a file could not be read
  // or written or was refused; 2 for wrong usage; 128 plus the signal's number when a signal ended
  // the run.
  int status;
  std::map<std::string, std::string> after = {}; // files that appear or change; all others stay as they were
  std::string input = "";
  // Runs in the shell that then becomes the program, so its redirections, limits, traps and
  // exported variables are still in force during the run. The setup runs in a shell of its own and
  // can leave only files behind.
  std::string shell_prefix = "";
  std::string setup = ""; // run before, in the folder: the links and FIFOs that the case needs
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// batch_case. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const batch_case &c, std::ostream *os) {
  *os << c.name;
}

// Stands above the tables that copy it, because objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::map<std::string, std::string> BOARD = {{"board.txt", TWO_PIN_BOARD}};

// Redirections onto a file that must survive use >>, since > would empty it before the program
// starts. The FIFO's reader runs in the background, as opening a FIFO for writing waits for a
// reader, and its own output goes to /dev/null so that it does not hold the test's pipes open.
// ulimit -f 8 allows a few kilobytes, while the table of many_chips() takes over 300,000 bytes.
// Passing that limit also raises SIGXFSZ, which ends a process by default, so the expected message
// and status 1 require the run to outlive it.
const std::vector<batch_case> BATCH_CASES = {
    {"ToAFile",
     BOARD,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}}},
    {"ExistingTableReplacedWhole",
     {{"board.txt", TWO_PIN_BOARD}, {"table.txt", std::string(5000, 'o')}},
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}}},
    {"ToStandardOutput", BOARD, {"--table", "board.txt"}, TWO_PIN_BOARD_TABLE, "", 0},
    {"DashInDashOut", {}, {"--table", "-", "-"}, TWO_PIN_BOARD_TABLE, "", 0, {}, TWO_PIN_BOARD},
    {"DashInToAFile",
     {},
     {"--table", "-", "table.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}},
     TWO_PIN_BOARD},
    // Nothing is asked: the answers that a dialogue would read stay unread.
    {"NoDialogue",
     BOARD,
     {"--table", "board.txt"},
     TWO_PIN_BOARD_TABLE,
     "",
     0,
     {},
     "board.txt\nytable.txt\n"},
    {"CRLFFile",
     {{"dos.txt", dos_text(TWO_PIN_BOARD) + "\x1a"}},
     {"--table", "dos.txt"},
     TWO_PIN_BOARD_TABLE,
     "",
     0},
    {"EmptyFileEmptyTable",
     {{"empty.txt", ""}},
     {"--table", "empty.txt", "t.txt"},
     "",
     "",
     0,
     {{"t.txt", ""}}},
    {"TwelveLongLinesAllReported",
     {{"long.txt", twelve_long()}},
     {"--table", "long.txt"},
     twelve_long_table(),
     twelve_long_warnings(),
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
     BOARD,
     {"--table", "board.txt", "nofolder/t.txt"},
     "",
     "sigtable: cannot open nofolder/t.txt: No such file or directory\n",
     1},
    {"StructureFileAsOutput",
     BOARD,
     {"--table", "board.txt", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the table is not written over it\n",
     1},
    {"StructureFileAsOutputByAnotherSpelling",
     BOARD,
     {"--table", "board.txt", "./board.txt"},
     "",
     "sigtable: ./board.txt is the structure file; the table is not written over it\n",
     1},
    {"StructureFileAsOutputThroughASymlink",
     BOARD,
     {"--table", "board.txt", "link.txt"},
     "",
     "sigtable: link.txt is the structure file; the table is not written over it\n",
     1,
     {},
     "",
     "",
     "ln -s board.txt link.txt"},
    {"StructureFileAsOutputThroughAHardLink",
     BOARD,
     {"--table", "board.txt", "hard.txt"},
     "",
     "sigtable: hard.txt is the structure file; the table is not written over it\n",
     1,
     {{"hard.txt", TWO_PIN_BOARD}},
     "",
     "",
     "ln board.txt hard.txt"},
    {"StandardOutputIsTheStructureFile",
     BOARD,
     {"--table", "board.txt"},
     "",
     "sigtable: - is the structure file; the table is not written over it\n",
     1,
     {},
     "",
     "exec >>board.txt"},
    {"StandardInputsFileAsOutput",
     BOARD,
     {"--table", "-", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the table is not written over it\n",
     1,
     {},
     "",
     "exec <board.txt"},
    {"DevFull",
     BOARD,
     {"--table", "board.txt", "/dev/full"},
     "",
     "sigtable: cannot write /dev/full: No space left on device\n",
     1},
    {"StandardOutputDevFull",
     BOARD,
     {"--table", "board.txt"},
     "",
     "sigtable: cannot write -: No space left on device\n",
     1,
     {},
     "",
     "exec >/dev/full"},
    {"FifoWhoseReaderLeavesEarly",
     {{"many.txt", many_chips()}},
     {"--table", "many.txt", "fifo"},
     "",
     "sigtable: cannot write fifo: Broken pipe\n",
     1,
     {},
     "",
     "{ head -c 10 fifo >/dev/null 2>&1 </dev/null & }",
     "mkfifo fifo"},
    // The older table stays as it was, and no temporary file is left.
    {"FileSizeLimit",
     {{"many.txt", many_chips()}, {"table.txt", "the older table\n"}},
     {"--table", "many.txt", "table.txt"},
     "",
     "sigtable: cannot write table.txt: File too large\n",
     1,
     {},
     "",
     "ulimit -f 8"},
    // Standard output carries nothing else here, so its own file is emptied as any other table.
    {"StandardOutputsFileAsOutputIsReplacedWhole",
     {{"board.txt", TWO_PIN_BOARD}, {"o.txt", "hello\n"}},
     {"--table", "board.txt", "o.txt"},
     "",
     "",
     0,
     {{"o.txt", TWO_PIN_BOARD_TABLE}},
     "",
     "exec >>o.txt"},
    // Not read by this form, but a redirected file would be lost to whoever redirected it.
    {"StandardInputsFileAsOutputRefusedThoughUnread",
     {{"board.txt", TWO_PIN_BOARD}, {"o.txt", "keep\n"}},
     {"--table", "board.txt", "o.txt"},
     "",
     "sigtable: o.txt is standard input; the table is not written over it\n",
     1,
     {},
     "",
     "exec <o.txt"},
    // A closed standard output must not become the structure file's descriptor.
    {"ClosedStandardOutput",
     BOARD,
     {"--table", "board.txt"},
     "",
     "sigtable: cannot write -: Bad file descriptor\n",
     1,
     {},
     "",
     "exec >&-"},
    // After --, a name may start with a dash.
    {"DashNamesAfterDoubleDash",
     {{"-odd.txt", TWO_PIN_BOARD}},
     {"--table", "--", "-odd.txt", "-table.txt"},
     "",
     "",
     0,
     {{"-table.txt", TWO_PIN_BOARD_TABLE}}},
    {"FormAfterOtherWords", BOARD, {"quiet", "--table", "board.txt"}, TWO_PIN_BOARD_TABLE, "", 0},
    {"NoStructureName", {}, {"--table"}, "", USAGE, 2},
    {"ThreeNames", BOARD, {"--table", "board.txt", "a.txt", "b.txt"}, "", USAGE, 2},
};

// Has no state of its own: each table below is bound to this one suite under its own prefix, so a
// single test body serves every batch_case in the file.
class Batch : public testing::TestWithParam<batch_case> {};

TEST_P(Batch, Run) {
  const batch_case &c = GetParam();
  // A new folder for each case, so that no table, link or FIFO of one case is seen by the next.
  temporary_folder dir;
  // Translates between two orders of members. run_case takes the input before the output and the
  // setup before the shell prefix, while batch_case has them the other way round. Both pairs are
  // plain strings, so a swap here would compile without complaint and run the setup as the prefix.
  check_run(dir, {c.files, c.args, c.input, c.out, c.err, c.status, c.after, c.setup, c.shell_prefix});
}

// The lambda names each test after its row, as in CommandLine/Batch.Run/ToAFile, so a single case
// can be picked with a filter instead of by its index.
INSTANTIATE_TEST_SUITE_P(CommandLine, Batch, testing::ValuesIn(BATCH_CASES),
                         [](const testing::TestParamInfo<batch_case> &p) { return p.param.name; });

// Before the run: the run's first close fails as FAULT says (see closefault.cpp).
std::string closefault(const std::string &fault) {
  // Gives one export command, to which other commands can be joined with &&. The last part keeps
  // the options that ASAN_OPTIONS already holds and adds one after a colon: a=1 becomes
  // a=1:verify_asan_link_order=0, and an unset variable gives the new option alone. A build with
  // AddressSanitizer would otherwise refuse to start, because the preloaded library comes before
  // the sanitizer's runtime.
  return std::string("export LD_PRELOAD=") + SIGTABLE_CLOSEFAULT + " SIGTABLE_CLOSEFAULT='" + fault +
         "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
}

// Differs from any table that the program writes, so a file that was kept can be told from one
// that was replaced.
const std::string OLDER = "the older table\n";
const std::map<std::string, std::string> BOARD_AND_OLDER = {{"board.txt", TWO_PIN_BOARD},
                                                            {"table.txt", OLDER}};

// A failed write costs no older output and leaves no temporary file: every file of the folder is checked.
const std::vector<batch_case> REPLACE_CASES = {
    {"FullDiskKeepsTheOlderTable",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "sigtable: cannot write table.txt: No space left on device\n",
     1,
     {},
     "",
     closefault("errno 28")},
    {"FullDiskLeavesNoNewTable",
     BOARD,
     {"--table", "board.txt", "table.txt"},
     "",
     "sigtable: cannot write table.txt: No space left on device\n",
     1,
     {},
     "",
     closefault("errno 28")},
    {"SIGTERMMidWrite",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     128 + SIGTERM,
     {},
     "",
     closefault("signal 15")},
    {"SIGINTMidWrite",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     128 + SIGINT,
     {},
     "",
     closefault("signal 2")},
    {"SIGHUPMidWrite",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     128 + SIGHUP,
     {},
     "",
     closefault("signal 1")},
    // Every signal whose default ends the run removes the temporary file first; no core is wanted here.
    {"SIGQUITMidWrite",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     128 + SIGQUIT,
     {},
     "",
     "ulimit -c 0 && " + closefault("signal 3")},
    {"SIGUSR1MidWrite",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     128 + SIGUSR1,
     {},
     "",
     closefault("signal 10")},
    {"SIGTERMMidWriteOfANewTable",
     BOARD,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     128 + SIGTERM,
     {},
     "",
     closefault("signal 15")},
    // An ignored SIGHUP (nohup) stays ignored: the table is written.
    {"IgnoredSIGHUPMidWrite",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "table.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}},
     "",
     "trap '' HUP && " + closefault("signal 1")},
    {"FileSizeLimitOnANewTable",
     {{"many.txt", many_chips()}},
     {"--table", "many.txt", "table.txt"},
     "",
     "sigtable: cannot write table.txt: File too large\n",
     1,
     {},
     "",
     "ulimit -f 8"},
    // The file that the link points to is replaced; the link stays a link.
    {"SymbolicLinkFollowed",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "link.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}},
     "",
     "",
     "ln -s table.txt link.txt"},
    {"DanglingSymbolicLinkMakesItsFile",
     BOARD,
     {"--table", "board.txt", "link.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}},
     "",
     "",
     "ln -s table.txt link.txt"},
    // A relative link is followed from its own folder.
    {"LinkToALinkInAFolder",
     BOARD_AND_OLDER,
     {"--table", "board.txt", "link.txt"},
     "",
     "",
     0,
     {{"table.txt", TWO_PIN_BOARD_TABLE}},
     "",
     "",
     "mkdir sub && ln -s ../table.txt sub/inner && ln -s sub/inner link.txt"},
    // Standard output is written in place, appended to when it is open for appending.
    {"DevStdoutAppendedTo",
     {{"board.txt", TWO_PIN_BOARD}, {"log.txt", "before\n"}},
     {"--table", "board.txt", "/dev/stdout"},
     "",
     "",
     0,
     {{"log.txt", "before\n" + TWO_PIN_BOARD_TABLE}},
     "",
     "exec >>log.txt"},
    {"DevStdoutEmptied",
     {{"board.txt", TWO_PIN_BOARD}, {"log.txt", "before\n"}},
     {"--table", "board.txt", "/dev/stdout"},
     "",
     "",
     0,
     {{"log.txt", TWO_PIN_BOARD_TABLE}},
     "",
     "exec >log.txt"},
    {"DevStdoutIntoAPipe", BOARD, {"--table", "board.txt", "/dev/stdout"}, TWO_PIN_BOARD_TABLE, "", 0},
};

// The faults are given by their Linux numbers: errno 28 is the "No space left on device" of the
// expected message, and signal 15 is SIGTERM, so that run must end with 128 + 15 = 143. The same
// fault is tried with and without an older table, since the first must leave the old bytes and the
// second no table.txt. The two >log.txt cases differ only in how the shell opened the file:
// appending keeps "before" in front of the table, and plain > has already emptied it.
INSTANTIATE_TEST_SUITE_P(Replace, Batch, testing::ValuesIn(REPLACE_CASES),
                         [](const testing::TestParamInfo<batch_case> &p) { return p.param.name; });

// Kept apart from batch_case because check_run compares names and bytes but not permission bits.
struct mode_case {
  const char *name;
  std::string shell_prefix; // makes or leaves table.txt
  mode_t mode;              // table.txt's permission bits afterwards
};

void PrintTo(const mode_case &c, std::ostream *os) {
  *os << c.name;
}

// A new file gets 0666 without the bits of the umask: 027 leaves 0640 and 002 leaves 0664. The
// first row sets 640 under umask 022, where a new file would get 0644, so 0640 can only come from
// the older table. In the second, the execute bits of 754 are ones that 0666 does not contain.
const std::vector<mode_case> MODE_CASES = {
    {"OlderTablesBitsKept", "echo old >table.txt && chmod 640 table.txt && umask 022", 0640},
    {"ExecutableBitKept", "echo old >table.txt && chmod 754 table.txt", 0754},
    {"NewTableByTheUmask", "umask 027", 0640},
    {"NewTableByAnotherUmask", "umask 002", 0664},
};

class Mode : public testing::TestWithParam<mode_case> {};

TEST_P(Mode, OfTheWrittenTable) {
  const mode_case &c = GetParam();
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  // The prefix runs inside the folder, so the table.txt that it makes is the one the program then
  // replaces, and its umask is inherited by the program.
  run_result r =
      run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--table", "board.txt", "table.txt"}, c.shell_prefix);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Checked along with the bits, because "old" left in place would have the right permissions too.
  EXPECT_EQ(read_file(dir.at("table.txt")), TWO_PIN_BOARD_TABLE);
  struct stat st {};
  // Stops the test on failure, as st would still be all zeros and the next comparison would say
  // nothing about the file.
  ASSERT_EQ(stat(dir.at("table.txt").c_str(), &st), 0);
  // The mask drops the file type, so 0100640 for a regular file becomes 0640. It keeps the
  // set-user-ID, set-group-ID and sticky bits, which must therefore be clear as well.
  EXPECT_EQ(st.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Replace, Mode, testing::ValuesIn(MODE_CASES),
                         [](const testing::TestParamInfo<mode_case> &p) { return p.param.name; });

// Two permissions are at play: the folder's decide whether a new file can be made and renamed
// there, and the table's own whether it may be opened for writing. Each row denies one and grants
// the other.
struct permission_case {
  const char *name;
  mode_t folder; // the folder's permission bits during the run
  mode_t table;  // table.txt's
  // An empty text would mean that the run is expected to succeed, as the test derives the exit
  // status from it.
  std::string err;
  std::string after; // table.txt afterwards
};

void PrintTo(const permission_case &c, std::ostream *os) {
  *os << c.name;
}

// The bits are the same for owner, group and others. The run is made either by the files' owner
// or, when the tests run as root, by user 65534, to whom the bits for others apply, and the result
// must not depend on which.
const std::vector<permission_case> PERMISSION_CASES = {
    // The folder would let it be replaced, but the file may not be written.
    {"ReadOnlyTableNotReplaced", 0777, 0444, "sigtable: cannot open table.txt: Permission denied\n", OLDER},
    // No temporary file can be made beside it: never written in place instead, where a failure would
    // cost it.
    {"ClosedFolderOpenTableLeftAsItWas", 0555, 0666,
     "sigtable: cannot write a new file in .: Permission denied; table.txt is left as it was\n", OLDER},
};

class Permission : public testing::TestWithParam<permission_case> {};

// Run as a user whom the permission bits bind: root is not one.
TEST_P(Permission, OfTheFolderAndTheTable) {
  const permission_case &c = GetParam();
  std::vector<std::string> args{SIGTABLE_BIN, "--table", "board.txt", "table.txt"};
  // Root passes the permission checks, so both rows would find every file writable. The program is
  // then started through setpriv as another user, and without that tool the case is skipped rather
  // than failed.
  if (geteuid() == 0) {
    if (!file_exists("/usr/bin/setpriv")) {
      GTEST_SKIP() << "run as root, and no setpriv to run as another user";
    }
    // Goes in front of the program's path, since setpriv runs whatever follows its own options.
    // The supplementary groups are cleared because those of root could still give access, and
    // setpriv asks for a choice about them when the group is changed.
    args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  write_file(dir.at("table.txt"), OLDER);
  // Set explicitly, so that the other user can read the board whatever umask the tests run under.
  ASSERT_EQ(chmod(dir.at("board.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.at("table.txt").c_str(), c.table), 0);
  // Comes after the files are made, because a folder with 0555 accepts no new names from its
  // owner.
  ASSERT_EQ(chmod(dir.path.c_str(), c.folder), 0);
  run_result r = run_binary(dir.path, "", 10.0, args);
  // Done before the checks and whatever their outcome: removing a file needs write permission on
  // its folder, so a folder left at 0555 could not be emptied by an ordinary user.
  ASSERT_EQ(chmod(dir.path.c_str(), 0700), 0);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  // Compares the complete set of regular files, so a temporary file left beside the table fails
  // the case as surely as changed bytes do.
  EXPECT_EQ(list_files(dir.path),
            (std::map<std::string, std::string>{{"board.txt", TWO_PIN_BOARD}, {"table.txt", c.after}}));
}

INSTANTIATE_TEST_SUITE_P(Replace, Permission, testing::ValuesIn(PERMISSION_CASES),
                         [](const testing::TestParamInfo<permission_case> &p) { return p.param.name; });

// A reader that leaves standard output early ends the run as it ends a filter: by SIGPIPE, without a
// word, whether the output is named - or not at all.
TEST(QuietPipe, HeadTakesTenBytes) {
  // With "" the command simply ends after the structure's name, which is the form without an
  // output name.
  for (const char *output : {"-", ""}) {
    temporary_folder dir;
    write_file(dir.at("many.txt"), many_chips());
    // The braces record the program's own status in a file, because the pipeline as a whole
    // reports that of head. "$0" is the word after the script in the argument list, so the
    // program's path needs no quoting within the script. The table is far larger than a pipe
    // holds, so the program is still writing when head has taken its ten bytes and left.
    std::string script = std::string("{ \"$0\" --table many.txt ") + output +
                         " 2>err.txt; echo $? >status.txt; } | head -c 10";
    run_result r = run_binary(dir.path, "", 10.0, {"/bin/sh", "-c", script, SIGTABLE_BIN});
    EXPECT_EQ(r.out, "System chi") << output;
    EXPECT_EQ(read_file(dir.at("err.txt")), "") << output;
    // The shell reports a death by signal as 128 plus its number, 128 + 13 = 141 for SIGPIPE, and
    // echo adds the line break. Status 1 here would mean that the broken pipe was handled as a
    // write error, as it is for a named FIFO.
    EXPECT_EQ(read_file(dir.at("status.txt")), std::to_string(128 + SIGPIPE) + "\n") << output;
  }
}

// A chip of COUNT pins whose names are each one character too long, on lines 6, 11, ...; cut short of
// its $ when not CLOSED.
std::string long_pins(int count, bool closed) {
  // With 12 pins and the closing $ this gives the same bytes as twelve_long().
  std::string s = "U1\nX\nName\nFunction\n";
  for (int i = 0; i < count; ++i) {
    s += std::to_string(i + 1) + "\n" + std::string(35, 'N') + "\nF\nC\nI1234\n";
  }
  // Without the $ the chip's entry is still open at the end of the file, which calls for the
  // ENDS_INSIDE warning as well.
  return closed ? s + "$" : s;
}

// The diagnostics for COUNT cut pin names of NAME, as far as they are listed.
std::string long_pin_warnings(const std::string &name, int count) {
  std::string s;
  for (int i = 0; i < count && i < 100; ++i) {
    s += "sigtable: " + name + ":" + std::to_string(6 + 5 * i) +
         ": line too long; only its first 34 characters were kept\n";
  }
  // Exactly 100 gives no summary line. 101 gives "1 more lines were too long", as the wording does
  // not change for a single line.
  if (count > 100) {
    s += "sigtable: " + name + ": " + std::to_string(count - 100) + " more lines were too long\n";
  }
  return s;
}

// Starts right after the file's name, so a test puts "sigtable: " and the name in front of it.
const std::string ENDS_INSIDE = ": ends inside an entry; the last chip was kept as far as it was read\n";

// At most 100 cut lines are listed, then their count, before any other warning.
const std::vector<batch_case> MEASURE_CASES = {
    {"HundredLongLinesAllListed",
     {{"long.txt", long_pins(100, true)}},
     {"--table", "long.txt", "/dev/null"},
     "",
     long_pin_warnings("long.txt", 100),
     0},
    {"HundredAndOneLongLines",
     {{"long.txt", long_pins(101, true)}},
     {"--table", "long.txt", "/dev/null"},
     "",
     long_pin_warnings("long.txt", 101),
     0},
    {"HundredAndFiftyLongLines",
     {{"long.txt", long_pins(150, true)}},
     {"--table", "long.txt", "/dev/null"},
     "",
     long_pin_warnings("long.txt", 150),
     0},
    {"CountBeforeTheCutEnd",
     {{"long.txt", long_pins(150, false)}},
     {"--table", "long.txt", "/dev/null"},
     "",
     long_pin_warnings("long.txt", 150) + "sigtable: long.txt" + ENDS_INSIDE,
     0},
    {"SheetCountsAlike",
     {{"long.txt", long_pins(150, true)}},
     {"--sheet", "long.txt", "/dev/null"},
     "",
     long_pin_warnings("long.txt", 150),
     0},
};

// The counts 100 and 101 stand on either side of the listing's limit. The output goes to
// /dev/null, so these cases judge the diagnostics alone, and the last one expects from --sheet the
// same text as from --table.
INSTANTIATE_TEST_SUITE_P(Measure, Batch, testing::ValuesIn(MEASURE_CASES),
                         [](const testing::TestParamInfo<batch_case> &p) { return p.param.name; });

// Every write that the program makes on standard error, as it made it: on a SOCK_SEQPACKET socket
// each write stays one record.
std::vector<std::string> error_writes(const std::string &dir, const std::vector<std::string> &args) {
  std::array<int, 2> socket_pair{};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, socket_pair.data()) != 0) {
    ADD_FAILURE() << "no socket pair";
    return {};
  }
  std::vector<std::string> argv{SIGTABLE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // execv wants pointers to modifiable characters, and these point into the strings of argv, which
  // must not be changed or moved from here on. The list is built before the fork, so the child has
  // nothing to allocate.
  std::vector<char *> c_argv;
  c_argv.reserve(argv.size() + 1);
  for (std::string &a : argv) {
    c_argv.push_back(a.data());
  }
  // execv finds the end of the arguments by this null pointer, for which the reserve counted one
  // extra.
  c_argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    // Only standard error leads to the socket; input and output go to /dev/null, so no table text
    // can mix with the records. As the folder is changed before execv, the program's path has to
    // be absolute.
    if (chdir(dir.c_str()) != 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(socket_pair[1], 2) < 0) {
      // _exit rather than exit, so that the copy of the test process neither flushes buffers
      // inherited from its parent nor runs its exit handlers.
      _exit(127);
    }
    execv(c_argv[0], c_argv.data());
    // Reached only if execv failed, since on success it does not return.
    _exit(127);
  }
  // The parent must give up its copy of the writing end, or recv would go on waiting after the
  // program has ended.
  close(socket_pair[1]);
  std::vector<std::string> writes;
  // Has room for 64 KiB. A record longer than the buffer would lose its tail, as recv drops what
  // does not fit from a SOCK_SEQPACKET socket.
  std::vector<char> record(1 << 16);
  // Each recv takes one record, however short, and the loop ends at 0, when the program's end of
  // the socket is closed, or at an error.
  for (ssize_t n = recv(socket_pair[0], record.data(), record.size(), 0); n > 0;
       n = recv(socket_pair[0], record.data(), record.size(), 0)) {
    writes.emplace_back(record.data(), static_cast<std::size_t>(n));
  }
  close(socket_pair[0]);
  // Comes after the reading: a program blocked on a full socket would never end if it were waited
  // for first. The exit status is not looked at, only the writes are returned.
  waitpid(pid, nullptr, 0);
  return writes;
}

// TEXT cut into its lines, each with its line break.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // Moves end past the line break, so the break stays with its line. A last line without one
    // runs to the end of the text: "a\nb" gives "a\n" and "b", and an empty text gives no lines.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// Each diagnostic line in one write, so that runs that share standard error never mix their lines.
TEST(WholeLines, EachDiagnosticInOneWrite) {
  temporary_folder dir;
  // The unclosed chip with 150 long names calls for all three kinds of warning: 100 listed lines,
  // the count of the other 50, and the cut end.
  write_file(dir.at("long.txt"), long_pins(150, false));
  // Equal vectors mean 102 writes in this order. A line sent in two pieces would show up as an
  // extra element, and two lines sent together as a missing one.
  EXPECT_EQ(error_writes(dir.path, {"--table", "long.txt", "/dev/null"}),
            lines_of(long_pin_warnings("long.txt", 150) + "sigtable: long.txt" + ENDS_INSIDE));
  // A message put together from a quoted name and the system's error text must go out in one piece
  // too.
  EXPECT_EQ(error_writes(dir.path, {"--table", "no such.txt"}),
            std::vector<std::string>{"sigtable: cannot open 'no such.txt': No such file or directory\n"});
}

// Names in the failure messages quoted as coreutils quotes them; no control byte of a name raw anywhere.
const std::vector<batch_case> QUOTE_CASES = {
    {"EmptyName", {}, {"--table", ""}, "", "sigtable: cannot open '': No such file or directory\n", 1},
    {"Blank",
     {},
     {"--table", "a b.txt"},
     "",
     "sigtable: cannot open 'a b.txt': No such file or directory\n",
     1},
    {"Tab",
     {},
     {"--table", "a\tb"},
     "",
     "sigtable: cannot open 'a'$'\\t''b': No such file or directory\n",
     1},
    {"Newline",
     {},
     {"--table", "no\nsuch"},
     "",
     "sigtable: cannot open 'no'$'\\n''such': No such file or directory\n",
     1},
    {"EscapeSequence",
     {},
     {"--table", "\x1b[2Jx"},
     "",
     "sigtable: cannot open ''$'\\033''[2Jx': No such file or directory\n",
     1},
    {"ControlsAtTheEnd",
     {},
     {"--table", "x\r\n"},
     "",
     "sigtable: cannot open 'x'$'\\r\\n': No such file or directory\n",
     1},
    {"SingleQuote",
     {},
     {"--table", "it's"},
     "",
     "sigtable: cannot open \"it's\": No such file or directory\n",
     1},
    {"SingleAndDoubleQuote",
     {},
     {"--table", "a'b\"c"},
     "",
     "sigtable: cannot open 'a'\\''b\"c': No such file or directory\n",
     1},
    {"PlainPunctuation",
     {},
     {"--table", "dir/x-y_z.txt"},
     "",
     "sigtable: cannot open dir/x-y_z.txt: No such file or directory\n",
     1},
    {"OutputCannotBeOpened",
     BOARD,
     {"--table", "board.txt", "no folder/t.txt"},
     "",
     "sigtable: cannot open 'no folder/t.txt': No such file or directory\n",
     1},
    {"CannotRead",
     {},
     {"--table", "mem file", "table.txt"},
     "",
     "sigtable: cannot read 'mem file': Input/output error\n",
     1,
     {},
     "",
     "",
     "ln -s /proc/self/mem 'mem file'"},
    {"CannotWrite",
     BOARD,
     {"--table", "board.txt", "full dev"},
     "",
     "sigtable: cannot write 'full dev': No space left on device\n",
     1,
     {},
     "",
     "",
     "ln -s /dev/full 'full dev'"},
    {"IsTheStructureFile",
     {{"my board.txt", TWO_PIN_BOARD}},
     {"--table", "my board.txt", "my board.txt"},
     "",
     "sigtable: 'my board.txt' is the structure file; the table is not written over it\n",
     1},
    {"IsStandardInput",
     {{"board.txt", TWO_PIN_BOARD}, {"my answers", "keep\n"}},
     {"--table", "board.txt", "my answers"},
     "",
     "sigtable: 'my answers' is standard input; the table is not written over it\n",
     1,
     {},
     "",
     "exec <'my answers'"},
    // The prefixes stay unquoted, for editors, with each control byte shown as ?.
    {"ControlBytesInAPrefix",
     {{"a\tb\x1b.txt", long_pins(1, false)}},
     {"--table", "a\tb\x1b.txt", "/dev/null"},
     "",
     "sigtable: a?b?.txt:6: line too long; only its first 34 characters were kept\n"
     "sigtable: a?b?.txt" +
         ENDS_INSIDE,
     0},
    {"BlankInAPrefixStaysPlain",
     {{"a b.txt", long_pins(1, true)}},
     {"--table", "a b.txt", "/dev/null"},
     "",
     "sigtable: a b.txt:6: line too long; only its first 34 characters were kept\n",
     0},
};

// The doubled backslashes are C++ escapes, so the tab case prints 'a'$'\t''b'. A name of ordinary
// characters stays bare, a blank brings single quotes, a lone single quote brings double quotes,
// and with both kinds of quote the single one is written as '\''. A control byte gets its own
// $'...' section, in octal where it has no letter: \033 for the escape byte. Names before a colon
// in warnings follow the other rule, so both forms are tested on similar names.
INSTANTIATE_TEST_SUITE_P(Quote, Batch, testing::ValuesIn(QUOTE_CASES),
                         [](const testing::TestParamInfo<batch_case> &p) { return p.param.name; });

// The line of TWO_PIN_BOARD that holds its closing $, where a Ctrl-Z right after it stands.
long board_last_line() {
  return static_cast<long>(std::count(TWO_PIN_BOARD.begin(), TWO_PIN_BOARD.end(), '\n')) + 1;
}

// A complete chip that would appear in the table as U9 if the reader went on past the mark.
const std::string SECOND = "U9\nX\nLost\nF\n$";

std::string mark_warning(const std::string &name, long line) {
  // LINE is where the mark itself stands, not where the unread text begins.
  return "sigtable: " + name + ":" + std::to_string(line) +
         ": ends at the end-of-file mark (Ctrl-Z); what follows it was not read\n";
}

// Two DOS files concatenated: the first is read, and the mark is told after every other warning. These
// pass once the reader reports the line of the mark (read_notes::mark_line).
const std::vector<batch_case> END_OF_FILE_MARK_CASES = {
    {"TwoDOSFilesConcatenated",
     {{"two.txt", dos_text(TWO_PIN_BOARD) + "\x1a" + dos_text(SECOND) + "\x1a"}},
     {"--table", "two.txt"},
     TWO_PIN_BOARD_TABLE,
     mark_warning("two.txt", board_last_line()),
     0},
    {"StandardInputNamedDash",
     {},
     {"--table", "-"},
     TWO_PIN_BOARD_TABLE,
     mark_warning("-", board_last_line()),
     0,
     {},
     TWO_PIN_BOARD + "\x1a" + SECOND},
    {"AfterTheCutLines",
     {{"long.txt", long_pins(2, true) + "\x1aU2\n"}},
     {"--table", "long.txt", "/dev/null"},
     "",
     long_pin_warnings("long.txt", 2) + mark_warning("long.txt", 1 + 4 + 5 * 2),
     0},
    {"SheetSaysSoToo",
     {{"two.txt", dos_text(TWO_PIN_BOARD) + "\x1a" + dos_text(SECOND) + "\x1a"}},
     {"--sheet", "two.txt", "/dev/null"},
     "",
     mark_warning("two.txt", board_last_line()),
     0},
    // What an old editor pads a file with after its mark is no text.
    {"OnlyPaddingAfterTheMark",
     {{"dos.txt", dos_text(TWO_PIN_BOARD) + std::string("\x1a\x1a\0 \t\r\n", 7)}},
     {"--table", "dos.txt"},
     TWO_PIN_BOARD_TABLE,
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(EndOfFileMark, Batch, testing::ValuesIn(END_OF_FILE_MARK_CASES),
                         [](const testing::TestParamInfo<batch_case> &p) { return p.param.name; });

// The same bytes as the dialogue writes, for the example and for files that the reader mends.
struct same_case {
  const char *name;
  std::string structure;
};

void PrintTo(const same_case &c, std::ostream *os) {
  *os << c.name;
}

// CutShort drops 20 of the last 22 bytes, so the file ends after "4-" in the counter's function.
// The literal with \xff is split in two because a hexadecimal escape would take the following 9F
// as more digits. NulInAField passes its length, 28 bytes, to keep the text behind the NUL. The
// example is read from disk while the program's globals are initialised, before any test starts.
const std::vector<same_case> SAME_CASES = {
    {"Example", read_file(std::string(SIGTABLE_EXAMPLES) + "/board.txt")},
    {"Board", TWO_PIN_BOARD},
    {"DOSText", dos_text(TWO_PIN_BOARD) + "\x1a"},
    {"LongLines", twelve_long()},
    {"CutShort", TWO_PIN_BOARD.substr(0, TWO_PIN_BOARD.size() - 20)},
    {"NoPins", "U1\n\n\n\n$U2\nX\nY\nZ\n$"},
    {"OddFields", "1234\n" + std::string(20, 'M') + "\n\n\n12345\nA\nB\nC\n\n\nXYZ\n$"},
    {"LongSignatureStartsAPin", "U1\nX\nY\nZ\n1\nA\nB\nC\nI123456789\nN\nF\nC\nO42\n$"},
    {"ModeBytesAndEmptyModeLine", "U1\nX\nY\nZ\n1\nA\nB\nC\n\xff"
                                  "9F\n2\nA\nB\nC\n\nSIG\n$"},
    {"DollarSystemNumberAndBlankTail", "$1\nX\nY\nZ\n$\n\n  \n"},
    {"NulInAField", std::string("U1\nX\nNa\0me\nZ\n1\nA\nB\nC\nI7F3A\n$", 28)},
};

class SameTable : public testing::TestWithParam<same_case> {};

TEST_P(SameTable, AsTheDialogueWrites) {
  temporary_folder dir;
  write_file(dir.at("s.txt"), GetParam().structure);
  // The answers follow the dialogue's order: the structure's name, y, then the table's name. The y
  // has no line break after it because the option is a single character and the name is read
  // directly behind it.
  run_result dialogue = run_binary(dir.path, "s.txt\nydialogue.txt\n");
  // Writes to a different name in the same folder, so both results exist side by side for the
  // comparison.
  run_result batch = run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--table", "s.txt", "batch.txt"});
  // Standard error is left out on purpose of these checks: some of the files, such as LongLines,
  // bring warnings, which other cases cover.
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_EQ(batch.status, 0);
  // Ends the case if the dialogue made no table, as there would be nothing to compare the batch
  // form with.
  ASSERT_TRUE(file_exists(dir.at("dialogue.txt")));
  EXPECT_EQ(read_file(dir.at("batch.txt")), read_file(dir.at("dialogue.txt")));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SameTable, testing::ValuesIn(SAME_CASES),
                         [](const testing::TestParamInfo<same_case> &p) { return p.param.name; });

// The sheet form follows every rule of the table form; only what it writes differs.
const std::string EXAMPLE = read_file(std::string(SIGTABLE_EXAMPLES) + "/board.txt");
// The name board.txt matters, because the sheet is written for a given name and EXAMPLE_SHEET is
// made with this one.
const std::map<std::string, std::string> EXAMPLE_FILES = {{"board.txt", EXAMPLE}};
// The counterpart of USAGE: a wrong number of names after --sheet must bring the usage line of
// that form.
const std::string SHEET_USAGE = "Usage: sigtable --sheet STRUCTURE [SHEET]\n";

// The page that the library writes for STRUCTURE read as NAME.
std::string sheet_of(const std::string &structure, const char *name) {
  // fmemopen takes a pointer to modifiable memory, which a const string does not give. The copy
  // must outlive the stream that reads from it, so it is declared before the owner and destroyed
  // after it.
  std::string copy = structure;
  structure_owner held;
  // The size is passed along, so a NUL inside the text does not end the stream early.
  held.in = file_owner(fmemopen(copy.data(), copy.size(), "r"));
  if (held.in.fp == nullptr) {
    ADD_FAILURE() << "no memory stream";
    return {};
  }
  read_fault fault = READ_OK;
  read_notes notes;
  read_structure(held.root, held.in.fp, &fault, &notes);
  // The page is collected while the lambda writes it to the stream that it is given. NAME reaches
  // the page through write_sheet, so a run that reads "-" needs an expected page of its own.
  return written_bytes([&](FILE *out) {
    sheet_notes page_notes;
    EXPECT_TRUE(write_sheet(held.root, name, out, &page_notes));
  });
}

// Must come after EXAMPLE, from which it is computed during initialisation.
const std::string EXAMPLE_SHEET = sheet_of(EXAMPLE, "board.txt");

// The program without the code page converter: the page is written all the same, with a warning.
const std::string NO_CONVERTER = std::string("export LD_PRELOAD=") + SIGTABLE_FAILICONV +
                                 " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\"";
// The byte 0x82 is an e with an acute accent in code page 437. It cannot begin a character in
// UTF-8, so the text is not valid as such and calls for the converter.
const std::string DOS_NAME = "U1\nX\nCaf\x82\nF\n1\nA\nB\nC\nI7F3A\n$";
// Its page as a file that holds U+FFFD in place of the byte.
const std::string DOS_NAME_SHOWN = "U1\nX\nCaf\xEF\xBF\xBD\nF\n1\nA\nB\nC\nI7F3A\n$";
// "Invalid argument" is the text of EINVAL, with which iconv_open reports a conversion that it
// does not offer. The line break is included, so another diagnostic can follow directly.
const std::string UNCONVERTED =
    "code page 437 text could not be converted: Invalid argument; it is shown as U+FFFD\n";

// The expected pages come from the same library that the program uses, so these cases judge the
// command line, the diagnostics and the files, not the markup. Without the converter the expected
// page is that of DOS_NAME_SHOWN, which already has U+FFFD in place of the byte; given directly,
// that text is valid UTF-8 and must bring no warning. With /dev/full the conversion warning comes
// before the write error and the status is 1, whereas the warning alone leaves it at 0.
const std::vector<batch_case> SHEET_CASES = {
    {"ToAFile",
     EXAMPLE_FILES,
     {"--sheet", "board.txt", "board.html"},
     "",
     "",
     0,
     {{"board.html", EXAMPLE_SHEET}}},
    {"ToStandardOutput", EXAMPLE_FILES, {"--sheet", "board.txt"}, EXAMPLE_SHEET, "", 0},
    {"DashInDashOut", {}, {"--sheet", "-", "-"}, sheet_of(EXAMPLE, "-"), "", 0, {}, EXAMPLE},
    {"NoDialogue",
     EXAMPLE_FILES,
     {"--sheet", "board.txt"},
     EXAMPLE_SHEET,
     "",
     0,
     {},
     "board.txt\nyboard.html\n"},
    {"CRLFFile", {{"board.txt", dos_text(EXAMPLE) + "\x1a"}}, {"--sheet", "board.txt"}, EXAMPLE_SHEET, "", 0},
    {"TwelveLongLinesAllReported",
     {{"long.txt", twelve_long()}},
     {"--sheet", "long.txt"},
     sheet_of(twelve_long(), "long.txt"),
     twelve_long_warnings(),
     0},
    {"CutFileWarnedAndWritten",
     {{"cut.txt", "U1\nX\nName\nF\n1\nA\nIn\nC\nI7F3A\n"}},
     {"--sheet", "cut.txt"},
     sheet_of("U1\nX\nName\nF\n1\nA\nIn\nC\nI7F3A\n", "cut.txt"),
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
     EXAMPLE_FILES,
     {"--sheet", "board.txt", "nofolder/board.html"},
     "",
     "sigtable: cannot open nofolder/board.html: No such file or directory\n",
     1},
    {"StructureFileAsOutput",
     EXAMPLE_FILES,
     {"--sheet", "board.txt", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the sheet is not written over it\n",
     1},
    {"StructureFileAsOutputThroughASymlink",
     EXAMPLE_FILES,
     {"--sheet", "board.txt", "link.html"},
     "",
     "sigtable: link.html is the structure file; the sheet is not written over it\n",
     1,
     {},
     "",
     "",
     "ln -s board.txt link.html"},
    {"StandardOutputIsTheStructureFile",
     EXAMPLE_FILES,
     {"--sheet", "board.txt"},
     "",
     "sigtable: - is the structure file; the sheet is not written over it\n",
     1,
     {},
     "",
     "exec >>board.txt"},
    {"StandardInputsFileAsOutput",
     EXAMPLE_FILES,
     {"--sheet", "-", "board.txt"},
     "",
     "sigtable: board.txt is the structure file; the sheet is not written over it\n",
     1,
     {},
     "",
     "exec <board.txt"},
    {"DevFull",
     EXAMPLE_FILES,
     {"--sheet", "board.txt", "/dev/full"},
     "",
     "sigtable: cannot write /dev/full: No space left on device\n",
     1},
    {"FifoWhoseReaderLeavesEarly",
     {{"many.txt", many_chips()}},
     {"--sheet", "many.txt", "fifo"},
     "",
     "sigtable: cannot write fifo: Broken pipe\n",
     1,
     {},
     "",
     "{ head -c 10 fifo >/dev/null 2>&1 </dev/null & }",
     "mkfifo fifo"},
    {"CodePageWithoutConverter",
     {{"dos.txt", DOS_NAME}},
     {"--sheet", "dos.txt"},
     sheet_of(DOS_NAME_SHOWN, "dos.txt"),
     "sigtable: dos.txt: " + UNCONVERTED,
     0,
     {},
     "",
     NO_CONVERTER},
    {"CodePageWithoutConverterFromStandardInput",
     {},
     {"--sheet", "-", "board.html"},
     "",
     "sigtable: -: " + UNCONVERTED,
     0,
     {{"board.html", sheet_of(DOS_NAME_SHOWN, "-")}},
     DOS_NAME,
     NO_CONVERTER},
    // Text that needs no converter does not miss it.
    {"UnicodeWithoutConverter",
     {{"utf8.txt", DOS_NAME_SHOWN}},
     {"--sheet", "utf8.txt"},
     sheet_of(DOS_NAME_SHOWN, "utf8.txt"),
     "",
     0,
     {},
     "",
     NO_CONVERTER},
    {"CodePageWithoutConverterToAFullDevice",
     {{"many.txt", DOS_NAME + many_chips()}},
     {"--sheet", "many.txt", "/dev/full"},
     "",
     "sigtable: many.txt: " + UNCONVERTED + "sigtable: cannot write /dev/full: No space left on device\n",
     1,
     {},
     "",
     NO_CONVERTER},
    {"NoStructureName", {}, {"--sheet"}, "", SHEET_USAGE, 2},
    {"ThreeNames", EXAMPLE_FILES, {"--sheet", "board.txt", "a.html", "b.html"}, "", SHEET_USAGE, 2},
};

// Rows may share names with those of the other tables, such as ToAFile, because the prefix Sheet
// keeps the full test names apart.
INSTANTIATE_TEST_SUITE_P(Sheet, Batch, testing::ValuesIn(SHEET_CASES),
                         [](const testing::TestParamInfo<batch_case> &p) { return p.param.name; });

} // namespace
