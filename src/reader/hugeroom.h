// Room for large vectors, the model's and the board's: mapped from the kernel on a huge-page boundary
// and advised for huge pages before its first touch, so that a vector of a million entries costs a few
// page faults instead of a thousand. Small requests go to the heap as ever. What is mapped together is
// held to the machine's memory.
#ifndef SIGTABLE_HUGEROOM_H
#define SIGTABLE_HUGEROOM_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Under AddressSanitizer all room comes from the heap, where a step past a vector's end is caught.
#if defined(__SANITIZE_ADDRESS__)
#define SIGTABLE_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIGTABLE_HEAP_ONLY 1
#endif
#endif

// BYTES of room, aligned for any type; throws std::bad_alloc when it cannot be had. Give it back with
// giveroom and the same BYTES.
void *takeroom(std::size_t bytes);
void giveroom(void *room, std::size_t bytes) noexcept;

// The room mapped together never takes more than the machine's physical memory, nor more than the
// address-space limit: room past that is refused, and the reader ends out of memory rather than waking
// the kernel's out-of-memory killer. The bytes mapped now.
std::size_t mappedbytes();

// For tests: a lower cap for the room mapped together; 0 gives back the machine's.
void setmaplimit(std::size_t bytes);

// For tests: the Nth mapping from now on is refused as the kernel refuses one (N from 1; 0 refuses
// none), and with PERSIST every one after it too, so that every failure can be run in turn. True,
// afterwards, when a mapping was refused.
void failmapping(long n, bool persist);
bool mappingfailed();

// The allocator that std::vector asks for room: takeroom and giveroom.
template <typename T> struct hugeroom {
  using value_type = T;
  hugeroom() = default;
  template <typename U> explicit hugeroom(const hugeroom<U> & /*other*/) noexcept {}
  T *allocate(std::size_t n) {
    if (n > ~std::size_t{0} / sizeof(T)) { // NOLINT(bugprone-sizeof-expression): elements may be pointers
      throw std::bad_alloc();
    }
    return static_cast<T *>(takeroom(n * sizeof(T))); // NOLINT(bugprone-sizeof-expression)
  }
  void deallocate(T *room, std::size_t n) noexcept {
    giveroom(room, n * sizeof(T)); // NOLINT(bugprone-sizeof-expression)
  }
};

template <typename T, typename U> bool operator==(const hugeroom<T> & /*a*/, const hugeroom<U> & /*b*/) {
  return true;
}
template <typename T, typename U> bool operator!=(const hugeroom<T> & /*a*/, const hugeroom<U> & /*b*/) {
  return false;
}

// A vector whose room, when large, is had in huge pages.
template <typename T> using bigvector = std::vector<T, hugeroom<T>>;

// The same room for what is read into it at once: an element it grows by is left as it comes, not
// written as zero first, which would touch every byte twice.
template <typename T> struct hugeroomunset : hugeroom<T> {
  using value_type = T;
  template <typename U> struct rebind { using other = hugeroomunset<U>; };
  hugeroomunset() = default;
  template <typename U> explicit hugeroomunset(const hugeroomunset<U> & /*other*/) noexcept {}
  template <typename U> void construct(U *room) noexcept {
    ::new (static_cast<void *>(room)) U; // NOLINT(cppcoreguidelines-pro-type-member-init)
  }
  template <typename U, typename... A> void construct(U *room, A &&...args) {
    ::new (static_cast<void *>(room)) U(std::forward<A>(args)...);
  }
};

template <typename T> using bigbuffer = std::vector<T, hugeroomunset<T>>;

#endif
