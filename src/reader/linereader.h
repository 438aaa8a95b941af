// The lines of a file read a chunk at a time, for the files of readings, in bounded memory whatever the
// file; what a line says is left to its reader.
#ifndef SIGTABLE_LINEREADER_H
#define SIGTABLE_LINEREADER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace sigtable::reader {

// The lines of a file, read a chunk at a time; a line is handed out where it stands in the chunk, or
// gathered in `line` when it runs over a chunk's end.
struct line_reader {
  FILE *fp;
  std::vector<char> chunk;
  std::size_t position = 0;
  std::size_t end = 0;
  std::string line;
  bool cut = false; // the line handed out last ran past LINE_LIMIT: only its start was kept
};

// Enough to make the calls to read rare against the work on each line.
constexpr std::size_t CHUNK_SIZE = std::size_t{64} << 10;

// Far more than any line of readings needs; a longer line is kept only up to here.
constexpr std::size_t LINE_LIMIT = std::size_t{64} << 10;

// The next line of READER without its LF or CR LF, as *LENGTH bytes at *TEXT, valid until the next
// call; false at the end. A line longer than LINE_LIMIT is handed out as its first LINE_LIMIT bytes with
// `cut` set, the rest of it skipped by the next call, so that a file without a line break (/dev/zero) is
// one line whose start comes at once.
bool next_line(line_reader &reader, const char **text, std::size_t *length);

} // namespace sigtable::reader

#endif
