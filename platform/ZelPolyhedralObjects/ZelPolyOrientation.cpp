#include "ZelPolyOrientation.h"
#include "ZelPolyPieces.h"
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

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

// Per piece: six times the enclosed volume, the box and the first and last triangle.
struct PieceSums {
  double volume6 = 0.0;
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  size_t first = SIZE_MAX, last = 0;

  void Add(size_t t, const ZelMathPoint& a, const ZelMathPoint& b, const ZelMathPoint& c) {
    volume6 += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    for (const ZelMathPoint* p : {&a, &b, &c})
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], (*p)[k]);
        hi[k] = std::max(hi[k], (*p)[k]);
      }
    first = std::min(first, t);
    last = std::max(last, t);
  }
  void Merge(const PieceSums& o) {
    volume6 += o.volume6;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], o.lo[k]);
      hi[k] = std::max(hi[k], o.hi[k]);
    }
    first = std::min(first, o.first);
    last = std::max(last, o.last);
  }
  // This box holds iInner's.
  bool Holds(const PieceSums& iInner) const {
    for (int k = 0; k < 3; ++k)
      if (lo[k] > iInner.lo[k] || hi[k] < iInner.hi[k]) return false;
    return true;
  }
};

std::vector<PieceSums> SumsOfPieces(const std::vector<ZelMathPoint>& iPoints, const Triangles& iTriangles,
                                    const std::vector<int>& iPiece, size_t iPieces) {
  const auto add = [&](std::vector<PieceSums>& s, size_t t) {
    s[static_cast<size_t>(iPiece[t])].Add(t, iPoints[static_cast<size_t>(iTriangles[t][0])],
                                          iPoints[static_cast<size_t>(iTriangles[t][1])],
                                          iPoints[static_cast<size_t>(iTriangles[t][2])]);
  };
  const auto merge = [](std::vector<PieceSums>& a, const std::vector<PieceSums>& b) {
    for (size_t p = 0; p < a.size(); ++p) a[p].Merge(b[p]);
  };
  const tbb::blocked_range<size_t> all(0, iTriangles.size(), kGrain);
  if (iPieces <= 256)  // in a fixed order of blocks
    return tbb::parallel_deterministic_reduce(
        all, std::vector<PieceSums>(iPieces),
        [&](const tbb::blocked_range<size_t>& r, std::vector<PieceSums> s) {
          for (size_t t = r.begin(); t != r.end(); ++t) add(s, t);
          return s;
        },
        [&](std::vector<PieceSums> a, const std::vector<PieceSums>& b) {
          merge(a, b);
          return a;
        });
  std::vector<PieceSums> sums(iPieces);
  if (iPieces > 65536) {
    for (size_t t = 0; t < iTriangles.size(); ++t) add(sums, t);
    return sums;
  }
  tbb::enumerable_thread_specific<std::vector<PieceSums>> local([&] { return std::vector<PieceSums>(iPieces); });
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    std::vector<PieceSums>& s = local.local();
    for (size_t t = r.begin(); t != r.end(); ++t) add(s, t);
  });
  for (const auto& s : local) merge(sums, s);
  return sums;
}

// Ray directions no axis, diagonal or grid plane shares, one per try.
constexpr int kTries = 4;
constexpr double kDirections[kTries][3] = {{0.8660254037844386, 0.4109730585431018, 0.2846049894151541},
                                           {-0.3141592653589793, 0.8628562094610169, 0.3957481234567891},
                                           {0.5772156649015329, -0.2718281828459045, 0.7701234567890123},
                                           {-0.6180339887498949, -0.5358979323846264, -0.5749711839405628}};
// Where in its triangle a ray starts, one per try.
constexpr double kWeights[kTries][3] = {{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0},
                                        {0.2113248654051871, 0.3247179572447460, 0.4639571773500669},
                                        {0.4871392896287467, 0.1337005501361698, 0.3791601602350835},
                                        {0.2718281828459045, 0.4142135623730950, 0.3139582547810005}};

// A frame (u, w, d) whose d is a ray direction: points are seen from far along d.
struct RayFrame {
  double u[3], w[3], d[3];
  double centre[3];

  RayFrame(const double iDirection[3], const double iCentre[3]) {
    const double n = std::sqrt(iDirection[0] * iDirection[0] + iDirection[1] * iDirection[1] + iDirection[2] * iDirection[2]);
    for (int k = 0; k < 3; ++k) {
      d[k] = iDirection[k] / n;
      centre[k] = iCentre[k];
    }
    // u is d crossed with the axis least along d.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (std::abs(d[k]) < std::abs(d[axis])) axis = k;
    double e[3] = {0.0, 0.0, 0.0};
    e[axis] = 1.0;
    Cross(d, e, u);
    const double m = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u) c /= m;
    Cross(d, u, w);
  }
  static void Cross(const double a[3], const double b[3], double o[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
  }
  // (along u, along w, along d) of p, from the centre.
  void Of(const ZelMathPoint& p, double o[3]) const {
    const double x = p.x - centre[0], y = p.y - centre[1], z = p.z - centre[2];
    o[0] = x * u[0] + y * u[1] + z * u[2];
    o[1] = x * w[0] + y * w[1] + z * w[2];
    o[2] = x * d[0] + y * d[1] + z * d[2];
  }
};

