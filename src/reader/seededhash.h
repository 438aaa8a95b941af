// Text from a file as keys and hashes under a seed drawn for the run, for every table keyed by such
// text: what crowds one stretch of a table in one run scatters in the next.
#ifndef SIGTABLE_SEEDEDHASH_H
#define SIGTABLE_SEEDEDHASH_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sigtable::reader {

// Up to eight bytes, none of them zero, as one number: distinct texts give distinct numbers, and only
// the empty text gives zero.
std::uint64_t pack_text(const char *text, std::size_t len);

// Spreads keys that differ in a few bits over the whole of a table, under a seed drawn for the run, so
// that no choice of keys makes them cluster.
std::uint64_t mix_key(std::uint64_t k);

// The LEN bytes at TEXT as a hash under the run's seed, through every step, so that no choice of texts
// gives them one hash, nor one slot of a table, but by chance.
std::uint64_t hash_text(const char *text, std::size_t len);

// hash_text for the standard library's tables of texts from a file.
struct seeded_hash {
  std::size_t operator()(std::string_view s) const noexcept {
    return static_cast<std::size_t>(hash_text(s.data(), s.size()));
  }
};

} // namespace sigtable::reader

#endif
