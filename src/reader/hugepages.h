// Memory for large vectors, the model's and the board's: mapped from the kernel on a huge-page boundary
// and advised for huge pages before it is first touched, so that a vector of a million entries costs a
// few page faults instead of thousands. Small requests go to the heap as usual. All that is mapped is
// capped at the machine's memory.
#ifndef SIGTABLE_HUGEPAGES_H
#define SIGTABLE_HUGEPAGES_H

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace sigtable::reader {

// Under AddressSanitizer all room comes from the heap, where a read or write past a vector's end is caught.
#if defined(__SANITIZE_ADDRESS__)
#define SIGTABLE_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIGTABLE_HEAP_ONLY 1
#endif
#endif

// BYTES of memory, aligned for any type; throws std::bad_alloc when there is none. Give it back with
// give_back_memory and the same BYTES.
void *take_memory(std::size_t bytes);
void give_back_memory(void *room, std::size_t bytes) noexcept;

// All that is mapped together never exceeds the machine's physical memory, nor the address-space limit:
// a request past that is refused, so that the program stops with "out of memory" rather than waking
// the kernel's out-of-memory killer. mapped_bytes gives the bytes mapped now.
std::size_t mapped_bytes();

// For tests: a lower cap on all that is mapped; 0 restores the machine's.
void set_map_limit(std::size_t bytes);

// For tests: mapping number MAPPING_NUMBER from now on fails as if the kernel refused it (counted from
// 1; 0 fails none), and with PERSIST every one after it too, so that each way of running out of memory
// can be tried in turn. mapping_failed tells afterwards whether a mapping was refused.
void fail_mapping(long mapping_number, bool persist);
bool mapping_failed();

// The allocator through which a std::vector gets its memory from take_memory and give_back_memory.
template <typename T> struct huge_page_allocator {
  using value_type = T;
  huge_page_allocator() = default;
  template <typename U> explicit huge_page_allocator(const huge_page_allocator<U> & /*other*/) noexcept {}
  T *allocate(std::size_t n) {
    if (n > ~std::size_t{0} / sizeof(T)) { // NOLINT(bugprone-sizeof-expression): elements may be pointers
      throw std::bad_alloc();
    }
    return static_cast<T *>(take_memory(n * sizeof(T))); // NOLINT(bugprone-sizeof-expression)
  }
  void deallocate(T *room, std::size_t n) noexcept {
    give_back_memory(room, n * sizeof(T)); // NOLINT(bugprone-sizeof-expression)
  }
};

template <typename T, typename U>
bool operator==(const huge_page_allocator<T> & /*a*/, const huge_page_allocator<U> & /*b*/) {
  return true;
}
template <typename T, typename U>
bool operator!=(const huge_page_allocator<T> & /*a*/, const huge_page_allocator<U> & /*b*/) {
  return false;
}

// A vector whose memory, when large, comes in huge pages.
template <typename T> using huge_vector = std::vector<T, huge_page_allocator<T>>;

// The same for a buffer that is filled as soon as it grows: new elements are left uninitialised, not
// zeroed first, which would touch every byte twice.
template <typename T> struct unset_huge_page_allocator : huge_page_allocator<T> {
  using value_type = T;
  template <typename U> struct rebind { using other = unset_huge_page_allocator<U>; };
  unset_huge_page_allocator() = default;
  template <typename U>
  explicit unset_huge_page_allocator(const unset_huge_page_allocator<U> & /*other*/) noexcept {}
  template <typename U> void construct(U *room) noexcept {
    ::new (static_cast<void *>(room)) U; // NOLINT(cppcoreguidelines-pro-type-member-init)
  }
  template <typename U, typename... A> void construct(U *room, A &&...args) {
    ::new (static_cast<void *>(room)) U(std::forward<A>(args)...);
  }
};

template <typename T> using huge_buffer = std::vector<T, unset_huge_page_allocator<T>>;

} // namespace sigtable::reader

#endif
