#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include "GridTestFields.h"
#include "SFDagFromExpression.h"
#include "SFDagIntervalEvaluator.h"
#include "SFEvaluator.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelVDBIsoSurface.h"

using namespace gridtest;

namespace {

constexpr int kAnyEuler = INT_MIN;

struct ShapeCase {
  const char* name;
  std::function<std::unique_ptr<PointField>()> field;
  ZelMathBox box;
  double step;
  double volume;          // analytic, 0 when not known
  double volumeTolerance; // relative
  int euler;
  bool prunes;  // the bound allows pruning at this step
};

const ShapeCase kShapes[] = {
    {"Sphere", [] { return std::make_unique<SphereField>(1.0); }, CubeBox(1.3), 0.05, 4.0 / 3.0 * ZelPI, 0.01, 2, true},
    {"Torus", [] { return std::make_unique<TorusField>(2.0, 0.5); }, ZelMathBox(-2.8, 2.8, -2.8, 2.8, -0.8, 0.8), 0.04,
     2.0 * ZelPI * ZelPI * 2.0 * 0.25, 0.01, 0, true},
    // A sheet of period 5 and thickness 0.5 in a 10 mm box, the grid one step wider.
    {"GyroidSheetInBox", [] { return std::make_unique<GyroidSheetInBoxField>(5.0, 0.5, 5.0); }, CubeBox(5.1), 0.1, 0.0,
     0.0, kAnyEuler, true},
    // The unbounded solid g < 0 cut by the grid: g(-p) = -g(p), so it fills half of the
    // grid's cell box (the points' box grown by half a step), whose side is 8.1.
    {"GyroidSolidCutByGrid", [] { return std::make_unique<GyroidSolidField>(4.0); }, CubeBox(4.0), 0.1,
     0.5 * 8.1 * 8.1 * 8.1, 0.01, kAnyEuler, false},
};

bool HasDuplicatePoints(const ZelIPolyMesh& iMesh) {
  std::vector<ZelMathPoint> points = iMesh.GetPoints();
  auto key = [](const ZelMathPoint& p) { return std::tie(p.x, p.y, p.z); };
  std::sort(points.begin(), points.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return std::adjacent_find(points.begin(), points.end()) != points.end();
}

class IsoSurfaceOfShape : public ::testing::TestWithParam<std::tuple<int, Kind>> {};

TEST_P(IsoSurfaceOfShape, IsClosedOrientedAndMeasuresTheShape) {
  const ShapeCase& shape = kShapes[std::get<0>(GetParam())];
  const Kind kind = std::get<1>(GetParam());
  const auto field = shape.field();
  const auto mesh = MeshOf(kind, shape.box, shape.step, *field);
  ASSERT_TRUE(mesh);
  ASSERT_GT(mesh->GetTriangleCount(), 0);

  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, report), S_OK);
  EXPECT_TRUE(report.IsClosed()) << "boundary " << report.boundaryEdgeCount << " non-manifold "
                                 << report.nonManifoldEdgeCount << " misoriented " << report.misorientedEdgeCount;
  EXPECT_EQ(report.unusedVertexCount, 0);
  EXPECT_FALSE(HasDuplicatePoints(*mesh));
  if (shape.euler != kAnyEuler) {
    EXPECT_EQ(report.GetEulerCharacteristic(), shape.euler);
  }

  ZelPolyMeshMassProperties properties;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, properties), S_OK);  // positive volume: outward
  if (shape.volume > 0.0) {
    EXPECT_NEAR(properties.volume / shape.volume, 1.0, shape.volumeTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, IsoSurfaceOfShape,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kShapes))),
                                            ::testing::Values(Kind::Dense, Kind::Sparse)),
                         [](const auto& info) {
                           return std::string(kShapes[std::get<0>(info.param)].name) +
                                  KindName(std::get<1>(info.param));
                         });

class DenseAndSparse : public ::testing::TestWithParam<int> {};

