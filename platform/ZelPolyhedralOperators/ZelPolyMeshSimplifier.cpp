#include "ZelPolyMeshSimplifier.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include "ZelLargeArrayAllocator.h"
#include "ZelMathBox.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshCompactor.h"
#include "ZelPolyRanks.h"
#include "ZelThreads.h"

// Half-edge collapses (a point u moves onto a neighbour v, its two triangles with v go)
// that keep every point of the input surface within the tolerance of the result, and the
// other way round. Each collapse replaces the fan of u by a fan of v over the same link
// polygon; both fans are height fields over a plane (the one across the mean normal of u's
// fan), so pairing the points of equal projection is a bijection between them whose
// displacement is the height difference. That difference is affine on each cell of the
// overlay of the two fans' projections, so its largest value is found at the overlay's
// points: u and the crossings of u's spokes with v's new spokes. Every triangle carries a
// bound on the displacement of the input points it stands for; a collapse gives each new
// triangle the largest bound of the old triangles under it plus the largest new
// displacement over it, and is accepted only while those stay within the tolerance.
// Collapses that would fold a triangle, leave the fan off its plane, or break the link
// condition (the result keeps the topology of the input and stays closed and manifold)
// are refused. Quadrics of u's fan only order them.
//
// The mesh is cut into tiles of a grid (triangles by their centre); a point all of whose
// triangles are in one tile is the tile's own, and only such points move or receive, so the
// tiles run on all cores without sharing anything they write. The seams follow on the grid
// shifted by half a tile, the bounds carried over. A caller that cuts the mesh into tiles
// itself hands them over one by one (each on one thread, its border points locked) and
// then the merged seams; points in single or double precision share the same collapses.

namespace {

using Triangle = ZelIPolyMesh::Triangle;

// Tiles of about this many triangles are decimated on their own, their borders locked.
constexpr size_t kTileTriangles = 24000;
// Fans of more triangles than this are left as they are.
constexpr int kMaxFan = 24;
// Every triangle of a fan and of its replacement must lean less than acos of this from the
// projection plane's normal.
constexpr double kMinLean = 0.05;
// A new triangle turns less than acos of this from the one it replaces.
constexpr double kMinTurn = 0.3;
constexpr int kBorder = -2;
constexpr int kDead = -1;

struct V3 {
  double x, y, z;
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator*(double s) const { return {x * s, y * s, z * s}; }
  double Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
  V3 Cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Norm() const { return std::sqrt(Dot(*this)); }
};

inline V3 ToV3(const ZelMathPoint& p) { return {p.x, p.y, p.z}; }
inline V3 ToV3(const ZelPolyMeshSimplifier::PointF& p) {
  return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

// The box of the finite points, on all cores.
template <class Point>
ZelMathBox BoxOf(const std::vector<Point>& iPoints) {
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, iPoints.size(), 65536), ZelMathBox(),
      [&](const tbb::blocked_range<size_t>& r, ZelMathBox b) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const V3 p = ToV3(iPoints[i]);
          if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) b.Add(ZelMathPoint(p.x, p.y, p.z));
        }
        return b;
      },
      [](ZelMathBox x, const ZelMathBox& y) {
        x.Add(y);
        return x;
      });
}

struct V2 {
  double x, y;
};
inline double Cross2(const V2& a, const V2& b) { return a.x * b.y - a.y * b.x; }
inline V2 Sub2(const V2& a, const V2& b) { return {a.x - b.x, a.y - b.y}; }

// A closed fan around a point: ring[i], ring[i+1] and the point make triangle tri[i].
struct Fan {
  int size = 0;
  int ring[kMaxFan + 1];
  int tri[kMaxFan];
};

// A key that sorts by cost (as a float, not negative), then by point.
inline uint64_t OrderKey(double iCost, int iPoint) {
  const float cost = iCost > 0.0 ? static_cast<float>(std::min(iCost, 1e38)) : 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &cost, sizeof bits);
  return (static_cast<uint64_t>(bits) << 32) | static_cast<uint32_t>(iPoint);
}

struct Collapse {
  int from = -1, to = -1;
  double cost = 0.0;
};

// The plane quadric of a fan about its point, as a symmetric matrix.
struct Quadric {
  double xx, xy, xz, yy, yz, zz;
  // Adds the plane across m, weighted by its length.
  void Add(const V3& m) { Add(m, std::sqrt(m.Dot(m))); }
  // The same, iLength being m's length.
  void Add(const V3& m, double iLength) {
    if (!(iLength > 0.0)) return;
    const double w = 1.0 / iLength;
    xx += w * m.x * m.x;
    xy += w * m.x * m.y;
    xz += w * m.x * m.z;
    yy += w * m.y * m.y;
    yz += w * m.y * m.z;
    zz += w * m.z * m.z;
  }
  double At(const V3& d) const {
    return xx * d.x * d.x + yy * d.y * d.y + zz * d.z * d.z + 2.0 * (xy * d.x * d.y + xz * d.x * d.z + yz * d.y * d.z);
  }
};

// Sum over the fan's triangles (iNormal[i] across each, iLength[i] = twice its area long)
// of area x squared distance to their planes.
Quadric QuadricOf(const V3* iNormal, const double* iLength, int n) {
  Quadric q{0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) q.Add(iNormal[i], iLength[i]);
  return q;
}

struct PointState {
  int owner = kBorder;     // its tile, kBorder, or -1 (unused)
  int adjacencyStart = 0;  // of an own point, into its tile's adjacency
  int adjacencyCount = 0;
  int locked = 0;          // of an own point: the pass that moved it or onto it
  int looked = 0;          // of an own point: the pass that is to look at it
  uint8_t pending = 1;     // to look at in the next pass
  uint8_t frozen = 0;      // neither moves nor receives (a corner of a degenerate triangle)
};

