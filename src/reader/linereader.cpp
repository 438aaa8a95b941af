// Reads a file's lines a chunk at a time, handing each out where it stands in the chunk when it can,
// and never holding more of a line than its limit.
#include "reader/linereader.h"

#include <cstring>

namespace sigtable::reader {

namespace {

// True when READER has bytes to look at, reading the next chunk when it must.
bool has_bytes(line_reader &reader) {
  if (reader.position == reader.end) {
    reader.position = 0;
    reader.end = std::fread(reader.chunk.data(), 1, reader.chunk.size(), reader.fp);
  }
  return reader.position < reader.end;
}

// Reads past the rest of a cut line and its LF.
void skip_line(line_reader &reader) {
  while (has_bytes(reader)) {
    const char *from = reader.chunk.data() + reader.position;
    const auto *line_feed = static_cast<const char *>(std::memchr(from, '\n', reader.end - reader.position));
    if (line_feed != nullptr) {
      reader.position = static_cast<std::size_t>(line_feed - reader.chunk.data()) + 1;
      return;
    }
    reader.position = reader.end;
  }
}

void drop_carriage_return(const char *text, std::size_t *length) {
  if (*length > 0 && text[*length - 1] == '\r') {
    --*length;
  }
}

} // namespace

bool next_line(line_reader &reader, const char **text, std::size_t *length) {
  if (reader.cut) {
    reader.cut = false;
    skip_line(reader);
  }
  reader.line.clear();
  bool any = false;
  while (has_bytes(reader)) {
    any = true;
    const char *from = reader.chunk.data() + reader.position;
    const auto *line_feed = static_cast<const char *>(std::memchr(from, '\n', reader.end - reader.position));
    std::size_t take =
        line_feed != nullptr ? static_cast<std::size_t>(line_feed - from) : reader.end - reader.position;
    if (reader.line.size() + take > LINE_LIMIT) {
      std::size_t room = LINE_LIMIT - reader.line.size();
      reader.line.append(from, room);
      reader.position += room;
      reader.cut = true;
      *text = reader.line.data();
      *length = reader.line.size();
      return true;
    }
    if (line_feed == nullptr) {
      reader.line.append(from, take);
      reader.position = reader.end;
      continue;
    }
    reader.position += take + 1;
    if (reader.line.empty()) {
      *text = from;
      *length = take;
    } else {
      reader.line.append(from, take);
      *text = reader.line.data();
      *length = reader.line.size();
    }
    drop_carriage_return(*text, length);
    return true;
  }
  if (!any) {
    return false;
  }
  // The last line, without an LF.
  *text = reader.line.data();
  *length = reader.line.size();
  drop_carriage_return(*text, length);
  return true;
}

} // namespace sigtable::reader
