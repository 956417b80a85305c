// The scalar evaluator pipeline on a dense test evaluator without partition, and the
// full expression of an evaluated volume.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "SFModelContext.h"
#include "SFResourceResolver.h"
#include "ScalarGridFloatVec.h"
#include "ZelCells.h"
#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpression.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxProgressBar.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005u));
constexpr long kNullPointer = static_cast<long>(static_cast<int32_t>(0x80004003u));

// Face-group resources as fields written in the expression language.
class GroupResolver : public SF::SFResourceResolver {
 public:
  std::string cavity, stitching, openFaces;
  std::shared_ptr<SF::ResourceToSF> ResolveExpressionId(const std::string& iId, SF::ResolutionMode) override {
    const std::string* text = iId == "#BPH.Cavity"           ? &cavity
                              : iId == "#BPH.StitchingFaces" ? &stitching
                              : iId == "#BPH.OpenFaces"      ? &openFaces
                                                             : nullptr;
    if (!text || text->empty()) return nullptr;
    auto resource = std::make_shared<SF::ResourceToSF>();
    if (resource->SetExpressionId(iId) < 0) return nullptr;
    resource->SetMemoizedDag(SF::SFDagFromExpression::BuildFromExpression(*text, nullptr));
    return resource;
  }
};

// Dense-grid evaluator without partition: the box is the volume's, the graph is parsed
// with a resolver of the three face groups.
class TestEvaluator : public ZelComputeScalarsAtPointsFromImplicitExpression {
 public:
  using ZelComputeScalarsAtPointsFromImplicitExpression::ZelComputeScalarsAtPointsFromImplicitExpression;

  std::shared_ptr<GroupResolver> resolver = std::make_shared<GroupResolver>();
  // When set, the graph evaluated in place of the full expression's.
  std::string graphText;
  std::string fullExpression;
  int partitionCalls = 0;
  // Partition with face lists and the three temporary bodies, as a real partition makes.
  bool withPartition = false;
  // The partition stores this error and still answers 0, or throws it.
  const char* partitionErrorId = nullptr;
  bool partitionThrows = false;
  ZelFace* stitchingFace = nullptr;
  ZelFace* openFace = nullptr;

  long InitBoxAndGrid(ZelMathBox& oBox, double& oLength, std::shared_ptr<SF::SFDagNode>& oGraph) override {
    oBox = _volume->GetBoundingBox();
    HRESULT hr = SF::PolyBodyHelpers::GetCharacteristicLength(oBox, oLength);
    if (hr < 0) return hr;
    _halfCharacteristicLength = 0.5 * oLength;
    const long rc = ComputeAppropriateVoxelSize(oBox, oGraph);
    if (rc < 0) return rc;
    _scalarGrid = std::make_shared<SF::ScalarGridFloatVec>();
    return SF::PolyBodyHelpers::GridFromBox(oBox, _discretizationStep, _halfCharacteristicLength, *_scalarGrid);
  }
  long BuildVolumePartitionGeometryStructures(ZelBody*& oCavity, ZelBody*& oNeighbors, ZelBody*& oDisc) override {
    ++partitionCalls;
    oCavity = oNeighbors = oDisc = nullptr;
    if (partitionErrorId) {
      _pendingError = new ZelError(partitionErrorId, "QxScalarFieldsOperators");
      if (partitionThrows) _pendingError->Throw("TestEvaluator", __LINE__);
    }
    if (withPartition) {
      const ZelMathBox small(0, 1, 0, 1, 0, 1);
      oCavity = ZelTopTools::CreateBoxBody(*_factory, small);
      oNeighbors = ZelTopTools::CreateBoxBody(*_factory, small);
      oDisc = ZelTopTools::CreateBoxBody(*_factory, small);
      SetFaceLists(stitchingFace, openFace);
      resolver->stitching = "- Z f1.5 ";
      resolver->openFaces = "- X f1.9 ";
    }
    return 0;
  }
  bool HasFaceListStructures() override { return withPartition; }
  long BuildDAGWithReferences(ZelNoxProgressBar*, const std::string& iText, std::shared_ptr<SF::SFDagNode>,
                              const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oRoot) override {
    fullExpression = iText;
    oRoot = SF::SFDagFromExpression::BuildFromExpression(graphText.empty() ? iText : graphText, resolver.get());
    _modelContext = SF::SFModelContext(iBox, _discretizationStep, GetContext());
    return oRoot ? 0 : kFail;
  }
  void ReleaseGeometryStructures() override {}
  long RenderGrid(std::shared_ptr<SF::SFDagNode>&, bool) override { return kFail; }
  long MeshFromScalarGrid(ZelSoftwareConfiguration*, const ZelTolerance&, double, SF::ScalarGrid&, ZelIPolyMesh&,
                          double) override {
    return kFail;
  }