// Pruning evaluates fewer points and still gives the dense grid's very surface.
TEST_P(DenseAndSparse, GiveTheSameSurface) {
  const ShapeCase& shape = kShapes[GetParam()];
  const auto field = shape.field();
  SF::ScalarGridRenderStats denseStats, sparseStats;
  auto dense = RenderedGrid(Kind::Dense, shape.box, shape.step, *field, &denseStats);
  auto sparse = RenderedGrid(Kind::Sparse, shape.box, shape.step, *field, &sparseStats);
  ASSERT_TRUE(dense && sparse);
  EXPECT_EQ(denseStats.evaluatedPoints, dense->GetPointCount());
  if (shape.prunes) {
    EXPECT_LT(sparseStats.evaluatedPoints, denseStats.evaluatedPoints);
  }

  // Every point the sparse grid evaluated has the dense value; the others keep its sign.
  for (int k = 0; k < dense->GetNz(); k += 3)
    for (int j = 0; j < dense->GetNy(); j += 2)
      for (int i = 0; i < dense->GetNx(); ++i) {
        const float d = dense->GetValue(i, j, k), s = sparse->GetValue(i, j, k);
        if (std::abs(s) < 0.5f * SF::ScalarGrid::kFarValue) {
          ASSERT_EQ(d, s) << i << " " << j << " " << k;
        } else {
          ASSERT_EQ(d < 0.0f, s < 0.0f) << i << " " << j << " " << k;
        }
      }

  const ZelTolerance tolerance;
  auto denseMesh = NewMesh(), sparseMesh = NewMesh();
  ASSERT_EQ(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *dense, *denseMesh, 0.0), S_OK);
  ASSERT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, tolerance, 0.0, *sparse, *sparseMesh, 0.0), S_OK);
  ASSERT_EQ(denseMesh->GetTriangleCount(), sparseMesh->GetTriangleCount());
  ASSERT_EQ(denseMesh->GetVertexCount(), sparseMesh->GetVertexCount());
  ZelPolyMeshMassProperties a, b;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*denseMesh, a), S_OK);
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*sparseMesh, b), S_OK);
  EXPECT_NEAR(a.volume, b.volume, 1e-9 * a.volume);
  EXPECT_NEAR(a.area, b.area, 1e-9 * a.area);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DenseAndSparse, ::testing::Range(0, static_cast<int>(std::size(kShapes))),
                         [](const auto& info) { return std::string(kShapes[info.param].name); });

// The engine's gyroid sheet (period 4.8, wall 0.5), pruned by its interval enclosures.
class EngineSheetField : public SF::ScalarGridField {
 public:
  EngineSheetField() {
    const auto root = SF::SFDagFromExpression::BuildFromExpression(
        "O 0.25 a + + * s * f1.3 X c * f1.3 Y * s * f1.3 Y c * f1.3 Z * s * f1.3 Z c * f1.3 X ", nullptr,
        SF::ResolutionModeFull);
    _tape = SF::SFEvaluator::Compile(root);
    _intervals = SF::SFDagIntervalEvaluator::ForTape(*_tape);
  }
  void EvaluateBlock(const float* iXYZ, size_t iCount, float* oValues) const override {
    std::vector<float> x(iCount), y(iCount), z(iCount);
    for (size_t i = 0; i < iCount; ++i) {
      x[i] = iXYZ[3 * i];
      y[i] = iXYZ[3 * i + 1];
      z[i] = iXYZ[3 * i + 2];
    }
    _tape->EvaluateBlock(iCount, x.data(), y.data(), z.data(), oValues, *_tape->NewContext());
  }
  bool HasBoxEnclosure() const override { return true; }
  bool EncloseBox(const double iLow[3], const double iHigh[3], double& oLow, double& oHigh) const override {
    const SF::SFInterval r = _intervals->Evaluate({iLow[0], iLow[1], iLow[2]}, {iHigh[0], iHigh[1], iHigh[2]});
    oLow = r.lo;
    oHigh = r.hi;
    return !r.mayBeNaN;
  }

 private:
  std::shared_ptr<const SF::SFEvaluator> _tape;
  std::shared_ptr<const SF::SFDagIntervalEvaluator> _intervals;
};

// The sparse render leaves out every 8^3 block whose own enclosure, over its points and
// their neighbours, is one-signed: blocks are counted one by one against the render's.
TEST(SparseRender, PrunesEveryBlockItsEnclosureProves) {
  const EngineSheetField field;
  SF::ScalarGridRenderStats stats;
  const auto grid = RenderedGrid(Kind::Sparse, ZelMathBox(0.0, 2.5, 0.0, 2.5, 0.0, 2.5), 0.05, field, &stats);
  ASSERT_TRUE(grid);
  const int n[3] = {grid->GetNx(), grid->GetNy(), grid->GetNz()};
  const ZelMathPoint o = grid->GetOrigin();
  const double origin[3] = {o.x, o.y, o.z}, h = grid->GetStep();
  uint64_t provable = 0, blocks = 0;
  for (int bk = 0; bk * 8 < n[2]; ++bk)
    for (int bj = 0; bj * 8 < n[1]; ++bj)
      for (int bi = 0; bi * 8 < n[0]; ++bi) {
        const int c[3] = {8 * bi, 8 * bj, 8 * bk};
        double lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
          lo[a] = static_cast<float>(origin[a] + h * std::max(0, c[a] - 1));
          hi[a] = static_cast<float>(origin[a] + h * std::min(n[a] - 1, c[a] + 8));
        }
        double low = 0.0, high = 0.0;
        ++blocks;
        if (field.EncloseBox(lo, hi, low, high) && (low >= 0.0 || high < 0.0)) ++provable;
      }
  EXPECT_EQ(blocks, stats.blockCount);
  ASSERT_GT(provable, 10u);
  EXPECT_GE(stats.prunedBlockCount, provable);
  EXPECT_LT(stats.evaluatedPoints, grid->GetPointCount());
}

