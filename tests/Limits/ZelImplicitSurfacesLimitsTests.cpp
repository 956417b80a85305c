// Thickness limits, voxel size and the switches of the implicit-surface limits, seen
// through the periodic-surface and bar-graph calculators (the base is abstract).
// The factories' tolerance is 0.001, so the sag of accuracy level 2 is 0.01.
#include <gtest/gtest.h>
#include "LimitsTestSupport.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelCreateBarGraphLimits.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelSoftwareConfiguration.h"

namespace {

using namespace limtest;

testing::Environment* const gNoSwitches = testing::AddGlobalTestEnvironment(new NoSwitchesEnvironment);

struct ThicknessCase {
  const char* name;
  ZelMathBox box;
  double min;
  double max;
};

// tMin = 2.2 max(2 v, v^2 / (8 sag)), v = largest side / 256; tMax = smallest side.
TEST(ImplicitSurfacesLimits, ThicknessLimitsAtTheLimitsLevel) {
  const ThicknessCase cases[] = {
      {"cube 20", Cube(20), 2.2 * 2 * 20.0 / 256, 20.0},
      {"slab 40 x 10 x 5", ZelMathBox(0, 40, 0, 10, 0, 5), 2.2 * 2 * 40.0 / 256, 5.0},
      {"cube 200, sag decides", Cube(200), 2.2 * 0.78125 * 0.78125 / 0.08, 200.0},
  };
  for (const ThicknessCase& k : cases) {
    BoxFixture f(k.box);
    ZelCreateTPMSLimits limits(*f.body, ZelCreateTPMSLimits::DEFAULSWCONTEXT);
    limits.SetVolume(f.volume);
    limits.SetPeriodicity(1.0);  // the reference length plays no part at this level
    double tMin = 0, tMax = 0;
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK) << k.name;
    EXPECT_NEAR(tMin, k.min, 1e-12) << k.name;
    EXPECT_DOUBLE_EQ(tMax, k.max) << k.name;
    // The thinnest admissible wall spans at least four voxels of the default depth.
    const SF::ScalarFieldsOperatorsCommon common{limits.GetContext()};
    EXPECT_GE(tMin, 4.0 * common.GetVoxelSizeFromExpectedDepth(k.box, common.GetDefaultExpectedDepth())) << k.name;

    ZelCreateBarGraphLimits bars(*f.body, ZelCreateTPMSLimits::DEFAULSWCONTEXT);
    bars.SetVolume(f.volume);
    double bMin = 0, bMax = 0;
    ASSERT_EQ(bars.GetThicknessLimits(bMin, bMax), S_OK) << k.name;
    EXPECT_DOUBLE_EQ(bMin, tMin) << k.name;
    EXPECT_DOUBLE_EQ(bMax, tMax) << k.name;
  }
}

TEST(ImplicitSurfacesLimits, AccuracyLevelAndLimitsModeMoveTheMinimum) {
  BoxFixture f(Cube(200));
  ZelCreateTPMSLimits limits(*f.body, NewestContext());
  limits.SetVolume(f.volume);
  double tMin = 0, tMax = 0;
  ASSERT_EQ(limits.SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel3), S_OK);
  ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
  EXPECT_NEAR(tMin, 2.2 * 0.78125 * 0.78125 / (8 * 0.003), 1e-9);  // sag 3 tol
  ASSERT_EQ(limits.SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0), S_OK);
  ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
  EXPECT_NEAR(tMin, 2.2 * 2 * 0.78125, 1e-12);  // sag 100 tol: two voxels decide

  BoxFixture g(Cube(20));
  ZelCreateTPMSLimits extended(*g.body, NewestContext());
  extended.SetVolume(g.volume);
  ASSERT_EQ(extended.SetLimitsMode(SF::SFGeometryLimitsModeExtended), S_OK);
  EXPECT_EQ(extended.GetContext().GetLimitsMode(), SF::SFGeometryLimitsModeExtended);
  ASSERT_EQ(extended.GetThicknessLimits(tMin, tMax), S_OK);
  EXPECT_NEAR(tMin, 2.2 * 1.5 * 20.0 / 256, 1e-12);
}

