#include <gtest/gtest.h>
#include <cmath>
#include "LatticeNBModel.h"
#include "PolyBodyHelpers.h"
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFModelContext.h"
#include "SFNodes.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelStatusCodes.h"
#include "ZelTolerance.h"
#include "ZelTestCapture.h"

namespace {

TEST(ScalarFieldsOperatorsCommon, DepthsAndVoxels) {
  const SF::ScalarFieldsOperatorsCommon c{SF::SFSWContext()};
  const ZelMathBox box(0, 20, 0, 10, 0, 5);
  const double v = c.GetVoxelSizeFromExpectedDepth(box, c.GetDefaultExpectedDepth());
  EXPECT_DOUBLE_EQ(v, 20.0 / 256);
  EXPECT_EQ(c.GetExpectedDepthFromVoxelSize(box, v), 8u);
  EXPECT_EQ(c.GetExpectedDepthFromVoxelSize(box, v * 1.01), 8u);
  EXPECT_EQ(c.GetExpectedDepthFromVoxelSize(box, v * 0.99), 9u);
  EXPECT_EQ(c.GetExpectedDepthFromVoxelSize(box, 0.0), 0u);
  EXPECT_DOUBLE_EQ(c.GetVoxelSizeFromExpectedDepth(box, 99), 20.0 / std::ldexp(1.0, 20));  // clamped
  EXPECT_LT(c.GetRecommendedMinimumDepth(), c.GetDefaultExpectedDepth());
  // The default depth of a 20 mm cube stays within a few tens of millions of points.
  const double cube = c.GetVoxelSizeFromExpectedDepth(ZelMathBox(0, 20, 0, 20, 0, 20), c.GetDefaultExpectedDepth());
  EXPECT_LT(std::pow(20.0 / cube + 1, 3), 3e7);
}

TEST(ScalarFieldsOperatorsCommon, ThinnestWallIsAtLeastFourVoxels) {
  const SF::ScalarFieldsOperatorsCommon c{SF::SFSWContext()};
  const ZelTolerance tol(0.001);
  for (double v : {0.01, 0.05, 0.2, 1.0}) {
    const double sag = c.GetSagFromDiscretizationAccuracyLevel(tol, SF::ZelQxSFDiscretizationAccuracyLevelDefault);
    const double tMin = 2.2 * c.MinRadiusFromVoxelSizeAndSag(v, sag);
    EXPECT_GE(tMin, 4.0 * v) << v;
  }
  // A radius resolved within the sag: v^2 / (8 r) <= sag.
  const double sag = 0.01;
  const double r = c.MinRadiusFromVoxelSizeAndSag(1.0, sag);
  EXPECT_LE(1.0 / (8 * r), sag + 1e-15);
}

TEST(ScalarFieldsOperatorsCommon, AppropriateVoxelFollowsTheWall) {
  const SF::ScalarFieldsOperatorsCommon c{SF::SFSWContext()};
  const ZelTolerance tol(0.001);
  const ZelMathBox box(0, 20, 0, 20, 0, 20);
  double v = 0;
  SF::ZelQxSFDiscretizationAccuracyLevel level{};
  ASSERT_EQ(c.ComputeAppropriateVoxelSize(box, 0.5, tol, SF::ZelQxSFDiscretizationAccuracyLevel2, &v, &level), S_OK);
  EXPECT_DOUBLE_EQ(v, 0.125);  // four voxels across the wall
  EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel2);
  // A wall so thin that the depth cap decides: the step is capped and the level lowered.
  ASSERT_EQ(c.ComputeAppropriateVoxelSize(box, 0.02, tol, SF::ZelQxSFDiscretizationAccuracyLevel3, &v, &level), S_OK);
  EXPECT_DOUBLE_EQ(v, 20.0 / 2048);
  EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel0);
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)})
    EXPECT_EQ(c.ComputeAppropriateVoxelSize(box, bad, tol, SF::ZelQxSFDiscretizationAccuracyLevel2, &v, &level), E_INVALIDARG);
  EXPECT_EQ(c.ComputeAppropriateVoxelSize(ZelMathBox(), 1.0, tol, SF::ZelQxSFDiscretizationAccuracyLevel2, &v, &level),
            E_INVALIDARG);
}

TEST(ScalarFieldsOperatorsCommon, RealisticVoxelResolvesTheCurvature) {
  const SF::ScalarFieldsOperatorsCommon c{SF::SFSWContext()};
  const ZelTolerance tol(0.001);
  const ZelMathBox box(0, 100, 0, 100, 0, 100);
  const double k = 4.0;  // radius 0.25
  const double v = c.GetRealisticVoxelSize(box, k, tol, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
  EXPECT_NEAR(v * v * k / 8.0, 0.01, 1e-12);  // the chordal sag equals the level's sag
  EXPECT_DOUBLE_EQ(c.GetRealisticVoxelSize(box, 0.0, tol, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr),
                   100.0 / 256);
}

TEST(PolyBodyHelpersRules, CharacteristicLengthAndSuggestedVoxel) {
  double l = 0.0, s = 0.0;
  EXPECT_EQ(SF::PolyBodyHelpers::GetCharacteristicLength(ZelMathBox(0, 20, 0, 10, 0, 5), l), S_OK);
  EXPECT_DOUBLE_EQ(l, 5.0);
  l = 7.0;
  EXPECT_EQ(SF::PolyBodyHelpers::GetCharacteristicLength(ZelMathBox(0, 1, 0, 0, 0, 1), l), E_INVALIDARG);
  EXPECT_DOUBLE_EQ(l, 7.0);
  EXPECT_EQ(SF::PolyBodyHelpers::SuggestRealisticVoxelSize(ZelMathBox(0, 20, 0, 10, 0, 5), 128, s), S_OK);
  EXPECT_DOUBLE_EQ(s, 20.0 / 128);
  EXPECT_EQ(SF::PolyBodyHelpers::SuggestRealisticVoxelSize(ZelMathBox(), 128, s), E_INVALIDARG);
  LatticeNBModel m;
  m.AddNode(0, 0, 0, 1);
  m.AddNode(1, 0, 0, 1);
  m.AddBeam(0, 1, 0.5, 0.7);
  EXPECT_DOUBLE_EQ(SF::ScalarFieldsOperatorsCommon(SF::SFSWContext()).GetMinRadius(m), 0.5);
}

}  // namespace

