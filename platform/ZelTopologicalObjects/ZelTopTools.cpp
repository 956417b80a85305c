#include "ZelTopTools.h"
#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <tuple>

ZelBody* ZelTopTools::CreateBodyWithTheSameTypeOf(const ZelBody* iBody, ZelGeoFactory* iFactory, int) {
  if (!iBody || !iFactory) return nullptr;
  return iFactory->CreateBody();
}

ZelBody* ZelTopTools::CreateBoxBody(ZelGeoFactory& iFactory, const ZelMathBox& iBox) {
  if (iBox.IsEmpty()) return nullptr;
  const ZelMathPoint lo = iBox.Low(), hi = iBox.High();
  if (!(hi.x > lo.x && hi.y > lo.y && hi.z > lo.z)) return nullptr;
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  std::vector<nox::SharedPtr<ZelVertex>> v;
  for (int i = 0; i < 8; ++i)
    v.push_back(nox::MakeShared<ZelVertex>(iFactory, ZelMathPoint(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z)));
  std::map<std::pair<int, int>, nox::SharedPtr<ZelEdge>> edges;
  auto edge = [&](int a, int b) {
    const auto key = std::minmax(a, b);
    auto& e = edges[key];
    if (!e) e = nox::MakeShared<ZelEdge>(iFactory, v[static_cast<size_t>(key.first)].get(), v[static_cast<size_t>(key.second)].get());
    return e.get();
  };
  // Each quad counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<nox::SharedPtr<ZelFace>> faces;
  for (const auto& q : quads) {
    auto loop = nox::MakeShared<ZelLoop>(iFactory, std::vector<ZelEdge*>{edge(q[0], q[1]), edge(q[1], q[2]), edge(q[2], q[3]), edge(q[3], q[0])});
    std::vector<ZelMathPoint> pts;
    for (int c : q) pts.push_back(v[static_cast<size_t>(c)]->GetPoint());
    auto face = nox::MakeShared<ZelFace>(iFactory, std::vector<ZelLoop*>{loop.get()}, pts,
                                         std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}});
    face->SetPlane(ZelMathPlane(pts[0], pts[1] - pts[0], pts[3] - pts[0]));
    faces.push_back(face);
  }
  std::vector<ZelFace*> rawFaces;
  for (auto& f : faces) rawFaces.push_back(f.get());
  auto shell = nox::MakeShared<ZelShell>(iFactory, rawFaces);
  auto volume = nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{shell.get()});
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(volume.get());
  return body;
}

std::vector<std::array<int, 3>> ZelTopTools::TriangulatePolygon(const std::vector<std::array<double, 2>>& iPolygon) {
  const size_t n = iPolygon.size();
  std::vector<std::array<int, 3>> tris;
  if (n < 3) return tris;
  double area = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const auto& a = iPolygon[i];
    const auto& b = iPolygon[(i + 1) % n];
    area += a[0] * b[1] - b[0] * a[1];
  }
  if (!(std::fabs(area) > 0.0)) return tris;
  std::vector<int> idx;
  for (size_t i = 0; i < n; ++i) idx.push_back(static_cast<int>(i));
  if (area < 0) std::reverse(idx.begin(), idx.end());
  auto cross = [&](int a, int b, int c) {
    const auto &pa = iPolygon[static_cast<size_t>(a)], &pb = iPolygon[static_cast<size_t>(b)], &pc = iPolygon[static_cast<size_t>(c)];
    return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
  };
  auto inside = [&](int p, int a, int b, int c) { return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0; };
  size_t guard = 0;
  while (idx.size() > 3 && guard++ < n * n) {
    bool clipped = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      const int a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
      if (cross(a, b, c) <= 0) continue;
      bool ear = true;
      for (int p : idx)
        if (p != a && p != b && p != c && inside(p, a, b, c)) { ear = false; break; }
      if (!ear) continue;
      tris.push_back({area < 0 ? c : a, b, area < 0 ? a : c});
      idx.erase(idx.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) return {};
  }
  if (idx.size() == 3) tris.push_back({area < 0 ? idx[2] : idx[0], idx[1], area < 0 ? idx[0] : idx[2]});
  return tris;
}

