#include "ZelTriangleDistanceTree.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tbb/parallel_for.h>
#include "ZelMathBoxTree.h"

ZelTriangleDistanceTree::ZelTriangleDistanceTree(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles,
                                                 bool iSigned)
    : _points(std::move(iPoints)) {
  const size_t n = _points.size();
  for (const Triangle& t : iTriangles) {
    if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
    const ZelMathVector normal = (_points[t[1]] - _points[t[0]]).Cross(_points[t[2]] - _points[t[0]]);
    if (!(normal.Norm() > 0.0)) continue;
    _triangles.push_back(t);
    _faceNormals.push_back(normal.Normalized());
  }
  if (!iSigned) {
    BuildTree();
    return;
  }
  // Pseudo-normals: angle-weighted at vertices, summed at edges.
  _vertexNormals.assign(n, ZelMathVector());
  _edgeNormals.assign(_triangles.size(), {});
  // Edges by their two vertices, lower first, each use with its direction: the uses of
  // an edge in both directions are one run after a sort of 64-bit keys.
  struct EdgeUse {
    uint64_t key;
    uint32_t use;  // 3 triangle + local edge
    bool forward;  // runs from the lower vertex to the higher
  };
  std::vector<EdgeUse> edges;
  edges.reserve(3 * _triangles.size());
  for (size_t f = 0; f < _triangles.size(); ++f) {
    const Triangle& t = _triangles[f];
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
      const ZelMathPoint& p = _points[a];
      const ZelMathVector u = (_points[b] - p).Normalized();
      const ZelMathVector v = (_points[t[static_cast<size_t>((k + 2) % 3)]] - p).Normalized();
      const double angle = std::acos(std::clamp(u.Dot(v), -1.0, 1.0));
      _vertexNormals[a] = _vertexNormals[a] + _faceNormals[f] * angle;
      const uint64_t lo = std::min(a, b), hi = std::max(a, b);
      edges.push_back({lo << 32 | hi, static_cast<uint32_t>(3 * f + static_cast<size_t>(k)), a < b});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const EdgeUse& x, const EdgeUse& y) { return x.key < y.key; });
  _closed = !_triangles.empty();
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].key == edges[i].key) ++j;
    size_t forward = 0;
    for (size_t u = i; u < j; ++u) forward += edges[u].forward;
    if (!(j - i == 2 && forward == 1)) _closed = false;
    // Each use's normal: its own face's and those of the uses running the other way.
    for (size_t u = i; u < j; ++u) {
      ZelMathVector sum = _faceNormals[edges[u].use / 3];
      for (size_t r = i; r < j; ++r)
        if (edges[r].forward != edges[u].forward) sum = sum + _faceNormals[edges[r].use / 3];
      _edgeNormals[edges[u].use / 3][edges[u].use % 3] = sum;
    }
    i = j;
  }
  BuildTree();
}

void ZelTriangleDistanceTree::BuildTree() {
  _order.resize(_triangles.size());
  for (size_t i = 0; i < _order.size(); ++i) _order[i] = static_cast<int>(i);
  _centres.resize(_triangles.size());
  for (size_t f = 0; f < _triangles.size(); ++f) {
    const Triangle& t = _triangles[f];
    _centres[f] = ZelMathPoint() + (_points[t[0]].AsVector() + _points[t[1]].AsVector() + _points[t[2]].AsVector()) / 3.0;
  }
  _nodes.reserve(2 * _triangles.size() / 4 + 8);
  if (!_triangles.empty()) Build(0, static_cast<int>(_triangles.size()), 0);
  _centres.clear();
  _centres.shrink_to_fit();
}

