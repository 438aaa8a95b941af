// The learning of signatures into a structure file: from its bytes as read, its board and the readings
// taken, the file's new bytes and what to warn of. Where the readings come from and where the bytes go
// is left to the forms.
#ifndef SIGTABLE_LEARN_H
#define SIGTABLE_LEARN_H

#include "board/board.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sigtable::learn {

// Where a pin's mode and signature stand in the file's bytes.
struct signature_place {
  std::size_t from; // the byte after the mode character
  std::size_t to;   // the line's end: its CR LF or LF, else the end of the contents
  bool has_mode;    // the line holds a mode character; without one FROM and TO mean nothing
};

// No mode character on a pin's line.
constexpr std::size_t NO_MODE = ~std::size_t{0};

// The places of a file's signatures, as few bytes a pin as they can be kept in: each line's end is found
// again when it is needed.
struct signature_places {
  reader::huge_vector<std::size_t> from; // of each pin, the byte after its mode character, or NO_MODE
  std::size_t end = 0; // the end of the contents: the first end-of-file mark, or the end; 0 when the
                       // bytes are not held
};

enum learn_note_kind {
  LEARN_TOO_LONG, // a reading longer than a signature: not taken
  LEARN_CONTROL,  // a reading that holds a control character, which would change the line: not taken
  LEARN_NO_GATE,  // a reading of -'s alone: the analyser showed no signature, not taken
  LEARN_FOREIGN,  // a reading with a character that no analyser shows: not taken
  LEARN_CONFLICT, // a second reading of a net that differs from its first: not taken
  LEARN_NO_MODE,  // a pin of a net read whose line has no mode character: left as it is
  LEARN_CHANGED,  // a pin whose signature the reading changes
};

// Something to tell of a reading.
struct learn_note {
  learn_note_kind kind;
  // The line of the readings (LEARN_TOO_LONG to LEARN_CONFLICT; 0 when typed), or of the structure file.
  long line;
  std::uint32_t pin;   // the pin read, or the pin of the structure file
  std::string was;     // LEARN_CONFLICT: the net's first reading; LEARN_CHANGED: the pin's signature before
  std::string now;     // the reading
  long first_line = 0; // LEARN_CONFLICT: the line of the net's first reading
  std::uint32_t first_pin = board::NOWHERE_ON_BOARD; // LEARN_CONFLICT: its pin
};

// The bytes of a file, kept elsewhere; none when they are not held, but read again as they are written.
struct byte_view {
  const char *data = nullptr;
  std::size_t size = 0;
};

// The reading of a pin of mode X, its own: where it starts in the texts, its length and line.
struct cut_reading {
  std::uint32_t at;
  unsigned char length;
  long line;
};

// One learning over a board and the bytes it was read from, which both outlive it.
struct learning {
  const board::board_record *b = nullptr;
  byte_view bytes;
  signature_places places;
  // Of each net: the pin of its first reading, or none; the line of that reading; where it starts in
  // TEXTS, and its length. In huge pages, as the board's own.
  reader::huge_vector<std::uint32_t> reading_pin;
  reader::huge_vector<long> reading_line;
  reader::huge_vector<std::uint32_t> reading_start;
  reader::huge_vector<unsigned char> reading_length;
  reader::huge_vector<char> texts;                    // the nets' readings, one after another
  std::vector<bool> writes;                           // of each pin: its signature is written anew
  std::unordered_map<std::uint32_t, cut_reading> cut; // of each pin of mode X read, its reading
  std::vector<learn_note> notes;                      // what the readings so far have to tell, in their order
  std::size_t nets = 0;                               // the nets read
  std::size_t pins = 0;                               // the pins given a signature
};

// The line of the file that holds the mode and signature of pin INDEX.
long signature_line(const board::board_record &b, std::uint32_t index);

// Where the reader found each pin's mode and signature in BYTES, the whole file that B was read from:
// its lines counted as the reader counts them, up to the end-of-file mark.
signature_places find_places(const board::board_record &b, byte_view bytes);

// The places that the signatures' fields of B, read from BYTES, view there: what find_places finds,
// without a walk over the bytes unless a signature's line was mended or a mode is a NUL byte.
signature_places keep_places(const board::board_record &b, byte_view bytes);

// The place of pin P's signature in BYTES, whose places are S.
signature_place place_of(byte_view bytes, const signature_places &s, std::uint32_t p);

// A learning over B, read from BYTES, with nothing read yet; PLACES are the pins' places in BYTES.
learning start_learning(const board::board_record &b, byte_view bytes);
learning start_learning(const board::board_record &b, byte_view bytes, signature_places places);

// Takes TEXT, LENGTH bytes without blanks around them, as the reading of pin P from line LINE (0 when
// typed): every pin of its net is given it. False, with a note, when it is not taken.
bool take_learned(learning &l, std::uint32_t p, const char *text, std::size_t length, long line);

// Takes the learned bytes piece by piece, in order; false to stop.
using learned_bytes_sink = std::function<bool(const char *, std::size_t)>;

// Shows the file's bytes from the offset AT on: sets *DATA to them and gives back how many stand there,
// one at least, or 0 at the file's end or when they cannot be had, which the giver tells.
using file_bytes_view = std::function<std::size_t(std::size_t at, const char **data)>;

// Gives PUT the file's bytes, as VIEW shows them, with every reading taken written in, the rest byte for
// byte; false when PUT stopped it or the file ended before the place of a signature written.
bool put_learned(const learning &l, const file_bytes_view &view, const learned_bytes_sink &put);

// The same over the bytes that L holds.
bool put_learned(const learning &l, const learned_bytes_sink &put);

// The pins to ask for one after another: of each net that holds a pin of mode O, I or B and no pin with
// a signature (but those of mode X), its first such pin; and each pin of mode X without a signature; in
// file order.
std::vector<std::uint32_t> walk_order(const board::board_record &b);

// True when pin P of B connects to nothing: it is alone on its net, which names no point or label.
bool connects_nothing(const board::board_record &b, std::uint32_t p);

// ORDER, as walk_order gives it, with the pins that connect to nothing (but those of mode X, which the
// jig reads) moved to its end, each part in file order; gives back how many were moved.
std::size_t unconnected_last(const board::board_record &b, std::vector<std::uint32_t> &order);

} // namespace sigtable::learn

#endif
