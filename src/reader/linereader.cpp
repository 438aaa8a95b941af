// Reads a file's lines a chunk at a time, handing each out where it stands in the chunk when it can,
// and never holding more of a line than its limit.
#include "reader/linereader.h"

#include <cstring>

namespace {

// True when R has bytes to look at, reading the next chunk when it must.
bool havebytes(linereader &r) {
  if (r.pos == r.end) {
    r.pos = 0;
    r.end = std::fread(r.chunk.data(), 1, r.chunk.size(), r.fp);
  }
  return r.pos < r.end;
}

// Reads past the rest of a cut line and its LF.
void skipline(linereader &r) {
  while (havebytes(r)) {
    const char *from = r.chunk.data() + r.pos;
    const auto *lf = static_cast<const char *>(std::memchr(from, '\n', r.end - r.pos));
    if (lf != nullptr) {
      r.pos = static_cast<std::size_t>(lf - r.chunk.data()) + 1;
      return;
    }
    r.pos = r.end;
  }
}

void dropcr(const char *text, std::size_t *len) {
  if (*len > 0 && text[*len - 1] == '\r') {
    --*len;
  }
}

} // namespace

bool nextline(linereader &r, const char **text, std::size_t *len) {
  if (r.cut) {
    r.cut = false;
    skipline(r);
  }
  r.line.clear();
  bool any = false;
  while (havebytes(r)) {
    any = true;
    const char *from = r.chunk.data() + r.pos;
    const auto *lf = static_cast<const char *>(std::memchr(from, '\n', r.end - r.pos));
    std::size_t take = lf != nullptr ? static_cast<std::size_t>(lf - from) : r.end - r.pos;
    if (r.line.size() + take > LINE_LIMIT) {
      std::size_t room = LINE_LIMIT - r.line.size();
      r.line.append(from, room);
      r.pos += room;
      r.cut = true;
      *text = r.line.data();
      *len = r.line.size();
      return true;
    }
    if (lf == nullptr) {
      r.line.append(from, take);
      r.pos = r.end;
      continue;
    }
    r.pos += take + 1;
    if (r.line.empty()) {
      *text = from;
      *len = take;
    } else {
      r.line.append(from, take);
      *text = r.line.data();
      *len = r.line.size();
    }
    dropcr(*text, len);
    return true;
  }
  if (!any) {
    return false;
  }
  // The last line, without an LF.
  *text = r.line.data();
  *len = r.line.size();
  dropcr(*text, len);
  return true;
}
