// The steps of the search that its files share: what probe leads, probebus and probeneighbours take
// over for a bus and for the pins next to a wrong net.
#ifndef SIGTABLE_PROBESTEPS_H
#define SIGTABLE_PROBESTEPS_H

#include "find/search.h"

#include <array>
#include <cstdint>

namespace sigtable::find {

// Asks for pin INDEX's reading; gives it back.
std::uint32_t ask(search_state &s, std::uint32_t index);

// Ends the search with the verdict KIND: CHIP the suspect, PIN the wrong pin.
void set_verdict(search_state &s, verdict_kind kind, std::uint32_t chip, std::uint32_t pin);

// Holds the verdict KIND (VERDICT_CHIP, VERDICT_OUTSIDE, VERDICT_BUS) until the nets next to PIN's on
// the packages are read: CHIP the suspect, OUT its output.
void propose_verdict(search_state &s, verdict_kind kind, std::uint32_t chip, std::uint32_t pin,
                     std::uint32_t out);

// Begins the examination of the chip whose pin D drives the wrong pin W.
void examine_chip(search_state &s, std::uint32_t w, std::uint32_t d);

// Ends the examination on top of the stack: the one below goes on, and with none below every wrong
// input led round a loop.
void pop_frame(search_state &s);

// Follows the wrong pin W back to its net's driver. True when it asked for a pin.
bool follow_pin(search_state &s, std::uint32_t w);

// True when the wrong input P leads somewhere not yet looked at.
bool is_worth_following(const search_state &s, std::uint32_t p);

// One step of the examination of the bus on top of the stack. True when it asked for a pin.
bool examine_bus(search_state &s);

// True when no input of pin D's chip that enables, selects or clocks it for D reads wrong.
bool selects_right(const search_state &s, std::uint32_t d);

// Starts the examination of the bus of the wrong pin W.
void start_bus(search_state &s, std::uint32_t w);

// The pins next to pin P as a DIP numbers them, not across its ends, NOWHERE_ON_BOARD where there is
// none: its chip's package taken to have as many pins as its largest number, made even.
std::array<std::uint32_t, 2> dip_neighbours(const board::board_record &b, std::uint32_t p);

// One step of the reading of the nets next to the held verdict's wrong net: a bridge found, or the
// verdict given when none is. True when it asked for a pin.
bool read_neighbours(search_state &s);

} // namespace sigtable::find

#endif
