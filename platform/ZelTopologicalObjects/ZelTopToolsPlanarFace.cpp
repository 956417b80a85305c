// Planar faces with holes: the loops' edges and a constrained Delaunay triangulation of
// the region they bound.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <list>
#include "ZelTopTools.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
struct FaceInfo {
  int nesting = -1;
  bool InDomain() const { return nesting % 2 == 1; }
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Fbi = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, Fbi>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::No_constraint_intersection_tag>;

// Nesting levels by flooding from the infinite face across constraints.
void MarkDomains(CDT& ioCdt) {
  for (auto f = ioCdt.all_faces_begin(); f != ioCdt.all_faces_end(); ++f) f->info().nesting = -1;
  std::list<CDT::Edge> border;
  auto flood = [&](CDT::Face_handle iStart, int iLevel) {
    if (iStart->info().nesting != -1) return;
    std::list<CDT::Face_handle> queue{iStart};
    while (!queue.empty()) {
      CDT::Face_handle f = queue.front();
      queue.pop_front();
      if (f->info().nesting != -1) continue;
      f->info().nesting = iLevel;
      for (int i = 0; i < 3; ++i) {
        CDT::Face_handle n = f->neighbor(i);
        if (n->info().nesting != -1) continue;
        if (ioCdt.is_constrained(CDT::Edge(f, i))) border.push_back(CDT::Edge(f, i));
        else queue.push_back(n);
      }
    }
  };
  flood(ioCdt.infinite_face(), 0);
  while (!border.empty()) {
    CDT::Edge e = border.front();
    border.pop_front();
    CDT::Face_handle n = e.first->neighbor(e.second);
    if (n->info().nesting == -1) flood(n, e.first->info().nesting + 1);
  }
}

double SignedArea(const std::vector<std::array<double, 2>>& iUV) {
  double a = 0.0;
  for (size_t i = 0; i < iUV.size(); ++i) {
    const auto& p = iUV[i];
    const auto& q = iUV[(i + 1) % iUV.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2.0;
}

}  // namespace

ZelBody* ZelTopTools::CreatePlanarFaceBody(ZelGeoFactory& iFactory, const ZelMathPlane& iPlane,
                                           const ZelPlanarFaceLoop& iOuter,
                                           const std::vector<ZelPlanarFaceLoop>& iHoles) {
  std::vector<ZelPlanarFaceLoop> loops{iOuter};
  loops.insert(loops.end(), iHoles.begin(), iHoles.end());
  std::vector<ZelMathPoint> points;
  std::vector<std::vector<std::array<double, 2>>> uvs;
  for (size_t l = 0; l < loops.size(); ++l) {
    auto& loop = loops[l];
    if (loop.points.size() < 3) return nullptr;
    std::vector<std::array<double, 2>> uv;
    for (const auto& p : loop.points) {
      double u, v;
      iPlane.GetParam(p, u, v);
      uv.push_back({u, v});
    }
    const double area = SignedArea(uv);
    if (area == 0.0) return nullptr;
    // The outer loop turns counter-clockwise around the normal, the holes clockwise.
    if ((l == 0) != (area > 0.0)) {
      if (loop.closedCurve) {
        std::reverse(loop.points.begin() + 1, loop.points.end());
        std::reverse(uv.begin() + 1, uv.end());
      } else {
        std::reverse(loop.points.begin(), loop.points.end());
        std::reverse(uv.begin(), uv.end());
      }
    }
    uvs.push_back(std::move(uv));
  }

  std::vector<std::array<int, 3>> triangles;
  try {
    CDT cdt;
    int next = 0;
    for (size_t l = 0; l < loops.size(); ++l) {
      std::vector<CDT::Vertex_handle> handles;
      for (size_t i = 0; i < uvs[l].size(); ++i) {
        CDT::Vertex_handle h = cdt.insert(CDT::Point(uvs[l][i][0], uvs[l][i][1]));
        handles.push_back(h);
        points.push_back(loops[l].points[i]);
      }
      for (size_t i = 0; i < handles.size(); ++i) {
        handles[i]->info() = next + static_cast<int>(i);
        cdt.insert_constraint(handles[i], handles[(i + 1) % handles.size()]);
      }
      next += static_cast<int>(handles.size());
    }
    if (cdt.number_of_vertices() != points.size()) return nullptr;  // repeated points
    MarkDomains(cdt);
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
      if (f->info().InDomain())
        triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
  } catch (const std::exception&) {
    return nullptr;  // crossing loops
  }
  if (triangles.empty()) return nullptr;
  // Every hole lies inside the outer loop: the triangulated area is the outer area less
  // the holes'.
  double expected = std::abs(SignedArea(uvs[0]));
  for (size_t l = 1; l < uvs.size(); ++l) expected -= std::abs(SignedArea(uvs[l]));
  double area = 0.0;
  std::vector<std::array<double, 2>> flat;
  for (const auto& p : points) {
    double u, v;
    iPlane.GetParam(p, u, v);
    flat.push_back({u, v});
  }
  for (const auto& t : triangles) {
    const auto& a = flat[static_cast<size_t>(t[0])];
    const auto& b = flat[static_cast<size_t>(t[1])];
    const auto& c = flat[static_cast<size_t>(t[2])];
    area += ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
  }
  if (!(expected > 0.0) || std::abs(area - expected) > 1e-9 * std::abs(SignedArea(uvs[0]))) return nullptr;

  std::vector<nox::SharedPtr<ZelLoop>> loopCells;
  std::vector<ZelLoop*> rawLoops;
  for (const auto& loop : loops) {
    std::vector<nox::SharedPtr<ZelEdge>> edges;
    std::vector<ZelEdge*> rawEdges;
    if (loop.closedCurve) {
      auto v = nox::MakeShared<ZelVertex>(iFactory, loop.points.front());
      std::vector<ZelMathPoint> polyline = loop.points;
      polyline.push_back(loop.points.front());
      edges.push_back(nox::MakeShared<ZelEdge>(iFactory, v.get(), v.get(), std::move(polyline)));
    } else {
      std::vector<nox::SharedPtr<ZelVertex>> verts;
      for (const auto& p : loop.points) verts.push_back(nox::MakeShared<ZelVertex>(iFactory, p));
      for (size_t i = 0; i < verts.size(); ++i)
        edges.push_back(nox::MakeShared<ZelEdge>(iFactory, verts[i].get(), verts[(i + 1) % verts.size()].get()));
    }
    for (const auto& e : edges) rawEdges.push_back(e.get());
    loopCells.push_back(nox::MakeShared<ZelLoop>(iFactory, rawEdges));
    rawLoops.push_back(loopCells.back().get());
  }
  auto face = nox::MakeShared<ZelFace>(iFactory, rawLoops, points, triangles);
  face->SetPlane(iPlane);
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(face.get());
  return body;
}
