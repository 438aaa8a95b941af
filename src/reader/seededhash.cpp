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

std::uint64_t pack_text(const char *text, std::size_t length) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < length; ++i) {
    k |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return k;
}

std::uint64_t mix_key(std::uint64_t key) {
  key ^= KEY_SEED;
  key ^= key >> 30U;
  key *= 0xBF58476D1CE4E5B9U;
  key ^= key >> 27U;
  key *= 0x94D049BB133111EBU;
  key ^= key >> 31U;
  return key;
}

// Eight bytes at a time, each step mixed under the seed: a hash seeded only at its end would let texts
// be chosen that meet before it, and then in every run.
std::uint64_t hash_text(const char *text, std::size_t length) {
  // The length in the top byte, where a tail of up to seven bytes never reaches.
  std::uint64_t h = static_cast<std::uint64_t>(length) << 56U;
  for (; length >= 8; text += 8, length -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text, sizeof word);
    h = mix_key(h ^ word);
  }
  return mix_key(h ^ pack_text(text, length));
}

} // namespace sigtable::reader
