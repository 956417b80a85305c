// The explicit-shell-surface operator and its builder: refusals, the chain of volumes,
// journal, progress, warnings and the replay record.
#include <cstdlib>
#include <functional>
#include "LatticeHelpers.h"
#include "LatticeNBModel.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelQxBarGraph.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelNoxLevels.h"
#include "SFModelContext.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "SFDagFromExpression.h"
#include "ZelNoxProgressBar.h"
#include "ZelShellBuilderRun.h"
#include "ZelShellSurfaceTestSupport.h"
#include "ZelTestCapture.h"

using namespace shells;

namespace {

// A gyroid in prefix form. The factor is 2π / 5, so the period is 5 and a box of side 2.5 spans
// half of it.
constexpr const char* kGyroid5 =
    "+ + * c * f1.2566370614359172 Y s * f1.2566370614359172 X * c * f1.2566370614359172 Z s * f1.2566370614359172 Y "
    "* c * f1.2566370614359172 X s * f1.2566370614359172 Z ";

// Adds a one-call run for tests that need no setting beyond the component count. Tests that set a
// progress bar, a warning mode or a version level repeat the steps themselves, because Quick
// creates the operator and runs it at once, leaving no moment in between.
class ShellOperatorTest : public ShellSurfaceTest {
 protected:
  // A quick run: level 0 in a box of side 2.5.
  RunOutcome Quick(ZelBody* iBody, int iComponents = -1) {
    // Comes first because the setters act on the operator held by the fixture, which this call
    // replaces.
    MakeOperator(iBody);
    op->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
    op->SetNbConnectedComponents(iComponents);
    return RunCaptured(*op);
  }
};

}  // namespace

// Sends refused inputs through one path and checks the same three things for each: how the refusal
// is reported, which line is printed, and that the factory holds no additional body afterwards.
TEST_F(ShellOperatorTest, BadInputGivesItsLineAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    const char* text;
    bool exact;
    // -1 stands for any non-zero code. Only the lattice volume is refused by a return code, with
    // no error id; the other rows throw and are told apart by their id.
    int code;          // when nothing is thrown
    const char* error; // thrown id
    const char* line;
    // The default lets the rows without a bar graph leave this out.
    bool barGraph = false;
  };
  const Case cases[] = {
      {"exact body", "", true, -1, "CONCAT_ERROR_ID(9338)", "tessellated before calling this operator"},
      {"lattice volume", "#BG.1 ", false, static_cast<int>(E_FAIL), "", "expression != rawBarGraphExpr not satisfied."},
      {"bar-graph node", "+ #BG.1 X ", false, -1, "CONCAT_ERROR_ID(9343)",
       "Bar Graphs nodes not supported for shell surface generation.", true},
      {"text that does not parse", "+ X ", false, -1, "CONCAT_ERROR_ID(9338)", "dagwithpoly.get() is nullptr"},
      {"axis across the box", "W 1.25 1.25 0 0 0 1 1 + X Y ", false, -1, "CONCAT_ERROR_ID(9343)",
       "As per Strutwork request, when there is a cylindrical transform shell surface in cavity generation is "
       "blocked at least for Q7rGA."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelBody* body = Boxes(1, c.text, 2.5);
    ASSERT_TRUE(body);
    if (c.exact) ZelPQxTopTools::SetExactTopology(*body, true);
    if (c.barGraph) {
      // The text only names its bar graph, so a resource with the same name, #BG.1, is added to
      // the surface. One beam between two nodes is enough for the node to be found.
      auto lattice = std::make_shared<LatticeNBModel>();
      lattice->AddBeam(lattice->AddNode(0, 0, 0, 0.1), lattice->AddNode(1, 1, 1, 0.1), 0.1, 0.1);
      // Volume groups are indexed from 0, unlike the volume lists in these tests, which start at
      // 1.
      ZelGeoImplicitSurface* surface =
          ZelImplicitBody::GetImplicitBody(*body)->GetVolumeGroupByIndex(0)->GetImplicitSurface();
      ASSERT_EQ(surface->AddResource("#BG.1", new ZelQxBarGraph(lattice)), S_OK);
    }
    // Taken after the input body is built, so the comparison covers only what the operator
    // creates.
    const int before = factory.GetBodyCount();
    const RunOutcome run = Quick(body);
    EXPECT_NE(run.code, 0);
    if (c.code != -1) {
      EXPECT_EQ(run.code, c.code);
    }
    EXPECT_EQ(run.ErrorId(), c.error);
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(factory.GetBodyCount(), before);
    op.reset();
  }
}

