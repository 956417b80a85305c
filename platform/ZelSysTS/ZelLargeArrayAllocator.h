#pragma once
// An allocator for large transient arrays (std::vector<T, ZelLargeArrayAllocator<T>>):
// blocks of 2 MiB and more are mapped on their own and asked to be backed by huge pages, so
// that filling them takes one page fault per 2 MiB instead of one per 4 KiB. Smaller blocks,
// and every block on a system without such mappings, come from operator new.
#include <cstddef>
#include <new>

// The raw blocks: ZelLargeArrayFree takes the size given to ZelLargeArrayAllocate. Throws
// std::bad_alloc when no memory is left.
void* ZelLargeArrayAllocate(size_t iBytes);
void ZelLargeArrayFree(void* iBlock, size_t iBytes) noexcept;

template <class T>
struct ZelLargeArrayAllocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned types are not supported");

  ZelLargeArrayAllocator() = default;
  template <class U>
  ZelLargeArrayAllocator(const ZelLargeArrayAllocator<U>&) noexcept {}

  T* allocate(size_t iCount) {
    if (iCount > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(ZelLargeArrayAllocate(iCount * sizeof(T)));
  }
  void deallocate(T* iBlock, size_t iCount) noexcept { ZelLargeArrayFree(iBlock, iCount * sizeof(T)); }

  template <class U>
  bool operator==(const ZelLargeArrayAllocator<U>&) const noexcept {
    return true;
  }
};
