// The chip and pin records, and the reader that fills them from a structure file.
#ifndef SIGTABLE_CHIPFILE_H
#define SIGTABLE_CHIPFILE_H

#include "reader/hugeroom.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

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

// The most characters that a signature, and so a reading judged by it, has: what its field holds
// before the terminator.
constexpr std::size_t SIGNATURE_LENGTH = std::tuple_size<decltype(pin::psig)>::value - 1;

// The text of a record's FIELD: up to its terminator, or all of it when it has none.
template <std::size_t N> std::size_t fieldlength(const std::array<char, N> &field) {
  return strnlen(field.data(), N);
}

// In capitals, as the C locale has them: only the small letters change.
inline unsigned char capital(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// A decimal digit, and a letter of the C locale.
inline bool isdigitbyte(char c) {
  return c >= '0' && c <= '9';
}
inline bool isletterbyte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A blank or a tab: what may stand around a signature, a reading or an item.
inline bool isblankbyte(char c) {
  return c == ' ' || c == '\t';
}

// The LEN bytes at TEXT without the blanks around them.
inline void trimblanks(const char *&text, std::size_t &len) {
  while (len > 0 && isblankbyte(text[0])) {
    ++text;
    --len;
  }
  while (len > 0 && isblankbyte(text[len - 1])) {
    --len;
  }
}

// The text of a record's FIELD without the blanks around it.
template <std::size_t N> std::string_view fieldview(const std::array<char, N> &field) {
  const char *text = field.data();
  std::size_t len = fieldlength(field);
  trimblanks(text, len);
  return {text, len};
}

// DOS's end-of-file mark: the structure file's contents end at it.
constexpr int CTRL_Z = 0x1A;

// Ends a chip's pin list in the structure file.
constexpr int END_OF_PINS = '$';

// Why reading stopped short of a usable list.
enum readfault { READ_OK, READ_ERROR, READ_NOMEMORY };

// A line of the structure file that was longer than its field.
struct cutline {
  long line; // its number, from 1
  int kept;  // the characters that its field kept
};

// What the reader mended while reading, for the caller to tell in its own words.
struct readnotes {
  std::size_t cutlimit = ~std::size_t{0}; // how many cut lines are listed; the rest are only counted
  std::vector<cutline> cut;               // the cut lines in file order, up to CUTLIMIT of them
  long toolong = 0;                       // every cut line
  bool endsinside = false;                // the file ended inside an entry, which was kept as far as read
  // The line that holds the first Ctrl-Z when anything but Ctrl-Z, NUL, blanks, tabs and line ends
  // follows it, so that what follows was not read (a second file joined on, most often); 0 otherwise.
  long markline = 0;
  // Asked: a file that begins, past blanks and a byte order mark, with ( and one of KiCad's first words
  // (export, kicad_pcb, kicad_sch, ...) is no structure file but a KiCad design, and is not read; LIST
  // tells that it was one.
  bool refuselists = false;
  bool list = false;
};

// No mode character on a pin's line: it is empty, or the file ends before it.
constexpr std::size_t NO_MODE_BYTE = ~std::size_t{0};

// Appends every chip entry of FP to the list P, in file order, and gives back its head; what was mended
// on the way goes to *NOTES. On a read error or a failed allocation the whole list is released, null
// comes back, *FAULT says why and errno tells the read error. Unless MODES is null, it is given of each
// pin read, in file order, the offset from where reading began of the byte after its mode character, or
// NO_MODE_BYTE, for a caller that goes back to the file's bytes.
chip *creatstructure(chip *p, FILE *fp, readfault *fault, readnotes *notes,
                     bigvector<std::size_t> *modes = nullptr);

// The same for the SIZE bytes at BYTES, a file already read whole, so that it is not read again; they
// are taken as the stream would give them, and never a read error. MODES are offsets in BYTES.
chip *creatstructurebytes(chip *p, const char *bytes, std::size_t size, readfault *fault, readnotes *notes,
                          bigvector<std::size_t> *modes = nullptr);

// Releases a chip list that creatstructure gave back, every record at once: each such list keeps its
// records in blocks of its own. A list built otherwise is neither released here nor appended to there.
void releasestructure(chip *p);

#endif
