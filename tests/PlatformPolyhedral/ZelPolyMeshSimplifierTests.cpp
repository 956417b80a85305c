// Decimation by half-edge collapses: both surfaces within the tolerance of each other at
// every sampled point (not only at points and triangle centres), closed, manifold, of the
// same topology, on smooth, rough, flat-faced and tiled meshes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <tbb/global_control.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPolyBars.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshSimplifier.h"
#include "ZelTriangleDistanceTree.h"

using namespace zel_poly_test;

namespace {

// The unit cube with n x n squares on each face.
Mesh GridCube(int n) { return GridBox({0, 0, 0}, {1, 1, 1}, n, false); }

// The icosphere with each point moved along its radius.
Mesh Radial(int iLevels, const std::function<double(const ZelMathPoint&, size_t)>& iRadius) {
  Mesh m = Sphere(1.0, iLevels);
  for (size_t i = 0; i < m.points.size(); ++i) {
    const double r = iRadius(m.points[i], i);
    m.points[i] = ZelMathPoint(m.points[i].x * r, m.points[i].y * r, m.points[i].z * r);
  }
  return m;
}

// Two icospheres sharing one point: closed edge by edge, pinched at that point.
Mesh Pinched() {
  Mesh a = Sphere(1.0, 3);
  const Mesh b = Sphere(1.0, 3);
  const ZelMathPoint top = a.points[0];
  // The second sphere mirrored through the first one's point 0, sharing it.
  std::vector<int> map(b.points.size());
  for (size_t i = 0; i < b.points.size(); ++i) {
    if (i == 0) {
      map[i] = 0;
      continue;
    }
    map[i] = static_cast<int>(a.points.size());
    const ZelMathPoint& p = b.points[i];
    a.points.emplace_back(2 * top.x - p.x, 2 * top.y - p.y, 2 * top.z - p.z);
  }
  // A point reflection turns the triangles inside out: reverse them.
  for (const auto& t : b.triangles)
    a.triangles.push_back({map[static_cast<size_t>(t[0])], map[static_cast<size_t>(t[2])], map[static_cast<size_t>(t[1])]});
  return a;
}

// Largest distance from points spread over every iStride-th triangle of iFrom (ten per
// triangle, on its corners, edges and inside) to the surface of iTo, by nearest search.
double SampledDistance(const std::vector<ZelMathPoint>& iFromPoints, const std::vector<ZelIPolyMesh::Triangle>& iFrom,
                       const ZelIPolyMesh& iTo, size_t iStride) {
  std::vector<ZelTriangleDistanceTree::Triangle> tris;
  for (const auto& t : iTo.GetTriangles())
    tris.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
  const ZelTriangleDistanceTree tree(iTo.GetPoints(), tris, false);
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, (iFrom.size() + iStride - 1) / iStride), 0.0,
      [&](const tbb::blocked_range<size_t>& r, double worst) {
        for (size_t k = r.begin(); k != r.end(); ++k) {
          const auto& t = iFrom[k * iStride];
          const ZelMathVector a = iFromPoints[static_cast<size_t>(t[0])].AsVector(),
                              b = iFromPoints[static_cast<size_t>(t[1])].AsVector(),
                              c = iFromPoints[static_cast<size_t>(t[2])].AsVector();
          for (int i = 0; i <= 3; ++i)
            for (int j = 0; i + j <= 3; ++j) {
              const ZelMathVector s = (a * (3 - i - j) + b * i + c * j) / 3.0;
              worst = std::max(worst, tree.Distance(ZelMathPoint(s.x, s.y, s.z)));
            }
        }
        return worst;
      },
      [](double x, double y) { return std::max(x, y); });
}

struct Case {
  const char* name;
  std::function<Mesh()> mesh;
  double tolerance;
  double largestShare;  // output triangles / input triangles at most
  size_t stride;        // sampled triangles
  int pinches;          // points with several fans, in and out
};

class Simplifier : public ::testing::TestWithParam<Case> {};

