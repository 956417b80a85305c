#include "ZelPolyMeshCompactor.h"
#include <algorithm>
#include <atomic>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {
constexpr uint64_t kUnseen = UINT64_MAX;
}  // namespace

ZelPolyMeshCompactor::ZelPolyMeshCompactor(size_t iPointCount) : _first(iPointCount, kUnseen), _local(iPointCount, -1) {}

void ZelPolyMeshCompactor::Compact(const std::vector<ZelMathPoint>& iPoints,
                                   const std::vector<std::array<int, 3>>& iTriangles, std::vector<ZelMathPoint>& oPoints,
                                   std::vector<std::array<int, 3>>& oTriangles) {
  const size_t n = iTriangles.size();
  oTriangles.resize(n);
  oPoints.clear();
  if (n < 65536) {
    for (size_t t = 0; t < n; ++t)
      for (int k = 0; k < 3; ++k) {
        const size_t v = static_cast<size_t>(iTriangles[t][static_cast<size_t>(k)]);
        if (_first[v] == kUnseen) {
          _first[v] = 0;
          _local[v] = static_cast<int>(oPoints.size());
          oPoints.push_back(iPoints[v]);
        }
        oTriangles[t][static_cast<size_t>(k)] = _local[v];
      }
    for (const std::array<int, 3>& t : iTriangles)
      for (int v : t) _first[static_cast<size_t>(v)] = kUnseen;
    return;
  }
  const tbb::blocked_range<size_t> all(0, n, 16384);
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int k = 0; k < 3; ++k) {
        std::atomic_ref<uint64_t> first(_first[static_cast<size_t>(iTriangles[t][static_cast<size_t>(k)])]);
        const uint64_t corner = 3 * t + static_cast<uint64_t>(k);
        uint64_t seen = first.load(std::memory_order_relaxed);
        while (corner < seen && !first.compare_exchange_weak(seen, corner, std::memory_order_relaxed)) {
        }
      }
  });
  // First corners counted per block, then numbered in corner order.
  const size_t blockSize = 16384, blocks = (n + blockSize - 1) / blockSize;
  std::vector<size_t> base(blocks + 1, 0);
  auto isFirst = [&](size_t t, int k) {
    return _first[static_cast<size_t>(iTriangles[t][static_cast<size_t>(k)])] == 3 * t + static_cast<uint64_t>(k);
  };
  tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
    size_t count = 0;
    for (size_t t = b * blockSize, e = std::min(n, (b + 1) * blockSize); t < e; ++t)
      for (int k = 0; k < 3; ++k) count += isFirst(t, k) ? 1 : 0;
    base[b + 1] = count;
  });
  for (size_t b = 0; b < blocks; ++b) base[b + 1] += base[b];
  oPoints.resize(base[blocks]);
  tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
    size_t next = base[b];
    for (size_t t = b * blockSize, e = std::min(n, (b + 1) * blockSize); t < e; ++t)
      for (int k = 0; k < 3; ++k)
        if (isFirst(t, k)) {
          const size_t v = static_cast<size_t>(iTriangles[t][static_cast<size_t>(k)]);
          _local[v] = static_cast<int>(next);
          oPoints[next++] = iPoints[v];
        }
  });
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int k = 0; k < 3; ++k)
        oTriangles[t][static_cast<size_t>(k)] = _local[static_cast<size_t>(iTriangles[t][static_cast<size_t>(k)])];
  });
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int v : iTriangles[t]) _first[static_cast<size_t>(v)] = kUnseen;
  });
}
