// The explicit-poly-body operator: creators, parameters and defaults, the run's refusals
// and its conversions.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include "ZelBuildExplicitPolyBodyTestSupport.h"
#include "LatticeNBModel.h"
#include "QxScalarFieldsContext.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelNoxProgressBar.h"
#include "ZelQxBarGraph.h"
#include "ZelObjectTypes.h"

using namespace explicitpb;

namespace {

TEST_F(ExplicitPolyBodyTest, CreatorsRefuseNullArgumentsAndTheOperatorCreatorNonSolids) {
  ZelBody* box = Box(1.0);
  ZelTopData topData;
  struct Case {
    ZelGeoFactory* factory;
    ZelTopData* topData;
    ZelBody* body;
  };
  // Each case leaves out exactly one argument and keeps the other two valid, so a refusal can be
  // traced to that argument.
  for (const Case& c : {Case{nullptr, &topData, box}, Case{&factory, nullptr, box}, Case{&factory, &topData, nullptr}}) {
    // The unique_ptr frees the operator if a creator returns one against expectation.
    EXPECT_FALSE(std::unique_ptr<ZelBuildExplicitPolyBodyTopOper>(
        ZelCreateBuildExplicitPolyBodyTopOper(c.factory, c.topData, c.body)));
    EXPECT_FALSE(std::unique_ptr<ZelBuildExplicitPolyBodyTopOperImpl>(
        ZelCreateBuildExplicitPolyBodyTopOperImpl(c.factory, c.topData, c.body)));
  }
  // An empty body is no solid: only the implementation creator takes it.
  ZelBody* empty = factory.CreateBody();
  EXPECT_FALSE(std::unique_ptr<ZelBuildExplicitPolyBodyTopOper>(
      ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, empty)));
  // The two creators differ in this one case: the implementation creator checks for null arguments
  // but not for a solid.
  EXPECT_TRUE(std::unique_ptr<ZelBuildExplicitPolyBodyTopOperImpl>(
      ZelCreateBuildExplicitPolyBodyTopOperImpl(&factory, &topData, empty)));
}

TEST_F(ExplicitPolyBodyTest, TheCreatedOperatorHasItsIdMetaClassesAndConfiguration) {
  MakeOperator(Box(1.0));
  EXPECT_EQ("ZelBuildExplicitPolyBody", op->GetOperatorId()->str());
  // The extension must carry the same id as the class-level default, since the id ties a record to
  // its operator.
  EXPECT_EQ(ZelBuildExplicitPolyBodyTopOperImpl::GetDefaultOperatorId(), Ext().GetOperatorId());
  EXPECT_EQ(ZelBuildExplicitPolyBodyTopOperImpl::StaticMetaClass(), op->GetMetaClass());
  // The interface and its implementation have separate meta classes, and the created object
  // reports that of the implementation. The two accessors compared next must give one and the same
  // interface meta class.
  EXPECT_NE(ZelBuildExplicitPolyBodyTopOper::StaticMetaClass(), ZelBuildExplicitPolyBodyTopOperImpl::StaticMetaClass());
  EXPECT_EQ(ZelBuildExplicitPolyBodyTopOper::StaticMetaClass(),
            ZelBuildExplicitPolyBodyTopOper::ZelBuildExplicitPolyBodyTopOper_MetaClass());
  ASSERT_TRUE(Ext().GetSoftwareConfiguration());
  // An operator created with a plain ZelTopData runs at the level its creator requested, not at an
  // older one.
  EXPECT_EQ(ZelNoxCreatorRequestedLevel, GetNoxLevel(Ext().GetSoftwareConfiguration(), ""));
}

