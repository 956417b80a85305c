#include "SFDistanceSources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>

#include "LatticeNBModel.h"
#include "SFTetMesh.h"
#include "ZelMathBoxTree.h"
#include "ZelPolyBody.h"

namespace SF {

namespace {

struct CellKey {
  int64_t i, j, k;
  bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
  size_t operator()(const CellKey& c) const noexcept {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t v : {c.i, c.j, c.k}) h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ull;
    return static_cast<size_t>(h);
  }
};

// Cell coordinate of a value; false when it does not fit a 64-bit integer.
bool CellOf(double iValue, double iCell, int64_t& oIndex) {
  const double c = std::floor(iValue / iCell);
  if (!(std::fabs(c) < 4.0e18)) return false;
  oIndex = static_cast<int64_t>(c);
  return true;
}

double CapsuleValue(const SFCapsule& iCapsule, const ZelMathPoint& p) {
  const ZelMathVector ab = iCapsule.b - iCapsule.a;
  const double length2 = ab.SquareNorm();
  double t = length2 > 0.0 ? (p - iCapsule.a).Dot(ab) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const ZelMathPoint closest = iCapsule.a + ab * t;
  return p.DistanceTo(closest) - (iCapsule.radiusA + t * (iCapsule.radiusB - iCapsule.radiusA));
}

double StepFor(const ZelMathBox& iBox) { return 1.0e-7 * std::max(1.0, iBox.Diagonal()); }

}  // namespace

void SFWeldPoints(std::vector<ZelMathPoint>& ioPoints, std::vector<std::array<int, 3>>& ioTriangles,
                  double iTolerance) {
  const size_t n = ioPoints.size();
  std::vector<int> remap(n, -1);
  std::vector<ZelMathPoint> kept;
  kept.reserve(n);
  const bool nearby = iTolerance > 0.0 && std::isfinite(iTolerance);
  std::unordered_map<CellKey, std::vector<int>, CellKeyHash> cells;
  std::map<std::array<double, 3>, int> exact;
  for (size_t p = 0; p < n; ++p) {
    const ZelMathPoint& point = ioPoints[p];
    CellKey key{};
    bool hashed = nearby && CellOf(point.x, iTolerance, key.i) && CellOf(point.y, iTolerance, key.j) &&
                  CellOf(point.z, iTolerance, key.k);
    if (hashed) {
      for (int dx = -1; dx <= 1 && remap[p] < 0; ++dx)
        for (int dy = -1; dy <= 1 && remap[p] < 0; ++dy)
          for (int dz = -1; dz <= 1 && remap[p] < 0; ++dz) {
            auto it = cells.find({key.i + dx, key.j + dy, key.k + dz});
            if (it == cells.end()) continue;
            for (int q : it->second)
              if (point.DistanceTo(kept[static_cast<size_t>(q)]) <= iTolerance) {
                remap[p] = q;
                break;
              }
          }
    } else {
      auto it = exact.find({point.x, point.y, point.z});
      if (it != exact.end()) remap[p] = it->second;
    }
    if (remap[p] >= 0) continue;
    remap[p] = static_cast<int>(kept.size());
    if (hashed)
      cells[key].push_back(remap[p]);
    else
      exact[{point.x, point.y, point.z}] = remap[p];
    kept.push_back(point);
  }
  std::vector<std::array<int, 3>> triangles;
  triangles.reserve(ioTriangles.size());
  for (const auto& t : ioTriangles) {
    bool inside = true;
    for (int v : t) inside = inside && v >= 0 && static_cast<size_t>(v) < n;
    if (!inside) continue;
    const std::array<int, 3> r = {remap[static_cast<size_t>(t[0])], remap[static_cast<size_t>(t[1])],
                                  remap[static_cast<size_t>(t[2])]};
    if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) continue;
    triangles.push_back(r);
  }
  ioPoints = std::move(kept);
  ioTriangles = std::move(triangles);
}

SFCapsuleUnionSource::SFCapsuleUnionSource(std::vector<SFCapsule> iCapsules) : _capsules(std::move(iCapsules)) {
  ZelMathBox box;
  for (const SFCapsule& c : _capsules) {
    box.Add(c.a);
    box.Add(c.b);
  }
  _gradientStep = StepFor(box);
  if (!_capsules.empty()) {
    _nodes.reserve(2 * _capsules.size());
    Build(0, static_cast<int>(_capsules.size()));
  }
}

