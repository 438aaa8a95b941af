// Guided fault finding: which pin of a faulty board to probe next, and which chip the readings point at.
//
// A reading belongs to the pin it was taken at, and is judged by that pin's signature; a pin without a
// reading of its own takes its net's first one, so that a net is read once but at its driver, and a
// chip's inputs at the chip. The search reads the set-up's power pin first, then a given pin, then the
// board's outputs and the outputs inside the board nearest its inputs first, or, on a board in
// free-run, from the chip whose pins the set-up cuts; it follows a wrong one back to its net's driver,
// which it reads too: a right driver means an open between the two, a wrong one that its chip is
// examined, its enables read first and a wrong one followed at once, then its other inputs, and a
// wrong input followed further back; a wrong bus is examined by its drivers' selects. It ends when a
// chip has right inputs and a wrong output, a bus's drivers all have right selects, a wrong signal
// comes from outside the board, or every wrong input leads round a loop of chips already looked at;
// before it names a chip, a point outside or a bus, it reads the pins next to the wrong net on the
// packages for a bridge. It knows nothing of where the readings come from: the caller asks next_pin,
// reads that pin somehow, and hands the reading to take_reading, until next_pin has no pin to ask; or
// hands it readings taken beforehand with take_reading_at.
#ifndef SIGTABLE_PROBE_H
#define SIGTABLE_PROBE_H

#include "find/search.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sigtable::find {

// True when the LEN bytes at TEXT, without blanks around them, are Q's signature, capitals and small
// letters alike. A pin without a signature reads right whatever it reads.
bool reads_right(const board::board_record &b, const structure::pin &q, const char *text, std::size_t len);

// True when the LEN bytes at TEXT are pin INDEX's signature byte for byte, as most readings are: told
// from the board's packed signatures, without a look at the pin's record.
bool reads_exactly(const board::board_record &b, std::uint32_t index, const char *text, std::size_t len);

// True when pin INDEX is one of the board's outputs: mode O, with a signature, on a net that leaves the
// board and that no input or bus pin reads.
bool is_board_output(const search_state &s, std::uint32_t index);

// A search over B, which must outlive it. START is the pin read first, or NOWHERE_ON_BOARD.
search_state start_search(const board::board_record &b, std::uint32_t start);

// The pin whose reading the search needs next; NOWHERE_ON_BOARD when S.verdict is found. The same pin
// comes back until take_reading has its reading.
std::uint32_t next_pin(search_state &s);

// The reading of the pin that next_pin gave, LEN bytes at TEXT; only blanks or nothing is no reading.
// Gives back what the pin now counts as. A reading of -'s alone ends the search (VERDICT_NOGATE); one
// with a character that no analyser shows is none, and the pin stays unread.
net_state take_reading(search_state &s, const char *text, std::size_t len);

// The reading LEN bytes at TEXT taken at pin INDEX, whether asked or not; a pin's first reading stands.
// One at a pin without a signature is right, and leaves the pin and its net unread.
net_state take_reading_at(search_state &s, std::uint32_t index, const char *text, std::size_t len);

// The pin whose reading pin INDEX counts by: its own, else its net's first; NOWHERE_ON_BOARD for none.
std::uint32_t reading_pin(const search_state &s, std::uint32_t index);

// The reading taken at pin INDEX, without the blanks around it.
std::string reading_text(const search_state &s, std::uint32_t index);

// A chip by its system number; a pin's expected signature; without the blanks around them.
std::string chip_label(const board::board_record &b, std::uint32_t chip);
std::string pin_signature(const board::board_record &b, std::uint32_t index);

// A pin as SYSTEMNUMBER.PINNUMBER, and with its name in parentheses when it has one.
std::string pin_label(const board::board_record &b, std::uint32_t index);
std::string pin_with_name(const board::board_record &b, std::uint32_t index);

// The outputs and bus pins that were asked for and given no reading, in file order.
std::vector<std::uint32_t> unread_outputs(const search_state &s);

// The verdict line and a few lines that say why, without line breaks; for VERDICT_NOOUTPUT without a
// pin to start at none, as only the caller knows how a search is started.
std::vector<std::string> verdict_lines(const search_state &s);

} // namespace sigtable::find

#endif
