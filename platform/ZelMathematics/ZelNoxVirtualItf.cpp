#include "ZelNoxVirtualItf.h"
#include <atomic>
#include <new>

namespace {
std::atomic<int> sFailures{0};
std::atomic<size_t> sLive{0};
}  // namespace

const GUID IID_ZelNoxVirtualItf = {0x5a0c1e01, 0x7e1f, 0x4b2a, {0x9d, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

ZelNoxVirtualItf::~ZelNoxVirtualItf() = default;

void* ZelNoxVirtualItf::operator new(size_t iSize) noexcept {
  int failures = sFailures.load();
  while (failures > 0)
    if (sFailures.compare_exchange_weak(failures, failures - 1)) return nullptr;
  void* block = ::operator new(iSize, std::nothrow);
  if (block) ++sLive;
  return block;
}

void ZelNoxVirtualItf::operator delete(void* iBlock) {
  if (!iBlock) return;
  --sLive;
  ::operator delete(iBlock);
}

void ZelNoxVirtualItf::FailNextAllocations(int iCount) { sFailures = iCount < 0 ? 0 : iCount; }

size_t ZelNoxVirtualItf::GetLiveCount() { return sLive.load(); }
