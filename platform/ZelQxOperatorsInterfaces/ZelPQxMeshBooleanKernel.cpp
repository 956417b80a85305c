/*
 * Clips and combines triangle meshes with CGAL while each result triangle keeps the origin number
 * of the input triangle it came from. Soups are checked and turned into surface meshes, the
 * origins travel in a face property that OriginVisitor carries through splits and copies, and the
 * outcome is turned back into plain arrays. Compute handles closed solids. ClipSurface handles
 * surfaces that may be open: it sends only the triangles near the clipper through CGAL and merges
 * them with the untouched rest in input order. Exceptions end at the entry points, which return
 * false with a message.
 */
#include "ZelPQxMeshBooleanKernel.h"
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <boost/container/small_vector.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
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

// If the mesh already has the property, add_property_map returns the existing one, so the same
// call creates the origins at first and fetches them later. New faces start at -1, meaning no
// known origin.
OriginMap Origins(SM& ioMesh) { return ioMesh.add_property_map<FaceIndex, int>("f:zel_origin", -1).first; }

// Copies origins to the faces corefinement splits or copies into the output.
struct OriginVisitor : public PMP::Corefinement::Default_visitor<SM> {
  struct State {
    // Keyed by the mesh's address, so a tracked mesh must stay where it is while the visitor is in
    // use.
    std::map<const SM*, OriginMap> maps;
    int current = -1;
  };
  // CGAL takes the visitor by value. The shared pointer lets all its copies work on the same maps
  // and the same current origin.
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
  // Remembers the origin of the face about to be split, for the calls that follow. A face of
  // origin 7 cut into three parts sets current to 7, and each new part then receives 7.
  void before_subface_creations(FaceIndex iOld, SM& ioMesh) { state->current = Get(ioMesh, iOld); }
  void after_subface_created(FaceIndex iNew, SM& ioMesh) { Set(ioMesh, iNew, state->current); }
  // Used when faces of an input are copied into a separate output mesh. That output must be
  // tracked as well, otherwise Set finds no map and the origin is lost.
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
    // Checked first because the geometric predicates below have no meaning for infinite or NaN
    // coordinates.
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
    // This looks at indices only; three distinct corners on one line pass this test.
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
  // Vertices are made from the local points, not from iMesh.points, because the repair may have
  // appended points that the polygons now refer to.
  std::vector<SM::Vertex_index> vertices;
  vertices.reserve(points.size());
  for (const Point& p : points) vertices.push_back(oMesh.add_vertex(p));
  OriginMap origins = Origins(oMesh);
  for (size_t i = 0; i < polygons.size(); ++i) {
    const auto& poly = polygons[i];
    const FaceIndex f = oMesh.add_face(vertices[poly[0]], vertices[poly[1]], vertices[poly[2]]);
    // add_face refuses a triangle when one of its edges already has a face on that side, or when
    // it would make a vertex non-manifold.
    if (f == SM::null_face()) {
      oError = "mesh is not 2-manifold";
      return false;
    }
    origins[f] = iMesh.origins[i];
  }
  // The order of the checks matters: orienting the mesh to bound a volume requires it to be closed
  // and free of self-intersections.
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
  // Sized with num_vertices, which also counts removed vertices, since the indices of a mesh after
  // a cut can have gaps. With 5 vertices and number 2 removed, 0, 1, 3, 4 map to 0, 1, 2, 3. The
  // reserves use number_of_vertices and number_of_faces, which count the live elements.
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
  // Starting from an empty mesh and adding in input order makes vertex i the point i and face i
  // the triangle i. The merge in ClipSurface depends on this.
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
    // With no repair, two neighbours that run their common edge in the same direction are refused
    // here.
    if (f == SM::null_face()) {
      oError = "surface is not an oriented 2-manifold";
      return false;
    }
    origins[f] = iMesh.origins[i];
  }
  return true;
}

// ---- clip of a large surface: only the triangles near the clipper go through corefinement