struct TileScratch {
  std::vector<int> points;     // the tile's own points
  std::vector<int> adjacency;  // triangles of each own point, at adjacencyStart
  std::vector<uint64_t> candidates;  // OrderKey of each point to look at
  std::vector<int> changed;  // points whose fans changed in this pass
  std::vector<int> looks;    // points to look at in the next pass
};

// Cells a side of a grid, along x, y and z.
using Cells = std::array<int, 3>;

// The cell of a grid (iCells a side, cells of side iSide from iLow) that holds each living
// triangle's centre, or -1.
template <class Point>
void CellsOf(const std::vector<Point>& iPoints, const std::vector<Triangle>& iTriangles, const V3& iLow,
             double iSide, const Cells& iCells, std::vector<int>& oCell) {
  ZelFillLarge(oCell, iTriangles.size(), -1);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      const Triangle& tri = iTriangles[t];
      if (tri[0] == kDead) continue;
      const V3 a = ToV3(iPoints[static_cast<size_t>(tri[0])]), b = ToV3(iPoints[static_cast<size_t>(tri[1])]),
               c = ToV3(iPoints[static_cast<size_t>(tri[2])]);
      // Truncation serves as floor: what lies below the grid goes to its first cell anyway.
      auto cell = [&](double x, double low, int cells) {
        const double at = ((x * (1.0 / 3.0)) - low) / iSide;
        if (!(at >= 1.0)) return 0;
        return at >= cells ? cells - 1 : static_cast<int>(at);
      };
      oCell[t] = (cell(a.x + b.x + c.x, iLow.x, iCells[0]) * iCells[1] + cell(a.y + b.y + c.y, iLow.y, iCells[1])) *
                     iCells[2] +
                 cell(a.z + b.z + c.z, iLow.z, iCells[2]);
    }
  });
}

// The items with a cell (iCell[i] >= 0), cell by cell and in their order within a cell;
// cell c's run is [oStart[c], oStart[c + 1]). Chunks are counted and placed on all cores.
void ByCell(const std::vector<int>& iCell, size_t iCellCount, std::vector<size_t>& oStart, std::vector<int>& oByCell) {
  const size_t count = iCell.size();
  const size_t chunkSize = 65536, chunks = std::max<size_t>(1, (count + chunkSize - 1) / chunkSize);
  std::vector<size_t> place(chunks * iCellCount, 0);
  tbb::parallel_for(size_t(0), chunks, [&](size_t k) {
    size_t* at = place.data() + k * iCellCount;
    for (size_t t = k * chunkSize; t < std::min(count, (k + 1) * chunkSize); ++t)
      if (iCell[t] >= 0) ++at[iCell[t]];
  });
  oStart.assign(iCellCount + 1, 0);
  for (size_t c = 0, at = 0; c < iCellCount; ++c) {
    oStart[c] = at;
    for (size_t k = 0; k < chunks; ++k) {
      const size_t n = place[k * iCellCount + c];
      place[k * iCellCount + c] = at;
      at += n;
    }
    oStart[c + 1] = at;
  }
  ZelResizeLarge(oByCell, oStart[iCellCount]);
  tbb::parallel_for(size_t(0), chunks, [&](size_t k) {
    size_t* at = place.data() + k * iCellCount;
    for (size_t t = k * chunkSize; t < std::min(count, (k + 1) * chunkSize); ++t)
      if (iCell[t] >= 0) oByCell[at[iCell[t]]++] = static_cast<int>(t);
  });
}

// The collapses of a mesh whose points are of type Point. ioBound holds a bound per
// triangle and ioState a state per point, both sized by the caller.
template <class Point>
class Decimation {
 public:
  Decimation(const std::vector<Point>& iPoints, std::vector<Triangle>& ioTriangles, std::vector<float>& ioBound,
             std::vector<PointState>& ioState, double iTolerance)
      : _points(iPoints), _triangles(ioTriangles), _tolerance(iTolerance), _bound(ioBound), _state(ioState) {}

  // Drops the removed triangles (before a round that passes over all of them again).
  void DropRemoved() {
    std::vector<Triangle> living;
    std::vector<float> bounds;
    ZelPolyRanks::ForKept(
        _triangles.size(), [&](size_t t) { return _triangles[t][0] != kDead; },
        [&](size_t n) {
          ZelResizeLarge(living, n);
          ZelResizeLarge(bounds, n);
        },
        [&](size_t t, size_t rank) {
          living[rank] = _triangles[t];
          bounds[rank] = _bound[t];
        });
    _triangles.swap(living);
    _bound.swap(bounds);
  }

