// Large vectors' memory from huge pages, small ones' from the heap, and the cap on all that is mapped.
#include "reader/hugepages.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sigtable::reader {

namespace {

// Huge pages of 2 MiB, as on x86-64 and on 64-bit ARM with 4 KiB pages; elsewhere the memory is only
// aligned to them, and works as well in small pages.
constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;

// Less than this comes from the heap: a huge page for it would be mostly empty. Under AddressSanitizer
// larger requests do too, so that a read past a vector's end is caught, and they still count against
// the cap.
constexpr std::size_t SMALLEST_MAPPING = HUGE_PAGE_SIZE / 2;

constexpr std::size_t round_up(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

// What is mapped now, and the test hooks that limit or fail a mapping.
std::size_t mapped = 0;
std::size_t test_limit = 0;
long failure_countdown = 0;
bool failure_persists = false;
bool failed = false;

// The machine's physical memory, or the address-space limit when that is lower; the limit may change
// while the program runs, and is looked at for each mapping.
std::size_t machine_limit() {
  static const std::size_t PHYSICAL = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    return pages > 0 && page_size > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size)
                                      : ~std::size_t{0};
  }();
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    return std::min(PHYSICAL, static_cast<std::size_t>(as.rlim_cur));
  }
  return PHYSICAL;
}

bool within_limit(std::size_t size) {
  const std::size_t limit = test_limit != 0 ? test_limit : machine_limit();
  return size <= limit && mapped <= limit - size;
}

bool refused() {
  if ((failed && failure_persists) || (failure_countdown > 0 && --failure_countdown == 0)) {
    failed = true;
    return true;
  }
  return false;
}

} // namespace

void *take_memory(std::size_t bytes) {
  if (bytes < SMALLEST_MAPPING) {
    return ::operator new(bytes);
  }
  if (bytes > ~std::size_t{0} - 2 * HUGE_PAGE_SIZE) {
    throw std::bad_alloc();
  }
  // A huge page more is mapped and trimmed at both ends to a huge-page boundary.
  const std::size_t size = round_up(bytes, HUGE_PAGE_SIZE);
  if (!within_limit(size) || refused()) {
    throw std::bad_alloc();
  }
#ifdef SIGTABLE_HEAP_ONLY
  void *held = ::operator new(bytes);
  mapped += size;
  return held;
#else
  void *room =
      mmap(nullptr, size + HUGE_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) {
    throw std::bad_alloc();
  }
  mapped += size;
  auto *raw = static_cast<char *>(room);
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::size_t head = round_up(at, HUGE_PAGE_SIZE) - at;
  if (head > 0) {
    munmap(raw, head);
  }
  if (HUGE_PAGE_SIZE - head > 0) {
    munmap(raw + head + size, HUGE_PAGE_SIZE - head);
  }
#ifdef MADV_HUGEPAGE
  madvise(raw + head, size, MADV_HUGEPAGE);
#endif
  return raw + head;
#endif
}

void give_back_memory(void *room, std::size_t bytes) noexcept {
  if (bytes < SMALLEST_MAPPING) {
    ::operator delete(room);
    return;
  }
#ifdef SIGTABLE_HEAP_ONLY
  ::operator delete(room);
#else
  munmap(room, round_up(bytes, HUGE_PAGE_SIZE));
#endif
  mapped -= round_up(bytes, HUGE_PAGE_SIZE);
}

std::size_t mapped_bytes() {
  return mapped;
}

void set_map_limit(std::size_t bytes) {
  test_limit = bytes;
}

void fail_mapping(long mapping_number, bool persist) {
  failure_countdown = mapping_number;
  failure_persists = persist;
  failed = false;
}

bool mapping_failed() {
  return failed;
}

} // namespace sigtable::reader
