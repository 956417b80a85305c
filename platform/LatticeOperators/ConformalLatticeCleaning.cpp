#include "ConformalLatticeCleaning.h"
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <tuple>
#include <vector>
#include "LatticeCallLog.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelMathClosestPoints.h"
#include "ZelGeoFactory.h"
#include "ZelMathConstants.h"
#include "ZelMathTransformation.h"
#include "ZelPolyPointCloud.h"
#include "ZelTriangleDistanceTree.h"

namespace lattice::qx {

namespace {

std::atomic<bool> sClashEmpty{false};
std::atomic<bool> sCleaningFails{false};
std::atomic<bool> sClashFails{false};

std::vector<ZelFace*> FacesOf(const ZelBody& iBody) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 2);
  std::vector<ZelFace*> faces;
  for (ZelCell* c : cells)
    if (c && c->IsATypeOf(ZelFaceType)) faces.push_back(static_cast<ZelFace*>(c));
  return faces;
}

// The cavity as one welded triangle mesh, faces turned to agree.
struct CavityMesh {
  std::vector<ZelMathPoint> points;
  std::vector<ZelTriangleDistanceTree::Triangle> triangles;
};

CavityMesh MakeCavityMesh(const std::vector<ZelFace*>& iFaces) {
  CavityMesh mesh;
  // Points welded where they coincide exactly: sorted by their coordinates.
  struct Source {
    ZelMathPoint p;
    size_t face, local;
  };
  std::vector<Source> sources;
  std::vector<size_t> firstOfFace(iFaces.size() + 1, 0);
  for (size_t f = 0; f < iFaces.size(); ++f) {
    const auto& pts = iFaces[f]->GetPoints();
    for (size_t i = 0; i < pts.size(); ++i) sources.push_back({pts[i], f, i});
    firstOfFace[f + 1] = sources.size();
  }
  std::vector<uint32_t> order(sources.size());
  std::iota(order.begin(), order.end(), 0u);
  auto key = [&](uint32_t i) { return std::make_tuple(sources[i].p.x, sources[i].p.y, sources[i].p.z); };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
  std::vector<uint32_t> welded(sources.size());
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || key(order[k]) != key(order[k - 1])) mesh.points.push_back(sources[order[k]].p);
    welded[order[k]] = static_cast<uint32_t>(mesh.points.size() - 1);
  }
  std::vector<std::vector<ZelTriangleDistanceTree::Triangle>> faceTriangles(iFaces.size());
  for (size_t f = 0; f < iFaces.size(); ++f) {
    const size_t count = firstOfFace[f + 1] - firstOfFace[f];
    auto id = [&](int i) { return welded[firstOfFace[f] + static_cast<size_t>(i)]; };
    for (const auto& t : iFaces[f]->GetTriangles()) {
      if (t[0] < 0 || t[1] < 0 || t[2] < 0 || static_cast<size_t>(std::max({t[0], t[1], t[2]})) >= count) continue;
      faceTriangles[f].push_back({id(t[0]), id(t[1]), id(t[2])});
    }
  }
  // Directed edges of each face, sorted; a neighbour that runs a shared edge the same
  // way is turned. Faces are visited face by face from the first of each connected group.
  struct EdgeOfFace {
    uint32_t from, to;
    size_t face;
  };
  std::vector<EdgeOfFace> edgeFaces;
  for (size_t f = 0; f < faceTriangles.size() && faceTriangles.size() > 1; ++f)
    for (const auto& t : faceTriangles[f])
      for (int k = 0; k < 3; ++k)
        edgeFaces.push_back({t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)], f});
  auto before = [](const EdgeOfFace& a, const EdgeOfFace& b) {
    return a.from != b.from ? a.from < b.from : (a.to != b.to ? a.to < b.to : a.face < b.face);
  };
  std::sort(edgeFaces.begin(), edgeFaces.end(), before);
  edgeFaces.erase(std::unique(edgeFaces.begin(), edgeFaces.end(),
                              [](const EdgeOfFace& a, const EdgeOfFace& b) {
                                return a.from == b.from && a.to == b.to && a.face == b.face;
                              }),
                  edgeFaces.end());
  auto facesOf = [&](uint32_t iFrom, uint32_t iTo) {
    const auto lo = std::lower_bound(edgeFaces.begin(), edgeFaces.end(), EdgeOfFace{iFrom, iTo, 0}, before);
    auto hi = lo;
    while (hi != edgeFaces.end() && hi->from == iFrom && hi->to == iTo) ++hi;
    return std::make_pair(lo, hi);
  };
  std::vector<int> flip(faceTriangles.size(), -1);
  if (faceTriangles.size() == 1) flip[0] = 0;  // one face agrees with itself
  for (size_t seed = 0; seed < faceTriangles.size(); ++seed) {
    if (flip[seed] >= 0) continue;
    flip[seed] = 0;
    std::vector<size_t> stack{seed};
    while (!stack.empty()) {
      const size_t f = stack.back();
      stack.pop_back();
      for (const auto& t : faceTriangles[f])
        for (int k = 0; k < 3; ++k) {
          // A neighbour storing this edge the same way must be turned unlike this face,
          // one storing it the other way like this face.
          for (bool same : {true, false}) {
            const uint32_t a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
            const auto [lo, hi] = same ? facesOf(a, b) : facesOf(b, a);
            for (auto it = lo; it != hi; ++it) {
              const size_t g = it->face;
              if (g == f || flip[g] >= 0) continue;
              flip[g] = (same ? 1 : 0) ^ flip[f];
              stack.push_back(g);
            }
          }
        }
    }
  }
  double volume = 0.0;
  for (size_t f = 0; f < faceTriangles.size(); ++f)
    for (auto t : faceTriangles[f]) {
      if (flip[f]) std::swap(t[1], t[2]);
      const ZelMathVector a = mesh.points[t[0]].AsVector(), b = mesh.points[t[1]].AsVector(),
                          c = mesh.points[t[2]].AsVector();
      volume += a.Dot(b.Cross(c));
      mesh.triangles.push_back(t);
    }
  if (volume < 0.0)
    for (auto& t : mesh.triangles) std::swap(t[1], t[2]);
  return mesh;
}

