// Room for large vectors, the reader's and the board's: mapped from the kernel on a huge-page boundary
// and advised for huge pages before its first touch, so that a vector of a million entries costs a few
// page faults instead of a thousand. Small requests go to the heap as ever.
#ifndef SIGTABLE_HUGEROOM_H
#define SIGTABLE_HUGEROOM_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// BYTES of room, aligned for any type; throws std::bad_alloc when it cannot be had. Give it back with
// giveroom and the same BYTES.
void *takeroom(std::size_t bytes);
void giveroom(void *room, std::size_t bytes) noexcept;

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
