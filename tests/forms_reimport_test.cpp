// sigtable --import over an older structure file: the signatures learned and the pins marked X for the
// jig kept where a pin stands on the same net as before, one line telling it, and another board refused.
#include "board/nets.h"
#include "chiplists.h"
#include "fixtures.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string EXAMPLES = SIGTABLE_EXAMPLES;

runresult runsigtable(const tempdir &dir, const std::vector<std::string> &args) {
  std::vector<std::string> all{SIGTABLE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  return runbinary(dir.path, "", 60.0, all);
}

// TEXT with its first FROM made TO.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The example board imported, learned from a good board, and its pin U1.1 marked X for the jig by hand.
struct learneddir : tempdir {
  learneddir() {
    writefile(at("board.net"), readfile(EXAMPLES + "/board.net"));
    writefile(at("good.txt"), readfile(EXAMPLES + "/board-good.txt"));
    EXPECT_EQ(runsigtable(*this, {"--import", "board.net", "board.txt"}).status, 0);
    EXPECT_EQ(runsigtable(*this, {"--learn", "board.txt", "good.txt"}).status, 0);
    learned = replaced(readfile(at("board.txt")), "\nCLK J1.1\nI7F3A\n", "\nCLK J1.1\nX7F3A\n");
    writefile(at("board.txt"), learned);
  }
  std::string learned;
};

// The mode and signature of pin NAME (REF.PIN) in the structure file TEXT.
std::string modeline(const std::string &text, const char *name) {
  chiplist list = readtext(text);
  board b = creatboard(list.get());
  std::uint32_t p = findpin(b, name, std::strlen(name));
  EXPECT_NE(p, NOWHERE_ON_BOARD) << name;
  if (p == NOWHERE_ON_BOARD) {
    return "";
  }
  return std::string(1, static_cast<char>(b.pins[p]->pmode)) + fieldview(b.pins[p]->psig).data();
}

// The same design again gives back the learned file byte for byte.
TEST(Reimport, SameDesignKeepsEverythingLearned) {
  learneddir dir;
  runresult r = runsigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sigtable: kept 40 signatures and 1 X pin of board.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(dir.at("board.txt")), dir.learned);
}

// A net is told by its pins, not by its label: a net renamed keeps its signatures under its new label.
TEST(Reimport, RenamedNetKeepsItsSignatures) {
  learneddir dir;
  writefile(dir.at("renamed.net"),
            replaced(readfile(dir.at("board.net")), "(name \"/QD\")", "(name \"/Q3\")"));
  runresult r = runsigtable(dir, {"--import", "renamed.net", "board.txt"});
  EXPECT_EQ(r.err, "sigtable: kept 40 signatures and 1 X pin of board.txt\n");
  EXPECT_EQ(r.status, 0);
  std::string expected = dir.learned;
  for (std::size_t at = expected.find("\nQD "); at != std::string::npos; at = expected.find("\nQD ", at)) {
    expected.replace(at, 4, "\nQ3 ");
  }
  EXPECT_EQ(readfile(dir.at("board.txt")), expected);
}

// U3.1 moved from the net of Q0 to that of Q1: both nets are other nets now, and their pins lose what
// they had learned; every other pin keeps it.
TEST(Reimport, PinsOfAChangedNetLoseTheirSignatures) {
  learneddir dir;
  std::string net = readfile(dir.at("board.net"));
  const std::string a0 = "\n      (node (ref \"U3\") (pin \"1\") (pinfunction \"A0\") (pintype \"input\"))";
  net = replaced(net, a0 + ")", ")");
  net = replaced(net, "(name \"/QB\")", "(name \"/QB\")" + a0);
  writefile(dir.at("moved.net"), net);
  runresult r = runsigtable(dir, {"--import", "moved.net", "board.txt"});
  EXPECT_EQ(r.err, "sigtable: kept 35 signatures and 1 X pin of board.txt; 5 pins changed their net and lost "
                   "theirs\n");
  EXPECT_EQ(r.status, 0);
  std::string now = readfile(dir.at("board.txt"));
  for (const char *pin : {"U3.1", "U2.1", "U2.12", "U2.9", "U3.2"}) {
    EXPECT_EQ(modeline(now, pin).size(), 1U) << pin << ": " << modeline(now, pin);
  }
  EXPECT_EQ(modeline(now, "U3.3"), "IC91F");
  EXPECT_EQ(modeline(now, "U1.1"), "X7F3A");
  EXPECT_EQ(runsigtable(dir, {"--check", "board.txt"}).status, 0);
}

