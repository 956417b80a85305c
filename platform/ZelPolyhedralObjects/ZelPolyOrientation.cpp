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

// Per piece: six times the enclosed volume, the box and the last triangle.
struct PieceSums {
  double volume6 = 0.0;
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  size_t last = 0;

  void Add(size_t t, const ZelMathPoint* const p[3]) {
    const ZelMathPoint &a = *p[0], &b = *p[1], &c = *p[2];
    volume6 += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], (*p[i])[k]);
        hi[k] = std::max(hi[k], (*p[i])[k]);
      }
    last = std::max(last, t);
  }
  void Merge(const PieceSums& o) {
    volume6 += o.volume6;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], o.lo[k]);
      hi[k] = std::max(hi[k], o.hi[k]);
    }
    last = std::max(last, o.last);
  }
  // This box holds iInner's.
  bool Holds(const PieceSums& iInner) const {
    for (int k = 0; k < 3; ++k)
      if (lo[k] > iInner.lo[k] || hi[k] < iInner.hi[k]) return false;
    return true;
  }
};

// The first triangle of each piece.
std::vector<size_t> FirstTriangles(const std::vector<int>& iPiece, size_t iPieces) {
  std::vector<size_t> first(iPieces, SIZE_MAX);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iPiece.size(), kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      std::atomic_ref<size_t> f(first[static_cast<size_t>(iPiece[t])]);
      size_t seen = f.load(std::memory_order_relaxed);
      while (t < seen && !f.compare_exchange_weak(seen, t, std::memory_order_relaxed)) {
      }
    }
  });
  return first;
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
  // The coordinate of p from the centre along the axis a (u, w or d).
  double Along(const ZelMathPoint& p, const double a[3]) const {
    return (p.x - centre[0]) * a[0] + (p.y - centre[1]) * a[1] + (p.z - centre[2]) * a[2];
  }
};

// Rays from one point of each of some pieces along the frame's d. Seen along d the rays
// are points: a grid of them takes each triangle to the few rays whose point its shadow
// may hold. A crossing is recorded as (ray << 32) | (piece << 1) | unsure, unsure when
// the ray passes too near an edge or a corner of the triangle to tell.
class RayGrid {
 public:
  RayGrid(const std::vector<ZelMathPoint>& iPoints, const Triangles& iTriangles, const std::vector<int>& iPieces,
          const std::vector<size_t>& iFrom, const double iWeights[3], const RayFrame& iFrame, double iScale)
      : _frame(iFrame), _pieces(iPieces), _origin(iPieces.size()) {
    const size_t q = iPieces.size();
    for (size_t i = 0; i < q; ++i) {
      const auto& t = iTriangles[iFrom[i]];
      std::array<double, 3> o = {0.0, 0.0, 0.0};
      for (int c = 0; c < 3; ++c) {
        const ZelMathPoint& p = iPoints[static_cast<size_t>(t[c])];
        o[0] += iWeights[c] * _frame.Along(p, _frame.u);
        o[1] += iWeights[c] * _frame.Along(p, _frame.w);
        o[2] += iWeights[c] * _frame.Along(p, _frame.d);
      }
      _origin[i] = o;
      for (int k = 0; k < 2; ++k) {
        _lo[k] = std::min(_lo[k], o[k]);
        _hi[k] = std::max(_hi[k], o[k]);
      }
    }
    _side = static_cast<int>(std::clamp(std::ceil(std::sqrt(static_cast<double>(q))), 1.0, 1024.0));
    _perCell = 1.0 / std::max({(_hi[0] - _lo[0]) / _side, (_hi[1] - _lo[1]) / _side, iScale * 1e-9});
    _start.assign(static_cast<size_t>(_side) * static_cast<size_t>(_side) + 1, 0);
    _rays.resize(q);
    for (size_t i = 0; i < q; ++i) ++_start[CellOfRay(i) + 1];
    for (size_t c = 1; c < _start.size(); ++c) _start[c] += _start[c - 1];
    std::vector<uint32_t> fill(_start.begin(), _start.end() - 1);
    for (size_t i = 0; i < q; ++i) _rays[fill[CellOfRay(i)]++] = static_cast<uint32_t>(i);
    // Shadows nearer an edge than this (relative to the scale squared) are too near to tell.
    _nearEdge = 1e-13 * iScale * iScale;
    _nearStart = 1e-12 * iScale;
  }

  size_t Size() const { return _pieces.size(); }
  int PieceOf(size_t iRay) const { return _pieces[iRay]; }

