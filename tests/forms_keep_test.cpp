// A file that a form replaces keeps what it had: its permission bits, owner, group and extended
// attributes (ACLs among them), never a set-user-ID bit for another owner; a file with other hard links,
// in a sticky folder or mounted on its own, is written in place once its new contents are whole, and
// a failure there leaves them whole beside it.
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string OLDER = "the older table\n";

struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// --table of the two-pin board into NAME in DIR, run as the user that PREFIX (setpriv and its options)
// makes, or as the tests' own.
run_result table_into(const temporary_folder &dir, const std::string &name,
                      const std::vector<std::string> &prefix = {}) {
  std::vector<std::string> args = prefix;
  args.insert(args.end(), {SIGTABLE_BIN, "--table", "board.txt", name});
  return run_binary(dir.path, "", 10.0, args);
}

void expect_written(const run_result &r) {
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Keep, ThePermissionBitsStay) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  write_file(dir.at("t.txt"), OLDER);
  for (mode_t mode : {0600, 0640, 0604, 0666, 0751}) {
    ASSERT_EQ(chmod(dir.at("t.txt").c_str(), mode), 0);
    expect_written(table_into(dir, "t.txt"));
    EXPECT_EQ(stat_of(dir.at("t.txt")).st_mode & 07777, mode);
  }
}

TEST(Keep, EveryHardLinkSeesTheNewContents) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  write_file(dir.at("t.txt"), OLDER);
  ASSERT_EQ(link(dir.at("t.txt").c_str(), dir.at("other.txt").c_str()), 0);
  ino_t inode = stat_of(dir.at("t.txt")).st_ino;
  expect_written(table_into(dir, "t.txt"));
  EXPECT_EQ(read_file(dir.at("t.txt")), TWO_PIN_BOARD_TABLE);
  EXPECT_EQ(read_file(dir.at("other.txt")), TWO_PIN_BOARD_TABLE);
  EXPECT_EQ(stat_of(dir.at("t.txt")).st_ino, inode);
  EXPECT_EQ(stat_of(dir.at("t.txt")).st_nlink, 2U);
  EXPECT_EQ(list_names(dir.path), (std::set<std::string>{"board.txt", "t.txt", "other.txt"}));
}

// A shorter table over a longer file in place leaves nothing of the longer one.
TEST(Keep, AHardLinkedFileIsCutToItsNewLength) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  write_file(dir.at("t.txt"), std::string(100000, 'x'));
  ASSERT_EQ(link(dir.at("t.txt").c_str(), dir.at("other.txt").c_str()), 0);
  expect_written(table_into(dir, "t.txt"));
  EXPECT_EQ(read_file(dir.at("other.txt")), TWO_PIN_BOARD_TABLE);
}

bool is_root() {
  return geteuid() == 0;
}

// A POSIX access ACL as the kernel stores it: the owner rw, user 1234 r, the group r, mask r, others none.
std::string acl_bytes() {
  std::string acl;
  auto put = [&acl](unsigned value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
      acl.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
    }
  };
  put(2, 4);
  const unsigned entries[][3] = {{0x01, 6, 0xFFFFFFFF},
                                 {0x02, 4, 1234},
                                 {0x04, 4, 0xFFFFFFFF},
                                 {0x10, 4, 0xFFFFFFFF},
                                 {0x20, 0, 0xFFFFFFFF}};
  for (const auto &e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return acl;
}

std::string attribute(const std::string &path, const char *name) {
  std::vector<char> value(4096);
  ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? "" : std::string(value.data(), static_cast<std::size_t>(n));
}

TEST(Keep, TheOwnerGroupAndExtendedAttributesStay) {
  if (!is_root()) {
    GTEST_SKIP() << "only root can give a file another owner";
  }
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  std::string t = dir.at("t.txt");
  write_file(t, OLDER);
  ASSERT_EQ(chown(t.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(t.c_str(), 06640), 0);
  bool attributes = setxattr(t.c_str(), "user.sigtable", "kept", 4, 0) == 0;
  std::string acl = acl_bytes();
  bool has_acls = setxattr(t.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  expect_written(table_into(dir, "t.txt"));
  struct stat st = stat_of(t);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 06640U);
  EXPECT_EQ(read_file(t), TWO_PIN_BOARD_TABLE);
  if (attributes) {
    EXPECT_EQ(attribute(t, "user.sigtable"), "kept");
  }
  if (has_acls) {
    EXPECT_EQ(attribute(t, "system.posix_acl_access"), acl);
  }
}

const std::vector<std::string> NOBODY = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups"};

// True when nobody can run the program in DIR: the build's folder, or the temporary one's, may be one
// that only root may enter.
bool nobody_can_run(const std::string &dir) {
  std::vector<std::string> args = NOBODY;
  args.insert(args.end(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --version", dir, SIGTABLE_BIN});
  return run_binary("/", "", 10.0, args).status == 0;
}

TEST(Keep, SetUserAndGroupIDAreDroppedForAnOwnerNotKept) {
  if (!is_root()) {
    GTEST_SKIP() << "only root can run the program as another user";
  }
  temporary_folder dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  if (!nobody_can_run(dir.path)) {
    GTEST_SKIP() << "nobody may not run the program in " << dir.path;
  }
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  std::string t = dir.at("t.txt");
  write_file(t, OLDER);
  ASSERT_EQ(chmod(t.c_str(), 06777), 0);
  expect_written(table_into(dir, "t.txt", NOBODY));
  struct stat st = stat_of(t);
  EXPECT_EQ(st.st_uid, 65534U);
  EXPECT_EQ(st.st_mode & 07777, 0777U);
  EXPECT_EQ(read_file(t), TWO_PIN_BOARD_TABLE);
}

TEST(Keep, AFileInAStickyFolderIsWrittenInPlace) {
  if (!is_root()) {
    GTEST_SKIP() << "only root can run the program as another user";
  }
  temporary_folder dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
  if (!nobody_can_run(dir.path)) {
    GTEST_SKIP() << "nobody may not run the program in " << dir.path;
  }
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  std::string t = dir.at("t.txt");
  write_file(t, OLDER);
  ASSERT_EQ(chmod(t.c_str(), 0666), 0);
  expect_written(table_into(dir, "t.txt", NOBODY));
  struct stat st = stat_of(t);
  EXPECT_EQ(st.st_uid, 0U);
  EXPECT_EQ(read_file(t), TWO_PIN_BOARD_TABLE);
  EXPECT_EQ(list_names(dir.path), (std::set<std::string>{"board.txt", "t.txt"}));
}

// In a user and mount namespace of the run's own, a file mounted over another name.
TEST(Keep, AFileMountedOnItsOwnIsWrittenInPlace) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), TWO_PIN_BOARD);
  write_file(dir.at("source.txt"), OLDER);
  write_file(dir.at("t.txt"), "");
  run_result r = run_binary(dir.path, "", 10.0,
                            {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                             "mount --bind source.txt t.txt || exit 99; exec \"$0\" --table board.txt t.txt",
                             SIGTABLE_BIN});
  if (r.status == 99 || r.err.find("unshare") != std::string::npos) {
    GTEST_SKIP() << "no mount namespace to be had: " << r.err;
  }
  expect_written(r);
  EXPECT_EQ(read_file(dir.at("source.txt")), TWO_PIN_BOARD_TABLE);
  EXPECT_EQ(list_names(dir.path), (std::set<std::string>{"board.txt", "source.txt", "t.txt"}));
}

} // namespace

