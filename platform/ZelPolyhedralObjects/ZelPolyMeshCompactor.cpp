/*
 * Reduces a triangle set to the points it uses, numbered by first use, and tests meshes for that
 * form. Compact copies a large mesh that already has it; otherwise it finds the first corner of
 * each point in _first, puts the new number in _local, and rewrites the triangles through _local.
 * Corners are numbered 3 * triangle + position. Small sets take one serial pass and large ones
 * several parallel passes, with the same numbering. Both need indices in range, which
 * IndicesInRange can check beforehand.
 */
#include "ZelPolyMeshCompactor.h"
#include "ZelPolyRanks.h"
#include "ZelLargeArrayAllocator.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace {
// Larger than any corner number, so the search for the smallest corner needs no special case for a
// point not met yet.
constexpr uint64_t kUnseen = UINT64_MAX;
}  // namespace

ZelPolyMeshCompactor::ZelPolyMeshCompactor(size_t iPointCount) : _pointCount(iPointCount) {}

bool ZelPolyMeshCompactor::IndicesInRange(const std::vector<std::array<int, 3>>& iTriangles, size_t iPointCount) {
  const int64_t n = static_cast<int64_t>(std::min<size_t>(iPointCount, INT64_MAX));
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), true,
      [&](const tbb::blocked_range<size_t>& r, bool fine) {
        for (size_t t = r.begin(); t != r.end() && fine; ++t)
          for (int v : iTriangles[t]) fine = fine && v >= 0 && v < n;
        return fine;
      },
      [](bool a, bool b) { return a && b; });
}

bool ZelPolyMeshCompactor::IsCompact(const std::vector<std::array<int, 3>>& iTriangles, size_t iPointCount) {
  // Every corner is at most one more than the largest corner before it, and the largest
  // is the last point: blocks find their largest corner, then check their corners from
  // the largest one before them.
  constexpr size_t kBlock = 16384;
  const size_t n = iTriangles.size();
  if (n == 0 || iPointCount == 0 || iPointCount > static_cast<size_t>(INT32_MAX)) return n == 0 && iPointCount == 0;
  const size_t blocks = (n + kBlock - 1) / kBlock;
  // Shifted by one slot so that, after the running maximum, largest[b] covers the blocks before b.
  // Block maxima 4, 3, 9 become -1, 4, 4, 9.
  std::vector<int> largest(blocks + 1, -1);
  tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
    int top = -1;
    for (size_t t = b * kBlock, e = std::min(n, (b + 1) * kBlock); t < e; ++t)
      top = std::max({top, iTriangles[t][0], iTriangles[t][1], iTriangles[t][2]});
    largest[b + 1] = top;
  });
  for (size_t b = 0; b < blocks; ++b) largest[b + 1] = std::max(largest[b + 1], largest[b]);
  // First uses in order up to the last point leave no gap, so this test and the order test
  // together prove that every point is used.
  if (largest[blocks] != static_cast<int>(iPointCount - 1)) return false;
  std::atomic<bool> ordered{true};
  tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
    int top = largest[b];
    for (size_t t = b * kBlock, e = std::min(n, (b + 1) * kBlock); t < e && ordered.load(std::memory_order_relaxed); ++t)
      for (int v : iTriangles[t]) {
        // Corners 0 1 2, 2 1 3 pass; 0 2 1 fails at the 2, which is more than one above 0.
        if (v < 0 || v > top + 1) {
          ordered.store(false, std::memory_order_relaxed);
          break;
        }
        top = std::max(top, v);
      }
  });
  return ordered.load();
}

void ZelPolyMeshCompactor::Compact(const std::vector<ZelMathPoint>& iPoints,
                                   const std::vector<std::array<int, 3>>& iTriangles, std::vector<ZelMathPoint>& oPoints,
                                   std::vector<std::array<int, 3>>& oTriangles) {
  const size_t n = iTriangles.size();
  if (n >= 65536 && IsCompact(iTriangles, iPoints.size())) {
    ZelAssignLarge(oPoints, iPoints.begin(), iPoints.end());
    ZelAssignLarge(oTriangles, iTriangles.begin(), iTriangles.end());
    return;
  }
  if (_first.size() != _pointCount) {
    ZelFillLarge(_first, _pointCount, kUnseen);
    ZelFillLarge(_local, _pointCount, -1);
  }
  ZelResizeLarge(oTriangles, n);
  oPoints.clear();
  if (n < 65536) {
    for (size_t t = 0; t < n; ++t)
      for (int k = 0; k < 3; ++k) {
        const size_t v = static_cast<size_t>(iTriangles[t][static_cast<size_t>(k)]);
        if (_first[v] == kUnseen) {
          // Here 0 only means seen; the new number is in _local.
          _first[v] = 0;
          _local[v] = static_cast<int>(oPoints.size());
          oPoints.push_back(iPoints[v]);
        }
        oTriangles[t][static_cast<size_t>(k)] = _local[v];
      }
    // Resets just the entries this call touched, so a small piece of a large mesh costs its own
    // size and not the point count.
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
        // Keeps the smallest corner whichever thread comes first: a failed exchange reloads seen,
        // and the loop ends once corner is no longer below it.
        while (corner < seen && !first.compare_exchange_weak(seen, corner, std::memory_order_relaxed)) {
        }
      }
  });
  // First corners numbered in corner order.
  auto pointOf = [&](size_t corner) { return static_cast<size_t>(iTriangles[corner / 3][corner % 3]); };
  // One corner per used point passes the test, so no two write the same _local entry. Triangles 5
  // 2 9, 2 7 9 have first corners 0, 1, 2 and 4, giving points 5, 2, 9, 7 and triangles 0 1 2, 1 3
  // 2.
  ZelPolyRanks::ForKept(
      3 * n, [&](size_t corner) { return _first[pointOf(corner)] == corner; },
      [&](size_t iCount) { ZelResizeLarge(oPoints, iCount); },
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
