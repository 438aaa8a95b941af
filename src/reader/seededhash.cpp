// The run's seed, and the keys and hashes of text drawn under it.
#include "reader/seededhash.h"

#include <chrono>
#include <cstring>
#include <sys/random.h>

namespace sigtable::reader {

namespace {

// Drawn once a run, so that no file can choose numbers that crowd into one stretch of a table: what
// crowds them in one run scatters them in the next. Should the kernel give no random bytes, the clock
// and where the program was loaded still differ between runs.
std::uint64_t draw_seed() noexcept {
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    seed = static_cast<std::uint64_t>(now) ^ reinterpret_cast<std::uintptr_t>(&seed);
  }
  return seed;
}

const std::uint64_t KEY_SEED = draw_seed();

} // namespace

std::uint64_t pack_text(const char *text, std::size_t len) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < len; ++i) {
    k |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return k;
}

std::uint64_t mix_key(std::uint64_t k) {
  k ^= KEY_SEED;
  k ^= k >> 30U;
  k *= 0xBF58476D1CE4E5B9U;
  k ^= k >> 27U;
  k *= 0x94D049BB133111EBU;
  k ^= k >> 31U;
  return k;
}

// Eight bytes at a time, each step mixed under the seed: a hash seeded only at its end would let texts
// be chosen that meet before it, and then in every run.
std::uint64_t hash_text(const char *text, std::size_t len) {
  // The length in the top byte, where a tail of up to seven bytes never reaches.
  std::uint64_t h = static_cast<std::uint64_t>(len) << 56U;
  for (; len >= 8; text += 8, len -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    h = mix_key(h ^ word);
  }
  return mix_key(h ^ pack_text(text, len));
}

} // namespace sigtable::reader
