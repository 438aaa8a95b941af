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

// The length of a short field, which is measured here and nowhere else: its first NUL byte, found in
// one word, or its capacity when it has none.
template <std::size_t N> inline std::size_t shortfieldlength(const std::array<char, N> &field) {
  static_assert(N <= sizeof(std::uint64_t), "a short field fits a word");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint64_t word = ~std::uint64_t{0};
  std::memcpy(&word, field.data(), N);
  const std::uint64_t low = 0x0101010101010101U;
  const std::uint64_t nul = (word - low) & ~word & (low << 7);
  return nul == 0 ? N : static_cast<std::size_t>(__builtin_ctzll(nul)) / 8;
#else
  return strnlen(field.data(), N);
#endif
}

// One row as "%2s" and "                  %s\n" write it: the number right-aligned in two columns,
// never cut.
inline void putrow(rowbuffer &b, const pin *p) {
  static const char blanks[] = "                  ";
  const std::size_t numlen = shortfieldlength(p->pnum);
  const std::size_t siglen = shortfieldlength(p->psig);
  const std::size_t lead = numlen < 2 ? 2 - numlen : 0;
  char *r = b.at;
  std::memcpy(r, "  ", 2);
  // Each field goes as a block of its capacity; the bytes after its length are written over next.
  std::memcpy(r + lead, p->pnum.data(), p->pnum.size());
  r += lead + numlen;
  std::memcpy(r, blanks, sizeof blanks - 1);
  r += sizeof blanks - 1;
  std::memcpy(r, p->psig.data(), p->psig.size());
  r += siglen;
  *r++ = '\n';
  b.at = r;
}

void putrows(rowbuffer &b, const pin *p) {
  for (; p != nullptr; p = p->nextpin) {
    roomforrow(b);
    putrow(b, p);
  }
  putliteral(b, "\n");
}

} // namespace

bool writesigtable(const chip *p, FILE *fp) {
  // Static: it cannot fail to be had, and a small thread's stack keeps its room.
  static rowbuffer b;
  b.at = b.bytes.data();
  b.fp = fp;
  // A failed write stays failed, so one look per chip stops a long table early.
  for (; p != nullptr && std::ferror(fp) == 0; p = p->nextchip) {
    putliteral(b, "System chip number:  ");
    putbytes(b, p->cnumsys.data(), fieldlength(p->cnumsys));
    putliteral(b, "\nChip name:           ");
    putbytes(b, p->cname.data(), fieldlength(p->cname));
    putliteral(b, "\n\nPin number          Signature\n");
    putrows(b, p->firstpin);
  }
  flushrows(b);
  return std::ferror(fp) == 0;
}