TEST_F(ExplicitPolyBodyTest, DefaultsAndSettersStoreTheirArgumentsUnchanged) {
  ZelBody* box = Box(1.0);
  MakeOperator(box);
  ZelBuildExplicitPolyBodyTopExt& ext = Ext();
  EXPECT_EQ(box, ext.GetBodyToLattice());
  EXPECT_EQ(ZelVRepType::NONE, ext.GetSmoothingMode());
  EXPECT_EQ(0, ext.GetGhostFacesMode());
  EXPECT_EQ(0, ext.GetCleanCutMode());
  EXPECT_EQ(1, ext.GetContactBlendMode());
  EXPECT_EQ(1, ext.GetLimitsMode());
  EXPECT_EQ(0.0, ext.GetSmoothingAmplitude());
  EXPECT_EQ(1, ext.GetNbConnectedComponents());
  EXPECT_EQ(SF::ZelQxSFDiscretizationAccuracyLevel2, op->GetDiscretizationAccuracyStatus());
  // A step of -1 means that no step has been computed. It also stays at -1 after a run that
  // converts no volume.
  EXPECT_EQ(-1.0, op->GetDiscretizationStep());
  EXPECT_EQ(0.0, ext.GetDecimationTolerance());
  EXPECT_EQ(0, ext.GetCavities().Size());
  EXPECT_FALSE(ext.IsGenusComputationEnabled());
  EXPECT_EQ(0, op->GetIsoSurfaceGenus());

  // Out-of-range values are kept as they are: the converters judge them.
  op->SetSmoothingMode(static_cast<ZelVRepType::SmoothingMode>(7));
  op->SetGhostFacesMode(-3);
  op->SetCleanCutMode(5);
  op->SetContactBlendMode(2);
  op->SetLimitsMode(9);
  op->SetSmoothingAmplitude(-0.25);
  // The -1 is read back as -1 here. Only the record narrows the level to 16 unsigned bits, so a
  // replayed operator would show 65535.
  op->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(-1));
  op->SetDecimationTolerance(0.125);
  op->SetNbConnectedComponents(-2);
  op->EnableGenusComputation(true);
  ZelListPtrZelVolume cavities;
  cavities.Append(FirstVolume(*box));
  // The setter keeps the null entry. Nulls are left out later, when inputs are declared or the
  // record is written.
  cavities.Append(nullptr);
  op->SetCavities(cavities);
  EXPECT_EQ(7, static_cast<int>(ext.GetSmoothingMode()));
  EXPECT_EQ(-3, ext.GetGhostFacesMode());
  EXPECT_EQ(5, ext.GetCleanCutMode());
  EXPECT_EQ(2, ext.GetContactBlendMode());
  EXPECT_EQ(9, ext.GetLimitsMode());
  EXPECT_EQ(-0.25, ext.GetSmoothingAmplitude());
  EXPECT_EQ(-1, static_cast<int>(op->GetDiscretizationAccuracyStatus()));
  EXPECT_EQ(0.125, ext.GetDecimationTolerance());
  EXPECT_EQ(-2, ext.GetNbConnectedComponents());
  EXPECT_TRUE(ext.IsGenusComputationEnabled());
  EXPECT_EQ(cavities.Items(), ext.GetCavities().Items());
}

TEST_F(ExplicitPolyBodyTest, DeclaredInputsAreTheBodyThenTheNonNullCavities) {
  ZelBody* box = Box(1.0);
  ZelBody* other = Box(2.0);
  MakeOperator(box);
  ZelListPtrZelVolume cavities;
  cavities.Append(nullptr);
  cavities.Append(FirstVolume(*other));
  cavities.Append(nullptr);
  op->SetCavities(cavities);
  // Clearing first makes the sizes below count this one call, whatever was declared before.
  Ext().ClearInputDeclarations();
  Ext().DeclareInputs();
  ASSERT_EQ(1u, Ext().GetInputBodies().size());
  EXPECT_EQ(box, Ext().GetInputBodies()[0].object);
  EXPECT_EQ(33, Ext().GetInputBodies()[0].checkType);
  // Of three entries only the volume between the two nulls is declared. It goes to the list of
  // objects, while the body to convert goes to the list of bodies, each with its own check type.
  ASSERT_EQ(1u, Ext().GetInputObjects().size());
  EXPECT_EQ(FirstVolume(*other), Ext().GetInputObjects()[0].object);
  EXPECT_EQ(32, Ext().GetInputObjects()[0].checkType);
}

