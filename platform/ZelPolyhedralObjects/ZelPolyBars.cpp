/*
 * Finds the distinct undirected edges of a triangle list, tallies them by direction, and finds
 * points whose triangles form several fans. Half-edges are filed under their lower vertex in
 * compressed rows by a parallel count, a prefix sum and a parallel fill; sorting a row then brings
 * the half-edges of one bar together. Run walks the sorted rows twice, to size and then to place
 * the bars, while Count walks them once and keeps only totals. Threads may fill a row in varying
 * order, but the sorting makes the results repeatable. The fan search builds separate rows, of
 * triangle corners around each point.
 */
#include "ZelPolyBars.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelThreads.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <tbb/combinable.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace {

// Grain sizes of the parallel loops, so that small meshes are not split into tiny tasks;
// kVertexGrain also sets how many blocks PrefixSum uses.
constexpr size_t kTriangleGrain = 16384;
constexpr size_t kVertexGrain = 8192;

// Exclusive prefix sum of ioValues (one extra slot at the end holds the total).
template <class Values>
void PrefixSum(Values& ioValues) {
  // Works in two passes over the same blocks: each block is summed, the block sums are accumulated
  // serially, then each block rewrites its values from its own starting sum. Values 2, 0, 3, 0
  // become 0, 2, 2, 5; what the last slot held before does not enter any result.
  const size_t n = ioValues.size();
  const size_t blocks = std::max<size_t>(1, std::min<size_t>(64, n / kVertexGrain));
  // Rounded up so that the blocks cover all n values: 20000 values give 2 blocks of 10000.
  const size_t per = (n + blocks - 1) / blocks;
  std::vector<uint64_t> sums(blocks + 1, 0);
  tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
    uint64_t s = 0;
    for (size_t i = b * per, e = std::min(n, (b + 1) * per); i < e; ++i) s += ioValues[i];
    sums[b + 1] = s;
  });
  for (size_t b = 0; b < blocks; ++b) sums[b + 1] += sums[b];
  tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
    uint64_t s = sums[b];
    for (size_t i = b * per, e = std::min(n, (b + 1) * per); i < e; ++i) {
      // The old value is read before its slot is overwritten, since the running sum still needs
      // it.
      const uint64_t v = ioValues[i];
      ioValues[i] = s;
      s += v;
    }
  });
}

// Counters that other threads add to as well are bumped atomically; on one thread they are
// plain.
inline uint64_t Bump(uint64_t& ioCounter, bool iShared) {
  // The value before the increment is returned, so in the fill passes each caller gets a slot of
  // its own. Relaxed order is enough: threads only need distinct numbers, and the results are read
  // after the parallel loop has ended.
  if (iShared) return std::atomic_ref<uint64_t>(ioCounter).fetch_add(1, std::memory_order_relaxed);
  return ioCounter++;
}

// Sorts a short row in place (most rows hold a few entries).
void SortRow(uint32_t* iFirst, uint32_t* iLast) {
  if (iLast - iFirst > 16) {
    std::sort(iFirst, iLast);
    return;
  }
  // Insertion sort from the second entry on; for an empty row the start stays at iFirst, so the
  // loop does not run.
  for (uint32_t* it = iFirst + (iFirst != iLast); it < iLast; ++it) {
    const uint32_t value = *it;
    uint32_t* at = it;
    for (; at != iFirst && at[-1] > value; --at) *at = at[-1];
    *at = value;
  }
}

// Per half-edge (a != b) of each triangle: the lower point's row counted, then filled (rows
// of zeros to begin with). False, with oBad a point that does not exist, when a triangle
// refers to one.
bool FillRows(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, ZelPolyHalfEdgeRows& ioRows, int& oBad) {
  // Both passes must visit the same half-edges under the same skip rule, because the counts of the
  // first fix the room the second writes into.
  const bool shared = !ZelRunsOnOneThread();
  const size_t n = ioRows.start.size() - 1;
  const tbb::blocked_range<size_t> all(0, iTriangles.size(), kTriangleGrain);
  std::atomic<bool> fine{true};
  std::atomic<int> bad{0};
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      const ZelIPolyMesh::Triangle& tri = iTriangles[t];
      // The cast to unsigned turns a negative index into a huge one, so a single comparison
      // rejects both ends of the range. The bitwise or tests all three without branching in
      // between.
      if ((static_cast<size_t>(static_cast<unsigned>(tri[0])) >= n) | (static_cast<size_t>(static_cast<unsigned>(tri[1])) >= n) |
          (static_cast<size_t>(static_cast<unsigned>(tri[2])) >= n)) {
        for (int v : tri)
          if (v < 0 || static_cast<size_t>(v) >= n) bad.store(v, std::memory_order_relaxed);
        // A bad triangle is skipped before it can index a row, and the loop goes on; with several
        // bad indices, oBad receives whichever was stored last.
        fine.store(false, std::memory_order_relaxed);
        continue;
      }
      for (int e = 0; e < 3; ++e) {
        const int a = tri[e], b = tri[e == 2 ? 0 : e + 1];
        // Only the edge whose two ends coincide is left out. Triangle (5, 5, 8) still adds 5 -> 8
        // and 8 -> 5, one half-edge in each direction.
        if (a != b) Bump(ioRows.start[static_cast<size_t>(std::min(a, b))], shared);
      }
    }
  });
  oBad = bad.load();
  if (!fine.load()) return false;
  PrefixSum(ioRows.start);
  ioRows.entries.resize(ioRows.start[n]);
  // A write cursor per row, starting at the row's first slot; start itself must stay unchanged, as
  // readers take the row limits from it.
  ZelUnsetArray<uint64_t> fill(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kVertexGrain), [&](const tbb::blocked_range<size_t>& r) {
    std::copy(ioRows.start.begin() + static_cast<ptrdiff_t>(r.begin()), ioRows.start.begin() + static_cast<ptrdiff_t>(r.end()),
              fill.begin() + static_cast<ptrdiff_t>(r.begin()));
  });
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int e = 0; e < 3; ++e) {
        const int a = iTriangles[t][e], b = iTriangles[t][e == 2 ? 0 : e + 1];
        if (a == b) continue;
        const size_t low = static_cast<size_t>(std::min(a, b));
        const uint32_t high = static_cast<uint32_t>(std::max(a, b));
        // Edge 3 -> 7 is stored in row 3 as 15 and edge 7 -> 3 in the same row as 14. Sorted by
        // value, entries with the same higher point are therefore adjacent.
        ioRows.entries[Bump(fill[low], shared)] = (high << 1) | (a < b ? 1u : 0u);
      }
  });
  return true;
}

