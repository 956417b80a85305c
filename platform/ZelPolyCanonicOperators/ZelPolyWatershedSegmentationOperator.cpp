#include "ZelPolyWatershedSegmentationOperator.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <unordered_map>
#include <boost/pending/disjoint_sets.hpp>

namespace {

class WatershedOperator : public ZelPolyWatershedSegmentationOperator {
 public:
  explicit WatershedOperator(ZelIPolyMesh* iMesh) : _mesh(iMesh) {}

  void SetPlateauTolerance(double iTolerance) override { _plateau = iTolerance; }
  void SetSeedMergeLength(double iLength) override { _seedMerge = iLength; }

  HRESULT ComputeElevations() override {
    const auto& P = _mesh->GetPoints();
    const auto& T = _mesh->GetTriangles();
    if (T.empty()) return E_FAIL;
    _height.resize(T.size());
    for (size_t t = 0; t < T.size(); ++t) {
      double h = -HUGE_VAL;
      for (int v : T[t]) h = std::max(h, P[static_cast<size_t>(v)].z);
      _height[t] = h;
    }
    _stage = 1;
    return S_OK;
  }

  HRESULT ComputeAdjacency() override {
    if (_stage < 1) return E_FAIL;
    const auto& T = _mesh->GetTriangles();
    _neighbours.assign(T.size(), {-1, -1, -1});
    std::unordered_map<uint64_t, int> firstUse;
    firstUse.reserve(T.size() * 2);
    for (size_t t = 0; t < T.size(); ++t)
      for (int e = 0; e < 3; ++e) {
        const int a = T[t][static_cast<size_t>(e)], b = T[t][static_cast<size_t>((e + 1) % 3)];
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(std::min(a, b))) << 32) |
                             static_cast<uint32_t>(std::max(a, b));
        auto [it, added] = firstUse.emplace(key, static_cast<int>(t * 3 + static_cast<size_t>(e)));
        if (added || it->second < 0) continue;
        // Edges of more than two triangles join only their first two.
        const int other = it->second / 3, slot = it->second % 3;
        _neighbours[static_cast<size_t>(other)][static_cast<size_t>(slot)] = static_cast<int>(t);
        _neighbours[t][static_cast<size_t>(e)] = other;
        it->second = -1;
      }
    _stage = 2;
    return S_OK;
  }

  HRESULT ComputeMinima() override {
    if (_stage < 2) return E_FAIL;
    const size_t n = _height.size();
    std::vector<size_t> rank(n), parent(n);
    boost::disjoint_sets<size_t*, size_t*> plateaus(rank.data(), parent.data());
    for (size_t t = 0; t < n; ++t) plateaus.make_set(t);
    for (size_t t = 0; t < n; ++t)
      for (int m : _neighbours[t])
        if (m >= 0 && std::abs(_height[t] - _height[static_cast<size_t>(m)]) <= _plateau)
          plateaus.union_set(t, static_cast<size_t>(m));
    std::vector<char> drains(n, 0);  // the plateau has a lower neighbour
    for (size_t t = 0; t < n; ++t)
      for (int m : _neighbours[t])
        if (m >= 0 && plateaus.find_set(static_cast<size_t>(m)) != plateaus.find_set(t) &&
            _height[static_cast<size_t>(m)] < _height[t])
          drains[plateaus.find_set(t)] = 1;
    // One seed per minimum plateau: its lowest triangle stands for it.
    std::unordered_map<size_t, int> minimum;  // plateau root -> lowest triangle
    for (size_t t = 0; t < n; ++t) {
      const size_t root = plateaus.find_set(t);
      if (drains[root]) continue;
      auto [it, added] = minimum.emplace(root, static_cast<int>(t));
      if (!added && _height[t] < _height[static_cast<size_t>(it->second)]) it->second = static_cast<int>(t);
    }
    std::vector<int> reps;
    for (const auto& [root, t] : minimum) reps.push_back(t);
    std::sort(reps.begin(), reps.end());
    // Minima within the seed merge length of each other seed one basin.
    std::vector<size_t> rankS(reps.size()), parentS(reps.size());
    boost::disjoint_sets<size_t*, size_t*> seeds(rankS.data(), parentS.data());
    for (size_t i = 0; i < reps.size(); ++i) seeds.make_set(i);
    if (_seedMerge > 0) {
      std::vector<size_t> byX(reps.size());
      std::iota(byX.begin(), byX.end(), 0);
      std::vector<ZelMathPoint> c(reps.size());
      for (size_t i = 0; i < reps.size(); ++i) c[i] = Centroid(reps[i]);
      std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return c[a].x < c[b].x; });
      for (size_t i = 0; i < byX.size(); ++i)
        for (size_t j = i + 1; j < byX.size() && c[byX[j]].x - c[byX[i]].x <= _seedMerge; ++j)
          if (std::hypot(c[byX[j]].x - c[byX[i]].x, c[byX[j]].y - c[byX[i]].y) <= _seedMerge)
            seeds.union_set(byX[i], byX[j]);
    }
    // Basin ids 1, 2, ... in the order of the lowest triangle number of each seed group.
    std::unordered_map<size_t, int> idOf;         // seed group -> basin id
    std::unordered_map<size_t, int> plateauId;    // minimum plateau root -> basin id
    _seedOf.assign(n, 0);
    _seedTriangles.clear();
    for (size_t i = 0; i < reps.size(); ++i) {
      auto [it, added] = idOf.emplace(seeds.find_set(i), static_cast<int>(idOf.size()) + 1);
      plateauId[plateaus.find_set(static_cast<size_t>(reps[i]))] = it->second;
      _seedTriangles.emplace_back(it->second, reps[i]);
    }
    for (size_t t = 0; t < n; ++t)
      if (auto it = plateauId.find(plateaus.find_set(t)); it != plateauId.end()) _seedOf[t] = it->second;
    _stage = 3;
    return S_OK;
  }

  HRESULT Run(ZelPolyWatershedSegmentationData_t& oData) override {
    if (_stage < 3) return E_FAIL;
    oData.Clear();
    const size_t n = _height.size();
    std::vector<int> label(n, 0);
    using Item = std::tuple<double, uint64_t, int>;  // level, arrival order, triangle
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    uint64_t order = 0;
    for (size_t t = 0; t < n; ++t)
      if (_seedOf[t]) {
        label[t] = _seedOf[t];
        queue.emplace(_height[t], order++, static_cast<int>(t));
      }
    while (!queue.empty()) {
      const auto [level, arrived, t] = queue.top();
      queue.pop();
      for (int m : _neighbours[static_cast<size_t>(t)]) {
        if (m < 0 || label[static_cast<size_t>(m)]) continue;
        label[static_cast<size_t>(m)] = label[static_cast<size_t>(t)];
        queue.emplace(std::max(level, _height[static_cast<size_t>(m)]), order++, m);
      }
    }
    for (size_t t = 0; t < n; ++t) {
      const int b = label[t];
      if (!b) continue;  // a part of the mesh that holds no minimum (cannot happen) stays out
      auto& basin = oData.m_Basins[b];
      if (!basin) basin = std::make_unique<ZelPolyWatershedBasin>();
      basin->m_TriangleIndxs.insert(static_cast<int>(t));
      oData.m_TriangleBasin[static_cast<int>(t)] = b;
      auto [it, added] = oData.m_BasinMinimum.emplace(b, _height[t]);
      if (!added) it->second = std::min(it->second, _height[t]);
      for (int m : _neighbours[t]) {
        if (m < 0 || !label[static_cast<size_t>(m)] || label[static_cast<size_t>(m)] == b) continue;
        const std::pair<int, int> key(std::min(b, label[static_cast<size_t>(m)]), std::max(b, label[static_cast<size_t>(m)]));
        const double s = std::max(_height[t], _height[static_cast<size_t>(m)]);
        auto [sit, sadded] = oData.m_Saddles.emplace(key, s);
        if (!sadded) sit->second = std::min(sit->second, s);
      }
    }
    for (const auto& [id, t] : _seedTriangles) oData.m_BasinSeed.emplace(id, t);
    return S_OK;
  }

  nox::SharedPtr<ZelIPolyMesh> refinedMesh() const override { return _mesh; }

 private:
  ZelMathPoint Centroid(int iTriangle) const {
    const auto& P = _mesh->GetPoints();
    const auto& t = _mesh->GetTriangles()[static_cast<size_t>(iTriangle)];
    return ZelMathPoint() + (P[static_cast<size_t>(t[0])].AsVector() + P[static_cast<size_t>(t[1])].AsVector() +
                             P[static_cast<size_t>(t[2])].AsVector()) /
                                3.0;
  }

  nox::SharedPtr<ZelIPolyMesh> _mesh;
  double _plateau = 1e-9;
  double _seedMerge = 0.0;
  int _stage = 0;
  std::vector<double> _height;
  std::vector<std::array<int, 3>> _neighbours;
  std::vector<int> _seedOf;                         // basin id of each seed triangle, 0 elsewhere
  std::vector<std::pair<int, int>> _seedTriangles;  // basin id, lowest triangle of a minimum
};

}  // namespace

ZelPolyWatershedSegmentationOperator* ZelPolyWatershedSegmentationOperatorPriv::CreateInstancePriv(
    ZelIPolyMesh* iMesh, const ZelTolerance&) {
  if (!iMesh) return nullptr;
  return new WatershedOperator(iMesh);
}