// The counterpart of the refused axis across the box. This axis runs along Z through (-20, -20),
// about 28 away from the nearest corner of a box that starts at the origin, so a transform alone
// must not block the build.
TEST_F(ShellOperatorTest, AnAxisFarFromTheCavityBuildsItsShell) {
  ZelBody* body = Boxes(1, (std::string("W -20 -20 0 0 0 1 1 ") + kGyroid5).c_str(), 2.5);
  const RunOutcome run = Quick(body);
  ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
  EXPECT_GT(TrianglesOf(*run.result).Area(), 0.0);
}

// Follows two volumes through one run: their shells end up in a single result body, and the
// journal must link each new face to the six faces of its own box.
TEST_F(ShellOperatorTest, TwoBoxesJournalTheirFacesFromTheVolumesFacesAndGatherTheirShells) {
  ZelBody* body = Boxes(2, "", 2.5);
  const int before = factory.GetBodyCount();
  ZelNoxProgressBar bar;
  MakeOperator(body);
  Ext().SetProgressBar(&bar);
  op->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
  const RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
  EXPECT_EQ(factory.GetBodyCount(), before + 1);  // the result only
  EXPECT_EQ(CountCells(*run.result, ZelShellType), 2);
  // The result is made of surfaces only; the input volumes are not carried over.
  EXPECT_EQ(CountCells(*run.result, ZelVolumeType), 0);
  // Every face of the imported shells comes from the faces of its volume.
  journal.Tass();
  int faceReports = 0, edgeReports = 0;
  // A std::function, because the lambda has to call itself for nested lists.
  std::function<void(ZelNoxJournalList&)> walk = [&](ZelNoxJournalList& j) {
    // Starts from the first item wherever an earlier walk of the list stopped.
    j.ResetIteration();
    while (ZelNoxJournalItem* item = j.Next()) {
      // An item with a sublist serves only as a container here: its content is walked and the item
      // itself is not counted.
      if (item->GetSubList()) {
        walk(*item->GetSubList());
        continue;
      }
      if (item->GetItemType() != ZelNoxJournalItem::kCreation) continue;
      ZelListPtrZelINoxObject inputs;
      item->GetInputs(inputs);
      auto* cell = dynamic_cast<ZelCell*>(item->GetOutput());
      // The output of a creation need not be a cell, in which case the cast gives null.
      if (!cell) continue;
      // Edges created without any input are counted apart from the faces, which must name their
      // origin.
      if (cell->IsATypeOf(ZelEdgeType) && inputs.Size() == 0) ++edgeReports;
      // A box has six faces, so a face reported from its whole volume has exactly six inputs.
      if (!cell->IsATypeOf(ZelFaceType) || inputs.Size() != 6) continue;
      // Starts true and is lowered by the first input that does not belong to the input body; five
      // right inputs out of six do not count.
      bool fromVolumeFaces = true;
      for (ZelINoxObject* in : inputs) fromVolumeFaces = fromVolumeFaces && body->ContainsCell(dynamic_cast<ZelCell*>(in));
      if (fromVolumeFaces) ++faceReports;
    }
  };
  walk(journal);
  // One face for each of the two volumes.
  EXPECT_EQ(faceReports, 2);
  EXPECT_GT(edgeReports, 0);
  // Marks of two volumes, each half of the bar.
  const auto& marks = bar.GetRootPositions();
  // Fatal, because back() on an empty list is undefined.
  ASSERT_GE(marks.size(), 2u);
  EXPECT_DOUBLE_EQ(marks.back(), 100.0);
}