  // Face lists and settings for the full-expression tests.
  void SetFaceLists(ZelFace* iStitching, ZelFace* iOpen) {
    _stitchingFaces = ZelListPtrZelFace();
    _openFaces = ZelListPtrZelFace();
    if (iStitching) _stitchingFaces.Append(iStitching);
    if (iOpen) _openFaces.Append(iOpen);
  }
  void SetStep(double iStep) { _discretizationStep = iStep; }
  void SetGrid(const ZelMathBox& iBox, double iStep) {
    _scalarGrid = std::make_shared<SF::ScalarGridFloatVec>();
    ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(iBox, iStep, 0.5, *_scalarGrid), 0);
  }
};

double Engine(const std::string& iText, SF::SFResourceResolver* iResolver, double x, double y, double z) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, iResolver);
  if (!root) return NAN;
  std::shared_ptr<const SF::SFEvaluator> evaluator = SF::SFEvaluator::Compile(root);
  return evaluator ? evaluator->Evaluate(ZelMathPoint(x, y, z)) : NAN;
}

std::string BoxText(const ZelMathBox& iBox) {
  std::string text;
  EXPECT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(iBox, text), 0);
  return text;
}

ZelVolume* VolumeOf(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Size() ? volumes[1] : nullptr;
}

// A cube [-2, 2]^3 (characteristic length 4) carrying an implicit surface.
class ScalarEvaluator : public ::testing::Test {
 protected:
  const ZelMathBox cube{-2, 2, -2, 2, -2, 2};

  void SetUp() override {
    config = new ZelSoftwareConfiguration(ZelNoxCreatorRequestedLevel);
    body = ZelTopTools::CreateBoxBody(factory, cube);
    ASSERT_NE(body, nullptr);
    volume = VolumeOf(*body);
    ASSERT_NE(volume, nullptr);
    ext = new ZelComputeScalarsAtPointsExt(factory, *config, body);
  }
  void TearDown() override {
    delete ext;
    config->Release();
  }
  void MakeSurface(const std::string& iText) {
    surface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
        new ZelGeoImplicitSurface(factory, volume, ZelUnicodeString(iText), 0.0));
  }
  std::unique_ptr<TestEvaluator> MakeEvaluator(ZelTopData* iTopData) {
    auto evaluator = std::make_unique<TestEvaluator>(&factory, body, volume, surface.get(), iTopData,
                                                     QxScalarFieldsContext(ZelNoxCreatorRequestedLevel));
    evaluator->resolver->cavity = BoxText(cube);
    evaluator->SetOperatorExtension(ext);
    return evaluator;
  }
  // Runs on the points; the values land in `values`.
  long RunAt(TestEvaluator& iEvaluator, const std::vector<double>& iPoints, ZelNoxProgressBar* iBar = nullptr) {
    points = iPoints;
    values.assign(points.size() / 3, 1.0e300);
    EXPECT_EQ(ext->SetPoints(static_cast<int>(values.size()), points.data()), 0);
    EXPECT_EQ(ext->SetOutputBufferForScalars(static_cast<int64_t>(values.size() * 8), values.data()), 0);
    zeltest::StdoutCapture capture;
    long rc = 0;
    try {
      rc = iEvaluator.Run(iBar);
    } catch (...) {
      output = capture.Text();
      throw;
    }
    output = capture.Text();
    return rc;
  }

  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = nullptr;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;
  ZelComputeScalarsAtPointsExt* ext = nullptr;
  std::vector<double> points, values;
  std::string output;
};

