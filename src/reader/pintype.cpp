// KiCad's pin types read from its words, and told in the structure file's.
#include "reader/pintype.h"

#include <string>

namespace sigtable::reader {

// Packs a pin's type into one byte, the type in the low bits and the no-connect flag in the top
// one; type_words and type_mode take that byte apart again. The match is exact and case-sensitive,
// so passive+no_connect gives 5 | 0x80 = 0x85.
std::uint8_t find_type(std::string_view word) {
  constexpr std::string_view SUFFIX = "+no_connect";
  std::uint8_t flag = 0;
  // The word must be longer than the suffix, so a bare +no_connect is not stripped and ends as
  // TYPE_UNKNOWN without the flag.
  if (word.size() > SUFFIX.size() && word.substr(word.size() - SUFFIX.size()) == SUFFIX) {
    flag = TYPE_NO_CONNECT_FLAG;
    word.remove_suffix(SUFFIX.size());
  }
  struct type_word {
    const char *name;
    pin_type type;
  };
  static const type_word NAMES[] = {
      {"input", TYPE_INPUT},
      {"output", TYPE_OUTPUT},
      {"bidirectional", TYPE_BIDIRECTIONAL},
      {"BiDi", TYPE_BIDIRECTIONAL},
      {"tri_state", TYPE_TRI_STATE},
      {"3state", TYPE_TRI_STATE},
      {"passive", TYPE_PASSIVE},
      {"free", TYPE_FREE},
      {"unspecified", TYPE_UNSPECIFIED},
      {"unspc", TYPE_UNSPECIFIED},
      {"power_in", TYPE_POWER_IN},
      {"power_out", TYPE_POWER_OUT},
      {"open_collector", TYPE_OPEN_COLLECTOR},
      {"openCol", TYPE_OPEN_COLLECTOR},
      {"open_emitter", TYPE_OPEN_EMITTER},
      {"openEm", TYPE_OPEN_EMITTER},
      {"no_connect", TYPE_NO_CONNECT},
      {"NotConnected", TYPE_NO_CONNECT},
  };
  if (word.empty()) {
    return TYPE_NONE;
  }
  for (const type_word &entry : NAMES) {
    if (word == entry.name) {
      return static_cast<std::uint8_t>(entry.type | flag);
    }
  }
  // The flag is kept even here, so that type_mode still gives N for an unknown type marked
  // +no_connect.
  return static_cast<std::uint8_t>(TYPE_UNKNOWN | flag);
}

const char *type_words(std::uint8_t type) {
  // The flag is masked off first, so 0x85 reads as passive; TYPE_NONE and TYPE_UNKNOWN fall to the
  // empty string.
  switch (type & ~TYPE_NO_CONNECT_FLAG) {
  case TYPE_INPUT:
    return "input";
  case TYPE_OUTPUT:
    return "output";
  case TYPE_BIDIRECTIONAL:
    return "bidirectional";
  case TYPE_TRI_STATE:
    return "tri-state";
  case TYPE_PASSIVE:
    return "passive";
  case TYPE_FREE:
    return "free";
  case TYPE_UNSPECIFIED:
    return "unspecified";
  case TYPE_POWER_IN:
    return "power input";
  case TYPE_POWER_OUT:
    return "power output";
  case TYPE_OPEN_COLLECTOR:
    return "open collector";
  case TYPE_OPEN_EMITTER:
    return "open emitter";
  case TYPE_NO_CONNECT:
    return "not connected";
  default:
    return "";
  }
}

char type_mode(std::uint8_t type) {
  // Tested before the switch, which compares the whole byte: 0x85 would match no case there and
  // come out as a dash.
  if ((type & TYPE_NO_CONNECT_FLAG) != 0) {
    return 'N';
  }
  switch (type) {
  case TYPE_INPUT:
    return 'I';
  case TYPE_OUTPUT:
  case TYPE_TRI_STATE:
  case TYPE_OPEN_COLLECTOR:
  case TYPE_OPEN_EMITTER:
    return 'O';
  case TYPE_BIDIRECTIONAL:
    return 'B';
  case TYPE_POWER_IN:
  case TYPE_POWER_OUT:
    return 'P';
  case TYPE_NO_CONNECT:
    return 'N';
  default:
    return '-';
  }
}

// One pass over the name, in which ~{RD}/WR becomes /RD/WR.
std::string pin_name_for(std::string_view name, bool old_bars) {
  std::string shown;
  int open_overbars = 0;
  bool barred = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Comes before the old_bars test, so ~{ opens a braced bar in either notation.
    if (c == '~' && i + 1 < name.size() && name[i + 1] == '{') {
      shown += '/';
      ++open_overbars;
      ++i;
    } else if (c == '}' && open_overbars > 0) {
      // The brace that closes a bar is dropped; with no bar open, a } is copied like other text.
      --open_overbars;
    } else if (c == '~' && old_bars) {
      barred = !barred;
      // Only the ~ that switches the bar on leaves a slash.
      shown += barred ? "/" : "";
    } else {
      shown += c;
    }
  }
  return shown;
}

} // namespace sigtable::reader