TEST_F(ExplicitPolyBodyTest, AnImplicitBodyWithoutVolumesIsItsOwnResult) {
  ZelBody* box = ImplicitBox(1.0);
  MakeOperator(box);
  // The count is taken after the operator exists, so any increase would come from the run.
  const size_t bodies = factory.GetBodies().size();
  RunOutcome run = RunCaptured(*op);
  EXPECT_EQ(0, run.code);
  EXPECT_FALSE(run.error);
  // With implicit data but no volume group there is nothing to convert. The run succeeds and hands
  // back the input pointer itself, not a copy, so a caller must not treat result and input as two
  // bodies.
  EXPECT_EQ(box, run.result);
  EXPECT_EQ(bodies, factory.GetBodies().size());
  EXPECT_EQ(-1.0, op->GetDiscretizationStep());
}

TEST_F(ExplicitPolyBodyTest, ABodyWithoutImplicitDataFailsTheAssociationQuery) {
  // The plain box has no implicit data, unlike that of ImplicitBox. This is what separates a
  // failure from the successful run without volumes.
  MakeOperator(Box(1.0));
  RunOutcome run = RunCaptured(*op);
  EXPECT_NE(0, run.code);
  EXPECT_EQ("QxSFInImplicitBodyQuery_ERR_9300", run.ErrorId());
  EXPECT_EQ("QxScalarFieldsOperators", run.error->GetCatalogue());
  EXPECT_STREQ("ZelTopOpInError", run.error->GetKind());
  EXPECT_FALSE(op->GetResult());
}

TEST_F(ExplicitPolyBodyTest, ARefusedFirstProgressReportEndsTheRunWithoutError) {
  MakeOperator(ImplicitBox(1.0));
  ZelNoxProgressBar bar;
  // The bar refuses from its first call on, so the run stops before any conversion.
  bar.RefuseFromCallForTest(1);
  Ext().SetProgressBar(&bar);
  RunOutcome run = RunCaptured(*op);
  // A non-zero code without an error object marks a run that was stopped rather than one that
  // failed. Callers have to look at both.
  EXPECT_EQ(1, run.code);
  EXPECT_FALSE(run.error);
  EXPECT_FALSE(op->GetResult());
}

TEST_F(ExplicitPolyBodyTest, ProgressOfARunWithoutVolumesGoesFromZeroToAHundred) {
  MakeOperator(ImplicitBox(1.0));
  ZelNoxProgressBar bar;
  Ext().SetProgressBar(&bar);
  RunOutcome run = RunCaptured(*op);
  EXPECT_EQ(0, run.code);
  // Without volumes there are no steps in between, so only the start and end positions are
  // reported.
  EXPECT_EQ((std::vector<double>{0.0, 100.0}), bar.GetRootPositions());
}

TEST_F(ExplicitPolyBodyTest, ForceAccuracyLevelReplacesTheRequestedLevelWhereDebuggingIsAvailable) {
  ::setenv("ForceAccuracyLevel", "5", 1);
  // The environment variable stays set for both passes, so debug availability alone decides
  // whether level 5 replaces the requested level 1.
  for (int available : {0, 1}) {
    ZelNoxSetDebugAvailableForTest(available);
    // The switches are read at this call, not at each run. It has to come after the variable and
    // the availability are set, and before the operator runs.
    ZelBuildExplicitPolyBodyTopExt::ReloadSwitchesForTest();
    MakeOperator(ImplicitBox(1.0));
    op->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel1);
    RunOutcome run = RunCaptured(*op);
    EXPECT_EQ(0, run.code);
    EXPECT_EQ(available ? 5 : 1, static_cast<int>(op->GetDiscretizationAccuracyStatus()));
  }
  ::unsetenv("ForceAccuracyLevel");
}

