// Decimation by half-edge collapses: both surfaces within the tolerance of each other at
// every sampled point (not only at points and triangle centres), closed, manifold, of the
// same topology, on smooth, rough, flat-faced and tiled meshes; the same for a mesh the
// caller cuts into tiles, decimated tile by tile and then along the seams.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <tbb/global_control.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include "PolyBodyHelpers.h"
#include "ScalarGridFloatVec.h"
#include "ZelMathConstants.h"
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelTileCutTestSupport.h"
#include "ZelTolerance.h"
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

// A torus around z, an n x m grid of quads split in two, outward.
Mesh Torus(double iMajor, double iMinor, int n, int m) {
  Mesh t;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      const double u = 2 * kPi * i / n, v = 2 * kPi * j / m, r = iMajor + iMinor * std::cos(v);
      t.points.emplace_back(r * std::cos(u), r * std::sin(u), iMinor * std::sin(v));
    }
  auto at = [&](int i, int j) { return (i % n) * m + (j % m); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      t.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      t.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return t;
}

// The mesher's surface of a gyroid sheet (period 5, wall 0.5) cut by the cube [0, a]^3.
Mesh GyroidSheet(double a, double iStep) {
  constexpr double kPeriod = 5.0, kWall = 0.5;
  SF::ScalarGridFloatVec grid;
  const double e = 0.5 * iStep;
  SF::PolyBodyHelpers::GridFromBox(ZelMathBox(-e, a + e, -e, a + e, -e, a + e), iStep, 0.0, grid);
  SF::PolyBodyHelpers::ResizeGridScalarField(grid);
  const int* n = grid.GetCounts();
  const ZelMathPoint o = grid.GetOrigin();
  const double w = 2.0 * ZelPI / kPeriod;
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        const double x = o.x + i * iStep, y = o.y + j * iStep, z = o.z + k * iStep;
        const double g = std::sin(w * x) * std::cos(w * y) + std::sin(w * y) * std::cos(w * z) + std::sin(w * z) * std::cos(w * x);
        const double box = std::max({-x, x - a, -y, y - a, -z, z - a});
        grid.Values()[(static_cast<size_t>(k) * n[1] + j) * n[0] + i] = static_cast<float>(std::max(std::abs(g) / w - 0.5 * kWall, box));
      }
  auto mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  if (ZelFailed(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, ZelTolerance(), 0.0, grid, *mesh, 0.0))) return {};
  return {mesh->GetPoints(), mesh->GetTriangles()};
}

using PointF = ZelPolyMeshSimplifier::PointF;
using Triangle = ZelIPolyMesh::Triangle;

using zel_tile_cut::TileCut;

TileCut Cut(const Mesh& iMesh, const std::array<double, 3>& iLow, double iSide) {
  return zel_tile_cut::CutIntoTiles(iMesh.points, iMesh.triangles, iLow, iSide);
}

