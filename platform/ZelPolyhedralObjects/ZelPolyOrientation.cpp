#include "ZelPolyOrientation.h"
#include "ZelPolyPieces.h"
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace {

constexpr size_t kGrain = 16384;
using Triangles = std::vector<std::array<int, 3>>;

// The neighbour of every triangle across each of its three bars, with bit 0 set when
// both run the bar the same way; false when a bar bounds other than two triangles.
bool Neighbours(const Triangles& iTriangles, size_t iPointCount, std::vector<uint64_t>& oNeighbours, bool& oConsistent) {
  const size_t n = iTriangles.size();
  // Half-edges in rows of their lower point: (higher point, triangle, direction).
  std::vector<uint64_t> start(iPointCount + 1, 0);
  std::atomic<bool> fine{true};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int e = 0; e < 3; ++e) {
        const int a = iTriangles[t][e], b = iTriangles[t][(e + 1) % 3];
        if (a == b || a < 0 || b < 0 || static_cast<size_t>(std::max(a, b)) >= iPointCount) {
          fine.store(false, std::memory_order_relaxed);
          continue;
        }
        std::atomic_ref<uint64_t>(start[static_cast<size_t>(std::min(a, b)) + 1]).fetch_add(1, std::memory_order_relaxed);
      }
  });
  if (!fine.load() || n >= (uint64_t(1) << 32)) return false;
  for (size_t v = 0; v < iPointCount; ++v) start[v + 1] += start[v];
  std::vector<uint64_t> entries(start[iPointCount]);
  std::vector<uint64_t> fill(start.begin(), start.end() - 1);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int e = 0; e < 3; ++e) {
        const int a = iTriangles[t][e], b = iTriangles[t][(e + 1) % 3];
        const size_t low = static_cast<size_t>(std::min(a, b));
        const uint64_t slot = std::atomic_ref<uint64_t>(fill[low]).fetch_add(1, std::memory_order_relaxed);
        entries[slot] = (static_cast<uint64_t>(std::max(a, b)) << 33) | (static_cast<uint64_t>(t) << 1) | (a < b ? 1u : 0u);
      }
  });
  oNeighbours.assign(3 * n, UINT64_MAX);
  std::vector<uint8_t> used(n, 0);
  std::atomic<bool> consistent{true};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iPointCount, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t v = r.begin(); v != r.end(); ++v) {
      uint64_t* first = entries.data() + start[v];
      uint64_t* last = entries.data() + start[v + 1];
      std::sort(first, last);
      for (uint64_t* it = first; it != last; it += 2) {
        if (it + 1 == last || (it[0] >> 33) != (it[1] >> 33) || (it + 2 != last && (it[2] >> 33) == (it[0] >> 33))) {
          fine.store(false, std::memory_order_relaxed);
          return;
        }
        const uint64_t t1 = (it[0] >> 1) & 0xffffffffu, t2 = (it[1] >> 1) & 0xffffffffu;
        const uint64_t same = (it[0] & 1u) == (it[1] & 1u) ? 1u : 0u;
        if (same) consistent.store(false, std::memory_order_relaxed);
        const uint8_t s1 = std::atomic_ref<uint8_t>(used[t1]).fetch_add(1, std::memory_order_relaxed);
        const uint8_t s2 = std::atomic_ref<uint8_t>(used[t2]).fetch_add(1, std::memory_order_relaxed);
        if (s1 >= 3 || s2 >= 3) {
          fine.store(false, std::memory_order_relaxed);
          return;
        }
        oNeighbours[3 * t1 + s1] = (t2 << 1) | same;
        oNeighbours[3 * t2 + s2] = (t1 << 1) | same;
      }
    }
  });
  oConsistent = consistent.load();
  return fine.load();
}

// Connected pieces of triangles already consistent with their neighbours, numbered in
// the order of their first triangle.
int PiecesOfConsistent(const std::vector<uint64_t>& iNeighbours, size_t iCount, std::vector<int>& oPiece) {
  ZelPolyPieces::Sets sets(iCount);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iCount, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int s = 0; s < 3; ++s) {
        const uint32_t a = static_cast<uint32_t>(t), b = static_cast<uint32_t>(iNeighbours[3 * t + static_cast<size_t>(s)] >> 1);
        if (b > a) sets.Unite(a, b);  // each pair once
      }
  });
  // Roots are the pieces' first triangles.
  oPiece.assign(iCount, -1);
  int pieces = 0;
  for (size_t t = 0; t < iCount; ++t)
    if (sets.IsRoot(static_cast<uint32_t>(t))) oPiece[t] = pieces++;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iCount, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) oPiece[t] = oPiece[sets.Find(static_cast<uint32_t>(t))];
  });
  return pieces;
}

