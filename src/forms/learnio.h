// The files of --learn: the structure file read with the places of its modes, and written over whole
// or to an output, and the readings read from a file, with their notes in words.
#ifndef SIGTABLE_LEARNIO_H
#define SIGTABLE_LEARNIO_H

#include "board/board.h"
#include "forms/searchio.h"
#include "learn/learn.h"
#include "reader/chipfile.h"

#include <cstddef>
#include <cstdio>
#include <sys/stat.h>

// The structure file as the learning needs it: its board, and the stream it came by, open to the end so
// that no output is written over it by another name. A regular file's bytes are read again from it as
// the learned file is written, and its state is kept to tell that they are the same; any other file's
// bytes are held whole.
struct learnfile {
  const char *name = nullptr;
  const char *readings = nullptr; // the readings file, when they are not typed
  bool swapped = false;           // it and the structure file look given the wrong way round
  FILE *in = nullptr;
  bool reread = false;
  struct stat st {};
  off_t start = 0; // where reading began in a regular file
  // What the structure file's name names: the file as read, then as this run last wrote it over it.
  struct stat named {};
  bool written = false;
  bigbuffer<char> bytes;
  bigvector<std::size_t> modes; // of each pin, where the reader found its mode character, from START
  structure root;
  board b;
  learnfile() = default;
  learnfile(const learnfile &) = delete;
  learnfile &operator=(const learnfile &) = delete;
  ~learnfile() {
    if (in != nullptr && in != stdin) {
      std::fclose(in);
    }
  }
};

// Opens and reads the structure file F.NAME ("-": standard input); false after saying why.
bool loadlearnfile(learnfile &f);

// True when FP reads the structure file that IN read.
bool readsstructure(FILE *fp, FILE *in);

// Tells the notes of L from the last one told on, READINGS naming the file of readings (null: typed): on
// standard error, or at the CONSOLE on standard output with the walk's other lines.
void telllearned(learning &l, const learnfile &f, const char *readings, std::size_t &told, bool console);

// Writes the learned bytes of L to OUTPUT, or, when OUTPUT is null, over the structure file itself:
// replaced whole, or not at all. DURABLE puts the bytes on the disk before the file takes its name.
bool writelearned(const learning &l, learnfile &f, const char *output, bool durable);

// Opens the readings NAME ("-": standard input) and takes them into L, refused when OUTPUT (null: none)
// would be written over them; status 0, 1, or -1 when they could not be read at all.
int learnreadings(const char *name, const char *output, learning &l, const learnfile &f);

// True when the structure file of F can be replaced whole; false after saying why not.
bool isreplaceable(const learnfile &f);

#endif