TEST_P(Simplifier, BothSurfacesStayWithinTheToleranceAndTheResultKeepsItsTopology) {
  const Case& c = GetParam();
  const Mesh input = c.mesh();
  ZelPolyMeshCheckReport before;
  ASSERT_EQ(ZelPolyMeshChecker::Run(input.triangles, static_cast<int>(input.points.size()), before), S_OK);
  ASSERT_TRUE(before.IsClosed());
  auto mesh = MakeMesh(input);
  ZelPolyMeshSimplifyReport report;
  ASSERT_EQ(ZelPolyMeshSimplifier::Run(*mesh, c.tolerance, &report), S_OK);
  EXPECT_EQ(report.outputTriangleCount, mesh->GetTriangleCount());
  EXPECT_LE(mesh->GetTriangleCount(), c.largestShare * static_cast<double>(input.triangles.size()));
  ZelPolyMeshCheckReport after;
  ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, after), S_OK);
  EXPECT_TRUE(after.IsClosed());
  EXPECT_EQ(after.unusedVertexCount, 0);
  EXPECT_EQ(after.GetEulerCharacteristic(), before.GetEulerCharacteristic());
  EXPECT_EQ(ZelPolyBarsExtractor::PointsWithSeveralFans(mesh->GetTriangles(), mesh->GetVertexCount()).size(),
            static_cast<size_t>(c.pinches));
  // The result's points are input points.
  std::vector<ZelMathPoint> sorted = input.points;
  auto less = [](const ZelMathPoint& a, const ZelMathPoint& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  };
  std::sort(sorted.begin(), sorted.end(), less);
  for (const ZelMathPoint& p : mesh->GetPoints()) ASSERT_TRUE(std::binary_search(sorted.begin(), sorted.end(), p, less));
  auto original = MakeMesh(input);
  EXPECT_LE(SampledDistance(input.points, input.triangles, *mesh, c.stride), c.tolerance);
  EXPECT_LE(SampledDistance(mesh->GetPoints(), mesh->GetTriangles(), *original, 1), c.tolerance);
}

uint32_t Hash(size_t i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
  x ^= x >> 15;
  x *= 2246822519u;
  return x ^ (x >> 13);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, Simplifier,
    ::testing::Values(
        Case{"BumpySphere",
             [] { return Radial(5, [](const ZelMathPoint& p, size_t) { return 1.0 + 0.03 * std::sin(4 * p.x) * std::sin(5 * p.y + 1); }); },
             0.003, 0.5, 1, 0},
        // Radial noise of two thirds of the tolerance between neighbouring points.
        Case{"RoughSphere",
             [] { return Radial(5, [](const ZelMathPoint&, size_t i) { return 1.0 + 0.002 * (Hash(i) / 4294967295.0 - 0.5); }); },
             0.003, 0.9, 1, 0},
        // Flat faces go down to a few triangles; the edges and corners stay where they are.
        Case{"GridCube", [] { return GridCube(12); }, 1e-3, 0.1, 1, 0},
        Case{"PinchedSpheres", [] { return Pinched(); }, 0.03, 0.6, 1, 1},
        // Enough triangles for several tiles and their seams.
        Case{"TiledSphere",
             [] { return Radial(7, [](const ZelMathPoint& p, size_t) { return 1.0 + 0.05 * std::sin(6 * p.x) * std::sin(6 * p.y) * std::sin(6 * p.z); }); },
             0.002, 0.3, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Tiles share nothing they write, so one thread (where the shared counters are plain) and all
// threads give the same mesh; the pinch of two spheres is found on one thread as on all.
TEST(ZelPolyMeshSimplifierThreads, OneThreadGivesTheMeshOfAllThreads) {
  const Mesh input = Radial(7, [](const ZelMathPoint& p, size_t) { return 1.0 + 0.05 * std::sin(6 * p.x) * std::sin(6 * p.y); });
  const Mesh pinched = Pinched();
  Mesh results[2];
  size_t pinches[2] = {0, 0};
  for (const bool oneThread : {false, true}) {
    std::optional<tbb::global_control> limit;
    if (oneThread) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    auto mesh = MakeMesh(input);
    ASSERT_EQ(ZelPolyMeshSimplifier::Run(*mesh, 0.002), S_OK);
    results[oneThread] = Mesh{mesh->GetPoints(), mesh->GetTriangles()};
    pinches[oneThread] =
        ZelPolyBarsExtractor::PointsWithSeveralFans(pinched.triangles, static_cast<int>(pinched.points.size())).size();
  }
  ASSERT_LT(results[0].triangles.size(), input.triangles.size() / 2);
  EXPECT_EQ(results[1].triangles, results[0].triangles);
  EXPECT_EQ(results[1].points.size(), results[0].points.size());
  EXPECT_TRUE(std::equal(results[0].points.begin(), results[0].points.end(), results[1].points.begin(),
                         results[1].points.end(), [](const ZelMathPoint& a, const ZelMathPoint& b) {
                           return a.x == b.x && a.y == b.y && a.z == b.z;
                         }));
  EXPECT_EQ(pinches[0], 1u);
  EXPECT_EQ(pinches[1], 1u);
}

TEST(ZelPolyMeshSimplifierCube, FlatFacesKeepTheVolumeExactly) {
  const Mesh cube = GridCube(12);
  auto mesh = MakeMesh(cube);
  ASSERT_EQ(ZelPolyMeshSimplifier::Run(*mesh, 1e-3), S_OK);
  Mesh out{mesh->GetPoints(), mesh->GetTriangles()};
  EXPECT_NEAR(Volume(out), 1.0, 1e-12);
  EXPECT_LT(mesh->GetTriangleCount(), 100);
}

}  // namespace