// Generalized winding number of a point with respect to the mesh.
double WindingNumber(const CavityMesh& iMesh, const ZelMathPoint& iPoint) {
  double sum = 0.0;
  for (const auto& t : iMesh.triangles) {
    const ZelMathVector a = iMesh.points[t[0]] - iPoint, b = iMesh.points[t[1]] - iPoint, c = iMesh.points[t[2]] - iPoint;
    const double la = a.Norm(), lb = b.Norm(), lc = c.Norm();
    const double num = a.Dot(b.Cross(c));
    const double den = la * lb * lc + a.Dot(b) * lc + b.Dot(c) * la + c.Dot(a) * lb;
    sum += 2.0 * std::atan2(num, den);
  }
  return sum / (4.0 * ZelPI);
}

// Signed distance to the cavity (negative inside).
class CavityTest {
 public:
  CavityTest(CavityMesh iMesh, double iTolerance)
      : _mesh(std::move(iMesh)), _tree(_mesh.points, _mesh.triangles), _tolerance(iTolerance) {}
  double Signed(const ZelMathPoint& iPoint) const {
    if (_tree.IsClosed()) return _tree.SignedDistance(iPoint);
    return OpenSigned(iPoint);
  }
  // The signed distance within twice the tolerance of the surface; farther, only its
  // sign counts (an infinity).
  double Side(const ZelMathPoint& iPoint) const {
    if (_tree.IsClosed()) return _tree.SignedDistanceWithin(iPoint, 2.0 * _tolerance);
    return OpenSigned(iPoint);
  }
  // Side() of many points. On a closed cavity the points' box is cut into cells; a cell
  // that no triangle's box (grown by four tolerances) reaches has no surface within
  // twice the tolerance of it, so its points lie on the side of every cell joined to it
  // through such cells, found once per group at a cell centre. The other points are
  // measured one by one.
  void Sides(const std::vector<ZelMathPoint>& iPoints, std::vector<double>& oSides) const {
    const size_t n = iPoints.size();
    oSides.resize(n);
    std::vector<char> side;  // per cell: 0 near the surface, 1 inside, 2 outside
    double lo[3] = {0, 0, 0}, step = 0.0;
    int64_t cells[3] = {0, 0, 0};
    auto cellOf = [&](const ZelMathPoint& p) {
      int64_t c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = std::clamp(static_cast<int64_t>(std::floor((p[k] - lo[k]) / step)), int64_t{0}, cells[k] - 1);
      return static_cast<size_t>((c[2] * cells[1] + c[1]) * cells[0] + c[0]);
    };
    if (_tree.IsClosed() && n >= 4096 && _tolerance > 0.0 && MarkCells(iPoints, lo, step, cells, side)) {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1024), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const ZelMathPoint& p = iPoints[i];
          const char s = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) ? side[cellOf(p)] : 0;
          oSides[i] = s == 1   ? -std::numeric_limits<double>::infinity()
                      : s == 2 ? std::numeric_limits<double>::infinity()
                               : Side(p);
        }
      });
      return;
    }
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 512), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) oSides[i] = Side(iPoints[i]);
    });
  }
  double OpenSigned(const ZelMathPoint& iPoint) const {
    const double d = _tree.Distance(iPoint);
    if (d <= _tolerance) return d;
    return WindingNumber(_mesh, iPoint) >= 0.5 ? -d : d;
  }
  bool Inside(const ZelMathPoint& iPoint) const { return Signed(iPoint) <= _tolerance; }
  // Where the segment first leaves a closed cavity through its surface (0 < t <= 1), or
  // -1 when it does not or the cavity is not closed.
  double Exit(const ZelMathPoint& iFrom, const ZelMathPoint& iTo) const {
    return _tree.IsClosed() ? _tree.FirstExit(iFrom, iTo, 0.0) : -1.0;
  }

 private:
  // The cells of Sides(): about one per two points, cubes of side oStep from oLow. False
  // (use no cells) when the points' box is not finite or the triangles' boxes would
  // cover too many cells.
  bool MarkCells(const std::vector<ZelMathPoint>& iPoints, double oLow[3], double& oStep, int64_t oCells[3],
                 std::vector<char>& oSide) const {
    double hi[3];
    for (int k = 0; k < 3; ++k) {
      oLow[k] = std::numeric_limits<double>::infinity();
      hi[k] = -oLow[k];
    }
    for (const ZelMathPoint& p : iPoints)
      for (int k = 0; k < 3; ++k)
        if (std::isfinite(p[k])) {
          oLow[k] = std::min(oLow[k], p[k]);
          hi[k] = std::max(hi[k], p[k]);
        }
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, hi[k] - oLow[k]);
    if (!(extent > 0.0) || !std::isfinite(extent)) return false;
    const double perAxis = std::ceil(std::cbrt(0.5 * static_cast<double>(iPoints.size())));
    oStep = extent / std::min(perAxis, 160.0);
    size_t total = 1;
    for (int k = 0; k < 3; ++k) {
      oCells[k] = std::max<int64_t>(1, static_cast<int64_t>(std::ceil((hi[k] - oLow[k]) / oStep)));
      total *= static_cast<size_t>(oCells[k]);
    }
    oSide.assign(total, 1);  // clear until a triangle's box reaches it
    // Near cells: those a triangle's box, grown by four tolerances and a little of a
    // cell, overlaps; at most a few times the number of cells marked in all.
    const double grow = 4.0 * _tolerance + 1.0e-6 * oStep;
    size_t budget = 8 * total + (size_t{1} << 20);
    for (const auto& t : _mesh.triangles) {
      int64_t from[3], to[3];
      bool misses = false;
      for (int k = 0; k < 3; ++k) {
        const double a = _mesh.points[t[0]][k], b = _mesh.points[t[1]][k], c = _mesh.points[t[2]][k];
        const double l = (std::min({a, b, c}) - grow - oLow[k]) / oStep, h = (std::max({a, b, c}) + grow - oLow[k]) / oStep;
        if (!(h >= 0.0) || !(l < static_cast<double>(oCells[k]))) {
          misses = true;
          break;
        }
        from[k] = std::max<int64_t>(0, static_cast<int64_t>(std::floor(l)));
        to[k] = std::min<int64_t>(oCells[k] - 1, static_cast<int64_t>(std::floor(h)));
      }
      if (misses) continue;
      const size_t count = static_cast<size_t>((to[0] - from[0] + 1) * (to[1] - from[1] + 1) * (to[2] - from[2] + 1));
      if (count > budget) return false;
      budget -= count;
      for (int64_t z = from[2]; z <= to[2]; ++z)
        for (int64_t y = from[1]; y <= to[1]; ++y)
          for (int64_t x = from[0]; x <= to[0]; ++x)
            oSide[static_cast<size_t>((z * oCells[1] + y) * oCells[0] + x)] = 0;
    }
    // Groups of clear cells joined by their faces take the side of their first cell's
    // centre (no surface lies between two such centres).
    std::vector<char> done(total, 0);
    std::vector<size_t> stack;
    for (size_t seed = 0; seed < total; ++seed) {
      if (oSide[seed] == 0 || done[seed]) continue;
      const int64_t sx = static_cast<int64_t>(seed) % oCells[0], sy = static_cast<int64_t>(seed) / oCells[0] % oCells[1],
                    sz = static_cast<int64_t>(seed) / (oCells[0] * oCells[1]);
      const ZelMathPoint centre(oLow[0] + (static_cast<double>(sx) + 0.5) * oStep,
                                oLow[1] + (static_cast<double>(sy) + 0.5) * oStep,
                                oLow[2] + (static_cast<double>(sz) + 0.5) * oStep);
      const char groupSide = _tree.SignedDistanceWithin(centre, 0.0) < 0.0 ? 1 : 2;
      stack.assign(1, seed);
      done[seed] = 1;
      while (!stack.empty()) {
        const size_t c = stack.back();
        stack.pop_back();
        oSide[c] = groupSide;
        const int64_t x = static_cast<int64_t>(c) % oCells[0], y = static_cast<int64_t>(c) / oCells[0] % oCells[1],
                      z = static_cast<int64_t>(c) / (oCells[0] * oCells[1]);
        const int64_t at[3] = {x, y, z};
        const size_t stride[3] = {1, static_cast<size_t>(oCells[0]), static_cast<size_t>(oCells[0] * oCells[1])};
        for (int k = 0; k < 3; ++k) {
          if (at[k] > 0 && oSide[c - stride[k]] != 0 && !done[c - stride[k]]) {
            done[c - stride[k]] = 1;
            stack.push_back(c - stride[k]);
          }
          if (at[k] + 1 < oCells[k] && oSide[c + stride[k]] != 0 && !done[c + stride[k]]) {
            done[c + stride[k]] = 1;
            stack.push_back(c + stride[k]);
          }
        }
      }
    }
    return true;
  }

  CavityMesh _mesh;
  ZelTriangleDistanceTree _tree;
  double _tolerance;
};

