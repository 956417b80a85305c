#include "ZelPolyTerrainDecimator.h"
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using Triangle = ZelIPolyMesh::Triangle;
constexpr size_t kMaxValence = 16;  // keeps fans small, so every ring test stays local

double OrientXY(const ZelMathPoint& a, const ZelMathPoint& b, const ZelMathPoint& c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

uint64_t Key(int a, int b) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(std::min(a, b))) << 32) |
         static_cast<uint32_t>(std::max(a, b));
}

std::vector<char> BorderVertices(const std::vector<Triangle>& iTriangles, size_t iVertexCount, bool& oAnyBorder) {
  std::unordered_map<uint64_t, int> uses;
  uses.reserve(iTriangles.size() * 2);
  for (const auto& t : iTriangles)
    for (int e = 0; e < 3; ++e) ++uses[Key(t[e], t[(e + 1) % 3])];
  std::vector<char> border(iVertexCount, 0);
  oAnyBorder = false;
  for (const auto& [key, count] : uses)
    if (count != 2) {
      border[key >> 32] = border[key & 0xffffffffu] = 1;
      oAnyBorder = true;
    }
  return border;
}

}  // namespace

bool ZelPolyTerrainDecimator::IsTerrain(const ZelIPolyMesh& iMesh) {
  const auto& p = iMesh.GetPoints();
  const auto& tris = iMesh.GetTriangles();
  if (tris.empty()) return false;
  for (const auto& t : tris) {
    for (int v : t)
      if (v < 0 || v >= static_cast<int>(p.size())) return false;
    if (!(OrientXY(p[static_cast<size_t>(t[0])], p[static_cast<size_t>(t[1])], p[static_cast<size_t>(t[2])]) > 0.0))
      return false;
  }
  bool anyBorder = false;
  BorderVertices(tris, p.size(), anyBorder);
  return anyBorder;
}

HRESULT ZelPolyTerrainDecimator::Run(ZelIPolyMesh& ioMesh, double iDeviation) {
  if (!(iDeviation > 0.0) || !std::isfinite(iDeviation) || !IsTerrain(ioMesh)) return E_INVALIDARG;
  const std::vector<ZelMathPoint>& P = ioMesh.GetPoints();
  std::vector<Triangle> T = ioMesh.GetTriangles();
  bool anyBorder = false;
  const std::vector<char> border = BorderVertices(T, P.size(), anyBorder);
  std::vector<char> alive(T.size(), 1);
  std::vector<std::vector<int>> fans(P.size());
  for (size_t t = 0; t < T.size(); ++t)
    for (int v : T[t]) fans[static_cast<size_t>(v)].push_back(static_cast<int>(t));
  // Half the deviation for the ring's flatness: the collapsed point then lies within the
  // deviation of the new triangles.
  const double flat = iDeviation / 2;
  // Bars stay within 1.5 times the longest bar of the input, in the plane: the triangles
  // keep the scale of the sampling, so that a flood over them resolves what it resolves.
  auto barXY = [&](int a, int b) {
    return std::hypot(P[static_cast<size_t>(a)].x - P[static_cast<size_t>(b)].x,
                      P[static_cast<size_t>(a)].y - P[static_cast<size_t>(b)].y);
  };
  double longest = 0.0;
  for (const auto& t : T)
    for (int e = 0; e < 3; ++e) longest = std::max(longest, barXY(t[e], t[(e + 1) % 3]));
  const double maxBar = 1.5 * longest;

  auto neighbours = [&](int v) {
    std::vector<int> n;
    for (int t : fans[static_cast<size_t>(v)])
      for (int w : T[static_cast<size_t>(t)])
        if (w != v) n.push_back(w);
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
    return n;
  };

  size_t collapsed = 0;
  for (int pass = 0; pass < 4; ++pass) {
    size_t thisPass = 0;
    for (int v = 0; v < static_cast<int>(P.size()); ++v) {
      auto& fan = fans[static_cast<size_t>(v)];
      if (border[static_cast<size_t>(v)] || fan.empty()) continue;
      ZelMathVector n;
      for (int t : fan) {
        const Triangle& tr = T[static_cast<size_t>(t)];
        n = n + (P[static_cast<size_t>(tr[1])] - P[static_cast<size_t>(tr[0])])
                    .Cross(P[static_cast<size_t>(tr[2])] - P[static_cast<size_t>(tr[0])]);
      }
      if (!(n.z > 0.0)) continue;
      n = n.Normalized();
      const std::vector<int> ring = neighbours(v);
      bool planar = true;
      for (int w : ring)
        if (std::abs((P[static_cast<size_t>(w)] - P[static_cast<size_t>(v)]).Dot(n)) > flat) {
          planar = false;
          break;
        }
      if (!planar) continue;
      for (int u : ring) {
        const std::vector<int> ringU = neighbours(u);
        std::vector<int> common;
        std::set_intersection(ring.begin(), ring.end(), ringU.begin(), ringU.end(), std::back_inserter(common));
        if (common.size() != 2) continue;  // the collapse would pinch the surface
        if (ring.size() + ringU.size() - 4 > kMaxValence) continue;
        bool valid = true;
        for (int w : ring)
          if (barXY(u, w) > maxBar) {
            valid = false;
            break;
          }
        for (int t : fan) {
          Triangle tr = T[static_cast<size_t>(t)];
          if (std::find(tr.begin(), tr.end(), u) != tr.end()) continue;
          for (int& w : tr)
            if (w == v) w = u;
          const ZelMathPoint& a = P[static_cast<size_t>(tr[0])];
          const ZelMathPoint& b = P[static_cast<size_t>(tr[1])];
          const ZelMathPoint& c = P[static_cast<size_t>(tr[2])];
          const double scale = (b - a).SquareNorm() + (c - a).SquareNorm();
          if (!(OrientXY(a, b, c) > 1e-12 * scale)) {
            valid = false;
            break;
          }
        }
        if (!valid) continue;
        auto& fanU = fans[static_cast<size_t>(u)];
        for (int t : fan) {
          Triangle& tr = T[static_cast<size_t>(t)];
          if (std::find(tr.begin(), tr.end(), u) != tr.end()) {
            alive[static_cast<size_t>(t)] = 0;
            for (int w : tr)
              if (w != v) {
                auto& f = fans[static_cast<size_t>(w)];
                f.erase(std::remove(f.begin(), f.end(), t), f.end());
              }
          } else {
            for (int& w : tr)
              if (w == v) w = u;
            fanU.push_back(t);
          }
        }
        fan.clear();
        ++thisPass;
        break;
      }
    }
    collapsed += thisPass;
    if (thisPass == 0) break;
  }
  if (collapsed == 0) return 1;
  std::vector<Triangle> kept;
  kept.reserve(T.size());
  for (size_t t = 0; t < T.size(); ++t)
    if (alive[t]) kept.push_back(T[t]);
  ioMesh.SetGeometry(P, std::move(kept));
  return 0;
}
