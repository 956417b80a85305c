/*
 * Runs the conversion of an implicit expression into an explicit body through GoogleTest, from
 * single stages up to whole runs that produce geometry. Most tests build a Scene around an
 * expression, take a converter from it, set flags, settings or faults on that converter, and then
 * call Run or one stage directly. Checks read the recorded stage calls, the generated texts, the
 * journal, and the number of bodies left in the scene's factory, where the input body alone counts
 * as one. Tests that call a stage without Run must first supply what earlier stages would have
 * set, such as the discretization step, the scalar grid or the internal data. Expected values are
 * worked out independently where possible: closed formulas for fields, exact volumes for solids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionTestSupport.h"
#include "ZelCells.h"
#include "ZelMathConstants.h"
#include "ZelNoxProgressBar.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "LatticeHelpers.h"
#include "ZelPolyBody.h"
#include "ZelQxBarGraph.h"
#include "ZelProbeOperator.h"
#include "LatticeNBModel.h"

using namespace explicit_test;

namespace {

// Prefix notation: q squares, r takes the root and f2 is the constant 2, so the field is sqrt(X^2
// + Y^2 + Z^2) - 2. It is negative inside a ball of radius 2 and equals -2 at the origin, which
// the voxel test relies on.
const char* kSphere = "- r + + q X q Y q Z f2 ";

bool Contains(const std::vector<std::string>& iCalls, const std::string& iName) {
  return std::find(iCalls.begin(), iCalls.end(), iName) != iCalls.end();
}

// Adds up the volumes of all cells of dimension three, so separate pieces in one body count
// together; a body without volumes gives 0.
double VolumeOfBody(const ZelBody* iBody) {
  ZelListPtrZelVolume volumes;
  iBody->GetVolumes(volumes);
  double v = 0.0;
  for (ZelVolume* volume : volumes) v += volume->ComputeVolume();
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Run: order, checks, progress, journal, switches

TEST(ZelBuildExplicitBodyFromImplicitExpressionRun, CallsTheStagesInOrderAndLeavesOnlyTheResult) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  ASSERT_EQ(converter->Run(nullptr), 0);
  // CutByCavity does not appear because clean cut is off by default. The list is compared as a
  // whole, so an added, missing, repeated or reordered stage call fails the test.
  const std::vector<std::string> expected = {"BuildVolumePartitionGeometryStructures",
                                             "InitBoxAndGrid",
                                             "ComputeAppropriateVoxelSize",
                                             "GetThicknessValue",
                                             "BuildFullDAGExpression",
                                             "HasFaceListStructures",
                                             "BuildDAGWithReferences",
                                             "ReleaseGeometryStructures",
                                             "BuildClosedLargestConnectedBodyFromGrid",
                                             "BuildResultInsideLump",
                                             "ReassociateDisconnectedBody"};
  EXPECT_EQ(converter->calls, expected);
  ASSERT_NE(converter->GetResult(), nullptr);
  // The cavity body is gone: the input body and the result are all that is left.
  EXPECT_EQ(scene.factory.GetBodyCount(), 2);
  EXPECT_TRUE(scene.factory.Holds(converter->GetResult()));
  // rfind with start position 0 can match only at index 0, so this is a prefix test. The text
  // stops after "f-" because the offset value itself depends on the scene.
  EXPECT_EQ(converter->fullExpressionSeen.rfind("I  + f-", 0), 0u) << converter->fullExpressionSeen;
}

// One failing stage and what must come out of it. The stage name is the key into the converter's
// faults, id is the expected error id, and releasedStructures tells whether
// ReleaseGeometryStructures must have been called by the time the error reaches the caller.
struct ThrowCase {
  const char* stage;
  Fault fault;
  const char* id;
  bool releasedStructures;
};

class ZelBuildExplicitBodyFromImplicitExpressionThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(ZelBuildExplicitBodyFromImplicitExpressionThrows, ThrowsThePendingErrorAndRemovesTemporaries) {
  const ThrowCase& c = GetParam();
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  // Neighbour and disconnected bodies are requested as well, so that the failing run has more
  // temporaries to remove than the closed body alone. The final count of one body covers them too.
  converter->makeNeighbours = true;
  converter->makeDisconnected = true;
  converter->faults[c.stage] = c.fault;
  // Errors are thrown as pointers, and the pointer is kept outside the try block so it can be
  // inspected afterwards. It stays null if Run returns normally, which the assertion below reports
  // instead of dereferencing it.
  ZelError* caught = nullptr;
  try {
    converter->Run(nullptr);
  } catch (ZelError* e) {
    caught = e;
  }
  ASSERT_NE(caught, nullptr);
  EXPECT_EQ(caught->GetId(), c.id);
  EXPECT_EQ(converter->GetPendingError(), nullptr);  // handed to the catcher
  caught->Flush();
  EXPECT_EQ(Contains(converter->calls, "ReleaseGeometryStructures"), c.releasedStructures);
  // The partition bodies and the closed body were removed: only the input is left.
  EXPECT_EQ(scene.factory.GetBodyCount(), 1);
}

// A stored error is thrown at these three stages even when the stage itself returned success; the
// "stored:" or "thrown:" prefix shows which route the error took. Only the first stage expects no
// release. BuildDAGWithReferences comes before ReleaseGeometryStructures in a normal run, yet its
// cases expect true, so the release must also happen when that stage fails.
INSTANTIATE_TEST_SUITE_P(
    Checks, ZelBuildExplicitBodyFromImplicitExpressionThrows,
    ::testing::Values(
        ThrowCase{"BuildVolumePartitionGeometryStructures", Fault::StoreErrorReturnOk,
                  "stored:BuildVolumePartitionGeometryStructures", false},
        ThrowCase{"BuildVolumePartitionGeometryStructures", Fault::StoreErrorReturnFail,
                  "stored:BuildVolumePartitionGeometryStructures", false},
        ThrowCase{"BuildDAGWithReferences", Fault::StoreErrorReturnOk, "stored:BuildDAGWithReferences", true},
        ThrowCase{"BuildDAGWithReferences", Fault::ThrowError, "thrown:BuildDAGWithReferences", true},
        ThrowCase{"BuildClosedLargestConnectedBodyFromGrid", Fault::StoreErrorReturnOk,
                  "stored:BuildClosedLargestConnectedBodyFromGrid", true},
        ThrowCase{"BuildClosedLargestConnectedBodyFromGrid", Fault::ThrowError,
                  "thrown:BuildClosedLargestConnectedBodyFromGrid", true}));

TEST(ZelBuildExplicitBodyFromImplicitExpressionRun, OtherStagesReturnTheirCodeAndKeepTheStoredError) {
  // Unlike the stages in the table above, these two do not turn the stored error into an
  // exception: Run returns the failing code and the error stays pending on the converter. Each
  // stage gets a fresh scene and converter, so one failure cannot influence the next.
  for (const char* stage : {"InitBoxAndGrid", "BuildFullDAGExpression"}) {
    Scene scene(kSphere);
    auto converter = scene.Converter();
    converter->faults[stage] = Fault::StoreErrorReturnFail;
    EXPECT_EQ(converter->Run(nullptr), E_FAIL) << stage;
    ASSERT_NE(converter->GetPendingError(), nullptr) << stage;
    EXPECT_EQ(converter->GetPendingError()->GetId(), std::string("stored:") + stage);
    EXPECT_EQ(converter->GetResult(), nullptr);
    EXPECT_EQ(scene.factory.GetBodyCount(), 1) << stage;  // the cavity body is removed
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionRun, LumpFailureRemovesTheClosedBody) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  // This fault returns a failing code without storing an error. The stage comes after the closed
  // body has been made, so a count of one shows that the closed body was removed on this path as
  // well.
  converter->faults["BuildResultInsideLump"] = Fault::ReturnFail;
  EXPECT_EQ(converter->Run(nullptr), E_FAIL);
  EXPECT_EQ(converter->GetResult(), nullptr);
  EXPECT_EQ(scene.factory.GetBodyCount(), 1);
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionRun, InitInternalDataNeedsAConfiguration) {
  Scene scene(kSphere);
  // A default ZelTopData carries no configuration. Run has to fail while it sets up its internal
  // data, before the first stage, which is why the list of calls must still be empty.
  ZelTopData noConfig;
  DenseTestConverter converter(&scene.factory, scene.body, scene.volume, scene.surface.get(), &noConfig);
  EXPECT_EQ(converter.Run(nullptr), E_FAIL);
  EXPECT_EQ(converter.calls.size(), 0u);
}

// p1 and p2 are percentages that must occur among the positions reported by the bar; disconnected
// decides whether the run includes the reassociation of a disconnected body.
struct ProgressCase {
  bool disconnected;
  double p1, p2;
};

class ZelBuildExplicitBodyFromImplicitExpressionProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ZelBuildExplicitBodyFromImplicitExpressionProgress, MarksFollowTheWeights) {
  const ProgressCase& c = GetParam();
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  converter->fakeCut = true;
  converter->makeDisconnected = c.disconnected;
  ZelNoxProgressBar bar;
  ASSERT_EQ(converter->Run(&bar), 0);
  const std::vector<double>& positions = bar.GetRootPositions();
  ASSERT_FALSE(positions.empty());
  EXPECT_DOUBLE_EQ(positions.front(), 0.0);
  EXPECT_DOUBLE_EQ(positions.back(), 100.0);
  // Looks for a mark with a small tolerance, because the expected percentages are quotients such
  // as 700/39 and need not match the reported value bit for bit.
  auto has = [&](double v) {
    return std::any_of(positions.begin(), positions.end(), [&](double p) { return std::abs(p - v) < 1e-9; });
  };
  EXPECT_TRUE(has(c.p1)) << c.p1;
  EXPECT_TRUE(has(c.p2)) << c.p2;
  // Progress may pause but not go back: is_sorted accepts equal neighbours and rejects a smaller
  // value after a larger one.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

INSTANTIATE_TEST_SUITE_P(Weights, ZelBuildExplicitBodyFromImplicitExpressionProgress,
                         ::testing::Values(ProgressCase{false, 100.0 * 7.0 / 39.0, 100.0},
                                           ProgressCase{true, 100.0 * 7.0 / 49.0, 100.0 * 39.0 / 49.0}));

TEST(ZelBuildExplicitBodyFromImplicitExpressionRun, LocalJournalIsMergedIntoTheCallers) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  ZelNoxJournalList* local = nullptr;
  converter->faults.clear();
  // Report one record through the local journal while the run is on.
  struct Reporter : DenseTestConverter {
    using DenseTestConverter::DenseTestConverter;
    // Points at a variable of the test, so the journal that was in use during the run can still be
    // identified after the run has reset its own pointer.
    ZelNoxJournalList** seen = nullptr;
    // Runs in the middle of Run, while the local journal exists. It notes the journal's address,
    // reports one recognisable record into it and then hands over to the test converter's own
    // stage, so the rest of the run goes on as usual.
    long BuildResultInsideLump(ZelBody* n, ZelBody* b, ZelBody*& o) override {
      *seen = _localJournal;
      if (_localJournal) _localJournal->Report(ZelNoxJournalList::Event::Created, 4242u);
      return DenseTestConverter::BuildResultInsideLump(n, b, o);
    }
  };
  Reporter reporter(&scene.factory, scene.body, scene.volume, scene.surface.get(), scene.topData.get());
  reporter.fakeClosedBody = true;
  reporter.seen = &local;
  ASSERT_EQ(reporter.Run(nullptr), 0);
  ASSERT_NE(local, nullptr);
  // Only the address is compared. It must differ from the caller's journal, which proves that the
  // record found below was merged over and not written there directly.
  EXPECT_NE(local, scene.journal);
  // Run must leave neither the local journal nor the top data built around it behind; a pointer
  // kept here would outlive the run it belongs to.
  EXPECT_EQ(reporter._localJournal, nullptr);
  EXPECT_EQ(reporter._localTopDataWithJournal, nullptr);
  const auto& records = scene.journal->GetRecords();
  EXPECT_NE(std::find(records.begin(), records.end(),
                      ZelNoxJournalList::Record{ZelNoxJournalList::Event::Created, 4242u}),
            records.end());

  // Without a caller journal no local journal is made.
  Scene bare(kSphere, Box(-3.0, 3.0), false);
  // The scene is built with false as its last argument, so its top data has no journal. The same
  // Reporter is used, which must then see a null local journal.
  Reporter noJournal(&bare.factory, bare.body, bare.volume, bare.surface.get(), bare.topData.get());
  noJournal.fakeClosedBody = true;
  ZelNoxJournalList* none = bare.config ? scene.journal : nullptr;  // non-null until the run reports
  noJournal.seen = &none;
  ASSERT_EQ(noJournal.Run(nullptr), 0);
  // The variable started out as scene.journal, so null here shows two things: the overridden stage
  // was reached, and there was no local journal at that moment.
  EXPECT_EQ(none, nullptr);
}

// A null text leaves that switch unset. The expected numbers are the modes read back from the
// converter's settings after Run, not the switch texts, and for the ghost faces the two codings
// differ.
struct SwitchCase {
  const char* cleanCut;
  const char* contactBlend;
  const char* ghost;
  int expectedCleanCut, expectedContactBlend, expectedGhost;
};

class ZelBuildExplicitBodyFromImplicitExpressionSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ZelBuildExplicitBodyFromImplicitExpressionSwitches, ForcingSwitchesApplyAtRun) {
  const SwitchCase& c = GetParam();
  // The switches must be in force when Run applies them, so they are created before the scene and
  // held by this vector until the test body ends.
  std::vector<std::unique_ptr<ScopedSwitch>> switches;
  if (c.cleanCut) switches.push_back(std::make_unique<ScopedSwitch>("ForceCleanCutMode", c.cleanCut));
  if (c.contactBlend) switches.push_back(std::make_unique<ScopedSwitch>("ForceContactBlendMode", c.contactBlend));
  if (c.ghost) switches.push_back(std::make_unique<ScopedSwitch>("GhostFacesMode", c.ghost));
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  converter->fakeCut = true;
  // Ghost faces are turned on beforehand so that the switch has something to turn off; otherwise
  // the case with text "2" could not be told from a switch that is ignored.
  converter->GetSettings().SetGhostFacesMode(ZelImplicitBuildOperatorsSettings::GhostFacesOn);
  ASSERT_EQ(converter->Run(nullptr), 0);
  EXPECT_EQ(converter->GetSettings().GetCleanCutMode(), c.expectedCleanCut);
  EXPECT_EQ(converter->GetSettings().GetContactBlendMode(), c.expectedContactBlend);
  EXPECT_EQ(converter->GetSettings().GetGhostFacesMode(), c.expectedGhost);
  // The cut stage must run exactly when the mode that results from settings and switches is 1, so
  // this checks that the forced mode takes effect and is not merely stored.
  EXPECT_EQ(Contains(converter->calls, "CutByCavity"), c.expectedCleanCut == 1);
}

// Forcing clean cut to 1 also moves the contact blend from 1 to 0, unless the contact blend has
// its own switch: with "1" and "2" the result is 1 and 2. Forcing clean cut to 0 leaves the blend
// at 1. For the ghost faces the text "2" means off, giving mode 0, and "1" means on.
INSTANTIATE_TEST_SUITE_P(Cases, ZelBuildExplicitBodyFromImplicitExpressionSwitches,
                         ::testing::Values(SwitchCase{nullptr, nullptr, nullptr, 0, 1, 1},
                                           SwitchCase{"1", nullptr, nullptr, 1, 0, 1},
                                           SwitchCase{"1", "2", nullptr, 1, 2, 1},
                                           SwitchCase{"0", nullptr, nullptr, 0, 1, 1},
                                           SwitchCase{"7", nullptr, nullptr, 0, 1, 1},  // out of range: ignored
                                           SwitchCase{nullptr, nullptr, "2", 0, 1, 0},
                                           SwitchCase{nullptr, nullptr, "1", 0, 1, 1}));

TEST(ZelBuildExplicitBodyFromImplicitExpressionRun, SwitchesNeedDebugAvailability) {
  // The variable is set directly instead of through ScopedSwitch. The same text gives clean cut
  // mode 1 in the cases above, but here it must have no effect and leave the mode at 0.
  setenv("ForceCleanCutMode", "1", 1);
  ZelBuildExplicitBodyFromImplicitExpression::ReloadSwitchesForTest();
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->fakeClosedBody = true;
  ASSERT_EQ(converter->Run(nullptr), 0);
  EXPECT_EQ(converter->GetSettings().GetCleanCutMode(), 0);
  unsetenv("ForceCleanCutMode");
  // The switches are read again after the variable is gone, so that later tests in the same
  // process do not start from the values loaded above.
  ZelBuildExplicitBodyFromImplicitExpression::ReloadSwitchesForTest();
}

TEST(ZelBuildExplicitBodyFromImplicitExpression, GetRidOfIntermediaryBodyRemovesAndClears) {
  Scene scene(kSphere);
  ZelBody* temp = body_ops::MakeBoxesBody(scene.factory, {Box(0.0, 1.0)});
  ASSERT_EQ(scene.factory.GetBodyCount(), 2);
  // The pointer is passed by reference: the call removes the body from its factory and sets the
  // caller's variable to null. That is what allows the second call below with the same variable.
  ZelBuildExplicitBodyFromImplicitExpression::GetRidOfIntermediaryBodyPH(temp);
  EXPECT_EQ(temp, nullptr);
  EXPECT_EQ(scene.factory.GetBodyCount(), 1);
  ZelBuildExplicitBodyFromImplicitExpression::GetRidOfIntermediaryBodyPH(temp);  // null stays null
  EXPECT_EQ(temp, nullptr);
}

// ---------------------------------------------------------------------------------------
// Voxel size and decimation tolerance

TEST(ZelBuildExplicitBodyFromImplicitExpressionVoxel, StepAndParsedGraph) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  std::shared_ptr<SF::SFDagNode> dag;
  const long rc = converter->ComputeAppropriateVoxelSize(scene.volume->GetBoundingBox(), dag);
  // Success codes other than 0 are accepted here; only negative values are failures.
  EXPECT_GE(rc, 0);
  EXPECT_GT(converter->GetDiscretizationStep(), 0.0);
  EXPECT_LT(converter->GetDiscretizationStep(), 1.0);
  ASSERT_TRUE(dag);
  // Starts at a value the field does not have at the origin, so an evaluation that left its output
  // alone would fail. The expected result is sqrt(0) - 2 = -2, which shows that the returned graph
  // is that of the scene's expression.
  double v = 1.0;
  ASSERT_EQ(SF::SFEvaluate(dag, ZelMathPoint(0, 0, 0), v), 0);
  EXPECT_NEAR(v, -2.0, 1e-12);
  EXPECT_EQ(converter->GetDecimationTolerance(), 0.0);  // no switch: no decimation
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionVoxel, DecimationToleranceUnderTheSwitch) {
  ScopedSwitch decimate("SF_DECIMATE_ISOSURFACE", "0");  // any non-empty text
  // The first two tolerances lie below the threshold of about 1.19e-7 and must be replaced; 1e-6
  // lies above it and must be kept as given.
  for (double given : {0.0, 1e-8, 1e-6}) {
    Scene scene(kSphere);
    auto converter = scene.Converter();
    converter->SetDecimationTolerance(given);
    std::shared_ptr<SF::SFDagNode> dag;
    ASSERT_GE(converter->ComputeAppropriateVoxelSize(scene.volume->GetBoundingBox(), dag), 0);
    const double h = converter->GetDiscretizationStep();
    SF::ScalarFieldsOperatorsCommon common(converter->GetContext());
    const double sag = common.GetSagFromDiscretizationAccuracyLevel(scene.factory.GetTolerance(),
                                                                    converter->GetRequestedAccuracyLevel());
    // A tolerance that is too small becomes the smaller of the sag for the requested accuracy
    // level and a sixth of the step. With a step of 0.3, for instance, it could be at most 0.05
    // however large the sag is.
    const double expected = given >= 1.1920928955078125e-07 ? given : std::min(sag, h / 6.0);
    EXPECT_DOUBLE_EQ(converter->GetDecimationTolerance(), expected) << given;
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionVoxel, NoDecimationWithoutTolerance) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  nox::SharedPtr<ZelIPolyMesh> mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // No tolerance has been set, so the mesh must come back untouched. The return value 1 is a
  // success code distinct from 0, which tells the caller that nothing was decimated.
  EXPECT_EQ(converter->DecimateIsoSurface(mesh.get(), 0.1), 1);
  EXPECT_EQ(mesh->GetTriangleCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Full expression

TEST(ZelBuildExplicitBodyFromImplicitExpressionFull, TextsOfTheSimpleCases) {
  // Below the level of the new blend thickness the offsets are 0.05 L.
  const SF::SFSWContext oldBlend(8500, SF::SFSemanticLevelLatest);
  // Cylinder, no face groups, clean cut 0: the cavity term with so = 0.05 L.
  {
    Scene scene("- r + q X q Y f1.1 ");
    auto converter = scene.Converter(oldBlend);
    std::string text;
    ASSERT_EQ(converter->BuildFullDAGExpression(text, 10.0), 0);
    EXPECT_EQ(text, "I  + f-0.5 #BPH.Cavity  - r + q X q Y f1.1   $");
  }
  // Empty expression: the gyroid with the period of L.
  {
    Scene scene("");
    auto converter = scene.Converter(oldBlend);
    std::string text;
    ASSERT_EQ(converter->BuildFullDAGExpression(text, 10.0), 0);
    // The period placeholder must have been replaced by a number: 2 pi / 10 = 0.628319, the factor
    // looked for in the next check.
    EXPECT_EQ(text.find("_periodicity"), std::string::npos);
    EXPECT_NE(text.find("*c*f0.628319 Y s * f0.628319 X"), std::string::npos) << text;
    EXPECT_TRUE(SF::SFDagFromExpression::BuildFromExpression(text, nullptr, static_cast<SF::ResolutionMode>(2)));
  }
  // An expression that names its face groups comes back unchanged.
  {
    Scene scene("I #BPH.Cavity X ");
    auto converter = scene.Converter(oldBlend);
    // Starts with other text to show that the output is overwritten and not appended to. L plays
    // no part in this case.
    std::string text = "before";
    ASSERT_EQ(converter->BuildFullDAGExpression(text, 10.0), 0);
    EXPECT_EQ(text, "I #BPH.Cavity X ");
  }
  // Clean cut 1 without ghost faces: cavity offset 2.2 sqrt(3) h.
  {
    Scene scene("X ");
    auto converter = scene.Converter();
    converter->GetSettings().SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
    // BuildFullDAGExpression is called on its own here, so the step and the grid that earlier
    // stages would have provided are set by hand.
    converter->_discretizationStep = 0.3;
    converter->_scalarGrid = std::make_shared<SF::ScalarGridFloatVec>();
    converter->_scalarGrid->SetFrame(ZelMathPoint(0, 0, 0), 0.3, 4, 4, 4);
    std::string text;
    ASSERT_GE(converter->BuildFullDAGExpression(text, 10.0), 0);
    // 2.2 * sqrt(3) * 0.3 = 1.14315. The offset follows the step and not L; the rule of 0.05 L
    // would have given 0.5.
    EXPECT_EQ(text, "I  + f-1.14315 #BPH.Cavity  X   $");
  }
  // At the new blend level: b = max(1.01 sqrt(3) h, 0.05 L), so = max(0.5 h, 0.05 L); a
  // step that is not positive fails and leaves the text alone.
  {
    Scene scene("X ");
    auto converter = scene.Converter();
    converter->_stitchingFaces.Append(static_cast<ZelFace*>(body_ops::CellsOf(*scene.body, 2)[0]));
    std::string text = "unchanged";
    // The step has not been set yet. Stitching faces at this level need it for the blend
    // thickness, so the call fails and must not leave a half-built text behind.
    EXPECT_EQ(converter->BuildFullDAGExpression(text, 10.0), E_FAIL);
    EXPECT_EQ(text, "unchanged");
    converter->_discretizationStep = 0.3;
    ASSERT_EQ(converter->BuildFullDAGExpression(text, 10.0), 0);
    // With h = 0.3 and L = 10, b = max(1.01 * sqrt(3) * 0.3, 0.5) = 0.524811, so the step decides,
    // while so = max(0.15, 0.5) = 0.5, so L decides. The stitching part means max(-b - S, S) - b,
    // which is just S - b for a distance S that is not negative.
    const std::string q = "I  + f-0.5 #BPH.Cavity  + f-0.524811 \\ + f-0.524811 !#BPH.StitchingFaces !#BPH.StitchingFaces ";
    EXPECT_EQ(text, " I  + f-0.5 #BPH.Cavity  U X  " + q + " $");
  }
}

namespace {

// Fields that stand for the face groups when a full text is evaluated.
const char* kCavityField = "- r + + q X q Y q Z f1 ";
// The stitching field is |Z| and the open field |X - 0.5|. Both are plain distances to a plane and
// are never negative, which the formulas below depend on when they simplify the stitching term to
// S - b.
const char* kStitchField = "a Z ";
const char* kOpenField = "a - X f0.5 ";
// An infinite cylinder of radius 0.7 about Z. It is the scene's own expression, not the
// replacement of a key.
const char* kVolumeField = "- r + q X q Y f0.7 ";

// Replaces each face group name by a field the engine can evaluate without real faces. The search
// continues behind the inserted text, so that text is not scanned again for the same key. For
// example "!#BPH.StitchingFaces " becomes "!a Z  "; the extra blank does no harm.
std::string Substitute(std::string iText) {
  const std::pair<const char*, const char*> keys[] = {
      {"#BPH.Cavity", kCavityField}, {"#BPH.StitchingFaces", kStitchField}, {"#BPH.OpenFaces", kOpenField}};
  for (const auto& [key, field] : keys) {
    const std::string k = key, f = field;
    for (size_t p = iText.find(k); p != std::string::npos; p = iText.find(k, p + f.size())) iText.replace(p, k.size(), f);
  }
  return iText;
}

// The first four members are the inputs that select a row: which face groups exist, the ghost
// faces mode and the contact blend mode. The row number only picks the formula the test compares
// with.
struct RowCase {
  bool stitching, open;
  int ghost, contactBlend;
  int row;  // row of the assembly table, 1..7
};

}  // namespace

class ZelBuildExplicitBodyFromImplicitExpressionRows : public ::testing::TestWithParam<RowCase> {};

// Every row of the assembly parses with the engine and evaluates to the formula that its
// tokens mean (I max, U min, \ max(a, -b), ! -a, "- + X Y r + q X q Y" X + Y - sqrt(X^2 + Y^2)).
TEST_P(ZelBuildExplicitBodyFromImplicitExpressionRows, ParsesAndEvaluatesToItsFormula) {
  const RowCase& c = GetParam();
  Scene scene(kVolumeField);
  auto converter = scene.Converter(SF::SFSWContext(8500, SF::SFSemanticLevelLatest));
  std::vector<ZelCell*> faces = body_ops::CellsOf(*scene.body, 2);
  // One face stands for the stitching group and another for the open group, so the body needs at
  // least two. Which faces they are does not matter, since Substitute later puts fixed fields in
  // their place.
  ASSERT_GE(faces.size(), 2u);
  if (c.stitching) converter->_stitchingFaces.Append(static_cast<ZelFace*>(faces[0]));
  if (c.open) converter->_openFaces.Append(static_cast<ZelFace*>(faces[1]));
  converter->GetSettings().SetGhostFacesMode(c.ghost);
  converter->GetSettings().SetContactBlendMode(
      static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(c.contactBlend));
  const double L = 10.0;
  std::string text;
  ASSERT_GE(converter->BuildFullDAGExpression(text, L), 0);
  auto dag = SF::SFDagFromExpression::BuildFromExpression(Substitute(text), nullptr);
  ASSERT_TRUE(dag) << text;

  // For L = 10 this gives so = 0.5 for the cavity, w = 0.6 for the open faces and b = 0.5 for the
  // stitching faces.
  const double so = 0.05 * L, w = 0.060000000000000005 * L, b = 0.05 * L;
  // The thickness unit for ghost faces comes from the model tolerance and not from L, so the ghost
  // layers stay thin in a large part.
  const double t = 100.0 * scene.factory.GetTolerance().GetResolution();
  // The last point lies 0.01 from the stitching plane to reach the ghost term. With t = 0.1, B =
  // 0.01 - 0.02 = -0.01; in row 3, P is about -1.05 and E is -0.25, so the result is -B = 0.01 and
  // the point is outside. Points farther away would not notice a missing ghost term.
  for (const ZelMathPoint& p : {ZelMathPoint(0.1, 0.2, 0.3), ZelMathPoint(0.9, -0.4, 0.05), ZelMathPoint(0.3, 0.6, -0.8),
                                ZelMathPoint(1.4, 0.1, 0.2), ZelMathPoint(0.45, 0.0, 0.01)}) {
    const double cav = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 1.0;
    const double S = std::abs(p.z), O = std::abs(p.x - 0.5);
    const double E = std::sqrt(p.x * p.x + p.y * p.y) - 0.7;
    // With open faces the infill also stays w away from them: w - O is positive, meaning outside,
    // wherever the distance O is less than w. At x = 0.3, O = 0.2 and the term is 0.4.
    const double P = c.open ? std::max(cav - so, w - O) : cav - so;
    // Without ghost faces the stitching layer has the blend thickness b on either side of the
    // face. With them it shrinks to 0.1 t, and B below marks the slightly thicker layer of 0.2 t
    // that is cut away again.
    const double A = c.ghost == 0 ? S - b : S - 0.1 * t;
    const double B = S - 0.2 * t;
    const double Q = std::max(P, A);
    // A union like min, but with a rounded transition. It is positive only if both values are: (3,
    // 4) gives 7 - 5 = 2, while (-3, 4) gives 1 - 5 = -4.
    auto smooth = [](double x, double y) { return x + y - std::sqrt(x * x + y * y); };
    double expected = 0.0;
    // Rows 1 and 5 share a formula: with open faces and contact blend 0 the stitching faces add
    // nothing. Rows 3, 6 and 7 are rows 2, 4 and 5 with the ghost layer removed, which is the
    // final maximum with -B.
    switch (c.row) {
      case 1: expected = std::max(P, E); break;
      // Without open faces the volume is joined to the bounded stitching term (its
      // complement would fill the volume's enclosure around the infill).
      case 2: expected = std::max(P, std::min(E, Q)); break;
      case 3: expected = std::max(std::max(P, std::min(E, Q)), -B); break;
      case 4: expected = std::max(P, smooth(E, A)); break;
      case 5: expected = std::max(P, E); break;
      case 6: expected = std::max(std::max(P, smooth(E, A)), -B); break;
      case 7: expected = std::max(std::max(P, E), -B); break;
    }
    double v = 0.0;
    ASSERT_EQ(SF::SFEvaluate(dag, p, v), 0);
    EXPECT_NEAR(v, expected, 1e-9) << "row " << c.row << " text " << text;
  }
}

// Row 1 is listed twice with different ghost and blend modes because neither matters without
// stitching faces. Rows 2 and 3 have stitching faces only and differ in the ghost mode. Rows 4 to
// 7 have both groups, and there the contact blend decides whether the smooth union is used.
INSTANTIATE_TEST_SUITE_P(Table, ZelBuildExplicitBodyFromImplicitExpressionRows,
                         ::testing::Values(RowCase{false, false, 0, 1, 1}, RowCase{false, true, 1, 0, 1},
                                           RowCase{true, false, 0, 1, 2}, RowCase{true, false, 1, 1, 3},
                                           RowCase{true, true, 0, 1, 4}, RowCase{true, true, 0, 0, 5},
                                           RowCase{true, true, 1, 1, 6}, RowCase{true, true, 1, 0, 7}));

// Clean cut with ghost faces leaves the stitching term a lone blank: every row then
// reads as the bounded volume without it, and parses.
TEST(ZelBuildExplicitBodyFromImplicitExpressionFull, GhostFacesWithCleanCutGiveTextsThatParse) {
  struct Case {
    bool open;
    int ghost, contactBlend;
  };
  for (const Case& c : {Case{false, 1, 1}, Case{false, 1, 0}, Case{true, 1, 1}, Case{true, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << "open " << c.open << " contact blend " << c.contactBlend);
    Scene scene(kVolumeField);
    auto converter = scene.Converter(SF::SFSWContext(8500, SF::SFSemanticLevelLatest));
    std::vector<ZelCell*> faces = body_ops::CellsOf(*scene.body, 2);
    converter->_stitchingFaces.Append(static_cast<ZelFace*>(faces[0]));
    if (c.open) converter->_openFaces.Append(static_cast<ZelFace*>(faces[1]));
    converter->GetSettings().SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
    converter->GetSettings().SetGhostFacesMode(c.ghost);
    converter->GetSettings().SetContactBlendMode(
        static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(c.contactBlend));
    // Step and grid are set by hand because Run is not called. The box text is then made from this
    // same grid, so the expected text follows the frame chosen here.
    converter->_discretizationStep = 0.3;
    converter->_scalarGrid = std::make_shared<SF::ScalarGridFloatVec>();
    converter->_scalarGrid->SetFrame(ZelMathPoint(-1, -1, -1), 0.5, 5, 5, 5);
    std::string text, box;
    ASSERT_GE(converter->BuildFullDAGExpression(text, 10.0), 0);
    ASSERT_GE(SF::PolyBodyHelpers::ImplicitBoxFromGrid(*converter->_scalarGrid, box), 0);
    // The text means max(max(box, volume), -(S - 0.02)): the grid's box takes the place of the
    // cavity, and 0.02 is 0.2 t. It is the same in all four cases, so neither the open faces nor
    // the contact blend may leave a trace in it.
    EXPECT_EQ(text, "I I " + box + " " + kVolumeField + "  !+ f-0.02 \\ + f-0.02 !#BPH.StitchingFaces !#BPH.StitchingFaces  $");
    EXPECT_TRUE(SF::SFDagFromExpression::BuildFromExpression(Substitute(text), nullptr)) << text;
  }
}

// ---------------------------------------------------------------------------------------
// Geometry, end to end on the dense test grid

TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, SphereBecomesAClosedBodyOfItsVolume) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  // Fixes the voxel size so that the accuracy checked below does not depend on how the converter
  // would choose it.
  converter->forcedStep = 0.05;
  ASSERT_EQ(converter->Run(nullptr), 0);
  ZelBody* result = converter->GetResult();
  ASSERT_NE(result, nullptr);
  int dim = 0;
  unsigned char homogeneous = 1, manifold = 1;
  result->GetBodyDimension(dim, homogeneous, manifold, nullptr);
  EXPECT_EQ(dim, 3);
  EXPECT_TRUE(manifold);
  // Radius 2, so 4/3 pi 2^3 is about 33.51, and the permitted error of one percent is about 0.34.
  const double exact = 4.0 / 3.0 * ZelPI * 8.0;
  EXPECT_NEAR(VolumeOfBody(result), exact, 0.01 * exact);
  EXPECT_EQ(scene.factory.GetBodyCount(), 2);
}

// Cubes cut out of cubes: the body's volume, and the volume its polyhedral body encloses,
// are the outer cube's less the cavity's (plus the block inside it): each cavity's wall
// faces into the cavity.
TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, ACavityIsCutOutOfTheBody) {
  // The cube of half side h about (x, y, z).
  auto cube = [](double h, double x, double y, double z) {
    // The largest of the three axis distances less h, which is negative inside a cube of side 2h.
    // cube(1, 0.3, 0.2, 0.1) spans x from -0.7 to 1.3 and has volume 8. The closing blank keeps
    // the texts apart when cubes are joined into one expression.
    return "- I I a - X f" + std::to_string(x) + " a - Y f" + std::to_string(y) + " a - Z f" + std::to_string(z) +
           " f" + std::to_string(h) + " ";
  };
  const struct {
    const char* name;
    std::string expression;
    int components;
    double exact;
  } cases[] = {
      {"a cavity off the centre", "\\ " + cube(2, 0, 0, 0) + cube(1, 0.3, 0.2, 0.1), 2, 64.0 - 8.0},
      {"a block in the cavity", "U \\ " + cube(2.5, 0, 0, 0) + cube(1.5, 0, 0, 0) + cube(0.5, 0.1, 0, 0), 3,
       125.0 - 27.0 + 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(c.expression);
    auto converter = scene.Converter();
    converter->forcedStep = 0.05;
    // Separate walls count as separate components: outer wall and cavity wall make two, and the
    // block inside the cavity adds a third. Asking for fewer would drop a wall and change the
    // volume.
    converter->SetNbConnectedComponents(c.components);
    ASSERT_EQ(converter->Run(nullptr), 0);
    ZelBody* result = converter->GetResult();
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(VolumeOfBody(result), c.exact, 0.005 * c.exact);
    std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(result, nullptr));
    ZelPolyBody* raw = nullptr;
    ASSERT_EQ(adapter->GetPolyBody(raw, 0), S_OK);
    const auto poly = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
    std::vector<ZelMathPoint> points;
    std::vector<ZelIPolyMesh::Triangle> triangles;
    poly->GetMergedGeometry(points, triangles);
    // Sums the signed volumes of the tetrahedra from the origin to each triangle, p0 . (p1 x p2) /
    // 6, so the winding matters. In the first case the outer wall gives 64 and the cavity wall
    // must give -8, for 56 in all; a cavity wall facing the wrong way would give 72.
    double volume = 0.0;
    for (const auto& t : triangles)
      volume += points[static_cast<size_t>(t[0])].AsVector().Dot(
                    points[static_cast<size_t>(t[1])].AsVector().Cross(points[static_cast<size_t>(t[2])].AsVector())) /
                6.0;
    EXPECT_NEAR(volume, c.exact, 0.005 * c.exact);
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, AnOpenIsoSurfaceIsHealedIntoAClosedBody) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->forcedStep = 0.1;
  // The mesh is deliberately left open, so the run has to close it before a solid can be made. The
  // step is coarser and the volume tolerance wider than in the sphere test above, since the
  // repaired part need not follow the sphere exactly.
  converter->openMesh = true;
  ASSERT_EQ(converter->Run(nullptr), 0);
  ZelBody* result = converter->GetResult();
  ASSERT_NE(result, nullptr);
  int dim = 0;
  unsigned char homogeneous = 1, manifold = 1;
  result->GetBodyDimension(dim, homogeneous, manifold, nullptr);
  EXPECT_EQ(dim, 3);
  EXPECT_TRUE(manifold);
  const double exact = 4.0 / 3.0 * ZelPI * 8.0;
  EXPECT_NEAR(VolumeOfBody(result), exact, 0.05 * exact);
  EXPECT_EQ(scene.factory.GetBodyCount(), 2);
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, GenusOnRequest) {
  // Torus of radii 1.5 and 0.5 about Z; a sphere for genus 0.
  const char* torus = "- r + q - r + q X q Y f1.5 q Z f0.5 ";
  // The torus text means sqrt((sqrt(X^2 + Y^2) - 1.5)^2 + Z^2) - 0.5, a tube of radius 0.5 around
  // a circle of radius 1.5, with one hole and so genus 1.
  for (const auto& [expression, genus] : {std::pair<const char*, int>{torus, 1}, {kSphere, 0}}) {
    Scene scene(expression);
    auto converter = scene.Converter();
    converter->forcedStep = 0.08;
    converter->SetEnableGenusComputation(true);
    ASSERT_EQ(converter->Run(nullptr), 0) << expression;
    EXPECT_EQ(converter->GetIsoSurfaceGenus(), genus) << expression;
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, GenusCountsEveryKeptComponent) {
  // Two components kept: two spheres (genus 0), a torus and a sphere (genus 1).
  const char* twoSpheres = "U - r + + q - X f2 q Y q Z f1 - r + + q + X f2 q Y q Z f1 ";
  // The small sphere is centred at z = 2.5 with radius 0.8 and so starts at z = 1.7, well above
  // the top of the torus at 0.5. The two surfaces stay separate components.
  const char* torusAndSphere = "U - r + q - r + q X q Y f1.5 q Z f0.5 - r + + q X q Y q - Z f2.5 f0.8 ";
  for (const auto& [expression, genus] : {std::pair<const char*, int>{twoSpheres, 0}, {torusAndSphere, 1}}) {
    // The box must contain both shapes completely: the two spheres reach x = 3 and x = -3, and the
    // sphere above the torus reaches z = 3.3. A shape cut by the box would no longer have the
    // genus stated here.
    Scene scene(expression, Box(-4.0, 4.0));
    auto converter = scene.Converter();
    converter->forcedStep = 0.08;
    // Both components must be kept, as the genus is the sum over the kept ones: 0 + 0 for the
    // spheres, 1 + 0 for torus and sphere.
    converter->SetNbConnectedComponents(2);
    converter->SetEnableGenusComputation(true);
    ASSERT_EQ(converter->Run(nullptr), 0) << expression;
    EXPECT_EQ(converter->GetIsoSurfaceGenus(), genus) << expression;
  }
}

// ---------------------------------------------------------------------------------------
// Journal of the import

class ZelBuildExplicitBodyFromImplicitExpressionJournal : public ::testing::TestWithParam<int> {};

TEST_P(ZelBuildExplicitBodyFromImplicitExpressionJournal, ImportedCellsComeFromTheFaceGroups) {
  const int cleanCut = GetParam();
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->GetSettings().SetCleanCutMode(cleanCut);
  // Creates the local journal that UpdateJournal writes to. Run would do this itself, but here the
  // import is driven step by step.
  ASSERT_EQ(converter->InitInternalData(), 0);
  ASSERT_NE(converter->_localJournal, nullptr);
  std::vector<ZelCell*> faces = body_ops::CellsOf(*scene.body, 2);
  converter->_stitchingFaces.Append(static_cast<ZelFace*>(faces[0]));
  converter->_openFaces.Append(static_cast<ZelFace*>(faces[1]));
  converter->_openFaces.Append(static_cast<ZelFace*>(faces[2]));

  // A closed tetrahedron to import.
  nox::SharedPtr<ZelIPolyMesh> mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New());
  // Every edge is shared by two triangles, and every triangle is wound so that its normal points
  // outwards, as a closed solid requires. {0, 2, 1}, for instance, lies in z = 0 and faces down.
  mesh->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
  nox::SharedPtr<ZelPolyBody> poly = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  // The whole mesh goes in as a single face, so the import gives one face cell for it and the
  // journal should hold one creation, not four.
  poly->MakeFace(mesh.get());
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(
      ZelPQxCreatePolyBodyImporter(&scene.factory, scene.config, poly.get()));
  ASSERT_TRUE(importer);
  ZelBody* imported = nullptr;
  ASSERT_EQ(importer->Run(imported), 0);
  ZelCell* importedFace = importer->GetCellFromPolyCell(poly->GetFace(0), 0);
  ASSERT_NE(importedFace, nullptr);

  // Must come after the importer has run, since the mapping from the polyhedral face to the
  // imported cell exists only then.
  converter->UpdateJournal(poly.get(), importer.get());
  ZelNoxJournalList& journal = *converter->_localJournal;
  // One creation of the imported face, from the stitching faces then the open faces.
  int creations = 0;
  journal.ResetIteration();
  for (ZelNoxJournalItem* item = journal.Next(); item; item = journal.Next()) {
    if (item->IsSubList() || item->GetItemType() != ZelNoxJournalItem::kCreation) continue;
    ++creations;
    EXPECT_EQ(item->GetOutput(), importedFace);
    ZelListPtrZelINoxObject inputs;
    item->GetInputs(inputs);
    ASSERT_EQ(inputs.Size(), 3);
    // These lists count from 1. The order is part of the check: first the stitching face, then the
    // open faces in the order they were appended.
    EXPECT_EQ(inputs[1], faces[0]);
    EXPECT_EQ(inputs[2], faces[1]);
    EXPECT_EQ(inputs[3], faces[2]);
  }
  EXPECT_EQ(creations, 1);
  // The count matches the two open faces; it is the same in both clean cut modes, although the
  // journal differs below.
  EXPECT_EQ(converter->_deletedFaces.Size(), 2);
  int deletions = 0;
  journal.ResetIteration();
  for (ZelNoxJournalItem* item = journal.Next(); item; item = journal.Next())
    if (!item->IsSubList() && item->GetItemType() == ZelNoxJournalItem::kDeletion) ++deletions;
  // Without clean cut the deletion is written as one record, not one for each face. With clean cut
  // 1 no deletion may be reported.
  EXPECT_EQ(deletions, cleanCut == 1 ? 0 : 1);

  // Nothing happens without a local journal.
  converter->_localJournal->Release();
  // The pointer is cleared after the release so that the converter sees no journal and does not
  // use or release it again. The reference named journal refers to the released object and must
  // not be used from here on.
  converter->_localJournal = nullptr;
  converter->UpdateJournal(poly.get(), importer.get());
  // The count is still two: the second call returned before it could append the open faces again.
  EXPECT_EQ(converter->_deletedFaces.Size(), 2);
  clear(&imported);
}

INSTANTIATE_TEST_SUITE_P(CleanCut, ZelBuildExplicitBodyFromImplicitExpressionJournal, ::testing::Values(0, 1));

// ---------------------------------------------------------------------------------------
// Cut, lump and reassociation

TEST(ZelBuildExplicitBodyFromImplicitExpressionResult, MissingBodiesPassThroughOrFail) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  ASSERT_EQ(converter->InitInternalData(), 0);
  ZelBody* other = body_ops::MakeBoxesBody(scene.factory, {Box(0.0, 1.0)});
  ZelBody* out = scene.body;  // every stage clears its output first
  // The qualified call through Base skips virtual dispatch, so the real stage runs and not the
  // test converter's override. With no neighbour body there is nothing to place the result in, and
  // the other body is passed on as it is.
  EXPECT_EQ(converter->Base::BuildResultInsideLump(nullptr, other, out), 0);
  EXPECT_EQ(out, other);
  EXPECT_EQ(converter->Base::ReassociateDisconnectedBody(nullptr, other, out), 0);
  EXPECT_EQ(out, other);
  EXPECT_TRUE(scene.factory.Holds(other));
  // The reverse case is an error: without a body to place there is no result, and the output that
  // still held the previous body must come back null.
  EXPECT_EQ(converter->Base::BuildResultInsideLump(other, nullptr, out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(converter->Base::CutByCavity(nullptr, other, out), E_INVALIDARG);
  // The literal goes through HRESULT before it is widened to long. Cast directly to a 64-bit long,
  // the unsigned literal would become a positive number and not match a negative return code.
  EXPECT_EQ(converter->Base::CutByCavity(other, nullptr, out), static_cast<long>(static_cast<HRESULT>(0x8000FFFFu)));
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionResult, CutKeepsThePartInsideTheCavity) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  ASSERT_EQ(converter->InitInternalData(), 0);
  ZelBody* toCut = body_ops::MakeBoxesBody(scene.factory, {Box(0.0, 2.0)});
  ZelBody* cutting = body_ops::MakeBoxesBody(scene.factory, {Box(1.0, 3.0)});
  ZelBody* cut = nullptr;
  ASSERT_EQ(converter->Base::CutByCavity(toCut, cutting, cut), 0);
  ASSERT_NE(cut, nullptr);
  // The cubes from 0 to 2 and from 1 to 3 share the cube from 1 to 2, so the intersection has
  // volume 1. A subtraction would have left 7.
  EXPECT_NEAR(VolumeOfBody(cut), 1.0, 1e-9);
  // Both inputs stay in the factory.
  EXPECT_TRUE(scene.factory.Holds(toCut));
  EXPECT_TRUE(scene.factory.Holds(cutting));
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionResult, ReassociationMapsTheRemainingVolumes) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  ASSERT_EQ(converter->InitInternalData(), 0);
  ZelBody* disconnected = body_ops::MakeBoxesBody(scene.factory, {Box(0.0, 1.0), Box(2.0, 3.0)});
  ZelBody* body = body_ops::MakeBoxesBody(scene.factory, {Box(5.0, 6.0)});
  ZelListPtrZelVolume remaining;
  disconnected->GetVolumes(remaining);
  // The remaining volumes belong to the disconnected body. Since the stage builds a new body, the
  // caller needs their counterparts in the result, which are read back below.
  converter->SetRemainingVolumes(remaining);
  ZelBody* result = nullptr;
  ASSERT_EQ(converter->Base::ReassociateDisconnectedBody(disconnected, body, result), 0);
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(scene.factory.Holds(body));  // consumed
  // Two unit cubes from the disconnected body and one from the other body: nothing may be lost or
  // counted twice.
  EXPECT_NEAR(VolumeOfBody(result), 3.0, 1e-9);
  const ZelListPtrZelVolume& images = converter->GetRemainingVolumesInResult();
  ASSERT_EQ(images.Size(), 2);
  // The images must be cells of the result itself; handing back the original volumes would give
  // the right count but fail here.
  for (ZelVolume* v : images) EXPECT_TRUE(result->ContainsCell(v));
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionResult, WithOpenFacesTheBodyGoesIntoTheNeighbourLump) {
  for (int ghost : {0, 1}) {
    Scene scene(kSphere);
    auto converter = scene.Converter();
    ASSERT_EQ(converter->InitInternalData(), 0);
    converter->GetSettings().SetGhostFacesMode(ghost);
    converter->_openFaces.Append(static_cast<ZelFace*>(body_ops::CellsOf(*scene.body, 2)[0]));
    ZelBody* neighbours = body_ops::MakeBoxesBody(scene.factory, {Box(0.0, 2.0)});
    ZelBody* body = body_ops::MakeBoxesBody(scene.factory, {Box(1.0, 3.0)});
    ZelBody* lump = nullptr;
    ASSERT_EQ(converter->Base::BuildResultInsideLump(neighbours, body, lump), 0) << ghost;
    ASSERT_NE(lump, nullptr);
    // The neighbour piece and the body, side by side in one body.
    ZelListPtrZelVolume volumes;
    lump->GetVolumes(volumes);
    // The two cubes overlap between 1 and 2, yet two volumes are expected: the pieces are put side
    // by side and not merged into one. The outcome must be the same with and without ghost faces.
    EXPECT_EQ(volumes.Size(), 2) << ghost;
    EXPECT_EQ(lump->GetBoundingBox(), Box(0.0, 3.0)) << ghost;
    // Ownership differs between the two inputs: the body is used up by the stage, while the
    // neighbour body stays in the factory for the caller to remove.
    EXPECT_FALSE(scene.factory.Holds(body));
    EXPECT_TRUE(scene.factory.Holds(neighbours));
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, CleanCutKeepsTheBallInsideTheCavity) {
  // A ball of radius 2 in the box [-1.5, 1.5]^3: the clean cut leaves box and ball in common.
  Scene scene(kSphere, Box(-1.5, 1.5));
  auto converter = scene.Converter();
  converter->forcedStep = 0.05;
  converter->GetSettings().SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
  ASSERT_EQ(converter->Run(nullptr), 0);
  ASSERT_NE(converter->GetResult(), nullptr);
  EXPECT_TRUE(Contains(converter->calls, "CutByCavity"));
  // The common part has no simple formula, so it is measured by counting cell centres inside the
  // ball: 120 cells on each axis, each 3 / 120 = 0.025 wide, half the converter's voxel size.
  const int n = 120;
  const double step = 3.0 / n;
  int inside = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const double x = -1.5 + (i + 0.5) * step, y = -1.5 + (j + 0.5) * step, z = -1.5 + (k + 0.5) * step;
        if (x * x + y * y + z * z < 4.0) ++inside;
      }
  const double exact = inside * step * step * step;
  EXPECT_NEAR(VolumeOfBody(converter->GetResult()), exact, 0.01 * exact);
  const ZelMathBox box = converter->GetResult()->GetBoundingBox();
  ZelMathPoint lo, hi;
  box.GetLimits(lo, hi);
  // The ball would reach 2, so it is cut by the box here. The tolerance is far finer than the step
  // of 0.05: the flat sides must come from the exact cavity faces and not from the voxel grid.
  EXPECT_NEAR(hi.x, 1.5, 1e-6);
  EXPECT_NEAR(lo.z, -1.5, 1e-6);
  EXPECT_EQ(scene.factory.GetBodyCount(), 2);
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionGeometry, DecimationByTheMesherOrAfterIt) {
  ScopedSwitch decimate("SF_DECIMATE_ISOSURFACE", "1");
  // At the semi-sparse level the mesher decimates and the tolerance is spent; below it
  // the converter decimates the mesh itself.
  for (short level : {short(9000), short(8400)}) {
    Scene scene(kSphere);
    auto converter = scene.Converter(SF::SFSWContext(level, SF::SFSemanticLevelLatest));
    converter->forcedStep = 0.05;
    ASSERT_EQ(converter->Run(nullptr), 0) << level;
    // With the switch on, a tolerance is set together with the voxel size. Zero after the run
    // therefore means the mesher has used it up, while a positive value means it was left for the
    // converter's own decimation.
    if (level >= 8500)
      EXPECT_EQ(converter->GetDecimationTolerance(), 0.0);
    else
      EXPECT_GT(converter->GetDecimationTolerance(), 0.0);
    const double exact = 4.0 / 3.0 * ZelPI * 8.0;
    // Whichever route was taken, decimation may not move the volume by more than one percent.
    EXPECT_NEAR(VolumeOfBody(converter->GetResult()), exact, 0.01 * exact) << level;
  }
}

// ---------------------------------------------------------------------------------------
// Thickness of lattices

struct LatticeCase {
  // The expression refers to the lattice as #BG.1, and the radius is that of its single bar. A
  // negative radius is only a flag for a lattice with nodes but no bar, which is why the test
  // takes its absolute value for the nodes.
  const char* expression;
  double radius;
  short level;
  double expected;
};

class ZelBuildExplicitBodyFromImplicitExpressionLattice : public ::testing::TestWithParam<LatticeCase> {};

TEST_P(ZelBuildExplicitBodyFromImplicitExpressionLattice, ThicknessIsCappedByTwiceTheSmallestBarRadius) {
  const LatticeCase& c = GetParam();
  Scene scene(c.expression);
  auto model = std::make_shared<LatticeNBModel>();
  model->AddNode(0, 0, 0, std::abs(c.radius));
  model->AddNode(1, 0, 0, std::abs(c.radius));
  if (c.radius >= 0.0) model->AddBeam(0, 1, c.radius, c.radius);  // negative: a lattice without beams
  auto barGraph = nox::MakeShared<ZelQxBarGraph>(model);
  // The resource name must match the token in the expression, since that is how the lattice is
  // found.
  ASSERT_EQ(scene.surface->AddResource(ZelUnicodeString("#BG.1"), barGraph.get()), 0);
  auto converter = scene.Converter(SF::SFSWContext(c.level, SF::SFSemanticLevelLatest));
  auto dag = SF::SFDagFromExpression::BuildFromExpression(c.expression, nullptr, static_cast<SF::ResolutionMode>(2));
  ASSERT_TRUE(dag);
  double thickness = 0.0;
  ASSERT_GE(converter->GetThicknessValue(scene.volume->GetBoundingBox(), dag, thickness), 0);
  EXPECT_NEAR(thickness, c.expected, 1e-12) << c.expression << " level " << c.level;
}

// The cap is twice the bar radius, 2 * 0.5 = 1.0. A measured thickness of 2 * 1.5 = 3.0 is reduced
// to 1.0, while 2 * 0.35 = 0.7 is already below and stays. If nothing is measured the cap itself
// becomes the thickness, but a lattice without bars must give 0 and not an unbounded value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZelBuildExplicitBodyFromImplicitExpressionLattice,
    ::testing::Values(LatticeCase{"U O 1.5 a X #BG.1 ", 0.5, 9000, 1.0},   // 3.0 capped
                      LatticeCase{"U O 0.35 a X #BG.1 ", 0.5, 9000, 0.7},  // below the cap
                      LatticeCase{"U X #BG.1 ", 0.5, 9000, 1.0},           // none measured: 2r
                      LatticeCase{"U X #BG.1 ", 0.0, 9000, 0.0},           // radius 0: stays 0
                      LatticeCase{"U X #BG.1 ", -0.5, 9000, 0.0},          // no beams: no cap, not infinite
                      LatticeCase{"U O 1.5 a X #BG.1 ", 0.5, 8350, 3.0})); // below the capping level

// ---------------------------------------------------------------------------------------
// Warnings

TEST(ZelBuildExplicitBodyFromImplicitExpression, WarningsReachTheExtensionOnlyInMode701) {
  Scene scene(kSphere);
  auto converter = scene.Converter();
  converter->AppendWarning("QxSFInBuildExplicitBody_ERR_9311");  // no extension: dropped
  ZelProbeTopExt extension(scene.factory, *scene.topData, scene.body);
  converter->SetOperatorExtension(&extension);
  extension.SetWarningMode(0);
  converter->AppendWarnings({"QxSFInBuildExplicitBody_ERR_9311"});
  // The extension is attached now, but in another mode, so the warning is dropped and not kept for
  // later: after the switch to 701 exactly two warnings are expected, not three.
  EXPECT_TRUE(extension.GetWarnings().empty());
  extension.SetWarningMode(701);
  converter->AppendWarnings({"QxSFInBuildExplicitBody_ERR_9311", "QxSFInBuildExplicitBody_ERR_9312"});
  ASSERT_EQ(extension.GetWarnings().size(), 2u);
  EXPECT_EQ(extension.GetWarnings()[0]->GetId(), "QxSFInBuildExplicitBody_ERR_9311");
  EXPECT_EQ(extension.GetWarnings()[1]->GetMessage(), "QxScalarFieldsOperators");
  // The extension is declared after the converter and so is destroyed first. Detaching it here
  // keeps the converter from holding a pointer to a destroyed object.
  converter->SetOperatorExtension(nullptr);
}