int SFCapsuleUnionSource::Build(int iFirst, int iCount) {
  const int index = static_cast<int>(_nodes.size());
  _nodes.emplace_back();
  Node node;
  for (int k = 0; k < 3; ++k) {
    node.lo[k] = std::numeric_limits<double>::infinity();
    node.hi[k] = -std::numeric_limits<double>::infinity();
  }
  node.maxRadius = 0.0;
  for (int c = iFirst; c < iFirst + iCount; ++c) {
    const SFCapsule& capsule = _capsules[static_cast<size_t>(c)];
    for (const ZelMathPoint& p : {capsule.a, capsule.b})
      for (int k = 0; k < 3; ++k) {
        node.lo[k] = std::min(node.lo[k], p[k]);
        node.hi[k] = std::max(node.hi[k], p[k]);
      }
    node.maxRadius = std::max({node.maxRadius, capsule.radiusA, capsule.radiusB});
  }
  constexpr int kLeafSize = 4;
  if (iCount <= kLeafSize) {
    node.first = iFirst;
    node.count = iCount;
    _nodes[static_cast<size_t>(index)] = node;
    return index;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (node.hi[k] - node.lo[k] > node.hi[axis] - node.lo[axis]) axis = k;
  const auto begin = _capsules.begin() + iFirst;
  const int half = iCount / 2;
  std::nth_element(begin, begin + half, begin + iCount, [axis](const SFCapsule& l, const SFCapsule& r) {
    return l.a[axis] + l.b[axis] < r.a[axis] + r.b[axis];
  });
  node.left = Build(iFirst, half);
  node.right = Build(iFirst + half, iCount - half);
  _nodes[static_cast<size_t>(index)] = node;
  return index;
}

double SFCapsuleUnionSource::Evaluate(const ZelMathPoint& iPoint) const {
  double best = kSFFarDistance;
  auto bound = [&](const Node& iNode) {
    return std::sqrt(ZelBoxSquaredDistance(iNode.lo, iNode.hi, iPoint)) - iNode.maxRadius;
  };
  ZelWalkBoxTree(
      _nodes, bound, [&] { return best; },
      [&](const Node& iLeaf) {
        for (int c = iLeaf.first; c < iLeaf.first + iLeaf.count; ++c)
          best = std::min(best, CapsuleValue(_capsules[static_cast<size_t>(c)], iPoint));
      });
  return best;
}

SFMeshDistanceSource::SFMeshDistanceSource(std::vector<ZelMathPoint> iPoints,
                                           std::vector<std::array<int, 3>> iTriangles,
                                           const std::vector<std::vector<ZelMathPoint>>& iPolylines,
                                           double iWeldTolerance) {
  SFWeldPoints(iPoints, iTriangles, iWeldTolerance);
  for (const ZelMathPoint& p : iPoints) _box.Add(p);
  std::vector<SFCapsule> segments;
  for (const auto& polyline : iPolylines)
    for (size_t i = 1; i < polyline.size(); ++i) {
      segments.push_back({polyline[i - 1], polyline[i], 0.0, 0.0});
      _box.Add(polyline[i - 1]);
      _box.Add(polyline[i]);
    }
  if (!iTriangles.empty()) {
    std::vector<ZelTriangleDistanceTree::Triangle> triangles;
    triangles.reserve(iTriangles.size());
    for (const auto& t : iTriangles)
      triangles.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
    _tree = std::make_unique<ZelTriangleDistanceTree>(std::move(iPoints), std::move(triangles));
  }
  if (!segments.empty()) _segments = std::make_unique<SFCapsuleUnionSource>(std::move(segments));
  _gradientStep = StepFor(_box);
}

double SFMeshDistanceSource::Evaluate(const ZelMathPoint& iPoint) const {
  double value = kSFFarDistance;
  if (_tree && !_tree->IsEmpty()) value = _tree->IsClosed() ? _tree->SignedDistance(iPoint) : _tree->Distance(iPoint);
  if (_segments) value = std::min(value, _segments->Evaluate(iPoint));
  return value;
}

void SFMeshDistanceSource::EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ,
                                         double* oValues) const {
  if (_segments || !_tree || _tree->IsEmpty()) {
    SFFieldSource::EvaluateBlock(iCount, iX, iY, iZ, oValues);
    return;
  }
  _tree->NearbyDistances(iCount, iX, iY, iZ, _tree->IsClosed(), oValues);
}