// Vertex -> triangles, in triangle order.
struct VertexFans {
  // The triangles of vertex v occupy start[v] up to, but not including, start[v + 1]. For
  // triangles {0,1,2} and {2,1,3} on 4 vertices, start becomes 0, 1, 3, 5, 6, so vertex 1 owns
  // entries 1 and 2, which hold triangles 0 and 1. The corner indices must have been checked
  // before, as they are used here directly.
  std::vector<int> start, triangles;
  VertexFans(const std::vector<std::array<int, 3>>& iTriangles, size_t iVertexCount) : start(iVertexCount + 1, 0) {
    for (const auto& t : iTriangles)
      for (int v : t) ++start[static_cast<size_t>(v) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    triangles.resize(static_cast<size_t>(start.back()));
    // A running write position for each vertex, kept apart because start itself must stay as the
    // table of ranges.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t t = 0; t < iTriangles.size(); ++t)
      for (int v : iTriangles[t]) triangles[static_cast<size_t>(fill[static_cast<size_t>(v)]++)] = static_cast<int>(t);
  }
  size_t Begin(size_t iVertex) const { return static_cast<size_t>(start[iVertex]); }
  size_t End(size_t iVertex) const { return static_cast<size_t>(start[iVertex + 1]); }
};

// The two other corners of triangle iT seen from iVertex, in the triangle's turn.
std::pair<int, int> Link(const std::array<int, 3>& iT, int iVertex) {
  // iVertex must be a corner of iT, since the third corner is taken without a test. Seen from 8,
  // triangle {5,8,3} gives the pair 3, 5.
  const size_t k = iT[0] == iVertex ? 0 : iT[1] == iVertex ? 1 : 2;
  return {iT[(k + 1) % 3], iT[(k + 2) % 3]};
}

// The pieces of the fan of iVertex made of the triangles iIn accepts (pieces meet across
// an edge at iVertex). False when the whole fan is not one oriented disc or half-disc:
// an edge at iVertex run twice the same way, or pieces that touch at the vertex only.
template <class In>
bool FanPieces(const std::vector<std::array<int, 3>>& iTriangles, const VertexFans& iFans, size_t iVertex, In iIn,
               int& oPieces) {
  oPieces = 0;
  const size_t b = iFans.Begin(iVertex), k = iFans.End(iVertex) - b;
  if (k == 0) return false;
  const int* fan = iFans.triangles.data() + b;
  boost::container::small_vector<std::pair<int, int>, 16> links(k);
  for (size_t i = 0; i < k; ++i) links[i] = Link(iTriangles[static_cast<size_t>(fan[i])], static_cast<int>(iVertex));
  // next[i]: the triangle across the edge from iVertex to links[i].second.
  boost::container::small_vector<int, 16> next(k, -1), prev(k, -1);
  for (size_t i = 0; i < k; ++i)
    for (size_t j = 0; j < k; ++j) {
      if (i == j) continue;
      // Two triangles that leave the vertex, or come back to it, along the same edge in the same
      // direction mean a clash of orientation or more than two triangles on that edge. Past this
      // test each triangle has at most one follower.
      if (links[i].first == links[j].first || links[i].second == links[j].second) return false;
      if (links[j].first == links[i].second) next[i] = static_cast<int>(j);
    }
  for (size_t i = 0; i < k; ++i)
    if (next[i] >= 0) prev[static_cast<size_t>(next[i])] = static_cast<int>(i);
  size_t start = 0, starts = 0;
  for (size_t i = 0; i < k; ++i)
    if (prev[i] < 0) {
      start = i;
      ++starts;
    }
  // A triangle without a predecessor starts at a border. No such start means closed cycles, one
  // means a half-disc, and more mean separate parts that touch only at the vertex.
  if (starts > 1) return false;
  // Walks the chain and counts it. Two separate cycles also have no border start, but the walk
  // then covers only one of them, so steps stays below k and the fan is refused.
  size_t steps = 0;
  for (int i = static_cast<int>(start); i >= 0 && steps <= k; i = next[static_cast<size_t>(i)]) {
    ++steps;
    if (starts == 0 && next[static_cast<size_t>(i)] == static_cast<int>(start)) break;
  }
  if (steps != k) return false;
  // A piece is counted at its first triangle, the one whose predecessor is absent or not accepted.
  // A closed fan of six with acceptance 1, 1, 0, 1, 0, 0 in turn order gives 2. If all six are
  // accepted no triangle qualifies, which the next step settles.
  for (size_t i = 0; i < k; ++i)
    if (iIn(fan[i]) && (prev[i] < 0 || !iIn(fan[static_cast<size_t>(prev[i])]))) ++oPieces;
  if (oPieces == 0 && starts == 0 && iIn(fan[0])) oPieces = 1;  // a whole cycle
  return true;
}

// The closed boxes of the clipper's triangles binned on a coarse grid over their box.
class ClipperBins {
 public:
  // Reads points by index and expects finite coordinates, so the clipper must have passed
  // ToSurfaceMesh first, as it has in ClipSurface.
  explicit ClipperBins(const Mesh& iClipper) {
    for (const auto& t : iClipper.triangles) {
      CGAL::Bbox_3 box;
      for (int v : t) {
        const ZelMathPoint& p = iClipper.points[static_cast<size_t>(v)];
        box += CGAL::Bbox_3(p.x, p.y, p.z, p.x, p.y, p.z);
      }
      _boxes.push_back(box);
      _all += box;
    }
    // Aims at about four cells per triangle, within limits that keep both tiny and huge clippers
    // reasonable. For 1000 triangles the target is 4000, whose cube root is 15.87, so each axis
    // gets 15 bins and the grid 3375 cells.
    const double cells = std::clamp(4.0 * static_cast<double>(_boxes.size()), 64.0, 2097152.0);
    const int n = std::max(1, static_cast<int>(std::cbrt(cells)));
    for (int a = 0; a < 3; ++a) {
      _n[a] = n;
      _lo[a] = _all.min(a);
      const double span = _all.max(a) - _all.min(a);
      // A flat clipper has no extent along one axis; a step of 1 avoids a division by zero and
      // puts everything in bin 0 there.
      _step[a] = span > 0.0 ? span / n : 1.0;
    }
    _cells.resize(static_cast<size_t>(n) * n * n);
    for (size_t i = 0; i < _boxes.size(); ++i) {
      int lo[3], hi[3];
      Range(_boxes[i], lo, hi);
      for (int z = lo[2]; z <= hi[2]; ++z)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int x = lo[0]; x <= hi[0]; ++x) _cells[Cell(x, y, z)].push_back(static_cast<int>(i));
    }
  }