// Pairs (j, k), j < k, of the points closer than iTolerance, measured as the tree's
// radius search measures them (the squared distance below the squared tolerance).
// The points go into cells at least 32 tolerances wide, sorted by cell; a point looks
// in its own cell and, on an axis where it lies within two tolerances of its cell's side,
// in the cell beyond. False when a point is not finite.
bool ClosePairsByCells(const std::vector<ZelMathPoint>& iPoints, double iTolerance,
                       std::vector<std::pair<size_t, size_t>>& oPairs) {
  oPairs.clear();
  const size_t n = iPoints.size();
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::numeric_limits<double>::infinity();
    hi[k] = -lo[k];
  }
  for (const ZelMathPoint& p : iPoints)
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(p[k])) return false;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  // At most 2^20 cells a side, so that a cell packs into 63 bits.
  constexpr double kSide = double(1 << 20);
  double cell = 32.0 * iTolerance;
  for (int k = 0; k < 3; ++k) cell = std::max(cell, (hi[k] - lo[k]) / (kSide - 2.0));
  if (!(cell > 0.0) || !std::isfinite(cell)) return false;
  const double reach = 2.0 * iTolerance, squared = iTolerance * iTolerance;
  auto cellOf = [&](const ZelMathPoint& p, int64_t oCell[3], double oOffset[3]) {
    for (int k = 0; k < 3; ++k) {
      const double x = (p[k] - lo[k]) / cell;
      oCell[k] = std::clamp(static_cast<int64_t>(std::floor(x)), int64_t{0}, int64_t{1} << 20);
      oOffset[k] = (x - static_cast<double>(oCell[k])) * cell;
    }
  };
  auto pack = [](int64_t x, int64_t y, int64_t z) { return static_cast<uint64_t>((z << 42) | (y << 21) | x); };
  std::vector<std::pair<uint64_t, size_t>> sorted(n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      int64_t c[3];
      double o[3];
      cellOf(iPoints[i], c, o);
      sorted[i] = {pack(c[0], c[1], c[2]), i};
    }
  });
  tbb::parallel_sort(sorted.begin(), sorted.end());
  auto run = [&](uint64_t iCell) {
    auto first = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(iCell, size_t{0}));
    auto last = first;
    while (last != sorted.end() && last->first == iCell) ++last;
    return std::make_pair(first, last);
  };
  tbb::enumerable_thread_specific<std::vector<std::pair<size_t, size_t>>> found;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    auto& pairs = found.local();
    for (size_t s = r.begin(); s != r.end(); ++s) {
      const size_t k = sorted[s].second;
      const ZelMathPoint& q = iPoints[k];
      int64_t c[3];
      double o[3];
      cellOf(q, c, o);
      int from[3], to[3];
      for (int a = 0; a < 3; ++a) {
        from[a] = o[a] < reach && c[a] > 0 ? -1 : 0;
        to[a] = cell - o[a] < reach && c[a] < (int64_t{1} << 20) ? 1 : 0;
      }
      auto visit = [&](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
          const size_t j = it->second;
          if (j >= k) continue;
          const ZelMathPoint& p = iPoints[j];
          double d = 0.0;
          for (int a = 0; a < 3; ++a) {
            const double diff = q[a] - p[a];
            d += diff * diff;
          }
          if (d < squared) pairs.emplace_back(j, k);
        }
      };
      for (int dz = from[2]; dz <= to[2]; ++dz)
        for (int dy = from[1]; dy <= to[1]; ++dy)
          for (int dx = from[0]; dx <= to[0]; ++dx) {
            if (dx == 0 && dy == 0 && dz == 0) {
              // The point's own cell is the run it sits in.
              size_t b = s, e = s + 1;
              while (b > 0 && sorted[b - 1].first == sorted[s].first) --b;
              while (e < n && sorted[e].first == sorted[s].first) ++e;
              visit(sorted.begin() + static_cast<std::ptrdiff_t>(b), sorted.begin() + static_cast<std::ptrdiff_t>(e));
              continue;
            }
            const auto [first, last] = run(pack(c[0] + dx, c[1] + dy, c[2] + dz));
            visit(first, last);
          }
    }
  });
  for (auto& pairs : found) oPairs.insert(oPairs.end(), pairs.begin(), pairs.end());
  return true;
}

