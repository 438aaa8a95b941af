// The arena on its own: how its blocks grow and line up, records that never overlap, several arenas side
// by side, and blocks that the kernel refuses.
#include "arena.h"
#include "runbinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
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
  return mincore(reinterpret_cast<void *>(address(p) & ~(page - 1)), 1, &in) == 0 || errno != ENOMEM;
}

// Ends the child: with 0 when FAULT is null, else with 1 and FAULT on standard error for the test to show.
[[noreturn]] void endchild(const char *fault) {
  if (fault != nullptr) {
    std::fprintf(stderr, "%s\n", fault);
  }
  std::_Exit(fault == nullptr ? 0 : 1);
}

#ifdef SIGTABLE_ARENA_ASAN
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
[[noreturn]] void takeunaligned() {
  arena *a = creatarena();
  while (a != nullptr && a->nextsize < HUGE_PAGE) {
    if (takerecord(a, RECORD) == nullptr) {
      endchild("a small block was refused");
    }
  }
  const block *small = a != nullptr ? a->last : nullptr;
  long vmsize = vmsizekib();
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(vmsize) * 1024 + HUGE_PAGE + HUGE_PAGE / 2;
  if (small == nullptr || vmsize < 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    endchild("cannot set up the child");
  }
  while (a->last == small) {
    if (takerecord(a, RECORD) == nullptr) {
      endchild("the huge-page block was refused");
    }
  }
  endchild(a->last->size == HUGE_PAGE ? nullptr : "a block of another size");
}

TEST(Arena, HugePageBlockWithoutRoomToAlignComesUnaligned) {
  EXPECT_EXIT(takeunaligned(), testing::ExitedWithCode(0), "");
}

// A refused block, in a child whose address space is capped ROOM bytes above what it already uses.
[[noreturn]] void refuseblock(std::size_t room) {
  // Far more than the room left; the count of records stops at the first refusal.
  std::vector<void *> records;
  records.reserve((std::size_t{256} << 20) / RECORD);
  long vmsize = vmsizekib();
  if (vmsize < 0) {
    endchild("cannot read VmSize");
  }
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(vmsize) * 1024 + room;
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    endchild("cannot cap the address space");
  }
  arena *a = creatarena();
  if (room == 0) {
    endchild(a == nullptr ? nullptr : "the first block was not refused");
  }
  if (a == nullptr) {
    endchild("the first block was refused");
  }
  const block *last = a->last;
  char *next = a->next;
  for (;;) {
    void *r = takerecord(a, RECORD);
    if (r == nullptr) {
      break;
    }
    if (records.size() == records.capacity()) {
      endchild("no block was refused");
    }
    mark(r, records.size());
    records.push_back(r);
    last = a->last;
    next = a->next;
  }
  if (a->last != last || a->next != next) {
    endchild("a refused block changed the arena");
  }
  if (records.empty() || firstunmarked(records) != records.size()) {
    endchild("records were lost or overwritten");
  }
  releasearena(a);
  endchild(nullptr);
}

struct refusecase {
  const char *name;
  std::size_t room;
};

void PrintTo(const refusecase &c, std::ostream *os) {
  *os << c.name;
}

class RefusedBlock : public testing::TestWithParam<refusecase> {};

TEST_P(RefusedBlock, GivesNullAndLeavesTheArenaWhole) {
  EXPECT_EXIT(refuseblock(GetParam().room), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Arena, RefusedBlock,
                         testing::Values(refusecase{"FirstBlock", 0},
                                         refusecase{"LaterBlock", std::size_t{16} << 20}),
                         [](const testing::TestParamInfo<refusecase> &p) { return p.param.name; });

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