// A chip gone from the design takes what it learned with it, and the line says so.
TEST(Reimport, PinsNoLongerInTheDesignAreCounted) {
  learneddir dir;
  std::string text = dir.learned;
  // A chip of the older file that the design never had, with a signature learned by hand.
  writefile(dir.at("board.txt"), text + "U9\n74LS04\n74LS04\nhex inverter\n1\n\ninput\n\nI1234\n$");
  runresult r = runsigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(r.err,
            "sigtable: kept 40 signatures and 1 X pin of board.txt; 1 pin is no longer in the design\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(dir.at("board.txt")), dir.learned);
}

// Another board's design over the file is refused, naming both, and nothing is written; once the older
// file is removed the design is imported.
TEST(Reimport, AnotherBoardIsRefused) {
  learneddir dir;
  writefile(dir.at("romram.net"), readfile(EXAMPLES + "/romram.net"));
  runresult r = runsigtable(dir, {"--import", "romram.net", "board.txt"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "sigtable: board.txt is not a structure file of romram.net: no net of the design joins the "
            "same pins there; remove board.txt first to import romram.net over it\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readfile(dir.at("board.txt")), dir.learned);
  EXPECT_EQ(listnames(dir.path).size(), 4U) << "no temporary file is left";
  ASSERT_EQ(std::remove(dir.at("board.txt").c_str()), 0);
  r = runsigtable(dir, {"--import", "romram.net", "board.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A fresh draft over a fresh draft tells that nothing was there to keep; a file without pins, or a
// design written to standard output, says nothing.
TEST(Reimport, NothingLearnedIsToldAndNoFileIsSilent) {
  tempdir dir;
  writefile(dir.at("board.net"), readfile(EXAMPLES + "/board.net"));
  ASSERT_EQ(runsigtable(dir, {"--import", "board.net", "board.txt"}).status, 0);
  std::string drafted = readfile(dir.at("board.txt"));
  runresult again = runsigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(again.err, "sigtable: kept 0 signatures and 0 X pins of board.txt\n");
  EXPECT_EQ(readfile(dir.at("board.txt")), drafted);
  writefile(dir.at("notes.txt"), "notes without a pin\n");
  runresult over = runsigtable(dir, {"--import", "board.net", "notes.txt"});
  EXPECT_EQ(over.err, "");
  EXPECT_EQ(readfile(dir.at("notes.txt")), drafted);
  runresult out = runsigtable(dir, {"--import", "board.net"});
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, drafted);
}

// A board of one pin, alone on its net, is told by its net's label: the same design is the same board,
// another label another one.
TEST(Reimport, PinAloneIsToldByItsLabel) {
  tempdir dir;
  const std::string net = "(export (version \"E\")\n"
                          "  (components (comp (ref \"U1\") (value \"74HC04\")))\n"
                          "  (nets (net (code \"1\") (name \"/A\")\n"
                          "    (node (ref \"U1\") (pin \"1\") (pintype \"input\")))))\n";
  writefile(dir.at("d.net"), net);
  writefile(dir.at("s.txt"), "U1\n74HC04\n\n\n1\n\ninput\nA\nI7F3A\n$");
  runresult r = runsigtable(dir, {"--import", "d.net", "s.txt"});
  EXPECT_EQ(r.err, "sigtable: kept 1 signature and 0 X pins of s.txt\n");
  EXPECT_EQ(readfile(dir.at("s.txt")), "U1\n74HC04\n\n\n1\n\ninput\nA\nI7F3A\n$");
  writefile(dir.at("b.net"), replaced(net, "/A", "/B"));
  r = runsigtable(dir, {"--import", "b.net", "s.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readfile(dir.at("s.txt")), "U1\n74HC04\n\n\n1\n\ninput\nA\nI7F3A\n$");
}

// An older file that cannot be read is not written over unseen.
TEST(Reimport, UnreadableOlderFileIsLeftAsItWas) {
  learneddir dir;
  ASSERT_EQ(chmod(dir.at("board.txt").c_str(), 0200), 0);
  if (access(dir.at("board.txt").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "run as root: every file can be read";
  }
  runresult r = runsigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(r.err, "sigtable: cannot open board.txt: " + std::string(std::strerror(EACCES)) + "\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(chmod(dir.at("board.txt").c_str(), 0644), 0);
  EXPECT_EQ(readfile(dir.at("board.txt")), dir.learned);
}

} // namespace
