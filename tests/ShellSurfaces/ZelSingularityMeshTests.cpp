// The singularity-bounding-mesh operator and its builder: tubes around the axes of
// cylindrical transforms, capped by the grid's box.
#include <cstdlib>
#include "ZelSingularityTestSupport.h"
#include "ZelTestCapture.h"

using namespace shells;


// When no volume has a singularity there is no body to return, so the run ends with code 1 and two
// lines: the notice and the missing result.
TEST_F(SingularityTest, NoSingularityGivesTheNoticeAndNothingElse) {
  ZelBody* body = Boxes(1, kGyroid5, 2.5);
  const int before = factory.GetBodyCount();
  MakeSingularity(body);
  const RunOutcome run = RunCaptured(*sop);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("There is no singularity for this field."), std::string::npos);
  EXPECT_NE(run.out.find("bodyToLattice is nullptr"), std::string::npos);
  EXPECT_EQ(factory.GetBodyCount(), before);
}

// Every refusal here comes back as a return code with an empty error id, so these cases are told
// apart by the printed line.
TEST_F(SingularityTest, BadInputGivesItsCodeAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    // One text for each volume; the number of texts also decides how many boxes stand in the row.
    std::vector<std::string> texts;
    bool exact;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"exact body", {Wrapped(1, 1)}, true, static_cast<int>(E_FAIL), "tessellated"},
      {"empty text", {""}, false, static_cast<int>(E_FAIL), "dagwithpoly.get() is nullptr"},
      {"lattice volume", {"#BG.1 "}, false, static_cast<int>(E_FAIL), "expression != rawBarGraphExpr not satisfied."},
      {"failure on volume 2 of 3", {Wrapped(1.25, 1.25), "", Wrapped(6.25, 1.25)}, false, static_cast<int>(E_FAIL),
       "failed with hr: -2147467259"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZelMathBox> boxes;
    // Box k spans [2.5k, 2.5(k + 1)] in X, so the axes at 1.25 and 6.25 run through the centres of
    // the first and third boxes.
    for (size_t k = 0; k < c.texts.size(); ++k) boxes.emplace_back(2.5 * k, 2.5 * (k + 1), 0, 2.5, 0, 2.5);
    ZelBody* body = body_ops::MakeBoxesBody(factory, boxes);
    for (size_t k = 0; k < c.texts.size(); ++k)
      body = body_ops::Attach(factory, body, body_ops::VolumeOf(*body, static_cast<int>(k) + 1), c.texts[k].c_str());
    ASSERT_TRUE(body);
    if (c.exact) ZelPQxTopTools::SetExactTopology(*body, true);
    const int before = factory.GetBodyCount();
    // The journal lives as long as the fixture and gathers the reports of all cases, so only the
    // growth within this case is compared.
    const int reports = journal.GetReportCount();
    MakeSingularity(body);
    const RunOutcome run = RunCaptured(*sop);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.ErrorId(), "");
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    // Holds for the row of three as well, where the first volume was already processed when the
    // second one failed.
    EXPECT_EQ(factory.GetBodyCount(), before);
    // Volume 1's journal stays in the operator's journal.
    if (c.texts.size() == 3) {
      EXPECT_GT(journal.GetReportCount(), reports);
    }
    sop.reset();
  }
}

// Checks the builder's static helpers without building a mesh: the weights are turned in place
// into cumulative percentages, and two texts are joined into one expression.
TEST(SingularityBuilder, ProgressStepsFinalTextAndVoxelSizing) {
  const bool none[6] = {false, false, false, false, false, false};
  const bool all[6] = {true, true, true, true, true, true};
  double a[10] = {7, 7, 7, 30, 5, 5, 7, 15, 0, 0};
  ZelBuildSingularityBoundingMeshFromImplicitExpression::ComputeProgressSteps(a, none);
  // With no flag set, the first four weights count as zero and the last two add nothing. What
  // remains is 5 + 5 + 7 + 15 = 32, so the fifth entry is 5 / 32 = 15.625 percent.
  const double expectedNone[10] = {0, 0, 0, 0, 15.625, 31.25, 53.125, 100, 100, 100};
  double b[10] = {7, 7, 7, 30, 5, 5, 7, 15, 0, 0};
  ZelBuildSingularityBoundingMeshFromImplicitExpression::ComputeProgressSteps(b, all);
  // Running sums with all flags set. The last two weights are passed in as 0 but count as 20 and
  // 10, which takes the sum from 83 to 103 and 113; the first entry becomes 700 / 113, about 6.19.
  const double sums[10] = {7, 14, 21, 51, 56, 61, 68, 83, 103, 113};
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(a[k], expectedNone[k], 1e-12) << k;
    EXPECT_NEAR(b[k], 100.0 * sums[k] / 113.0, 1e-12) << k;
  }
  // Each text keeps its own trailing space and gets another one behind it, hence the double
  // spaces.
  EXPECT_EQ(ZelBuildSingularityBoundingMeshFromImplicitExpression::FinalText("B1 ", "S2 "), "I B1  S2  $");
}