// The points of a tile its triangles use, of those marked.
std::vector<int> UsedOf(const std::vector<Triangle>& iTriangles, const std::vector<uint8_t>& iMarks) {
  std::vector<int> used;
  for (const Triangle& t : iTriangles)
    for (int v : t)
      if (iMarks[static_cast<size_t>(v)]) used.push_back(v);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

// Only the used points, numbered in order of first use.
Mesh Compacted(const std::vector<PointF>& iPoints, const std::vector<Triangle>& iTriangles) {
  Mesh m;
  std::vector<int> index(iPoints.size(), -1);
  for (const Triangle& t : iTriangles) {
    Triangle out;
    for (size_t c = 0; c < 3; ++c) {
      int& i = index[static_cast<size_t>(t[c])];
      if (i < 0) {
        i = static_cast<int>(m.points.size());
        const PointF& p = iPoints[static_cast<size_t>(t[c])];
        m.points.emplace_back(p[0], p[1], p[2]);
      }
      out[c] = i;
    }
    m.triangles.push_back(out);
  }
  return m;
}

struct TiledCase {
  const char* name;
  std::function<Mesh()> mesh;
  double tolerance;
  std::array<double, 3> low;
  double side;
  size_t stride;  // sampled input triangles
};

void PrintTo(const TiledCase& iCase, std::ostream* os) { *os << iCase.name; }

class TiledSimplifier : public ::testing::TestWithParam<TiledCase> {};

// Tiles decimated at once on all threads, merged, then the seams: closed, manifold, of the
// input's topology, within the tolerance both ways, about as small as the whole mesh's
// decimation; the locked points stay, and triangles out of the seams' reach are untouched.
TEST_P(TiledSimplifier, TilesThenSeamsGiveAClosedMeshWithinTheTolerance) {
  const TiledCase& c = GetParam();
  const TileCut cut = Cut(c.mesh(), c.low, c.side);
  const Mesh input = Compacted(cut.points, [&] {
    std::vector<Triangle> all;
    for (const auto& tile : cut.tiles)
      for (const Triangle& t : tile.triangles)
        all.push_back({tile.global[static_cast<size_t>(t[0])], tile.global[static_cast<size_t>(t[1])], tile.global[static_cast<size_t>(t[2])]});
    return all;
  }());
  ASSERT_GE(cut.tiles.size(), 8u);
  ZelPolyMeshCheckReport before;
  ASSERT_EQ(ZelPolyMeshChecker::Run(input.triangles, static_cast<int>(input.points.size()), before), S_OK);
  ASSERT_TRUE(before.IsClosed());
  ASSERT_EQ(ZelPolyBarsExtractor::PointsWithSeveralFans(input.triangles, static_cast<int>(input.points.size())).size(), 0u);
  // The tiles' results depend neither on the thread nor on the order they run in.
  std::vector<std::vector<Triangle>> kept(cut.tiles.size()), keptAlone(cut.tiles.size());
  std::vector<std::vector<float>> bounds(cut.tiles.size()), boundsAlone(cut.tiles.size());
  std::vector<HRESULT> results(cut.tiles.size(), E_FAIL);
  tbb::parallel_for(size_t(0), cut.tiles.size(), [&](size_t k) {
    kept[k] = cut.tiles[k].triangles;
    results[k] = ZelPolyMeshSimplifier::DecimateTile(cut.tiles[k].points, cut.tiles[k].locked, kept[k], bounds[k], c.tolerance);
  });
  for (size_t k = cut.tiles.size(); k-- > 0;) {
    keptAlone[k] = cut.tiles[k].triangles;
    ASSERT_EQ(ZelPolyMeshSimplifier::DecimateTile(cut.tiles[k].points, cut.tiles[k].locked, keptAlone[k], boundsAlone[k], c.tolerance), S_OK);
  }
  EXPECT_EQ(kept, keptAlone);
  EXPECT_EQ(bounds, boundsAlone);
  // Merged, the locked points still used by their tiles.
  std::vector<Triangle> merged;
  std::vector<float> mergedBounds;
  for (size_t k = 0; k < cut.tiles.size(); ++k) {
    const zel_tile_cut::Tile& tile = cut.tiles[k];
    ASSERT_EQ(results[k], S_OK) << k;
    ASSERT_EQ(bounds[k].size(), kept[k].size());
    EXPECT_EQ(UsedOf(kept[k], tile.locked), UsedOf(tile.triangles, tile.locked)) << k;
    // A locked point receives nothing: it keeps at most the triangles it had (a collapse
    // onto it would add those of the point that moved, but the two they share).
    std::vector<int> uses(tile.points.size(), 0);
    for (const Triangle& t : tile.triangles)
      for (int v : t) ++uses[static_cast<size_t>(v)];
    for (const Triangle& t : kept[k])
      for (int v : t) {
        if (tile.locked[static_cast<size_t>(v)]) {
          ASSERT_GE(--uses[static_cast<size_t>(v)], 0) << k;
        }
      }
    for (size_t t = 0; t < kept[k].size(); ++t) {
      Triangle g;
      for (size_t i = 0; i < 3; ++i) g[i] = tile.global[static_cast<size_t>(kept[k][t][i])];
      merged.push_back(g);
      ASSERT_LE(bounds[k][t], c.tolerance);
    }
    mergedBounds.insert(mergedBounds.end(), bounds[k].begin(), bounds[k].end());
  }
  ASSERT_LT(merged.size(), input.triangles.size());
  // Triangles none of whose corners is within three rings of the locked points.
  std::vector<uint8_t> near = cut.locked;
  for (int ring = 0; ring < 3; ++ring) {
    std::vector<uint8_t> next = near;
    for (const Triangle& t : merged)
      if (near[static_cast<size_t>(t[0])] | near[static_cast<size_t>(t[1])] | near[static_cast<size_t>(t[2])])
        for (int v : t) next[static_cast<size_t>(v)] = 1;
    near.swap(next);
  }
  std::vector<std::pair<Triangle, float>> far;
  for (size_t t = 0; t < merged.size(); ++t)
    if (!(near[static_cast<size_t>(merged[t][0])] | near[static_cast<size_t>(merged[t][1])] | near[static_cast<size_t>(merged[t][2])]))
      far.emplace_back(merged[t], mergedBounds[t]);
  const size_t afterTiles = merged.size();
  ASSERT_EQ(ZelPolyMeshSimplifier::DecimateSeams(cut.points, merged, mergedBounds, cut.locked, c.low, c.side, c.tolerance), S_OK);
  ASSERT_EQ(mergedBounds.size(), merged.size());
  for (float b : mergedBounds) ASSERT_LE(b, c.tolerance);
  std::vector<std::pair<Triangle, float>> after;
  for (size_t t = 0; t < merged.size(); ++t) after.emplace_back(merged[t], mergedBounds[t]);
  std::sort(far.begin(), far.end());
  std::sort(after.begin(), after.end());
  EXPECT_TRUE(std::includes(after.begin(), after.end(), far.begin(), far.end()));
  const Mesh result = Compacted(cut.points, merged);
  ZelPolyMeshCheckReport check;
  ASSERT_EQ(ZelPolyMeshChecker::Run(result.triangles, static_cast<int>(result.points.size()), check), S_OK);
  EXPECT_TRUE(check.IsClosed());
  EXPECT_EQ(check.GetEulerCharacteristic(), before.GetEulerCharacteristic());
  EXPECT_EQ(ZelPolyBarsExtractor::PointsWithSeveralFans(result.triangles, static_cast<int>(result.points.size())).size(), 0u);
  auto original = MakeMesh(input), decimated = MakeMesh(result);
  EXPECT_LE(SampledDistance(input.points, input.triangles, *decimated, c.stride), c.tolerance);
  EXPECT_LE(SampledDistance(result.points, result.triangles, *original, 1), c.tolerance);
  // About as small as the whole mesh decimated at once.
  auto whole = MakeMesh(input);
  ASSERT_EQ(ZelPolyMeshSimplifier::Run(*whole, c.tolerance), S_OK);
  const double ratio = static_cast<double>(result.triangles.size()) / whole->GetTriangleCount();
  std::printf("[ tiled    ] %s: %zu in, %zu tiles, %zu after the tiles, %zu after the seams; whole mesh %d (%.3f)\n", c.name,
              input.triangles.size(), cut.tiles.size(), afterTiles, result.triangles.size(), whole->GetTriangleCount(), ratio);
  EXPECT_LT(std::abs(ratio - 1.0), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, TiledSimplifier,
    ::testing::Values(
        TiledCase{"BumpySphere",
                  [] { return Radial(6, [](const ZelMathPoint& p, size_t) { return 1.0 + 0.05 * std::sin(6 * p.x) * std::sin(6 * p.y) * std::sin(6 * p.z); }); },
                  0.002, {-1.2, -1.1, -1.3}, 1.1, 3},
        TiledCase{"Torus", [] { return Torus(2.0, 0.6, 400, 120); }, 0.001, {-2.7, -2.8, -0.75}, 1.3, 3},
        TiledCase{"GyroidSheet", [] { return GyroidSheet(6.0, 0.1); }, 0.01, {-0.05, -0.05, -0.05}, 2.0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad input leaves everything as it was; a tile locked all over comes back as it went in.
TEST(ZelPolyMeshSimplifierTiles, RefusesBadInputAndKeepsALockedTile) {
  const TileCut cut = Cut(Sphere(1.0, 3), {-1.1, -1.1, -1.1}, 1.1);
  ASSERT_GE(cut.tiles.size(), 2u);
  const zel_tile_cut::Tile& tile = cut.tiles[0];
  std::vector<Triangle> all;
  for (const auto& k : cut.tiles)
    for (const Triangle& t : k.triangles)
      all.push_back({k.global[static_cast<size_t>(t[0])], k.global[static_cast<size_t>(t[1])], k.global[static_cast<size_t>(t[2])]});
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Bad {
    const char* name;
    double tolerance = 0.01;
    int corner = 0;                 // put into the first triangle's first corner
    int lockedMore = 0, boundsMore = 0, pendingMore = 0;
    float bound = 0.0f;             // of the first triangle (seams)
    double side = 1.1;
  };
  const Bad cases[] = {{"zero tolerance", 0.0},
                       {"negative tolerance", -0.01},
                       {"NaN tolerance", nan},
                       {"infinite tolerance", inf},
                       {"negative corner", 0.01, -1},
                       {"corner past the points", 0.01, 1 << 30},
                       {"locked too long", 0.01, 0, 1},
                       {"locked too short", 0.01, 0, -1},
                       {"bounds too long", 0.01, 0, 0, 1},
                       {"bounds too short", 0.01, 0, 0, -1},
                       {"pending too short", 0.01, 0, 0, 0, -1},
                       {"NaN bound", 0.01, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN()},
                       {"negative bound", 0.01, 0, 0, 0, 0, -1e-3f},
                       {"zero side", 0.01, 0, 0, 0, 0, 0.0f, 0.0},
                       {"NaN side", 0.01, 0, 0, 0, 0, 0.0f, nan}};
  for (const Bad& c : cases) {
    const bool tileCase = c.boundsMore == 0 && c.pendingMore == 0 && c.bound == 0.0f && c.side == 1.1;
    const bool seamCase = c.lockedMore == 0;
    if (tileCase) {
      std::vector<Triangle> triangles = tile.triangles;
      if (c.corner) triangles[0][0] = c.corner;
      const std::vector<Triangle> given = triangles;
      std::vector<uint8_t> locked = tile.locked;
      locked.resize(static_cast<size_t>(static_cast<int>(locked.size()) + c.lockedMore), 0);
      std::vector<float> bounds = {7.0f};
      EXPECT_EQ(ZelPolyMeshSimplifier::DecimateTile(tile.points, locked, triangles, bounds, c.tolerance), E_INVALIDARG) << c.name;
      EXPECT_EQ(triangles, given) << c.name;
      EXPECT_EQ(bounds, std::vector<float>{7.0f}) << c.name;
    }
    if (seamCase) {
      std::vector<Triangle> triangles = all;
      if (c.corner) triangles[0][0] = c.corner;
      const std::vector<Triangle> given = triangles;
      std::vector<float> bounds(static_cast<size_t>(static_cast<int>(all.size()) + c.boundsMore), 0.0f);
      bounds[0] = c.bound;
      const std::vector<float> givenBounds = bounds;
      std::vector<uint8_t> pending = cut.locked;
      pending.resize(static_cast<size_t>(static_cast<int>(pending.size()) + c.pendingMore), 0);
      EXPECT_EQ(ZelPolyMeshSimplifier::DecimateSeams(cut.points, triangles, bounds, pending, {-1.1, -1.1, -1.1}, c.side, c.tolerance),
                E_INVALIDARG)
          << c.name;
      EXPECT_EQ(triangles, given) << c.name;
      EXPECT_TRUE(std::equal(bounds.begin(), bounds.end(), givenBounds.begin(), givenBounds.end(),
                             [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }))
          << c.name;
    }
  }
  // Nothing to decimate.
  std::vector<Triangle> none;
  std::vector<float> noBounds = {1.0f};
  EXPECT_EQ(ZelPolyMeshSimplifier::DecimateTile({}, {}, none, noBounds, 0.01), S_OK);
  EXPECT_TRUE(none.empty() && noBounds.empty());
  EXPECT_EQ(ZelPolyMeshSimplifier::DecimateSeams({}, none, noBounds, {}, {0, 0, 0}, 1.0, 0.01), S_OK);
  EXPECT_TRUE(none.empty() && noBounds.empty());
  // Locked all over: nothing moves, every bound is 0.
  std::vector<Triangle> triangles = tile.triangles;
  std::vector<float> bounds;
  ASSERT_EQ(ZelPolyMeshSimplifier::DecimateTile(tile.points, std::vector<uint8_t>(tile.points.size(), 1), triangles, bounds, 0.5), S_OK);
  EXPECT_EQ(triangles, tile.triangles);
  EXPECT_EQ(bounds, std::vector<float>(tile.triangles.size(), 0.0f));
  // The same tile free decimates at that tolerance (so the lock is what kept it).
  ASSERT_EQ(ZelPolyMeshSimplifier::DecimateTile(tile.points, std::vector<uint8_t>(tile.points.size(), 0), triangles, bounds, 0.5), S_OK);
  EXPECT_LT(triangles.size(), tile.triangles.size());
}

}  // namespace