namespace {

// A tmpfs mounted in a namespace of the run's own, with room for the new table once but not twice: the
// temporary file is written whole, the write in place over the hard-linked file fails.
const char ROOM_FOR_ONE[] = "mount -t tmpfs -o size=1m tmpfs full || exit 99\n"
                            "printf 'x' >full/t.txt && ln full/t.txt full/other.txt || exit 99\n"
                            "cat /dev/zero >full/fill 2>/dev/null\n"
                            "truncate -s \"-$1\" full/fill || exit 99\n"
                            "shift\n"
                            "\"$@\"\n"
                            "status=$?\n"
                            "for f in full/.sigtable-*; do cp \"$f\" kept; echo \"$f\" >keptname; done\n"
                            "cp full/other.txt after-other.txt\n"
                            "exit $status\n";

TEST(Keep, AFailedWriteInPlaceLeavesTheWholeNewContentsBeside) {
  temporary_folder dir;
  write_file(dir.at("board.txt"), many_chips());
  run_result whole = table_into(dir, "whole.txt");
  ASSERT_EQ(whole.status, 0);
  std::string table = read_file(dir.at("whole.txt"));
  std::size_t room = (table.size() + 4095) / 4096 * 4096;
  ASSERT_LT(room, 900000U);
  ASSERT_EQ(mkdir(dir.at("full").c_str(), 0755), 0);
  write_file(dir.at("roomforone.sh"), ROOM_FOR_ONE);
  run_result r =
      run_binary(dir.path, "", 10.0,
                 {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "roomforone.sh",
                  std::to_string(room), SIGTABLE_BIN, "--table", "board.txt", "full/t.txt"});
  if (r.status == 99 || r.err.find("unshare") != std::string::npos) {
    GTEST_SKIP() << "no mount namespace to be had: " << r.err;
  }
  std::string kept = read_file(dir.at("keptname"));
  ASSERT_FALSE(kept.empty());
  kept.pop_back();
  EXPECT_EQ(r.err, "sigtable: cannot write full/t.txt: " + std::string(std::strerror(ENOSPC)) +
                       "; the whole new table is in " + kept + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("kept")), table);
}

} // namespace

namespace {

// The dialogue's table on a tmpfs whose last blocks are taken, in a namespace of the run's own.
const char FULL_DIALOGUE[] = "mount -t tmpfs -o size=16k tmpfs full || exit 99\n"
                             "printf 'the older table\\n' >full/table.txt || exit 99\n"
                             "cat /dev/zero >full/fill 2>/dev/null\n"
                             "\"$@\"\n"
                             "status=$?\n"
                             "cp full/table.txt after-table.txt\n"
                             "ls -A full >names\n"
                             "exit $status\n";

TEST(Keep, TheDialogueOnAFullDiskLeavesTheOlderTable) {
  temporary_folder dir;
  write_file(dir.at("many.txt"), many_chips());
  write_file(dir.at("full.sh"), FULL_DIALOGUE);
  ASSERT_EQ(mkdir(dir.at("full").c_str(), 0755), 0);
  run_result r = run_binary(
      dir.path, "many.txt\nyfull/table.txt\nn", 10.0,
      {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "full.sh", SIGTABLE_BIN});
  if (r.status == 99 || r.err.find("unshare") != std::string::npos) {
    GTEST_SKIP() << "no mount namespace to be had: " << r.err;
  }
  EXPECT_NE(r.out.find("Error: cannot write file - full/table.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("after-table.txt")), OLDER);
  EXPECT_EQ(read_file(dir.at("names")), "fill\ntable.txt\n");
}

} // namespace