// What one try found for each ray: the number of other pieces it crosses an odd number
// of times, and whether it passed too near an edge or a corner to tell.
struct RayCounts {
  std::vector<int> depth;
  std::vector<uint8_t> unsure;
};

// One try for the rays of iQueries (pieces), each from a point of the triangle iStart of
// its piece along the frame's d.
RayCounts CastRays(const std::vector<ZelMathPoint>& iPoints, const Triangles& iTriangles,
                          const std::vector<int>& iPiece, const std::vector<uint8_t>& iEncloser,
                          const std::vector<int>& iQueries, const std::vector<size_t>& iStart, const double iWeights[3],
                          const RayFrame& iFrame, double iScale) {
  const size_t q = iQueries.size();
  // The rays seen along d are points; a grid of them takes each triangle to the few
  // rays whose point its shadow may hold.
  std::vector<std::array<double, 3>> origin(q);
  double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
  for (size_t i = 0; i < q; ++i) {
    const auto& t = iTriangles[iStart[i]];
    double o[3] = {0.0, 0.0, 0.0};
    for (int c = 0; c < 3; ++c) {
      double v[3];
      iFrame.Of(iPoints[static_cast<size_t>(t[c])], v);
      for (int k = 0; k < 3; ++k) o[k] += iWeights[c] * v[k];
    }
    origin[i] = {o[0], o[1], o[2]};
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], o[k]);
      hi[k] = std::max(hi[k], o[k]);
    }
  }
  const int side = static_cast<int>(std::clamp(std::ceil(std::sqrt(static_cast<double>(q))), 1.0, 1024.0));
  const double cell = std::max({(hi[0] - lo[0]) / side, (hi[1] - lo[1]) / side, iScale * 1e-9});
  const auto cellOf = [&](double v, int k) {
    return static_cast<int>(std::clamp(std::floor((v - lo[k]) / cell), 0.0, static_cast<double>(side - 1)));
  };
  std::vector<uint32_t> start(static_cast<size_t>(side) * static_cast<size_t>(side) + 1, 0), rays(q);
  for (size_t i = 0; i < q; ++i) ++start[static_cast<size_t>(cellOf(origin[i][1], 1)) * side + cellOf(origin[i][0], 0) + 1];
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < q; ++i)
      rays[fill[static_cast<size_t>(cellOf(origin[i][1], 1)) * side + cellOf(origin[i][0], 0)]++] = static_cast<uint32_t>(i);
  }
  // Shadows nearer an edge than this (relative to the scale squared) are too near to tell.
  const double nearEdge = 1e-13 * iScale * iScale, nearStart = 1e-12 * iScale;
  std::vector<uint8_t> unsure(q, 0);
  tbb::enumerable_thread_specific<std::vector<uint64_t>> crossings;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), kGrain), [&](const tbb::blocked_range<size_t>& r) {
    std::vector<uint64_t>* found = nullptr;
    for (size_t t = r.begin(); t != r.end(); ++t) {
      const int piece = iPiece[t];
      if (!iEncloser[static_cast<size_t>(piece)]) continue;
      double v[3][3];
      for (int c = 0; c < 3; ++c) iFrame.Of(iPoints[static_cast<size_t>(iTriangles[t][c])], v[c]);
      const double u0 = std::min({v[0][0], v[1][0], v[2][0]}), u1 = std::max({v[0][0], v[1][0], v[2][0]});
      const double w0 = std::min({v[0][1], v[1][1], v[2][1]}), w1 = std::max({v[0][1], v[1][1], v[2][1]});
      if (u1 < lo[0] || u0 > hi[0] || w1 < lo[1] || w0 > hi[1]) continue;
      const int i0 = cellOf(u0, 0), i1 = cellOf(u1, 0), j0 = cellOf(w0, 1), j1 = cellOf(w1, 1);
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
          const size_t c = static_cast<size_t>(j) * side + i;
          for (uint32_t s = start[c]; s != start[c + 1]; ++s) {
            const uint32_t ray = rays[s];
            if (iQueries[ray] == piece) continue;
            const auto& o = origin[ray];
            if (o[0] < u0 || o[0] > u1 || o[1] < w0 || o[1] > w1) continue;
            // Twice the signed areas of the shadow's corners seen from the ray's point.
            double e[3];
            for (int k = 0; k < 3; ++k) {
              const double* a = v[k];
              const double* b = v[(k + 1) % 3];
              e[k] = (b[0] - a[0]) * (o[1] - a[1]) - (b[1] - a[1]) * (o[0] - a[0]);
            }
            const bool in = (e[0] > nearEdge && e[1] > nearEdge && e[2] > nearEdge) ||
                            (e[0] < -nearEdge && e[1] < -nearEdge && e[2] < -nearEdge);
            const bool out = std::max({e[0], e[1], e[2]}) > nearEdge && std::min({e[0], e[1], e[2]}) < -nearEdge;
            if (out) continue;
            if (!in) {
              std::atomic_ref<uint8_t>(unsure[ray]).store(1, std::memory_order_relaxed);
              continue;
            }
            // The crossing's place along d: corner k weighs the area of the opposite edge.
            const double along = (e[1] * v[0][2] + e[2] * v[1][2] + e[0] * v[2][2]) / (e[0] + e[1] + e[2]) - o[2];
            if (std::abs(along) <= nearStart) {
              std::atomic_ref<uint8_t>(unsure[ray]).store(1, std::memory_order_relaxed);
            } else if (along > 0.0) {
              if (!found) found = &crossings.local();
              found->push_back((static_cast<uint64_t>(ray) << 32) | static_cast<uint32_t>(piece));
            }
          }
        }
    }
  });
  std::vector<uint64_t> all;
  for (const auto& c : crossings) all.insert(all.end(), c.begin(), c.end());
  tbb::parallel_sort(all.begin(), all.end());
  RayCounts counts{std::vector<int>(q, 0), std::move(unsure)};
  for (size_t a = 0, b = 0; a < all.size(); a = b) {
    while (b < all.size() && all[b] == all[a]) ++b;
    if ((b - a) % 2 == 1) ++counts.depth[static_cast<size_t>(all[a] >> 32)];
  }
  return counts;
}