  // The crossings of the rays (but those of iPiece) with the triangle iCorners of iPiece.
  void Visit(int iPiece, const ZelMathPoint* const iCorners[3], std::vector<uint64_t>& ioFound) const {
    // Coordinates one axis at a time: most shadows miss the rays' extent along u or w.
    double v[3][3];
    for (int c = 0; c < 3; ++c) v[c][0] = _frame.Along(*iCorners[c], _frame.u);
    const double u0 = std::min({v[0][0], v[1][0], v[2][0]}), u1 = std::max({v[0][0], v[1][0], v[2][0]});
    if (u1 < _lo[0] || u0 > _hi[0]) return;
    for (int c = 0; c < 3; ++c) v[c][1] = _frame.Along(*iCorners[c], _frame.w);
    const double w0 = std::min({v[0][1], v[1][1], v[2][1]}), w1 = std::max({v[0][1], v[1][1], v[2][1]});
    if (w1 < _lo[1] || w0 > _hi[1]) return;
    bool along = false;
    const int i0 = CellOf(u0, 0), i1 = CellOf(u1, 0), j0 = CellOf(w0, 1), j1 = CellOf(w1, 1);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        const size_t c = static_cast<size_t>(j) * static_cast<size_t>(_side) + static_cast<size_t>(i);
        for (uint32_t s = _start[c]; s != _start[c + 1]; ++s) {
          const uint32_t ray = _rays[s];
          if (_pieces[ray] == iPiece) continue;
          const auto& o = _origin[ray];
          if (o[0] < u0 || o[0] > u1 || o[1] < w0 || o[1] > w1) continue;
          // Twice the signed areas of the shadow's corners seen from the ray's point.
          double e[3];
          for (int k = 0; k < 3; ++k) {
            const double* a = v[k];
            const double* b = v[(k + 1) % 3];
            e[k] = (b[0] - a[0]) * (o[1] - a[1]) - (b[1] - a[1]) * (o[0] - a[0]);
          }
          const bool in = (e[0] > _nearEdge && e[1] > _nearEdge && e[2] > _nearEdge) ||
                          (e[0] < -_nearEdge && e[1] < -_nearEdge && e[2] < -_nearEdge);
          if (std::max({e[0], e[1], e[2]}) > _nearEdge && std::min({e[0], e[1], e[2]}) < -_nearEdge) continue;
          const uint64_t key = (static_cast<uint64_t>(ray) << 32) | (static_cast<uint64_t>(iPiece) << 1);
          if (!in) {
            ioFound.push_back(key | 1u);
            continue;
          }
          if (!along) {
            for (int k = 0; k < 3; ++k) v[k][2] = _frame.Along(*iCorners[k], _frame.d);
            along = true;
          }
          // The crossing's place along d: corner k weighs the area of the opposite edge.
          const double at = (e[1] * v[0][2] + e[2] * v[1][2] + e[0] * v[2][2]) / (e[0] + e[1] + e[2]) - o[2];
          if (std::abs(at) <= _nearStart)
            ioFound.push_back(key | 1u);
          else if (at > 0.0)
            ioFound.push_back(key);
        }
      }
  }

 private:
  int CellOf(double iValue, int iAxis) const {
    // Clamped before the conversion, so that far values stay in range.
    const double at = std::clamp((iValue - _lo[iAxis]) * _perCell, 0.0, static_cast<double>(_side - 1));
    return static_cast<int>(at);
  }
  size_t CellOfRay(size_t iRay) const {
    return static_cast<size_t>(CellOf(_origin[iRay][1], 1)) * static_cast<size_t>(_side) +
           static_cast<size_t>(CellOf(_origin[iRay][0], 0));
  }

  RayFrame _frame;
  std::vector<int> _pieces;  // the piece each ray starts from
  std::vector<std::array<double, 3>> _origin;
  double _lo[2] = {DBL_MAX, DBL_MAX}, _hi[2] = {-DBL_MAX, -DBL_MAX};
  int _side = 1;
  double _perCell = 1.0, _nearEdge = 0.0, _nearStart = 0.0;
  std::vector<uint32_t> _start, _rays;
};

