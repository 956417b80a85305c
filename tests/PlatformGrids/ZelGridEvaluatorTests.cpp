#include <gtest/gtest.h>
#include <cmath>
#include <ostream>
#include <string>
#include "GridTestFields.h"
#include "SFDagEvaluator.h"
#include "SFDagEvaluatorGrid.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "SFModelContext.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshMeasures.h"

using namespace gridtest;

namespace {

const std::string kSphere = "- r + + q X q Y q Z f1 ";
// The gyroid of period 2 pi / 1.3, sin(1.3 x) cos(1.3 y) + ..., in the engine's text.
const std::string kGyroid =
    "+ + * s * f1.3 X c * f1.3 Y * s * f1.3 Y c * f1.3 Z * s * f1.3 Z c * f1.3 X ";

std::shared_ptr<SF::SFDagNode> Parse(const std::string& iText) {
  return SF::SFDagFromExpression::BuildFromExpression(iText, nullptr);
}

// The graph renderers fill dense and semi-sparse grids with the engine's values.
TEST(SFDagEvaluator, RendersTheGraphOnBothGridKinds) {
  const auto root = Parse(kGyroid);
  ASSERT_TRUE(root);
  const GyroidSolidField reference(2.0 * ZelPI / 1.3);
  const SF::SFSWContext context;
  const ZelTolerance tolerance;
  for (Kind kind : {Kind::Dense, Kind::Sparse}) {
    auto grid = MakeGrid(kind);
    ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(CubeBox(3.0), 0.1, 3.0, *grid), S_OK);
    ASSERT_EQ(SizeGrid(*grid, kind), S_OK);
    SF::SFDagEvaluatorGrid evaluator(context);
    EXPECT_TRUE(evaluator.GetSSVGToNode().empty());
    const SF::SFModelContext model(SF::PolyBodyHelpers::BoxFromGrid(*grid), grid->GetStep(), context);
    ASSERT_EQ(evaluator.PrepareDAGForRendering(model, *grid, root, tolerance), S_OK);
    ASSERT_EQ(evaluator.Render(*grid, root, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr), S_OK);
    for (int k = 0; k < grid->GetNz(); k += 5)
      for (int j = 0; j < grid->GetNy(); j += 3)
        for (int i = 0; i < grid->GetNx(); ++i) {
          const ZelMathPoint p = grid->GetPoint(i, j, k);
          const double expected = reference.At(p.x, p.y, p.z) * 1.3, value = grid->GetValue(i, j, k);
          // A semi-sparse grid leaves points proven away from the surface at +-kFarValue.
          if (kind == Kind::Sparse && std::abs(value) >= 0.5 * SF::ScalarGrid::kFarValue) {
            ASSERT_EQ(value > 0.0, expected > 0.0) << i << " " << j << " " << k;
            continue;
          }
          ASSERT_NEAR(value, expected, 1e-4) << KindName(kind);
        }
    auto mesh = NewMesh();
    ASSERT_EQ(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *grid, *mesh, 0.0), S_OK);
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, report), S_OK);
    EXPECT_TRUE(report.IsClosed()) << KindName(kind);
  }
}

// sin(w x) cos(w y) + sin(w y) cos(w z) + sin(w z) cos(w x) with w = 2 pi / L.
std::string GyroidText(double iPeriod) {
  const std::string w = "f" + std::to_string(2.0 * ZelPI / iPeriod) + " ";
  return "+ + * s * " + w + "X c * " + w + "Y * s * " + w + "Y c * " + w + "Z * s * " + w + "Z c * " + w + "X ";
}

std::string BoxText(const ZelMathBox& iBox) {
  std::string text;
  EXPECT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(iBox, text), S_OK);
  return text;
}

struct EngineShape {
  const char* name;
  std::string text;
  ZelMathBox box;
  double step;
  double evaluatedShare;  // of the points, at most, on the semi-sparse grid
};

void PrintTo(const EngineShape& iShape, std::ostream* oStream) { *oStream << iShape.name; }

const EngineShape kEngineShapes[] = {
    // The sheet of thickness 0.5 as the offset of |g|, cut by a box one step inside the
    // grid. Cells this coarse all meet the offset's projection band: nothing is pruned.
    {"GyroidSheetInBox", "I O 0.25 a " + GyroidText(5.0) + BoxText(CubeBox(5.0)), CubeBox(5.1), 0.1, 1.0},
    // Beyond the band of a thin sheet the offset is bounded, and far cells are pruned.
    {"ThinGyroidSheet", "O 0.05 a " + GyroidText(5.0), CubeBox(2.5), 0.05, 0.75},
    {"GyroidSolidCutByGrid", GyroidText(5.0), CubeBox(2.5), 0.05, 0.6},
    {"Sphere", kSphere, CubeBox(2.0), 0.05, 0.2},
    {"Torus", "- r + q - r + q X q Y f2 q Z f0.5 ", ZelMathBox(-2.8, 2.8, -2.8, 2.8, -0.8, 0.8), 0.04, 0.5},
};