// Flips from a walk over the neighbours; -1 when a piece cannot be oriented.
int FlipsByWalk(const std::vector<uint64_t>& iNeighbours, size_t iCount, std::vector<int>& oFlip,
                std::vector<int>& oPiece) {
  oFlip.assign(iCount, -1);
  oPiece.assign(iCount, -1);
  int pieces = 0;
  std::vector<size_t> stack;
  for (size_t seed = 0; seed < iCount; ++seed) {
    if (oFlip[seed] >= 0) continue;
    oFlip[seed] = 0;
    oPiece[seed] = pieces;
    stack.assign(1, seed);
    while (!stack.empty()) {
      const size_t t = stack.back();
      stack.pop_back();
      for (int s = 0; s < 3; ++s) {
        const uint64_t nb = iNeighbours[3 * t + static_cast<size_t>(s)];
        const size_t other = static_cast<size_t>(nb >> 1);
        // Consistent neighbours run the shared edge in opposite directions.
        const int wanted = (nb & 1u) ? 1 - oFlip[t] : oFlip[t];
        if (oFlip[other] < 0) {
          oFlip[other] = wanted;
          oPiece[other] = pieces;
          stack.push_back(other);
        } else if (oFlip[other] != wanted) {
          return -1;
        }
      }
    }
    ++pieces;
  }
  return pieces;
}

}  // namespace

bool ZelOrientClosedSoupOutward(const std::vector<ZelMathPoint>& iPoints, std::vector<std::array<int, 3>>& ioTriangles) {
  const size_t n = ioTriangles.size();
  std::vector<uint64_t> neighbours;
  bool consistent = false;
  if (!Neighbours(ioTriangles, iPoints.size(), neighbours, consistent)) return false;
  std::vector<int> flip, piece;
  int pieces = 0;
  if (consistent) {
    pieces = PiecesOfConsistent(neighbours, n, piece);
  } else {
    pieces = FlipsByWalk(neighbours, n, flip, piece);
    if (pieces < 0) return false;  // not orientable
    for (size_t t = 0; t < n; ++t)
      if (flip[t]) std::swap(ioTriangles[t][1], ioTriangles[t][2]);
  }
  auto volumeOf = [&](size_t t) {
    const ZelMathPoint& a = iPoints[static_cast<size_t>(ioTriangles[t][0])];
    const ZelMathPoint& b = iPoints[static_cast<size_t>(ioTriangles[t][1])];
    const ZelMathPoint& c = iPoints[static_cast<size_t>(ioTriangles[t][2])];
    return (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
  };
  std::vector<double> volume(static_cast<size_t>(pieces), 0.0);
  if (pieces <= 256) {
    volume = tbb::parallel_deterministic_reduce(
        tbb::blocked_range<size_t>(0, n, kGrain), std::vector<double>(static_cast<size_t>(pieces), 0.0),
        [&](const tbb::blocked_range<size_t>& r, std::vector<double> v) {
          for (size_t t = r.begin(); t != r.end(); ++t) v[static_cast<size_t>(piece[t])] += volumeOf(t);
          return v;
        },
        [](std::vector<double> a, const std::vector<double>& b) {
          for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
          return a;
        });
  } else {
    for (size_t t = 0; t < n; ++t) volume[static_cast<size_t>(piece[t])] += volumeOf(t);
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      if (volume[static_cast<size_t>(piece[t])] < 0.0) std::swap(ioTriangles[t][1], ioTriangles[t][2]);
  });
  return true;
}

double ZelPolySignedVolume6(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles) {
  return tbb::parallel_deterministic_reduce(
      tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), 0.0,
      [&](const tbb::blocked_range<size_t>& r, double v) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const auto& t = iTriangles[i];
          const ZelMathVector a = iPoints[static_cast<size_t>(t[0])].AsVector();
          const ZelMathVector b = iPoints[static_cast<size_t>(t[1])].AsVector();
          const ZelMathVector c = iPoints[static_cast<size_t>(t[2])].AsVector();
          v += a.Dot(b.Cross(c));
        }
        return v;
      },
      [](double x, double y) { return x + y; });
}
