// The structure file's bytes as the reader takes them: through a buffer of its own, filled a chunk at a
// time from the stream or from bytes read whole, up to the end of the contents.
#ifndef SIGTABLE_CHIPSOURCE_H
#define SIGTABLE_CHIPSOURCE_H

#include "reader/arena.h"
#include "reader/chipfile.h"

#include <cstddef>
#include <cstdio>
#include <vector>

// The bytes read at a time; a place in the buffer that is none.
inline constexpr std::size_t SOURCE_CHUNK = std::size_t{1} << 16;
inline constexpr std::size_t NOWHERE_IN_SOURCE = ~std::size_t{0};
// Readable bytes after the data and its closing line break: a line is scanned and a field copied in
// whole blocks of this size, never byte by byte.
inline constexpr std::size_t SOURCE_SLACK = 16;

// The structure file through a buffer of our own: a call into stdio per character cost more than all
// the rest of the reading. The buffer holds the file's bytes as they are, CR bytes included; each line
// is scanned once, where its field is read, and its CR bytes are left out as it is copied.
struct chipsource {
  FILE *fp = nullptr;
  // Or the file's bytes, read whole by the caller: taken from there as they would have been read.
  const char *mem = nullptr;
  std::size_t memsize = 0;
  std::size_t memat = 0;
  // Where the bytes of BUF stand in the file, from where reading began; of each pin, where its mode
  // character was found, when the caller asks.
  std::size_t bufstart = 0;
  bigvector<std::size_t> *modes = nullptr;
  // Bytes [pos, len) are read and not yet taken; buf[len] is a line break that is not the file's, so
  // that a scan for a line's end needs no bound; SOURCE_SLACK bytes follow it.
  std::vector<char> buf;
  std::size_t pos = 0;
  std::size_t len = 0;
  // The end of the contents, or a read error, was met: no more bytes come.
  bool ended = false;
  // Where a look ahead last found something other than a blank, so that blanks are looked at once.
  std::size_t nonblank = NOWHERE_IN_SOURCE;
  long line = 1;
  readnotes *notes = nullptr;
  // Where the records of the list live; made with its first chip.
  arena *records = nullptr;
  // A Ctrl-Z ended the contents and something other than filler follows it in the file.
  bool marktail = false;
  // What is left of the file from where reading began, when it is a regular file, else 0; the bytes
  // read of it, and the bytes of the records made of them.
  std::size_t filesize = 0;
  std::size_t readbytes = 0;
  std::size_t recordbytes = 0;
};

// Reads more bytes after those not yet taken, which stay; false when none came.
bool refill(chipsource &src);

#endif