class EngineGraphPruning : public ::testing::TestWithParam<EngineShape> {};

// A semi-sparse grid of an engine graph evaluates fewer points and meshes to exactly
// the dense grid's triangles: no pruned point lies next to the surface.
TEST_P(EngineGraphPruning, MeshesToTheDenseGridsTriangles) {
  const EngineShape& shape = GetParam();
  const auto root = SF::SFDagFromExpression::BuildFromExpression(shape.text, nullptr, SF::ResolutionModeFull);
  ASSERT_TRUE(root);
  const SF::SFSWContext context;
  const ZelTolerance tolerance;
  std::unique_ptr<SF::ScalarGrid> grids[2];
  for (Kind kind : {Kind::Dense, Kind::Sparse}) {
    auto& grid = grids[kind == Kind::Sparse];
    grid = MakeGrid(kind);
    ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(shape.box, shape.step, 0.5 * shape.box.Diagonal(), *grid), S_OK);
    ASSERT_EQ(SizeGrid(*grid, kind), S_OK);
    SF::SFDagEvaluatorGrid evaluator(context);
    const SF::SFModelContext model(SF::PolyBodyHelpers::BoxFromGrid(*grid), grid->GetStep(), context);
    ASSERT_EQ(evaluator.PrepareDAGForRendering(model, *grid, root, tolerance), S_OK);
    ASSERT_EQ(evaluator.Render(*grid, root, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr), S_OK);
  }
  const SF::ScalarGrid& dense = *grids[0];
  const SF::ScalarGrid& sparse = *grids[1];
  uint64_t evaluated = 0;
  for (int k = 0; k < dense.GetNz(); ++k)
    for (int j = 0; j < dense.GetNy(); ++j)
      for (int i = 0; i < dense.GetNx(); ++i) {
        const float d = dense.GetValue(i, j, k), s = sparse.GetValue(i, j, k);
        if (std::abs(s) < 0.5f * SF::ScalarGrid::kFarValue) {
          ++evaluated;
          ASSERT_EQ(d, s) << i << " " << j << " " << k;
        } else {
          ASSERT_EQ(d < 0.0f, s < 0.0f) << i << " " << j << " " << k;
        }
      }
  EXPECT_LE(static_cast<double>(evaluated), shape.evaluatedShare * static_cast<double>(dense.GetPointCount()))
      << evaluated << " of " << dense.GetPointCount();

  nox::SharedPtr<ZelIPolyMesh> meshes[2] = {NewMesh(), NewMesh()};
  for (int g = 0; g < 2; ++g) {
    ASSERT_EQ(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *grids[g], *meshes[g], 0.0), S_OK);
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(*meshes[g], report), S_OK);
    EXPECT_TRUE(report.IsClosed()) << g;
  }
  ASSERT_GT(meshes[0]->GetTriangleCount(), 0);
  EXPECT_EQ(meshes[0]->GetVertexCount(), meshes[1]->GetVertexCount());
  EXPECT_TRUE(CanonicalTriangles(*meshes[0]) == CanonicalTriangles(*meshes[1]));
}

INSTANTIATE_TEST_SUITE_P(Shapes, EngineGraphPruning, ::testing::ValuesIn(kEngineShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The graph renderer's pruning does not depend on the threads it runs on.
TEST(SFDagEvaluatorGrid, ThreadCountDoesNotChangeTheValues) {
  const auto root = SF::SFDagFromExpression::BuildFromExpression("I O 0.05 a " + GyroidText(2.0) + kSphere, nullptr,
                                                                 SF::ResolutionModeFull);
  ASSERT_TRUE(root);
  const SF::SFSWContext context;
  const ZelTolerance tolerance;
  SF::ScalarGridSSVG grids[2];
  const std::shared_ptr<qeo::geometry::ThreadPoolBase> pools[2] = {std::make_shared<qeo::geometry::ThreadPoolBase>(1),
                                                                   SF::PolyBodyHelpersGrid::createThreadPool()};
  for (int g = 0; g < 2; ++g) {
    ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(CubeBox(1.5), 0.04, 1.5, grids[g]), S_OK);
    ASSERT_EQ(SF::PolyBodyHelpersGrid::ResizeGridScalarField(grids[g], pools[g]), S_OK);
    SF::SFDagEvaluatorGrid evaluator(context);
    ASSERT_EQ(evaluator.Render(grids[g], root, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr), S_OK);
  }
  int pruned = 0;
  for (int k = 0; k < grids[0].GetNz(); ++k)
    for (int j = 0; j < grids[0].GetNy(); ++j)
      for (int i = 0; i < grids[0].GetNx(); ++i) {
        ASSERT_EQ(grids[0].GetValue(i, j, k), grids[1].GetValue(i, j, k)) << i << " " << j << " " << k;
        pruned += std::abs(grids[0].GetValue(i, j, k)) >= SF::ScalarGrid::kFarValue ? 1 : 0;
      }
  EXPECT_GT(pruned, 0);
}

TEST(SFDagEvaluator, RenderFailsWithoutAGraphOrStorage) {
  const SF::SFSWContext context;
  const ZelTolerance tolerance;
  SF::SFDagEvaluator evaluator(context);
  SF::ScalarGridFloatVec grid;
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(CubeBox(1.0), 0.5, 1.0, grid), S_OK);
  EXPECT_LT(evaluator.Render(grid, Parse(kSphere), tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr), 0);
  ASSERT_EQ(SF::PolyBodyHelpers::ResizeGridScalarField(grid), S_OK);
  EXPECT_LT(evaluator.Render(grid, nullptr, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr), 0);
  // An unresolved resource has no value.
  EXPECT_LT(evaluator.Render(grid, Parse("+ f-0.5 #BPH.Cavity "), tolerance,
                             SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr),
            0);
}