// Bars of one sorted row, passed to iEmit as (high, forward, backward).
template <class Emit>
void ForEachBar(const uint32_t* iFirst, const uint32_t* iLast, Emit&& iEmit) {
  // The row must be sorted, or a bar would be emitted in several pieces. Entries 14, 14, 15 give
  // one call with high 7, forward 1 and backward 2.
  for (const uint32_t* it = iFirst; it != iLast;) {
    const uint32_t high = *it >> 1;
    int forward = 0, backward = 0;
    for (; it != iLast && (*it >> 1) == high; ++it) (*it & 1u ? forward : backward)++;
    iEmit(static_cast<int>(high), forward, backward);
  }
}

}  // namespace

HRESULT ZelPolyHalfEdgeRows::Build(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount) {
  start.clear();
  entries.clear();
  if (iVertexCount < 0) return E_INVALIDARG;
  const size_t n = static_cast<size_t>(iVertexCount);
  start.resize(n + 1);
  // FillRows counts by incrementing, so the slots are zeroed here, in parallel, before it runs.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n + 1, kVertexGrain), [&](const tbb::blocked_range<size_t>& r) {
    std::fill(start.begin() + static_cast<ptrdiff_t>(r.begin()), start.begin() + static_cast<ptrdiff_t>(r.end()), 0);
  });
  if (int bad = 0; !FillRows(iTriangles, *this, bad)) {
    // The entries are sized only after the index check, so on this path both arrays end up empty.
    start.clear();
    ZEL_DIAG_ERROR("triangle refers to point " + std::to_string(bad) + " of " + std::to_string(iVertexCount));
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT ZelPolyBarsExtractor::Run(const ZelIPolyMesh& iMesh, ZelPolyBars& oBars) {
  return Run(iMesh.GetTriangles(), iMesh.GetVertexCount(), oBars);
}

HRESULT ZelPolyBarsExtractor::Run(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                                  ZelPolyBars& oBars) {
  // Cleared before anything can fail, so an error leaves no bars from an earlier run.
  oBars.Bars().clear();
  ZelPolyHalfEdgeRows rows;
  if (HRESULT hr = rows.Build(iTriangles, iVertexCount); ZelFailed(hr)) return hr;
  const size_t n = static_cast<size_t>(iVertexCount);
  // Distinct bars per row, then each row's bars at its place.
  std::vector<uint64_t> barStart;
  ZelResizeLarge(barStart, n + 1);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kVertexGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t v = r.begin(); v != r.end(); ++v) {
      // Sorting in place here also serves the second walk below, which relies on it. Rows do not
      // overlap, so threads can sort them without locking.
      SortRow(rows.entries.data() + rows.start[v], rows.entries.data() + rows.start[v + 1]);
      ForEachBar(rows.entries.data() + rows.start[v], rows.entries.data() + rows.start[v + 1],
                 [&](int, int, int) { ++barStart[v]; });
    }
  });
  // Turns bars per row into the position of each row's first bar, with the total in the last slot;
  // rows with 2, 0 and 3 bars start at 0, 2 and 2.
  PrefixSum(barStart);
  std::vector<ZelPolyBar>& bars = oBars.Bars();
  ZelResizeLarge(bars, barStart[n]);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kVertexGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t v = r.begin(); v != r.end(); ++v) {
      size_t out = barStart[v];
      ForEachBar(rows.entries.data() + rows.start[v], rows.entries.data() + rows.start[v + 1],
                 [&](int high, int forward, int backward) {
                   // Rows go up by low point and each row by high point, which yields the (low,
                   // high) order whatever thread writes it.
                   bars[out++] = ZelPolyBar{static_cast<int>(v), high, forward, backward};
                 });
    }
  });
  return S_OK;
}