// One pass over the triangles: the sums of every piece when oSums is given, and the
// crossings of iRays (when given) with the triangles of the pieces iVisited flags (all
// when empty), sorted.
std::vector<uint64_t> Pass(const std::vector<ZelMathPoint>& iPoints, const Triangles& iTriangles,
                           const std::vector<int>& iPiece, size_t iPieces, const RayGrid* iRays,
                           const std::vector<uint8_t>& iVisited, std::vector<PieceSums>* oSums) {
  tbb::enumerable_thread_specific<std::vector<uint64_t>> found;
  const auto visit = [&](std::vector<PieceSums>* ioSums, size_t t, std::vector<uint64_t>*& ioFound) {
    const int piece = iPiece[t];
    const ZelMathPoint* corners[3] = {&iPoints[static_cast<size_t>(iTriangles[t][0])],
                                      &iPoints[static_cast<size_t>(iTriangles[t][1])],
                                      &iPoints[static_cast<size_t>(iTriangles[t][2])]};
    if (ioSums) (*ioSums)[static_cast<size_t>(piece)].Add(t, corners);
    if (iRays && (iVisited.empty() || iVisited[static_cast<size_t>(piece)])) {
      if (!ioFound) ioFound = &found.local();
      iRays->Visit(piece, corners, *ioFound);
    }
  };
  const auto merge = [](std::vector<PieceSums>& a, const std::vector<PieceSums>& b) {
    for (size_t p = 0; p < a.size(); ++p) a[p].Merge(b[p]);
  };
  const tbb::blocked_range<size_t> all(0, iTriangles.size(), kGrain);
  if (!oSums) {
    tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
      std::vector<uint64_t>* mine = nullptr;
      for (size_t t = r.begin(); t != r.end(); ++t) visit(nullptr, t, mine);
    });
  } else if (iPieces <= 256) {  // the sums in a fixed order of blocks
    *oSums = tbb::parallel_deterministic_reduce(
        all, std::vector<PieceSums>(iPieces),
        [&](const tbb::blocked_range<size_t>& r, std::vector<PieceSums> s) {
          std::vector<uint64_t>* mine = nullptr;
          for (size_t t = r.begin(); t != r.end(); ++t) visit(&s, t, mine);
          return s;
        },
        [&](std::vector<PieceSums> a, const std::vector<PieceSums>& b) {
          merge(a, b);
          return a;
        });
  } else if (iPieces <= 65536) {
    tbb::enumerable_thread_specific<std::vector<PieceSums>> local([&] { return std::vector<PieceSums>(iPieces); });
    tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
      std::vector<PieceSums>& s = local.local();
      std::vector<uint64_t>* mine = nullptr;
      for (size_t t = r.begin(); t != r.end(); ++t) visit(&s, t, mine);
    });
    oSums->assign(iPieces, PieceSums());
    for (const auto& s : local) merge(*oSums, s);
  } else {
    oSums->assign(iPieces, PieceSums());
    std::vector<uint64_t>* mine = nullptr;
    for (size_t t = 0; t < iTriangles.size(); ++t) visit(oSums, t, mine);
  }
  std::vector<uint64_t> crossings;
  for (const auto& f : found) crossings.insert(crossings.end(), f.begin(), f.end());
  tbb::parallel_sort(crossings.begin(), crossings.end());
  return crossings;
}

// Per piece: its sums and how many other pieces enclose it (the parity of the crossings
// of a ray from the piece with each of the others). The pieces are closed and do not
// cross each other. The first try casts a ray from every piece in the pass that sums the
// pieces; a ray too near an edge tries again along another direction from another point.
struct Nesting {
  std::vector<PieceSums> sums;
  std::vector<int> depth;
};

