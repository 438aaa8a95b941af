// The arena on its own: how its blocks grow and line up, records that never overlap, several arenas side
// by side, and blocks that the kernel refuses.
#include "reader/arena.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifdef SIGTABLE_ARENA_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// As large as a pin record.
constexpr std::size_t RECORD = 288;

std::uintptr_t address(const void *p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

// The blocks of A, first to last.
std::vector<const block *> blocksof(const arena *a) {
  std::vector<const block *> blocks;
  for (const block *b = a->last; b != nullptr; b = b->prev) {
    blocks.push_back(b);
  }
  std::reverse(blocks.begin(), blocks.end());
  return blocks;
}

// Fills a record with what only the record numbered N holds.
void mark(void *r, std::size_t n) {
  std::memset(r, static_cast<int>(n % 251), RECORD);
  std::memcpy(r, &n, sizeof n);
}

bool marked(const void *r, std::size_t n) {
  std::size_t held = 0;
  std::memcpy(&held, r, sizeof held);
  const auto *bytes = static_cast<const unsigned char *>(r);
  return held == n && bytes[RECORD - 1] == n % 251;
}

// COUNT records, each marked with its number.
std::vector<void *> takemarked(arena *a, std::size_t count) {
  std::vector<void *> records;
  for (std::size_t n = 0; n < count; ++n) {
    void *r = takerecord(a, RECORD);
    if (r == nullptr) {
      ADD_FAILURE() << "record " << n << " refused";
      break;
    }
    mark(r, n);
    records.push_back(r);
  }
  return records;
}

// The number of the first record that does not hold its mark, or the count when all do.
std::size_t firstunmarked(const std::vector<void *> &records) {
  std::size_t n = 0;
  while (n < records.size() && marked(records[n], n)) {
    ++n;
  }
  return n;
}

bool mapped(const void *p) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  // The start of P's page, reached from P itself.
  const char *start = static_cast<const char *>(p) - (address(p) & (page - 1));
  return mincore(const_cast<char *>(start), 1, &in) == 0 || errno != ENOMEM;
}

#ifdef SIGTABLE_ARENA_ASAN
// Ends the child: with 0 when FAULT is null, else with 1 and FAULT on standard error for the test to show.
[[noreturn]] void endchild(const char *fault) {
  if (fault != nullptr) {
    std::fprintf(stderr, "%s\n", fault);
  }
  std::_Exit(fault == nullptr ? 0 : 1);
}

// An arena dropped without its release.
__attribute__((noinline)) void dropanarena() {
  arena *a = creatarena();
  if (a == nullptr || takerecord(a, RECORD) == nullptr) {
    endchild("no arena");
  }
}

[[noreturn]] void leakanarena() {
  dropanarena();
  endchild(__lsan_do_recoverable_leak_check() != 0 ? nullptr : "the leak checker found no leak");
}
#endif

} // namespace

TEST(Arena, FirstRecordLeadsBackToItsArena) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  void *first = takerecord(a, RECORD);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(findarena(first), a);
  releasearena(a);
}

TEST(Arena, BlocksDoubleUpToTheLastSizeAndLargeOnesAlignToHugePages) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  std::vector<void *> records = takemarked(a, (std::size_t{40} << 20) / RECORD);
  std::vector<const block *> blocks = blocksof(a);
  ASSERT_GT(blocks.size(), 8U);
  std::size_t want = FIRST_BLOCK;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(blocks[k]->size, want) << "block " << k;
    if (blocks[k]->size >= HUGE_PAGE) {
      EXPECT_EQ(address(blocks[k]) % HUGE_PAGE, 0U) << "block " << k;
    }
    want = std::min(want * 2, LAST_BLOCK);
  }
  EXPECT_EQ(blocks.back()->size, LAST_BLOCK);
  EXPECT_EQ(firstunmarked(records), records.size());
  releasearena(a);
}