size_t Root(std::vector<size_t>& ioParent, size_t i) {
  while (ioParent[i] != i) i = ioParent[i] = ioParent[ioParent[i]];
  return i;
}

// ---- distances between a segment and a triangle

bool SegmentCrossesTriangle(const ZelMathPoint& p, const ZelMathPoint& q, const ZelMathPoint& a, const ZelMathPoint& b,
                            const ZelMathPoint& c) {
  const ZelMathVector n = (b - a).Cross(c - a);
  const double dp = n.Dot(p - a), dq = n.Dot(q - a);
  if ((dp > 0.0 && dq > 0.0) || (dp < 0.0 && dq < 0.0) || dp == dq) return false;
  const ZelMathPoint x = p + (q - p) * (dp / (dp - dq));
  const double s1 = n.Dot((b - a).Cross(x - a)), s2 = n.Dot((c - b).Cross(x - b)), s3 = n.Dot((a - c).Cross(x - c));
  return (s1 >= 0.0 && s2 >= 0.0 && s3 >= 0.0) || (s1 <= 0.0 && s2 <= 0.0 && s3 <= 0.0);
}

double SegmentTriangleDistance(const ZelMathPoint& p, const ZelMathPoint& q, const ZelMathPoint& a,
                               const ZelMathPoint& b, const ZelMathPoint& c) {
  if (SegmentCrossesTriangle(p, q, a, b, c)) return 0.0;
  double best = std::min((p - ZelClosestOnTriangle(p, a, b, c)).Norm(), (q - ZelClosestOnTriangle(q, a, b, c)).Norm());
  best = std::min(best, std::sqrt(ZelSegmentSegmentSquared(p, q, a, b)));
  best = std::min(best, std::sqrt(ZelSegmentSegmentSquared(p, q, b, c)));
  best = std::min(best, std::sqrt(ZelSegmentSegmentSquared(p, q, c, a)));
  return best;
}