int ZelTriangleDistanceTree::Build(int iFirst, int iCount, int iDepth) {
  // Boxes come from the children (leaves from their triangles), split axes from the
  // box of the triangles' centres.
  const int index = static_cast<int>(_nodes.size());
  _nodes.emplace_back();
  double clo[3], chi[3];
  for (int k = 0; k < 3; ++k) {
    clo[k] = std::numeric_limits<double>::infinity();
    chi[k] = -std::numeric_limits<double>::infinity();
  }
  for (int i = iFirst; i < iFirst + iCount; ++i) {
    const ZelMathPoint& c = _centres[static_cast<size_t>(_order[static_cast<size_t>(i)])];
    for (int k = 0; k < 3; ++k) {
      clo[k] = std::min(clo[k], c[k]);
      chi[k] = std::max(chi[k], c[k]);
    }
  }
  if (iCount <= 4 || iDepth > 60) {
    BoxNode& node = _nodes[static_cast<size_t>(index)];
    for (int k = 0; k < 3; ++k) {
      node.lo[k] = std::numeric_limits<double>::infinity();
      node.hi[k] = -std::numeric_limits<double>::infinity();
    }
    for (int i = iFirst; i < iFirst + iCount; ++i)
      for (uint32_t v : _triangles[static_cast<size_t>(_order[static_cast<size_t>(i)])])
        for (int k = 0; k < 3; ++k) {
          node.lo[k] = std::min(node.lo[k], _points[v][k]);
          node.hi[k] = std::max(node.hi[k], _points[v][k]);
        }
    node.first = iFirst;
    node.count = iCount;
    return index;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
  const int half = iCount / 2;
  std::nth_element(_order.begin() + iFirst, _order.begin() + iFirst + half, _order.begin() + iFirst + iCount,
                   [&](int a, int b) { return _centres[static_cast<size_t>(a)][axis] < _centres[static_cast<size_t>(b)][axis]; });
  const int left = Build(iFirst, half, iDepth + 1);
  const int right = Build(iFirst + half, iCount - half, iDepth + 1);
  BoxNode& node = _nodes[static_cast<size_t>(index)];
  const BoxNode &l = _nodes[static_cast<size_t>(left)], &r = _nodes[static_cast<size_t>(right)];
  for (int k = 0; k < 3; ++k) {
    node.lo[k] = std::min(l.lo[k], r.lo[k]);
    node.hi[k] = std::max(l.hi[k], r.hi[k]);
  }
  node.left = left;
  node.right = right;
  return index;
}

void ZelTriangleDistanceTree::Consider(const ZelMathPoint& iPoint, int iTriangle, Hit& ioBest) const {
  const Triangle& t = _triangles[static_cast<size_t>(iTriangle)];
  Feature feature;
  const ZelMathPoint q = ZelClosestOnTriangle(iPoint, _points[t[0]], _points[t[1]], _points[t[2]], feature);
  const double d = (iPoint - q).SquareNorm();
  if (d < ioBest.squared || (d == ioBest.squared && ioBest.triangle < 0)) ioBest = {d, iTriangle, feature, q};
}

ZelTriangleDistanceTree::Hit ZelTriangleDistanceTree::Nearest(const ZelMathPoint& iPoint, double iBoundSquared) const {
  Hit best{iBoundSquared, -1, Feature::Face, ZelMathPoint()};
  ZelWalkBoxTree(
      _nodes, [&](const BoxNode& iNode) { return ZelBoxSquaredDistance(iNode.lo, iNode.hi, iPoint); },
      [&] { return best.squared; },
      [&](const BoxNode& iLeaf) {
        for (int i = iLeaf.first; i < iLeaf.first + iLeaf.count; ++i) Consider(iPoint, _order[static_cast<size_t>(i)], best);
      });
  return best;
}

ZelMathVector ZelTriangleDistanceTree::PseudoNormal(const Hit& iHit) const {
  const size_t f = static_cast<size_t>(iHit.triangle);
  const Triangle& t = _triangles[f];
  switch (iHit.feature) {
    case Feature::Face: return _faceNormals[f];
    case Feature::Edge01: return _edgeNormals[f][0];
    case Feature::Edge12: return _edgeNormals[f][1];
    case Feature::Edge20: return _edgeNormals[f][2];
    case Feature::Vertex0: return _vertexNormals[t[0]];
    case Feature::Vertex1: return _vertexNormals[t[1]];
    case Feature::Vertex2: return _vertexNormals[t[2]];
  }
  return _faceNormals[f];
}

double ZelTriangleDistanceTree::Distance(const ZelMathPoint& iPoint) const { return std::sqrt(Nearest(iPoint).squared); }

double ZelTriangleDistanceTree::Closest(const ZelMathPoint& iPoint, ZelMathPoint& oClosest, int& oTriangle) const {
  const Hit hit = Nearest(iPoint);
  oClosest = hit.point;
  oTriangle = hit.triangle;
  return std::sqrt(hit.squared);
}

double ZelTriangleDistanceTree::Value(const ZelMathPoint& iPoint, const Hit& iHit, bool iSigned) const {
  if (iHit.triangle < 0) return std::numeric_limits<double>::infinity();
  const double d = std::sqrt(iHit.squared);
  if (!iSigned || _vertexNormals.empty()) return d;
  return (iPoint - iHit.point).Dot(PseudoNormal(iHit)) < 0.0 ? -d : d;
}

double ZelTriangleDistanceTree::SignedDistance(const ZelMathPoint& iPoint) const {
  return Value(iPoint, Nearest(iPoint), true);
}

void ZelTriangleDistanceTree::NearbyDistances(size_t iCount, const double* iX, const double* iY, const double* iZ,
                                              bool iSigned, double* oValues) const {
  if (iCount == 0) return;
  // Beyond this many candidates a search per point costs less than trying them all.
  constexpr size_t kMaxCandidates = 24;
  double lo[3] = {iX[0], iY[0], iZ[0]}, hi[3] = {iX[0], iY[0], iZ[0]};
  for (size_t i = 1; i < iCount; ++i) {
    const double p[3] = {iX[i], iY[i], iZ[i]};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  const ZelMathPoint centre(0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2]));
  double radius = 0.0;
  for (int k = 0; k < 3; ++k) radius += (hi[k] - centre[k]) * (hi[k] - centre[k]);
  radius = std::sqrt(radius);
  // A point p of the box is nearest to a triangle T only if |p T| <= |p c| + d(c), so
  // |c T| <= d(c) + 2 radius: the triangles within that reach of the centre (widened
  // against rounding) hold every point's nearest one.
  thread_local std::vector<int> candidates;
  candidates.clear();
  const Hit atCentre = iCount > 1 ? Nearest(centre) : Hit{0.0, -1, Feature::Face, ZelMathPoint()};
  bool tooMany = atCentre.triangle < 0;
  if (!tooMany) {
    const double reach = (std::sqrt(atCentre.squared) + 2.0 * radius) * (1.0 + 1.0e-12);
    const double reachSquared = reach * reach;
    // The walk skips the boxes whose bound is not below this.
    const double beyond = std::nextafter(reachSquared, std::numeric_limits<double>::infinity());
    ZelWalkBoxTree(
        _nodes, [&](const BoxNode& iNode) { return ZelBoxSquaredDistance(iNode.lo, iNode.hi, centre); },
        [&] { return tooMany ? -std::numeric_limits<double>::infinity() : beyond; },
        [&](const BoxNode& iLeaf) {
          for (int i = iLeaf.first; i < iLeaf.first + iLeaf.count; ++i) {
            const int f = _order[static_cast<size_t>(i)];
            const Triangle& t = _triangles[static_cast<size_t>(f)];
            Feature feature;
            const ZelMathPoint q = ZelClosestOnTriangle(centre, _points[t[0]], _points[t[1]], _points[t[2]], feature);
            if ((centre - q).SquareNorm() <= reachSquared) candidates.push_back(f);
          }
          tooMany = candidates.size() > kMaxCandidates;
        });
    tooMany = tooMany || candidates.empty();
  }
  for (size_t i = 0; i < iCount; ++i) {
    const ZelMathPoint p(iX[i], iY[i], iZ[i]);
    if (tooMany) {
      oValues[i] = Value(p, Nearest(p), iSigned);
      continue;
    }
    Hit best{std::numeric_limits<double>::infinity(), -1, Feature::Face, ZelMathPoint()};
    for (const int f : candidates) Consider(p, f, best);
    oValues[i] = Value(p, best, iSigned);
  }
}