  // One round over the tiles of a grid of cells of side iSide from iLow. With iNear, the
  // tiles take only the triangles within reach of the pending points (two rings beyond
  // them), and only the points whose triangles are all taken are their own. With
  // iMarkBorders, the points of the tiles' borders and their neighbours become pending.
  void RunGrid(const V3& iLow, double iSide, const Cells& iCells, bool iNear, bool iMarkBorders) {
    const size_t triangleCount = _triangles.size();
    const size_t pointCount = _state.size();
    const tbb::blocked_range<size_t> allTriangles(0, triangleCount, 16384), allPoints(0, pointCount, 65536);
    std::vector<uint8_t> reach;
    if (iNear) {
      ZelResizeLarge(reach, pointCount);
      tbb::parallel_for(allPoints, [&](const tbb::blocked_range<size_t>& r) {
        for (size_t v = r.begin(); v != r.end(); ++v) reach[v] = _state[v].pending;
      });
      for (int ring = 0; ring < 2; ++ring) {
        std::vector<uint8_t> next = ZelCopyLarge(reach);
        tbb::parallel_for(allTriangles, [&](const tbb::blocked_range<size_t>& r) {
          for (size_t t = r.begin(); t != r.end(); ++t) {
            const Triangle& tri = _triangles[t];
            if (tri[0] == kDead) continue;
            if (reach[static_cast<size_t>(tri[0])] | reach[static_cast<size_t>(tri[1])] | reach[static_cast<size_t>(tri[2])])
              for (int v : tri) std::atomic_ref<uint8_t>(next[static_cast<size_t>(v)]).store(1, std::memory_order_relaxed);
          }
        });
        reach.swap(next);
      }
    }
    std::vector<int> tileOf;
    CellsOf(_points, _triangles, iLow, iSide, iCells, tileOf);
    // A point is its tile's own when all its triangles are in that tile.
    tbb::parallel_for(allPoints, [&](const tbb::blocked_range<size_t>& r) {
      for (size_t v = r.begin(); v != r.end(); ++v) _state[v].owner = _state[v].frozen ? kBorder : -1;
    });
    const bool shared = !ZelRunsOnOneThread();
    tbb::parallel_for(allTriangles, [&](const tbb::blocked_range<size_t>& r) {
      for (size_t t = r.begin(); t != r.end(); ++t) {
        if (tileOf[t] < 0) continue;
        for (int v : _triangles[t]) {
          int& owner = _state[static_cast<size_t>(v)].owner;
          if (!shared) {
            if (owner != tileOf[t] && owner != kBorder) owner = owner == -1 ? tileOf[t] : kBorder;
            continue;
          }
          std::atomic_ref<int> sharedOwner(owner);
          int seen = sharedOwner.load(std::memory_order_relaxed);
          while (seen != tileOf[t] && seen != kBorder) {
            const int next = seen == -1 ? tileOf[t] : kBorder;
            if (sharedOwner.compare_exchange_weak(seen, next, std::memory_order_relaxed)) break;
          }
        }
      }
    });
    std::vector<uint8_t> border;
    if (iMarkBorders) {
      ZelResizeLarge(border, pointCount);
      tbb::parallel_for(allPoints, [&](const tbb::blocked_range<size_t>& r) {
        for (size_t v = r.begin(); v != r.end(); ++v) border[v] = _state[v].owner == kBorder;
      });
    }
    if (iNear) {
      tbb::parallel_for(allPoints, [&](const tbb::blocked_range<size_t>& r) {
        for (size_t v = r.begin(); v != r.end(); ++v)
          if (!reach[v]) _state[v].owner = kBorder;
      });
      tbb::parallel_for(allTriangles, [&](const tbb::blocked_range<size_t>& r) {
        for (size_t t = r.begin(); t != r.end(); ++t) {
          const Triangle& tri = _triangles[t];
          if (tileOf[t] >= 0 && !(reach[static_cast<size_t>(tri[0])] | reach[static_cast<size_t>(tri[1])] | reach[static_cast<size_t>(tri[2])]))
            tileOf[t] = -1;
        }
      });
    }
    const size_t tileCount = static_cast<size_t>(iCells[0]) * static_cast<size_t>(iCells[1]) * static_cast<size_t>(iCells[2]);
    std::vector<size_t> start;
    std::vector<int> byTile;
    ByCell(tileOf, tileCount, start, byTile);
    tbb::enumerable_thread_specific<TileScratch> scratch;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, tileCount, 1), [&](const tbb::blocked_range<size_t>& r) {
      TileScratch& w = scratch.local();
      for (size_t c = r.begin(); c != r.end(); ++c) {
        if (start[c] == start[c + 1]) continue;
        RunTile(static_cast<int>(c), byTile.data() + start[c], byTile.data() + start[c + 1], w);
      }
    });
    _stampBase += kMaxPasses + 2;
    // The next round looks again at the points of this round's borders and their neighbours.
    if (iMarkBorders) MarkAround(border);
  }

  // The points marked in iMarks (one a point) and their neighbours become pending, no
  // other point.
  void MarkAround(const std::vector<uint8_t>& iMarks) {
    const tbb::blocked_range<size_t> allTriangles(0, _triangles.size(), 16384), allPoints(0, _state.size(), 65536);
    tbb::parallel_for(allPoints, [&](const tbb::blocked_range<size_t>& r) {
      for (size_t v = r.begin(); v != r.end(); ++v) _state[v].pending = iMarks[v] != 0;
    });
    tbb::parallel_for(allTriangles, [&](const tbb::blocked_range<size_t>& r) {
      for (size_t t = r.begin(); t != r.end(); ++t) {
        const Triangle& tri = _triangles[t];
        if (tri[0] == kDead || !(iMarks[static_cast<size_t>(tri[0])] | iMarks[static_cast<size_t>(tri[1])] | iMarks[static_cast<size_t>(tri[2])]))
          continue;
        for (int v : tri) std::atomic_ref<uint8_t>(_state[static_cast<size_t>(v)].pending).store(1, std::memory_order_relaxed);
      }
    });
  }

  // Decimates every triangle as one tile (number 0) on the calling thread: the points the
  // caller made tile 0's own move and receive (every one of their triangles is here), the
  // others stay. ioOrder is scratch.
  void RunAlone(std::vector<int>& ioOrder, TileScratch& w) {
    ioOrder.resize(_triangles.size());
    for (size_t t = 0; t < ioOrder.size(); ++t) ioOrder[t] = static_cast<int>(t);
    RunTile(0, ioOrder.data(), ioOrder.data() + ioOrder.size(), w);
    _stampBase += kMaxPasses + 2;
  }

 private:
  static constexpr int kMaxPasses = 200;
  static constexpr int kSortedPasses = 2;

  V3 P(int v) const { return ToV3(_points[static_cast<size_t>(v)]); }

  // The fan of an own point whose adjacency is current; false when its triangles do not
  // make one closed fan of at most kMaxFan triangles.
  bool FanOf(int u, const std::vector<int>& iAdjacency, Fan& oFan) const {
    const int* adj = iAdjacency.data() + _state[static_cast<size_t>(u)].adjacencyStart;
    const int count = _state[static_cast<size_t>(u)].adjacencyCount;
    int after[kMaxFan], before[kMaxFan], tri[kMaxFan];
    int n = 0;
    for (int k = 0; k < count; ++k) {
      const Triangle& t = _triangles[static_cast<size_t>(adj[k])];
      if (t[0] == kDead) continue;
      if (n == kMaxFan) return false;
      const int at = t[0] == u ? 0 : (t[1] == u ? 1 : 2);
      after[n] = t[static_cast<size_t>((at + 1) % 3)];
      before[n] = t[static_cast<size_t>((at + 2) % 3)];
      tri[n] = adj[k];
      ++n;
    }
    if (n < 3) return false;
    oFan.size = n;
    oFan.ring[0] = after[0];
    oFan.ring[1] = before[0];
    oFan.tri[0] = tri[0];
    uint32_t used = 1u;
    for (int k = 1; k < n; ++k) {
      int found = -1;
      for (int i = 1; i < n; ++i)
        if (!(used & (1u << i)) && after[i] == oFan.ring[k]) {
          found = i;
          break;
        }
      if (found < 0) return false;
      used |= 1u << found;
      oFan.tri[k] = tri[found];
      oFan.ring[k + 1] = before[found];
    }
    return oFan.ring[n] == oFan.ring[0];
  }

  // The cheapest collapse of own point u by the quadric of its fan, its fan and the
  // target's checks aside; false when u cannot move.
  bool Weigh(int u, int iTile, const std::vector<int>& iAdjacency, Collapse& oBest) const {
    const PointState& state = _state[static_cast<size_t>(u)];
    const int* adj = iAdjacency.data() + state.adjacencyStart;
    const V3 origin = P(u);
    Quadric quadric{0, 0, 0, 0, 0, 0};
    int after[kMaxFan];
    int n = 0;
    for (int k = 0; k < state.adjacencyCount; ++k) {
      const Triangle& t = _triangles[static_cast<size_t>(adj[k])];
      if (t[0] == kDead) continue;
      if (n == kMaxFan || static_cast<double>(_bound[static_cast<size_t>(adj[k])]) >= _tolerance) return false;
      const int at = t[0] == u ? 0 : (t[1] == u ? 1 : 2);
      after[n++] = t[static_cast<size_t>((at + 1) % 3)];
      const V3 m = (P(t[static_cast<size_t>((at + 1) % 3)]) - origin).Cross(P(t[static_cast<size_t>((at + 2) % 3)]) - origin);
      quadric.Add(m);
    }
    bool any = false;
    for (int j = 0; j < n; ++j) {
      if (_state[static_cast<size_t>(after[j])].owner != iTile) continue;
      const double q = quadric.At(P(after[j]) - origin);
      if (!any || q < oBest.cost) oBest.cost = q;
      any = true;
    }
    oBest.from = u;
    return any;
  }

  // The cheapest collapse of own point u that passes every check, with oFan its fan and
  // oBounds[i] the bound of the triangle that takes the place of fan triangle i. oWaits
  // tells that a target was passed over for having moved in this pass.
  bool Evaluate(int u, int iTile, int iStamp, const std::vector<int>& iAdjacency, Collapse& oBest, Fan& oFan,
                double* oBounds, bool& oWaits) const {
    oWaits = false;
    Fan& fan = oFan;
    if (!FanOf(u, iAdjacency, fan)) return false;
    const int n = fan.size;
    double spent = 0.0, bound[kMaxFan];
    for (int i = 0; i < n; ++i) {
      bound[i] = static_cast<double>(_bound[static_cast<size_t>(fan.tri[i])]);
      spent = std::max(spent, bound[i]);
    }
    if (spent >= _tolerance) return false;
    const V3 origin = P(u);
    V3 r[kMaxFan + 1], normal[kMaxFan];
    double area[kMaxFan];
    V3 mean{0, 0, 0};
    for (int i = 0; i < n; ++i) r[i] = P(fan.ring[i]) - origin;
    r[n] = r[0];
    for (int i = 0; i < n; ++i) {
      normal[i] = r[i].Cross(r[i + 1]);
      area[i] = normal[i].Norm();
      mean = mean + normal[i];
    }
    const double meanNorm = mean.Norm();
    if (!(meanNorm > 0.0)) return false;
    const V3 axis = mean * (1.0 / meanNorm);
    for (int i = 0; i < n; ++i)
      if (!(normal[i].Dot(axis) > kMinLean * area[i])) return false;
    // A frame of the projection plane.
    const V3 helper = std::abs(axis.x) < 0.6 ? V3{1, 0, 0} : V3{0, 1, 0};
    V3 e1 = helper - axis * helper.Dot(axis);
    e1 = e1 * (1.0 / e1.Norm());
    const V3 e2 = axis.Cross(e1);
    V2 p[kMaxFan + 1];
    double h[kMaxFan + 1];
    for (int i = 0; i <= n; ++i) {
      p[i] = {r[i].Dot(e1), r[i].Dot(e2)};
      h[i] = r[i].Dot(axis);
    }
    // The projected link winds once around u (each step turns less than half a turn).
    int windings = 0;
    for (int i = 0; i < n; ++i) windings += p[i].y < 0.0 && p[i + 1].y >= 0.0;
    if (windings != 1) return false;
    // Every new fan's height at u is a mean of the link's heights.
    const double left = _tolerance - spent;
    const auto [lowest, highest] = std::minmax_element(h, h + n);
    if (*highest < -left || *lowest > left) return false;

    // Targets by the quadric of u's fan.
    const Quadric quadric = QuadricOf(normal, area, n);
    int order[kMaxFan];
    double cost[kMaxFan];
    int candidates = 0;
    for (int j = 0; j < n; ++j) {
      const int v = fan.ring[j];
      if (_state[static_cast<size_t>(v)].owner != iTile) continue;
      if (_state[static_cast<size_t>(v)].locked == iStamp) {
        oWaits = true;
        continue;
      }
      const double q = quadric.At(r[j]);
      int at = candidates++;
      while (at > 0 && cost[order[at - 1]] > q) {
        order[at] = order[at - 1];
        --at;
      }
      order[at] = j;
      cost[j] = q;
    }
    for (int c = 0; c < candidates; ++c) {
      const int j = order[c];
      const int v = fan.ring[j];
      const int jPrev = (j == 0 ? n - 1 : j - 1), jNext = (j + 1 == n ? 0 : j + 1);
      bool fits = true;
      // Height gap at u: u's projection lies in one or two of the new triangles, each of
      // which meets every old triangle.
      // low[i]: the smallest barycentric coordinate of u in new triangle i; it holds u at
      // holdsAt or above.
      double low[kMaxFan];
      double atU = 0.0, holdsAt = 0.0;
      {
        double best = -std::numeric_limits<double>::infinity();
        const V2 o = {-p[j].x, -p[j].y};
        for (int i = jNext; i != jPrev; i = i + 1 == n ? 0 : i + 1) {
          const V2 a = Sub2(p[i], p[j]), b = Sub2(p[i + 1], p[j]);
          const double d = Cross2(a, b);
          if (!(d > 0.0)) {
            fits = false;
            break;
          }
          const double inverse = 1.0 / d;
          const double la = Cross2(o, b) * inverse, lb = Cross2(a, o) * inverse, lv = 1.0 - la - lb;
          low[i] = std::min({la, lb, lv});
          if (low[i] > best) {
            best = low[i];
            atU = std::abs(lv * h[j] + la * h[i] + lb * h[i + 1]);
          }
        }
        holdsAt = best - 1e-9;
      }
      if (!fits || spent + atU > _tolerance) continue;
      // The new triangles (v, ring[i], ring[i+1]), i other than jPrev and j: no fold, still
      // over the plane.
      for (int i = jNext; i != jPrev && fits; i = i + 1 == n ? 0 : i + 1) {
        const V3 m = (r[i] - r[j]).Cross(r[i + 1] - r[j]);
        const double len2 = m.Dot(m), lean = m.Dot(axis), turn = m.Dot(normal[i]);
        fits = lean > 0.0 && lean * lean > kMinLean * kMinLean * len2 && turn > 0.0 &&
               turn * turn > kMinTurn * kMinTurn * len2 * area[i] * area[i];
      }
      if (!fits) continue;
      // Crossings of u's spokes (to ring[k], k != j) with v's new spokes (to ring[m], m not
      // next to j): the largest gap on each new spoke. A crossing on spoke k lies in the
      // old triangles k-1 and k.
      double spokeGap[kMaxFan];
      for (int m = 0; m < n; ++m) spokeGap[m] = 0.0;
      for (int k = 0; k < n && fits; ++k) {
        if (k == j) continue;
        const double around = std::max(bound[k], bound[k == 0 ? n - 1 : k - 1]);
        const double jk = Cross2(p[j], p[k]);
        for (int m = (jNext + 1 == n ? 0 : jNext + 1); m != jPrev; m = m + 1 == n ? 0 : m + 1) {
          if (m == k) continue;
          const V2 d = Sub2(p[m], p[j]);
          const double den = Cross2(p[k], d);
          if (std::abs(den) < 1e-300) continue;
          // s along u's spoke, t along v's, both strictly inside; divided only for a crossing.
          const double sign = den < 0.0 ? -1.0 : 1.0, size = sign * den;
          const double sn = sign * Cross2(p[j], d), tn = sign * jk;
          if (!(sn > 0.0 && sn < size && tn > 0.0 && tn < size)) continue;
          const double s = sn / size, t = tn / size;
          const double gap = std::abs(s * h[k] - (h[j] + t * (h[m] - h[j])));
          spokeGap[m] = std::max(spokeGap[m], gap);
          if (around + gap > _tolerance) {
            fits = false;
            break;
          }
        }
      }
      if (!fits) continue;
      // Each new triangle: the largest bound of the old triangles it meets (those within
      // its angle seen from u, all of them when it holds u) plus its largest gap.
      // Rounding errors of the heights, well below any tolerance worth asking.
      const double rounding = 1e-12 * std::sqrt(r[j].Dot(r[j]));
      for (int i = jNext; i != jPrev && fits; i = i + 1 == n ? 0 : i + 1) {
        const int i1 = i + 1 == n ? 0 : i + 1;
        int first = 0, last = n - 1;
        if (!(low[i] >= holdsAt)) {
          if (Cross2(p[i1], p[j]) < 0.0) first = j, last = i;
          else if (Cross2(p[j], p[i]) < 0.0) first = i, last = jPrev;
        }
        double met = 0.0;
        for (int k = first;; k = k + 1 == n ? 0 : k + 1) {
          met = std::max(met, bound[k]);
          if (k == last) break;
        }
        // It holds u when the barycentric test or the angle test says so (they may
        // disagree on a sliver).
        const bool holdsU = low[i] >= holdsAt || (first == 0 && last == n - 1);
        double gap = holdsU ? atU : 0.0;
        if (i != jNext) gap = std::max(gap, spokeGap[i]);
        if (i1 != jPrev) gap = std::max(gap, spokeGap[i1]);
        const double bound = (met + gap) * (1.0 + 1e-9) + rounding;
        oBounds[i] = bound;
        fits = bound <= _tolerance;
      }
      if (!fits) continue;
      // Link condition: u and v share no neighbour but the two of their common triangles.
      const int* around = iAdjacency.data() + _state[static_cast<size_t>(v)].adjacencyStart;
      int live = 0;
      for (int a = 0; a < _state[static_cast<size_t>(v)].adjacencyCount && fits; ++a) {
        const Triangle& t = _triangles[static_cast<size_t>(around[a])];
        if (t[0] == kDead) continue;
        ++live;
        for (int k = (jNext + 1 == n ? 0 : jNext + 1); k != jPrev && fits; k = k + 1 == n ? 0 : k + 1)
          fits = t[0] != fan.ring[k] && t[1] != fan.ring[k] && t[2] != fan.ring[k];
      }
      if (!fits || (n == 3 && live == 3)) continue;
      oBest.from = u;
      oBest.to = v;
      oBest.cost = cost[j];
      return true;
    }
    return false;
  }

  // Decimates tile iTile, whose triangles are [iBegin, iEnd).
  void RunTile(int iTile, const int* iBegin, const int* iEnd, TileScratch& w) {
    // Triangles of the tile's own points; a collapse moves u's onto v's list.
    w.points.clear();
    for (const int* t = iBegin; t != iEnd; ++t)
      for (int v : _triangles[static_cast<size_t>(*t)])
        if (_state[static_cast<size_t>(v)].owner == iTile && _state[static_cast<size_t>(v)].adjacencyCount++ == 0) w.points.push_back(v);
    int offset = 0;
    for (int v : w.points) {
      _state[static_cast<size_t>(v)].adjacencyStart = offset;
      offset += _state[static_cast<size_t>(v)].adjacencyCount;
      _state[static_cast<size_t>(v)].adjacencyCount = 0;
    }
    w.adjacency.resize(static_cast<size_t>(offset));
    for (const int* t = iBegin; t != iEnd; ++t)
      for (int v : _triangles[static_cast<size_t>(*t)])
        if (_state[static_cast<size_t>(v)].owner == iTile)
          w.adjacency[static_cast<size_t>(_state[static_cast<size_t>(v)].adjacencyStart + _state[static_cast<size_t>(v)].adjacencyCount++)] = *t;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      const int stamp = _stampBase + pass + 1;
      // Candidates: at first the pending points, then those that waited or whose fans
      // changed in the last pass.
      w.candidates.clear();
      auto weigh = [&](int v) {
        _state[static_cast<size_t>(v)].pending = 0;
        Collapse best;
        if (Weigh(v, iTile, w.adjacency, best)) w.candidates.push_back(OrderKey(best.cost, v));
      };
      if (pass == 0) {
        for (int v : w.points)
          if (_state[static_cast<size_t>(v)].pending) weigh(v);
      } else if (pass < kSortedPasses) {
        for (int v : w.looks) weigh(v);
      } else {
        // The late passes are short: their points are taken as they come.
        for (int v : w.looks) w.candidates.push_back(static_cast<uint32_t>(v));
      }
      if (w.candidates.empty()) break;
      if (pass < kSortedPasses) std::sort(w.candidates.begin(), w.candidates.end());
      int done = 0;
      Fan fan;
      double bounds[kMaxFan];
      w.changed.clear();
      w.looks.clear();
      const int next = stamp + 1;
      auto look = [&](int v) {
        PointState& state = _state[static_cast<size_t>(v)];
        if (state.owner != iTile || state.looked == next) return;
        state.looked = next;
        w.looks.push_back(v);
      };
      for (const uint64_t key : w.candidates) {
        const int from = static_cast<int>(static_cast<uint32_t>(key));
        PointState& state = _state[static_cast<size_t>(from)];
        bool waits = state.locked == stamp;
        Collapse now;
        if (!waits && Evaluate(from, iTile, stamp, w.adjacency, now, fan, bounds, waits)) {
          Apply(now, fan, bounds, iTile, stamp, w);
          ++done;
        } else if (waits) {
          look(from);
        }
      }
      for (int c : w.changed) look(c);
      if (done == 0) break;
    }
    for (int v : w.points) _state[static_cast<size_t>(v)].adjacencyCount = 0;
    w.points.clear();
  }

  // Makes the collapse: v takes u's triangles but the two they share; the own points of the
  // old fan's link go to w.changed.
  void Apply(const Collapse& c, const Fan& iFan, const double* iBounds, int iTile, int iStamp, TileScratch& w) {
    for (int i = 0; i < iFan.size; ++i) {
      Triangle& t = _triangles[static_cast<size_t>(iFan.tri[i])];
      if (iFan.ring[i] == c.to || iFan.ring[i + 1] == c.to) {
        t[0] = kDead;
        continue;
      }
      for (int& v : t)
        if (v == c.from) v = c.to;
      float bound = static_cast<float>(iBounds[i]);
      if (static_cast<double>(bound) < iBounds[i]) bound = std::nextafter(bound, std::numeric_limits<float>::infinity());
      _bound[static_cast<size_t>(iFan.tri[i])] = bound;
    }
    PointState& to = _state[static_cast<size_t>(c.to)];
    const size_t start = w.adjacency.size();
    for (int k = 0; k < to.adjacencyCount; ++k) {
      const int t = w.adjacency[static_cast<size_t>(to.adjacencyStart + k)];
      if (_triangles[static_cast<size_t>(t)][0] != kDead) w.adjacency.push_back(t);
    }
    for (int i = 0; i < iFan.size; ++i)
      if (_triangles[static_cast<size_t>(iFan.tri[i])][0] != kDead) w.adjacency.push_back(iFan.tri[i]);
    to.adjacencyStart = static_cast<int>(start);
    to.adjacencyCount = static_cast<int>(w.adjacency.size() - start);
    _state[static_cast<size_t>(c.from)].adjacencyCount = 0;
    _state[static_cast<size_t>(c.from)].locked = to.locked = iStamp;
    for (int i = 0; i < iFan.size; ++i)
      if (_state[static_cast<size_t>(iFan.ring[i])].owner == iTile) w.changed.push_back(iFan.ring[i]);
  }

  const std::vector<Point>& _points;
  std::vector<Triangle>& _triangles;
  const double _tolerance;
  std::vector<float>& _bound;  // per triangle
  std::vector<PointState>& _state;
  int _stampBase = 0;
};

}  // namespace

