// Keys and hashes of text from a file under a seed drawn anew for each run, for every table keyed by
// such text: a file that makes one run's keys crowd together does not do so in the next.
#ifndef SIGTABLE_SEEDEDHASH_H
#define SIGTABLE_SEEDEDHASH_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sigtable::reader {

// Up to eight bytes, none of them zero, as one number: distinct texts give distinct numbers, and only
// the empty text gives zero.
std::uint64_t pack_text(const char *text, std::size_t length);

// Spreads keys that differ in a few bits over the whole of a table, under a seed drawn for the run, so
// that no choice of keys makes them cluster.
std::uint64_t mix_key(std::uint64_t key);

// The hash of the LENGTH bytes at TEXT, with the run's seed mixed in at every step, so that texts share a
// hash, or a table's slot, only by chance and never by choice.
std::uint64_t hash_text(const char *text, std::size_t length);

// hash_text for the standard library's tables of texts from a file.
struct seeded_hash {
  std::size_t operator()(std::string_view s) const noexcept {
    return static_cast<std::size_t>(hash_text(s.data(), s.size()));
  }
};

} // namespace sigtable::reader

#endif
