// An arena for records that live and die together: they are placed one after another in large blocks
// mapped from the kernel, and the blocks are released all at once.
//
// What it assumes of the platform: mmap with MAP_ANONYMOUS, and munmap (every Unix of note has them);
// pages of at most 64 KiB, so that every block is a whole number of pages; huge pages of 2 MiB, as on
// x86-64 and on 64-bit ARM with 4 KiB pages. Where <sys/mman.h> offers MADV_HUGEPAGE (Linux) the large
// blocks are advised for them; elsewhere they are left to the kernel, and only their alignment is lost.
#ifndef SIGTABLE_ARENA_H
#define SIGTABLE_ARENA_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define SIGTABLE_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIGTABLE_ARENA_ASAN 1
#endif
#endif

// Every block begins with its link to the block mapped before it.
struct block {
  block *prev;
  std::size_t size;
};

// Lives in the first block, right before the first record.
struct arena {
  block *last;
  // The free room of the last block.
  char *next;
  char *end;
  std::size_t nextsize;
  // The bytes of records still expected, as the last forecast said; and where the last block was given
  // back to small pages for them.
  std::size_t expected;
  char *smallfrom;
  // Under AddressSanitizer, one small heap allocation that stands for the arena: the leak checker does
  // not look into mapped blocks, so an arena never released shows as this allocation leaked.
  void *leakmark;
};

// Each record is aligned for any type.
constexpr std::size_t RECORD_ALIGN = alignof(std::max_align_t);

// Under AddressSanitizer a record is followed by a poisoned gap, so that a write past its end is caught
// as it was between records of their own on the heap.
#ifdef SIGTABLE_ARENA_ASAN
constexpr std::size_t RECORD_GAP = 16;
#else
constexpr std::size_t RECORD_GAP = 0;
#endif

// The first block is small, so that a small file needs little; each next one is twice as large, up to
// the last size.
constexpr std::size_t FIRST_BLOCK = std::size_t{64} << 10;
constexpr std::size_t LAST_BLOCK = std::size_t{8} << 20;
// Blocks of this size and more are aligned to it and advised for huge pages.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// Far more than any record; a larger one is refused.
constexpr std::size_t LARGEST_RECORD = ~std::size_t{0} / 4;

// A new arena in a first block of its own; null when the block is refused.
arena *creatarena();

// SIZE bytes aligned to RECORD_ALIGN, after the record taken before; null when a further block is
// refused or SIZE is over LARGEST_RECORD, and the arena then stays as it was. The first record of an arena
// follows its header, where findarena looks for it, when it fits the first block.
void *takerecord(arena *a, std::size_t size);

// Tells A that about BYTES more of records are to come. A huge page is had whole at its first touch, so
// the one where they are expected to end is most often left mostly empty: from there on the last block
// is given small pages. A forecast that is wrong costs only memory or time.
void expectrecords(arena *a, std::size_t bytes);

// The arena whose first record is FIRST.
arena *findarena(void *first);

// Unmaps every block of A at once; a null A is nothing to release.
void releasearena(arena *a);

// The blocks of every arena together never take more than the machine's physical memory, nor more than
// the address-space limit: a block past that is refused, and the reader ends out of memory rather than
// waking the kernel's out-of-memory killer. The bytes that the blocks of every arena hold now.
std::size_t mappedbytes();

// For tests: a lower cap for the blocks of every arena together; 0 gives back the machine's.
void setmaplimit(std::size_t bytes);

// For tests: the Nth mapping from now on is refused as the kernel refuses one (N from 1; 0 refuses
// none), and with PERSIST every one after it too, so that every failure can be run in turn. True,
// afterwards, when a mapping was refused.
void failmapping(long n, bool persist);
bool mappingfailed();

#endif