  // The grid only narrows the candidates; the answer comes from comparing closed boxes, so
  // touching counts as meeting. A clipper box filed in several cells may be tested more than once,
  // which does not change the result.
  bool Meets(const CGAL::Bbox_3& iBox) const {
    if (!CGAL::do_overlap(iBox, _all)) return false;
    int lo[3], hi[3];
    Range(iBox, lo, hi);
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x)
          for (int i : _cells[Cell(x, y, z)])
            if (CGAL::do_overlap(iBox, _boxes[static_cast<size_t>(i)])) return true;
    return false;
  }

 private:
  void Range(const CGAL::Bbox_3& iBox, int* oLo, int* oHi) const {
    for (int a = 0; a < 3; ++a) {
      const auto at = [&](double c) {
        // Clamping keeps boxes that stick out of the grid, and coordinates on its upper limit, in
        // valid bins. With origin 0, step 1 and 4 bins, the coordinate 4 falls in bin 4 and is
        // moved to 3.
        return std::clamp(static_cast<int>(std::floor((c - _lo[a]) / _step[a])), 0, _n[a] - 1);
      };
      oLo[a] = at(iBox.min(a));
      oHi[a] = at(iBox.max(a));
    }
  }
  size_t Cell(int x, int y, int z) const {
    return (static_cast<size_t>(z) * static_cast<size_t>(_n[1]) + static_cast<size_t>(y)) * static_cast<size_t>(_n[0]) +
           static_cast<size_t>(x);
  }
  std::vector<CGAL::Bbox_3> _boxes;
  CGAL::Bbox_3 _all;
  int _n[3] = {1, 1, 1};
  double _lo[3] = {0, 0, 0}, _step[3] = {1, 1, 1};
  std::vector<std::vector<int>> _cells;
};

