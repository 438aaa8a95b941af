// Where the learning finds each pin's signature in a file's bytes, held against what the reader itself
// read there, on odd files made at random and by hand; and the bytes that a learning writes, read back.
#include "board/nets.h"
#include "fixtures.h"
#include "learn/learn.h"
#include "reader/fileowner.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace sigtable::reader;
using namespace sigtable::structure;
using namespace sigtable::board;
using namespace sigtable::learn;

namespace {

// The bytes that L learned, as one text.
std::string learned_bytes(const learning &l) {
  std::string out;
  put_learned(l, [&](const char *text, std::size_t len) {
    out.append(text, len);
    return true;
  });
  return out;
}

// The list and board of BYTES as the reader reads them.
struct read_board {
  std::string copy; // the bytes the memory stream reads, kept as long as the stream
  structure_owner held;
  board_record b;
  read_notes notes;
  explicit read_board(const std::string &bytes) {
    if (!bytes.empty()) {
      copy = bytes;
      held.in = file_owner(fmemopen(copy.data(), copy.size(), "r"));
      read_fault fault = READ_OK;
      read_structure(held.root, held.in.fp, &fault, &notes);
    }
    b = make_board(held.root);
  }
  read_board(const read_board &) = delete;
  read_board &operator=(const read_board &) = delete;
};

std::size_t contents_end(const std::string &bytes) {
  std::size_t mark = bytes.find('\x1a');
  return mark == std::string::npos ? bytes.size() : mark;
}

// Every pin's place in BYTES holds what the reader read: the mode character before it, and the
// signature field within it once its CR bytes are left out.
void expect_places(const std::string &bytes) {
  read_board f(bytes);
  signature_places places = find_places(f.b, {bytes.data(), bytes.size()});
  ASSERT_EQ(places.from.size(), f.b.pins.size());
  const std::size_t end = contents_end(bytes);
  EXPECT_EQ(places.end, end);
  // The file is told once, not at every pin: a long one would be printed once a pin.
  SCOPED_TRACE(testing::PrintToString(bytes));
  for (std::uint32_t p = 0; p < places.from.size(); ++p) {
    const pin &q = *f.b.pins[p];
    const signature_place at = place_of({bytes.data(), bytes.size()}, places, p);
    SCOPED_TRACE("pin " + std::to_string(p));
    if (!at.has_mode) {
      EXPECT_TRUE(q.mode == '\n' || at.from == end) << q.mode;
      continue;
    }
    ASSERT_GE(at.from, 1U);
    ASSERT_LE(at.from, at.to);
    ASSERT_LE(at.to, end);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at.from - 1]), q.mode);
    EXPECT_TRUE(at.to == end || bytes[at.to] == '\n' || bytes.compare(at.to, 2, "\r\n") == 0);
    std::string signature;
    for (std::size_t i = at.from; i < at.to; ++i) {
      if (bytes[i] != '\r') {
        signature += bytes[i];
      }
    }
    signature = signature.substr(0, SIGNATURE_LENGTH);
    signature = signature.substr(0, signature.find('\0'));
    EXPECT_EQ(signature, std::string(field_text(f.b, q.signature)));
  }
  // The places that the model's signature fields view are the same.
  const signature_places kept = keep_places(f.b, {bytes.data(), bytes.size()});
  EXPECT_EQ(std::vector<std::size_t>(kept.from.begin(), kept.from.end()),
            std::vector<std::size_t>(places.from.begin(), places.from.end()))
      << testing::PrintToString(bytes);
}

// A view of BYTES that shows one byte at a time, and none past the first LEN.
file_bytes_view trickle(const std::string &bytes, std::size_t len = std::string::npos) {
  return [&bytes, len](std::size_t at, const char **data) {
    if (at >= bytes.size() || at >= len) {
      return std::size_t{0};
    }
    *data = bytes.data() + at;
    return std::size_t{1};
  };
}

// BYTES with the signatures of PLACES cut out.
std::string without_signatures(const std::string &bytes, const signature_places &places) {
  std::string rest;
  std::size_t kept = 0;
  for (std::uint32_t p = 0; p < places.from.size(); ++p) {
    const signature_place at = place_of({bytes.data(), bytes.size()}, places, p);
    if (at.has_mode) {
      rest.append(bytes, kept, at.from - kept);
      kept = at.to;
    }
  }
  return rest + bytes.substr(kept);
}

std::size_t occurrences(const std::string &bytes, const std::string &text) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
    ++n;
  }
  return n;
}

