// The structure file as one model: its bytes held once, and each chip and pin a small record of views
// into them; the reader that makes it. What the records are used for is left to the rest of the program.
#ifndef SIGTABLE_CHIPFILE_H
#define SIGTABLE_CHIPFILE_H

#include "reader/hugepages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace sigtable::structure {

// The characters that each field keeps of its line; the rest of a longer line is dropped, and noted.
constexpr std::size_t PIN_NUMBER_ROOM = 4;
constexpr std::size_t PIN_NAME_ROOM = 34;
constexpr std::size_t PIN_FUNCTION_ROOM = 29;
constexpr std::size_t PIN_CONNECTIONS_ROOM = 199;
constexpr std::size_t PIN_SIGNATURE_ROOM = 7;
constexpr std::size_t CHIP_SYSTEM_NUMBER_ROOM = 4;
constexpr std::size_t CHIP_MAKER_NUMBER_ROOM = 14;
constexpr std::size_t CHIP_NAME_ROOM = 34;
constexpr std::size_t CHIP_FUNCTION_ROOM = 99;

// The longest a signature can be, and so the longest reading compared with one.
constexpr std::size_t SIGNATURE_LENGTH = PIN_SIGNATURE_ROOM;

// A field that keeps N characters of its line: where its text stands in the model's bytes, and how
// long it is, up to the first NUL byte. Packed, so that a pin of five takes 26 bytes, not 48.
template <std::size_t N> struct __attribute__((packed)) field {
  static constexpr std::size_t CAPACITY = N;
  std::uint32_t at;
  std::uint8_t length;
};
static_assert(PIN_CONNECTIONS_ROOM <= UINT8_MAX, "a field's length fits its byte");

struct pin {
  field<PIN_NUMBER_ROOM> number;
  field<PIN_NAME_ROOM> name;
  field<PIN_FUNCTION_ROOM> function;
  field<PIN_CONNECTIONS_ROOM> connections;
  field<PIN_SIGNATURE_ROOM> signature;
  // The mode character as read, 0..255: '\n' when its line is empty, 0 when the file ends first (or
  // when it is a NUL byte).
  std::uint8_t mode;
};
static_assert(sizeof(pin) == 26, "a pin is its views and its mode");

struct chip {
  field<CHIP_SYSTEM_NUMBER_ROOM> system_number;
  field<CHIP_MAKER_NUMBER_ROOM> maker_number;
  field<CHIP_NAME_ROOM> name;
  field<CHIP_FUNCTION_ROOM> function;
  std::uint32_t first_pin; // the index of its first pin in the model's pins
  std::uint32_t pin_count;
};

// The structure file as read. `bytes` holds the file's bytes from where reading began (`size` of them),
// followed by a mended copy of each of the few lines whose kept characters are not contiguous in the
// file (a stray CR inside them). Every field is a view into `bytes`, and at least 16 readable bytes
// follow each field, so that a short one can be copied as one block. The contents end at `end`: the
// first end-of-file mark, or `size`.
struct structure_file {
  reader::huge_buffer<char> bytes;
  std::size_t size = 0;
  std::size_t end = 0;
  reader::huge_buffer<chip> chips;
  reader::huge_buffer<pin> pins;
};

// The text of field F of MODEL, up to its first NUL byte.
template <std::size_t N> std::string_view field_text(const structure_file &model, field<N> f) {
  return {model.bytes.data() + f.at, f.length};
}

// The first pin of chip C of MODEL, and the place after its last.
inline const pin *pins_begin(const structure_file &model, const chip &c) {
  return model.pins.data() + c.first_pin;
}
inline const pin *pins_end(const structure_file &model, const chip &c) {
  return model.pins.data() + c.first_pin + c.pin_count;
}

// In capitals, as the C locale has them: only the small letters change.
inline unsigned char capital(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// A decimal digit, and a letter of the C locale.
inline bool is_digit_byte(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_letter_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A blank or a tab: what may stand around a signature, a reading or an item.
inline bool is_blank_byte(char c) {
  return c == ' ' || c == '\t';
}

// The LENGTH bytes at TEXT without the blanks around them.
inline void trim_blanks(const char *&text, std::size_t &length) {
  while (length > 0 && is_blank_byte(text[0])) {
    ++text;
    --length;
  }
  while (length > 0 && is_blank_byte(text[length - 1])) {
    --length;
  }
}

// The text of field F of MODEL without the blanks around it.
template <std::size_t N> std::string_view field_view(const structure_file &model, field<N> f) {
  const char *text = model.bytes.data() + f.at;
  std::size_t length = f.length;
  trim_blanks(text, length);
  return {text, length};
}

// DOS's end-of-file mark: the structure file's contents end at it.
constexpr int CONTROL_Z = 0x1A;

// Ends a chip's pin list in the structure file.
constexpr int END_OF_PINS = '$';

// Why reading stopped short of a usable list.
enum read_fault { READ_OK, READ_ERROR, READ_NO_MEMORY };

// A line of the structure file that was longer than its field.
struct cut_line {
  long line; // its number, from 1
  int kept;  // the characters that its field kept
};

// What the reader mended while reading, for the caller to tell in its own words.
struct read_notes {
  std::size_t cut_limit = ~std::size_t{0}; // how many cut lines are listed; the rest are only counted
  std::vector<cut_line> cut;               // the cut lines in file order, up to cut_limit of them
  long lines_cut = 0;                      // every cut line
  bool ends_inside = false;                // the file ended inside an entry, which was kept as far as read
  // The line that holds the first Ctrl-Z when anything but Ctrl-Z, NUL, blanks, tabs and line ends
  // follows it, so that what follows was not read (a second file joined on, most often); 0 otherwise.
  long mark_line = 0;
  // Set by the caller to refuse KiCad files: a file that begins, past blanks and a byte order mark, with
  // ( and one of KiCad's first words (export, kicad_pcb, kicad_sch, ...) is a KiCad design, not a
  // structure file, and is not read; is_kicad_design tells that it was one.
  bool refuse_kicad_designs = false;
  bool is_kicad_design = false;
};

// Reads FP from where it stands to its end into MODEL, every chip entry in file order; what was mended
// on the way goes to *NOTES. False on a read error or when memory ran out (a file of 4 GiB or more among
// it), with MODEL emptied, *FAULT saying why and errno telling the read error.
bool read_structure(structure_file &model, FILE *fp, read_fault *fault, read_notes *notes);

// The same for the SIZE bytes at BYTES, copied into MODEL; they are read exactly as from a stream,
// except that there is no read error.
bool read_structure_bytes(structure_file &model, const char *bytes, std::size_t size, read_fault *fault,
                          read_notes *notes);

// True when the field F of MODEL views the file's bytes themselves, not a mended copy of its line.
template <std::size_t N> bool is_in_file(const structure_file &model, field<N> f) {
  return f.at <= model.size;
}

} // namespace sigtable::structure

#endif
