#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "GridTestFields.h"
#include "SFDagFromExpression.h"
#include "ZelStatusCodes.h"
#include "ZelTestCapture.h"

using namespace gridtest;

namespace {

struct FrameCase {
  const char* name;
  ZelMathBox box;
  double step;
  int counts[3];
  ZelMathPoint origin;
};

// ceil(extent / step) + 1 points per axis, centred on the box.
const FrameCase kFrames[] = {
    {"WholeSteps", ZelMathBox(0, 1, 0, 2, 0, 0.5), 0.1, {11, 21, 6}, {0, 0, 0}},
    {"RoundedUp", ZelMathBox(0, 1.05, 0, 1, 0, 1), 0.1, {12, 11, 11}, {-0.025, 0, 0}},
    {"FlatBox", ZelMathBox(-1, 1, 3, 3, -1, 1), 0.5, {5, 1, 5}, {-1, 3, -1}},
    {"RoundingNoise", ZelMathBox(0, 0.3 + 1e-15, 0, 0.3, 0, 0.3), 0.1, {4, 4, 4}, {0, 0, 0}},
};

class GridFromBoxCase : public ::testing::TestWithParam<FrameCase> {};

TEST_P(GridFromBoxCase, CoversTheBoxSymmetrically) {
  const FrameCase& c = GetParam();
  SF::ScalarGridFloatVec grid;
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(c.box, c.step, 0.5 * c.box.Diagonal(), grid), S_OK);
  EXPECT_EQ(grid.GetNx(), c.counts[0]);
  EXPECT_EQ(grid.GetNy(), c.counts[1]);
  EXPECT_EQ(grid.GetNz(), c.counts[2]);
  EXPECT_NEAR(grid.GetOrigin().DistanceTo(c.origin), 0.0, 1e-12);
  const ZelMathBox spanned = SF::PolyBodyHelpers::BoxFromGrid(grid);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_LE(spanned.Low()[axis], c.box.Low()[axis] + 1e-12);
    EXPECT_GE(spanned.High()[axis], c.box.High()[axis] - 1e-12);
    EXPECT_NEAR(spanned.Center()[axis], c.box.Center()[axis], 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, GridFromBoxCase, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridFromBox, RefusesBadBoxesAndSteps) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const ZelMathBox unit(0, 1, 0, 1, 0, 1);
  const struct {
    ZelMathBox box;
    double step;
    HRESULT expected;
  } cases[] = {
      {ZelMathBox(), 0.1, E_INVALIDARG},           {ZelMathBox(0, inf, 0, 1, 0, 1), 0.1, E_INVALIDARG},
      {unit, 0.0, E_INVALIDARG},                   {unit, -0.1, E_INVALIDARG},
      {unit, nan, E_INVALIDARG},                   {unit, inf, E_INVALIDARG},
      {ZelMathBox(0, 1e3, 0, 1, 0, 1), 1e-6, E_OUTOFMEMORY},
  };
  for (const auto& c : cases) {
    SF::ScalarGridFloatVec grid;
    EXPECT_EQ(SF::PolyBodyHelpers::GridFromBox(c.box, c.step, 1.0, grid), c.expected) << c.step;
    EXPECT_FALSE(grid.HasFrame());
  }
  EXPECT_TRUE(SF::PolyBodyHelpers::BoxFromGrid(SF::ScalarGridFloatVec()).IsEmpty());
}

