// sigtable --import over an older structure file: the signatures learned and the pins marked X for the
// jig kept where a pin stands on the same net as before, one line telling it, and another board refused.
#include "board/netkeys.h"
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

using namespace sigtable::board;

namespace {

const std::string EXAMPLES = SIGTABLE_EXAMPLES;

run_result run_sigtable(const temporary_folder &dir, const std::vector<std::string> &args) {
  std::vector<std::string> all{SIGTABLE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  return run_binary(dir.path, "", 60.0, all);
}

// TEXT with its first FROM made TO.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The example board imported, learned from a good board, and its pin U1.1 marked X for the jig by hand.
struct learned_folder : temporary_folder {
  learned_folder() {
    write_file(at("board.net"), read_file(EXAMPLES + "/board.net"));
    write_file(at("good.txt"), read_file(EXAMPLES + "/board-good.txt"));
    EXPECT_EQ(run_sigtable(*this, {"--import", "board.net", "board.txt"}).status, 0);
    EXPECT_EQ(run_sigtable(*this, {"--learn", "board.txt", "good.txt"}).status, 0);
    learned = replaced(read_file(at("board.txt")), "\nCLK J1.1\nI7F3A\n", "\nCLK J1.1\nX7F3A\n");
    write_file(at("board.txt"), learned);
  }
  std::string learned;
};

// The mode and signature of pin NAME (REF.PIN) in the structure file TEXT.
std::string mode_line(const std::string &text, const char *name) {
  chip_list list = read_text(text);
  board_record b = make_board(list);
  std::uint32_t p = find_pin(b, name, std::strlen(name));
  EXPECT_NE(p, NOWHERE_ON_BOARD) << name;
  if (p == NOWHERE_ON_BOARD) {
    return "";
  }
  return std::string(1, static_cast<char>(b.pins[p]->mode)) +
         std::string(field_view(b, b.pins[p]->signature));
}

// The same design again gives back the learned file byte for byte.
TEST(Reimport, SameDesignKeepsEverythingLearned) {
  learned_folder dir;
  run_result r = run_sigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sigtable: kept 40 signatures and 1 X pin of board.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.at("board.txt")), dir.learned);
}

// A net is told by its pins, not by its label: a net renamed keeps its signatures under its new label.
TEST(Reimport, RenamedNetKeepsItsSignatures) {
  learned_folder dir;
  write_file(dir.at("renamed.net"),
             replaced(read_file(dir.at("board.net")), "(name \"/QD\")", "(name \"/Q3\")"));
  run_result r = run_sigtable(dir, {"--import", "renamed.net", "board.txt"});
  EXPECT_EQ(r.err, "sigtable: kept 40 signatures and 1 X pin of board.txt\n");
  EXPECT_EQ(r.status, 0);
  std::string expected = dir.learned;
  for (std::size_t at = expected.find("\nQD "); at != std::string::npos; at = expected.find("\nQD ", at)) {
    expected.replace(at, 4, "\nQ3 ");
  }
  EXPECT_EQ(read_file(dir.at("board.txt")), expected);
}

// U3.1 moved from the net of Q0 to that of Q1: both nets are other nets now, and their pins lose what
// they had learned; every other pin keeps it.
TEST(Reimport, PinsOfAChangedNetLoseTheirSignatures) {
  learned_folder dir;
  std::string net = read_file(dir.at("board.net"));
  const std::string a0_node =
      "\n      (node (ref \"U3\") (pin \"1\") (pinfunction \"A0\") (pintype \"input\"))";
  net = replaced(net, a0_node + ")", ")");
  net = replaced(net, "(name \"/QB\")", "(name \"/QB\")" + a0_node);
  write_file(dir.at("moved.net"), net);
  run_result r = run_sigtable(dir, {"--import", "moved.net", "board.txt"});
  EXPECT_EQ(r.err, "sigtable: kept 35 signatures and 1 X pin of board.txt; 5 pins changed their net and lost "
                   "theirs\n");
  EXPECT_EQ(r.status, 0);
  std::string now = read_file(dir.at("board.txt"));
  for (const char *pin : {"U3.1", "U2.1", "U2.12", "U2.9", "U3.2"}) {
    EXPECT_EQ(mode_line(now, pin).size(), 1U) << pin << ": " << mode_line(now, pin);
  }
  EXPECT_EQ(mode_line(now, "U3.3"), "IC91F");
  EXPECT_EQ(mode_line(now, "U1.1"), "X7F3A");
  EXPECT_EQ(run_sigtable(dir, {"--check", "board.txt"}).status, 0);
}

