// Every form that replaces a regular file, where no new file can be made beside it or its file system is
// full: the older file stays byte for byte, nothing else is left in its folder, and one line says why.
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A gate whose output drives a flip-flop, without signatures; the readings of two of its nets.
const std::string DRAFTED = "U1\n74LS00\nNAND gate\nGates the clock\n"
                            "1\n1A\nInput\nCLK\nI\n3\n1Y\nOutput\nU2.1\nO\n"
                            "$U2\n74LS74\nFlip-flop\nLatches\n"
                            "1\nD\nInput\nU1.3\nI\n5\nQ\nOutput\nOUT\nO\n$";
const std::string READINGS = "U1.1 7F3A\nU2.1 0C21\n";
const std::string NETLIST =
    "(export (version \"E\")\n"
    "  (components (comp (ref \"U1\") (value \"74HC04\")\n"
    "    (libsource (lib \"74xx\") (part \"74HC04\") (description \"Hex inverter\"))))\n"
    "  (nets (net (code \"1\") (name \"/A\")\n"
    "    (node (ref \"U1\") (pin \"1\") (pintype \"input\")))))\n";
const std::string OLDER = "an older file\n";

// A form that replaces FILE in a folder, named D in ARGS; the inputs stand beside the folder.
struct form_case {
  const char *name;
  std::vector<std::string> args;
  std::string file;
  std::string older; // FILE before the run
  std::string input = "";
  std::string asked = "";  // on standard output before the first write
  std::string linked = ""; // a symbolic link beside the folder that the form names instead of D/FILE
};

void PrintTo(const form_case &c, std::ostream *os) {
  *os << c.name;
}

const std::vector<form_case> FORM_CASES = {
    {"Table", {"--table", "board.txt", "D/out.txt"}, "out.txt", OLDER},
    {"TableThroughALink", {"--table", "board.txt", "link.txt"}, "out.txt", OLDER, "", "", "link.txt"},
    {"Sheet", {"--sheet", "board.txt", "D/out.html"}, "out.html", OLDER},
    {"Import", {"--import", "design.net", "D/out.txt"}, "out.txt", OLDER},
    {"LearnIntoAnOutput", {"--learn", "board.txt", "good.txt", "D/out.txt"}, "out.txt", OLDER},
    {"LearnOverTheStructureFile", {"--learn", "D/board.txt", "good.txt"}, "board.txt", DRAFTED},
    {"LearnWalk", {"--learn", "D/board.txt"}, "board.txt", DRAFTED, "7F3A\n", "Probe U1.1 (1A): \n"},
};

// The inputs beside FOLDER and its older file, and the arguments of C's run there.
std::vector<std::string> setup_form(const temporary_folder &dir, const std::string &folder,
                                    const form_case &c) {
  write_file(dir.at("board.txt"), DRAFTED);
  write_file(dir.at("good.txt"), READINGS);
  write_file(dir.at("design.net"), NETLIST);
  EXPECT_EQ(mkdir(dir.at(folder).c_str(), 0777), 0);
  write_file(dir.at(folder + "/" + c.file), c.older);
  if (!c.linked.empty()) {
    EXPECT_EQ(symlink((folder + "/" + c.file).c_str(), dir.at(c.linked).c_str()), 0);
  }
  std::vector<std::string> args{SIGTABLE_BIN};
  for (std::string a : c.args) {
    if (a.compare(0, 2, "D/") == 0) {
      a.replace(0, 1, folder);
    }
    args.push_back(a);
  }
  return args;
}

// A folder that takes no new file, or a file that may not be written, while one lives: immutable for
// root, where the file system allows it, else closed by its permission bits, which bind anyone but root.
// REASON is empty when neither can be done.
struct closed_folder {
  std::string path;
  int immutable = -1; // the folder, open to clear the attribute again
  int flags = 0;
  std::string reason;

  explicit closed_folder(std::string folder) : path(std::move(folder)) {
    immutable = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (immutable >= 0 && ioctl(immutable, FS_IOC_GETFLAGS, &flags) == 0) {
      int set = flags | FS_IMMUTABLE_FL;
      if (ioctl(immutable, FS_IOC_SETFLAGS, &set) == 0) {
        reason = std::strerror(EPERM);
        return;
      }
    }
    if (immutable >= 0) {
      close(immutable);
      immutable = -1;
    }
    if (geteuid() != 0 && chmod(path.c_str(), 0555) == 0) {
      reason = std::strerror(EACCES);
    }
  }
  ~closed_folder() {
    if (immutable >= 0) {
      ioctl(immutable, FS_IOC_SETFLAGS, &flags);
      close(immutable);
    }
    chmod(path.c_str(), 0777);
  }
  closed_folder(const closed_folder &) = delete;
  closed_folder &operator=(const closed_folder &) = delete;
};

class ClosedFolder : public testing::TestWithParam<form_case> {};

