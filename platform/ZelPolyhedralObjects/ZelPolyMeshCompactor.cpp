#include "ZelPolyMeshCompactor.h"
#include "ZelPolyRanks.h"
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
  // First corners numbered in corner order.
  auto pointOf = [&](size_t corner) { return static_cast<size_t>(iTriangles[corner / 3][corner % 3]); };
  ZelPolyRanks::ForKept(
      3 * n, [&](size_t corner) { return _first[pointOf(corner)] == corner; },
      [&](size_t iCount) { oPoints.resize(iCount); },
      [&](size_t corner, size_t rank) {
        _local[pointOf(corner)] = static_cast<int>(rank);
        oPoints[rank] = iPoints[pointOf(corner)];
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
