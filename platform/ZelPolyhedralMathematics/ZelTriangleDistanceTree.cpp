#include "ZelTriangleDistanceTree.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tbb/parallel_for.h>

namespace {

double BoxSquaredDistance(const double lo[3], const double hi[3], const ZelMathPoint& p) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double v = p[k];
    const double d = v < lo[k] ? lo[k] - v : (v > hi[k] ? v - hi[k] : 0.0);
    s += d * d;
  }
  return s;
}

}  // namespace

ZelTriangleDistanceTree::ZelTriangleDistanceTree(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles)
    : _points(std::move(iPoints)) {
  const size_t n = _points.size();
  for (const Triangle& t : iTriangles) {
    if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
    const ZelMathVector normal = (_points[t[1]] - _points[t[0]]).Cross(_points[t[2]] - _points[t[0]]);
    if (!(normal.Norm() > 0.0)) continue;
    _triangles.push_back(t);
    _faceNormals.push_back(normal.Normalized());
  }
  // Pseudo-normals: angle-weighted at vertices, summed at edges.
  _vertexNormals.assign(n, ZelMathVector());
  _edgeNormals.assign(_triangles.size(), {});
  std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<int, int>>> edgeUses;  // (triangle, local edge)
  for (size_t f = 0; f < _triangles.size(); ++f) {
    const Triangle& t = _triangles[f];
    for (int k = 0; k < 3; ++k) {
      const ZelMathPoint& p = _points[t[static_cast<size_t>(k)]];
      const ZelMathVector u = (_points[t[static_cast<size_t>((k + 1) % 3)]] - p).Normalized();
      const ZelMathVector v = (_points[t[static_cast<size_t>((k + 2) % 3)]] - p).Normalized();
      const double angle = std::acos(std::clamp(u.Dot(v), -1.0, 1.0));
      _vertexNormals[t[static_cast<size_t>(k)]] = _vertexNormals[t[static_cast<size_t>(k)]] + _faceNormals[f] * angle;
      edgeUses[{t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)]}].push_back({static_cast<int>(f), k});
    }
  }
  _closed = !_triangles.empty();
  for (const auto& [edge, uses] : edgeUses) {
    auto reverse = edgeUses.find({edge.second, edge.first});
    const bool paired = uses.size() == 1 && reverse != edgeUses.end() && reverse->second.size() == 1;
    if (!paired) _closed = false;
    for (const auto& [f, k] : uses) {
      ZelMathVector sum = _faceNormals[static_cast<size_t>(f)];
      if (reverse != edgeUses.end())
        for (const auto& [g, unused] : reverse->second) sum = sum + _faceNormals[static_cast<size_t>(g)];
      _edgeNormals[static_cast<size_t>(f)][static_cast<size_t>(k)] = sum;
    }
  }
  _order.resize(_triangles.size());
  for (size_t i = 0; i < _order.size(); ++i) _order[i] = static_cast<int>(i);
  if (!_triangles.empty()) Build(0, static_cast<int>(_triangles.size()), 0);
}

int ZelTriangleDistanceTree::Build(int iFirst, int iCount, int iDepth) {
  BoxNode node;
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
  const int index = static_cast<int>(_nodes.size());
  _nodes.push_back(node);
  if (iCount <= 4 || iDepth > 60) {
    _nodes[static_cast<size_t>(index)].first = iFirst;
    _nodes[static_cast<size_t>(index)].count = iCount;
    return index;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (node.hi[k] - node.lo[k] > node.hi[axis] - node.lo[axis]) axis = k;
  auto centre = [&](int f) {
    const Triangle& t = _triangles[static_cast<size_t>(f)];
    return _points[t[0]][axis] + _points[t[1]][axis] + _points[t[2]][axis];
  };
  const int half = iCount / 2;
  std::nth_element(_order.begin() + iFirst, _order.begin() + iFirst + half, _order.begin() + iFirst + iCount,
                   [&](int a, int b) { return centre(a) < centre(b); });
  const int left = Build(iFirst, half, iDepth + 1);
  const int right = Build(iFirst + half, iCount - half, iDepth + 1);
  _nodes[static_cast<size_t>(index)].left = left;
  _nodes[static_cast<size_t>(index)].right = right;
  return index;
}

ZelTriangleDistanceTree::Hit ZelTriangleDistanceTree::Nearest(const ZelMathPoint& iPoint) const {
  Hit best{std::numeric_limits<double>::infinity(), -1, Feature::Face, ZelMathPoint()};
  if (_nodes.empty()) return best;
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const BoxNode& node = _nodes[static_cast<size_t>(stack[--top])];
    if (BoxSquaredDistance(node.lo, node.hi, iPoint) >= best.squared) continue;
    if (node.left < 0) {
      for (int i = node.first; i < node.first + node.count; ++i) {
        const int f = _order[static_cast<size_t>(i)];
        const Triangle& t = _triangles[static_cast<size_t>(f)];
        Feature feature;
        const ZelMathPoint q = ZelClosestOnTriangle(iPoint, _points[t[0]], _points[t[1]], _points[t[2]], feature);
        const double d = (iPoint - q).SquareNorm();
        if (d < best.squared) best = {d, f, feature, q};
      }
      continue;
    }
    const BoxNode& l = _nodes[static_cast<size_t>(node.left)];
    const BoxNode& r = _nodes[static_cast<size_t>(node.right)];
    const double dl = BoxSquaredDistance(l.lo, l.hi, iPoint), dr = BoxSquaredDistance(r.lo, r.hi, iPoint);
    // Nearer child last, so it is visited first.
    if (dl < dr) {
      stack[top++] = node.right;
      stack[top++] = node.left;
    } else {
      stack[top++] = node.left;
      stack[top++] = node.right;
    }
  }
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

double ZelTriangleDistanceTree::SignedDistance(const ZelMathPoint& iPoint) const {
  const Hit hit = Nearest(iPoint);
  if (hit.triangle < 0) return std::numeric_limits<double>::infinity();
  const double d = std::sqrt(hit.squared);
  return (iPoint - hit.point).Dot(PseudoNormal(hit)) < 0.0 ? -d : d;
}

void ZelTriangleDistanceTree::SignedDistances(const std::vector<ZelMathPoint>& iPoints, std::vector<double>& oValues) const {
  oValues.resize(iPoints.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iPoints.size(), 256), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) oValues[i] = SignedDistance(iPoints[i]);
  });
}