TEST(Arena, ManyRecordsStandOneAfterAnotherAndKeepWhatIsWrittenInThem) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  std::vector<void *> records = takemarked(a, 1000000);
  ASSERT_EQ(records.size(), 1000000U);
  std::vector<const block *> blocks = blocksof(a);
  // Each record comes right after the one before, or at the start of the next block, and lies inside it.
  std::size_t k = 0;
  for (std::size_t n = 0; n < records.size(); ++n) {
    ASSERT_EQ(address(records[n]) % RECORD_ALIGN, 0U) << "record " << n;
    if (n > 0 && address(records[n]) != address(records[n - 1]) + RECORD + RECORD_GAP) {
      ++k;
      ASSERT_LT(k, blocks.size()) << "record " << n << " outside every block";
      EXPECT_LT(address(records[n]) - address(blocks[k]), RECORD_ALIGN * 2) << "record " << n;
    }
    ASSERT_GE(address(records[n]), address(blocks[k])) << "record " << n << " outside its block";
    ASSERT_LE(address(records[n]) + RECORD, address(blocks[k]) + blocks[k]->size) << "record " << n;
  }
  EXPECT_EQ(k, blocks.size() - 1);
  EXPECT_EQ(firstunmarked(records), records.size());
  releasearena(a);
}

TEST(Arena, RecordLargerThanABlockIsGivenWhole) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  const std::size_t size = 3 * LAST_BLOCK;
  auto *r = static_cast<char *>(takerecord(a, size));
  ASSERT_NE(r, nullptr);
  r[0] = 'a';
  r[size - 1] = 'z';
  EXPECT_EQ(a->last->size, 4 * LAST_BLOCK);
  EXPECT_EQ(address(a->last) % HUGE_PAGE, 0U);
  releasearena(a);
}

TEST(Arena, ReleasingOneArenaUnmapsItsBlocksAndLeavesTheOthersWhole) {
  std::vector<arena *> arenas;
  std::vector<std::vector<void *>> records;
  for (int k = 0; k < 3; ++k) {
    arenas.push_back(creatarena());
    ASSERT_NE(arenas.back(), nullptr);
  }
  // Taken in turns, so that the arenas' blocks lie between one another.
  for (int round = 0; round < 4; ++round) {
    for (std::size_t k = 0; k < arenas.size(); ++k) {
      records.push_back(takemarked(arenas[k], 20000));
    }
  }
  std::vector<const block *> gone = blocksof(arenas[1]);
  releasearena(arenas[1]);
  for (const block *b : gone) {
    EXPECT_FALSE(mapped(b)) << "a block still mapped after its arena was released";
  }
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (k % arenas.size() != 1) {
      EXPECT_EQ(firstunmarked(records[k]), records[k].size()) << "records of arena " << k % arenas.size();
    }
  }
  releasearena(arenas[0]);
  releasearena(arenas[2]);
  releasearena(nullptr);
}

TEST(Arena, EdgeSizes) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  void *empty1 = takerecord(a, 0);
  void *empty2 = takerecord(a, 0);
  EXPECT_NE(empty1, nullptr);
  EXPECT_NE(empty1, empty2) << "two records at one address";
  char *next = a->next;
  EXPECT_EQ(takerecord(a, ~std::size_t{0}), nullptr);
  EXPECT_EQ(takerecord(a, LARGEST_RECORD + 1), nullptr);
  EXPECT_EQ(a->next, next) << "a refused record moved the arena on";
  void *after = takerecord(a, RECORD);
  EXPECT_NE(after, empty2);
  EXPECT_NE(after, nullptr);
  releasearena(a);
}

// A block of huge-page size needs a huge page more of address space for a moment, to be aligned; without
// that room it comes unaligned rather than not at all.
TEST(Arena, HugePageBlockWithoutRoomToAlignComesUnaligned) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  while (a->nextsize < HUGE_PAGE) {
    ASSERT_NE(takerecord(a, RECORD), nullptr);
  }
  const block *small = a->last;
  failmapping(1, false);
  while (a->last == small) {
    ASSERT_NE(takerecord(a, RECORD), nullptr) << "the huge-page block was refused";
  }
  EXPECT_TRUE(mappingfailed()) << "the aligned mapping was never tried";
  failmapping(0, false);
  EXPECT_EQ(a->last->size, HUGE_PAGE);
  EXPECT_NE(takerecord(a, RECORD), nullptr);
  releasearena(a);
}

// Takes records until one is refused, and checks that the refusal left the arena and its records whole.
// Gives back how many were taken.
std::size_t takeuntilrefused(arena *a) {
  std::vector<void *> records;
  const block *last = a->last;
  char *next = a->next;
  for (;;) {
    void *r = takerecord(a, RECORD);
    if (r == nullptr) {
      break;
    }
    mark(r, records.size());
    records.push_back(r);
    last = a->last;
    next = a->next;
    if (records.size() > (std::size_t{1} << 20)) {
      ADD_FAILURE() << "no block was refused";
      return records.size();
    }
  }
  EXPECT_EQ(a->last, last) << "a refused block changed the arena";
  EXPECT_EQ(a->next, next) << "a refused block changed the arena";
  EXPECT_EQ(firstunmarked(records), records.size()) << "records were lost or overwritten";
  return records.size();
}