// The step is the side of 10 divided by a power of two: 10 / 128 for level 4, and 10 / 2^6 for the
// forced depth. The forced depth also replaces the requested level 2 by 7.
TEST_F(SingularityTest, VoxelSizingOfTheLevelsAndTheForcedDepth) {
  struct Case {
    const char* name;
    const char* depth;
    int level;
    double step;
    int effective;
  };
  const Case cases[] = {{"level 4 takes the suggestion", nullptr, 4, 10.0 / 128, 4},
                        {"forced depth 6", "6", 2, 10.0 / 64, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.depth) setenv("FIX_TREE_DEPTH_TO_", c.depth, 1);
    // Called in every pass, also without a variable, so that a depth forced by one case can't
    // reach another.
    ZelBuildSingularityBoundingMeshFromImplicitExpression::ReloadSwitchesForTest();
    unsetenv("FIX_TREE_DEPTH_TO_");
    ZelBody* body = Boxes(1, Wrapped(5, 5).c_str());
    MakeSingularity(body);
    sop->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(c.level));
    const RunOutcome run = RunCaptured(*sop);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_DOUBLE_EQ(sop->GetDiscretizationStep(), c.step);
    EXPECT_EQ(sop->GetDiscretizationAccuracyStatus(), c.effective);
    sop.reset();
  }
}

// Version 1 has to bring back the cavities and the amplitude; any other number is tried with
// version 2, which must give no operator.
TEST_F(SingularityTest, RecordVersionOneComesBackAndOthersAreRefused) {
  ZelBody* body = Boxes(2, Wrapped(5, 5).c_str(), 2.5);
  ZelVolume* v1 = body_ops::VolumeOf(*body, 1);
  ZelVolume* v2 = body_ops::VolumeOf(*body, 2);
  MakeSingularity(body);
  ZelListPtrZelVolume cavities;
  cavities.Append(v2);
  // The null entry is dropped on the way, so two of the three entries return, in their original
  // order.
  cavities.Append(nullptr);
  cavities.Append(v1);
  sop->SetCavities(cavities);
  sop->SetSmoothingAmplitude(0.5);
  const auto bytes = body_ops::Record(factory, *sop);
  ASSERT_FALSE(bytes.empty());
  {
    ZelGeoFactory replayFactory;
    auto loaded = body_ops::Load<ZelBuildSingularityBoundingMeshTopOper>(replayFactory, bytes, 1,
                                                                         ZelLoadZelBuildSingularityBoundingMesh);
    ASSERT_TRUE(loaded.op);
    auto& ext = *static_cast<ZelBuildSingularityBoundingMeshTopExt*>(loaded.op->GetImplicitExtension());
    EXPECT_EQ(ext.GetSmoothingAmplitude(), 0.5);
    ASSERT_EQ(ext.GetCavities().Size(), 2);
    // Compared by persistent tag, because the loaded volumes are different objects in another
    // factory.
    EXPECT_EQ(ext.GetCavities()[1]->GetPersistentTag(), v2->GetPersistentTag());
    EXPECT_EQ(ext.GetCavities()[2]->GetPersistentTag(), v1->GetPersistentTag());
  }
  ZelGeoFactory replayFactory;
  // Opened after the good load, so the line found below can only come from the refused one.
  zeltest::StdoutCapture capture;
  auto loaded = body_ops::Load<ZelBuildSingularityBoundingMeshTopOper>(replayFactory, bytes, 2,
                                                                       ZelLoadZelBuildSingularityBoundingMesh);
  const std::string out = capture.Text();
  EXPECT_FALSE(loaded.op);
  EXPECT_NE(out.find("not satisfied."), std::string::npos);
}
