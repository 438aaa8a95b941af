// The index of a folder of symbol libraries kept in a cache file, end to end: made, used, made again
// for a library that changed and only for it, passed over when cut short, and a folder that takes no
// cache leaving the run as it is.
#include "runbinary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

const std::string RULES = std::string(SIGTABLE_DATA) + "/parts/rules/rules.kicad_sym";

// A board of one chip whose part is in the library rules.kicad_sym: a 555 drawn as NE555P.
const std::string TIMER_BOARD =
    "U1\nNE555\nTimer\nTimes\n1\nGND\nGround\nGND\nP0000\n2\nTR\nTrigger\nJ1.1\nI1234\n"
    "3\nQ\nOutput\nJ1.2\nO5678\n4\nR\nReset\nJ1.3\nI0000\n5\nCV\nControl\nJ1.4\nI0000\n"
    "6\nTH\nThreshold\nJ1.1\nI1234\n7\nDIS\nDischarge\nJ1.5\nO0000\n8\nVCC\nSupply\nVCC\n"
    "PU759\n$";

// A folder of two libraries, rules.kicad_sym and other.kicad_sym, a board in it, and a cache folder.
struct cache_folder {
  temporary_folder dir;
  std::string cache = dir.at("cache");
  std::string parts = dir.at("parts");

  cache_folder() {
    mkdir(parts.c_str(), 0755);
    write_file(parts + "/rules.kicad_sym", read_file(RULES));
    write_file(parts + "/other.kicad_sym",
               read_file(std::string(SIGTABLE_DATA) + "/parts/lib/other.kicad_sym"));
    write_file(dir.at("t.txt"), TIMER_BOARD);
  }

  run_result check(const std::string &prefix = "") const {
    return run_binary(dir.path, "", 10.0, {SIGTABLE_BIN, "--parts", parts, "--check", "t.txt"},
                      "export XDG_CACHE_HOME=" + cache + (prefix.empty() ? "" : " && " + prefix));
  }

  // The one cache file.
  std::string cache_file() const {
    auto files = list_files(cache + "/sigtable");
    return files.size() == 1 ? files.begin()->second : "";
  }
};

// PATH rewritten with TEXT of its size and its modification time kept, as a library changed within
// one tick of the clock would be.
void rewrite_same(const std::string &path, std::string text) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  text.resize(static_cast<std::size_t>(st.st_size), ' ');
  write_file(path, text);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const std::string NOT_A_LIBRARY_WARNING = "not a KiCad symbol library (kicad_symbol_lib ...)";

TEST(PartsCache, MadeThenUsedInPlaceOfTheLibraries) {
  cache_folder f;
  run_result first = f.check();
  EXPECT_EQ(first.out + first.err, "");
  EXPECT_EQ(first.status, 0);
  std::string kept = f.cache_file();
  ASSERT_NE(kept.find("sigtable symbol index 1\n"), std::string::npos);
  EXPECT_NE(kept.find("rules.kicad_sym"), std::string::npos);
  EXPECT_NE(kept.find("other.kicad_sym"), std::string::npos);
  // A library that no chip's symbol stands in is not read while the cache holds it.
  rewrite_same(f.parts + "/other.kicad_sym", "no library");
  run_result second = f.check();
  EXPECT_EQ(second.out + second.err, "");
  EXPECT_EQ(f.cache_file(), kept);
}

TEST(PartsCache, ALibraryThatChangedIsIndexedAgainAndOnlyIt) {
  cache_folder f;
  ASSERT_EQ(f.check().status, 0);
  std::string kept = f.cache_file();
  write_file(f.parts + "/other.kicad_sym", "no library");
  run_result r = f.check();
  EXPECT_NE(r.err.find(NOT_A_LIBRARY_WARNING), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
  std::string now = f.cache_file();
  EXPECT_NE(now, kept);
  EXPECT_NE(now.find(NOT_A_LIBRARY_WARNING), std::string::npos);
  // The rules library's entry is as it was.
  std::size_t at = kept.find("rules.kicad_sym");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(now.find(kept.substr(at, 2000)), std::string::npos);
  // And the warning comes again from the cache, without the library being read.
  run_result again = f.check();
  EXPECT_EQ(again.err, r.err);
}

TEST(PartsCache, ALibraryChangedWithinOneTickIsReadAsItIsNow) {
  cache_folder f;
  ASSERT_EQ(f.check().status, 0);
  std::string text = read_file(f.parts + "/rules.kicad_sym");
  // Every symbol moved: what the cache says stands where nothing of it does now.
  text.insert(text.find('\n') + 1, "  ");
  text.erase(text.rfind(')') - 2, 2);
  rewrite_same(f.parts + "/rules.kicad_sym", text);
  run_result r = f.check();
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(r.status, 0);
  // The part is still found where it stands now: a wrong mode is told against it.
  std::string board = TIMER_BOARD;
  board.replace(board.find("O0000"), 1, "I");
  write_file(f.dir.at("t.txt"), board);
  run_result wrong = f.check();
  EXPECT_EQ(wrong.out,
            "t.txt:39: U1.7 is an open-collector output (DIS) of the NE555P in KiCad's library, but "
            "its mode is I\n");
}

// Cut inside the symbol that the cache places, its size and time kept: the symbol is read as far as
// the text goes and told, and the run goes on.
TEST(PartsCache, ALibraryCutShortWithinOneTickIsToldNotCrashedOn) {
  cache_folder f;
  ASSERT_EQ(f.check().status, 0);
  std::string text = read_file(f.parts + "/rules.kicad_sym");
  rewrite_same(f.parts + "/rules.kicad_sym", text.substr(0, text.find("(symbol \"NE555P\"") + 60));
  run_result r = f.check();
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("rules.kicad_sym:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST(PartsCache, ACacheCutShortOrOfAnotherVersionIsPassedOverAndMadeAgain) {
  for (const char *what : {"cut", "other version", "garbage"}) {
    cache_folder f;
    ASSERT_EQ(f.check().status, 0);
    std::string kept = f.cache_file();
    auto files = list_files(f.cache + "/sigtable");
    ASSERT_EQ(files.size(), 1U);
    std::string path = f.cache + "/sigtable/" + files.begin()->first;
    std::string spoiled = std::string(what) == "cut"             ? kept.substr(0, kept.size() / 2)
                          : std::string(what) == "other version" ? "sigtable symbol index 0" + kept.substr(23)
                                                                 : std::string(5000, '\xff');
    write_file(path, spoiled);
    run_result r = f.check();
    EXPECT_EQ(r.out + r.err, "") << what;
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(f.cache_file(), kept) << what;
  }
}

TEST(PartsCache, AFolderThatTakesNoCacheLeavesTheRunAsItIs) {
  cache_folder f;
  write_file(f.cache, "a file where the folder would be");
  run_result r = f.check();
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(r.status, 0);
  run_result none = run_binary(f.dir.path, "", 10.0, {SIGTABLE_BIN, "--parts", f.parts, "--check", "t.txt"},
                               "unset XDG_CACHE_HOME HOME");
  EXPECT_EQ(none.out + none.err, "");
  EXPECT_EQ(none.status, 0);
}

} // namespace
