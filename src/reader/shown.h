// Text from a file as a terminal may be shown it: no byte of it can move the cursor, change colours or
// turn the line around. Where the text goes is left to its callers.
#ifndef SIGTABLE_SHOWN_H
#define SIGTABLE_SHOWN_H

#include <cstddef>
#include <string>

namespace sigtable::reader {

// Appends the LENGTH bytes at TEXT to OUT with each control character shown as ?: C0 and DEL, the C1
// range, UTF-8's bidirectional controls, and every byte that is no part of a whole UTF-8 character (a
// terminal that reads them one by one may take 0x9B for an escape).
void append_shown(std::string &out, const char *text, std::size_t length);

// The length of the control character that starts at byte OFFSET of the LENGTH at TEXT: 1 for C0 or DEL, that
// of its UTF-8 character for C1, a bidirectional control or the line or paragraph separator; 0 for
// none.
std::size_t control_at(const char *text, std::size_t length, std::size_t offset);

// True when the LENGTH bytes at TEXT hold a control: C0, DEL, C1 (as its UTF-8 character, or as a byte
// that an 8-bit terminal takes for it) or one of the UTF-8 characters that control_at tells.
bool holds_control(const char *text, std::size_t length);

// The same, as a string of its own.
std::string shown_text(const char *text, std::size_t length);
std::string shown_text(const std::string &text);

} // namespace sigtable::reader

#endif
