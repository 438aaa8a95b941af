// Gives large vectors their room in huge pages, and small ones the heap. What is kept there is left to
// those who keep it.
#include "reader/hugeroom.h"

#include "reader/arena.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

// Huge pages of 2 MiB, as on x86-64 and on 64-bit ARM with 4 KiB pages; elsewhere the room is only
// aligned to them, and serves as well in small pages.
constexpr std::size_t HUGE_ROOM = std::size_t{2} << 20;

// Less than this comes from the heap: a huge page for it would be mostly empty. Under AddressSanitizer
// everything does, so that a step past a vector's end is caught.
#ifdef SIGTABLE_ARENA_ASAN
constexpr std::size_t LARGE_ROOM = ~std::size_t{0};
#else
constexpr std::size_t LARGE_ROOM = HUGE_ROOM / 2;
#endif

constexpr std::size_t roundup(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

} // namespace

void *takeroom(std::size_t bytes) {
  if (bytes < LARGE_ROOM) {
    return ::operator new(bytes);
  }
  if (bytes > ~std::size_t{0} - 2 * HUGE_ROOM) {
    throw std::bad_alloc();
  }
  // A huge page more is mapped and trimmed at both ends to a huge-page boundary.
  const std::size_t size = roundup(bytes, HUGE_ROOM);
  void *mapped = mmap(nullptr, size + HUGE_ROOM, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    throw std::bad_alloc();
  }
  auto *raw = static_cast<char *>(mapped);
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::size_t head = roundup(at, HUGE_ROOM) - at;
  if (head > 0) {
    munmap(raw, head);
  }
  if (HUGE_ROOM - head > 0) {
    munmap(raw + head + size, HUGE_ROOM - head);
  }
#ifdef MADV_HUGEPAGE
  madvise(raw + head, size, MADV_HUGEPAGE);
#endif
  return raw + head;
}

void giveroom(void *room, std::size_t bytes) noexcept {
  if (bytes < LARGE_ROOM) {
    ::operator delete(room);
    return;
  }
  munmap(room, roundup(bytes, HUGE_ROOM));
}
