// The signature table: one block per chip, written to a stream that is opened elsewhere.
#include "dialogue/sigtable.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace sigtable::dialogue {

using namespace sigtable::structure;

namespace {

// Rows are put together in one buffer of the writer's own and handed to the stream a buffer at a time:
// a call into stdio per row cost more than the rows' bytes.
constexpr std::size_t ROWS = std::size_t{1} << 16;
// Room for the longest row, and for a field copied as a block of its whole capacity.
constexpr std::size_t ROW_MAX = 64;

struct row_buffer {
  std::array<char, ROWS> bytes;
  char *at = bytes.data();
  FILE *fp = nullptr;
};

void flush_rows(row_buffer &b) {
  std::fwrite(b.bytes.data(), 1, static_cast<std::size_t>(b.at - b.bytes.data()), b.fp);
  b.at = b.bytes.data();
}

// Makes room for a row of up to ROW_MAX bytes.
inline void make_room_for_row(row_buffer &b) {
  if (static_cast<std::size_t>(b.bytes.data() + b.bytes.size() - b.at) < ROW_MAX) {
    flush_rows(b);
  }
}

inline void put_bytes(row_buffer &b, const char *s, std::size_t n) {
  if (static_cast<std::size_t>(b.bytes.data() + b.bytes.size() - b.at) < n) {
    flush_rows(b);
    if (n > b.bytes.size()) {
      std::fwrite(s, 1, n, b.fp);
      return;
    }
  }
  std::memcpy(b.at, s, n);
  b.at += n;
}

template <std::size_t N> void put_literal(row_buffer &b, const char (&s)[N]) {
  put_bytes(b, s, N - 1);
}

// One row as "%2s" and "                  %s\n" write it: the number right-aligned in two columns,
// never cut.
inline void put_row(row_buffer &b, const char *bytes, const pin *p) {
  static const char BLANKS[] = "                  ";
  const std::size_t number_length = p->number.length;
  const std::size_t signature_length = p->signature.length;
  const std::size_t lead = number_length < 2 ? 2 - number_length : 0;
  char *r = b.at;
  std::memcpy(r, "  ", 2);
  // Each field is copied as one block of 8 bytes, which is safe because the model keeps readable bytes
  // after every field; what the block brings past the field's length is written over next.
  std::memcpy(r + lead, bytes + p->number.at, 8);
  r += lead + number_length;
  std::memcpy(r, BLANKS, sizeof BLANKS - 1);
  r += sizeof BLANKS - 1;
  std::memcpy(r, bytes + p->signature.at, 8);
  r += signature_length;
  *r++ = '\n';
  b.at = r;
}

void put_rows(row_buffer &b, const char *bytes, const pin *p, const pin *end) {
  for (; p != end; ++p) {
    make_room_for_row(b);
    put_row(b, bytes, p);
  }
  put_literal(b, "\n");
}

} // namespace

bool write_signature_table(const structure_file &model, FILE *fp) {
  // Static, so that it cannot fail to be allocated and takes no room on a small thread's stack.
  static row_buffer b;
  b.at = b.bytes.data();
  b.fp = fp;
  // A failed write stays failed, so one look per chip stops a long table early.
  const char *bytes = model.bytes.data();
  for (std::size_t k = 0; k < model.chips.size() && std::ferror(fp) == 0; ++k) {
    const chip &c = model.chips[k];
    put_literal(b, "System chip number:  ");
    put_bytes(b, bytes + c.system_number.at, c.system_number.length);
    put_literal(b, "\nChip name:           ");
    put_bytes(b, bytes + c.name.at, c.name.length);
    put_literal(b, "\n\nPin number          Signature\n");
    put_rows(b, bytes, pins_begin(model, c), pins_end(model, c));
  }
  flush_rows(b);
  return std::ferror(fp) == 0;
}

} // namespace sigtable::dialogue
