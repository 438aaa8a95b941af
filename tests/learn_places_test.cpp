// Where the learning finds each pin's signature in a file's bytes, held against what the reader itself
// read there, on odd files made at random and by hand; and the bytes that a learning writes, read back.
#include "board/nets.h"
#include "fixtures.h"
#include "learn/learn.h"
#include "structure/chipfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The bytes that L learned, as one text.
std::string learnedbytes(const learning &l) {
  std::string out;
  putlearned(l, [&](const char *text, std::size_t len) {
    out.append(text, len);
    return true;
  });
  return out;
}

// The list and board of BYTES as the reader reads them.
struct readfile {
  structure root;
  board b;
  readnotes notes;
  explicit readfile(const std::string &bytes) {
    if (!bytes.empty()) {
      std::string copy = bytes;
      FILE *fp = fmemopen(copy.data(), copy.size(), "r");
      readfault fault = READ_OK;
      creatstructure(root, fp, &fault, &notes);
      std::fclose(fp);
    }
    b = creatboard(root);
  }
  readfile(const readfile &) = delete;
  readfile &operator=(const readfile &) = delete;
};

std::size_t contentsend(const std::string &bytes) {
  std::size_t mark = bytes.find('\x1a');
  return mark == std::string::npos ? bytes.size() : mark;
}

// Every pin's place in BYTES holds what the reader read: the mode character before it, and the
// signature field within it once its CR bytes are left out.
void expectplaces(const std::string &bytes) {
  readfile f(bytes);
  sigplaces places = findplaces(f.b, {bytes.data(), bytes.size()});
  ASSERT_EQ(places.from.size(), f.b.pins.size());
  const std::size_t end = contentsend(bytes);
  EXPECT_EQ(places.end, end);
  // The file is told once, not at every pin: a long one would be printed once a pin.
  SCOPED_TRACE(testing::PrintToString(bytes));
  for (std::uint32_t p = 0; p < places.from.size(); ++p) {
    const pin &q = *f.b.pins[p];
    const sigplace at = placeof({bytes.data(), bytes.size()}, places, p);
    SCOPED_TRACE("pin " + std::to_string(p));
    if (!at.hasmode) {
      EXPECT_TRUE(q.pmode == '\n' || at.from == end) << q.pmode;
      continue;
    }
    ASSERT_GE(at.from, 1U);
    ASSERT_LE(at.from, at.to);
    ASSERT_LE(at.to, end);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at.from - 1]), q.pmode);
    EXPECT_TRUE(at.to == end || bytes[at.to] == '\n' || bytes.compare(at.to, 2, "\r\n") == 0);
    std::string sig;
    for (std::size_t i = at.from; i < at.to; ++i) {
      if (bytes[i] != '\r') {
        sig += bytes[i];
      }
    }
    sig = sig.substr(0, SIGNATURE_LENGTH);
    sig = sig.substr(0, sig.find('\0'));
    EXPECT_EQ(sig, std::string(fieldtext(f.b, q.psig)));
  }
  // The places that the model's signature fields view are the same.
  const sigplaces kept = keepplaces(f.b, {bytes.data(), bytes.size()});
  EXPECT_EQ(std::vector<std::size_t>(kept.from.begin(), kept.from.end()),
            std::vector<std::size_t>(places.from.begin(), places.from.end()))
      << testing::PrintToString(bytes);
}

// A view of BYTES that shows one byte at a time, and none past the first LEN.
learnview trickle(const std::string &bytes, std::size_t len = std::string::npos) {
  return [&bytes, len](std::size_t at, const char **data) {
    if (at >= bytes.size() || at >= len) {
      return std::size_t{0};
    }
    *data = bytes.data() + at;
    return std::size_t{1};
  };
}

// BYTES with the signatures of PLACES cut out.
std::string withoutsignatures(const std::string &bytes, const sigplaces &places) {
  std::string rest;
  std::size_t kept = 0;
  for (std::uint32_t p = 0; p < places.from.size(); ++p) {
    const sigplace at = placeof({bytes.data(), bytes.size()}, places, p);
    if (at.hasmode) {
      rest.append(bytes, kept, at.from - kept);
      kept = at.to;
    }
  }
  return rest + bytes.substr(kept);
}

std::size_t countof(const std::string &bytes, const std::string &text) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
    ++n;
  }
  return n;
}