// Sphere of radius 1 (a distance): the values are the engine's values of the full
// expression, and the distance to the sphere wherever the cavity term lies below it.
TEST_F(ScalarEvaluator, SphereValuesAreTheEnginesAndTheDistance) {
  const std::string sphere = "- r + + q X q Y q Z f1 ";
  MakeSurface(sphere);
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  const std::vector<double> at = {0, 0, 0, 0.5, 0, 0, 1.5, 0, 0, 0, 1, 0, 0.3, -0.4, 0.2, 0, 0, -1.8, 5, 5, 5};
  ASSERT_EQ(RunAt(*evaluator, at), 0) << output;
  EXPECT_NE(output.find("Workging on volume: : " + std::to_string(volume->GetPersistentTag())), std::string::npos)
      << output;
  // Cavity term: the cube's distance offset by 0.05 x 4 = 0.2.
  EXPECT_EQ(evaluator->fullExpression, "I  + f-0.2 #BPH.Cavity  " + sphere + "  $");
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
    const double engine = Engine(evaluator->fullExpression, evaluator->resolver.get(), x, y, z);
    EXPECT_NEAR(values[i], engine, 1e-12) << i;
  }
  // The cube's bound (its distance less 0.2) stays below the sphere's distance, near
  // its wall and far outside alike.
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
    EXPECT_NEAR(values[i], std::sqrt(x * x + y * y + z * z) - 1.0, 1e-9) << i;
  }
  EXPECT_GT(evaluator->GetDiscretizationStep(), 0.0);
}

// The default field of a volume without text is the gyroid of period L.
TEST_F(ScalarEvaluator, GyroidValuesAreTheEnginesAndTheAnalyticField) {
  MakeSurface("");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  const std::vector<double> at = {0.1, 0.2, 0.3, -0.7, 0.4, 1.1, 1.0, 1.0, 1.0, -1.3, -0.2, -0.6};
  ASSERT_EQ(RunAt(*evaluator, at), 0) << output;
  ASSERT_NE(evaluator->fullExpression.find("f1.5708 Y"), std::string::npos) << evaluator->fullExpression;
  const double k = 1.5708;  // the number text of 2 pi / 4
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
    const double gyroid = std::cos(k * y) * std::sin(k * x) + std::cos(k * z) * std::sin(k * y) +
                          std::cos(k * x) * std::sin(k * z);
    EXPECT_NEAR(values[i], Engine(evaluator->fullExpression, evaluator->resolver.get(), x, y, z), 1e-12) << i;
    // Inside the cube, the gyroid is above the cavity bound at these points.
    EXPECT_NEAR(values[i], gyroid, 1e-9) << i;
  }
}

TEST_F(ScalarEvaluator, ZeroPointsSucceedAndWriteNothing) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  EXPECT_EQ(RunAt(*evaluator, {}), 0) << output;
}

// Points changed after the buffer: the run refuses to write instead of overflowing it.
TEST_F(ScalarEvaluator, PointsSetAfterTheBufferAreNotEvaluatedIntoIt) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  double few[3] = {0, 0, 0};
  double buffer[1] = {42.0};
  std::vector<double> many(3 * 1000, 0.25);
  ASSERT_EQ(ext->SetPoints(1, few), 0);
  ASSERT_EQ(ext->SetOutputBufferForScalars(8, buffer), 0);
  ASSERT_EQ(ext->SetPoints(1000, many.data()), 0);
  zeltest::StdoutCapture capture;
  const long rc = evaluator->Run(nullptr);
  output = capture.Text();
  EXPECT_EQ(rc, kNullPointer) << output;
  EXPECT_DOUBLE_EQ(buffer[0], 42.0);
}

TEST_F(ScalarEvaluator, WithoutExtensionTheRunFailsInsteadOfCrashing) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->SetOperatorExtension(nullptr);
  zeltest::StdoutCapture capture;
  EXPECT_EQ(evaluator->Run(nullptr), kNullPointer);
  capture.Text();
}

TEST_F(ScalarEvaluator, TopDataWithoutConfigurationFailsBeforeAnyStage) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData;
  auto evaluator = MakeEvaluator(&topData);
  EXPECT_EQ(RunAt(*evaluator, {0, 0, 0}), kFail);
  EXPECT_EQ(evaluator->partitionCalls, 0);
  EXPECT_NE(output.find("Error in InitInternalData at ZelComputeScalarsAtPointsFromImplicitExpression:"),
            std::string::npos);
  EXPECT_NE(output.find("swConfig is nullptr"), std::string::npos) << output;
}