ZelBody* ZelTopTools::CreatePolyhedronBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                                           const std::vector<std::vector<std::vector<int>>>& iVolumes) {
  if (iVolumes.empty()) return nullptr;
  std::vector<nox::SharedPtr<ZelVertex>> vertices;
  for (const ZelMathPoint& p : iPoints) vertices.push_back(nox::MakeShared<ZelVertex>(iFactory, p));
  std::map<std::pair<int, int>, nox::SharedPtr<ZelEdge>> edges;
  std::map<std::vector<int>, nox::SharedPtr<ZelFace>> faces;
  const int count = static_cast<int>(iPoints.size());
  std::vector<nox::SharedPtr<ZelVolume>> volumes;
  for (const auto& volumeFaces : iVolumes) {
    std::vector<ZelFace*> shellFaces;
    for (const std::vector<int>& loop : volumeFaces) {
      if (loop.size() < 3) return nullptr;
      for (int i : loop)
        if (i < 0 || i >= count) return nullptr;
      std::vector<int> key(loop);
      std::sort(key.begin(), key.end());
      auto& face = faces[key];
      if (!face) {
        std::vector<ZelMathPoint> points;
        for (int i : loop) points.push_back(iPoints[static_cast<size_t>(i)]);
        // Newell's normal of the loop, and the plane through its first point.
        ZelMathVector normal(0, 0, 0);
        for (size_t i = 0; i < points.size(); ++i) {
          const ZelMathPoint& a = points[i];
          const ZelMathPoint& b = points[(i + 1) % points.size()];
          normal = normal + ZelMathVector((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        if (!(normal.Norm() > 0.0)) return nullptr;
        normal = normal.Normalized();
        const ZelMathVector first = (points[1] - points[0]).Normalized();
        const ZelMathPlane plane(points[0], first, normal.Cross(first));
        double size = 0.0;
        for (const ZelMathPoint& p : points) size = std::max(size, (p - points[0]).Norm());
        std::vector<std::array<double, 2>> uv;
        for (const ZelMathPoint& p : points) {
          if (std::fabs(plane.SignedDistance(p)) > 1.0e-9 * size) return nullptr;
          double u = 0.0, v = 0.0;
          plane.GetParam(p, u, v);
          uv.push_back({u, v});
        }
        auto triangles = TriangulatePolygon(uv);
        if (triangles.empty()) return nullptr;
        std::vector<ZelEdge*> loopEdges;
        for (size_t i = 0; i < loop.size(); ++i) {
          const auto ends = std::minmax(loop[i], loop[(i + 1) % loop.size()]);
          auto& e = edges[ends];
          if (!e)
            e = nox::MakeShared<ZelEdge>(iFactory, vertices[static_cast<size_t>(ends.first)].get(),
                                         vertices[static_cast<size_t>(ends.second)].get());
          loopEdges.push_back(e.get());
        }
        auto faceLoop = nox::MakeShared<ZelLoop>(iFactory, loopEdges);
        face = nox::MakeShared<ZelFace>(iFactory, std::vector<ZelLoop*>{faceLoop.get()}, points, triangles);
        face->SetPlane(plane);
      }
      shellFaces.push_back(face.get());
    }
    auto shell = nox::MakeShared<ZelShell>(iFactory, shellFaces);
    volumes.push_back(nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{shell.get()}));
  }
  ZelBody* body = iFactory.CreateBody();
  for (auto& volume : volumes) body->AddDomain(volume.get());
  return body;
}

ZelBody* ZelTopTools::CreatePlanarPolygonBody(ZelGeoFactory& iFactory, const ZelMathPlane& iPlane,
                                              const std::vector<ZelMathPoint>& iPolygon) {
  std::vector<std::array<double, 2>> uv;
  for (const auto& p : iPolygon) {
    double u, w;
    iPlane.GetParam(p, u, w);
    uv.push_back({u, w});
  }
  auto tris = TriangulatePolygon(uv);
  if (tris.empty()) return nullptr;
  std::vector<nox::SharedPtr<ZelVertex>> verts;
  for (const auto& p : iPolygon) verts.push_back(nox::MakeShared<ZelVertex>(iFactory, p));
  std::vector<nox::SharedPtr<ZelEdge>> edges;
  std::vector<ZelEdge*> rawEdges;
  for (size_t i = 0; i < verts.size(); ++i) {
    edges.push_back(nox::MakeShared<ZelEdge>(iFactory, verts[i].get(), verts[(i + 1) % verts.size()].get()));
    rawEdges.push_back(edges.back().get());
  }
  auto loop = nox::MakeShared<ZelLoop>(iFactory, rawEdges);
  auto face = nox::MakeShared<ZelFace>(iFactory, std::vector<ZelLoop*>{loop.get()}, iPolygon, tris);
  face->SetPlane(iPlane);
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(face.get());
  return body;
}

ZelBody* ZelTopTools::CreateBoxesBody(ZelGeoFactory& ioFactory, const std::vector<ZelMathBox>& iBoxes) {
  std::map<std::tuple<double, double, double>, nox::SharedPtr<ZelVertex>> vertices;
  std::map<std::pair<ZelVertex*, ZelVertex*>, nox::SharedPtr<ZelEdge>> edges;
  std::map<std::array<ZelVertex*, 4>, nox::SharedPtr<ZelFace>> faces;
  for (const ZelMathBox& box : iBoxes) {
    const ZelMathPoint lo = box.Low(), hi = box.High();
    if (box.IsEmpty() || !(hi.x > lo.x && hi.y > lo.y && hi.z > lo.z)) return nullptr;
  }
  ZelBody* body = ioFactory.CreateBody();
  for (const ZelMathBox& box : iBoxes) {
    const ZelMathPoint lo = box.Low(), hi = box.High();
    ZelVertex* corner[8];
    for (int i = 0; i < 8; ++i) {
      const ZelMathPoint p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      auto& v = vertices[{p.x, p.y, p.z}];
      if (!v) v = nox::MakeShared<ZelVertex>(ioFactory, p);
      corner[i] = v.get();
    }
    auto edge = [&](ZelVertex* a, ZelVertex* b) {
      auto& e = edges[std::minmax(a, b)];
      if (!e) e = nox::MakeShared<ZelEdge>(ioFactory, std::min(a, b), std::max(a, b));
      return e.get();
    };
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<ZelFace*> shellFaces;
    for (const auto& q : quads) {
      std::array<ZelVertex*, 4> key{corner[q[0]], corner[q[1]], corner[q[2]], corner[q[3]]};
      std::sort(key.begin(), key.end());
      auto& f = faces[key];
      if (!f) {
        std::vector<ZelEdge*> loopEdges;
        std::vector<ZelMathPoint> points;
        for (int k = 0; k < 4; ++k) {
          loopEdges.push_back(edge(corner[q[k]], corner[q[(k + 1) % 4]]));
          points.push_back(corner[q[k]]->GetPoint());
        }
        auto loop = nox::MakeShared<ZelLoop>(ioFactory, loopEdges);
        f = nox::MakeShared<ZelFace>(ioFactory, std::vector<ZelLoop*>{loop.get()}, points,
                                     std::vector<std::array<int, 3>>{{0, 1, 2}, {0, 2, 3}});
        f->SetPlane(ZelMathPlane(points[0], points[1] - points[0], points[3] - points[0]));
      }
      shellFaces.push_back(f.get());
    }
    auto shell = nox::MakeShared<ZelShell>(ioFactory, shellFaces);
    body->AddDomain(nox::MakeShared<ZelVolume>(ioFactory, std::vector<ZelShell*>{shell.get()}).get());
  }
  return body;
}

ZelBody* ZelTopTools::CreateWireBody(ZelGeoFactory& iFactory, const std::vector<std::vector<ZelMathPoint>>& iPolylines) {
  if (iPolylines.empty()) return nullptr;
  for (const auto& polyline : iPolylines) {
    if (polyline.size() < 2) return nullptr;
    for (const ZelMathPoint& p : polyline)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return nullptr;
  }
  std::vector<nox::SharedPtr<ZelEdge>> edges;
  nox::SharedPtr<ZelVertex> previous;
  for (const auto& polyline : iPolylines) {
    auto start = previous && previous->GetPoint() == polyline.front() ? previous
                                                                       : nox::MakeShared<ZelVertex>(iFactory, polyline.front());
    auto end = nox::MakeShared<ZelVertex>(iFactory, polyline.back());
    edges.push_back(nox::MakeShared<ZelEdge>(iFactory, start.get(), end.get(), polyline));
    previous = end;
  }
  std::vector<ZelEdge*> raw;
  for (const auto& e : edges) raw.push_back(e.get());
  auto wire = nox::MakeShared<ZelWire>(iFactory, raw);
  ZelBody* body = iFactory.CreateBody();
  if (body) body->AddDomain(wire.get());
  return body;
}