// A reading of every net, learned into BYTES and read back: each pin with a mode holds its net's reading
// and nothing else changed, not a byte outside the signatures, not a field, not a mode.
void expect_learned(const std::string &bytes) {
  read_board before(bytes);
  learning l = start_learning(before.b, {bytes.data(), bytes.size()});
  for (std::uint32_t n = 0; n < net_count(before.b); ++n) {
    std::string reading = "U" + std::to_string(n % 1000000);
    ASSERT_TRUE(take_learned(l, before.b.net_pins[before.b.net_start[n]], reading.data(), reading.size(), 1));
  }
  std::string out = learned_bytes(l);
  read_board after(out);
  SCOPED_TRACE(testing::PrintToString(bytes) + " learned as " + testing::PrintToString(out));
  // Shown a byte at a time, as a file read again in pieces may be: the same bytes, each line's end and
  // each mark found across the pieces.
  std::string trickled;
  EXPECT_TRUE(put_learned(l, trickle(bytes), [&](const char *text, std::size_t len) {
    trickled.append(text, len);
    return true;
  }));
  EXPECT_EQ(trickled, out);
  ASSERT_EQ(after.b.pins.size(), before.b.pins.size());
  EXPECT_EQ(after.b.chips.size(), before.b.chips.size());
  for (std::uint32_t p = 0; p < before.b.pins.size(); ++p) {
    const pin &was = *before.b.pins[p];
    const pin &now = *after.b.pins[p];
    EXPECT_EQ(now.mode, was.mode);
    EXPECT_EQ(field_text(after.b, now.connections), field_text(before.b, was.connections));
    EXPECT_EQ(field_text(after.b, now.number), field_text(before.b, was.number));
    if (l.places.from[p] != NO_MODE) {
      EXPECT_EQ(std::string(field_text(after.b, now.signature)),
                "U" + std::to_string(before.b.net_of[p] % 1000000));
    } else {
      EXPECT_EQ(field_text(after.b, now.signature), field_text(before.b, was.signature));
    }
  }
  EXPECT_EQ(without_signatures(out, find_places(after.b, {out.data(), out.size()})),
            without_signatures(bytes, l.places));
  // Every line keeps its end, LF or CR LF.
  EXPECT_EQ(occurrences(out, "\n"), occurrences(bytes, "\n"));
  EXPECT_EQ(occurrences(out, "\r\n"), occurrences(bytes, "\r\n"));
}

struct odd_file {
  const char *name;
  std::string bytes;
};

void PrintTo(const odd_file &c, std::ostream *os) {
  *os << c.name;
}

const std::string CHIP = "U1\n74LS00\nNAND\nGates\n";

const std::vector<odd_file> ODD_FILES = {
    {"Plain", CHIP + "1\n1A\nIn\nU2.1\nI7F3A\n3\n1Y\nOut\nU2.1\nO\n$U2\nx\ny\nz\n1\nD\nIn\nU1.3\nI\n$"},
    {"DosLines", "U1\r\n74\r\nN\r\nG\r\n1\r\n1A\r\nIn\r\nU2.1\r\nI7F3A\r\n3\r\n1Y\r\nOut\r\nU2.1\r\nO\r\n$"},
    {"MixedLines", "U1\r\n74\nN\r\nG\n1\n1A\r\nIn\nU2.1\r\nI7F3A\n3\r\n1Y\nOut\r\nU2.1\nO0C21\r\n$"},
    {"LoneCrsInsideLines", "U\r1\n7\r4\nN\nG\n1\n1\rA\nIn\nU2.1\n\rI7F\r3A\r\r\n3\n1Y\nO\nX\nO\r\n$"},
    {"CutLines", "U1234567\n" + std::string(30, 'm') + "\nN\nG\n1\n1A\nIn\n" + std::string(250, 'c') +
                     "\nI123456789ABC\n3\n1Y\nOut\nX\nO12345678\n$"},
    {"EmptyModeLine", CHIP + "1\n1A\nIn\nX\n\n3\n1Y\nOut\nX\n\r\n5\n1\n2\n3\nB5\n$"},
    {"CtrlZTail", CHIP + "1\n1A\nIn\nX\nI7F3A\n$\x1a" + CHIP + "1\n2\n3\n4\nO55\n$"},
    {"CtrlZInsideASignature", CHIP + "1\n1A\nIn\nX\nI7F\x1a"
                                     "3A\n$"},
    {"EndsAfterTheConnections", CHIP + "1\n1A\nIn\nX\n"},
    {"EndsAfterTheMode", CHIP + "1\n1A\nIn\nX\nO"},
    {"EndsInsideTheSignature", CHIP + "1\n1A\nIn\nX\nO12"},
    {"BlanksBetweenChips", CHIP + "1\n1A\nIn\nX\nI7F3A  \n$\n\n  \nU2\n1\n2\n3\n4\na\nb\nc\nd\nO9\n$\n\n"},
    {"DollarAfterCrs", CHIP + "1\n1A\nIn\nX\nI7F3A\n\r\r$U2\nb\nc\nd\n2\n\n\n\nI1\n$"},
    {"NulBytes",
     CHIP + std::string("1\n1\0A\nIn\nX\nI7\0F3A\n\0", 19) + "2\n\n\n\n" + std::string("\0", 1) + "99\n$"},
    {"LongPinNumber", CHIP + "12345\n1A\nIn\nX\nI7F3A\n3\nb\nc\nd\nO1\n$"},
    {"ChipWithoutPins", "U1\na\nb\nc\n$U2\na\nb\nc\n1\n2\n3\n4\nO1\n$"},
    {"Empty", ""},
    {"PastTheReadersChunk",
     [] {
       std::string s = CHIP;
       for (int i = 0; i < 10000; ++i) { // some 170 kB, read in more than one piece
         s += "1\n1A\nIn\nX\n" + std::string(i % 7 == 0 ? "\r\n" : "O7F3A\r\n");
       }
       return s + "$";
     }()},
};

