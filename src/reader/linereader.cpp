// Reads a file's lines a chunk at a time, handing each out where it stands in the chunk when it can.
#include "reader/linereader.h"

#include <cstring>

bool nextline(linereader &r, const char **text, std::size_t *len) {
  r.line.clear();
  bool any = false;
  for (;;) {
    if (r.pos == r.end) {
      r.pos = 0;
      r.end = std::fread(r.chunk.data(), 1, r.chunk.size(), r.fp);
      if (r.end == 0) {
        break;
      }
    }
    any = true;
    const char *from = r.chunk.data() + r.pos;
    const auto *lf = static_cast<const char *>(std::memchr(from, '\n', r.end - r.pos));
    if (lf == nullptr) {
      r.line.append(from, r.end - r.pos);
      r.pos = r.end;
      continue;
    }
    r.pos = static_cast<std::size_t>(lf - r.chunk.data()) + 1;
    if (r.line.empty()) {
      *text = from;
      *len = static_cast<std::size_t>(lf - from);
    } else {
      r.line.append(from, lf);
      *text = r.line.data();
      *len = r.line.size();
    }
    break;
  }
  if (!any) {
    return false;
  }
  if (r.end == 0) {
    // The last line, without an LF.
    *text = r.line.data();
    *len = r.line.size();
  }
  if (*len > 0 && (*text)[*len - 1] == '\r') {
    --*len;
  }
  return true;
}
