#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include "GridTestFields.h"
#include "SemiSparseVoxelGridVDB.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelVDBIsoSurface.h"

// The tiled mesher against the whole-surface mesher and against what the handed tiles
// show: which triangles use which points.

using namespace gridtest;
using qeo::geometry::LatticeSurfaceByTiles;
using qeo::geometry::LatticeSurfaceTile;

namespace {

using Point3 = std::array<float, 3>;

// -f: inside and outside swapped.
class NegatedField : public PointField {
 public:
  explicit NegatedField(std::unique_ptr<PointField> iField) : _field(std::move(iField)) {}
  double At(double x, double y, double z) const override { return -_field->At(x, y, z); }
  double GetLipschitzBound() const override { return _field->GetLipschitzBound(); }

 private:
  std::unique_ptr<PointField> _field;
};

// A mesh of the tiled surface's points (in double) and triangles.
nox::SharedPtr<ZelIPolyMesh> MeshOfSurface(const LatticeSurfaceByTiles& iSurface) {
  std::vector<ZelMathPoint> points;
  for (const Point3& p : iSurface.points) points.emplace_back(p[0], p[1], p[2]);
  auto mesh = NewMesh();
  mesh->SetGeometry(std::move(points), iSurface.triangles);
  return mesh;
}

// The tiles as handed over, copied.
struct HandedTiles {
  std::mutex mutex;
  std::vector<LatticeSurfaceTile> tiles;
  // Keeps every triangle, bound 0, and records the tile.
  qeo::geometry::LatticeTileFn KeepAll() {
    return [this](LatticeSurfaceTile& ioTile) {
      ioTile.bounds.assign(ioTile.triangles.size(), 0.0f);
      const std::lock_guard<std::mutex> lock(mutex);
      tiles.push_back(ioTile);
      return S_OK;
    };
  }
};

openvdb::FloatGrid& VDBOf(SF::ScalarGrid& ioGrid) {
  return *dynamic_cast<SF::ScalarGridSSVG&>(ioGrid).GetVoxels()->GetImpl().grid;
}
const int* CountsOf(SF::ScalarGrid& ioGrid) { return dynamic_cast<SF::ScalarGridSSVG&>(ioGrid).GetCounts(); }

struct TiledCase {
  const char* name;
  std::function<std::unique_ptr<PointField>()> field;
  ZelMathBox box;
  double step;
  size_t minTiles, maxTiles;  // tiles handed over
};

const TiledCase kTiledCases[] = {
    // Three tiles of 32 cells and the mirror layer's on each axis.
    {"SheetOverSeveralTiles", [] { return std::make_unique<GyroidSheetInBoxField>(5.0, 0.5, 4.0); }, CubeBox(4.05),
     0.12, 27, 64},
    // All of it inside one tile.
    {"SphereInsideOneTile", [] { return std::make_unique<SphereField>(0.5); }, CubeBox(0.6), 0.05, 1, 1},
    // The outside of a gyroid solid, closed by the lattice's border on every side.
    {"NegatedSolidCutByTheGrid",
     [] { return std::make_unique<NegatedField>(std::make_unique<GyroidSolidField>(4.0)); }, CubeBox(4.0), 0.1, 27,
     64},
};

void PrintTo(const TiledCase& iCase, std::ostream* os) { *os << iCase.name; }

class TiledMesh : public ::testing::TestWithParam<TiledCase> {};

// With every triangle kept, the tiles make up the whole-surface mesher's very mesh; a
// point is locked exactly where triangles of two tiles use it, and those points are the
// pending ones; they lie within a step of a plane of the tile grid.
TEST_P(TiledMesh, KeepsTheWholeMeshAndLocksWhatTwoTilesUse) {
  const TiledCase& c = GetParam();
  const auto field = c.field();
  auto grid = RenderedGrid(Kind::Sparse, c.box, c.step, *field);
  ASSERT_TRUE(grid);
  HandedTiles handed;
  LatticeSurfaceByTiles surface;
  ASSERT_EQ(qeo::geometry::MeshLatticeGridByTiles(VDBOf(*grid), CountsOf(*grid), 0.0f, nullptr, handed.KeepAll(),
                                                  surface),
            S_OK);
  auto whole = NewMesh();
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(qeo::geometry::MeshLatticeGrid(VDBOf(*grid), CountsOf(*grid), 0.0f, nullptr, *whole, &report), S_OK);
  ASSERT_TRUE(report.IsClosed());
  ASSERT_GT(whole->GetTriangleCount(), 0);

  EXPECT_EQ(surface.points.size(), static_cast<size_t>(whole->GetVertexCount()));
  EXPECT_TRUE(CanonicalTriangles(*MeshOfSurface(surface)) == CanonicalTriangles(*whole));
  EXPECT_EQ(surface.bounds, std::vector<float>(surface.triangles.size(), 0.0f));
  EXPECT_DOUBLE_EQ(surface.tileSide, 32 * c.step);
  EXPECT_GE(handed.tiles.size(), c.minTiles);
  EXPECT_LE(handed.tiles.size(), c.maxTiles);

  // The tiles that use each point, from the tiles' triangles.
  std::map<Point3, std::set<size_t>> users;
  for (size_t t = 0; t < handed.tiles.size(); ++t) {
    const LatticeSurfaceTile& tile = handed.tiles[t];
    ASSERT_EQ(tile.locked.size(), tile.points.size());
    std::vector<char> used(tile.points.size(), 0);
    for (const auto& tri : tile.triangles)
      for (int v : tri) {
        ASSERT_TRUE(v >= 0 && static_cast<size_t>(v) < tile.points.size());
        used[static_cast<size_t>(v)] = 1;
        users[tile.points[static_cast<size_t>(v)]].insert(t);
      }
    EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<std::ptrdiff_t>(used.size())) << "unused points";
  }
  size_t locked = 0;
  std::set<Point3> lockedPoints;
  for (const LatticeSurfaceTile& tile : handed.tiles)
    for (size_t v = 0; v < tile.points.size(); ++v) {
      ASSERT_EQ(tile.locked[v] != 0, users[tile.points[v]].size() >= 2);
      if (!tile.locked[v]) continue;
      ++locked;
      lockedPoints.insert(tile.points[v]);
      bool nearPlane = false;
      for (size_t a = 0; a < 3; ++a) {
        const double at = (tile.points[v][a] - surface.tileLow[a]) / surface.tileSide;
        nearPlane = nearPlane || std::abs(at - std::round(at)) * surface.tileSide <= c.step;
      }
      EXPECT_TRUE(nearPlane);
    }
  if (c.maxTiles == 1) {
    EXPECT_EQ(locked, 0u);
  } else {
    EXPECT_GT(locked, 0u);
  }
  std::set<Point3> pending;
  ASSERT_EQ(surface.pending.size(), surface.points.size());
  for (size_t v = 0; v < surface.points.size(); ++v)
    if (surface.pending[v]) pending.insert(surface.points[v]);
  EXPECT_TRUE(pending == lockedPoints);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiledMesh, ::testing::ValuesIn(kTiledCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random lattices, many pinched: a pinched surface (the checker finds it not closed)
// gives S_FALSE before any tile is handed over; a closed one the whole mesh. Every tenth
// lattice is a smoother one that spans two tiles.
TEST(TiledMeshOfRandomLattices, HandsOverOnlyClosedSurfaces) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  int closed = 0, pinched = 0, longClosed = 0;
  for (int run = 0; run < 150; ++run) {
    const bool long_ = run % 10 == 0;
    const int n[3] = {long_ ? 40 : 3 + run % 5, 4 + run % 3, 3 + run % 7};
    std::vector<float> values(static_cast<size_t>(n[0]) * n[1] * n[2]);
    if (long_) {
      // A smooth field (three random waves of about six points) spanning two tiles.
      float w[3][4];
      for (auto& wave : w)
        for (float& c : wave) c = value(random);
      size_t at = 0;
      for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
          for (int i = 0; i < n[0]; ++i) {
            float v = 0.3f * value(random);
            for (const auto& wave : w) v += std::cos(wave[0] * i + wave[1] * j + wave[2] * k + 3.0f * wave[3]);
            values[at++] = v;
          }
    } else {
      for (float& v : values) v = value(random);
    }
    const ZelMathPoint origin(0.5, -1.0, 2.0);
    openvdb::FloatGrid::Ptr tiled, whole;
    ASSERT_EQ(qeo::geometry::BuildVDBFromDense(values.data(), n, 0.25, origin, 0.0f, SF::ScalarGrid::kFarValue,
                                               nullptr, tiled),
              S_OK);
    ASSERT_EQ(qeo::geometry::BuildVDBFromDense(values.data(), n, 0.25, origin, 0.0f, SF::ScalarGrid::kFarValue,
                                               nullptr, whole),
              S_OK);
    auto mesh = NewMesh();
    ASSERT_EQ(qeo::geometry::MeshLatticeGrid(*whole, n, 0.0f, nullptr, *mesh), S_OK);
    ZelPolyMeshCheckReport checked;
    ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, checked), S_OK);
    HandedTiles handed;
    LatticeSurfaceByTiles surface;
    const HRESULT hr = qeo::geometry::MeshLatticeGridByTiles(*tiled, n, 0.0f, nullptr, handed.KeepAll(), surface);
    if (checked.IsClosed()) {
      ++closed;
      longClosed += long_ ? 1 : 0;
      ASSERT_EQ(hr, S_OK) << run;
      ASSERT_TRUE(CanonicalTriangles(*MeshOfSurface(surface)) == CanonicalTriangles(*mesh)) << run;
    } else {
      ++pinched;
      ASSERT_EQ(hr, S_FALSE) << run;
      EXPECT_TRUE(handed.tiles.empty()) << run;
      EXPECT_TRUE(surface.points.empty() && surface.triangles.empty() && surface.pending.empty()) << run;
    }
  }
  EXPECT_GE(longClosed, 5);
  EXPECT_GT(pinched, 10);
}