TEST(ResizeGridScalarField, SizesEachKindAndRefusesTheOthers) {
  const ZelMathBox box(0, 1, 0, 1, 0, 1);
  SF::ScalarGridFloatVec dense;
  SF::ScalarGridSSVG sparse;
  SF::ScalarGrid frameOnly;
  const auto pool = SF::PolyBodyHelpersGrid::createThreadPool();
  EXPECT_EQ(SF::PolyBodyHelpers::ResizeGridScalarField(dense), E_INVALIDARG);  // no frame yet
  for (SF::ScalarGrid* grid : {static_cast<SF::ScalarGrid*>(&dense), static_cast<SF::ScalarGrid*>(&sparse), &frameOnly})
    ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(box, 0.25, 0.5, *grid), S_OK);
  EXPECT_EQ(SF::PolyBodyHelpers::ResizeGridScalarField(sparse), E_INVALIDARG);
  EXPECT_EQ(SF::PolyBodyHelpers::ResizeGridScalarField(frameOnly), E_INVALIDARG);
  EXPECT_EQ(SF::PolyBodyHelpersGrid::ResizeGridScalarField(dense, pool), E_INVALIDARG);
  EXPECT_EQ(SF::PolyBodyHelpersGrid::ResizeGridScalarField(frameOnly, pool), E_INVALIDARG);

  ASSERT_EQ(SF::PolyBodyHelpers::ResizeGridScalarField(dense), S_OK);
  ASSERT_EQ(SF::PolyBodyHelpersGrid::ResizeGridScalarField(sparse, pool), S_OK);
  EXPECT_EQ(dense.Values().size(), 125u);
  for (const SF::ScalarGrid* grid : {static_cast<SF::ScalarGrid*>(&dense), static_cast<SF::ScalarGrid*>(&sparse)}) {
    EXPECT_TRUE(grid->HasValues());
    EXPECT_EQ(grid->GetValue(2, 2, 2), SF::ScalarGrid::kFarValue);   // not rendered yet: outside
    EXPECT_EQ(grid->GetValue(-1, 0, 0), SF::ScalarGrid::kFarValue);  // outside the frame
  }
  EXPECT_EQ(sparse.GetThreadPool(), pool);
  // A new frame needs new storage.
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(box, 0.5, 0.5, dense), S_OK);
  EXPECT_FALSE(dense.HasValues());
}

TEST(ResizeGridScalarField, RefusesGridsAboveTheCapWithoutAllocating) {
  const ZelMathBox box(0, 1, 0, 1, 0, 1);
  SF::ScalarGridFloatVec dense;
  SF::ScalarGridSSVG sparse;
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(box, 1.0 / 1400, 0.5, dense), S_OK);  // 1401^3 > 2^31 points
  EXPECT_EQ(SF::PolyBodyHelpers::ResizeGridScalarField(dense), E_OUTOFMEMORY);
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(box, 1.0 / 6000, 0.5, sparse), S_OK);  // 6001^3 > 2^37 points
  EXPECT_EQ(SF::PolyBodyHelpersGrid::ResizeGridScalarField(sparse, nullptr), E_OUTOFMEMORY);
}

TEST(ScalarGridRender, DenseValuesAreTheFieldAtTheGridPoints) {
  const SphereField sphere(0.7, {0.1, -0.2, 0.3});
  auto grid = RenderedGrid(Kind::Dense, CubeBox(1.0), 0.1, sphere);
  ASSERT_TRUE(grid);
  const auto& dense = static_cast<const SF::ScalarGridFloatVec&>(*grid);
  for (int k = 0; k < dense.GetNz(); ++k)
    for (int j = 0; j < dense.GetNy(); ++j)
      for (int i = 0; i < dense.GetNx(); ++i) {
        const ZelMathPoint p = dense.GetPoint(i, j, k);
        ASSERT_NEAR(dense.Values()[(static_cast<size_t>(k) * dense.GetNy() + j) * dense.GetNx() + i],
                    sphere.At(p.x, p.y, p.z), 1e-5);
      }
}

// Rendering on one thread and on many gives the same values.
TEST(ScalarGridRender, ThreadCountDoesNotChangeTheValues) {
  const GyroidSheetInBoxField gyroid(2.0, 0.3, 1.0);
  for (Kind kind : {Kind::Dense, Kind::Sparse}) {
    auto a = MakeGrid(kind), b = MakeGrid(kind);
    for (auto* grid : {a.get(), b.get()}) {
      ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(CubeBox(1.1), 0.05, 1.0, *grid), S_OK);
      ASSERT_EQ(SizeGrid(*grid, kind), S_OK);
    }
    const qeo::geometry::ThreadPoolBase one(1);
    ASSERT_EQ(one.GetThreadCount(), 1);
    ASSERT_EQ(SF::ScalarGridRender::Render(*a, gyroid, 0.0f, &one), S_OK);
    ASSERT_EQ(SF::ScalarGridRender::Render(*b, gyroid), S_OK);
    for (int k = 0; k < a->GetNz(); ++k)
      for (int j = 0; j < a->GetNy(); ++j)
        for (int i = 0; i < a->GetNx(); ++i) ASSERT_EQ(a->GetValue(i, j, k), b->GetValue(i, j, k)) << KindName(kind);
  }
}

