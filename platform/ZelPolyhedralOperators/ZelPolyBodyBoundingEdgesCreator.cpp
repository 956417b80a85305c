#include "ZelPolyBodyBoundingEdgesCreator.h"
#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include "ZelPolyBody.h"

namespace {

uint64_t BarKey(int a, int b) {
  const auto lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

}  // namespace

HRESULT ZelPolyBodyBoundingEdgesCreator::MergedGeometry(const ZelPolyBody& iBody, std::vector<ZelMathPoint>& oPoints,
                                                        std::vector<Triangle>& oTriangles) {
  oPoints.clear();
  oTriangles.clear();
  std::map<std::array<double, 3>, std::pair<int, int>> firstOf;  // coordinates -> (face, merged point)
  for (int f = 0; f < iBody.GetFaceCount(); ++f) {
    const ZelPolyFace* face = iBody.GetFace(f);
    const ZelIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
    if (!mesh) continue;
    const auto& points = mesh->GetPoints();
    std::vector<int> index(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const auto [it, added] = firstOf.emplace(std::array<double, 3>{points[i].x, points[i].y, points[i].z},
                                               std::pair<int, int>{f, static_cast<int>(oPoints.size())});
      if (!added && it->second.first != f) {
        index[i] = it->second.second;
        continue;
      }
      index[i] = static_cast<int>(oPoints.size());
      oPoints.push_back(points[i]);
    }
    for (const auto& t : mesh->GetTriangles()) {
      Triangle merged{};
      for (int k = 0; k < 3; ++k) {
        const int v = t[static_cast<size_t>(k)];
        if (v < 0 || static_cast<size_t>(v) >= points.size()) return E_INVALIDARG;
        merged[static_cast<size_t>(k)] = index[static_cast<size_t>(v)];
      }
      oTriangles.push_back(merged);
    }
  }
  return S_OK;
}

void ZelPolyBodyBoundingEdgesCreator::ChainBoundary(const std::vector<Triangle>& iTriangles, int iPointCount,
                                                    std::vector<std::vector<int>>& oChains) {
  oChains.clear();
  std::unordered_map<uint64_t, int> uses;
  uses.reserve(iTriangles.size() * 2);
  for (const Triangle& t : iTriangles)
    for (int k = 0; k < 3; ++k) ++uses[BarKey(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)])];
  // Boundary half-edges a -> b in triangle order, and the count of boundary bars at
  // each point.
  std::vector<std::pair<int, int>> half;
  std::vector<int> degree(static_cast<size_t>(iPointCount), 0);
  for (const Triangle& t : iTriangles)
    for (int k = 0; k < 3; ++k) {
      const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
      if (a == b || uses[BarKey(a, b)] != 1) continue;
      half.emplace_back(a, b);
      ++degree[static_cast<size_t>(a)];
      ++degree[static_cast<size_t>(b)];
    }
  std::sort(half.begin(), half.end());
  std::vector<char> used(half.size(), 0);
  auto outgoing = [&](int a) {
    return std::lower_bound(half.begin(), half.end(), std::pair<int, int>{a, INT32_MIN}) - half.begin();
  };
  // Chains start at the points where more than two boundary bars meet, then the loops.
  auto walk = [&](size_t first) {
    std::vector<int> chain{half[first].first};
    size_t h = first;
    for (;;) {
      used[h] = 1;
      const int b = half[h].second;
      chain.push_back(b);
      if (b == chain.front() || degree[static_cast<size_t>(b)] != 2) break;
      size_t next = static_cast<size_t>(outgoing(b));
      while (next < half.size() && half[next].first == b && used[next]) ++next;
      if (next >= half.size() || half[next].first != b) break;
      h = next;
    }
    oChains.push_back(std::move(chain));
  };
  for (size_t h = 0; h < half.size(); ++h)
    if (!used[h] && degree[static_cast<size_t>(half[h].first)] != 2) walk(h);
  for (size_t h = 0; h < half.size(); ++h)
    if (!used[h]) walk(h);
}

HRESULT ZelPolyBodyBoundingEdgesCreator::Run(ZelPolyBody* ioBody, void*, void*) {
  if (!ioBody) {
    ZEL_DIAG_NULL(ioBody);
    return E_INVALIDARG;
  }
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> triangles;
  if (HRESULT hr = MergedGeometry(*ioBody, points, triangles); hr < 0) {
    ZEL_DIAG_ERROR("a triangle refers to a point that does not exist");
    return hr;
  }
  std::vector<std::vector<int>> chains;
  ChainBoundary(triangles, static_cast<int>(points.size()), chains);
  ioBody->RemoveEdges();
  for (const auto& chain : chains) {
    std::vector<ZelMathPoint> polyline;
    polyline.reserve(chain.size());
    for (int v : chain) polyline.push_back(points[static_cast<size_t>(v)]);
    ioBody->MakeEdge(std::move(polyline));
  }
  return S_OK;
}
