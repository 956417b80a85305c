#include "ZelPQxMeshBooleanKernel.h"
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>

namespace ZelMeshBoolean {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SM = CGAL::Surface_mesh<Point>;
using FaceIndex = SM::Face_index;
using OriginMap = SM::Property_map<FaceIndex, int>;
namespace PMP = CGAL::Polygon_mesh_processing;

OriginMap Origins(SM& ioMesh) { return ioMesh.add_property_map<FaceIndex, int>("f:zel_origin", -1).first; }

// Copies origins to the faces corefinement splits or copies into the output.
struct OriginVisitor : public PMP::Corefinement::Default_visitor<SM> {
  struct State {
    std::map<const SM*, OriginMap> maps;
    int current = -1;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  void Track(SM& ioMesh) { state->maps[&ioMesh] = Origins(ioMesh); }
  int Get(const SM& iMesh, FaceIndex iFace) const {
    auto it = state->maps.find(&iMesh);
    return it == state->maps.end() ? -1 : it->second[iFace];
  }
  void Set(const SM& iMesh, FaceIndex iFace, int iOrigin) const {
    auto it = state->maps.find(&iMesh);
    if (it != state->maps.end()) it->second[iFace] = iOrigin;
  }
  void before_subface_creations(FaceIndex iOld, SM& ioMesh) { state->current = Get(ioMesh, iOld); }
  void after_subface_created(FaceIndex iNew, SM& ioMesh) { Set(ioMesh, iNew, state->current); }
  void after_face_copy(FaceIndex iOld, const SM& iOldMesh, FaceIndex iNew, SM& ioNewMesh) {
    Set(ioNewMesh, iNew, Get(iOldMesh, iOld));
  }
};

// Builds a surface mesh from the soup, orienting it consistently and outward.
bool ToSurfaceMesh(const Mesh& iMesh, SM& oMesh, std::string& oError) {
  if (iMesh.triangles.empty()) {
    oError = "empty mesh";
    return false;
  }
  if (iMesh.origins.size() != iMesh.triangles.size()) {
    oError = "one origin per triangle expected";
    return false;
  }
  std::vector<Point> points;
  points.reserve(iMesh.points.size());
  for (const ZelMathPoint& p : iMesh.points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      oError = "mesh point is not finite";
      return false;
    }
    points.emplace_back(p.x, p.y, p.z);
  }
  std::vector<std::vector<std::size_t>> polygons;
  polygons.reserve(iMesh.triangles.size());
  for (const auto& t : iMesh.triangles) {
    for (int v : t)
      if (v < 0 || static_cast<size_t>(v) >= points.size()) {
        oError = "triangle refers to a missing point";
        return false;
      }
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      oError = "degenerate triangle";
      return false;
    }
    polygons.push_back({static_cast<size_t>(t[0]), static_cast<size_t>(t[1]), static_cast<size_t>(t[2])});
  }
  // Orientation repair may duplicate points at non-manifold vertices but keeps the
  // polygons in order, so origins stay aligned.
  PMP::orient_polygon_soup(points, polygons);
  oMesh.clear();
  std::vector<SM::Vertex_index> vertices;
  vertices.reserve(points.size());
  for (const Point& p : points) vertices.push_back(oMesh.add_vertex(p));
  OriginMap origins = Origins(oMesh);
  for (size_t i = 0; i < polygons.size(); ++i) {
    const auto& poly = polygons[i];
    const FaceIndex f = oMesh.add_face(vertices[poly[0]], vertices[poly[1]], vertices[poly[2]]);
    if (f == SM::null_face()) {
      oError = "mesh is not 2-manifold";
      return false;
    }
    origins[f] = iMesh.origins[i];
  }
  if (!CGAL::is_closed(oMesh)) {
    oError = "mesh is not closed";
    return false;
  }
  if (PMP::does_self_intersect(oMesh)) {
    oError = "mesh self-intersects";
    return false;
  }
  // Nested shells come each in its own sense (a shared face keeps the sense of its
  // first volume): orient them by their nesting before the check.
  PMP::orient_to_bound_a_volume(oMesh);
  if (!PMP::does_bound_a_volume(oMesh)) {
    oError = "mesh does not bound a volume";
    return false;
  }
  return true;
}

void FromSurfaceMesh(SM& iMesh, Mesh& oMesh) {
  oMesh = Mesh();
  OriginMap origins = Origins(iMesh);
  std::vector<int> index(iMesh.num_vertices(), -1);
  oMesh.points.reserve(iMesh.number_of_vertices());
  oMesh.triangles.reserve(iMesh.number_of_faces());
  oMesh.origins.reserve(iMesh.number_of_faces());
  for (SM::Vertex_index v : iMesh.vertices()) {
    index[static_cast<std::size_t>(v)] = static_cast<int>(oMesh.points.size());
    const Point& p = iMesh.point(v);
    oMesh.points.emplace_back(CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()));
  }
  for (FaceIndex f : iMesh.faces()) {
    std::array<int, 3> t{};
    int k = 0;
    for (SM::Vertex_index v : CGAL::vertices_around_face(iMesh.halfedge(f), iMesh)) {
      if (k < 3) t[static_cast<size_t>(k)] = index[static_cast<std::size_t>(v)];
      ++k;
    }
    if (k != 3) continue;  // corefinement output is triangulated
    oMesh.triangles.push_back(t);
    oMesh.origins.push_back(origins[f]);
  }
}