// A tile callback's failure comes back and stops the work; a callback that leaves a
// triangle off the tile's points, or no bound for one, is refused; either way the
// surface is left empty.
TEST(TiledMesh, ReturnsTheCallbacksFailure) {
  const GyroidSheetInBoxField sheet(5.0, 0.5, 3.0);
  const struct {
    const char* name;
    std::function<HRESULT(LatticeSurfaceTile&, int)> fn;  // with the call's rank
    HRESULT expected;
  } cases[] = {
      {"FailsOnItsThirdCall",
       [](LatticeSurfaceTile& t, int call) {
         t.bounds.assign(t.triangles.size(), 0.0f);
         return call == 2 ? E_ABORT : S_OK;
       },
       E_ABORT},
      {"AlwaysOutOfMemory", [](LatticeSurfaceTile&, int) { return E_OUTOFMEMORY; }, E_OUTOFMEMORY},
      {"TriangleOffThePoints",
       [](LatticeSurfaceTile& t, int) {
         t.bounds.assign(t.triangles.size(), 0.0f);
         t.triangles.at(0)[1] = static_cast<int>(t.points.size());
         return S_OK;
       },
       E_INVALIDARG},
      {"NoBounds", [](LatticeSurfaceTile&, int) { return S_OK; }, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    auto grid = RenderedGrid(Kind::Sparse, CubeBox(3.1), 0.1, sheet);
    ASSERT_TRUE(grid);
    std::atomic<int> calls{0};
    LatticeSurfaceByTiles surface;
    const HRESULT hr = qeo::geometry::MeshLatticeGridByTiles(
        VDBOf(*grid), CountsOf(*grid), 0.0f, nullptr, [&](LatticeSurfaceTile& t) { return c.fn(t, calls++); },
        surface);
    EXPECT_EQ(hr, c.expected) << c.name;
    EXPECT_GE(calls.load(), 1) << c.name;
    EXPECT_TRUE(surface.points.empty() && surface.triangles.empty() && surface.bounds.empty()) << c.name;
  }
  auto grid = RenderedGrid(Kind::Sparse, CubeBox(3.1), 0.1, sheet);
  ASSERT_TRUE(grid);
  LatticeSurfaceByTiles surface;
  EXPECT_EQ(qeo::geometry::MeshLatticeGridByTiles(VDBOf(*grid), CountsOf(*grid), 0.0f, nullptr, nullptr, surface),
            E_INVALIDARG);
}

// A tree whose inside tile meets the background without leaves between has crossing
// edges whose cells are missing: both meshers fail and nothing is kept.
TEST(TiledMesh, FailsOnATreeThatBreaksTheLatticeRule) {
  auto make = [] {
    openvdb::FloatGrid::Ptr grid = openvdb::FloatGrid::create(1.0f);
    grid->tree().addTile(1, openvdb::Coord(64, 64, 64), -1.0f, false);
    openvdb::FloatTree::LeafNodeType* leaf = grid->tree().touchLeaf(openvdb::Coord(72, 64, 64));
    leaf->fill(1.0f, true);
    return grid;
  };
  const int n[3] = {200, 200, 200};
  auto whole = NewMesh();
  EXPECT_EQ(qeo::geometry::MeshLatticeGrid(*make(), n, 0.0f, nullptr, *whole), E_FAIL);
  HandedTiles handed;
  LatticeSurfaceByTiles surface;
  EXPECT_EQ(qeo::geometry::MeshLatticeGridByTiles(*make(), n, 0.0f, nullptr, handed.KeepAll(), surface), E_FAIL);
  EXPECT_TRUE(surface.points.empty() && surface.triangles.empty());
}

// ---- The decimating road of a sparse grid, tile by tile

using V3 = std::array<double, 3>;

V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The distance from p to triangle abc, by the regions of its closest point.
double PointTriangleDistance(const V3& p, const V3& a, const V3& b, const V3& c) {
  const V3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  auto at = [&](double v, double w) {
    const V3 q = {a[0] + v * ab[0] + w * ac[0], a[1] + v * ab[1] + w * ac[1], a[2] + v * ab[2] + w * ac[2]};
    const V3 d = Sub(p, q);
    return std::sqrt(Dot(d, d));
  };
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return at(0, 0);
  const V3 bp = Sub(p, b);
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return at(1, 0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(d1 / (d1 - d3), 0);
  const V3 cp = Sub(p, c);
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return at(0, 1);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(0, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return at(1 - w, w);
  }
  const double denom = 1 / (va + vb + vc);
  return at(vb * denom, vc * denom);
}

// The largest distance from the points, triangle centres and edge middles of iFrom to
// the nearest triangle of iTo, every triangle tried.
double BruteForceDeviation(const ZelIPolyMesh& iFrom, const ZelIPolyMesh& iTo) {
  auto v3 = [](const ZelMathPoint& p) { return V3{p.x, p.y, p.z}; };
  std::vector<V3> samples;
  const auto& from = iFrom.GetPoints();
  for (const auto& p : from) samples.push_back(v3(p));
  for (const auto& t : iFrom.GetTriangles()) {
    const V3 a = v3(from[t[0]]), b = v3(from[t[1]]), c = v3(from[t[2]]);
    samples.push_back({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3});
    samples.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
  }
  std::vector<std::array<V3, 3>> triangles;
  const auto& to = iTo.GetPoints();
  for (const auto& t : iTo.GetTriangles()) triangles.push_back({v3(to[t[0]]), v3(to[t[1]]), v3(to[t[2]])});
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, samples.size(), 256), 0.0,
      [&](const tbb::blocked_range<size_t>& r, double worst) {
        for (size_t s = r.begin(); s != r.end(); ++s) {
          double nearest = std::numeric_limits<double>::infinity();
          for (const auto& t : triangles) nearest = std::min(nearest, PointTriangleDistance(samples[s], t[0], t[1], t[2]));
          worst = std::max(worst, nearest);
        }
        return worst;
      },
      [](double a, double b) { return std::max(a, b); });
}