bool FullClip(const Mesh& iSurface, const Mesh& iClipper, Mesh& oResult, std::string& oError) {
  SM surface, clipper;
  if (!ToOpenSurfaceMesh(iSurface, surface, oError) || !ToSurfaceMesh(iClipper, clipper, oError)) return false;
  OriginVisitor visitor;
  visitor.Track(surface);
  visitor.Track(clipper);
  // The clip changes surface in place, and clip_volume(false) leaves the cut open instead of
  // closing it with parts of the clipper. The last argument belongs to the clipper and keeps it
  // unmodified.
  if (!PMP::clip(surface, clipper, PMP::parameters::clip_volume(false).visitor(visitor),
                 PMP::parameters::do_not_modify(true))) {
    oError = "the clip gave a non-manifold result";
    return false;
  }
  FromSurfaceMesh(surface, oResult);  // skips the elements the clip removed
  return true;
}

// True when every point is finite and used and every vertex fan is one oriented disc or
// half-disc (the triangles are checked by the caller).
bool IsCleanSurface(const Mesh& iSurface, const VertexFans& iFans) {
  if (iSurface.triangles.empty() || iSurface.origins.size() != iSurface.triangles.size()) return false;
  for (const ZelMathPoint& p : iSurface.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  // Shared by the parallel chunks. They only ever write false, so their order is irrelevant, and
  // each chunk stops soon after one of them has failed.
  std::atomic<bool> clean{true};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iSurface.points.size(), 4096), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t v = r.begin(); v != r.end() && clean; ++v) {
      int pieces = 0;
      if (iFans.Begin(v) == iFans.End(v) ||
          !FanPieces(iSurface.triangles, iFans, v, [](int) { return true; }, pieces))
        clean = false;
    }
  });
  return clean;
}

// Runs iRun with oResult cleared; an exception is a failure named after iWhat.
template <class Run>
bool Guarded(const char* iWhat, Mesh& oResult, std::string& oError, Run iRun) {
  // The result is emptied before iRun reads its inputs, so oResult must not be one of the input
  // meshes. It is emptied again after an exception, so a half-filled mesh never reaches the
  // caller.
  oResult = Mesh();
  try {
    return iRun();
  } catch (const std::exception& e) {
    oError = std::string(iWhat) + " failed: " + e.what();
  } catch (...) {
    oError = std::string(iWhat) + " failed";
  }
  oResult = Mesh();
  return false;
}

}  // namespace