// A reading of every net, learned into BYTES and read back: each pin with a mode holds its net's reading
// and nothing else changed, not a byte outside the signatures, not a field, not a mode.
void expectlearned(const std::string &bytes) {
  readfile before(bytes);
  learning l = startlearning(before.b, {bytes.data(), bytes.size()});
  for (std::uint32_t n = 0; n < netcount(before.b); ++n) {
    std::string reading = "U" + std::to_string(n % 1000000);
    ASSERT_TRUE(takelearned(l, before.b.netpins[before.b.netstart[n]], reading.data(), reading.size(), 1));
  }
  std::string out = learnedbytes(l);
  readfile after(out);
  SCOPED_TRACE(testing::PrintToString(bytes) + " learned as " + testing::PrintToString(out));
  // Shown a byte at a time, as a file read again in pieces may be: the same bytes, each line's end and
  // each mark found across the pieces.
  std::string trickled;
  EXPECT_TRUE(putlearned(l, trickle(bytes), [&](const char *text, std::size_t len) {
    trickled.append(text, len);
    return true;
  }));
  EXPECT_EQ(trickled, out);
  ASSERT_EQ(after.b.pins.size(), before.b.pins.size());
  EXPECT_EQ(after.b.chips.size(), before.b.chips.size());
  for (std::uint32_t p = 0; p < before.b.pins.size(); ++p) {
    const pin &was = *before.b.pins[p];
    const pin &now = *after.b.pins[p];
    EXPECT_EQ(now.pmode, was.pmode);
    EXPECT_EQ(fieldtext(after.b, now.pconn), fieldtext(before.b, was.pconn));
    EXPECT_EQ(fieldtext(after.b, now.pnum), fieldtext(before.b, was.pnum));
    if (l.places.from[p] != NO_MODE) {
      EXPECT_EQ(std::string(fieldtext(after.b, now.psig)), "U" + std::to_string(before.b.netof[p] % 1000000));
    } else {
      EXPECT_EQ(fieldtext(after.b, now.psig), fieldtext(before.b, was.psig));
    }
  }
  EXPECT_EQ(withoutsignatures(out, findplaces(after.b, {out.data(), out.size()})),
            withoutsignatures(bytes, l.places));
  // Every line keeps its end, LF or CR LF.
  EXPECT_EQ(countof(out, "\n"), countof(bytes, "\n"));
  EXPECT_EQ(countof(out, "\r\n"), countof(bytes, "\r\n"));
}

struct oddfile {
  const char *name;
  std::string bytes;
};

void PrintTo(const oddfile &c, std::ostream *os) {
  *os << c.name;
}

const std::string CHIP = "U1\n74LS00\nNAND\nGates\n";

const std::vector<oddfile> oddfiles = {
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
  const std::string bytes = oddfiles[0].bytes;
  readfile f(bytes);
  learning l = startlearning(f.b, {bytes.data(), bytes.size()});
  const std::uint32_t last = static_cast<std::uint32_t>(f.b.pins.size() - 1);
  ASSERT_TRUE(takelearned(l, last, "1234", 4, 1));
  auto ignore = [](const char * /*text*/, std::size_t /*len*/) { return true; };
  EXPECT_FALSE(putlearned(l, trickle(bytes, l.places.from[last] - 1), ignore));
  EXPECT_TRUE(putlearned(l, trickle(bytes, l.places.from[last]), ignore));
}

class Places : public testing::TestWithParam<oddfile> {};

TEST_P(Places, StandWhereTheReaderReadThem) {
  expectplaces(GetParam().bytes);
}

TEST_P(Places, TakeTheReadingsAndNothingElseChanges) {
  expectlearned(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Learn, Places, testing::ValuesIn(oddfiles), casename<oddfile>);

// A line of up to MOST characters drawn from what trips a reader up.
std::string oddline(std::mt19937 &rng, std::size_t most) {
  static const std::string chars = "aZ09 .$\t\r\r\r";
  std::string line;
  std::size_t len = std::uniform_int_distribution<std::size_t>(0, most)(rng);
  for (std::size_t i = 0; i < len; ++i) {
    int pick = std::uniform_int_distribution<int>(0, 199)(rng);
    line += pick == 0 ? '\0' : pick == 1 ? '\x1a' : chars[static_cast<std::size_t>(pick) % chars.size()];
  }
  return line;
}

// A structure file of odd lines, line ends and ends: cut lines, empty mode lines, blanks, a Ctrl-Z tail,
// a file cut short anywhere.
std::string oddstructure(std::mt19937 &rng) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::string s;
  auto line = [&](const std::string &text) { s += text + (pick(3) == 0 ? "\r\n" : "\n"); };
  for (int c = pick(4); c > 0; --c) {
    line(oddline(rng, 6));
    line(oddline(rng, 17));
    line(oddline(rng, 4));
    line(oddline(rng, 4));
    for (int p = pick(5); p > 0; --p) {
      std::string number = oddline(rng, 6);
      line(number.empty() || number[0] == '$' ? "1" + number : number);
      line(oddline(rng, 3));
      line(oddline(rng, 3));
      line(pick(2) == 0 ? "U1.1" : oddline(rng, 5));
      int kind = pick(5);
      line(kind == 0 ? "" : kind == 1 ? "O" : std::string(1, "OIBPN"[pick(5)]) + oddline(rng, 11));
    }
    s += '$';
    if (pick(4) == 0) {
      s += oddline(rng, 3) + "\n";
    }
  }
  if (pick(4) == 0) {
    s += "\x1a" + oddline(rng, 10);
  }
  if (pick(4) == 0 && !s.empty()) {
    s.resize(static_cast<std::size_t>(pick(static_cast<int>(s.size()))));
  }
  return s;
}

TEST(LearnPlaces, StandWhereTheReaderReadThemInOddFiles) {
  std::mt19937 rng(20261224);
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    std::string bytes = oddstructure(rng);
    expectplaces(bytes);
    expectlearned(bytes);
  }
}

} // namespace