// Older levels: [1.1 v, reference length], v the realistic voxel of the curvature.
TEST(ImplicitSurfacesLimits, ThicknessLimitsAtOlderLevels) {
  {
    BoxFixture f(Cube(20));  // the default depth is finer than the curvature needs
    ZelCreateTPMSLimits limits(*f.body, OlderContext());
    limits.SetVolume(f.volume);
    double tMin = 0, tMax = 0;
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_DOUBLE_EQ(tMin, 1.1 * 20.0 / 256);
    EXPECT_DOUBLE_EQ(tMax, 20.0);  // no periodicity: the characteristic length
    limits.SetPeriodicity(2.0);
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_DOUBLE_EQ(tMax, kTwoPi / 2.0);  // one pattern length
  }
  {
    BoxFixture f(Cube(100));  // curvature 1 within the sag: v = sqrt(8 sag)
    ZelCreateTPMSLimits limits(*f.body, OlderContext());
    limits.SetVolume(f.volume);
    double tMin = 0, tMax = 0;
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_NEAR(tMin, 1.1 * std::sqrt(0.08), 1e-12);
    EXPECT_DOUBLE_EQ(tMax, 100.0);
  }
}

// A lower Kiln level gives the older rules to every default context.
TEST(ImplicitSurfacesLimits, LowerKilnLevelSelectsTheOlderRules) {
  BoxFixture f(Cube(20));
  SetKilnNoxLevelForTest(8000);
  const SF::SFSWContext context;
  SetKilnNoxLevelForTest(0);
  ZelCreateTPMSLimits limits(*f.body, context);
  limits.SetVolume(f.volume);
  double tMin = 0, tMax = 0;
  ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
  EXPECT_DOUBLE_EQ(tMin, 1.1 * 20.0 / 256);
}

TEST(ImplicitSurfacesLimits, ThicknessLimitsFailWithoutVolumeOrFactory) {
  BoxFixture f(Cube(10));
  ZelCreateTPMSLimits limits(*f.body, NewestContext());
  double tMin = -1, tMax = -1;
  std::string out = Capture([&] { EXPECT_EQ(limits.GetThicknessLimits(tMin, tMax), E_FAIL); });
  EXPECT_TRUE(Has(out, "Error in GetThicknessLimits at ZelCreateImplicitSurfacesLimits:")) << out;
  EXPECT_TRUE(Has(out, " Volume has not been assigned.\n")) << out;
  EXPECT_TRUE(Has(out, " _volume is nullptr\n")) << out;
  EXPECT_EQ(tMin, -1);
  EXPECT_EQ(tMax, -1);

  // A body that outlived its factory.
  nox::SharedPtr<ZelBody> orphan;
  nox::SharedPtr<ZelVolume> volume;
  {
    ZelGeoFactory factory;
    orphan = nox::SharedPtr<ZelBody>(ZelTopTools::CreateBoxBody(factory, Cube(10)));
    volume = nox::SharedPtr<ZelVolume>(dynamic_cast<ZelVolume*>(orphan->GetDomain(0)));
  }
  ASSERT_EQ(orphan->GetFactory(), nullptr);
  ZelCreateTPMSLimits lost(*orphan, NewestContext());
  lost.SetVolume(volume.get());
  out = Capture([&] { EXPECT_EQ(lost.GetThicknessLimits(tMin, tMax), E_FAIL); });
  EXPECT_TRUE(Has(out, " factory has not been assigned.\n")) << out;
  EXPECT_TRUE(Has(out, " factory is nullptr\n")) << out;
  EXPECT_EQ(tMin, -1);
}

