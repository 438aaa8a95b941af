// The steps of the search that its files share: what probe leads, probebus and probeneighbours take
// over for a bus and for the pins next to a wrong net.
#ifndef SIGTABLE_PROBESTEPS_H
#define SIGTABLE_PROBESTEPS_H

#include "find/search.h"

#include <array>
#include <cstdint>

// Asks for pin INDEX's reading; gives it back.
std::uint32_t ask(probesearch &s, std::uint32_t index);

// Ends the search with the verdict KIND: CHIP the suspect, PIN the wrong pin.
void setverdict(probesearch &s, verdictkind kind, std::uint32_t chip, std::uint32_t pin);

// Holds the verdict KIND (VERDICT_CHIP, VERDICT_OUTSIDE, VERDICT_BUS) until the nets next to PIN's on
// the packages are read: CHIP the suspect, OUT its output.
void proposeverdict(probesearch &s, verdictkind kind, std::uint32_t chip, std::uint32_t pin,
                    std::uint32_t out);

// Begins the examination of the chip whose pin D drives the wrong pin W.
void examinechip(probesearch &s, std::uint32_t w, std::uint32_t d);

// Ends the examination on top of the stack: the one below goes on, and with none below every wrong
// input led round a loop.
void popframe(probesearch &s);

// Follows the wrong pin W back to its net's driver. True when it asked for a pin.
bool followpin(probesearch &s, std::uint32_t w);

// True when the wrong input P leads somewhere not yet looked at.
bool worthfollowing(const probesearch &s, std::uint32_t p);

// One step of the examination of the bus on top of the stack. True when it asked for a pin.
bool examinebus(probesearch &s);

// True when no input of pin D's chip that enables, selects or clocks it for D reads wrong.
bool selectsright(const probesearch &s, std::uint32_t d);

// Starts the examination of the bus of the wrong pin W.
void startbus(probesearch &s, std::uint32_t w);

// The pins next to pin P as a DIP numbers them, not across its ends, NOWHERE_ON_BOARD where there is
// none: its chip's package taken to have as many pins as its largest number, made even.
std::array<std::uint32_t, 2> dipneighbours(const board &b, std::uint32_t p);

// One step of the reading of the nets next to the held verdict's wrong net: a bridge found, or the
// verdict given when none is. True when it asked for a pin.
bool readneighbours(probesearch &s);

#endif
