// The explicit-poly-body operator end to end: a gyroid infill of a box made explicit.
#include <algorithm>
#include "ZelBuildExplicitPolyBodyTestSupport.h"

using namespace explicitpb;

namespace {

// Share of its cell that a gyroid sheet of cell L and wall t fills.
double SheetFraction(double L, double t) {
  return (3.0919 * L * L * t - t * t * t / 12 * 16 * ZelPI) / (L * L * L);
}

// A gyroid sheet of cell 5 and wall 0.5 in a cube of one cell becomes one closed body
// that fills its region's share of the sheet. The cube's faces are all open faces: in
// clean-cut mode 0 the sheet keeps 0.06 L off them (L the cube's side); clean-cut mode 1
// cuts it by the cube itself.
TEST_F(ExplicitPolyBodyTest, AGyroidInfillOfABoxBecomesAClosedBodyWithItsVolumeFraction) {
  constexpr double side = 5.0, cell = 5.0, wall = 0.5;
  for (int cleanCut : {0, 1}) {
    ZelBody* infill = GyroidInfill(side, cell, wall);
    ASSERT_TRUE(infill);
    MakeOperator(infill);
    op->SetCleanCutMode(cleanCut);
    RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(0, run.code) << cleanCut << " " << run.ErrorId() << "\n" << run.out;
    ASSERT_TRUE(run.result);
    EXPECT_NE(infill, run.result);
    EXPECT_TRUE(IsClosedSolid(*run.result)) << cleanCut;
    const double h = op->GetDiscretizationStep();
    ASSERT_GT(h, 0.0);
    EXPECT_LE(h, wall / 4);
    // The body covers its region to within a voxel, and no more.
    const double inset = cleanCut == 1 ? 0.0 : 0.06 * side;
    const ZelMathBox box = run.result->GetBoundingBox();
    for (double low : {box.Low().x, box.Low().y, box.Low().z}) {
      EXPECT_LE(low, inset + h) << cleanCut;
      EXPECT_GE(low, inset - 1e-6) << cleanCut;
    }
    for (double high : {box.High().x, box.High().y, box.High().z}) {
      EXPECT_GE(high, side - inset - h) << cleanCut;
      EXPECT_LE(high, side - inset + 1e-6) << cleanCut;
    }
    const double extent = side - 2.0 * inset;
    EXPECT_NEAR(SheetFraction(cell, wall), VolumeOf(*run.result) / (extent * extent * extent), 0.015)
        << "clean cut " << cleanCut << ", h = " << h;
    // The factory keeps the input and the result; no intermediate body of the run.
    const std::vector<ZelBody*> bodies = factory.GetBodies();
    EXPECT_NE(bodies.end(), std::find(bodies.begin(), bodies.end(), infill));
    EXPECT_NE(bodies.end(), std::find(bodies.begin(), bodies.end(), run.result));
  }
}

// Two separate volumes of one body, each with a sphere of its own radius: each volume
// is converted with its own expression, the second conversion finds its volume in the
// first one's result, and that intermediate body does not stay in the factory.
TEST_F(ExplicitPolyBodyTest, EachVolumeOfABodyIsConvertedWithItsOwnExpression) {
  ZelBody* boxes = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 4, 0, 4, 0, 4), ZelMathBox(6, 10, 0, 4, 0, 4)});
  ZelVolume* first = body_ops::VolumeOf(*boxes, 1);
  ZelVolume* second = body_ops::VolumeOf(*boxes, 2);
  ASSERT_TRUE(first && second);
  ZelBody* one = body_ops::Attach(factory, boxes, first, "- r + + q - X f2 q - Y f2 q - Z f2 f1 ");
  ASSERT_TRUE(one);
  ZelBody* both = body_ops::Attach(factory, one, second, "- r + + q - X f8 q - Y f2 q - Z f2 f1.5 ");
  ASSERT_TRUE(both);
  MakeOperator(both);
  const size_t before = factory.GetBodies().size();
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code) << run.ErrorId() << "\n" << run.out;
  ASSERT_TRUE(run.result);
  // The first conversion's body was consumed by the second: only the result is new.
  EXPECT_EQ(before + 1, factory.GetBodies().size());
  ZelListPtrZelVolume volumes;
  run.result->GetVolumes(volumes);
  std::vector<std::pair<double, double>> spheres;  // centre x, volume
  for (ZelVolume* v : volumes) {
    const ZelMathBox b = v->GetBoundingBox();
    spheres.emplace_back(0.5 * (b.Low().x + b.High().x), v->ComputeVolume());
  }
  std::sort(spheres.begin(), spheres.end());
  ASSERT_EQ(2u, spheres.size());
  const double h = op->GetDiscretizationStep();
  ASSERT_GT(h, 0.0);
  EXPECT_NEAR(2.0, spheres[0].first, h);
  EXPECT_NEAR(8.0, spheres[1].first, h);
  EXPECT_NEAR(4.0 / 3.0 * ZelPI, spheres[0].second, 4.0 * ZelPI * 1.0 * h);
  EXPECT_NEAR(4.0 / 3.0 * ZelPI * 3.375, spheres[1].second, 4.0 * ZelPI * 2.25 * h);
}

// Below the semi-sparse level the volume goes through the converter on bounding-volume
// trees: a sphere of radius 1 inside a box of side 4.
TEST_F(ExplicitPolyBodyTest, AVolumeBelowTheSemiSparseLevelTakesTheTreeConverter) {
  ZelBody* box = Box(4.0);
  ZelBody* body = body_ops::Attach(factory, box, FirstVolume(*box), "- r + + q - X f2 q - Y f2 q - Z f2 f1 ");
  ASSERT_TRUE(body);
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(8400);
  ASSERT_TRUE(config);
  ZelTopData topData(config, nullptr);
  config->Release();
  MakeOperator(body, &topData);
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code) << run.ErrorId() << "\n" << run.out;
  ASSERT_TRUE(run.result);
  EXPECT_TRUE(IsClosedSolid(*run.result));
  const double h = op->GetDiscretizationStep();
  ASSERT_GT(h, 0.0);
  EXPECT_NEAR(4.0 / 3.0 * ZelPI, VolumeOf(*run.result), 4.0 * ZelPI * h) << "h = " << h;
}

}  // namespace