// A box that gives no characteristic length or no suggested voxel fails; it never
// turns into a zero limit with success.
TEST(ImplicitSurfacesLimits, DegenerateBoxesFailInsteadOfGivingZeroLimits) {
  ZelGeoFactory factory;
  nox::SharedPtr<ZelBody> body(factory.CreateBody());
  const nox::SharedPtr<ZelVolume> flat = FlatVolume(factory);
  const nox::SharedPtr<ZelVolume> empty = EmptyVolume(factory);
  struct Case {
    const char* name;
    SF::SFSWContext context;
    ZelVolume* volume;
  } cases[] = {
      {"flat box, limits level", NewestContext(), flat.get()},
      {"flat box, older level", OlderContext(), flat.get()},
      {"empty box, limits level", NewestContext(), empty.get()},
      {"empty box, older level", OlderContext(), empty.get()},
  };
  for (const Case& k : cases) {
    ZelCreateTPMSLimits limits(*body, k.context);
    limits.SetVolume(k.volume);
    double tMin = -1, tMax = -1;
    const std::string out = Capture([&] { EXPECT_LT(limits.GetThicknessLimits(tMin, tMax), 0) << k.name; });
    EXPECT_TRUE(Has(out, "Error in GetThicknessLimits at ZelCreateImplicitSurfacesLimits:")) << k.name << out;
    EXPECT_EQ(tMin, -1) << k.name;
    EXPECT_EQ(tMax, -1) << k.name;
    ZelCreateBarGraphLimits bars(*body, k.context);
    bars.SetVolume(k.volume);
    double rMin = -1, rMax = -1;
    Capture([&] { EXPECT_LT(bars.GetRadiusLimits(rMin, rMax), 0) << k.name; });
    EXPECT_EQ(rMin, -1) << k.name;
  }
}

TEST(ImplicitSurfacesLimits, VoxelSizeFollowsTheThickness) {
  BoxFixture f(Cube(20));
  ZelCreateTPMSLimits limits(*f.body, NewestContext());
  limits.SetVolume(f.volume);
  double v = 0;
  SF::ZelQxSFDiscretizationAccuracyLevel level{};
  // Thickness 0.0: the thinnest admissible wall, 2.2 x 2 x 20 / 256, four voxels across.
  ASSERT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), S_OK);
  EXPECT_DOUBLE_EQ(v, 2.2 * 2 * 20.0 / 256 / 4);
  EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel2);
  // A tiny thickness is used as given: the depth cap decides and lowers the level.
  limits.SetThickness(1e-6);
  ASSERT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), S_OK);
  EXPECT_DOUBLE_EQ(v, 20.0 / 2048);
  EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel0);
  limits.SetThickness(0.5);
  ASSERT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), S_OK);
  EXPECT_DOUBLE_EQ(v, 0.125);
  ASSERT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel3, v, level), S_OK);
  EXPECT_DOUBLE_EQ(v, 0.5 / 6);
  EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel3);

  // Older levels take no minimum in place of a missing thickness: the voxel rule refuses.
  ZelCreateTPMSLimits older(*f.body, OlderContext());
  older.SetVolume(f.volume);
  v = -1;
  const std::string out =
      Capture([&] { EXPECT_EQ(older.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), E_INVALIDARG); });
  EXPECT_TRUE(Has(out, "Error in ComputeAppropriateVoxelSize at ZelCreateImplicitSurfacesLimits:")) << out;
  EXPECT_TRUE(Has(out, "  failed with hr: -2147024809")) << out;
  EXPECT_EQ(v, -1);
  older.SetThickness(0.5);
  ASSERT_EQ(older.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), S_OK);
  EXPECT_DOUBLE_EQ(v, 0.125);
}

TEST(ImplicitSurfacesLimits, VoxelSizeFailures) {
  BoxFixture f(Cube(20));
  ZelCreateTPMSLimits limits(*f.body, NewestContext());
  double v = -1;
  SF::ZelQxSFDiscretizationAccuracyLevel level = SF::ZelQxSFDiscretizationAccuracyLevel3;
  std::string out =
      Capture([&] { EXPECT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), E_FAIL); });
  EXPECT_TRUE(Has(out, "Error in ComputeAppropriateVoxelSize at ZelCreateImplicitSurfacesLimits:")) << out;
  EXPECT_TRUE(Has(out, " _volume is nullptr\n")) << out;

  // A degenerate box: the thickness limits fail and their code is passed on.
  ZelGeoFactory factory;
  const nox::SharedPtr<ZelVolume> flat = FlatVolume(factory);
  limits.SetVolume(flat.get());
  out = Capture([&] { EXPECT_LT(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), 0); });
  EXPECT_TRUE(Has(out, "Error in ComputeAppropriateVoxelSize at ZelCreateImplicitSurfacesLimits:")) << out;
  EXPECT_EQ(v, -1);
  EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel3);
}