template <class Visit>
void ZelTriangleDistanceTree::ForSegment(const ZelMathPoint& iFrom, const ZelMathVector& iDirection, double iMinT,
                                         const double& iMaxT, Visit&& iVisit) const {
  if (_nodes.empty()) return;
  double inverse[3];
  for (int k = 0; k < 3; ++k) inverse[k] = 1.0 / iDirection[k];
  // Whether the segment's part in [iMinT, iMaxT] meets the box (slabs; an axis the
  // segment runs along gives infinities that the comparisons keep right).
  auto meets = [&](const BoxNode& iBox) {
    double t0 = iMinT, t1 = std::min(iMaxT, 1.0);
    for (int k = 0; k < 3; ++k) {
      double a = (iBox.lo[k] - iFrom[k]) * inverse[k], b = (iBox.hi[k] - iFrom[k]) * inverse[k];
      if (std::isnan(a) || std::isnan(b)) {
        if (iFrom[k] < iBox.lo[k] || iFrom[k] > iBox.hi[k]) return false;
        continue;
      }
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (t0 > t1) return false;
    }
    return true;
  };
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const BoxNode& node = _nodes[static_cast<size_t>(stack[--top])];
    if (!meets(node)) continue;
    if (node.left >= 0) {
      stack[top++] = node.left;
      stack[top++] = node.right;
      continue;
    }
    for (int i = node.first; i < node.first + node.count; ++i) {
      const size_t f = static_cast<size_t>(_order[static_cast<size_t>(i)]);
      const Triangle& t = _triangles[f];
      const ZelMathPoint& a = _points[t[0]];
      const ZelMathVector e1 = _points[t[1]] - a, e2 = _points[t[2]] - a;
      const ZelMathVector h = iDirection.Cross(e2);
      const double det = e1.Dot(h);
      if (det == 0.0) {
        if (!iVisit(f, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0)) return;
        continue;
      }
      const double inv = 1.0 / det;
      const ZelMathVector s0 = iFrom - a;
      const double u = s0.Dot(h) * inv;
      if (u < 0.0 || u > 1.0) continue;
      const ZelMathVector q = s0.Cross(e1);
      const double v = iDirection.Dot(q) * inv;
      if (v < 0.0 || u + v > 1.0) continue;
      if (!iVisit(f, e2.Dot(q) * inv, u, v)) return;
    }
  }
}