// A graph the platform cannot evaluate (a transform that cannot be inverted) raises 9310.
TEST_F(ScalarEvaluator, FailingEvaluationThrowsError9310) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->graphText = "A 0 0 0 0 0 0 0 0 0 0 0 0 X ";
  ASSERT_TRUE(std::isnan(Engine(evaluator->graphText, nullptr, 0, 0, 0)));
  ZelError* error = nullptr;
  try {
    RunAt(*evaluator, {0, 0, 0});
  } catch (ZelError* e) {
    error = e;
  }
  ASSERT_NE(error, nullptr) << output;
  EXPECT_EQ(error->GetId(), "CONCAT_ERROR_ID(9310)");
  EXPECT_EQ(error->GetCatalogue(), "QxScalarFieldsOperators");
  EXPECT_EQ(evaluator->GetPendingError(), nullptr);  // the catcher owns it
  error->Flush();
}

// Progress without face lists or neighbours: 0, 100 x 7 / 39, then 100; the scalar
// stage's own bar reports 31, 99.8 and 100 of its range [m1, 100].
TEST_F(ScalarEvaluator, ProgressMilestones) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  ZelNoxProgressBar bar;
  ASSERT_EQ(RunAt(*evaluator, {0, 0, 0}, &bar), 0) << output;
  const std::vector<double>& at = bar.GetRootPositions();
  const double m1 = 700.0 / 39.0;
  ASSERT_FALSE(at.empty());
  EXPECT_NEAR(at.front(), 0.0, 1e-9);
  EXPECT_NEAR(at.back(), 100.0, 1e-9);
  const double stage[] = {m1 + 0.31 * (100 - m1), m1 + 0.998 * (100 - m1)};
  for (double expected : {m1, stage[0], stage[1]}) {
    bool found = false;
    for (double p : at) found = found || std::fabs(p - expected) < 1e-6;
    EXPECT_TRUE(found) << expected;
  }
}

// The local journal goes into the caller's journal on success.
TEST_F(ScalarEvaluator, LocalJournalIsHandedToTheCallersJournal) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelNoxJournalList journal(config, nullptr);
  ZelTopData topData(config, &journal);
  auto evaluator = MakeEvaluator(&topData);
  ASSERT_EQ(RunAt(*evaluator, {0, 0, 0}), 0) << output;
  EXPECT_EQ(journal.GetSubJournalCount(), 0);  // merged by Tass
  EXPECT_NEAR(values[0], -1.0, 1e-12);
}

ZelFace* FaceOf(const ZelBody& iBody, int iIndex) {
  ZelListPtrZelCell faces;
  iBody.GetCells(faces, 2);
  return iIndex <= faces.Size() ? static_cast<ZelFace*>(faces[iIndex]) : nullptr;
}

// Face lists, neighbours and a disconnected body: total 21 + 32 + 20 + 10 = 83, then a
// jump from m2 to 100; the temporary bodies leave the factory.
TEST_F(ScalarEvaluator, ProgressWithPartitionAndTemporariesRemoved) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->withPartition = true;
  evaluator->stitchingFace = FaceOf(*body, 1);
  evaluator->openFace = FaceOf(*body, 2);
  const int bodiesBefore = factory.GetBodyCount();
  ZelNoxProgressBar bar;
  ASSERT_EQ(RunAt(*evaluator, {0.5, 0, 0}, &bar), 0) << output;
  EXPECT_EQ(factory.GetBodyCount(), bodiesBefore);
  const std::vector<double>& at = bar.GetRootPositions();
  for (double expected : {2100.0 / 83.0, 5300.0 / 83.0, 100.0}) {
    bool found = false;
    for (double p : at) found = found || std::fabs(p - expected) < 1e-6;
    EXPECT_TRUE(found) << expected;
  }
  // The full expression with its face groups is the one evaluated.
  EXPECT_NE(evaluator->fullExpression.find("#BPH.StitchingFaces"), std::string::npos);
  EXPECT_NEAR(values[0], Engine(evaluator->fullExpression, evaluator->resolver.get(), 0.5, 0, 0), 1e-12);
}

