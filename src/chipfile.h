// The chip and pin records, and the reader that fills them from a structure file.
#ifndef SIGTABLE_CHIPFILE_H
#define SIGTABLE_CHIPFILE_H

#include <array>
#include <cstdint>
#include <cstdio>

struct pin {
  std::array<char, 5> pnum;
  std::array<char, 35> pname;
  std::array<char, 30> pfunc;
  std::array<char, 200> pconn;
  std::int16_t pmode;
  std::array<char, 8> psig;
  pin *nextpin;
};

struct chip {
  std::array<char, 5> cnumsys;
  std::array<char, 15> cnummfg;
  std::array<char, 35> cname;
  std::array<char, 100> cfunc;
  chip *nextchip;
  pin *firstpin;
};

// Ends a chip's pin list in the structure file.
constexpr int END_OF_PINS = '$';

// Why reading stopped short of a usable list.
enum readfault { READ_OK, READ_ERROR, READ_NOMEMORY };

// Appends every chip entry of FP to the list P, in file order, and gives back its head. Lines cut to fit
// and a file that ends inside an entry are reported on standard output. On a read error or a failed
// allocation the whole list is released, null comes back and *FAULT says why.
chip *creatstructure(chip *p, FILE *fp, readfault *fault);

// Releases a chip list with all its pins.
void releasestructure(chip *p);

#endif