// A sphere cut in half by the grid is closed at the grid's border: the cap lies half a
// step beyond the outer points.
TEST(IsoSurfaceAtTheBorder, ClosesHalfAStepBeyondTheOuterPoints) {
  const SphereField sphere(1.0);
  for (Kind kind : {Kind::Dense, Kind::Sparse}) {
    const ZelMathBox box(-1.2, 0.0, -1.2, 1.2, -1.2, 1.2);
    const auto mesh = MeshOf(kind, box, 0.05, sphere);
    ASSERT_TRUE(mesh);
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, report), S_OK);
    EXPECT_TRUE(report.IsClosed());
    EXPECT_EQ(report.GetEulerCharacteristic(), 2);
    double xmax = -1e9;
    for (const auto& p : mesh->GetPoints()) xmax = std::max(xmax, p.x);
    EXPECT_NEAR(xmax, 0.025, 1e-6) << KindName(kind);
    // The cap sits at x = 0.025: a spherical cap of height 1.025 of the unit sphere.
    const double h = 1.025;
    ZelPolyMeshMassProperties properties;
    ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, properties), S_OK);
    EXPECT_NEAR(properties.volume, ZelPI * h * h * (3.0 - h) / 3.0, 0.01 * properties.volume) << KindName(kind);
  }
}

// Meshing leaves the grid's values (but for those moved off the iso value by a
// thousandth of a step), and meshing again gives the same triangles.
TEST(IsoSurfaceOfAGrid, LeavesTheGridsValuesAndMeshesTheSameAgain) {
  const GyroidSheetInBoxField sheet(2.0, 0.3, 1.5);
  for (Kind kind : {Kind::Dense, Kind::Sparse}) {
    auto grid = RenderedGrid(kind, CubeBox(1.6), 0.05, sheet);
    ASSERT_TRUE(grid);
    std::vector<float> values;
    for (int k = 0; k < grid->GetNz(); ++k)
      for (int j = 0; j < grid->GetNy(); ++j)
        for (int i = 0; i < grid->GetNx(); ++i) values.push_back(grid->GetValue(i, j, k));
    const ZelTolerance tolerance;
    auto first = NewMesh(), second = NewMesh();
    ASSERT_EQ(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *grid, *first, 0.0), S_OK);
    size_t v = 0;
    for (int k = 0; k < grid->GetNz(); ++k)
      for (int j = 0; j < grid->GetNy(); ++j)
        for (int i = 0; i < grid->GetNx(); ++i, ++v) {
          if (std::abs(values[v]) < 1e-4f) continue;
          ASSERT_EQ(grid->GetValue(i, j, k), values[v]) << KindName(kind) << " " << i << " " << j << " " << k;
        }
    ASSERT_EQ(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *grid, *second, 0.0), S_OK);
    ASSERT_GT(first->GetTriangleCount(), 0);
    EXPECT_TRUE(CanonicalTriangles(*first) == CanonicalTriangles(*second)) << KindName(kind);
  }
}

struct FineCase {
  const char* name;
  std::function<std::unique_ptr<PointField>()> field;
  ZelMathBox box;
  double step, volume;
  int euler;
};

class FineStep : public ::testing::TestWithParam<std::tuple<FineCase, Kind>> {};

// At a fine step the mesh volume is within 0.5 % of the analytic one.
TEST_P(FineStep, VolumeIsWithinHalfAPercent) {
  const FineCase& c = std::get<0>(GetParam());
  const auto field = c.field();
  const auto mesh = MeshOf(std::get<1>(GetParam()), c.box, c.step, *field);
  ASSERT_TRUE(mesh);
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, report), S_OK);
  EXPECT_TRUE(report.IsClosed());
  EXPECT_EQ(report.GetEulerCharacteristic(), c.euler);
  ZelPolyMeshMassProperties properties;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, properties), S_OK);
  EXPECT_NEAR(properties.volume / c.volume, 1.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FineStep,
    ::testing::Combine(
        ::testing::Values(FineCase{"Sphere", [] { return std::make_unique<SphereField>(1.0); }, CubeBox(1.1), 0.02,
                                   4.0 / 3.0 * ZelPI, 2},
                          FineCase{"Torus", [] { return std::make_unique<TorusField>(2.0, 0.5); },
                                   ZelMathBox(-2.6, 2.6, -2.6, 2.6, -0.6, 0.6), 0.02, ZelPI * ZelPI, 0}),
        ::testing::Values(Kind::Dense, Kind::Sparse)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + KindName(std::get<1>(info.param)); });