TEST(ScalarGridRender, RefusesGridsWithoutStorage) {
  const SphereField sphere(1.0);
  SF::ScalarGridFloatVec dense;
  SF::ScalarGridSSVG sparse;
  EXPECT_EQ(SF::ScalarGridRender::Render(dense, sphere), E_INVALIDARG);
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(CubeBox(1.0), 0.5, 1.0, sparse), S_OK);
  EXPECT_EQ(SF::ScalarGridRender::Render(sparse, sphere), E_INVALIDARG);
  auto mesh = NewMesh();
  EXPECT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, ZelTolerance(), 0.0, sparse, *mesh, 0.0),
            E_INVALIDARG);
}

// A field without a gradient bound is evaluated everywhere; a pruned grid refuses to be
// meshed at another level than the one it was pruned for.
TEST(ScalarGridRender, PruningNeedsABoundAndHoldsForItsIsoValue) {
  struct Unbounded : SphereField {
    Unbounded() : SphereField(1.0) {}
    double GetLipschitzBound() const override { return std::numeric_limits<double>::infinity(); }
  } unbounded;
  SF::ScalarGridRenderStats stats;
  auto grid = RenderedGrid(Kind::Sparse, CubeBox(2.0), 0.1, unbounded, &stats);
  ASSERT_TRUE(grid);
  EXPECT_EQ(stats.evaluatedPoints, grid->GetPointCount());
  auto mesh = NewMesh();
  EXPECT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, ZelTolerance(), 0.25, *grid, *mesh, 0.0), S_OK);

  const SphereField sphere(1.0);
  grid = RenderedGrid(Kind::Sparse, CubeBox(2.0), 0.1, sphere, &stats);
  ASSERT_TRUE(grid);
  EXPECT_LT(stats.evaluatedPoints, grid->GetPointCount() / 2);
  EXPECT_EQ(SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, ZelTolerance(), 0.25, *grid, *mesh, 0.0),
            E_INVALIDARG);
}

}  // namespace

namespace {

// A semi-sparse grid rendered again (its leaves taken for the new rendering) holds the
// values of a grid rendered once, whichever field it held before.
TEST(ScalarGridRender, RenderingAgainGivesTheValuesOfANewGrid) {
  const GyroidSolidField gyroid(2.0);
  const SphereField large(1.9), small(0.3, {0.5, 0.5, 0.5});
  const SF::ScalarGridField* before[] = {&large, &small, &gyroid};
  for (const SF::ScalarGridField* first : before) {
    auto again = RenderedGrid(Kind::Sparse, CubeBox(2.0), 0.05, *first);
    auto fresh = RenderedGrid(Kind::Sparse, CubeBox(2.0), 0.05, gyroid);
    ASSERT_TRUE(again && fresh);
    ASSERT_EQ(SF::ScalarGridRender::Render(*again, gyroid), S_OK);
    for (int k = 0; k < fresh->GetNz(); ++k)
      for (int j = 0; j < fresh->GetNy(); ++j)
        for (int i = 0; i < fresh->GetNx(); ++i)
          ASSERT_EQ(again->GetValue(i, j, k), fresh->GetValue(i, j, k)) << i << " " << j << " " << k;
    // Beyond the lattice the leaves hold no value of the earlier field.
    EXPECT_EQ(again->GetValue(fresh->GetNx(), 0, 0), SF::ScalarGrid::kFarValue);
  }
}

}  // namespace

// A frame whose point count does not fit in 64 bits (2^22 x 2^21 x 2^21 wraps to 0) is
// refused by every maker of grid storage, never taken for an empty or a small grid.
TEST(GridFrameOverflow, AFrameWhosePointCountWrapsIsRefusedEverywhere) {
  SF::ScalarGridFloatVec dense;
  dense.SetFrame(ZelMathPoint(0, 0, 0), 1.0, 1 << 22, 1 << 21, 1 << 21);
  EXPECT_EQ(dense.GetPointCount(), SF::ScalarGrid::kPointCountOverflow);
  EXPECT_FALSE(dense.HasFrame());
  zeltest::StdoutCapture capture;
  EXPECT_LT(SF::PolyBodyHelpers::ResizeGridScalarField(dense), 0);
  SF::ScalarGridSSVG sparse;
  sparse.SetFrame(ZelMathPoint(0, 0, 0), 1.0, 1 << 22, 1 << 21, 1 << 21);
  EXPECT_LT(SF::PolyBodyHelpersGrid::ResizeGridScalarField(sparse, nullptr), 0);
  SF::ScalarGridFloatVec fromBox;
  EXPECT_LT(SF::PolyBodyHelpers::GridFromBox(ZelMathBox(0, (1 << 22) - 1, 0, (1 << 21) - 1, 0, (1 << 21) - 1), 1.0,
                                             -1.0, fromBox),
            0);
  capture.Text();
  EXPECT_FALSE(fromBox.HasFrame());
}

