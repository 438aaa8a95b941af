// The lines of a file read a chunk at a time, for the files of readings; what a line says is left to
// its reader.
#ifndef SIGTABLE_LINEREADER_H
#define SIGTABLE_LINEREADER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The lines of a file, read a chunk at a time; a line is handed out where it stands in the chunk, or
// gathered in LINE when it runs over a chunk's end.
struct linereader {
  FILE *fp;
  std::vector<char> chunk;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::string line;
};

// Enough to make the calls to read rare against the work on each line.
constexpr std::size_t CHUNK_SIZE = std::size_t{64} << 10;

// The next line of R without its LF or CR LF, as *LEN bytes at *TEXT, valid until the next call; false
// at the end.
bool nextline(linereader &r, const char **text, std::size_t *len);

#endif
