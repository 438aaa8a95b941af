// KiCad's electrical types of a pin, in the words that its files use and in those of the structure file,
// and a pin's name as the structure file has it: what the designs, the parts library and the check
// share. Reading the files is left to them.
#ifndef SIGTABLE_PINTYPE_H
#define SIGTABLE_PINTYPE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace sigtable::reader {

// A pin's electrical type; TYPE_NO_CONNECT_FLAG is or'ed in for KiCad's +no_connect.
enum pin_type : std::uint8_t {
  TYPE_NONE,
  TYPE_INPUT,
  TYPE_OUTPUT,
  TYPE_BIDIRECTIONAL,
  TYPE_TRI_STATE,
  TYPE_PASSIVE,
  TYPE_FREE,
  TYPE_UNSPECIFIED,
  TYPE_POWER_IN,
  TYPE_POWER_OUT,
  TYPE_OPEN_COLLECTOR,
  TYPE_OPEN_EMITTER,
  TYPE_NO_CONNECT,
  TYPE_UNKNOWN, // a type of a newer KiCad: a type, but no words for it
};
constexpr std::uint8_t TYPE_NO_CONNECT_FLAG = 0x80;

// The type that KiCad's WORD names (input, power_in, ...), +no_connect and all; TYPE_UNKNOWN for a
// word of a newer KiCad.
std::uint8_t find_type(std::string_view word);

// A type in words ("power input"), and the mode character that the structure file gives a pin of it.
const char *type_words(std::uint8_t type);
char type_mode(std::uint8_t type);

// A pin's NAME as the board's drawing shows it: an overbar as / before the barred text, as a label has
// it, the rest as it stands. The bar is ~{X} from KiCad 6 on; in KiCad 5 (OLD_BARS) a ~ switches it on
// and off, so that ~CLK~ is /CLK.
std::string pin_name_for(std::string_view name, bool old_bars);

} // namespace sigtable::reader

#endif