// A throw at a check must not leave the temporary bodies in the caller's factory.
TEST_F(ScalarEvaluator, ThrowLeavesNoTemporaryBodies) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->withPartition = true;
  evaluator->graphText = "A 0 0 0 0 0 0 0 0 0 0 0 0 X ";
  const int bodiesBefore = factory.GetBodyCount();
  bool thrown = false;
  try {
    RunAt(*evaluator, {0, 0, 0});
  } catch (ZelError* e) {
    thrown = true;
    e->Flush();
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(factory.GetBodyCount(), bodiesBefore);
}

// An error the partition stores is thrown even though the stage answered 0, and the
// later stages do not run.
TEST_F(ScalarEvaluator, ErrorStoredByThePartitionIsThrown) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->partitionErrorId = "CONCAT_ERROR_ID(9307)";
  ZelError* error = nullptr;
  try {
    RunAt(*evaluator, {0, 0, 0});
  } catch (ZelError* e) {
    error = e;
  }
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetId(), "CONCAT_ERROR_ID(9307)");
  EXPECT_TRUE(evaluator->fullExpression.empty());
  EXPECT_EQ(values[0], 1.0e300);
  error->Flush();
}

// A stage that throws its stored error outside the guarded scopes: the caller gets the
// error and owns it (the sanitizers catch a use after free or a double free).
TEST_F(ScalarEvaluator, ErrorThrownByAStageBelongsToTheCatcher) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->partitionErrorId = "CONCAT_ERROR_ID(9308)";
  evaluator->partitionThrows = true;
  ZelError* error = nullptr;
  try {
    RunAt(*evaluator, {0, 0, 0});
  } catch (ZelError* e) {
    error = e;
  }
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(evaluator->GetPendingError(), nullptr);
  evaluator.reset();
  EXPECT_EQ(error->GetId(), "CONCAT_ERROR_ID(9308)");
  error->Flush();
}

// A failed graph stage returns its code; nothing reaches the caller's journal and the
// local journal is released with the evaluator (the leak checker sees a missed release).
TEST_F(ScalarEvaluator, FailedRunKeepsTheCallersJournalAndTheBuffer) {
  MakeSurface("- r + + q X q Y q Z f1 ");
  ZelNoxJournalList journal(config, nullptr);
  ZelTopData topData(config, &journal);
  auto evaluator = MakeEvaluator(&topData);
  evaluator->graphText = "+ X ";  // does not parse
  EXPECT_EQ(RunAt(*evaluator, {0, 0, 0}), kFail);
  EXPECT_NE(output.find("Error in Run at ZelComputeScalarsAtPointsFromImplicitExpression:"), std::string::npos);
  EXPECT_EQ(journal.GetSubJournalCount(), 0);
  EXPECT_EQ(journal.GetReportCount(), 0);
  EXPECT_EQ(values[0], 1.0e300);
  evaluator.reset();
}

// The wall of a sheet is measured whatever box is given: O d of a |field| is 2 d thick.
TEST_F(ScalarEvaluator, ThicknessOfASheetIgnoresTheBox) {
  MakeSurface("O 0.25 a X ");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  std::shared_ptr<SF::SFDagNode> graph = SF::SFDagFromExpression::BuildFromExpression("O 0.25 a X ", nullptr);
  ASSERT_NE(graph, nullptr);
  for (const ZelMathBox& box : {ZelMathBox(), cube, ZelMathBox(0, 0.1, 0, 0.1, 0, 0.1)}) {
    double thickness = 0.0;
    EXPECT_GE(evaluator->GetThicknessValue(box, graph, thickness), 0);
    EXPECT_DOUBLE_EQ(thickness, 0.5);
  }
  // The voxel rule then settles a positive step finer than the wall.
  std::shared_ptr<SF::SFDagNode> parsed;
  zeltest::StdoutCapture capture;
  const long rc = evaluator->ComputeAppropriateVoxelSize(cube, parsed);
  output = capture.Text();
  EXPECT_GE(rc, 0) << output;
  EXPECT_NE(parsed, nullptr);
  EXPECT_GT(evaluator->GetDiscretizationStep(), 0.0);
  EXPECT_LT(evaluator->GetDiscretizationStep(), 0.5);
}

