/*
 * Numbers the connected components of a triangle mesh by uniting corner indices in a lock-free
 * union-find, then ranking each component by its earliest triangle. Parent links lead only to
 * smaller indices, so roots and numbering do not depend on thread timing. OfTriangles must finish
 * every Unite before it looks up roots, because roots are final only then; oPieceOfTriangle holds
 * those roots until the last pass replaces them with piece numbers.
 */
#include "ZelPolyPieces.h"
#include "ZelPolyRanks.h"
#include "ZelLargeArrayAllocator.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <numeric>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {
constexpr size_t kGrain = 16384;
}  // namespace

ZelPolyPieces::Sets::Sets(size_t iCount) {
  ZelResizeLarge(_parent, iCount);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iCount, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    std::iota(_parent.begin() + static_cast<std::ptrdiff_t>(r.begin()),
              _parent.begin() + static_cast<std::ptrdiff_t>(r.end()), static_cast<uint32_t>(r.begin()));
  });
}

uint32_t ZelPolyPieces::Sets::Find(uint32_t iElement) {
  uint32_t x = iElement;
  while (true) {
    std::atomic_ref<uint32_t> up(_parent[x]);
    uint32_t p = up.load(std::memory_order_relaxed);
    if (p == x) return x;
    const uint32_t gp = std::atomic_ref<uint32_t>(_parent[p]).load(std::memory_order_relaxed);
    // A failed exchange is harmless, since gp is still an ancestor of x. With parents 5 -> 3 -> 1,
    // Find(5) links 5 to 1 and continues at 1.
    if (gp != p) up.compare_exchange_weak(p, gp, std::memory_order_relaxed);  // path halving
    x = gp;
  }
}

void ZelPolyPieces::Sets::Unite(uint32_t iA, uint32_t iB) {
  uint32_t a = iA, b = iB;
  while (true) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    // This fixed direction also prevents cycles when threads unite the same two sets in opposite
    // order.
    if (a < b) std::swap(a, b);
    // The larger root goes under the smaller one, unless another thread moved it first.
    uint32_t expected = a;
    if (std::atomic_ref<uint32_t>(_parent[a]).compare_exchange_strong(expected, b, std::memory_order_relaxed)) return;
  }
}

int ZelPolyPieces::OfTriangles(size_t iPointCount, const std::vector<std::array<int, 3>>& iTriangles,
                               std::vector<int>& oPieceOfTriangle) {
  const size_t n = iTriangles.size();
  ZelFillLarge(oPieceOfTriangle, n, 0);
  if (n == 0) return 0;
  Sets sets(iPointCount);
  const tbb::blocked_range<size_t> all(0, n, kGrain);
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      // Two unions link all three corners; the third edge follows from them.
      sets.Unite(static_cast<uint32_t>(iTriangles[t][0]), static_cast<uint32_t>(iTriangles[t][1]));
      sets.Unite(static_cast<uint32_t>(iTriangles[t][1]), static_cast<uint32_t>(iTriangles[t][2]));
    }
  });
  // The first triangle of each piece, kept at its root point.
  std::vector<uint32_t> first;
  // UINT32_MAX exceeds every triangle index, so the first triangle to arrive replaces it.
  ZelFillLarge(first, iPointCount, UINT32_MAX);
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      const uint32_t root = sets.Find(static_cast<uint32_t>(iTriangles[t][0]));
      oPieceOfTriangle[t] = static_cast<int>(root);
      std::atomic_ref<uint32_t> f(first[root]);
      uint32_t seen = f.load(std::memory_order_relaxed);
      // An atomic minimum: a failed exchange reloads seen, and the loop stops once a smaller index
      // is stored.
      while (t < seen && !f.compare_exchange_weak(seen, static_cast<uint32_t>(t), std::memory_order_relaxed)) {
      }
    }
  });
  // A piece starts at each triangle that is the first of its root: numbered in order.
  std::vector<int> number;
  ZelFillLarge(number, n, -1);
  // Triangles with roots 8, 2, 8 give first[8] = 0 and first[2] = 1, hence pieces 0, 1, 0.
  const int count = static_cast<int>(ZelPolyRanks::ForKept(
      n, [&](size_t t) { return first[static_cast<size_t>(oPieceOfTriangle[t])] == t; }, [](size_t) {},
      [&](size_t t, size_t rank) { number[t] = static_cast<int>(rank); }));
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      oPieceOfTriangle[t] = number[first[static_cast<size_t>(oPieceOfTriangle[t])]];
  });
  return count;
}
