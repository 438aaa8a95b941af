// Places records in large blocks mapped from the kernel and releases the blocks together; what the
// records are is left to their readers.
#include "reader/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#ifdef SIGTABLE_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr std::size_t roundup(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

// Where the records of a block begin: after its link, and in the first block after the arena too.
constexpr std::size_t BLOCK_HEAD = roundup(sizeof(block), RECORD_ALIGN);
constexpr std::size_t ARENA_HEAD = roundup(sizeof(arena), RECORD_ALIGN);

// What the blocks of every arena hold, and what they may.
std::size_t mapped = 0;
std::size_t testlimit = 0;
long failcountdown = 0;
bool failpersists = false;
bool failed = false;

// The machine's physical memory, or the address-space limit when that is lower; the limit may change
// while the program runs, and is looked at for each block.
std::size_t machinelimit() {
  static const std::size_t physical = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pagesize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pagesize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pagesize)
                                     : ~std::size_t{0};
  }();
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    return std::min(physical, static_cast<std::size_t>(as.rlim_cur));
  }
  return physical;
}

bool withinlimit(std::size_t size) {
  const std::size_t limit = testlimit != 0 ? testlimit : machinelimit();
  return size <= limit && mapped <= limit - size;
}

char *mapbytes(std::size_t size) {
  if ((failed && failpersists) || (failcountdown > 0 && --failcountdown == 0)) {
    failed = true;
    return nullptr;
  }
  void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
}

// SIZE bytes, a multiple of HUGE_PAGE, that start at a huge-page boundary where there is room for that.
char *mapaligned(std::size_t size) {
  // A huge page more is mapped, and trimmed at both ends to a huge-page boundary: a fault anywhere in
  // the block then gets a whole huge page at once.
  const std::size_t span = size + HUGE_PAGE;
  char *raw = mapbytes(span);
  if (raw == nullptr) {
    // Short of room for the alignment, the block still serves in small pages.
    return mapbytes(size);
  }
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::size_t head = roundup(at, HUGE_PAGE) - at;
  char *start = raw + head;
  if (head > 0) {
    munmap(raw, head);
  }
  munmap(start + size, span - head - size);
#ifdef MADV_HUGEPAGE
  // Only advice: where it is not taken, the block serves as well in small pages.
  madvise(start, size, MADV_HUGEPAGE);
#endif
  return start;
}

// SIZE bytes of fresh memory, or null when the kernel refuses them or they would pass the limit.
char *mapblock(std::size_t size) {
  if (!withinlimit(size)) {
    return nullptr;
  }
  char *p = size < HUGE_PAGE ? mapbytes(size) : mapaligned(size);
  mapped += p != nullptr ? size : 0;
  return p;
}

void unmapblock(block *b) {
  const std::size_t size = b->size;
  // The same addresses may be mapped again later, and must not come back poisoned.
  ASAN_UNPOISON_MEMORY_REGION(b, size);
  munmap(b, size);
  mapped -= size;
}

// Gives small pages to the part of the block at P, of SIZE bytes, from the huge page where the records
// that A expects end, when that is not the first touched; NEXT is where records go next. The forecast
// is trusted within a quarter of a huge page.
void smalltail(arena *a, char *p, std::size_t size, const char *next) {
#ifdef MADV_NOHUGEPAGE
  const std::size_t used = static_cast<std::size_t>(next - p);
  if (size < HUGE_PAGE || a->expected >= size - used) {
    return;
  }
  const std::size_t end = used + a->expected;
  const std::size_t from = (end > HUGE_PAGE / 4 ? end - HUGE_PAGE / 4 : 0) / HUGE_PAGE * HUGE_PAGE;
  const std::size_t start = std::max(from, roundup(used, HUGE_PAGE));
  if (start < size && (a->smallfrom < p || a->smallfrom > p + start)) {
    madvise(p + start, size - start, MADV_NOHUGEPAGE);
    a->smallfrom = p + start;
  }
#else
  static_cast<void>(a), static_cast<void>(p), static_cast<void>(size), static_cast<void>(next);
#endif
}

// Makes a new block, with room for at least ROOM bytes of records, the one that records go into.
bool growarena(arena *a, std::size_t room) {
  std::size_t size = a->nextsize;
  while (size - BLOCK_HEAD < room) {
    size *= 2;
  }
  char *p = mapblock(size);
  if (p == nullptr) {
    return false;
  }
  // Before the block's head is written, which touches its first page.
  smalltail(a, p, size, p);
  a->last = new (p) block{a->last, size};
  a->next = p + BLOCK_HEAD;
  a->end = p + size;
  a->nextsize = std::min(size * 2, LAST_BLOCK);
  ASAN_POISON_MEMORY_REGION(a->next, static_cast<std::size_t>(a->end - a->next));
  return true;
}

} // namespace

arena *creatarena() {
  char *p = mapblock(FIRST_BLOCK);
  if (p == nullptr) {
    return nullptr;
  }
  block *first = new (p) block{nullptr, FIRST_BLOCK};
  char *records = p + BLOCK_HEAD + ARENA_HEAD;
  arena *a = new (p + BLOCK_HEAD)
      arena{first, records, p + FIRST_BLOCK, 2 * FIRST_BLOCK, ~std::size_t{0}, nullptr, nullptr};
  ASAN_POISON_MEMORY_REGION(a->next, static_cast<std::size_t>(a->end - a->next));
#ifdef SIGTABLE_ARENA_ASAN
  a->leakmark = std::malloc(1);
#endif
  return a;
}

void *takerecord(arena *a, std::size_t size) {
  // No size may wrap around in the rounding or in the growth of a block, and each record has an
  // address of its own.
  if (size > LARGEST_RECORD) {
    return nullptr;
  }
  const std::size_t step = roundup(size > 0 ? size : 1, RECORD_ALIGN) + RECORD_GAP;
  if (static_cast<std::size_t>(a->end - a->next) < step && !growarena(a, step)) {
    return nullptr;
  }
  char *r = a->next;
  a->next += step;
  a->expected -= std::min(a->expected, step);
  ASAN_UNPOISON_MEMORY_REGION(r, size);
  return r;
}

void expectrecords(arena *a, std::size_t bytes) {
  a->expected = bytes;
  smalltail(a, reinterpret_cast<char *>(a->last), a->last->size, a->next);
}

arena *findarena(void *first) {
  return reinterpret_cast<arena *>(static_cast<char *>(first) - ARENA_HEAD);
}

void releasearena(arena *a) {
  if (a == nullptr) {
    return;
  }
  std::free(a->leakmark);
  // The first block, which holds the arena itself, is the last one unmapped.
  block *b = a->last;
  while (b != nullptr) {
    block *prev = b->prev;
    unmapblock(b);
    b = prev;
  }
}

std::size_t mappedbytes() {
  return mapped;
}

void setmaplimit(std::size_t bytes) {
  testlimit = bytes;
}

void failmapping(long n, bool persist) {
  failcountdown = n;
  failpersists = persist;
  failed = false;
}

bool mappingfailed() {
  return failed;
}