// Without a wall the step of the thinnest wall would grow with the square of the box:
// it is bounded by the box (a two-hundredth of its smallest side), with a warning,
// while small boxes keep their step.
TEST(ImplicitSurfacesLimits, StepWithoutAWallIsBoundedByTheBox) {
  struct Case {
    double side;
    bool capped;
  };
  for (const Case& c : {Case{4.0, false}, Case{100.0, true}, Case{1000.0, true}}) {
    SCOPED_TRACE(c.side);
    BoxFixture f(Cube(c.side));
    ZelCreateTPMSLimits limits(*f.body, NewestContext());
    limits.SetVolume(f.volume);
    double v = -1;
    SF::ZelQxSFDiscretizationAccuracyLevel level = SF::ZelQxSFDiscretizationAccuracyLevel2;
    const std::string out =
        Capture([&] { EXPECT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), S_OK); });
    EXPECT_GT(v, 0.0);
    EXPECT_LE(v, c.side / 200.0 * (1 + 1e-12));
    EXPECT_EQ(Has(out, "WARNING from "), c.capped) << out;
    if (c.capped) {
      EXPECT_DOUBLE_EQ(v, c.side / 200.0);
    }
  }
}

TEST(ImplicitSurfacesLimits, EnforceRecommendedMinGridSizeOnlyRefines) {
  BoxFixture f(Cube(20));
  ZelCreateTPMSLimits limits(*f.body, NewestContext());
  limits.SetVolume(f.volume);
  auto voxelOf = [&](double iThickness, SF::ZelQxSFDiscretizationAccuracyLevel& oLevel) {
    limits.SetThickness(iThickness);
    double v = 0;
    EXPECT_EQ(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, oLevel), S_OK);
    return v;
  };
  SF::ZelQxSFDiscretizationAccuracyLevel level{};
  // A thick wall gives a voxel of depth 6, below the recommended minimum 7.
  EXPECT_DOUBLE_EQ(voxelOf(2.0, level), 0.5);
  for (const char* value : {"1", "2"}) {
    ScopedSwitch on("EnforceRecommendedMinGridSize", value);
    EXPECT_DOUBLE_EQ(voxelOf(2.0, level), 20.0 / 128) << value;
    EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel1) << value;
    EXPECT_DOUBLE_EQ(voxelOf(0.5, level), 0.125) << value;  // depth 8: kept
    EXPECT_EQ(level, SF::ZelQxSFDiscretizationAccuracyLevel2) << value;
  }
  for (const char* value : {"0", "abc", "-3"}) {
    const std::string out = Capture([&] {
      ScopedSwitch off("EnforceRecommendedMinGridSize", value);
      EXPECT_DOUBLE_EQ(voxelOf(2.0, level), 0.5) << value;
    });
    if (std::string(value) != "0") {
      EXPECT_TRUE(Has(out, "WARNING from ")) << value << out;
    }
  }
}