Nesting NestingOfPieces(const std::vector<ZelMathPoint>& iPoints, const Triangles& iTriangles,
                        const std::vector<int>& iPiece, size_t iPieces) {
  Nesting nesting;
  nesting.depth.assign(iPieces, 0);
  const std::vector<size_t> first = FirstTriangles(iPiece, iPieces);
  // The frame's centre and the scale of its tolerances from the box of the points.
  struct Box {
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  };
  const Box box = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, iPoints.size(), kGrain), Box(),
      [&](const tbb::blocked_range<size_t>& r, Box b) {
        for (size_t i = r.begin(); i != r.end(); ++i)
          for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], iPoints[i][k]);
            b.hi[k] = std::max(b.hi[k], iPoints[i][k]);
          }
        return b;
      },
      [](Box a, const Box& b) {
        for (int k = 0; k < 3; ++k) {
          a.lo[k] = std::min(a.lo[k], b.lo[k]);
          a.hi[k] = std::max(a.hi[k], b.hi[k]);
        }
        return a;
      });
  const double centre[3] = {0.5 * (box.lo[0] + box.hi[0]), 0.5 * (box.lo[1] + box.hi[1]), 0.5 * (box.lo[2] + box.hi[2])};
  const double scale =
      std::max({box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2], DBL_MIN});
  std::vector<int> pending;
  std::vector<size_t> from;
  for (size_t p = 0; p < iPieces; ++p)
    if (first[p] != SIZE_MAX) {
      pending.push_back(static_cast<int>(p));
      from.push_back(first[p]);
    }
  std::vector<uint8_t> visited;  // empty: every piece
  for (int attempt = 0; attempt < kTries && !pending.empty(); ++attempt) {
    const RayGrid rays(iPoints, iTriangles, pending, from, kWeights[attempt], RayFrame(kDirections[attempt], centre),
                       scale);
    const std::vector<uint64_t> crossings =
        Pass(iPoints, iTriangles, iPiece, iPieces, &rays, visited, attempt == 0 ? &nesting.sums : nullptr);
    // Only a piece whose box holds the ray's piece's box can enclose it: the crossings
    // of the others are left out (they are even, but may be unsure).
    const auto counts = [&](size_t iRay, int iOther) {
      return iPieces > 8192 ||
             nesting.sums[static_cast<size_t>(iOther)].Holds(nesting.sums[static_cast<size_t>(rays.PieceOf(iRay))]);
    };
    std::vector<int> depth(rays.Size(), 0);
    std::vector<uint8_t> unsure(rays.Size(), 0);
    for (size_t a = 0, b = 0; a < crossings.size(); a = b) {
      size_t sure = 0;
      bool doubtful = false;
      for (; b < crossings.size() && (crossings[b] >> 1) == (crossings[a] >> 1); ++b) {
        if (crossings[b] & 1u)
          doubtful = true;
        else
          ++sure;
      }
      const size_t ray = static_cast<size_t>(crossings[a] >> 32);
      if (!counts(ray, static_cast<int>((crossings[a] >> 1) & 0x7fffffffu))) continue;
      if (doubtful) unsure[ray] = 1;
      if (sure % 2 == 1) ++depth[ray];  // the sure crossings alone after the last try
    }
    std::vector<int> again;
    std::vector<size_t> againFrom;
    for (size_t i = 0; i < rays.Size(); ++i) {
      const int p = rays.PieceOf(i);
      if (!unsure[i] || attempt + 1 == kTries) {
        nesting.depth[static_cast<size_t>(p)] = depth[i];
      } else {
        again.push_back(p);
        againFrom.push_back(attempt % 2 == 0 ? nesting.sums[static_cast<size_t>(p)].last : first[static_cast<size_t>(p)]);
      }
    }
    pending.swap(again);
    from.swap(againFrom);
    // The next tries visit only the pieces that may enclose one of theirs.
    if (!pending.empty() && iPieces <= 8192) {
      visited.assign(iPieces, 0);
      tbb::parallel_for(tbb::blocked_range<size_t>(0, iPieces, 64), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t outer = r.begin(); outer != r.end(); ++outer)
          for (int inner : pending)
            if (static_cast<int>(outer) != inner && nesting.sums[outer].Holds(nesting.sums[static_cast<size_t>(inner)])) {
              visited[outer] = 1;
              break;
            }
      });
    }
  }
  return nesting;
}

}  // namespace

std::vector<uint8_t> ZelPolyPiecesToTurn(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
                                         const std::vector<int>& iPiece, int iPieces) {
  if (iPieces <= 0) return {};
  // One piece (the common case): the sign of its volume alone.
  if (iPieces == 1) return {ZelPolySignedVolume6(iPoints, iTriangles) < 0.0 ? uint8_t(1) : uint8_t(0)};
  const Nesting nesting = NestingOfPieces(iPoints, iTriangles, iPiece, static_cast<size_t>(iPieces));
  // An outer wall (even depth) encloses a positive volume, a cavity's wall (odd) a negative one.
  std::vector<uint8_t> turn(nesting.sums.size(), 0);
  for (size_t p = 0; p < turn.size(); ++p)
    turn[p] = (nesting.sums[p].volume6 < 0.0) != (nesting.depth[p] % 2 == 1) ? 1 : 0;
  return turn;
}

std::vector<uint8_t> ZelPolyNestedTrianglesToTurn(const std::vector<ZelMathPoint>& iPoints,
                                                  const std::vector<std::array<int, 3>>& iTriangles) {
  std::vector<int> piece;
  const int pieces = ZelPolyPieces::OfTriangles(iPoints.size(), iTriangles, piece);
  if (pieces <= 1) return {};
  const std::vector<uint8_t> turnPiece = ZelPolyPiecesToTurn(iPoints, iTriangles, piece, pieces);
  if (std::find(turnPiece.begin(), turnPiece.end(), uint8_t(1)) == turnPiece.end()) return {};
  std::vector<uint8_t> turn(piece.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, piece.size(), kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) turn[t] = turnPiece[static_cast<size_t>(piece[t])];
  });
  return turn;
}

std::vector<int> ZelPolyPieceDepths(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
                                    const std::vector<int>& iPiece, int iPieces) {
  if (iPieces < 2) return std::vector<int>(static_cast<size_t>(std::max(iPieces, 0)), 0);
  return NestingOfPieces(iPoints, iTriangles, iPiece, static_cast<size_t>(iPieces)).depth;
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