// A file that ends before a place to be written, cut short after it was read, is not written whole.
TEST(LearnPlaces, FileEndingBeforeASignatureIsNoLearnedFile) {
  const std::string bytes = ODD_FILES[0].bytes;
  read_board f(bytes);
  learning l = start_learning(f.b, {bytes.data(), bytes.size()});
  const std::uint32_t last = static_cast<std::uint32_t>(f.b.pins.size() - 1);
  ASSERT_TRUE(take_learned(l, last, "1234", 4, 1));
  auto ignore = [](const char * /*text*/, std::size_t /*len*/) { return true; };
  EXPECT_FALSE(put_learned(l, trickle(bytes, l.places.from[last] - 1), ignore));
  EXPECT_TRUE(put_learned(l, trickle(bytes, l.places.from[last]), ignore));
}

class Places : public testing::TestWithParam<odd_file> {};

TEST_P(Places, StandWhereTheReaderReadThem) {
  expect_places(GetParam().bytes);
}

TEST_P(Places, TakeTheReadingsAndNothingElseChanges) {
  expect_learned(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Learn, Places, testing::ValuesIn(ODD_FILES), case_name<odd_file>);

// A line of up to MOST characters drawn from what trips a reader up.
std::string odd_line(std::mt19937 &random_engine, std::size_t most) {
  static const std::string CHARS = "aZ09 .$\t\r\r\r";
  std::string line;
  std::size_t len = std::uniform_int_distribution<std::size_t>(0, most)(random_engine);
  for (std::size_t i = 0; i < len; ++i) {
    int pick = std::uniform_int_distribution<int>(0, 199)(random_engine);
    line += pick == 0 ? '\0' : pick == 1 ? '\x1a' : CHARS[static_cast<std::size_t>(pick) % CHARS.size()];
  }
  return line;
}

// A structure file of odd lines, line ends and ends: cut lines, empty mode lines, blanks, a Ctrl-Z tail,
// a file cut short anywhere.
std::string odd_structure(std::mt19937 &random_engine) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_engine); };
  std::string s;
  auto line = [&](const std::string &text) { s += text + (pick(3) == 0 ? "\r\n" : "\n"); };
  for (int c = pick(4); c > 0; --c) {
    line(odd_line(random_engine, 6));
    line(odd_line(random_engine, 17));
    line(odd_line(random_engine, 4));
    line(odd_line(random_engine, 4));
    for (int p = pick(5); p > 0; --p) {
      std::string number = odd_line(random_engine, 6);
      line(number.empty() || number[0] == '$' ? "1" + number : number);
      line(odd_line(random_engine, 3));
      line(odd_line(random_engine, 3));
      line(pick(2) == 0 ? "U1.1" : odd_line(random_engine, 5));
      int kind = pick(5);
      line(kind == 0 ? "" : kind == 1 ? "O" : std::string(1, "OIBPN"[pick(5)]) + odd_line(random_engine, 11));
    }
    s += '$';
    if (pick(4) == 0) {
      s += odd_line(random_engine, 3) + "\n";
    }
  }
  if (pick(4) == 0) {
    s += "\x1a" + odd_line(random_engine, 10);
  }
  if (pick(4) == 0 && !s.empty()) {
    s.resize(static_cast<std::size_t>(pick(static_cast<int>(s.size()))));
  }
  return s;
}

TEST(LearnPlaces, StandWhereTheReaderReadThemInOddFiles) {
  std::mt19937 random_engine(20261224);
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    std::string bytes = odd_structure(random_engine);
    expect_places(bytes);
    expect_learned(bytes);
  }
}

} // namespace