// ---------------------------------------------------------------------------------------
// Reference frame of a graph (progressive mode)

namespace {

struct RefBoxCase {
  const char* text;  // null: no graph
  int depth;
  double step;                  // the finest cells' side
  ZelMathBox surface;           // where the zero set lies (empty: the grid's whole box)
};

// The reference box holds the surface's own box and lies within a few finest cells of
// it; over the grid [0,10]^3 of step 0.5.
TEST(RefBoxFromDAG, HoldsTheSurfaceWithinAFewCellsOfIt) {
  SF::ScalarGridFloatVec grid;
  ASSERT_EQ(S_OK, SF::PolyBodyHelpers::GridFromBox(ZelMathBox(0, 10, 0, 10, 0, 10), 0.5, 5.0, grid));
  const ZelMathBox whole = SF::PolyBodyHelpers::BoxFromGrid(grid);
  const RefBoxCase cases[] = {
      {"- r + + q - X f5 q - Y f5 q - Z f5 f1 ", 6, 10.0 / 64, ZelMathBox(4, 6, 4, 6, 4, 6)},
      {"- r + + q - X f5 q - Y f5 q - Z f5 f1 ", 0, 10.0 / 32, ZelMathBox(4, 6, 4, 6, 4, 6)},  // cells <= 0.5
      {"- X f2.3 ", 8, 10.0 / 256, ZelMathBox(2.3, 2.3, 0, 10, 0, 10)},
      {"f1 ", 6, 10.0 / 64, ZelMathBox()},  // no surface: the whole box
      {nullptr, 3, 10.0 / 8, ZelMathBox()},
  };
  for (const RefBoxCase& c : cases) {
    const auto dag = c.text ? SF::SFDagFromExpression::BuildFromExpression(c.text, nullptr) : nullptr;
    ZelMathBox box;
    double step = 0.0;
    const HRESULT hr = SF::PolyBodyHelpers::RefBoxFromDAG(nullptr, ZelTolerance(), 0.0, grid, SF::SFSWContext(), dag,
                                                          c.depth, box, step);
    const char* name = c.text ? c.text : "no graph";
    EXPECT_EQ(c.surface.IsEmpty() ? S_FALSE : S_OK, hr) << name;
    EXPECT_DOUBLE_EQ(c.step, step) << name;
    const ZelMathBox& want = c.surface.IsEmpty() ? whole : c.surface;
    const double slack = c.surface.IsEmpty() ? 0.0 : 4.0 * c.step;
    for (int k = 0; k < 3; ++k) {
      const double lo = std::max(want.Low()[k] - slack, whole.Low()[k]);
      const double hi = std::min(want.High()[k] + slack, whole.High()[k]);
      EXPECT_LE(box.Low()[k], want.Low()[k]) << name << " axis " << k;
      EXPECT_GE(box.High()[k], want.High()[k]) << name << " axis " << k;
      EXPECT_GE(box.Low()[k], lo) << name << " axis " << k;
      EXPECT_LE(box.High()[k], hi) << name << " axis " << k;
    }
  }
  ZelMathBox box;
  double step = 0.0;
  zeltest::Captured([&] {
    EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::RefBoxFromDAG(nullptr, ZelTolerance(), 0.0, grid, SF::SFSWContext(),
                                                               nullptr, 21, box, step));
    EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::RefBoxFromDAG(nullptr, ZelTolerance(), 0.0, SF::ScalarGridFloatVec(),
                                                               SF::SFSWContext(), nullptr, 4, box, step));
  });
}

}  // namespace