// A chip gone from the design takes what it learned with it, and the line says so.
TEST(Reimport, PinsNoLongerInTheDesignAreCounted) {
  learned_folder dir;
  std::string text = dir.learned;
  // A chip of the older file that the design never had, with a signature learned by hand.
  write_file(dir.at("board.txt"), text + "U9\n74LS04\n74LS04\nhex inverter\n1\n\ninput\n\nI1234\n$");
  run_result r = run_sigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(r.err,
            "sigtable: kept 40 signatures and 1 X pin of board.txt; 1 pin is no longer in the design\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.at("board.txt")), dir.learned);
}

// Another board's design over the file is refused, naming both, and nothing is written; once the older
// file is removed the design is imported.
TEST(Reimport, AnotherBoardIsRefused) {
  learned_folder dir;
  write_file(dir.at("romram.net"), read_file(EXAMPLES + "/romram.net"));
  run_result r = run_sigtable(dir, {"--import", "romram.net", "board.txt"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "sigtable: board.txt is not a structure file of romram.net: no net of the design joins the "
            "same pins there; remove board.txt first to import romram.net over it\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("board.txt")), dir.learned);
  EXPECT_EQ(list_names(dir.path).size(), 4U) << "no temporary file is left";
  ASSERT_EQ(std::remove(dir.at("board.txt").c_str()), 0);
  r = run_sigtable(dir, {"--import", "romram.net", "board.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A fresh draft over a fresh draft tells that nothing was there to keep; a file without pins, or a
// design written to standard output, says nothing.
TEST(Reimport, NothingLearnedIsToldAndNoFileIsSilent) {
  temporary_folder dir;
  write_file(dir.at("board.net"), read_file(EXAMPLES + "/board.net"));
  ASSERT_EQ(run_sigtable(dir, {"--import", "board.net", "board.txt"}).status, 0);
  std::string drafted = read_file(dir.at("board.txt"));
  run_result again = run_sigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(again.err, "sigtable: kept 0 signatures and 0 X pins of board.txt\n");
  EXPECT_EQ(read_file(dir.at("board.txt")), drafted);
  write_file(dir.at("notes.txt"), "notes without a pin\n");
  run_result over = run_sigtable(dir, {"--import", "board.net", "notes.txt"});
  EXPECT_EQ(over.err, "");
  EXPECT_EQ(read_file(dir.at("notes.txt")), drafted);
  run_result out = run_sigtable(dir, {"--import", "board.net"});
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, drafted);
}

// A board of one pin, alone on its net, is told by its net's label: the same design is the same board,
// another label another one.
TEST(Reimport, PinAloneIsToldByItsLabel) {
  temporary_folder dir;
  const std::string net = "(export (version \"E\")\n"
                          "  (components (comp (ref \"U1\") (value \"74HC04\")))\n"
                          "  (nets (net (code \"1\") (name \"/A\")\n"
                          "    (node (ref \"U1\") (pin \"1\") (pintype \"input\")))))\n";
  write_file(dir.at("d.net"), net);
  write_file(dir.at("s.txt"), "U1\n74HC04\n\n\n1\n\ninput\nA\nI7F3A\n$");
  run_result r = run_sigtable(dir, {"--import", "d.net", "s.txt"});
  EXPECT_EQ(r.err, "sigtable: kept 1 signature and 0 X pins of s.txt\n");
  EXPECT_EQ(read_file(dir.at("s.txt")), "U1\n74HC04\n\n\n1\n\ninput\nA\nI7F3A\n$");
  write_file(dir.at("b.net"), replaced(net, "/A", "/B"));
  r = run_sigtable(dir, {"--import", "b.net", "s.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(dir.at("s.txt")), "U1\n74HC04\n\n\n1\n\ninput\nA\nI7F3A\n$");
}

// An older file that cannot be read is not written over unseen.
TEST(Reimport, UnreadableOlderFileIsLeftAsItWas) {
  learned_folder dir;
  ASSERT_EQ(chmod(dir.at("board.txt").c_str(), 0200), 0);
  if (access(dir.at("board.txt").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "run as root: every file can be read";
  }
  run_result r = run_sigtable(dir, {"--import", "board.net", "board.txt"});
  EXPECT_EQ(r.err, "sigtable: cannot open board.txt: " + std::string(std::strerror(EACCES)) + "\n");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(chmod(dir.at("board.txt").c_str(), 0644), 0);
  EXPECT_EQ(read_file(dir.at("board.txt")), dir.learned);
}

} // namespace