// A lattice longer than one top node of the tree (4096 points) on an axis: both routes
// give one closed tube of the cylinder's volume, the ends half a step beyond the outer
// points.
TEST(IsoSurfaceOfALongLattice, IsOneClosedTubeAcrossTheTreesTopNodes) {
  int n[3];
  n[0] = 4300;
  n[1] = n[2] = 20;
  const double radius = 8.5, centre = 9.5;
  std::vector<float> values(static_cast<size_t>(n[0]) * n[1] * n[2]);
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i)
        values[(static_cast<size_t>(k) * n[1] + j) * n[0] + i] =
            static_cast<float>(std::hypot(j - centre, k - centre) - radius);
  const ZelMathPoint origin(0.0, 0.0, 0.0);
  auto dense = NewMesh(), tree = NewMesh();
  ZelPolyMeshCheckReport denseReport, treeReport;
  ASSERT_EQ(qeo::geometry::MeshDenseLattice(values.data(), n, 1.0, origin, 0.0f, SF::ScalarGrid::kFarValue, nullptr,
                                            *dense, &denseReport),
            S_OK);
  openvdb::FloatGrid::Ptr grid;
  ASSERT_EQ(qeo::geometry::BuildVDBFromDense(values.data(), n, 1.0, origin, 0.0f, SF::ScalarGrid::kFarValue, nullptr,
                                             grid),
            S_OK);
  ASSERT_EQ(qeo::geometry::MeshLatticeGrid(*grid, n, 0.0f, nullptr, *tree, &treeReport), S_OK);
  for (const auto* mesh : {dense.get(), tree.get()}) ExpectClosedBallOfVolume(*mesh, ZelPI * radius * radius * n[0]);
  EXPECT_TRUE(denseReport.IsClosed() && treeReport.IsClosed());
  EXPECT_TRUE(CanonicalTriangles(*dense) == CanonicalTriangles(*tree));
}

// Small lattices of random values, many with saddles on cell faces: the mesher's own
// report is the checker's, the dense and the tree route give the same mesh, and every
// mesh the mesher calls closed is closed; the others only pinch (edges of four triangles).
TEST(IsoSurfaceOfRandomLattices, ReportsWhatTheCheckerFinds) {
  auto same = [](const ZelPolyMeshCheckReport& a, const ZelPolyMeshCheckReport& b) {
    return a.vertexCount == b.vertexCount && a.unusedVertexCount == b.unusedVertexCount &&
           a.triangleCount == b.triangleCount && a.edgeCount == b.edgeCount &&
           a.boundaryEdgeCount == b.boundaryEdgeCount && a.nonManifoldEdgeCount == b.nonManifoldEdgeCount &&
           a.misorientedEdgeCount == b.misorientedEdgeCount && a.degenerateTriangleCount == b.degenerateTriangleCount;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  int closed = 0, pinched = 0;
  for (int run = 0; run < 300; ++run) {
    const int n[3] = {3 + run % 5, 4 + run % 3, 3 + run % 7};
    std::vector<float> values(static_cast<size_t>(n[0]) * n[1] * n[2]);
    for (float& v : values) v = value(random);
    const ZelMathPoint origin(0.5, -1.0, 2.0);
    auto dense = NewMesh(), tree = NewMesh();
    ZelPolyMeshCheckReport denseReport, treeReport, checked;
    ASSERT_EQ(qeo::geometry::MeshDenseLattice(values.data(), n, 0.25, origin, 0.0f, SF::ScalarGrid::kFarValue,
                                              nullptr, *dense, &denseReport),
              S_OK);
    openvdb::FloatGrid::Ptr grid;
    ASSERT_EQ(qeo::geometry::BuildVDBFromDense(values.data(), n, 0.25, origin, 0.0f, SF::ScalarGrid::kFarValue,
                                               nullptr, grid),
              S_OK);
    ASSERT_EQ(qeo::geometry::MeshLatticeGrid(*grid, n, 0.0f, nullptr, *tree, &treeReport), S_OK);
    ASSERT_EQ(ZelPolyMeshChecker::Run(*dense, checked), S_OK);
    ASSERT_TRUE(same(denseReport, checked)) << run;
    ASSERT_TRUE(same(treeReport, checked)) << run;
    ASSERT_TRUE(CanonicalTriangles(*dense) == CanonicalTriangles(*tree)) << run;
    EXPECT_EQ(checked.boundaryEdgeCount + checked.misorientedEdgeCount + checked.degenerateTriangleCount, 0) << run;
    EXPECT_EQ(checked.unusedVertexCount, 0) << run;
    (checked.IsClosed() ? closed : pinched) += 1;
  }
  EXPECT_GT(closed, 0);
  EXPECT_GT(pinched, 0);
}

}  // namespace