// A volume without text has no graph: no wall to measure, and the run goes on.
TEST_F(ScalarEvaluator, ThicknessOfNoGraphIsNoWall) {
  MakeSurface("");
  ZelTopData topData(config, nullptr);
  auto evaluator = MakeEvaluator(&topData);
  double thickness = 0.0;
  EXPECT_GE(evaluator->GetThicknessValue(cube, nullptr, thickness), 0);
  EXPECT_DOUBLE_EQ(thickness, 0.0);
}

TEST_F(ScalarEvaluator, DecimationWithoutToleranceDoesNothing) {
  MakeSurface("X ");
  auto evaluator = MakeEvaluator(nullptr);
  EXPECT_EQ(evaluator->DecimateIsoSurface(nullptr, 0.3), 1);
}

// --- Full expression of an evaluated volume ---

class FullExpression : public ScalarEvaluator {
 protected:
  void SetUp() override {
    ScalarEvaluator::SetUp();
    ZelListPtrZelCell faces;
    body->GetCells(faces, 2);
    ASSERT_GE(faces.Size(), 2);
    faceA = static_cast<ZelFace*>(faces[1]);
    faceB = static_cast<ZelFace*>(faces[2]);
  }
  ZelFace* faceA = nullptr;
  ZelFace* faceB = nullptr;
};

TEST_F(FullExpression, EmptyTextWithoutFaceGroupsIsTheBoundedGyroid) {
  MakeSurface("");
  auto evaluator = MakeEvaluator(nullptr);
  evaluator->SetStep(0.3);
  std::string text = "previous";
  ASSERT_EQ(evaluator->BuildFullDAGExpression(text, 10.0), 0);
  const std::string g = "f0.628319";
  EXPECT_EQ(text, "I  + f-0.5 #BPH.Cavity  + + *c*" + g + " Y s * " + g + " X * c* " + g + " Z s * " + g +
                      " Y * c* " + g + " X s* " + g + " Z  $");
}

TEST_F(FullExpression, TextNamingFaceGroupsIsKept) {
  MakeSurface("I #BPH.Cavity X ");
  auto evaluator = MakeEvaluator(nullptr);
  std::string text;
  ASSERT_EQ(evaluator->BuildFullDAGExpression(text, 10.0), 0);
  EXPECT_EQ(text, "I #BPH.Cavity X ");
}

TEST_F(FullExpression, FailingBoxLeavesTheOutputUntouched) {
  MakeSurface("X ");
  auto evaluator = MakeEvaluator(nullptr);
  evaluator->GetSettings().SetCleanCutMode(1);  // the grid box, and no grid yet
  std::string text = "previous";
  zeltest::StdoutCapture capture;
  EXPECT_LT(evaluator->BuildFullDAGExpression(text, 10.0), 0);
  const std::string out = capture.Text();
  EXPECT_EQ(text, "previous");
  EXPECT_NE(out.find("Error in BuildFullDAGExpression at ZelComputeScalarsAtPointsFromImplicitExpression:545  "
                     "failed with hr: "),
            std::string::npos)
      << out;
}

