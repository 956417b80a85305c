#pragma once
// An allocator for large transient arrays (std::vector<T, ZelLargeArrayAllocator<T>>):
// blocks of 2 MiB and more are mapped on their own and asked to be backed by huge pages, so
// that filling them takes one page fault per 2 MiB instead of one per 4 KiB. Smaller blocks,
// and every block on a system without such mappings, come from operator new.
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <iterator>
#include <vector>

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

// The same for arrays on the standard allocator, where the storage is reserved ahead: asks for
// huge pages on the 2 MiB-aligned interior of a range of 32 MiB and more (a hint, ignored where
// refused or not offered) and, with iTouch, writes one byte of each page of a range of 4 MiB
// and more from all threads, so that the page faults of fresh memory are taken once a huge
// page and in parallel. The touched bytes hold unspecified values after.
void ZelLargeArrayAdvise(void* iBlock, size_t iBytes, bool iTouch);

// Reserves room for iCount elements and prepares the storage beyond the elements already held
// as ZelLargeArrayAdvise does; the elements held keep their values.
template <class T>
void ZelReserveLarge(std::vector<T>& ioVector, size_t iCount, bool iTouch = true) {
  ioVector.reserve(iCount);
  const size_t held = ioVector.size();
  if (ioVector.capacity() > held)
    ZelLargeArrayAdvise(ioVector.data() + held, (ioVector.capacity() - held) * sizeof(T), iTouch);
}

// Room for iCount elements as growth by resize or insert would make it (at least twice the
// elements held), prepared by ZelReserveLarge.
template <class T>
void ZelGrowLarge(std::vector<T>& ioVector, size_t iCount) {
  if (iCount > ioVector.capacity())
    ZelReserveLarge(ioVector, std::max(iCount, std::min(2 * ioVector.size(), ioVector.max_size())));
}

// resize(iCount) on storage prepared by ZelGrowLarge: the value-initialisation then writes to
// present pages.
template <class T>
void ZelResizeLarge(std::vector<T>& ioVector, size_t iCount) {
  ZelGrowLarge(ioVector, iCount);
  ioVector.resize(iCount);
}

template <class T>
void ZelResizeLarge(std::vector<T>& ioVector, size_t iCount, const std::type_identity_t<T>& iValue) {
  ZelGrowLarge(ioVector, iCount);
  ioVector.resize(iCount, iValue);
}

// assign(iCount, iValue) on prepared storage.
template <class T>
void ZelFillLarge(std::vector<T>& ioVector, size_t iCount, const std::type_identity_t<T>& iValue) {
  ioVector.clear();
  ZelResizeLarge(ioVector, iCount, iValue);
}

// assign(iFirst, iLast) of a forward range, on prepared storage.
template <class T, class It>
void ZelAssignLarge(std::vector<T>& ioVector, It iFirst, It iLast) {
  ioVector.clear();
  ZelReserveLarge(ioVector, static_cast<size_t>(std::distance(iFirst, iLast)));
  ioVector.assign(iFirst, iLast);
}

// insert(end(), iFirst, iLast) of a forward range, on storage prepared by ZelGrowLarge.
template <class T, class It>
void ZelAppendLarge(std::vector<T>& ioVector, It iFirst, It iLast) {
  ZelGrowLarge(ioVector, ioVector.size() + static_cast<size_t>(std::distance(iFirst, iLast)));
  ioVector.insert(ioVector.end(), iFirst, iLast);
}

// A copy of iVector on prepared storage.
template <class T>
std::vector<T> ZelCopyLarge(const std::vector<T>& iVector) {
  std::vector<T> copy;
  ZelAssignLarge(copy, iVector.begin(), iVector.end());
  return copy;
}