double ZelTriangleDistanceTree::FirstExit(const ZelMathPoint& iFrom, const ZelMathPoint& iTo, double iMinT) const {
  const ZelMathVector d = iTo - iFrom;
  double best = std::numeric_limits<double>::infinity();
  ForSegment(iFrom, d, iMinT, best, [&](size_t f, double t, double, double) {
    if (t > iMinT && t <= 1.0 && t < best && _faceNormals[f].Dot(d) > 0.0) best = t;
    return true;
  });
  return std::isfinite(best) ? best : -1.0;
}

bool ZelTriangleDistanceTree::IsInsideByParity(const ZelMathPoint& iPoint, bool& oInside) const {
  static const ZelMathVector kDirections[] = {{0.5773502691896258, 0.5773502691893, 0.577350269190},
                                              {-0.3345, 0.7213, 0.6063},
                                              {0.8164, -0.4082, 0.4083},
                                              {-0.2672, -0.5345, -0.8017}};
  const BoxNode& root = _nodes.front();
  // Rays leave through the nearest side of the mesh's box: the fewest boxes on the way.
  int side = 0;
  double gap = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 6; ++k) {
    const double g = k < 3 ? iPoint[k] - root.lo[k] : root.hi[k - 3] - iPoint[k - 3];
    if (g < gap) {
      gap = g;
      side = k;
    }
  }
  double size = 0.0;
  for (int k = 0; k < 3; ++k) size = std::max(size, root.hi[k] - root.lo[k]);
  const double reach = std::max(gap, 0.0) + 1.0e-3 * size + 1.0e-9;
  for (const ZelMathVector& tilt : kDirections) {
    // Mostly along the side's axis, a little askew so as not to follow the mesh's lines.
    const int axis = side % 3;
    const double sign = side < 3 ? -1.0 : 1.0;
    const ZelMathVector direction(axis == 0 ? sign : 0.05 * tilt.x, axis == 1 ? sign : 0.05 * tilt.y,
                                  axis == 2 ? sign : 0.05 * tilt.z);
    const ZelMathVector d = direction * (reach + 1.0e-3 * size);
    bool clean = true;
    int crossings = 0;
    const double always = std::numeric_limits<double>::infinity();
    constexpr double kEdge = 1.0e-9;
    ForSegment(iPoint, d, 0.0, always, [&](size_t, double t, double u, double v) {
      // A ray in a triangle's plane, or through an edge or a vertex, is cast again.
      if (std::isnan(t)) {
        clean = false;
        return false;
      }
      if (t < -kEdge || t > 1.0) return true;
      if (u < kEdge || v < kEdge || u + v > 1.0 - kEdge || t < kEdge) {
        clean = false;
        return false;
      }
      ++crossings;
      return true;
    });
    if (clean) {
      oInside = crossings % 2 == 1;
      return true;
    }
  }
  return false;
}

bool ZelTriangleDistanceTree::IsWithin(const ZelMathPoint& iPoint, double iRadius) const {
  return Nearest(iPoint, std::nextafter(iRadius * iRadius, std::numeric_limits<double>::infinity())).triangle >= 0;
}

double ZelTriangleDistanceTree::SignedDistanceWithin(const ZelMathPoint& iPoint, double iReach) const {
  const Hit hit = Nearest(iPoint, iReach * iReach);
  if (hit.triangle >= 0) {
    const double d = std::sqrt(hit.squared);
    if (_vertexNormals.empty()) return d;
    return (iPoint - hit.point).Dot(PseudoNormal(hit)) < 0.0 ? -d : d;
  }
  bool inside = false;
  if (_closed && IsInsideByParity(iPoint, inside))
    return inside ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return SignedDistance(iPoint);
}

void ZelTriangleDistanceTree::SignedDistances(const std::vector<ZelMathPoint>& iPoints, std::vector<double>& oValues) const {
  oValues.resize(iPoints.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iPoints.size(), 256), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) oValues[i] = SignedDistance(iPoints[i]);
  });
}