// Compares the root positions of the progress bar with shares worked out by hand, for a text with
// a cavity node and one without.
TEST_F(ShellOperatorTest, ProgressMarksOfTheBuilderWithAndWithoutCavityNodes) {
  struct Case {
    const char* name;
    // The cavity node is multiplied by zero, so it adds nothing to the field while still being
    // present in the expression.
    std::string text;
    // The steps weigh 5, 5, 7 and 15, together 32: 5 / 32 gives 15.625, 10 / 32 gives 31.25 and 17
    // / 32 gives 53.125. A cavity adds a step of weight 7 in front, so the total becomes 39 and
    // the marks 7, 12, 17, 24 and 39 parts of it.
    std::vector<double> marks;  // reported after the start mark 1
  };
  // The first mark is reported only once a cavity source is built.
  const Case cases[] = {
      {"no cavity node", kGyroid5, {0, 15.625, 31.25, 53.125, 100}},
      {"cavity node", std::string("+ ") + kGyroid5 + "* f0 #BPH.Cavity ",
       {700.0 / 39, 700.0 / 39, 1200.0 / 39, 1700.0 / 39, 2400.0 / 39, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelBody* body = Boxes(1, c.text.c_str(), 2.5);
    ZelNoxProgressBar bar;
    MakeOperator(body);
    Ext().SetProgressBar(&bar);
    op->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
    const RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
    std::vector<double> marks = bar.GetRootPositions();
    // The builder's start mark, its six marks and its end, then the operator's two ends.
    ASSERT_GE(marks.size(), 1u + c.marks.size());
    // The start mark takes index 0, which is why the expected marks are compared from index 1 on.
    EXPECT_DOUBLE_EQ(marks[0], 1.0);
    for (size_t k = 0; k < c.marks.size(); ++k) EXPECT_NEAR(marks[1 + k], c.marks[k], 1e-9) << k;

    op.reset();
  }
}

// Stops a run between two volumes, when one shell is already built, to check that a partial result
// is removed as well.
TEST_F(ShellOperatorTest, InterruptionAfterTheFirstOfThreeVolumesRemovesWhatWasBuilt) {
  ZelBody* body = Boxes(3, "", 2.5);
  const int before = factory.GetBodyCount();
  ZelNoxProgressBar bar;
  MakeOperator(body);
  Ext().SetProgressBar(&bar);
  op->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
  // The first volume reports 1 + 6 marks + 100 and the operator its third: refuse there.
  bar.RefuseFromCallForTest(9);
  const RunOutcome run = RunCaptured(*op);
  EXPECT_EQ(run.code, 1);
  // This number is E_ABORT in decimal, so the run ended as an interruption and not as the general
  // failure E_FAIL, which is one higher.
  EXPECT_NE(run.out.find("failed with hr: -2147467260"), std::string::npos) << run.out;
  // The first volume's shell is gone too, although its own build had finished.
  EXPECT_EQ(factory.GetBodyCount(), before);
}

// Runs the builder directly on single volumes of a row of three. Volume 2 touches volumes 1 and 3
// and exceeds the limit of one neighbour; volume 3 touches only volume 2 and passes.
TEST_F(ShellOperatorTest, OneNeighbourAtMostWithTheNeighbourLimit) {
  setenv("MaxNumberOfAllowedNeighborVolumes", "1", 1);
  ZelBuildTPMSShellSurfaceFromImplicitExpression::ReloadSwitchesForTest();
  unsetenv("MaxNumberOfAllowedNeighborVolumes");
  ZelBody* body = Boxes(3, "", 2.5);
  // The two lists run in parallel: entry k of one belongs to entry k of the other, counting from
  // 1.
  ZelListPtrZelVolume volumes;
  ZelListPtrZelGeoImplicitSurface surfaces;
  ASSERT_EQ(ZelImplicitBodyQuery(body).GetAssociations(volumes, surfaces), S_OK);
  // Fatal, because entries 2 and 3 are read below.
  ASSERT_EQ(volumes.Size(), 3);
  ZelSoftwareConfiguration* cfg = GetNoxSoftwareConfiguration(8711);
  ZelNoxJournalList local(cfg, nullptr);
  ZelTopData topData(cfg, &local);
  struct Case {
    int volume;
    std::string error;
  };
  // An empty id means that nothing may be thrown.
  for (const Case& c : {Case{2, "CONCAT_ERROR_ID(9316)"}, Case{3, ""}}) {
    SCOPED_TRACE(c.volume);
    ZelBuildTPMSShellSurfaceFromImplicitExpression builder(&factory, body, volumes[c.volume], surfaces[c.volume],
                                                           &topData, SF::SFSWContext());
    builder._discretizationAccuracyLevel = 0;
    std::string thrown;
    zeltest::StdoutCapture capture;
    try {
      builder.Run(nullptr);
    } catch (ZelError* e) {
      // The id is copied before Flush is called on the error, so the later comparison does not
      // need the object.
      thrown = e->GetId();
      e->Flush();
    }
    capture.Text();
    EXPECT_EQ(thrown, c.error);
    // The builder is used without the operator here, so the test removes the body it produced, if
    // there is one.
    if (ZelBody* result = builder.GetResult()) factory.Remove(result, 1);
  }
  // Gives back the reference to the configuration obtained above.
  cfg->Release();
}

// Forces the tree depth so that the builder uses another accuracy level than the one requested.
// The run has to give the same level and step in both modes; only the recorded warning differs.
TEST_F(ShellOperatorTest, WarningOfTheChangedLevelReachesTheOperatorOnlyInMode701) {
  // The switch is read once before the loop and holds for both modes, until TearDown reads the
  // cleared variable again.
  setenv("FIX_TREE_DEPTH_TO_", "5", 1);
  ZelBuildTPMSShellSurfaceFromImplicitExpression::ReloadSwitchesForTest();
  unsetenv("FIX_TREE_DEPTH_TO_");
  for (int mode : {701, 0}) {
    SCOPED_TRACE(mode);
    ZelBody* body = Boxes(1, "", 2.5);
    // Older voxel sizing: the forced depth gives level 7.
    MakeOperator(body, ZelNoxVersionLevel_BuildExplicitShellSurface_WithComputedMaxCurvature - 1);
    Ext().SetWarningMode(mode);
    const RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
    EXPECT_EQ(op->GetDiscretizationAccuracyStatus(), 7);
    // Depth 5 splits the side into 2^5 = 32 steps, so the step is 0.078125.
    EXPECT_DOUBLE_EQ(op->GetDiscretizationStep(), 2.5 / 32);
    // Fatal, so that the access to the first warning below is valid.
    ASSERT_EQ(Ext().GetWarnings().size(), mode == 701 ? 1u : 0u);
    if (mode == 701) {
      EXPECT_EQ(Ext().GetWarnings()[0]->GetId(), "QxSFInBuildExplicitShellSurface_ERR_9341");
    }
    op.reset();
  }
}

// Makes one import fail and expects a second attempt to deliver a shell. The printed line appears
// in both modes, the warning only in 701.
TEST_F(ShellOperatorTest, FailedImportIsRetriedOnOneComponentWithItsWarningOnlyInMode701) {
  for (int mode : {701, 0}) {
    SCOPED_TRACE(mode);
    ZelBody* body = Boxes(1, "", 2.5);
    MakeOperator(body);
    op->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
    Ext().SetWarningMode(mode);
    ZelShellBuilderRun::SetFailingImportsForTest(1);
    const RunOutcome run = RunCaptured(*op);
    // Cleared before the first fatal check, so a failing assertion can't leave the setting behind
    // for later tests.
    ZelShellBuilderRun::SetFailingImportsForTest(0);
    ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
    EXPECT_NE(run.out.find("we will generate a TPMSShell with only one connected component"), std::string::npos)
        << run.out;
    ASSERT_TRUE(op->GetResult());
    // Shows that the retry gave a real surface and not just an empty body.
    EXPECT_GT(TrianglesOf(*op->GetResult()).Area(), 1.0);
    ASSERT_EQ(Ext().GetWarnings().size(), mode == 701 ? 1u : 0u);
    if (mode == 701) {
      EXPECT_EQ(Ext().GetWarnings()[0]->GetId(), "QxSFInBuildExplicitShellSurface_ERR_9347");
    }
    op.reset();
  }
}

// Writes the operator to bytes and loads it into another factory, checking which settings each
// record version brings back.
TEST_F(ShellOperatorTest, RecordVersionsAndCavitiesComeBack) {
  ZelBody* body = Boxes(2, "", 2.5);
  ZelVolume* v1 = body_ops::VolumeOf(*body, 1);
  ZelVolume* v2 = body_ops::VolumeOf(*body, 2);
  struct Case {
    const char* name;
    std::vector<ZelVolume*> cavities;
    short version;
    std::vector<ZelVolume*> expected;
    int components;
  };
  // The order of the cavities is kept, v2 before v1, and null entries are dropped. Version 1 has
  // no component count: the 3 set below comes back as -1, while the smoothing amplitude returns in
  // both versions.
  const Case cases[] = {{"two cavities, version 2", {v2, v1}, 2, {v2, v1}, 3},
                        {"a null entry", {v1, nullptr, v2}, 2, {v1, v2}, 3},
                        {"version 1", {}, 1, {}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeOperator(body);
    ZelListPtrZelVolume cavities;
    for (ZelVolume* v : c.cavities) cavities.Append(v);
    op->SetCavities(cavities);
    op->SetNbConnectedComponents(3);
    op->SetSmoothingAmplitude(0.25);
    const auto bytes = body_ops::Record(factory, *op);
    ASSERT_FALSE(bytes.empty());
    // The loaded volumes are new objects in this factory, so they are matched by persistent tag
    // and not by pointer.
    ZelGeoFactory replayFactory;
    auto loaded = body_ops::Load<ZelBuildExplicitShellSurfaceTopOper>(replayFactory, bytes, c.version,
                                                                     ZelLoadZelBuildExplicitShellSurface);
    ASSERT_TRUE(loaded.op);
    auto& ext = *static_cast<ZelBuildExplicitShellSurfaceTopExt*>(loaded.op->GetImplicitExtension());
    EXPECT_EQ(ext.GetNbConnectedComponents(), c.components);
    EXPECT_EQ(ext.GetSmoothingAmplitude(), 0.25);
    ASSERT_EQ(ext.GetCavities().Size(), static_cast<int>(c.expected.size()));
    for (size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_EQ(ext.GetCavities()[static_cast<int>(k) + 1]->GetPersistentTag(), c.expected[k]->GetPersistentTag());
    op.reset();
  }
  // An unknown version gives no operator and one line; the process goes on.
  MakeOperator(body);
  const auto bytes = body_ops::Record(factory, *op);
  ZelGeoFactory replayFactory;
  // Starts just before the load, so the text holds only what the loader prints.
  zeltest::StdoutCapture capture;
  auto loaded =
      body_ops::Load<ZelBuildExplicitShellSurfaceTopOper>(replayFactory, bytes, 3, ZelLoadZelBuildExplicitShellSurface);
  const std::string out = capture.Text();
  EXPECT_FALSE(loaded.op);
  EXPECT_NE(out.find("not satisfied."), std::string::npos);
}

// With implicit data but no volume groups there is nothing to build, and the operator returns its
// input. Its cleanup after a failure must therefore tell a body it made from one it was given.
TEST_F(ShellOperatorTest, ABodyWithoutVolumeGroupsIsItsOwnResultAndAFailedRunKeepsIt) {
  ZelBody* body = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 1, 0, 1, 0, 1)});
  ZelImplicitBody* data = nullptr;
  ASSERT_EQ(ZelImplicitBody::CreateImplicitBody(*body, data), S_OK);
  MakeOperator(body);
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(run.result, body);
  // A later failed run (no configuration) must not take the caller's body with it.
  const int before = factory.GetBodyCount();
  SetKilnNoxLevelForTest(1);
  // Runs the same operator again on purpose: it still holds the caller's body as its earlier
  // result.
  RunCaptured(*op);
  EXPECT_EQ(factory.GetBodyCount(), before);
}

// Checks that the thickness comes from the expression itself, since a step of -1 leaves no grid to
// sample.
TEST(ShellThicknessRule, TheTemporaryContextOfStepMinusOneStillMeasuresTheWall) {
  // The sizing asks the thickness on a context whose step is -1: the rule must not
  // sample on it.
  const SF::SFSWContext context;
  const SF::ScalarFieldsOperatorsCommon common(context);
  const SF::SFModelContext temporary(ZelMathBox(0, 10, 0, 10, 0, 10), -1.0, context);
  // An offset of 0.25 around the absolute value of the gyroid makes a wall on both sides of it, 2
  // * 0.25 = 0.5 thick.
  auto sheet = SF::SFDagFromExpression::BuildFromExpression(std::string("O 0.25 a ") + kGyroid5, nullptr);
  ASSERT_TRUE(sheet);
  double thickness = 0.0;
  EXPECT_EQ(common.GetThicknessValue(temporary, sheet, thickness), S_OK);
  EXPECT_DOUBLE_EQ(thickness, 0.5);
}

// Follows the body count through the holder's life: three bodies, two after the assignment removes
// a, and one after the scope removes b. The body given up by release() is no longer the holder's
// and survives.
TEST(ZelTemporaryHolder, AnotherObjectOrTheEndRemovesTheHeldBody) {
  ZelGeoFactory factory;
  ZelBody* a = factory.CreateBody();
  ZelBody* b = factory.CreateBody();
  ZelBody* kept = factory.CreateBody();
  {
    ZelTemporaryHolder<ZelBody> holder(a);
    holder = b;  // a leaves
    EXPECT_EQ(factory.GetBodyCount(), 2);
    ZelTemporaryHolder<ZelBody> other(kept);
    EXPECT_EQ(other.release(), kept);
  }  // b leaves
  EXPECT_EQ(factory.GetBodyCount(), 1);
}
