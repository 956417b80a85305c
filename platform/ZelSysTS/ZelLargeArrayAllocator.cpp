#include "ZelLargeArrayAllocator.h"
#include "ZelThreads.h"
#include <algorithm>
#include <cstdint>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t Rounded(size_t iBytes) { return (iBytes + kHugePage - 1) / kHugePage * kHugePage; }

constexpr size_t kPage = 4096;
// Blocks this large are mappings of their own in glibc's malloc (its mmap threshold never
// grows past 32 MiB), so the hint goes with them. Smaller ones may lie in malloc's heaps,
// where huge pages stayed resident after the free: on the 50 mm library road advising them
// too raised the peak by 8 % and the system time by a fifth, for no gain in wall time.
constexpr size_t kAdviseFrom = size_t{32} << 20;
// Below this a range is faulted in as fast on the caller's thread.
constexpr size_t kTouchFrom = size_t{4} << 20;

void Touch(unsigned char* iBlock, size_t iBytes) {
  if (iBytes < kTouchFrom || ZelRunsOnOneThread()) return;
  const size_t spans = (iBytes + kHugePage - 1) / kHugePage;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, spans), [&](const tbb::blocked_range<size_t>& r) {
    const size_t end = std::min(iBytes, r.end() * kHugePage);
    for (size_t b = r.begin() * kHugePage; b < end; b += kPage) iBlock[b] = 0;
  });
}

}  // namespace

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {

// Asks for huge pages on the 2 MiB-aligned interior of the range.
void AdviseHugePages(void* iBlock, size_t iBytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(iBlock);
  const uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t last = (start + iBytes) / kHugePage * kHugePage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

// A large block is a mapping of whole huge pages on a huge-page boundary: one huge page more
// is mapped and the slack on both sides given back. The size tells on release which kind a
// block is.
void* ZelLargeArrayAllocate(size_t iBytes) {
  if (iBytes < kHugePage) return ::operator new(iBytes);
  if (iBytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const size_t size = Rounded(iBytes);
  void* map = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(map);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(map, aligned - start);
  if (const size_t tail = start + size + kHugePage - (aligned + size)) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
  AdviseHugePages(block, size);  // a hint: without it the block still works
  return block;
}

void ZelLargeArrayAdvise(void* iBlock, size_t iBytes, bool iTouch) {
  if (!iBlock) return;
  if (iBytes >= kAdviseFrom) AdviseHugePages(iBlock, iBytes);
  if (iTouch) Touch(static_cast<unsigned char*>(iBlock), iBytes);
}

void ZelLargeArrayFree(void* iBlock, size_t iBytes) noexcept {
  if (!iBlock) return;
  if (iBytes < kHugePage) {
    ::operator delete(iBlock);
    return;
  }
  munmap(iBlock, Rounded(iBytes));
}

#else

void* ZelLargeArrayAllocate(size_t iBytes) { return ::operator new(iBytes); }
void ZelLargeArrayFree(void* iBlock, size_t) noexcept { ::operator delete(iBlock); }

void ZelLargeArrayAdvise(void* iBlock, size_t iBytes, bool iTouch) {
  if (iBlock && iTouch) Touch(static_cast<unsigned char*>(iBlock), iBytes);
}

#endif
