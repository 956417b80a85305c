#include "ZelPQxPolyTopology.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>
#include "ZelBody.h"
#include "ZelGeoFactory.h"

namespace ZelPQxPolyTopology {

namespace {

uint64_t BarKey(int a, int b) {
  const auto lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

int Find(std::vector<int>& ioParent, int i) {
  while (ioParent[static_cast<size_t>(i)] != i) {
    ioParent[static_cast<size_t>(i)] = ioParent[static_cast<size_t>(ioParent[static_cast<size_t>(i)])];
    i = ioParent[static_cast<size_t>(i)];
  }
  return i;
}

}  // namespace

void WeldPoints(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<ZelMathPoint>& oPoints,
                std::vector<int>& oIndex) {
  oPoints.clear();
  oIndex.assign(iPoints.size(), -1);
  if (!(iTolerance > 0.0) || !std::isfinite(iTolerance)) {
    std::map<std::array<double, 3>, int> seen;
    for (size_t i = 0; i < iPoints.size(); ++i) {
      const auto [it, added] = seen.emplace(std::array<double, 3>{iPoints[i].x, iPoints[i].y, iPoints[i].z},
                                            static_cast<int>(oPoints.size()));
      if (added) oPoints.push_back(iPoints[i]);
      oIndex[i] = it->second;
    }
    return;
  }
  // Hash grid of cell iTolerance: a match lies in one of the 27 cells around a point.
  struct CellHash {
    size_t operator()(const std::array<int64_t, 3>& c) const {
      return static_cast<size_t>(c[0] * 73856093LL ^ c[1] * 19349663LL ^ c[2] * 83492791LL);
    }
  };
  std::unordered_map<std::array<int64_t, 3>, std::vector<int>, CellHash> grid;
  const double tol2 = iTolerance * iTolerance;
  for (size_t i = 0; i < iPoints.size(); ++i) {
    const ZelMathPoint& p = iPoints[i];
    const std::array<int64_t, 3> c{static_cast<int64_t>(std::floor(p.x / iTolerance)),
                                   static_cast<int64_t>(std::floor(p.y / iTolerance)),
                                   static_cast<int64_t>(std::floor(p.z / iTolerance))};
    int match = -1;
    double best = tol2;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = grid.find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (it == grid.end()) continue;
          for (int m : it->second) {
            const ZelMathVector d = oPoints[static_cast<size_t>(m)] - p;
            const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            if (d2 <= best) {
              best = d2;
              match = m;
            }
          }
        }
    if (match < 0) {
      match = static_cast<int>(oPoints.size());
      oPoints.push_back(p);
      grid[c].push_back(match);
    }
    oIndex[i] = match;
  }
}

HRESULT CheckClosedManifold(const std::vector<Triangle>& iTriangles, int iPointCount, std::string& oWhy) {
  if (iTriangles.empty()) {
    oWhy = "no triangle";
    return E_FAIL;
  }
  for (const Triangle& t : iTriangles)
    for (int v : t)
      if (v < 0 || v >= iPointCount) {
        oWhy = "a triangle refers to a missing point";
        return E_INVALIDARG;
      }
  // Directed uses of each bar: +1 for low->high, -1 for high->low; count of uses.
  struct Use {
    int count = 0;
    int direction = 0;
  };
  std::unordered_map<uint64_t, Use> bars;
  bars.reserve(iTriangles.size() * 2);
  for (const Triangle& t : iTriangles) {
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) {
      oWhy = "degenerate triangle";
      return E_FAIL;
    }
    for (int k = 0; k < 3; ++k) {
      const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
      Use& u = bars[BarKey(a, b)];
      ++u.count;
      u.direction += a < b ? 1 : -1;
    }
  }
  for (const auto& [key, u] : bars) {
    if (u.count == 1) { oWhy = "open: a bar bounds one triangle"; return E_FAIL; }
    if (u.count > 2) { oWhy = "non-manifold: a bar bounds more than two triangles"; return E_FAIL; }
    if (u.direction != 0) { oWhy = "inconsistent orientation"; return E_FAIL; }
  }
  // One fan around each point: the bars opposite the point in its triangles form one
  // connected cycle.
  std::vector<std::vector<size_t>> around(static_cast<size_t>(iPointCount));
  for (size_t t = 0; t < iTriangles.size(); ++t)
    for (int v : iTriangles[t]) around[static_cast<size_t>(v)].push_back(t);
  std::vector<int> parent;
  std::vector<int> link;
  for (int v = 0; v < iPointCount; ++v) {
    const auto& tris = around[static_cast<size_t>(v)];
    if (tris.empty()) continue;
    link.clear();
    for (size_t t : tris)
      for (int w : iTriangles[t])
        if (w != v) link.push_back(w);
    std::sort(link.begin(), link.end());
    link.erase(std::unique(link.begin(), link.end()), link.end());
    parent.resize(link.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto pos = [&](int w) { return static_cast<int>(std::lower_bound(link.begin(), link.end(), w) - link.begin()); };
    int components = static_cast<int>(link.size());
    for (size_t t : tris) {
      int other[2], n = 0;
      for (int w : iTriangles[t])
        if (w != v) other[n++] = w;
      const int a = Find(parent, pos(other[0])), b = Find(parent, pos(other[1]));
      if (a != b) {
        parent[static_cast<size_t>(a)] = b;
        --components;
      }
    }
    if (components != 1) {
      oWhy = "non-manifold point: several fans meet at one point";
      return E_FAIL;
    }
  }
  return S_OK;
}

double SignedVolume6(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles) {
  double v = 0.0;
  for (const Triangle& t : iTriangles) {
    const ZelMathVector a = iPoints[static_cast<size_t>(t[0])].AsVector();
    const ZelMathVector b = iPoints[static_cast<size_t>(t[1])].AsVector();
    const ZelMathVector c = iPoints[static_cast<size_t>(t[2])].AsVector();
    v += a.Dot(b.Cross(c));
  }
  return v;
}

namespace {

// The faces of iFaces with their loops: bars between two faces become shared edges,
// each chain of iChains one edge along its points (in the loop of the face that holds
// its first bar); a face with no edge gets a seam.
nox::SharedPtr<ZelShell> BuildShell(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                                    const std::vector<std::vector<Triangle>>& iFaces,
                                    const std::vector<std::vector<int>>& iChains,
                                    std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                                    std::vector<nox::SharedPtr<ZelEdge>>& oChainEdges) {
  oFaces.assign(iFaces.size(), nullptr);
  oChainEdges.assign(iChains.size(), nullptr);
  // The faces on either side of each bar.
  std::unordered_map<uint64_t, std::array<int, 2>> sides;
  for (size_t f = 0; f < iFaces.size(); ++f)
    for (const Triangle& t : iFaces[f])
      for (int k = 0; k < 3; ++k) {
        auto [it, added] = sides.emplace(BarKey(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)]),
                                         std::array<int, 2>{static_cast<int>(f), -1});
        if (!added) it->second[1] = static_cast<int>(f);
      }
  std::unordered_map<int, nox::SharedPtr<ZelVertex>> vertices;
  auto vertex = [&](int p) {
    auto& v = vertices[p];
    if (!v) v = nox::MakeShared<ZelVertex>(iFactory, iPoints[static_cast<size_t>(p)]);
    return v.get();
  };
  // Bars between two faces become edges shared by both faces' loops.
  std::vector<std::vector<ZelEdge*>> loops(iFaces.size());
  std::vector<nox::SharedPtr<ZelEdge>> edges;
  std::vector<std::pair<uint64_t, std::array<int, 2>>> boundary;
  for (const auto& s : sides)
    if (s.second[1] >= 0 && s.second[0] != s.second[1]) boundary.push_back(s);
  std::sort(boundary.begin(), boundary.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, faces] : boundary) {
    const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
    edges.push_back(nox::MakeShared<ZelEdge>(iFactory, vertex(a), vertex(b)));
    loops[static_cast<size_t>(faces[0])].push_back(edges.back().get());
    loops[static_cast<size_t>(faces[1])].push_back(edges.back().get());
  }
  for (size_t c = 0; c < iChains.size(); ++c) {
    const std::vector<int>& chain = iChains[c];
    if (chain.size() < 2) continue;
    std::vector<ZelMathPoint> polyline;
    polyline.reserve(chain.size());
    for (int p : chain) polyline.push_back(iPoints[static_cast<size_t>(p)]);
    oChainEdges[c] = nox::MakeShared<ZelEdge>(iFactory, vertex(chain.front()), vertex(chain.back()), std::move(polyline));
    auto it = sides.find(BarKey(chain[0], chain[1]));
    const size_t face = it != sides.end() ? static_cast<size_t>(it->second[0]) : 0;
    if (face < loops.size()) loops[face].push_back(oChainEdges[c].get());
  }
  std::vector<ZelFace*> shellFaces;
  for (size_t f = 0; f < iFaces.size(); ++f) {
    if (iFaces[f].empty()) continue;
    // A face closed on itself is bounded by a seam: one edge run both ways.
    if (loops[f].empty()) {
      const Triangle& t = iFaces[f].front();
      edges.push_back(nox::MakeShared<ZelEdge>(iFactory, vertex(t[0]), vertex(t[1])));
      loops[f] = {edges.back().get(), edges.back().get()};
    }
    std::unordered_map<int, int> local;
    std::vector<ZelMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(iFaces[f].size());
    for (const Triangle& t : iFaces[f]) {
      std::array<int, 3> lt{};
      for (int k = 0; k < 3; ++k) {
        auto [it, added] = local.emplace(t[static_cast<size_t>(k)], static_cast<int>(points.size()));
        if (added) points.push_back(iPoints[static_cast<size_t>(t[static_cast<size_t>(k)])]);
        lt[static_cast<size_t>(k)] = it->second;
      }
      triangles.push_back(lt);
    }
    auto loop = nox::MakeShared<ZelLoop>(iFactory, loops[f]);
    oFaces[f] = nox::MakeShared<ZelFace>(iFactory, std::vector<ZelLoop*>{loop.get()}, std::move(points), std::move(triangles));
    shellFaces.push_back(oFaces[f].get());
  }
  return nox::MakeShared<ZelShell>(iFactory, shellFaces);
}

}  // namespace