// A sphere over three tiles on each axis, decimated tile by tile and then at the seams:
// closed with the mesher's own report (the checker's), of the sphere's volume, and within
// the tolerance of the raw surface both ways, by the nearest of all triangles.
TEST(TiledRoad, DecimatesClosedAndWithinTheToleranceOfTheRawSurface) {
  const SphereField sphere(1.0);
  const double tolerance = 0.005;
  const ZelTolerance modelTolerance;
  auto rawGrid = RenderedGrid(Kind::Sparse, CubeBox(1.2), 0.05, sphere);
  auto grid = RenderedGrid(Kind::Sparse, CubeBox(1.2), 0.05, sphere);
  ASSERT_TRUE(rawGrid && grid);
  ASSERT_GE(grid->GetNx(), 33);  // more than one tile
  auto raw = NewMesh(), decimated = NewMesh();
  ASSERT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, modelTolerance, 0.0, *rawGrid, *raw, 0.0), S_OK);
  ZelPolyMeshCheckReport report, checked;
  ASSERT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, modelTolerance, 0.0, *grid, *decimated, tolerance,
                                                            &report),
            S_OK);
  ASSERT_EQ(ZelPolyMeshChecker::Run(*decimated, checked), S_OK);
  EXPECT_TRUE(checked.IsClosed());
  EXPECT_TRUE(report.IsClosed());
  EXPECT_EQ(checked.GetEulerCharacteristic(), 2);
  EXPECT_EQ(report.vertexCount, checked.vertexCount);
  EXPECT_EQ(report.triangleCount, checked.triangleCount);
  EXPECT_EQ(report.edgeCount, checked.edgeCount);
  EXPECT_EQ(checked.unusedVertexCount, 0);
  EXPECT_LT(decimated->GetTriangleCount(), raw->GetTriangleCount() / 3);
  ZelPolyMeshMassProperties mass;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*decimated, mass), S_OK);
  EXPECT_NEAR(mass.volume / (4.0 / 3.0 * ZelPI), 1.0, 0.01);
  // Points are single precision until the mesh is set: a few units in their last place.
  EXPECT_LE(BruteForceDeviation(*decimated, *raw), tolerance + 1e-6);
  EXPECT_LE(BruteForceDeviation(*raw, *decimated), tolerance + 1e-6);
}