double ToleranceOf(const ZelBody& iBody) {
  const ZelGeoFactory* factory = iBody.GetFactory();
  return factory ? factory->GetTolerance().GetResolution() : 0.0;
}

}  // namespace

HRESULT CleanConformalLatticeFromGeneralizedCylinder(const LatticeNBModel& iGenerated, ZelBody& iCavity,
                                                     const ZelMathTransformation* iTransformation,
                                                     const std::list<ZelFace*>& iOpenFaces,
                                                     const std::list<ZelFace*>& iStitchingFaces,
                                                     LatticeNBModel*& oCleaned, ZelTopData*) {
  lattice::calllog::Append("CleanConformalLatticeFromGeneralizedCylinder",
                           {iGenerated.NumNodes(), iGenerated.NumBeams(), static_cast<long long>(iOpenFaces.size()),
                            static_cast<long long>(iStitchingFaces.size())},
                           {});
  oCleaned = nullptr;
  if (sCleaningFails) return E_FAIL;
  const std::vector<ZelFace*> faces = FacesOf(iCavity);
  if (faces.empty() || !iCavity.GetFactory()) return E_INVALIDARG;
  const double tolerance = ToleranceOf(iCavity);
  const CavityTest cavity(MakeCavityMesh(faces), tolerance);

  const uint32_t n = iGenerated.NumNodes();
  std::vector<ZelMathPoint> points(n);
  std::vector<double> radii(n);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, 4096), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const auto& node = iGenerated.GetNodeFromId(i);
      const ZelMathPoint p(node.x, node.y, node.z);
      points[i] = iTransformation ? *iTransformation * p : p;
      radii[i] = node.radius;
    }
  });
  std::vector<double> signedDistance;
  cavity.Sides(points, signedDistance);

  // Kept nodes, then the beams, cut where they leave the cavity.
  struct Beam {
    size_t a, b;
    double ra, rb;
  };
  std::vector<char> inside(n);
  for (uint32_t i = 0; i < n; ++i) inside[i] = signedDistance[i] <= tolerance;
  std::vector<Beam> beams;
  beams.reserve(iGenerated.NumBeams());
  for (auto [it, end] = iGenerated.GetBeams(); it != end; ++it) {
    const auto& b = iGenerated.GetBeam(*it);
    const bool ia = inside[b.first], ib = inside[b.second];
    if (ia && ib) {
      beams.push_back({b.first, b.second, b.firstRadius, b.secondRadius});
      continue;
    }
    if (!ia && !ib) continue;
    // From the inside end (t = 0) to the outside end (t = 1).
    const size_t in = ia ? b.first : b.second, out = ia ? b.second : b.first;
    const double rin = ia ? b.firstRadius : b.secondRadius, rout = ia ? b.secondRadius : b.firstRadius;
    // The last point of the beam on the inside end's side of the boundary; an end on
    // the boundary (a beam along a face) keeps to the face up to rounding.
    const ZelMathPoint p = points[in];
    const ZelMathVector d = points[out] - p;
    // A closed cavity gives the crossing at once; otherwise, or when the inside end
    // lies just outside within the tolerance, bisect on the signed distance.
    double lo = signedDistance[in] <= 0.0 ? cavity.Exit(p, points[out]) : -1.0;
    if (!(lo >= 0.0)) {
      const double level = std::max(signedDistance[in], 0.0) + 1.0e-12 * (1.0 + p.AsVector().Norm() + d.Norm());
      lo = 0.0;
      double hi = 1.0;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (cavity.Signed(p + d * mid) <= level ? lo : hi) = mid;
      }
    }
    const size_t added = points.size();
    points.push_back(p + d * lo);
    radii.push_back(rin + (rout - rin) * lo);
    inside.push_back(1);
    beams.push_back(ia ? Beam{in, added, rin, rin + (rout - rin) * lo} : Beam{added, in, rin + (rout - rin) * lo, rin});
  }

  // Nodes closer than the tolerance become the first of them.
  const size_t total = points.size();
  std::vector<size_t> parent(total);
  std::iota(parent.begin(), parent.end(), size_t{0});
  if (tolerance > 0.0 && total > 1) {
    // Only the kept nodes take part.
    std::vector<size_t> kept;
    for (size_t i = 0; i < total; ++i)
      if (inside[i]) kept.push_back(i);
    std::vector<ZelMathPoint> keptPoints(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) keptPoints[k] = points[kept[k]];
    std::vector<std::pair<size_t, size_t>> close;
    if (!ClosePairsByCells(keptPoints, tolerance, close)) {
      // Points that are not finite: a tree over them.
      ZelPolyPointCloud cloud{keptPoints.data(), keptPoints.size()};
      ZelPolyPointCloudTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
      tree.buildIndex();
      std::vector<std::vector<size_t>> near(kept.size());
      tbb::parallel_for(tbb::blocked_range<size_t>(0, kept.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
        std::vector<std::pair<size_t, double>> found;
        for (size_t k = r.begin(); k != r.end(); ++k) {
          found.clear();
          const double q[3] = {keptPoints[k].x, keptPoints[k].y, keptPoints[k].z};
          tree.radiusSearch(q, tolerance * tolerance, found, nanoflann::SearchParams(32, 0.0, false));
          for (const auto& [j, dist] : found)
            if (j < k) near[k].push_back(j);
        }
      });
      for (size_t k = 0; k < kept.size(); ++k)
        for (size_t j : near[k]) close.emplace_back(j, k);
    }
    // Each group's root is its first node, whatever the order of the pairs.
    for (const auto& [j, k] : close) {
      const size_t ri = Root(parent, kept[k]), rj = Root(parent, kept[j]);
      if (ri != rj) parent[std::max(ri, rj)] = std::min(ri, rj);
    }
  }

  // Beams between distinct nodes, longer than the tolerance, each once (the first).
  std::vector<size_t> root(total);
  for (size_t i = 0; i < total; ++i) root[i] = Root(parent, i);
  const size_t beamCount = beams.size();
  std::vector<char> candidate(beamCount, 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, beamCount, 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const size_t a = root[beams[i].a], c = root[beams[i].b];
      candidate[i] = a != c && (points[a] - points[c]).Norm() > tolerance;
    }
  });
  // Candidates by their lower node, in their order; at each node, a candidate whose
  // higher node an earlier one has already joined is dropped.
  std::vector<size_t> start(total + 1, 0);
  for (size_t i = 0; i < beamCount; ++i)
    if (candidate[i]) ++start[std::min(root[beams[i].a], root[beams[i].b]) + 1];
  for (size_t v = 0; v < total; ++v) start[v + 1] += start[v];
  std::vector<size_t> byLow(start[total]);
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < beamCount; ++i)
      if (candidate[i]) byLow[next[std::min(root[beams[i].a], root[beams[i].b])]++] = i;
  }
  auto high = [&](size_t iBeam) { return std::max(root[beams[iBeam].a], root[beams[iBeam].b]); };
  tbb::parallel_for(tbb::blocked_range<size_t>(0, total, 4096), [&](const tbb::blocked_range<size_t>& r) {
    std::vector<std::pair<size_t, size_t>> local;
    for (size_t v = r.begin(); v != r.end(); ++v) {
      const size_t first = start[v], last = start[v + 1];
      if (last - first <= 16) {
        for (size_t p = first + 1; p < last; ++p)
          for (size_t q = first; q < p; ++q)
            if (candidate[byLow[q]] && high(byLow[q]) == high(byLow[p])) {
              candidate[byLow[p]] = 0;
              break;
            }
        continue;
      }
      local.clear();
      for (size_t p = first; p < last; ++p) local.emplace_back(high(byLow[p]), byLow[p]);
      std::sort(local.begin(), local.end());
      for (size_t p = 1; p < local.size(); ++p)
        if (local[p].first == local[p - 1].first) candidate[local[p].second] = 0;
    }
  });
  std::vector<char> used(total, 0);
  size_t keptBeams = 0;
  for (size_t i = 0; i < beamCount; ++i)
    if (candidate[i]) {
      used[root[beams[i].a]] = used[root[beams[i].b]] = 1;
      ++keptBeams;
    }
  auto* cleaned = new (std::nothrow) LatticeNBModel;
  if (!cleaned) return E_OUTOFMEMORY;
  cleaned->ReserveNodes(static_cast<size_t>(std::count(used.begin(), used.end(), 1)));
  std::vector<uint32_t> id(total, 0);
  for (size_t i = 0; i < total; ++i)
    if (used[i]) id[i] = cleaned->AddNode(points[i].x, points[i].y, points[i].z, radii[i]);
  std::vector<LatticeNBModel::BeamType> out;
  out.reserve(keptBeams);
  for (size_t i = 0; i < beamCount; ++i)
    if (candidate[i]) out.push_back({id[root[beams[i].a]], id[root[beams[i].b]], beams[i].ra, beams[i].rb});
  cleaned->AddBeams(out);
  oCleaned = cleaned;
  return S_OK;
}