TEST_P(ClosedFolder, LeavesTheOlderFileAsItWas) {
  const form_case &c = GetParam();
  temporary_folder dir;
  std::vector<std::string> args = setup_form(dir, "ro", c);
  run_result r;
  {
    closed_folder closed(dir.at("ro"));
    if (closed.reason.empty()) {
      GTEST_SKIP() << "run as root on a file system without the immutable attribute: no folder can be closed";
    }
    r = run_binary(dir.path, c.input, 10.0, args);
    EXPECT_EQ(r.err, "sigtable: cannot write a new file in ro: " + closed.reason + "; " + c.file +
                         " is left as it was\n");
  }
  // Told before a reading is asked for, so that none is typed in vain.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(list_files(dir.at("ro")), (std::map<std::string, std::string>{{c.file, c.older}}));
  EXPECT_EQ(list_names(dir.at("ro")), std::set<std::string>{c.file});
}

INSTANTIATE_TEST_SUITE_P(Replace, ClosedFolder, testing::ValuesIn(FORM_CASES),
                         [](const testing::TestParamInfo<form_case> &p) { return p.param.name; });

// The walk tells a structure file that may not be written before its first reading, not after it.
TEST(Replace, WalkOfAClosedFileAsksForNothing) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), DRAFTED);
  run_result r;
  {
    closed_folder closed(dir.at("board.txt"));
    if (closed.reason.empty()) {
      GTEST_SKIP() << "run as root on a file system without the immutable attribute: no file can be closed";
    }
    r = run_binary(dir.path, "7F3A\n", 10.0, {SIGTABLE_BIN, "--learn", "board.txt"});
    EXPECT_EQ(r.err, "sigtable: cannot open board.txt: " + closed.reason + "\n");
  }
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("board.txt")), DRAFTED);
}

// A file system full in one way, mounted over the folder in a namespace of the run's own, so that it
// needs no privilege where user namespaces are allowed.
struct fullness {
  const char *name;
  std::string options; // of the tmpfs mount
  bool filled;         // its last blocks taken by a file "fill" before the run
};

void PrintTo(const fullness &f, std::ostream *os) {
  *os << f.name;
}

const std::vector<fullness> FULLNESS_CASES = {
    // The older file takes the last inode: no new file can be made.
    {"NoInodeLeft", "size=1m,nr_inodes=2", false},
    // A new file can be made, but not a byte written into it.
    {"NoBlockLeft", "size=16k", true},
};

std::set<std::string> lines_of(const std::string &text) {
  std::set<std::string> lines;
  for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end;
    lines.insert(text.substr(at, end - at));
  }
  return lines;
}

class FullFileSystem : public testing::TestWithParam<std::tuple<form_case, fullness>> {};

// The result of the mounted run's folder copied out, for the mount ends with the run.
const char FULL_RUN[] = "mount -t tmpfs -o \"$1\" tmpfs full || exit 99\n"
                        "cp older \"full/$2\" || exit 99\n"
                        "if [ \"$3\" = filled ]; then cat /dev/zero >full/fill 2>/dev/null; fi\n"
                        "shift 3\n"
                        "\"$@\"\n"
                        "status=$?\n"
                        "for f in full/*; do cp \"$f\" \"after-${f#full/}\"; done\n"
                        "ls -A full >names\n"
                        "exit $status\n";

TEST_P(FullFileSystem, LeavesTheOlderFileAsItWas) {
  const auto &[c, full] = GetParam();
  temporary_folder dir;
  run_result mounted = run_binary(dir.path, "", 10.0,
                                  {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh",
                                   "-c", "mkdir m && mount -t tmpfs -o size=16k tmpfs m && echo mounted"});
  if (mounted.out != "mounted\n") {
    GTEST_SKIP() << "no mount namespace to be had (unshare: " << mounted.err << ")";
  }
  std::vector<std::string> args = setup_form(dir, "full", c);
  write_file(dir.at("older"), c.older);
  write_file(dir.at("full.sh"), FULL_RUN);
  args.insert(args.begin(), {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "full.sh",
                             full.options, c.file, full.filled ? "filled" : "open"});
  run_result r = run_binary(dir.path, c.input, 10.0, args);
  if (full.filled) {
    EXPECT_EQ(r.out, c.asked);
    // Named as the form was given it.
    std::string named = c.linked.empty() ? "full/" + c.file : c.linked;
    EXPECT_EQ(r.err, "sigtable: cannot write " + named + ": " + std::strerror(ENOSPC) + "\n");
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sigtable: cannot write a new file in full: " + std::string(std::strerror(ENOSPC)) +
                         "; " + c.file + " is left as it was\n");
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("after-" + c.file)), c.older);
  std::set<std::string> names{c.file};
  if (full.filled) {
    names.insert("fill");
  }
  EXPECT_EQ(lines_of(read_file(dir.at("names"))), names);
}

INSTANTIATE_TEST_SUITE_P(Replace, FullFileSystem,
                         testing::Combine(testing::ValuesIn(FORM_CASES), testing::ValuesIn(FULLNESS_CASES)),
                         [](const testing::TestParamInfo<std::tuple<form_case, fullness>> &p) {
                           return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
                         });

} // namespace
