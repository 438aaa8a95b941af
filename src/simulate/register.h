// The signature analyser's own arithmetic: its 16-stage register, fed one bit per counted clock, and the
// four characters it shows. What is fed to it, and when, is left to the simulation.
#ifndef SIGTABLE_REGISTER_H
#define SIGTABLE_REGISTER_H

#include <cstdint>
#include <string>

namespace sigtable::simulate {

// Stages Q1 to Q16 as bits 0 to 15; all 0 when the gate opens.
using signature_register = std::uint16_t;

// The register after bit DATA (0 or 1) goes in: the new Q1 is DATA ^ Q7 ^ Q9 ^ Q12 ^ Q16, and every
// other stage takes the one below it.
inline signature_register clock_register(signature_register stages, unsigned data) {
  unsigned feedback = data ^ (stages >> 6U) ^ (stages >> 8U) ^ (stages >> 11U) ^ (stages >> 15U);
  return static_cast<signature_register>((static_cast<unsigned>(stages) << 1U) | (feedback & 1U));
}

// The four characters the analyser shows: Q16-Q13, Q12-Q9, Q8-Q5, Q4-Q1, each written with
// 0123456789ACFHPU.
std::string shown_signature(signature_register stages);

} // namespace sigtable::simulate

#endif