TEST(Arena, RefusedFirstBlockGivesNoArena) {
  failmapping(1, false);
  arena *a = creatarena();
  EXPECT_TRUE(mappingfailed());
  failmapping(0, false);
  EXPECT_EQ(a, nullptr);
  releasearena(a);
}

// Each later block refused in turn, the small ones and those aligned to huge pages, whose fallback
// mapping is refused too.
TEST(Arena, RefusedLaterBlockGivesNullAndLeavesTheArenaWhole) {
  for (long n = 1; n <= 12; ++n) {
    SCOPED_TRACE("mappings refused from the " + std::to_string(n) + "th on");
    arena *a = creatarena();
    ASSERT_NE(a, nullptr);
    failmapping(n, true);
    EXPECT_GT(takeuntilrefused(a), 0U);
    EXPECT_TRUE(mappingfailed());
    failmapping(0, false);
    EXPECT_NE(takerecord(a, RECORD), nullptr) << "the arena does not grow again once blocks are given";
    releasearena(a);
  }
}

// The blocks of every arena together stay within the cap, which a test lowers in place of a machine with
// little memory; past it a block is refused, and released blocks make room again.
TEST(Arena, BlocksStayWithinTheCapOfEveryArenaTogether) {
  const std::size_t before = mappedbytes();
  const std::size_t cap = before + (std::size_t{24} << 20);
  setmaplimit(cap);
  arena *a = creatarena();
  arena *b = creatarena();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::size_t taken = takeuntilrefused(a);
  EXPECT_GT(taken, (std::size_t{8} << 20) / RECORD);
  EXPECT_LE(mappedbytes(), cap);
  EXPECT_GT(mappedbytes(), cap - LAST_BLOCK) << "blocks refused well below the cap";
  EXPECT_EQ(takerecord(b, LAST_BLOCK), nullptr) << "the second arena went past the cap";
  releasearena(a);
  EXPECT_NE(takerecord(b, LAST_BLOCK), nullptr) << "a released arena made no room";
  releasearena(b);
  setmaplimit(0);
  EXPECT_EQ(mappedbytes(), before);
}

// The number of pages of [FROM, FROM + SIZE) that are in memory.
std::size_t residentpages(const char *from, std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in(size / page);
  if (mincore(const_cast<char *>(from), size, in.data()) != 0) {
    ADD_FAILURE() << "mincore: " << std::strerror(errno);
    return 0;
  }
  return static_cast<std::size_t>(
      std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// A huge page is had whole at its first touch: past the forecast end of the records, no page of the block
// is in memory, where the huge page would have brought all of it. (Where the kernel gives no huge pages,
// the test shows nothing.)
TEST(Arena, NoPageIsTakenPastTheForecastEnd) {
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  while (a->last->size < LAST_BLOCK) {
    ASSERT_NE(takerecord(a, RECORD), nullptr);
  }
  const char *base = reinterpret_cast<const char *>(a->last);
  const std::size_t end = 3 * (std::size_t{1} << 20);
  expectrecords(a, end - static_cast<std::size_t>(a->next - base));
  while (static_cast<std::size_t>(a->next - base) < end) {
    void *r = takerecord(a, RECORD);
    ASSERT_NE(r, nullptr);
    mark(r, 0);
  }
  const std::size_t past = end + (std::size_t{64} << 10);
  EXPECT_EQ(residentpages(base + past, 2 * HUGE_PAGE - past), 0U);
  releasearena(a);
}

// The blocks are mapped, where the leak checker does not look; a list never released must still show.
TEST(Arena, UnreleasedArenaShowsAsALeakUnderTheSanitizer) {
#ifdef SIGTABLE_ARENA_ASAN
  EXPECT_EXIT(leakanarena(), testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
}

TEST(Arena, WritePastARecordIsCaughtUnderTheSanitizer) {
#ifdef SIGTABLE_ARENA_ASAN
  arena *a = creatarena();
  ASSERT_NE(a, nullptr);
  auto *r = static_cast<volatile char *>(takerecord(a, RECORD));
  ASSERT_NE(takerecord(a, RECORD), nullptr);
  EXPECT_DEATH(r[RECORD] = 'x', "use-after-poison");
  releasearena(a);
#else
  GTEST_SKIP() << "only the sanitizer build catches a write past a record";
#endif
}