// Values in [-1, 1] hashed from each point's coordinates: a field full of saddles on cell
// faces, whose surface pinches.
class NoiseField : public PointField {
 public:
  double At(double x, double y, double z) const override {
    uint64_t h = 1469598103934665603ull;
    for (double c : {x, y, z}) {
      const float f = static_cast<float>(c);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
    }
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  }
};

// A pinched surface cannot go by tiles: the road meshes it whole, and the whole-mesh
// decimation leaves a mesh that is not closed as it is; the report is the checker's.
TEST(TiledRoad, APinchedSurfaceTakesTheWholeMeshRoad) {
  const NoiseField noise;
  auto rawGrid = RenderedGrid(Kind::Sparse, CubeBox(0.5), 0.1, noise);
  auto grid = RenderedGrid(Kind::Sparse, CubeBox(0.5), 0.1, noise);
  ASSERT_TRUE(rawGrid && grid);
  const ZelTolerance modelTolerance;
  auto raw = NewMesh(), road = NewMesh();
  ZelPolyMeshCheckReport rawReport, report, checked;
  ASSERT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, modelTolerance, 0.0, *rawGrid, *raw, 0.0,
                                                            &rawReport),
            S_OK);
  ASSERT_FALSE(rawReport.IsClosed());
  ASSERT_GT(rawReport.nonManifoldEdgeCount, 0);
  ASSERT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, modelTolerance, 0.0, *grid, *road, 0.01, &report),
            S_OK);
  EXPECT_TRUE(CanonicalTriangles(*road) == CanonicalTriangles(*raw));
  ASSERT_EQ(ZelPolyMeshChecker::Run(*road, checked), S_OK);
  EXPECT_EQ(report.nonManifoldEdgeCount, checked.nonManifoldEdgeCount);
  EXPECT_EQ(report.triangleCount, checked.triangleCount);
  EXPECT_FALSE(report.IsClosed());
}

}  // namespace