HRESULT ZelPolyMeshSimplifier::Run(ZelIPolyMesh& ioMesh, double iChordalTolerance, ZelPolyMeshSimplifyReport* oReport) {
  ZelPolyMeshSimplifyReport report;
  report.inputTriangleCount = report.outputTriangleCount = ioMesh.GetTriangleCount();
  auto finish = [&](HRESULT hr) {
    if (oReport) *oReport = report;
    return hr;
  };
  if (!(iChordalTolerance > 0.0) || !std::isfinite(iChordalTolerance)) {
    ZEL_DIAG_NOT_SATISFIED(iChordalTolerance > 0.0);
    return finish(E_INVALIDARG);
  }
  ZelPolyMeshCheckReport check;
  if (HRESULT hr = ZelPolyMeshChecker::Run(ioMesh, check); ZelFailed(hr)) return finish(hr);
  if (!check.IsClosed()) {
    ZEL_DIAG_WARNING("the mesh is not closed: it is left as it is");
    report.keptInput = true;
    return finish(kUnchanged);
  }
  const std::vector<ZelMathPoint>& points = ioMesh.GetPoints();
  std::vector<Triangle> triangles = ZelCopyLarge(ioMesh.GetTriangles());
  const ZelMathBox box = BoxOf(points);
  {
    std::vector<float> bound;
    std::vector<PointState> state;
    ZelResizeLarge(state, points.size());
    ZelFillLarge(bound, triangles.size(), 0.0f);
    Decimation<ZelMathPoint> decimation(points, triangles, bound, state, iChordalTolerance);
    const int cells = std::max(1, static_cast<int>(std::cbrt(static_cast<double>(triangles.size()) / kTileTriangles)));
    const ZelMathVector size = box.Size();
    const double side = std::max({size.x, size.y, size.z}) / cells * (1.0 + 1e-9);
    const V3 low{box.Low().x, box.Low().y, box.Low().z};
    decimation.RunGrid(low, side, {cells, cells, cells}, false, cells > 1);
    if (cells > 1) {
      // The seams, on the grid shifted by half a tile (where both grids' borders cross,
      // a few points stay as they are).
      decimation.DropRemoved();
      decimation.RunGrid(low - V3{0.5 * side, 0.5 * side, 0.5 * side}, side, {cells + 1, cells + 1, cells + 1}, true,
                         false);
    }
  }
  std::vector<Triangle> living;
  ZelPolyRanks::ForKept(
      triangles.size(), [&](size_t t) { return triangles[t][0] != kDead; }, [&](size_t n) { ZelResizeLarge(living, n); },
      [&](size_t t, size_t rank) { living[rank] = triangles[t]; });
  if (living.size() == ioMesh.GetTriangles().size()) {
    report.keptInput = true;
    return finish(kUnchanged);
  }
  std::vector<ZelMathPoint> keptPoints;
  std::vector<Triangle> result;
  ZelPolyMeshCompactor(points.size()).Compact(points, living, keptPoints, result);
  report.outputTriangleCount = static_cast<int>(result.size());
  ioMesh.SetGeometry(std::move(keptPoints), std::move(result));
  return finish(S_OK);
}