HRESULT ZelPolyBarsExtractor::Count(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                                    ZelPolyBarCounts& oCounts) {
  oCounts = ZelPolyBarCounts();
  ZelPolyHalfEdgeRows rows;
  if (HRESULT hr = rows.Build(iTriangles, iVertexCount); ZelFailed(hr)) return hr;
  const size_t n = static_cast<size_t>(iVertexCount);
  oCounts = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, n, kVertexGrain), ZelPolyBarCounts(),
      [&](const tbb::blocked_range<size_t>& r, ZelPolyBarCounts c) {
        for (size_t v = r.begin(); v != r.end(); ++v) {
          SortRow(rows.entries.data() + rows.start[v], rows.entries.data() + rows.start[v + 1]);
          ForEachBar(rows.entries.data() + rows.start[v], rows.entries.data() + rows.start[v + 1],
                     [&](int, int forward, int backward) {
                       ++c.bars;
                       const int count = forward + backward;
                       // Regular bars, one triangle each way, add to the total only. Two forward
                       // and none backward is misoriented; three or more triangles are
                       // non-manifold whatever their directions.
                       if (count == 1) ++c.boundary;
                       else if (count > 2) ++c.nonManifold;
                       else if (count == 2 && !(forward == 1 && backward == 1)) ++c.misoriented;
                     });
        }
        return c;
      },
      [](ZelPolyBarCounts a, const ZelPolyBarCounts& b) {
        a.bars += b.bars;
        a.boundary += b.boundary;
        a.nonManifold += b.nonManifold;
        a.misoriented += b.misoriented;
        return a;
      });
  return S_OK;
}

// Going from a triangle around a point to the one across its incoming bar comes back to
// the start after every triangle of the point when they make one fan.
std::vector<int> ZelPolyBarsExtractor::PointsWithSeveralFans(const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                                                             int iPointCount) {
  // The indices are used unchecked, so the caller must pass triangles whose points all lie in [0,
  // iPointCount).
  const size_t n = static_cast<size_t>(iPointCount);
  std::vector<uint64_t> start;
  ZelResizeLarge(start, n + 1);
  const bool shared = !ZelRunsOnOneThread();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int v : iTriangles[t]) Bump(start[static_cast<size_t>(v) + 1], shared);
  });
  // Counts were stored one slot late, so this running sum leaves start[v] at the first corner of
  // v: corner counts 3 and 2 give 0, 3, 5.
  for (size_t v = 0; v < n; ++v) start[v + 1] += start[v];
  // Per corner: the point after it and the point before it in its triangle.
  std::vector<std::pair<int, int>> corners;
  ZelResizeLarge(corners, start[n]);
  std::vector<uint64_t> fill;
  ZelAssignLarge(fill, start.begin(), start.end() - 1);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int k = 0; k < 3; ++k) {
        const ZelIPolyMesh::Triangle& tri = iTriangles[t];
        const size_t v = static_cast<size_t>(tri[static_cast<size_t>(k)]);
        const uint64_t slot = Bump(fill[v], shared);
        corners[slot] = {tri[static_cast<size_t>((k + 1) % 3)], tri[static_cast<size_t>((k + 2) % 3)]};
      }
  });
  tbb::combinable<std::vector<int>> bad;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t v = r.begin(); v != r.end(); ++v) {
      auto* first = corners.data() + start[v];
      auto* last = corners.data() + start[v + 1];
      const size_t count = static_cast<size_t>(last - first);
      if (count == 0) continue;
      std::sort(first, last);  // by the point after: one corner per outgoing bar
      // Corners (1,2), (2,3), (3,1) lead from 2 to 3 and back to 1, the first corner, in 3 steps:
      // one fan. With fans of 3 and 4 triangles, the walk returns after 3 steps of 7 and the point
      // is reported.
      size_t steps = 1;
      int next = first->second;
      bool walked = true;
      // The bound ends the walk if it enters a loop that misses the first corner.
      while (steps <= count) {
        // INT_MIN sorts before any second value, so the search lands on the first corner whose
        // point after is next.
        const auto* it = std::lower_bound(first, last, std::pair<int, int>{next, INT_MIN});
        // No triangle lies across this bar, as at an open border; such a point is reported too.
        if (it == last || it->first != next) {
          walked = false;
          break;
        }
        if (it == first) break;
        next = it->second;
        ++steps;
      }
      if (!walked || steps != count) bad.local().push_back(static_cast<int>(v));
    }
  });
  std::vector<int> points;
  bad.combine_each([&](const std::vector<int>& v) { points.insert(points.end(), v.begin(), v.end()); });
  // The per-thread lists are joined in no fixed order, so sorting restores increasing point
  // numbers.
  std::sort(points.begin(), points.end());
  return points;
}