void SFMeshDistanceSource::EvaluateGradient(const ZelMathPoint& iPoint, double& oValue,
                                            ZelMathVector& oGradient) const {
  if (_segments || !_tree || _tree->IsEmpty()) {
    SFFieldSource::EvaluateGradient(iPoint, oValue, oGradient);
    return;
  }
  oValue = Evaluate(iPoint);
  ZelMathPoint closest;
  int triangle = -1;
  const double distance = _tree->Closest(iPoint, closest, triangle);
  if (!(distance > 10.0 * _gradientStep)) {
    // On the surface the direction is not defined by the closest point.
    SFFieldSource::EvaluateGradient(iPoint, oValue, oGradient);
    return;
  }
  oGradient = (iPoint - closest) / distance;
  if (oValue < 0.0) oGradient = -oGradient;
}

std::shared_ptr<SFMeshDistanceSource> SFMakePolyBodyDistanceSource(const ZelPolyBody& iBody, double iWeldTolerance) {
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  iBody.GetMergedGeometry(points, triangles);
  std::vector<std::vector<ZelMathPoint>> polylines;
  for (int l = 0; l < iBody.GetPolylineCount(); ++l) polylines.push_back(iBody.GetPolyline(l));
  return std::make_shared<SFMeshDistanceSource>(std::move(points), std::move(triangles), polylines, iWeldTolerance);
}

bool SFCheckBarGraph(const LatticeNBModel& iModel, std::string& oFault) {
  size_t index = 0;
  for (auto [it, end] = iModel.GetBeams(); it != end; ++it, ++index) {
    const LatticeNBModel::BeamType& beam = iModel.GetBeam(*it);
    const char* fault = nullptr;
    if (!std::isfinite(beam.firstRadius) || !std::isfinite(beam.secondRadius) || beam.firstRadius < 0.0 ||
        beam.secondRadius < 0.0)
      fault = "a radius that is negative or not finite";
    for (uint32_t id : {beam.first, beam.second}) {
      const LatticeNBModel::NodeType& n = iModel.GetNodeFromId(id);
      if (!fault && !(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)))
        fault = "a node that is not finite";
    }
    if (fault) {
      oFault = "beam " + std::to_string(index) + " (nodes " + std::to_string(beam.first) + " and " +
               std::to_string(beam.second) + ") has " + fault;
      return false;
    }
  }
  return true;
}

std::shared_ptr<SFFieldSource> SFMakeBarGraphSource(const LatticeNBModel& iModel) {
  std::string fault;
  if (!SFCheckBarGraph(iModel, fault)) return nullptr;
  std::vector<SFCapsule> capsules;
  capsules.reserve(iModel.NumBeams());
  for (auto [it, end] = iModel.GetBeams(); it != end; ++it) {
    const LatticeNBModel::BeamType& beam = iModel.GetBeam(*it);
    const LatticeNBModel::NodeType& a = iModel.GetNodeFromId(beam.first);
    const LatticeNBModel::NodeType& b = iModel.GetNodeFromId(beam.second);
    capsules.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}, beam.firstRadius, beam.secondRadius});
  }
  return std::make_shared<SFCapsuleUnionSource>(std::move(capsules));
}

std::shared_ptr<SFFieldSource> SFMakeTetMeshSource(const SFTetMesh& iMesh) {
  if (!iMesh.IsValid() || iMesh.GetTetrahedronCount() == 0) return nullptr;
  const auto& points = iMesh.GetPoints();
  // Each face with its outward orientation and the number of tetrahedra it bounds.
  std::map<std::array<int, 3>, std::pair<std::array<int, 3>, int>> faces;
  for (const SFTetMesh::Tetrahedron& t : iMesh.GetTetrahedra()) {
    int a = t[0], b = t[1], c = t[2], d = t[3];
    const auto& pa = points[static_cast<size_t>(a)];
    const double volume = (points[static_cast<size_t>(b)] - pa)
                              .Dot((points[static_cast<size_t>(c)] - pa).Cross(points[static_cast<size_t>(d)] - pa));
    if (volume == 0.0 || !std::isfinite(volume)) continue;
    if (volume < 0.0) std::swap(b, c);
    for (const std::array<int, 3>& f : {std::array<int, 3>{b, c, d}, {a, d, c}, {a, b, d}, {a, c, b}}) {
      std::array<int, 3> key = f;
      std::sort(key.begin(), key.end());
      auto& entry = faces[key];
      entry.first = f;
      ++entry.second;
    }
  }
  std::vector<std::array<int, 3>> boundary;
  for (const auto& [key, entry] : faces)
    if (entry.second == 1) boundary.push_back(entry.first);
  if (boundary.empty()) return nullptr;
  return std::make_shared<SFMeshDistanceSource>(points, std::move(boundary), std::vector<std::vector<ZelMathPoint>>{},
                                                0.0);
}

}  // namespace SF