namespace {

// At most this many cells in the seams' grid (coarser cells past it: their borders still
// run through the tiles' middles, away from the tiles' borders).
constexpr double kMaxSeamCells = 32768.0;
// Scratch of the tile entry kept by a thread between tiles up to this many points.
constexpr size_t kKeptTilePoints = size_t(1) << 17;

bool ToleranceFits(double iTolerance) {
  if (iTolerance > 0.0 && std::isfinite(iTolerance)) return true;
  ZEL_DIAG_NOT_SATISFIED(iTolerance > 0.0 && std::isfinite(iTolerance));
  return false;
}

bool Degenerate(const Triangle& t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; }

}  // namespace

HRESULT ZelPolyMeshSimplifier::DecimateTile(const std::vector<PointF>& iPoints, const std::vector<uint8_t>& iLocked,
                                            std::vector<Triangle>& ioTriangles, std::vector<float>& oBounds,
                                            double iTolerance) {
  if (!ToleranceFits(iTolerance)) return E_INVALIDARG;
  const size_t n = iPoints.size();
  if (iLocked.size() != n || n > static_cast<size_t>(std::numeric_limits<int>::max())) {
    ZEL_DIAG_NOT_SATISFIED(iLocked.size() == n);
    return E_INVALIDARG;
  }
  const int64_t count = static_cast<int64_t>(n);
  for (const Triangle& t : ioTriangles)
    for (int v : t)
      if (v < 0 || v >= count) {
        ZEL_DIAG_NOT_SATISFIED(v >= 0 && v < count);
        return E_INVALIDARG;
      }
  // The scratch of this thread: tiles run one after another on it.
  struct Scratch {
    std::vector<PointState> state;
    std::vector<int> order;
    TileScratch tile;
  };
  thread_local Scratch scratch;
  std::vector<PointState>& state = scratch.state;
  state.assign(n, PointState{});
  for (size_t v = 0; v < n; ++v) state[v].owner = iLocked[v] ? kBorder : 0;
  // The corners of a degenerate triangle stay as they are.
  for (const Triangle& t : ioTriangles)
    if (Degenerate(t))
      for (int v : t) state[static_cast<size_t>(v)].owner = kBorder;
  oBounds.assign(ioTriangles.size(), 0.0f);
  Decimation<PointF>(iPoints, ioTriangles, oBounds, state, iTolerance).RunAlone(scratch.order, scratch.tile);
  size_t kept = 0;
  for (size_t t = 0; t < ioTriangles.size(); ++t)
    if (ioTriangles[t][0] != kDead) {
      ioTriangles[kept] = ioTriangles[t];
      oBounds[kept++] = oBounds[t];
    }
  ioTriangles.resize(kept);
  oBounds.resize(kept);
  if (n > kKeptTilePoints) scratch = Scratch{};
  return S_OK;
}