TEST_F(ExplicitPolyBodyTest, TheInputDumpIsWrittenToTheDumpFolder) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zel_explicit_poly_body_dump";
  // An old folder is removed first, so that a dump left by an earlier run cannot satisfy the
  // search below.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ::setenv("BuildExplicitPolyBodyDumpPath", folder.c_str(), 1);
  ZelNoxSetDebugAvailableForTest(1);
  ZelBuildExplicitPolyBodyTopExt::ReloadSwitchesForTest();
  MakeOperator(ImplicitBox(1.0));
  RunOutcome run = RunCaptured(*op);
  ::unsetenv("BuildExplicitPolyBodyDumpPath");
  // The checks from here on do not end the test when they fail, so the folder is still removed at
  // the end.
  EXPECT_EQ(0, run.code);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 and getting 0 is a test for a prefix. What stands
    // between the prefix and the ending is left open, so the test does not depend on it.
    found = found || (name.rfind("ZelBuildExplicitPolyBodyTopExt_Ln", 0) == 0 &&
                      name.find("_&_bodyToLattice.NNOX") != std::string::npos);
  }
  EXPECT_TRUE(found);
  EXPECT_NE(std::string::npos, run.out.find(" dumping PolyBody &_bodyToLattice to ")) << run.out;
  std::filesystem::remove_all(folder);
}

TEST_F(ExplicitPolyBodyTest, TheDumpListsTheParameters) {
  ZelBody* box = Box(1.0);
  MakeOperator(box);
  op->SetSmoothingMode(ZelVRepType::SOFT_UNION);
  op->SetCleanCutMode(1);
  ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
  Ext().Dump(ZelNoxOutput::GetOut());
  const std::string text = capture.Text();
  // The comparison covers the whole text, including blanks and line order. Only smoothing mode and
  // clean cut were set, so the other lines show defaults. The type and tag of the box are put in
  // at run time because they belong to this particular body.
  const std::string expected = "# -------------------------------------\n"
                               "#     ZelBuildExplicitPolyBody         \n"
                               "# -------------------------------------\n"
                               "\n"
                               "#  Contextual SoftwareConfig - NoxLevel =   8711\n"
                               "\n"
                               "  * Body to lattice     = " +
                               std::string(box->IsA()) + "#" + std::to_string(box->GetPersistentTag()) +
                               "\n"
                               "  Smoothing mode        = SOFT_UNION\n"
                               "  Smoothing Amplitude             =      0\n"
                               "  Discretization Accuracy Level   =      2\n"
                               "  Decimation Tolerance            =      0\n"
                               "  NB Connected Components         =      1\n"
                               "  Ghost Faces Mode                =      0\n"
                               "  Clen Cut Mode                   =      1\n"
                               "  Contact Blend  Mode             =      1\n"
                               "  Limits Mode                     =      1\n";
  EXPECT_EQ(expected, text);

  // The value 7 has no name, and the dump must print its placeholder text instead of failing.
  op->SetSmoothingMode(static_cast<ZelVRepType::SmoothingMode>(7));
  ZelNoxOutputCapture again(ZelNoxOutput::GetOut());
  Ext().Dump(ZelNoxOutput::GetOut());
  EXPECT_NE(std::string::npos, again.Text().find("  Smoothing mode        = <Unkown smoothing mode>\n"));
}

}  // namespace

namespace {

// Only the exact text "#BG.1 " is a lattice volume. Without its bar graph the lattice
// converter converts nothing and gives no body: the run ends without error. Any other
// text goes to the implicit converter (here the tree-based one of an older level, which
// fails fast without the bar graph), which says it works on the volume.
TEST_F(ExplicitPolyBodyTest, OnlyTheExactLatticeTextTakesTheLatticeConverter) {
  struct Case {
    const char* text;
    bool lattice;
  };
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(8400);
  ASSERT_TRUE(config);
  ZelTopData topData(config, nullptr);
  // The configuration is still used through topData in the loop below, so topData must keep it
  // alive after this release.
  config->Release();
  // The three refused texts differ from the lattice text by one blank each: none at the end, two
  // at the end, or one in front. Matching after trimming would send them to the wrong converter.
  for (const Case& c : {Case{"#BG.1 ", true}, Case{"#BG.1", false}, Case{"#BG.1  ", false}, Case{" #BG.1 ", false}}) {
    ZelBody* box = Box(1.0);
    ZelBody* body = body_ops::Attach(factory, box, FirstVolume(*box), c.text);
    ASSERT_TRUE(body) << c.text;
    MakeOperator(body, &topData);
    RunOutcome run = RunCaptured(*op);
    // Both paths end with a non-zero code, so the code cannot tell them apart. The test looks for
    // the implicit converter's own message in the output instead.
    EXPECT_NE(0, run.code) << c.text;
    EXPECT_FALSE(op->GetResult());
    const bool implicitPath = run.out.find("Workging on volume") != std::string::npos;
    EXPECT_EQ(!c.lattice, implicitPath) << c.text << "\n" << run.out;
    if (c.lattice) {
      // No error object is set on the lattice path, so the printed line about the missing body is
      // the only trace of why there is no result.
      EXPECT_FALSE(run.error) << run.ErrorId();
      EXPECT_NE(std::string::npos, run.out.find("bodyToLattice is nullptr")) << run.out;
    }
  }
}

}  // namespace