// A surface mesh of the soup as given (no orientation repair; open borders allowed).
bool ToOpenSurfaceMesh(const Mesh& iMesh, SM& oMesh, std::string& oError) {
  if (iMesh.triangles.empty() || iMesh.origins.size() != iMesh.triangles.size()) {
    oError = iMesh.triangles.empty() ? "empty mesh" : "one origin per triangle expected";
    return false;
  }
  oMesh.clear();
  std::vector<SM::Vertex_index> vertices;
  vertices.reserve(iMesh.points.size());
  for (const ZelMathPoint& p : iMesh.points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      oError = "mesh point is not finite";
      return false;
    }
    vertices.push_back(oMesh.add_vertex(Point(p.x, p.y, p.z)));
  }
  OriginMap origins = Origins(oMesh);
  for (size_t i = 0; i < iMesh.triangles.size(); ++i) {
    const auto& t = iMesh.triangles[i];
    for (int v : t)
      if (v < 0 || static_cast<size_t>(v) >= vertices.size()) {
        oError = "triangle refers to a missing point";
        return false;
      }
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      oError = "degenerate triangle";
      return false;
    }
    const FaceIndex f = oMesh.add_face(vertices[static_cast<size_t>(t[0])], vertices[static_cast<size_t>(t[1])],
                                       vertices[static_cast<size_t>(t[2])]);
    if (f == SM::null_face()) {
      oError = "surface is not an oriented 2-manifold";
      return false;
    }
    origins[f] = iMesh.origins[i];
  }
  return true;
}

}  // namespace

bool ClipSurface(const Mesh& iSurface, const Mesh& iClipper, Mesh& oResult, std::string& oError) {
  oResult = Mesh();
  try {
    SM surface, clipper;
    if (!ToOpenSurfaceMesh(iSurface, surface, oError) || !ToSurfaceMesh(iClipper, clipper, oError)) return false;
    OriginVisitor visitor;
    visitor.Track(surface);
    visitor.Track(clipper);
    if (!PMP::clip(surface, clipper, PMP::parameters::clip_volume(false).visitor(visitor),
                   PMP::parameters::do_not_modify(true))) {
      oError = "the clip gave a non-manifold result";
      return false;
    }
    FromSurfaceMesh(surface, oResult);  // skips the elements the clip removed
    return true;
  } catch (const std::exception& e) {
    oError = std::string("clip failed: ") + e.what();
    oResult = Mesh();
    return false;
  } catch (...) {
    oError = "clip failed";
    oResult = Mesh();
    return false;
  }
}

bool BoundsAVolume(const Mesh& iMesh, std::string& oError) {
  SM mesh;
  try {
    return ToSurfaceMesh(iMesh, mesh, oError);
  } catch (const std::exception& e) {
    oError = e.what();
    return false;
  } catch (...) {
    oError = "mesh check failed";
    return false;
  }
}

bool Compute(Operation iOperation, const Mesh& iA, const Mesh& iB, Mesh& oResult, std::string& oError,
             Mesh* ioImprintedB) {
  oResult = Mesh();
  try {
    SM a, b, out;
    if (!ToSurfaceMesh(iA, a, oError) || !ToSurfaceMesh(iB, b, oError)) return false;
    OriginVisitor visitor;
    visitor.Track(a);
    visitor.Track(b);
    visitor.Track(out);
    const auto params = PMP::parameters::visitor(visitor).throw_on_self_intersection(true);
    bool ok = false;
    switch (iOperation) {
      case Operation::Intersection:
        ok = PMP::corefine_and_compute_intersection(a, b, out, params, params);
        break;
      case Operation::Union:
        ok = PMP::corefine_and_compute_union(a, b, out, params, params);
        break;
      case Operation::Difference:
        ok = PMP::corefine_and_compute_difference(a, b, out, params, params);
        break;
    }
    if (!ok) {
      oError = "corefinement gave a non-manifold result";
      return false;
    }
    FromSurfaceMesh(out, oResult);
    if (ioImprintedB) FromSurfaceMesh(b, *ioImprintedB);
    return true;
  } catch (const std::exception& e) {
    oError = std::string("corefinement failed: ") + e.what();
    oResult = Mesh();
    return false;
  } catch (...) {
    oError = "corefinement failed";
    oResult = Mesh();
    return false;
  }
}

}  // namespace ZelMeshBoolean