ZelBody* BuildVolumeBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                         const std::vector<std::vector<Triangle>>& iFaces, std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                         nox::SharedPtr<ZelVolume>& oVolume) {
  std::vector<nox::SharedPtr<ZelEdge>> none;
  auto shell = BuildShell(iFactory, iPoints, iFaces, {}, oFaces, none);
  oVolume = nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{shell.get()});
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(oVolume.get());
  return body;
}

ZelBody* BuildShellBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                        const std::vector<std::vector<Triangle>>& iFaces, const std::vector<std::vector<int>>& iChains,
                        std::vector<nox::SharedPtr<ZelFace>>& oFaces, std::vector<nox::SharedPtr<ZelEdge>>& oChainEdges) {
  auto shell = BuildShell(iFactory, iPoints, iFaces, iChains, oFaces, oChainEdges);
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(shell.get());
  return body;
}

HRESULT CheckOrientedEdgeManifold(const std::vector<Triangle>& iTriangles, int iPointCount, std::string& oWhy) {
  if (iTriangles.empty()) {
    oWhy = "no triangle";
    return E_FAIL;
  }
  struct Use {
    int count = 0;
    int direction = 0;
  };
  std::unordered_map<uint64_t, Use> bars;
  bars.reserve(iTriangles.size() * 2);
  for (const Triangle& t : iTriangles) {
    for (int v : t)
      if (v < 0 || v >= iPointCount) {
        oWhy = "a triangle refers to a missing point";
        return E_INVALIDARG;
      }
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) {
      oWhy = "degenerate triangle";
      return E_FAIL;
    }
    for (int k = 0; k < 3; ++k) {
      const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
      Use& u = bars[BarKey(a, b)];
      ++u.count;
      u.direction += a < b ? 1 : -1;
    }
  }
  bool boundary = false;
  for (const auto& [key, u] : bars) {
    if (u.count > 2) { oWhy = "non-manifold: a bar bounds more than two triangles"; return E_FAIL; }
    if (u.count == 2 && u.direction != 0) { oWhy = "inconsistent orientation"; return E_FAIL; }
    boundary = boundary || u.count == 1;
  }
  if (!boundary) {
    oWhy = "no boundary bar";
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace ZelPQxPolyTopology