HRESULT ZelPolyMeshSimplifier::DecimateSeams(const std::vector<PointF>& iPoints, std::vector<Triangle>& ioTriangles,
                                             std::vector<float>& ioBounds, const std::vector<uint8_t>& iPending,
                                             const std::array<double, 3>& iLow, double iSide, double iTolerance) {
  if (!ToleranceFits(iTolerance)) return E_INVALIDARG;
  const size_t n = iPoints.size(), triangleCount = ioTriangles.size();
  const bool sizesAgree = iPending.size() == n && ioBounds.size() == triangleCount &&
                          n <= static_cast<size_t>(std::numeric_limits<int>::max());
  const bool gridFits = iSide > 0.0 && std::isfinite(iSide) && std::isfinite(iLow[0]) && std::isfinite(iLow[1]) &&
                        std::isfinite(iLow[2]);
  if (!sizesAgree || !gridFits || !ZelPolyMeshCompactor::IndicesInRange(ioTriangles, n)) {
    ZEL_DIAG_NOT_SATISFIED(sizesAgree && gridFits);
    return E_INVALIDARG;
  }
  const bool boundsFit = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, triangleCount, 65536), true,
      [&](const tbb::blocked_range<size_t>& r, bool fine) {
        for (size_t t = r.begin(); t != r.end() && fine; ++t) fine = ioBounds[t] >= 0.0f;
        return fine;
      },
      [](bool a, bool b) { return a && b; });
  if (!boundsFit) {
    ZEL_DIAG_NOT_SATISFIED(boundsFit);
    return E_INVALIDARG;
  }
  std::vector<PointState> state;
  ZelResizeLarge(state, n);
  // The corners of a degenerate triangle stay as they are.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, triangleCount, 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      if (Degenerate(ioTriangles[t]))
        for (int v : ioTriangles[t])
          std::atomic_ref<uint8_t>(state[static_cast<size_t>(v)].frozen).store(1, std::memory_order_relaxed);
  });
  // The grid shifted by half a tile, over the finite points.
  const ZelMathBox box = BoxOf(iPoints);
  const V3 low{iLow[0] - 0.5 * iSide, iLow[1] - 0.5 * iSide, iLow[2] - 0.5 * iSide};
  std::array<double, 3> reach{0.0, 0.0, 0.0};
  if (!box.IsEmpty()) reach = {box.High().x - low.x, box.High().y - low.y, box.High().z - low.z};
  Cells cells;
  auto cellsOf = [&](double iCellSide) {
    double total = 1.0;
    for (size_t a = 0; a < 3; ++a) {
      const double along = std::clamp(std::ceil(reach[a] / iCellSide), 1.0, kMaxSeamCells);
      cells[a] = static_cast<int>(along);
      total *= along;
    }
    return total;
  };
  // Cells of a whole number of tiles.
  double side = iSide;
  for (double total = cellsOf(side); total > kMaxSeamCells; total = cellsOf(side))
    side += iSide * std::max(1.0, std::floor(side / iSide * (std::cbrt(total / kMaxSeamCells) - 1.0)));
  Decimation<PointF> decimation(iPoints, ioTriangles, ioBounds, state, iTolerance);
  decimation.MarkAround(iPending);
  decimation.RunGrid(low, side, cells, true, false);
  decimation.DropRemoved();
  return S_OK;
}
