// Guided fault finding: which pin of a faulty board to probe next, and which chip the readings point at.
//
// Each reading belongs to the pin it was taken at and is judged by that pin's signature. A pin without
// a reading of its own goes by its net's first, so that a net is read once, except at its driver and
// at the inputs of a chip under examination.
//
// The search reads the set-up's power pin first, then the pin it was given, then the board's outputs,
// then the outputs inside the board, nearest the board's inputs first (on a board in free-run, from
// the chip whose pins the set-up cuts). A wrong pin is followed back to its net's driver, which is read
// too: if the driver reads right, there is an open between the two; if not, its chip is examined. The
// inputs that enable the chip are read first and a wrong one followed at once, then its other inputs,
// and a wrong one followed further back. A wrong bus is examined through its drivers' selects.
//
// The search ends when a chip has right inputs and a wrong output, when a bus's drivers all have right
// selects, when a wrong signal comes from outside the board, or when every wrong input leads round a
// loop of chips already examined. Before it names a chip, a point outside or a bus, it reads the pins
// beside the wrong net on the packages, for a bridge.
//
// It knows nothing of where readings come from: the caller asks next_pin, reads that pin somehow and
// hands the reading to take_reading, until next_pin has no pin to ask; or it hands over readings taken
// beforehand with take_reading_at.
#ifndef SIGTABLE_PROBE_H
#define SIGTABLE_PROBE_H

#include "find/search.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigtable::find {

// True when pin INDEX is one of the board's outputs: mode O, with a signature, on a net that leaves the
// board and that no input or bus pin reads.
bool is_board_output(const search_state &s, std::uint32_t index);

// A new search over B, which must outlive it. START is the pin to read first, or NOWHERE_ON_BOARD.
search_state start_search(const board::board_record &b, std::uint32_t start);

// The pin whose reading the search needs next; NOWHERE_ON_BOARD when S.verdict.kind is found. The same pin
// comes back until take_reading has its reading.
std::uint32_t next_pin(search_state &s);

// The reading of the pin that next_pin gave, LENGTH bytes at TEXT; only blanks or nothing is no reading.
// Gives back what the pin now counts as. A reading of -'s alone ends the search (VERDICT_NO_GATE); one
// with a character that no analyser shows is none, and the pin stays unread.
net_state take_reading(search_state &s, const char *text, std::size_t length);

// The reading LENGTH bytes at TEXT taken at pin INDEX, whether asked or not; a pin's first reading stands.
// One at a pin without a signature is right, and leaves the pin and its net unread.
net_state take_reading_at(search_state &s, std::uint32_t index, const char *text, std::size_t length);

// The pin whose reading pin INDEX counts by: its own, else its net's first; NOWHERE_ON_BOARD for none.
std::uint32_t reading_pin(const search_state &s, std::uint32_t index);

// The outputs and bus pins that were asked for and given no reading, in file order.
std::vector<std::uint32_t> unread_outputs(const search_state &s);

// What the search knows of a pin, asked by every step and by the verdict.

// True when pin INDEX counts as an input of its chip, the chip examined for its wrong output OUTPUT: a
// pin with a signature of mode I, or of mode B on a net that an output drives. The examinations, the
// loop and the verdict's reasons all ask this one question, so that they agree.
bool is_input_for(const search_state &s, std::uint32_t index, std::uint32_t output);

// True when pin INDEX is a bus pin that drives its net with the others: one of a net without an output.
bool is_bus_driver(const search_state &s, std::uint32_t index);

// What is known of pin INDEX, a net_state: by its own reading, else by its net's first, unless the
// net read right at one pin and wrong at another.
unsigned char state_at(const search_state &s, std::uint32_t index);

// True when no input of the chip of pin OUTPUT that counts for OUTPUT reads wrong.
bool inputs_right(const search_state &s, std::uint32_t output);

// True when INDEX is a pin of chip C.
bool is_pin_of_chip(const board::board_record &b, std::uint32_t index, std::uint32_t c);

// The steps of the search that probebus and probeneighbours take up too.

// Asks for pin INDEX's reading; gives it back.
std::uint32_t ask(search_state &s, std::uint32_t index);

// Ends the search with the verdict KIND: CHIP the suspect, PIN the wrong pin.
void set_verdict(search_state &s, verdict_kind kind, std::uint32_t chip, std::uint32_t pin);

// Holds the verdict KIND (VERDICT_CHIP, VERDICT_OUTSIDE, VERDICT_BUS) until the nets next to PIN's on
// the packages are read: CHIP the suspect, OUTPUT its output.
void propose_verdict(search_state &s, verdict_kind kind, std::uint32_t chip, std::uint32_t pin,
                     std::uint32_t output);

// Begins the examination of the chip whose pin D drives the wrong pin W.
void examine_chip(search_state &s, std::uint32_t w, std::uint32_t d);

// Ends the examination on top of the stack: the one below goes on, and with none below every wrong
// input led round a loop.
void pop_frame(search_state &s);

// Follows the wrong pin W back to its net's driver. True when it asked for a pin.
bool follow_pin(search_state &s, std::uint32_t w);

// True when the wrong input P leads somewhere not yet looked at.
bool is_worth_following(const search_state &s, std::uint32_t p);

} // namespace sigtable::find

#endif