bool ClipSurface(const Mesh& iSurface, const Mesh& iClipper, Mesh& oResult, std::string& oError) {
  return Guarded("clip", oResult, oError, [&] {
    // Only a clean surface is split into the band the clipper meets and the rest; any
    // other goes whole through the clip, which reports what it finds.
    bool clean = !iSurface.triangles.empty() && iSurface.origins.size() == iSurface.triangles.size();
    // These index tests must come before VertexFans, which uses the corners as array positions
    // without checking them.
    for (size_t t = 0; clean && t < iSurface.triangles.size(); ++t) {
      const auto& tri = iSurface.triangles[t];
      for (int v : tri)
        if (v < 0 || static_cast<size_t>(v) >= iSurface.points.size()) clean = false;
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) clean = false;
    }
    if (!clean) return FullClip(iSurface, iClipper, oResult, oError);
    const VertexFans fans(iSurface.triangles, iSurface.points.size());
    if (!IsCleanSurface(iSurface, fans)) return FullClip(iSurface, iClipper, oResult, oError);
    SM clipper;
    if (!ToSurfaceMesh(iClipper, clipper, oError)) return false;

    // The band: triangles whose closed box meets the closed box of a clipper triangle
    // (no other triangle is touched by the corefinement), grown by the whole fan of
    // every vertex where the band would meet itself at the vertex only.
    const size_t nt = iSurface.triangles.size(), nv = iSurface.points.size();
    const ClipperBins bins(iClipper);
    std::vector<char> band(nt, 0);
    // Each task writes only the flags of its own triangles and bins is only read, so no locking is
    // needed.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, nt, 16384), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t t = r.begin(); t != r.end(); ++t) {
        CGAL::Bbox_3 box;
        for (int v : iSurface.triangles[t]) {
          const ZelMathPoint& p = iSurface.points[static_cast<size_t>(v)];
          box += CGAL::Bbox_3(p.x, p.y, p.z, p.x, p.y, p.z);
        }
        band[t] = bins.Meets(box) ? 1 : 0;
      }
    });
    std::vector<int> pending;
    for (size_t t = 0; t < nt; ++t)
      if (band[t])
        for (int v : iSurface.triangles[t]) pending.push_back(v);
    // Flagging a fan can leave the band touching itself at a neighbouring vertex, so the corners
    // of each added triangle are queued again. If a closed fan of six has flags 1, 0, 0, 1, 0, 0,
    // it has two pieces and all six become 1. Flags never go back to 0, so the loop ends.
    while (!pending.empty()) {
      const size_t v = static_cast<size_t>(pending.back());
      pending.pop_back();
      int pieces = 0;
      FanPieces(iSurface.triangles, fans, v, [&](int t) { return band[static_cast<size_t>(t)] != 0; }, pieces);
      if (pieces < 2) continue;
      for (size_t i = fans.Begin(v); i < fans.End(v); ++i) {
        const size_t t = static_cast<size_t>(fans.triangles[i]);
        if (band[t]) continue;
        band[t] = 1;
        for (int w : iSurface.triangles[t]) pending.push_back(w);
      }
    }

    // The rest in pieces joined at vertices; each piece misses the clipper, so one point
    // tells its side.
    std::vector<int> parent(nt);
    std::iota(parent.begin(), parent.end(), 0);
    // Finds the representative of a piece, the triangle that is its own parent, and shortens the
    // path on the way so later lookups are quick.
    auto root = [&](int t) {
      while (parent[static_cast<size_t>(t)] != t) t = parent[static_cast<size_t>(t)] = parent[static_cast<size_t>(parent[static_cast<size_t>(t)])];
      return t;
    };
    for (size_t v = 0; v < nv; ++v) {
      int first = -1;
      for (size_t i = fans.Begin(v); i < fans.End(v); ++i) {
        const int t = fans.triangles[i];
        if (band[static_cast<size_t>(t)]) continue;
        if (first < 0) {
          first = root(t);
        } else {
          const int rt = root(t);
          // The smaller root wins, so a piece is represented by its lowest triangle number
          // whatever the order of the joins. Roots 4 and 9 give parent[9] = 4, and first stays 4
          // for the remaining triangles of the fan.
          if (rt != first) parent[static_cast<size_t>(std::max(rt, first))] = std::min(rt, first);
          first = std::min(rt, first);
        }
      }
    }
    // PMP::clip reads the inside of the clipper from its orientation. Choosing the side the same
    // way keeps the untouched pieces consistent with the clipped band.
    const CGAL::Bounded_side keptSide =
        PMP::is_outward_oriented(clipper) ? CGAL::ON_BOUNDED_SIDE : CGAL::ON_UNBOUNDED_SIDE;
    std::vector<char> keep(nt, 0);  // for the rest: its piece is inside
    {
      // The enclosing block ends the life of this query object, which refers to clipper, before
      // that mesh is passed to the clip.
      CGAL::Side_of_triangle_mesh<SM, Kernel> side(clipper);
      // Holds -1 until a piece has been asked about, then 0 or 1 at its root. Each piece thus
      // costs one point query, however many triangles it has.
      std::vector<signed char> pieceInside(nt, -1);
      for (size_t t = 0; t < nt; ++t) {
        if (band[t]) continue;
        const size_t r = static_cast<size_t>(root(static_cast<int>(t)));
        if (pieceInside[r] < 0) {
          const ZelMathPoint& p = iSurface.points[static_cast<size_t>(iSurface.triangles[t][0])];
          pieceInside[r] = side(Point(p.x, p.y, p.z)) == keptSide ? 1 : 0;
        }
        keep[t] = pieceInside[r];
      }
    }

    // The band through the clip, in the surface's order.
    Mesh bandMesh;
    // In bandVertex, -1 means not in the band and 0 first serves as a mark, then the marks become
    // new numbers in ascending order. If the band uses vertices 1, 3 and 4 of 5, bandVertex ends
    // as -1, 0, -1, 1, 2 and bandVertices as 1, 3, 4. The second pass visits each vertex once, so
    // the number 0 is not taken for a mark.
    std::vector<int> bandVertex(nv, -1), bandVertices, bandTriangles;
    for (size_t t = 0; t < nt; ++t) {
      if (!band[t]) continue;
      for (int v : iSurface.triangles[t]) bandVertex[static_cast<size_t>(v)] = 0;
    }
    for (size_t v = 0; v < nv; ++v)
      if (bandVertex[v] == 0) {
        bandVertex[v] = static_cast<int>(bandVertices.size());
        bandVertices.push_back(static_cast<int>(v));
        bandMesh.points.push_back(iSurface.points[v]);
      }
    for (size_t t = 0; t < nt; ++t) {
      if (!band[t]) continue;
      const auto& tri = iSurface.triangles[t];
      bandMesh.triangles.push_back({bandVertex[static_cast<size_t>(tri[0])], bandVertex[static_cast<size_t>(tri[1])],
                                    bandVertex[static_cast<size_t>(tri[2])]});
      bandMesh.origins.push_back(iSurface.origins[t]);
      bandTriangles.push_back(static_cast<int>(t));
    }
    SM cut;
    std::vector<int> cutOrigins;
    // With an empty band, cut stays empty, and the merge below outputs just the pieces marked in
    // keep.
    if (!bandMesh.IsEmpty()) {
      if (!ToOpenSurfaceMesh(bandMesh, cut, oError)) {
        // The message concerns the partial mesh only, so it is dropped before the whole surface is
        // tried, which sets its own on failure.
        oError.clear();
        return FullClip(iSurface, iClipper, oResult, oError);
      }
      OriginVisitor visitor;
      visitor.Track(cut);
      visitor.Track(clipper);
      PMP::clip(cut, clipper, PMP::parameters::clip_volume(false).visitor(visitor), PMP::parameters::do_not_modify(true));
    }

    // Merge: kept input vertices in input order, then the cut's new vertices; triangles
    // in input order (a cut triangle in its input slot), then the cut's new triangles.
    const size_t bandNv = bandVertices.size(), bandNt = bandTriangles.size();
    std::vector<int> slot(nt, -1);  // cut face kept in an input triangle's slot
    std::vector<std::pair<int, int>> extra;
    // Marks the input points that some output triangle still needs, so points of removed parts do
    // not reach the result.
    std::vector<char> used(nv, 0);
    OriginMap cutOrigin = Origins(cut);
    std::vector<std::array<SM::Vertex_index, 3>> cutFaces;
    for (FaceIndex f : cut.faces()) {
      std::array<SM::Vertex_index, 3> c{};
      int k = 0;
      for (SM::Vertex_index v : CGAL::vertices_around_face(cut.halfedge(f), cut)) {
        if (k < 3) c[static_cast<size_t>(k)] = v;
        ++k;
      }
      if (k != 3) continue;
      // A face number below bandNt belongs to the input triangle at that place in bandTriangles; a
      // higher one was added by the cut. With bandNt 10, face 3 fills the slot of
      // bandTriangles[3], and face 12 goes to extra. Vertices are told apart the same way with
      // bandNv.
      const size_t index = static_cast<size_t>(f);
      if (index < bandNt)
        slot[static_cast<size_t>(bandTriangles[index])] = static_cast<int>(cutFaces.size());
      else
        extra.emplace_back(static_cast<int>(index), static_cast<int>(cutFaces.size()));
      cutFaces.push_back(c);
      cutOrigins.push_back(cutOrigin[f]);
      for (SM::Vertex_index v : c)
        if (static_cast<size_t>(v) < bandNv) used[static_cast<size_t>(bandVertices[static_cast<size_t>(v)])] = 1;
    }
    for (size_t t = 0; t < nt; ++t)
      if (!band[t] && keep[t])
        for (int v : iSurface.triangles[t]) used[static_cast<size_t>(v)] = 1;
    std::vector<int> index(nv, -1);
    for (size_t v = 0; v < nv; ++v)
      if (used[v]) {
        index[v] = static_cast<int>(oResult.points.size());
        oResult.points.push_back(iSurface.points[v]);
      }
    // Indexed by the vertex number in cut, removed ones included. Only vertices added by the cut
    // get an entry; the others are found through bandVertices and index.
    std::vector<int> newIndex(cut.num_vertices(), -1);
    for (SM::Vertex_index v : cut.vertices()) {
      if (static_cast<size_t>(v) < bandNv) continue;
      newIndex[static_cast<size_t>(v)] = static_cast<int>(oResult.points.size());
      const Point& p = cut.point(v);
      oResult.points.emplace_back(CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()));
    }
    // Translates a vertex of cut to its position in the result. Both tables must be complete
    // before the first triangle is emitted.
    auto cutVertex = [&](SM::Vertex_index v) {
      const size_t i = static_cast<size_t>(v);
      return i < bandNv ? index[static_cast<size_t>(bandVertices[i])] : newIndex[i];
    };
    auto emitCut = [&](int c) {
      const auto& f = cutFaces[static_cast<size_t>(c)];
      oResult.triangles.push_back({cutVertex(f[0]), cutVertex(f[1]), cutVertex(f[2])});
      oResult.origins.push_back(cutOrigins[static_cast<size_t>(c)]);
    };
    for (size_t t = 0; t < nt; ++t) {
      if (band[t]) {
        // A band triangle without a slot was removed by the clip and leaves nothing here.
        if (slot[t] >= 0) emitCut(slot[t]);
      } else if (keep[t]) {
        const auto& tri = iSurface.triangles[t];
        oResult.triangles.push_back({index[static_cast<size_t>(tri[0])], index[static_cast<size_t>(tri[1])],
                                     index[static_cast<size_t>(tri[2])]});
        oResult.origins.push_back(iSurface.origins[t]);
      }
    }
    // Pairs sort by face number first, which fixes the order of the added triangles; the second
    // value says where their corners are in cutFaces.
    std::sort(extra.begin(), extra.end());
    for (const auto& e : extra) emitCut(e.second);
    return true;
  });
}