HRESULT GetListOfFacesInClash(ZelGeoFactory*, ZelTopData*, int, const LatticeNBModel& iLattice, ZelBody& iCavity,
                              const ZelMathTransformation* iTransformation, std::list<ZelFace*>& oFaces) {
  lattice::calllog::Append("GetListOfFacesInClash", {}, {});
  oFaces.clear();
  if (!iCavity.GetFactory()) return E_INVALIDARG;
  if (sClashFails) return E_FAIL;
  if (sClashEmpty) return S_OK;
  const double tolerance = ToleranceOf(iCavity);
  struct Segment {
    ZelMathPoint p, q;
    double reach;
    ZelMathBox box;
  };
  std::vector<Segment> segments;
  for (auto [it, end] = iLattice.GetBeams(); it != end; ++it) {
    const auto& b = iLattice.GetBeam(*it);
    const auto &na = iLattice.GetNodeFromId(b.first), &nb = iLattice.GetNodeFromId(b.second);
    ZelMathPoint p(na.x, na.y, na.z), q(nb.x, nb.y, nb.z);
    if (iTransformation) {
      p = *iTransformation * p;
      q = *iTransformation * q;
    }
    Segment s{p, q, std::max(b.firstRadius, b.secondRadius) + tolerance, {}};
    s.box.Add(p);
    s.box.Add(q);
    s.box.Inflate(s.reach);
    segments.push_back(s);
  }
  for (ZelFace* face : FacesOf(iCavity)) {
    const auto& pts = face->GetPoints();
    const ZelMathBox faceBox = face->GetBoundingBox();
    std::atomic<bool> clash{false};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, segments.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end() && !clash; ++i) {
        const Segment& s = segments[i];
        const ZelMathPoint lo = s.box.Low(), hi = s.box.High(), flo = faceBox.Low(), fhi = faceBox.High();
        if (lo.x > fhi.x || lo.y > fhi.y || lo.z > fhi.z || hi.x < flo.x || hi.y < flo.y || hi.z < flo.z) continue;
        for (const auto& t : face->GetTriangles()) {
          if (std::max({t[0], t[1], t[2]}) >= static_cast<int>(pts.size()) || std::min({t[0], t[1], t[2]}) < 0) continue;
          if (SegmentTriangleDistance(s.p, s.q, pts[static_cast<size_t>(t[0])], pts[static_cast<size_t>(t[1])],
                                      pts[static_cast<size_t>(t[2])]) <= s.reach) {
            clash = true;
            break;
          }
        }
      }
    });
    if (clash) oFaces.push_back(face);
  }
  return S_OK;
}

void SetClashAnswersEmptyForTest(bool iEmpty) { sClashEmpty = iEmpty; }
void SetCleaningFailsForTest(bool iFails) { sCleaningFails = iFails; }
void SetClashFailsForTest(bool iFails) { sClashFails = iFails; }

}  // namespace lattice::qx