namespace {

// A lone lattice volume: one bar of radius 1 from x = 1 to x = 11 becomes a capsule;
// afterwards the status is 8 and the step -1 whatever was asked. Without a decimation
// tolerance the lattice gets the sag of the accuracy level: the same body as with that
// sag given, and within area x sag of the capsule.
TEST_F(ExplicitPolyBodyTest, ALatticeVolumeBecomesItsLatticeBody) {
  ZelBody* box = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 12, -2, 2, -2, 2)});
  auto model = std::make_shared<LatticeNBModel>();
  // The radius reaches 1 beyond each end node, so the capsule spans x from 0 to 12, exactly the
  // length of the box, and stays within 1 of the axis while the box allows 2.
  model->AddNode(1, 0, 0, 1.0);
  model->AddNode(11, 0, 0, 1.0);
  model->AddBeam(0, 1, 1.0, 1.0);
  const auto barGraph = nox::MakeShared<ZelQxBarGraph>(model);
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> attach(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, box));
  ASSERT_TRUE(attach);
  attach->SetVolume(FirstVolume(*box));
  // The expression ends with a blank and the resource name does not. With that blank the text is
  // the exact one that selects the lattice converter.
  attach->SetExpression(ZelUnicodeString("#BG.1 "));
  attach->SetResource(ZelUnicodeString("#BG.1"), barGraph.get());
  ASSERT_EQ(0, attach->Run());
  ZelBody* lattice = attach->GetResult();

  // The expected sag is computed from the operator's own defaults, limits mode 1 and accuracy
  // level 2. If those defaults change, this has to follow.
  QxScalarFieldsContext context(ZelNoxCreatorRequestedLevel);
  context.SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(1));
  const double sag = SF::ScalarFieldsOperatorsCommon(context).GetSagFromDiscretizationAccuracyLevel(
      factory.GetTolerance(), SF::ZelQxSFDiscretizationAccuracyLevel2);
  ASSERT_GT(sag, 0.0);
  // The volume is a cylinder of length 10 plus one full sphere from the two end caps: 31.42 + 4.19
  // = 35.60. The area is likewise 62.83 + 12.57 = 75.40, and area times sag bounds the volume lost
  // or gained when the surface moves by one sag.
  const double capsule = ZelPI * 10.0 + 4.0 / 3.0 * ZelPI, area = 2.0 * ZelPI * 10.0 + 4.0 * ZelPI;
  std::vector<double> volumes;
  // The first pass lets the operator derive the sag, the second gives the same value as tolerance.
  // Equal volumes at the end show that 0 stands for the derived sag and not for an exact surface.
  for (double tolerance : {0.0, sag}) {
    MakeOperator(lattice);
    op->SetDecimationTolerance(tolerance);
    const size_t before = factory.GetBodies().size();
    RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(0, run.code) << run.ErrorId() << "\n" << run.out;
    ASSERT_TRUE(run.result);
    // One new body means that the run left only its result behind.
    EXPECT_EQ(before + 1, factory.GetBodies().size());
    EXPECT_TRUE(IsClosedSolid(*run.result));
    volumes.push_back(VolumeOf(*run.result));
    EXPECT_NEAR(capsule, volumes.back(), area * sag) << tolerance;
    // The level was left at its default 2, so the 8 is set by the lattice path itself. Do not read
    // the status after such a run as the requested level.
    EXPECT_EQ(8, static_cast<int>(op->GetDiscretizationAccuracyStatus()));
    EXPECT_EQ(-1.0, op->GetDiscretizationStep());
  }
  EXPECT_DOUBLE_EQ(volumes[0], volumes[1]);
}

}  // namespace

