// Reads a file's lines a chunk at a time, handing each out where it stands in the chunk when it can,
// and never holding more of a line than its limit.
#include "reader/linereader.h"

#include <cstring>

namespace sigtable::reader {

namespace {

// True when R has bytes to look at, reading the next chunk when it must.
bool has_bytes(line_reader &r) {
  if (r.position == r.end) {
    r.position = 0;
    r.end = std::fread(r.chunk.data(), 1, r.chunk.size(), r.fp);
  }
  return r.position < r.end;
}

// Reads past the rest of a cut line and its LF.
void skip_line(line_reader &r) {
  while (has_bytes(r)) {
    const char *from = r.chunk.data() + r.position;
    const auto *line_feed = static_cast<const char *>(std::memchr(from, '\n', r.end - r.position));
    if (line_feed != nullptr) {
      r.position = static_cast<std::size_t>(line_feed - r.chunk.data()) + 1;
      return;
    }
    r.position = r.end;
  }
}

void drop_carriage_return(const char *text, std::size_t *len) {
  if (*len > 0 && text[*len - 1] == '\r') {
    --*len;
  }
}

} // namespace

bool next_line(line_reader &r, const char **text, std::size_t *len) {
  if (r.cut) {
    r.cut = false;
    skip_line(r);
  }
  r.line.clear();
  bool any = false;
  while (has_bytes(r)) {
    any = true;
    const char *from = r.chunk.data() + r.position;
    const auto *line_feed = static_cast<const char *>(std::memchr(from, '\n', r.end - r.position));
    std::size_t take = line_feed != nullptr ? static_cast<std::size_t>(line_feed - from) : r.end - r.position;
    if (r.line.size() + take > LINE_LIMIT) {
      std::size_t room = LINE_LIMIT - r.line.size();
      r.line.append(from, room);
      r.position += room;
      r.cut = true;
      *text = r.line.data();
      *len = r.line.size();
      return true;
    }
    if (line_feed == nullptr) {
      r.line.append(from, take);
      r.position = r.end;
      continue;
    }
    r.position += take + 1;
    if (r.line.empty()) {
      *text = from;
      *len = take;
    } else {
      r.line.append(from, take);
      *text = r.line.data();
      *len = r.line.size();
    }
    drop_carriage_return(*text, len);
    return true;
  }
  if (!any) {
    return false;
  }
  // The last line, without an LF.
  *text = r.line.data();
  *len = r.line.size();
  drop_carriage_return(*text, len);
  return true;
}

} // namespace sigtable::reader
