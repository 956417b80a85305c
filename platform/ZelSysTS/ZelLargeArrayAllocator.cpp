#include "ZelLargeArrayAllocator.h"
#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t Rounded(size_t iBytes) { return (iBytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

#if defined(__linux__) && defined(MADV_HUGEPAGE)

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
  madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block still works
  return block;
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

#endif