// The whole surface through the clip (the reference the band clip is checked against).
bool ClipSurfaceWhole(const Mesh& iSurface, const Mesh& iClipper, Mesh& oResult, std::string& oError) {
  return Guarded("clip", oResult, oError, [&] { return FullClip(iSurface, iClipper, oResult, oError); });
}
bool BoundsAVolume(const Mesh& iMesh, std::string& oError) {
  SM mesh;
  try {
    // Applies the same conversion that Compute applies to its inputs, so a mesh refused here is
    // refused there with the same reason.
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
  return Guarded("corefinement", oResult, oError, [&] {
    SM a, b, out;
    // The second mesh is looked at only when the first is accepted, so the message refers to the
    // first failure.
    if (!ToSurfaceMesh(iA, a, oError) || !ToSurfaceMesh(iB, b, oError)) return false;
    OriginVisitor visitor;
    visitor.Track(a);
    visitor.Track(b);
    visitor.Track(out);
    // Asks CGAL to throw when it meets a self-intersection during corefinement; Guarded turns that
    // into a false return with a message.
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
        // The order of the operands counts only here: the result is a minus b.
        ok = PMP::corefine_and_compute_difference(a, b, out, params, params);
        break;
    }
    if (!ok) {
      oError = "corefinement gave a non-manifold result";
      return false;
    }
    FromSurfaceMesh(out, oResult);
    // Corefinement has split the faces of b along the intersection lines, so this returns the
    // second mesh with those lines in it and with its origins kept. It works on the local copy, so
    // iB is unchanged, and it is written only on success.
    if (ioImprintedB) FromSurfaceMesh(b, *ioImprintedB);
    return true;
  });
}

}  // namespace ZelMeshBoolean