namespace {

std::shared_ptr<SF::SFDagNode> ParseField(const std::string& iText) {
  return SF::SFDagFromExpression::BuildFromExpression(iText, nullptr, SF::ResolutionModeFull);
}

// A gyroid of periodicity 1: sin x cos y + sin y cos z + sin z cos x.
const std::string kGyroid = "+ * s X c Y + * s Y c Z * s Z c X ";

struct WallCase {
  const char* name;
  std::string text;
  HRESULT code;
  double thickness;
  double offset;
};

TEST(ScalarFieldsOperatorsCommon, ThicknessAndOffsetOfEveryWallForm) {
  const SF::ScalarFieldsOperatorsCommon c{SF::SFSWContext()};
  const SF::SFModelContext modelContext;
  const WallCase cases[] = {
      {"sheet of a gyroid", "O 0.25 a " + kGyroid, S_OK, 0.5, 0.25},
      {"one-sided offset", "O 0.25 " + kGyroid, S_OK, 0.25, 0.25},
      {"inward one-sided offset", "O -0.3 X ", S_OK, 0.3, 0.3},
      {"sheet of negative distance is empty", "O -0.25 a X ", S_FALSE, 0.0, 0.0},
      {"zero offset carries no wall", "O 0 a X ", S_FALSE, 0.0, 0.0},
      {"varying offset by a constant", "V a X f0.2 ", S_OK, 0.4, 0.2},
      {"varying offset by a parameter", "V X v thicknessParam 0.3 ", S_OK, 0.3, 0.3},
      {"varying offset by a field", "V a X * f0.5 Y ", S_FALSE, 0.0, 0.0},
      {"two-domain wall", "H 0 0 " + kGyroid + "v thicknessParam 0.5 ", S_OK, 0.5, 0.25},
      {"asymmetric two-domain wall", "K 0 0 " + kGyroid + "N f0.1 f0.3 ", S_OK, 0.4, 0.2},
      {"no wall", kGyroid, S_FALSE, 0.0, 0.0},
      {"thinnest of several walls", "U O 0.5 a X I O 0.1 a Y - Z f10 ", S_OK, 0.2, 0.1},
      {"wall inside a box", "I O 0.4 a " + kGyroid + "- X f10 ", S_OK, 0.8, 0.4},
  };
  for (const WallCase& k : cases) {
    const auto root = ParseField(k.text);
    ASSERT_TRUE(root) << k.name;
    double t = -1.0, d = -1.0;
    EXPECT_EQ(c.GetThicknessValue(modelContext, root, t), k.code) << k.name;
    EXPECT_DOUBLE_EQ(t, k.thickness) << k.name;
    EXPECT_EQ(c.GetOffSetValue(modelContext, root, d), k.code) << k.name;
    EXPECT_DOUBLE_EQ(d, k.offset) << k.name;
  }
}

TEST(ScalarFieldsOperatorsCommon, ThicknessOfAResourceGraphAndOfNothing) {
  const SF::ScalarFieldsOperatorsCommon c{SF::SFSWContext()};
  const SF::SFModelContext modelContext;
  // A resource that stands for a sheet: its memoized graph is read, nothing resolved.
  auto resource = std::make_shared<SF::ResourceToSF>();
  ASSERT_EQ(resource->SetExpressionId("#RES.1"), S_OK);
  resource->SetMemoizedDag(ParseField("O 0.3 a X "));
  auto root = std::make_shared<SF::SFOp>(SF::NOT);
  ASSERT_EQ(root->SetLhs(resource), S_OK);
  double t = 0.0;
  EXPECT_EQ(c.GetThicknessValue(modelContext, root, t), S_OK);
  EXPECT_DOUBLE_EQ(t, 0.6);

  zeltest::StdoutCapture capture;
  t = 7.0;
  EXPECT_EQ(c.GetThicknessValue(modelContext, nullptr, t), E_INVALIDARG);
  EXPECT_EQ(c.GetOffSetValue(modelContext, nullptr, t), E_INVALIDARG);
  const std::string out = capture.Text();
  EXPECT_DOUBLE_EQ(t, 7.0);
  EXPECT_NE(out.find("Error in GetThicknessValue at ScalarFieldsOperatorsCommon:"), std::string::npos) << out;
  EXPECT_NE(out.find("Error in GetOffSetValue at ScalarFieldsOperatorsCommon:"), std::string::npos) << out;
  EXPECT_NE(out.find("iNode is nullptr"), std::string::npos) << out;
}

}  // namespace
