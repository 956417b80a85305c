/*
 * Supplies the inputs and the measurements for tests that cut one body with another. A Sphere mesh
 * becomes a body through BodyFromMesh, while Box makes its body directly. For results, Volumes and
 * Faces turn the library's lists into standard vectors, and CheckedVolume uses both to rebuild the
 * triangles of one volume, check them and add up their volume. Lasts does the same unpacking for
 * journal queries. No state is kept between calls; bodies are created in the factory the caller
 * passes.
 */
#pragma once
// Fixtures of the mesh boolean tests: sphere and box bodies, per-volume checks.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxBooleanBodies.h"
#include "ZelPolyMeshChecker.h"
#include "ZelTopTools.h"

namespace zel_boolean_test {

constexpr double kPi = 3.14159265358979323846;

// Icosphere of radius iRadius about the origin; triangles above z = 0 (by centroid) get
// origin 0, the others origin 1.
inline ZelMeshBoolean::Mesh Sphere(double iRadius, int iLevels) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<ZelMathPoint> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                       {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                       {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  // Pushes a point out to the radius. It divides by the distance from the origin, so it must not
  // be given the origin.
  auto norm = [&](ZelMathPoint q) {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    return ZelMathPoint(q.x / n * iRadius, q.y / n * iRadius, q.z / n * iRadius);
  };
  for (auto& q : p) q = norm(q);
  for (int l = 0; l < iLevels; ++l) {
    // Lives for one level and holds the midpoint of each edge already split. Without it, two
    // triangles sharing an edge would each add their own point and the mesh would come apart
    // there.
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      // Neighbours run along an edge in opposite directions; ordering the ends makes (7, 3) and
      // (3, 7) the same key.
      auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      const ZelMathPoint& pa = p[static_cast<size_t>(a)];
      const ZelMathPoint& pb = p[static_cast<size_t>(b)];
      // The new point is computed in full before push_back can move the array, so pa and pb are
      // not used after they become invalid.
      p.push_back(norm(ZelMathPoint((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2)));
      return mid[key] = static_cast<int>(p.size()) - 1;
    };
    std::vector<std::array<int, 3>> g;
    for (const auto& tri : f) {
      // Each triangle becomes three corner triangles and a middle one, all with the winding of the
      // parent. Four levels turn 20 triangles into 20 * 256 = 5120.
      const int a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
      g.push_back({tri[0], a, c});
      g.push_back({tri[1], b, a});
      g.push_back({tri[2], c, b});
      g.push_back({a, b, c});
    }
    f = std::move(g);
  }
  ZelMeshBoolean::Mesh m;
  m.points = p;
  m.triangles = f;
  for (const auto& tri : f) {
    // The sum has the same sign as the z of the centroid, so the division by 3 is left out.
    const double z = p[static_cast<size_t>(tri[0])].z + p[static_cast<size_t>(tri[1])].z + p[static_cast<size_t>(tri[2])].z;
    m.origins.push_back(z > 0 ? 0 : 1);
  }
  return m;
}

// A body of one volume from a mesh (faces by origin).
inline ZelBody* BodyFromMesh(ZelGeoFactory& ioFactory, const ZelMeshBoolean::Mesh& iMesh) {
  // The mesh need not be closed: the test of refused inputs builds a sphere with a hole this way.
  ZelBooleanBodies::FaceTable faces;
  ZelBooleanBodies::Reports reports;
  return ZelBooleanBodies::BuildBody(ioFactory, {{iMesh, nullptr}}, faces, {}, reports);
}

inline ZelBody* Box(ZelGeoFactory& ioFactory, double x0, double x1, double y0, double y1, double z0, double z1) {
  return ZelTopTools::CreateBoxBody(ioFactory, ZelMathBox(x0, x1, y0, y1, z0, z1));
}

inline std::vector<ZelVolume*> Volumes(const ZelBody& iBody) {
  ZelListPtrZelVolume v;
  iBody.GetVolumes(v);
  return {v.begin(), v.end()};
}

inline std::vector<ZelFace*> Faces(const ZelCell& iCell) {
  std::vector<ZelCell*> cells;
  iCell.GetCells(cells, 2);
  std::vector<ZelFace*> out;
  for (ZelCell* c : cells)
    if (c->IsATypeOf(ZelFaceType)) out.push_back(static_cast<ZelFace*>(c));
  return out;
}

// Volume enclosed by iBody's volume iIndex, a face shared with an earlier volume being
// reversed; the mesh must be closed and consistently oriented.
inline double CheckedVolume(const ZelBody& iBody, size_t iIndex) {
  const std::vector<ZelVolume*> volumes = Volumes(iBody);
  // A shared face is stored once, wound outward for the earlier volume. Seen from the later one it
  // points inward, so it has to be turned.
  std::set<const ZelFace*> earlier;
  for (size_t v = 0; v < iIndex; ++v)
    for (ZelFace* f : Faces(*volumes[v])) earlier.insert(f);
  // Faces carry their own points, so corners are joined by exactly equal coordinates. Even a
  // rounding difference between two faces shows up as boundary edges in the report.
  std::map<std::tuple<double, double, double>, int> index;
  std::vector<ZelIPolyMesh::Triangle> tris;
  std::vector<ZelMathPoint> pts;
  for (ZelFace* f : Faces(*volumes[iIndex])) {
    const bool flip = earlier.count(f) > 0;
    for (const auto& t : f->GetTriangles()) {
      ZelIPolyMesh::Triangle tri{};
      for (size_t k = 0; k < 3; ++k) {
        const ZelMathPoint& q = f->GetPoints()[static_cast<size_t>(t[k])];
        auto [it, added] = index.emplace(std::make_tuple(q.x, q.y, q.z), static_cast<int>(pts.size()));
        if (added) pts.push_back(q);
        // For a turned face, corners (a, b, c) are stored as (c, b, a).
        tri[flip ? 2 - k : k] = it->second;
      }
      tris.push_back(tri);
    }
  }
  ZelPolyMeshCheckReport report;
  // EXPECT is used because the ASSERT macros need a function returning void; the volume is
  // returned even after a failure.
  EXPECT_EQ(ZelPolyMeshChecker::Run(tris, static_cast<int>(pts.size()), report), S_OK);
  EXPECT_TRUE(report.IsClosed()) << "boundary " << report.boundaryEdgeCount << " non-manifold "
                                 << report.nonManifoldEdgeCount << " misoriented " << report.misorientedEdgeCount;
  double vol = 0.0;
  for (const auto& t : tris) {
    const ZelMathVector a = pts[static_cast<size_t>(t[0])].AsVector(), b = pts[static_cast<size_t>(t[1])].AsVector(),
                        c = pts[static_cast<size_t>(t[2])].AsVector();
    // Signed volume of the tetrahedron from the origin to the triangle. Over a closed mesh the
    // parts outside cancel, so the position of the body does not matter.
    vol += a.Dot(b.Cross(c)) / 6.0;
  }
  EXPECT_TRUE(volumes[iIndex]->IsClosed());
  return vol;
}

// The last images of iCell in iJournal for a request.
inline std::vector<ZelINoxObject*> Lasts(const ZelNoxJournalList& iJournal, const ZelINoxObject* iCell, int iRequest) {
  ZelListPtrZelINoxObject list;
  iJournal.FindLasts(iCell, iRequest, list);
  return {list.begin(), list.end()};
}

}  // namespace zel_boolean_test
