// The signature table: one block per chip, written to a stream that is opened elsewhere.
#include "dialogue/sigtable.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Rows are put together in one buffer of the writer's own and handed to the stream a buffer at a time:
// a call into stdio per row cost more than the rows' bytes.
constexpr std::size_t ROWS = std::size_t{1} << 16;
// Room for the longest row, and for a field copied as a block of its whole capacity.
constexpr std::size_t ROW_MAX = 64;

struct rowbuffer {
  std::array<char, ROWS> bytes;
  char *at = bytes.data();
  FILE *fp = nullptr;
};

void flushrows(rowbuffer &b) {
  std::fwrite(b.bytes.data(), 1, static_cast<std::size_t>(b.at - b.bytes.data()), b.fp);
  b.at = b.bytes.data();
}

// Makes room for a row of up to ROW_MAX bytes.
inline void roomforrow(rowbuffer &b) {
  if (static_cast<std::size_t>(b.bytes.data() + b.bytes.size() - b.at) < ROW_MAX) {
    flushrows(b);
  }
}

inline void putbytes(rowbuffer &b, const char *s, std::size_t n) {
  if (static_cast<std::size_t>(b.bytes.data() + b.bytes.size() - b.at) < n) {
    flushrows(b);
    if (n > b.bytes.size()) {
      std::fwrite(s, 1, n, b.fp);
      return;
    }
  }
  std::memcpy(b.at, s, n);
  b.at += n;
}

template <std::size_t N> void putliteral(rowbuffer &b, const char (&s)[N]) {
  putbytes(b, s, N - 1);
}

// One row as "%2s" and "                  %s\n" write it: the number right-aligned in two columns,
// never cut.
inline void putrow(rowbuffer &b, const char *bytes, const pin *p) {
  static const char blanks[] = "                  ";
  const std::size_t numlen = p->pnum.len;
  const std::size_t siglen = p->psig.len;
  const std::size_t lead = numlen < 2 ? 2 - numlen : 0;
  char *r = b.at;
  std::memcpy(r, "  ", 2);
  // Each field goes as a block of a word, which the bytes after every field make readable; the bytes
  // after its length are written over next.
  std::memcpy(r + lead, bytes + p->pnum.at, 8);
  r += lead + numlen;
  std::memcpy(r, blanks, sizeof blanks - 1);
  r += sizeof blanks - 1;
  std::memcpy(r, bytes + p->psig.at, 8);
  r += siglen;
  *r++ = '\n';
  b.at = r;
}

void putrows(rowbuffer &b, const char *bytes, const pin *p, const pin *end) {
  for (; p != end; ++p) {
    roomforrow(b);
    putrow(b, bytes, p);
  }
  putliteral(b, "\n");
}

} // namespace

bool writesigtable(const structure &s, FILE *fp) {
  // Static: it cannot fail to be had, and a small thread's stack keeps its room.
  static rowbuffer b;
  b.at = b.bytes.data();
  b.fp = fp;
  // A failed write stays failed, so one look per chip stops a long table early.
  const char *bytes = s.bytes.data();
  for (std::size_t c = 0; c < s.chips.size() && std::ferror(fp) == 0; ++c) {
    const chip &p = s.chips[c];
    putliteral(b, "System chip number:  ");
    putbytes(b, bytes + p.cnumsys.at, p.cnumsys.len);
    putliteral(b, "\nChip name:           ");
    putbytes(b, bytes + p.cname.at, p.cname.len);
    putliteral(b, "\n\nPin number          Signature\n");
    putrows(b, bytes, pinsbegin(s, p), pinsend(s, p));
  }
  flushrows(b);
  return std::ferror(fp) == 0;
}