TEST(ImplicitSurfacesLimits, FixTreeDepthMovesTheThicknessLimitsOnly) {
  BoxFixture f(Cube(20));
  ZelCreateTPMSLimits newest(*f.body, NewestContext());
  newest.SetVolume(f.volume);
  ZelCreateTPMSLimits older(*f.body, OlderContext());
  older.SetVolume(f.volume);
  double tMin = 0, tMax = 0, v = 0;
  SF::ZelQxSFDiscretizationAccuracyLevel level{};
  {
    ScopedSwitch depth("FIX_TREE_DEPTH_TO_", "6");
    const double voxel = 20.0 / 64;
    ASSERT_EQ(newest.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_NEAR(tMin, 2.2 * voxel * voxel / 0.08, 1e-12);
    EXPECT_DOUBLE_EQ(tMax, 20.0);
    ASSERT_EQ(older.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_DOUBLE_EQ(tMin, 1.1 * voxel);
    newest.SetThickness(0.5);
    ASSERT_EQ(newest.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, v, level), S_OK);
    EXPECT_DOUBLE_EQ(v, 0.125);
  }
  // Depths outside 1..20, and text that is no number, are ignored with a warning.
  for (const char* value : {"0", "21", "100000", "deep"}) {
    const std::string out = Capture([&] {
      ScopedSwitch depth("FIX_TREE_DEPTH_TO_", value);
      ASSERT_EQ(older.GetThicknessLimits(tMin, tMax), S_OK);
    });
    EXPECT_DOUBLE_EQ(tMin, 1.1 * 20.0 / 256) << value;
    EXPECT_TRUE(Has(out, "WARNING from ")) << value << out;
  }
}

TEST(ImplicitSurfacesLimits, ForcingSwitchesAtConstruction) {
  BoxFixture f(Cube(200));
  auto minimumOf = [&](const SF::SFSWContext& iContext) {
    ZelCreateTPMSLimits limits(*f.body, iContext);
    limits.SetVolume(f.volume);
    double tMin = 0, tMax = 0;
    EXPECT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    return tMin;
  };
  const double level2 = 2.2 * 0.78125 * 0.78125 / 0.08;
  const double level3 = 2.2 * 0.78125 * 0.78125 / 0.024;
  {
    // A debug switch: no effect while debugging is unavailable.
    ScopedSwitch accuracy("ForceAccuracyLevel", "3");
    EXPECT_NEAR(minimumOf(NewestContext()), level2, 1e-9);
  }
  {
    ScopedDebugAvailable debug(true);
    {
      ScopedSwitch accuracy("ForceAccuracyLevel", "3");
      EXPECT_NEAR(minimumOf(NewestContext()), level3, 1e-9);
    }
    {
      ScopedSwitch accuracy("ForceAccuracyLevel", "abc");  // no number: level 0
      EXPECT_NEAR(minimumOf(NewestContext()), 2.2 * 2 * 0.78125, 1e-12);
    }
    const std::string out = Capture([&] {
      ScopedSwitch accuracy("ForceAccuracyLevel", "7");
      EXPECT_NEAR(minimumOf(NewestContext()), level2, 1e-9);
    });
    EXPECT_TRUE(Has(out, "WARNING from ")) << out;
  }

  // The limits mode is forced only where debugging is available: elsewhere the switch
  // changes nothing.
  BoxFixture g(Cube(20));
  {
    ScopedSwitch mode("ForceGeometryLimitsMode", "2");
    ZelCreateTPMSLimits limits(*g.body, NewestContext());
    EXPECT_EQ(limits.GetContext().GetLimitsMode(), SF::SFGeometryLimitsModeDefault);
    limits.SetVolume(g.volume);
    double tMin = 0, tMax = 0;
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_NEAR(tMin, 2.2 * 2 * 20.0 / 256, 1e-12);
  }
  ScopedDebugAvailable debug(true);
  {
    ScopedSwitch mode("ForceGeometryLimitsMode", "2");
    ZelCreateTPMSLimits limits(*g.body, NewestContext());
    EXPECT_EQ(limits.GetContext().GetLimitsMode(), SF::SFGeometryLimitsModeExtended);
    limits.SetVolume(g.volume);
    double tMin = 0, tMax = 0;
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_NEAR(tMin, 2.2 * 1.5 * 20.0 / 256, 1e-12);
    // Setting the mode afterwards still works.
    ASSERT_EQ(limits.SetLimitsMode(SF::SFGeometryLimitsModeDefault), S_OK);
    ASSERT_EQ(limits.GetThicknessLimits(tMin, tMax), S_OK);
    EXPECT_NEAR(tMin, 2.2 * 2 * 20.0 / 256, 1e-12);
  }
  const std::string out = Capture([&] {
    ScopedSwitch mode("ForceGeometryLimitsMode", "5");
    ZelCreateTPMSLimits limits(*g.body, NewestContext());
    EXPECT_EQ(limits.GetContext().GetLimitsMode(), SF::SFGeometryLimitsModeDefault);
  });
  EXPECT_TRUE(Has(out, "WARNING from ")) << out;
  ZelCreateTPMSLimits plain(*g.body, NewestContext());
  EXPECT_EQ(plain.GetContext().GetLimitsMode(), SF::SFGeometryLimitsModeDefault);
}

}  // namespace