TEST(MeshFromDAG, MeshesTheGraphOnTheReferenceFrame) {
  SF::ScalarGrid reference;
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(CubeBox(1.3), 0.05, 1.3, reference), S_OK);
  auto mesh = NewMesh();
  ASSERT_EQ(SF::PolyBodyHelpers::MeshFromDAG(nullptr, ZelTolerance(), 0.0, reference, SF::SFSWContext(),
                                             Parse(kSphere), 0, *mesh),
            S_OK);
  ExpectClosedBallOfVolume(*mesh, 4.0 / 3.0 * ZelPI);
  EXPECT_LT(SF::PolyBodyHelpers::MeshFromDAG(nullptr, ZelTolerance(), 0.0, SF::ScalarGrid(), SF::SFSWContext(),
                                             Parse(kSphere), 0, *mesh),
            0);
}

TEST(ComputeScalarsFromDAG, WritesTheValuesInPointOrder) {
  const auto root = Parse(kSphere);
  const SF::ScalarGrid unused;
  const double points[] = {0, 0, 0, 0.5, 0, 0, 1, 0, 0, 2, 0, 0, 0, -3, 4};
  double values[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(SF::PolyBodyHelpers::ComputeScalarsFromDAG(nullptr, ZelTolerance(), unused, SF::SFSWContext(), root, 5,
                                                       points, 5 * 8, values),
            S_OK);
  const double expected[] = {-1, -0.5, 0, 1, 4};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(values[i], expected[i], 1e-12) << i;
  EXPECT_EQ(values[5], 9.0);
  const struct {
    int count;
    size_t bytes;
    const double* points;
    double* values;
    HRESULT expected;
  } cases[] = {{5, 5 * 8 - 1, points, values, E_INVALIDARG},
               {-1, 0, points, values, E_INVALIDARG},
               {2, 16, nullptr, values, E_INVALIDARG},
               {2, 16, points, nullptr, E_INVALIDARG},
               {0, 0, nullptr, nullptr, S_OK}};
  for (const auto& c : cases)
    EXPECT_EQ(SF::PolyBodyHelpers::ComputeScalarsFromDAG(nullptr, ZelTolerance(), unused, SF::SFSWContext(), root,
                                                         c.count, c.points, c.bytes, c.values),
              c.expected)
        << c.count << " " << c.bytes;
  EXPECT_LT(SF::PolyBodyHelpers::ComputeScalarsFromDAG(nullptr, ZelTolerance(), unused, SF::SFSWContext(),
                                                       Parse("#BPH.Cavity "), 1, points, 8, values),
            0);
}

TEST(ImplicitBox, TextIsTheBoxInPrefixNotation) {
  std::string text = "unchanged";
  ASSERT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(ZelMathBox(0, 1, -2, 2, 0.25, 3), text), S_OK);
  EXPECT_EQ(text, "I I I I I - f0 X - X f1 - f-2 Y - Y f2 - f0.25 Z - Z f3 ");
  const auto root = Parse(text);
  ASSERT_TRUE(root);
  const struct {
    ZelMathPoint p;
    double value;
  } cases[] = {{{0.5, 0, 1}, -0.5}, {{0.9, 1.5, 2.9}, -0.1}, {{2, 0, 1}, 1}, {{0.5, 0, -1}, 1.25}};
  for (const auto& c : cases) {
    double v = 0.0;
    ASSERT_EQ(SF::SFEvaluate(root, c.p, v), S_OK);
    EXPECT_NEAR(v, c.value, 1e-12);
  }
  SF::ScalarGrid grid;
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(ZelMathBox(0, 1, 0, 1, 0, 0.5), 0.5, 0.5, grid), S_OK);
  ASSERT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromGrid(grid, text), S_OK);
  EXPECT_EQ(text, "I I I I I - f0 X - X f1 - f0 Y - Y f1 - f0 Z - Z f0.5 ");
  text = "unchanged";
  EXPECT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(ZelMathBox(), text), E_INVALIDARG);
  EXPECT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromGrid(SF::ScalarGrid(), text), E_INVALIDARG);
  EXPECT_EQ(text, "unchanged");
}

}  // namespace