namespace {

// A lattice inside an expression (not a lattice volume): the converter's graph stage
// computes the lattice's field; what it meets reaches the operator.
class ExplicitPolyBodyLatticeStep : public ExplicitPolyBodyTest {
 protected:
  // The box [0,12]x[-2,2]x[-2,2] whose expression is the lattice (united with a far constant); the
  // lattice is a bar of radius 1 from x = 1 to x = 11 and a beam iFrom-iTo of radius iRadius.
  ZelBody* LatticeBody(const ZelMathPoint& iFrom, const ZelMathPoint& iTo, double iRadius) {
    ZelBody* box = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 12, -2, 2, -2, 2)});
    auto model = std::make_shared<LatticeNBModel>();
    model->AddNode(1, 0, 0, 1.0);
    model->AddNode(11, 0, 0, 1.0);
    model->AddBeam(0, 1, 1.0, 1.0);
    // The first bar took nodes 0 and 1, so these become nodes 2 and 3, and the beam between them
    // is beam 1. The error text in the test below names them by these numbers.
    model->AddNode(iFrom.x, iFrom.y, iFrom.z, iRadius);
    model->AddNode(iTo.x, iTo.y, iTo.z, iRadius);
    model->AddBeam(2, 3, iRadius, iRadius);
    // The graph is held by the fixture because the attach operator receives a bare pointer. A
    // local owner would end with this function, before the test runs the converter.
    barGraph = nox::MakeShared<ZelQxBarGraph>(model);
    ZelTopData topData;
    std::unique_ptr<ZelCreateImplicitBodyTopOper> attach(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, box));
    EXPECT_TRUE(attach);
    attach->SetVolume(FirstVolume(*box));
    // The union with the constant 100 makes the text differ from the plain lattice text, so the
    // volume goes to the implicit converter. Inside this box the lattice's distance is far below
    // 100, so the union leaves the shape as it is.
    attach->SetExpression(ZelUnicodeString("U #BG.1 f100 "));
    attach->SetResource(ZelUnicodeString("#BG.1"), barGraph.get());
    EXPECT_EQ(0, attach->Run());
    return attach->GetResult();
  }
  nox::SharedPtr<ZelQxBarGraph> barGraph;
};

// A beam with a node that is not a number cannot give a field: the run fails with
// "CONCAT_ERROR_ID(9308)", the lattice's line and the stage's failed line, and leaves no
// body behind.
TEST_F(ExplicitPolyBodyLatticeStep, ALatticeWithoutAFieldFailsTheGraphStage) {
  // The bar and the beam's first node are valid, and a single coordinate is not a number. One bad
  // node is thus enough to refuse the whole lattice, rather than the beam being skipped.
  ZelBody* body = LatticeBody({5, 0, 0}, {std::nan(""), 0, 0}, 0.5);
  ASSERT_TRUE(body);
  MakeOperator(body);
  // Taken after the input body and the operator exist, so the comparison at the end counts only
  // what the failed run leaves in the factory.
  const size_t before = factory.GetBodies().size();
  RunOutcome run = RunCaptured(*op);
  EXPECT_NE(0, run.code);
  EXPECT_EQ("CONCAT_ERROR_ID(9308)", run.ErrorId()) << run.out;
  // The output is searched for three separate lines: the cause in the lattice, the stage that
  // stopped, and its result code. This shows that the cause is passed on up to the operator.
  EXPECT_NE(std::string::npos,
            run.out.find("the bar graph #BG.1 cannot give a field: beam 1 (nodes 2 and 3) has a node that is not finite"))
      << run.out;
  EXPECT_NE(std::string::npos, run.out.find("Error in BuildDAGWithReferences at "
                                            "ZelBuildExplicitBodyFromImplicitExpressionGrid:"))
      << run.out;
  EXPECT_NE(std::string::npos, run.out.find(" failed with hr: -2147024809")) << run.out;
  EXPECT_FALSE(op->GetResult());
  EXPECT_EQ(before, factory.GetBodies().size());
}

}  // namespace