// How many other pieces enclose each piece: the parity of the crossings of a ray from
// the piece with each of the others. The pieces are closed and do not cross each other.
std::vector<int> PieceDepths(const std::vector<ZelMathPoint>& iPoints, const Triangles& iTriangles,
                             const std::vector<int>& iPiece, const std::vector<PieceSums>& iSums) {
  const size_t pieces = iSums.size();
  std::vector<int> depth(pieces, 0);
  // Only a piece whose box holds another's can enclose it.
  std::vector<uint8_t> enclosed(pieces, 0), encloser(pieces, 0);
  if (pieces <= 8192) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, pieces, 64), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t inner = r.begin(); inner != r.end(); ++inner)
        for (size_t outer = 0; outer < pieces; ++outer)
          if (outer != inner && iSums[outer].Holds(iSums[inner])) {
            enclosed[inner] = 1;
            std::atomic_ref<uint8_t>(encloser[outer]).store(1, std::memory_order_relaxed);
          }
    });
  } else {
    enclosed.assign(pieces, 1);
    encloser.assign(pieces, 1);
  }
  std::vector<int> pending;
  for (size_t p = 0; p < pieces; ++p)
    if (enclosed[p]) pending.push_back(static_cast<int>(p));
  if (pending.empty()) return depth;
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const PieceSums& s : iSums)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], s.lo[k]);
      hi[k] = std::max(hi[k], s.hi[k]);
    }
  const double centre[3] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  const double scale = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], DBL_MIN});
  // A ray too near an edge tries again along another direction, from another point.
  for (int attempt = 0; attempt < kTries && !pending.empty(); ++attempt) {
    std::vector<size_t> from(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
      const PieceSums& s = iSums[static_cast<size_t>(pending[i])];
      from[i] = attempt % 2 == 0 ? s.first : s.last;
    }
    const RayCounts found = CastRays(iPoints, iTriangles, iPiece, encloser, pending, from, kWeights[attempt],
                                            RayFrame(kDirections[attempt], centre), scale);
    std::vector<int> unsure;
    for (size_t i = 0; i < pending.size(); ++i) {
      // After the last try, the count of the sure crossings stands.
      if (!found.unsure[i] || attempt + 1 == kTries)
        depth[static_cast<size_t>(pending[i])] = found.depth[i];
      else
        unsure.push_back(pending[i]);
    }
    pending.swap(unsure);
  }
  return depth;
}

}  // namespace

std::vector<uint8_t> ZelPolyPiecesToTurn(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
                                         const std::vector<int>& iPiece, int iPieces) {
  if (iPieces <= 0) return {};
  // One piece (the common case): the sign of its volume alone.
  if (iPieces == 1) return {ZelPolySignedVolume6(iPoints, iTriangles) < 0.0 ? uint8_t(1) : uint8_t(0)};
  const std::vector<PieceSums> sums = SumsOfPieces(iPoints, iTriangles, iPiece, static_cast<size_t>(iPieces));
  const std::vector<int> depth = PieceDepths(iPoints, iTriangles, iPiece, sums);
  // An outer wall (even depth) encloses a positive volume, a cavity's wall (odd) a negative one.
  std::vector<uint8_t> turn(sums.size(), 0);
  for (size_t p = 0; p < turn.size(); ++p) turn[p] = (sums[p].volume6 < 0.0) != (depth[p] % 2 == 1) ? 1 : 0;
  return turn;
}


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
  const std::vector<uint8_t> turn = ZelPolyPiecesToTurn(iPoints, ioTriangles, piece, pieces);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      if (turn[static_cast<size_t>(piece[t])]) std::swap(ioTriangles[t][1], ioTriangles[t][2]);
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