// Rows of the composition table: the exact text, and that it parses and evaluates
// with the engine once the face groups are fields.
TEST_F(FullExpression, RowsOfTheCompositionTable) {
  const std::string V = "- r + + q X q Y q Z f1 ";
  const std::string E = V + " ";
  const std::string S = "#BPH.StitchingFaces";
  auto blend = [&](const std::string& n) { return "+ f-" + n + " \\ + f-" + n + " !" + S + " !" + S + " "; };
  const std::string C = " + f-0.5 #BPH.Cavity";
  const std::string O = " + f-0.6 #BPH.OpenFaces + f0.6 #BPH.OpenFaces";
  const std::string Popen = "\\ " + C + " \\ " + O;
  const std::string Pcav = C + " ";
  // The converter's lengths: t = 0.1 (a hundred times the factory's length resolution)
  // gives 0.1 t and 0.2 t; b = max(1.01 sqrt(3) h, 0.05 L) = 0.5 for h = 0.2.
  const std::string A0 = blend("0.5"), A1 = blend("0.01"), B1 = blend("0.02");
  struct Row {
    bool stitching, open;
    int ghost, contactBlend, cleanCut;
    std::string expected;
  };
  auto Q = [](const std::string& P, const std::string& A) { return "I " + P + " " + A; };
  const Row rows[] = {
      {false, true, 1, 1, 0, "I " + Popen + " " + E + " $"},
      {true, false, 0, 1, 0,
       " I " + Pcav + " U " + E + Q(Pcav, A0) + " $"},
      {true, false, 1, 1, 0,
       " I I " + Pcav + " U " + E + Q(Pcav, A1) + " !" + B1 + " $"},
      {true, true, 0, 1, 0, "I " + Popen + " - + " + E + A0 + " r + q " + E + " q " + A0 + " $"},
      {true, true, 0, 0, 0, "I " + Popen + " " + E + " $"},
      {true, true, 1, 1, 0, "I I " + Popen + " - + " + E + A1 + " r + q " + E + " q " + A1 + " !" + B1 + " $"},
      {true, true, 1, 0, 0, "I I " + Popen + " " + E + " !" + B1 + " $"},
  };
  MakeSurface(V);
  for (const Row& row : rows) {
    auto evaluator = MakeEvaluator(nullptr);
    evaluator->SetStep(0.2);
    evaluator->SetFaceLists(row.stitching ? faceA : nullptr, row.open ? faceB : nullptr);
    evaluator->GetSettings().SetGhostFacesMode(row.ghost);
    evaluator->GetSettings().SetContactBlendMode(row.contactBlend);
    evaluator->GetSettings().SetCleanCutMode(row.cleanCut);
    std::string text;
    ASSERT_EQ(evaluator->BuildFullDAGExpression(text, 10.0), 0);
    EXPECT_EQ(text, row.expected) << row.stitching << row.open << row.ghost << row.contactBlend;
    GroupResolver& groups = *evaluator->resolver;
    groups.stitching = "- Z f1.5 ";
    groups.openFaces = "- X f1.9 ";
    const double v = Engine(text, &groups, 0.2, 0.1, -0.3);
    EXPECT_TRUE(std::isfinite(v)) << text;
  }
}

// Clean-cut mode 1 bounds by the grid box with ghost faces, else by the cavity grown by
// 2.2 sqrt(3) h (as the converter does); with ghost faces the stitching term is a lone
// blank and the row without it is taken.
TEST_F(FullExpression, CleanCutBoundsAsTheConverterDoes) {
  const std::string V = "- r + + q X q Y q Z f1 ";
  MakeSurface(V);
  for (int ghost : {0, 1}) {
    auto evaluator = MakeEvaluator(nullptr);
    evaluator->SetGrid(cube, 0.5);
    evaluator->SetStep(0.5);
    evaluator->SetFaceLists(faceA, faceB);
    evaluator->GetSettings().SetCleanCutMode(1);
    evaluator->GetSettings().SetGhostFacesMode(ghost);
    std::string text;
    ASSERT_EQ(evaluator->BuildFullDAGExpression(text, 10.0), 0);
    EXPECT_EQ(text.find("#BPH.OpenFaces"), std::string::npos) << text;
    if (ghost == 0) {
      EXPECT_EQ(text.rfind("I  + f-1.90526 #BPH.Cavity ", 0), 0u) << text;
    } else {
      EXPECT_EQ(text.find("#BPH.Cavity"), std::string::npos) << text;
      EXPECT_NE(text.find("!+ f-0.02 \\"), std::string::npos) << text;
    }
    GroupResolver& groups = *evaluator->resolver;
    groups.stitching = "- Z f1.5 ";
    EXPECT_NEAR(Engine(text, &groups, 0.0, 0.0, 0.0), -1.0, 1e-9) << text;
  }
}

// The blend grows with the voxel step at the new blend level, as in the converter.
TEST_F(FullExpression, BlendFollowsTheConverterRule) {
  MakeSurface("X ");
  auto evaluator = MakeEvaluator(nullptr);
  evaluator->SetFaceLists(faceA, faceB);
  std::string text = "unchanged";
  zeltest::StdoutCapture capture;
  EXPECT_EQ(evaluator->BuildFullDAGExpression(text, 10.0), E_FAIL);  // step still -1.0
  capture.Text();
  EXPECT_EQ(text, "unchanged");
  evaluator->SetStep(0.3);
  ASSERT_EQ(evaluator->BuildFullDAGExpression(text, 10.0), 0);
  EXPECT_NE(text.find("+ f-0.524811 \\ + f-0.524811 !#BPH.StitchingFaces"), std::string::npos) << text;
}

}  // namespace
