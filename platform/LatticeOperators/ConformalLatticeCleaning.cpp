#include "ConformalLatticeCleaning.h"
#include <nanoflann.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <new>
#include <numeric>
#include <set>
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
  CavityMesh _mesh;
  ZelTriangleDistanceTree _tree;
  double _tolerance;
};

struct Cloud {
  const std::vector<ZelMathPoint>* points;
  size_t kdtree_get_point_count() const { return points->size(); }
  double kdtree_get_pt(size_t iIndex, size_t iDim) const { return (*points)[iIndex][static_cast<int>(iDim)]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using KDTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3, size_t>;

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
  for (uint32_t i = 0; i < n; ++i) {
    const auto& node = iGenerated.GetNodeFromId(i);
    const ZelMathPoint p(node.x, node.y, node.z);
    points[i] = iTransformation ? *iTransformation * p : p;
    radii[i] = node.radius;
  }
  std::vector<double> signedDistance(n);
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, 512), [&](const tbb::blocked_range<uint32_t>& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) signedDistance[i] = cavity.Side(points[i]);
  });

  // Kept nodes, then the beams, cut where they leave the cavity.
  struct Beam {
    size_t a, b;
    double ra, rb;
  };
  std::vector<char> inside(n);
  for (uint32_t i = 0; i < n; ++i) inside[i] = signedDistance[i] <= tolerance;
  std::vector<Beam> beams;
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
    // Only the kept nodes take part: a tree over them alone.
    std::vector<size_t> kept;
    for (size_t i = 0; i < total; ++i)
      if (inside[i]) kept.push_back(i);
    std::vector<ZelMathPoint> keptPoints(kept.size());
    for (size_t k = 0; k < kept.size(); ++k) keptPoints[k] = points[kept[k]];
    Cloud cloud{&keptPoints};
    KDTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16));
    tree.buildIndex();
    std::vector<std::vector<size_t>> near(kept.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, kept.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
      std::vector<std::pair<size_t, double>> found;
      for (size_t k = r.begin(); k != r.end(); ++k) {
        found.clear();
        const double q[3] = {keptPoints[k].x, keptPoints[k].y, keptPoints[k].z};
        tree.radiusSearch(q, tolerance * tolerance, found, nanoflann::SearchParams(32, 0.0, false));
        for (const auto& [j, dist] : found)
          if (j < k) near[k].push_back(kept[j]);
      }
    });
    for (size_t k = 0; k < kept.size(); ++k)
      for (size_t j : near[k]) {
        const size_t ri = Root(parent, kept[k]), rj = Root(parent, j);
        if (ri != rj) parent[std::max(ri, rj)] = std::min(ri, rj);
      }
  }

  // Beams between distinct nodes, longer than the tolerance, each once.
  std::vector<char> used(total, 0);
  std::vector<Beam> kept;
  std::set<std::pair<size_t, size_t>> seen;
  for (const Beam& b : beams) {
    const size_t a = Root(parent, b.a), c = Root(parent, b.b);
    if (a == c || !((points[a] - points[c]).Norm() > tolerance)) continue;
    if (!seen.insert(std::minmax(a, c)).second) continue;
    kept.push_back({a, c, b.ra, b.rb});
    used[a] = used[c] = 1;
  }
  auto* cleaned = new (std::nothrow) LatticeNBModel;
  if (!cleaned) return E_OUTOFMEMORY;
  std::vector<uint32_t> id(total, 0);
  for (size_t i = 0; i < total; ++i)
    if (used[i]) id[i] = cleaned->AddNode(points[i].x, points[i].y, points[i].z, radii[i]);
  for (const Beam& b : kept) cleaned->AddBeam(id[b.a], id[b.b], b.ra, b.rb);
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
