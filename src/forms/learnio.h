// The files of --learn: the structure file read and held, and written over whole
// or to an output, and the readings read from a file, with their notes in words.
#ifndef SIGTABLE_LEARNIO_H
#define SIGTABLE_LEARNIO_H

#include "board/board.h"
#include "forms/searchio.h"
#include "learn/learn.h"
#include "structure/chipfile.h"
#include "structure/structureowner.h"

#include <cstddef>
#include <cstdio>
#include <sys/stat.h>

namespace sigtable::forms {

// The structure file as the learning needs it: its model (its bytes held from where reading began) and
// board, and the stream it came by, open to the end so that no output is written over it by another
// name. A regular file's state is kept to tell that it still stands as it was read when the learned
// file is written.
struct learn_file {
  const char *name = nullptr;
  const char *readings = nullptr; // the readings file, when they are not typed
  bool swapped = false;           // it and the structure file look given the wrong way round
  structure::structure_owner structure;
  bool reread = false; // a regular file, whose state ST tells
  struct stat st {};
  // What the structure file's name names: the file as read, then as this run last wrote it over it.
  struct stat named {};
  bool written = false;
  board::board_record b;
};

// Opens and reads the structure file F.NAME ("-": standard input); false after saying why.
bool load_learn_file(learn_file &f);

// True when FP reads the structure file that IN read.
bool reads_structure(FILE *fp, FILE *in);

// Tells the notes of L from the last one told on, READINGS naming the file of readings (null: typed): on
// standard error, or at the CONSOLE on standard output with the walk's other lines.
void tell_learned(learn::learning &l, const learn_file &f, const char *readings, std::size_t &told,
                  bool console);

// Writes the learned bytes of L to OUTPUT, or, when OUTPUT is null, over the structure file itself:
// replaced whole, or not at all. DURABLE puts the bytes on the disk before the file takes its name.
bool write_learned(const learn::learning &l, learn_file &f, const char *output, bool durable);

// Opens the readings NAME ("-": standard input) and takes them into L, refused when OUTPUT (null: none)
// would be written over them; status 0, 1, or -1 when they could not be read at all.
int learn_readings(const char *name, const char *output, learn::learning &l, const learn_file &f);

// True when the structure file of F can be replaced whole; false after saying why not.
bool is_replaceable(const learn_file &f);

} // namespace sigtable::forms

#endif
