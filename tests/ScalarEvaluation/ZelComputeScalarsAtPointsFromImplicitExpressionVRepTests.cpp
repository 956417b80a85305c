// The scalar evaluator on bounding-volume trees: values at points of whole runs (gyroid
// infill of a box, sphere), the trees and the graph of its stages, and the failures of
// the stages, whose messages are the converter's under this evaluator's file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "LatticeHelpers.h"
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "SFResourceResolver.h"
#include "ZelBVHTree.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionVRep.h"
#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpressionVRep.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxLevels.h"
#include "ZelNoxProgressBar.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTestCapture.h"

namespace {

constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005u));
constexpr long kNullPointer = static_cast<long>(static_cast<int32_t>(0x80004003u));
constexpr const char* kStem = "ZelComputeScalarsAtPointsFromImplicitExpressionVRep";
constexpr const char* kConverterStem = "ZelBuildExplicitBodyFromImplicitExpressionVRep";

using Evaluator = ZelComputeScalarsAtPointsFromImplicitExpressionVRep;

class TestEvaluator : public Evaluator {
 public:
  using Evaluator::Evaluator;
  using Evaluator::_modelContext;
  // A thrown error belongs to the catcher: forget it here.
  void DropPendingError() { _pendingError = nullptr; }
};

class TestConverter : public ZelBuildExplicitBodyFromImplicitExpressionVRep {
 public:
  using ZelBuildExplicitBodyFromImplicitExpressionVRep::ZelBuildExplicitBodyFromImplicitExpressionVRep;
};

double Gyroid(double x, double y, double z, double w) {
  return std::sin(w * x) * std::cos(w * y) + std::sin(w * y) * std::cos(w * z) + std::sin(w * z) * std::cos(w * x);
}

std::string GyroidText(double w) {
  const std::string f = "f" + std::to_string(w);
  auto sc = [&](const char* a, const char* b) {
    return std::string("* s * ") + f + " " + a + " c * " + f + " " + b + " ";
  };
  return "+ + " + sc("X", "Y") + sc("Y", "Z") + sc("Z", "X");
}

// Face groups as analytic fields written in the expression language.
class GroupResolver : public SF::SFResourceResolver {
 public:
  std::map<std::string, std::string> texts;
  std::shared_ptr<SF::ResourceToSF> ResolveExpressionId(const std::string& iId, SF::ResolutionMode) override {
    const auto found = texts.find(iId);
    if (found == texts.end()) return nullptr;
    auto resource = std::make_shared<SF::ResourceToSF>();
    if (resource->SetExpressionId(iId) < 0) return nullptr;
    resource->SetMemoizedDag(SF::SFDagFromExpression::BuildFromExpression(found->second, nullptr));
    return resource;
  }
};

std::string Number(double v) { return "f" + std::to_string(v) + " "; }

// Distance to the face of iBox on iAxis at its low (iHigh false) or high side.
std::string FaceDistanceText(const ZelMathBox& iBox, int iAxis, bool iHigh) {
  const ZelMathPoint lo = iBox.Low(), hi = iBox.High();
  const double l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
  const char* c[3] = {"X ", "Y ", "Z "};
  std::string sum;
  for (int a = 0; a < 3; ++a) {
    // Offset along a: to the plane on the face's axis, beyond the range on the others.
    const std::string d = a == iAxis ? std::string("- ") + c[a] + Number(iHigh ? u[a] : l[a])
                                     : "I f0 - a - " + std::string(c[a]) + Number(0.5 * (l[a] + u[a])) +
                                           Number(0.5 * (u[a] - l[a]));
    sum = a == 0 ? "q " + d : "+ " + sum + "q " + d;
  }
  return "r " + sum;
}

// Union of the faces' distances; iSkip, when set, names the face (axis, side) left out.
std::string FacesDistanceText(const ZelMathBox& iBox, int iSkipAxis = -1, bool iSkipHigh = false) {
  std::string text;
  int count = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (bool high : {false, true}) {
      if (axis == iSkipAxis && high == iSkipHigh) continue;
      text = count++ == 0 ? FaceDistanceText(iBox, axis, high) : "U " + text + FaceDistanceText(iBox, axis, high);
    }
  return text;
}

double Engine(const std::string& iText, SF::SFResourceResolver* iResolver, double x, double y, double z) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, iResolver);
  if (!root) return NAN;
  std::shared_ptr<const SF::SFEvaluator> evaluator = SF::SFEvaluator::Compile(root);
  return evaluator ? evaluator->Evaluate(ZelMathPoint(x, y, z)) : NAN;
}

// Runs iCall, expecting it to throw the error the stage also stored; its id.
template <class T, class F>
std::string ThrownId(T& ioStages, F&& iCall) {
  try {
    iCall();
  } catch (ZelError* error) {
    EXPECT_EQ(error, ioStages.GetPendingError());
    const std::string id = error->GetId();
    error->Flush();
    if constexpr (std::is_same_v<T, TestEvaluator>)
      ioStages.DropPendingError();
    else
      ioStages.TakePendingError();
    return id;
  }
  return "";
}

// One box volume with an implicit surface, and the extension that holds the points.
class VRepEvaluator : public ::testing::Test {
 protected:
  void TearDown() override {
    delete ext;
    topData.reset();
    if (config) config->Release();
  }
  void MakeScene(const std::vector<ZelMathBox>& iBoxes, const std::string& iSurface) {
    config = new ZelSoftwareConfiguration(ZelNoxCreatorRequestedLevel);
    topData = std::make_unique<ZelTopData>(config, nullptr);
    body = body_ops::MakeBoxesBody(factory, iBoxes);
    volume = body_ops::VolumeOf(*body, 1);
    ASSERT_NE(volume, nullptr);
    surface = nox::MakeShared<ZelGeoImplicitSurface>(factory, volume, ZelUnicodeString(iSurface), 0.0);
    ext = new ZelComputeScalarsAtPointsExt(factory, *config, body);
  }
  std::unique_ptr<TestEvaluator> MakeEvaluator(ZelTopData* iTopData) {
    auto evaluator = std::make_unique<TestEvaluator>(&factory, body, volume, surface.get(), iTopData,
                                                     QxScalarFieldsContext(ZelNoxCreatorRequestedLevel));
    evaluator->SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
    evaluator->SetOperatorExtension(ext);
    return evaluator;
  }
  // Runs on the points; the values land in `values`, the console in `output`.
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
  // The full expression of the volume, whose box is iBox.
  std::string FullExpression(TestEvaluator& iEvaluator, const ZelMathBox& iBox) {
    double L = 0.0;
    EXPECT_EQ(SF::PolyBodyHelpers::GetCharacteristicLength(iBox, L), 0);
    std::string text;
    EXPECT_GE(iEvaluator.BuildFullDAGExpression(text, L), 0);
    return text;
  }
  static std::string BoxText(const ZelMathBox& iBox) {
    std::string text;
    EXPECT_EQ(SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(iBox, text), 0);
    return text;
  }

  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = nullptr;
  std::unique_ptr<ZelTopData> topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;
  ZelComputeScalarsAtPointsExt* ext = nullptr;
  std::vector<double> points, values;
  std::string output;
};

}  // namespace

// Gyroid infill of the box [0, 4]^3: the values are the engine's values of the full
// expression with the analytic fields of the cavity and of the open faces (the sampled
// tree distances differ by less than a voxel), exactly the gyroid where it bounds the
// field, negative where the infill is, positive outside the box.
TEST_F(VRepEvaluator, GyroidInfillValuesAreTheEnginesOfTheFullExpression) {
  // The frequency as its text holds it.
  const double w = std::stod(std::to_string(2.0 * ZelPI / 2.0));
  const ZelMathBox cube(0, 4, 0, 4, 0, 4);
  MakeScene({cube}, GyroidText(w));
  auto evaluator = MakeEvaluator(topData.get());
  std::vector<double> at;
  for (double x : {0.3, 1.1, 2.0, 2.7, 3.6})
    for (double y : {0.4, 1.7, 3.3})
      for (double z : {0.6, 2.2, 3.5}) at.insert(at.end(), {x, y, z});
  const size_t insideCount = at.size() / 3;
  at.insert(at.end(), {4.3, 2.0, 2.0, -0.2, 1.0, 3.0, 2.0, 2.0, 4.15, 20.0, 20.0, 20.0});
  ZelNoxProgressBar bar;
  ASSERT_EQ(RunAt(*evaluator, at, &bar), 0) << output;
  EXPECT_DOUBLE_EQ(bar.GetRootPositions().back(), 100.0);
  const double h = evaluator->GetDiscretizationStep();
  ASSERT_GT(h, 0.0);
  // The trees went with the geometry structures.
  EXPECT_EQ(evaluator->GetCavityBVHTree(), nullptr);

  GroupResolver resolver;
  resolver.texts = {{"#BPH.Cavity", BoxText(cube)}, {"#BPH.OpenFaces", FacesDistanceText(cube)}};
  const std::string full = FullExpression(*evaluator, cube);
  ASSERT_NE(full.find("#BPH.Cavity"), std::string::npos) << full;
  ASSERT_NE(full.find("#BPH.OpenFaces"), std::string::npos) << full;
  int exact = 0, negative = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
    if (i >= insideCount) {
      EXPECT_GT(values[i], 0.0) << x << " " << y << " " << z;
      continue;
    }
    const double engine = Engine(full, &resolver, x, y, z);
    EXPECT_NEAR(values[i], engine, h) << x << " " << y << " " << z;
    const double g = Gyroid(x, y, z, w);
    const double toBox = std::max({-x, x - 4.0, -y, y - 4.0, -z, z - 4.0});
    if (g > toBox + 0.5) {
      ++exact;
      EXPECT_NEAR(values[i], g, 1e-9) << x << " " << y << " " << z;
    }
    if (g < -1e-3 && toBox < -0.5) {
      ++negative;
      EXPECT_LT(values[i], 0.0) << x << " " << y << " " << z;
    }
  }
  EXPECT_GT(exact, 10);
  EXPECT_GT(negative, 5);
}

// Sphere of radius 1 in [-2, 2]^3: inside the volume the value is the distance to it.
TEST_F(VRepEvaluator, SphereValuesAreTheDistanceInsideTheVolume) {
  MakeScene({ZelMathBox(-2, 2, -2, 2, -2, 2)}, "- r + + q X q Y q Z f1 ");
  auto evaluator = MakeEvaluator(topData.get());
  const std::vector<double> at = {0, 0, 0, 0.5, 0, 0, 1.5, 0, 0, 0, 1, 0, 0.3, -0.4, 0.2, 0, 0, -1.2, -0.9, 0.9, 0.4};
  ASSERT_EQ(RunAt(*evaluator, at), 0) << output;
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
    EXPECT_NEAR(values[i], std::sqrt(x * x + y * y + z * z) - 1.0, 1e-9) << i;
  }
}

// A volume with a neighbour and open faces: the face-group trees exist after the
// partition, the graph's face-group references are bound to sources, and the values at
// points are the engine's with the analytic fields of the three face groups.
TEST_F(VRepEvaluator, FaceGroupTreesAndSources) {
  const ZelMathBox left(0, 2, 0, 2, 0, 2);
  MakeScene({left, ZelMathBox(2, 4, 0, 2, 0, 2)}, "- X f1 ");
  auto evaluator = MakeEvaluator(topData.get());
  ZelBody *cavity = nullptr, *neighbors = nullptr, *disconnected = nullptr;
  zeltest::StdoutCapture capture;
  const long partition = evaluator->BuildVolumePartitionGeometryStructures(cavity, neighbors, disconnected);
  capture.Text();
  ASSERT_EQ(partition, 0);
  EXPECT_NE(cavity, nullptr);
  EXPECT_NE(neighbors, nullptr);
  EXPECT_EQ(disconnected, nullptr);
  EXPECT_EQ(evaluator->GetStitchingFaces().Size(), 1);
  EXPECT_EQ(evaluator->GetOpenFaces().Size(), 5);
  EXPECT_NE(evaluator->GetCavityBVHTree(), nullptr);
  EXPECT_NE(evaluator->GetStitchingFacesBVHTree(), nullptr);
  EXPECT_NE(evaluator->GetOpenFacesBVHTree(), nullptr);
  EXPECT_TRUE(evaluator->HasFaceListStructures());

  ZelMathBox box;
  double L = 0.0;
  std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
  ASSERT_EQ(evaluator->InitBoxAndGrid(box, L, surfaceDag), 0);
  ZelNoxProgressBar bar;
  ASSERT_GE(evaluator->BuildDAGWithReferences(&bar, "I I #BPH.Cavity #BPH.StitchingFaces #BPH.OpenFaces $", surfaceDag,
                                              box, dag),
            0);
  ASSERT_TRUE(dag);
  // Outside the progressive mode the model context is the render box and step.
  EXPECT_EQ(evaluator->_modelContext.GetBox(), box);
  EXPECT_DOUBLE_EQ(evaluator->_modelContext.GetStep(), evaluator->GetDiscretizationStep());
  evaluator->ReleaseGeometryStructures();
  EXPECT_EQ(evaluator->GetCavityBVHTree(), nullptr);
  EXPECT_FALSE(evaluator->HasFaceListStructures());
  clear(&cavity);
  clear(&neighbors);

  // The whole run on the same volume.
  auto run = MakeEvaluator(topData.get());
  std::vector<double> at;
  for (double x : {0.3, 1.0, 1.6, 1.9})
    for (double y : {0.2, 1.0})
      for (double z : {0.5, 1.4}) at.insert(at.end(), {x, y, z});
  ASSERT_EQ(RunAt(*run, at), 0) << output;
  GroupResolver resolver;
  resolver.texts = {{"#BPH.Cavity", BoxText(left)},
                    {"#BPH.StitchingFaces", FaceDistanceText(left, 0, true)},
                    {"#BPH.OpenFaces", FacesDistanceText(left, 0, true)}};
  const std::string full = FullExpression(*run, left);
  ASSERT_NE(full.find("#BPH.StitchingFaces"), std::string::npos) << full;
  const double h = run->GetDiscretizationStep();
  for (size_t i = 0; i < values.size(); ++i) {
    const double x = at[3 * i], y = at[3 * i + 1], z = at[3 * i + 2];
    EXPECT_NEAR(values[i], Engine(full, &resolver, x, y, z), h) << x << " " << y << " " << z;
  }
}

// Contact blend 2: no face-group tree, the cavity-only path; nothing divides the
// progress unit, so the graph stage reports its end rather than a lost value.
TEST_F(VRepEvaluator, CavityOnlyPathReportsItsProgress) {
  const ZelMathBox cube(0, 2, 0, 2, 0, 2);
  MakeScene({cube}, "- X f1 ");
  auto evaluator = MakeEvaluator(topData.get());
  evaluator->GetSettings().SetContactBlendMode(2);
  ZelBody *cavity = nullptr, *neighbors = nullptr, *disconnected = nullptr;
  zeltest::StdoutCapture capture;
  ASSERT_EQ(evaluator->BuildVolumePartitionGeometryStructures(cavity, neighbors, disconnected), 0);
  capture.Text();
  clear(&cavity);
  EXPECT_FALSE(evaluator->HasFaceListStructures());
  EXPECT_NE(evaluator->GetCavityBVHTree(), nullptr);
  ZelMathBox box;
  double L = 0.0;
  std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
  ASSERT_EQ(evaluator->InitBoxAndGrid(box, L, surfaceDag), 0);
  ZelNoxProgressBar bar;
  ASSERT_GE(evaluator->BuildDAGWithReferences(&bar, "I #BPH.Cavity - X f1 $", surfaceDag, box, dag), 0);
  EXPECT_EQ(bar.GetRootPositions(), std::vector<double>{100.0});
}

// Each failing stage gives its code or error; the console lines are the converter's
// with this evaluator's file name and the same line numbers.
TEST_F(VRepEvaluator, StageFailuresGiveTheirCodesAndTheConvertersLines) {
  MakeScene({ZelMathBox(0, 2, 0, 2, 0, 2)}, GyroidText(2.0));
  // No software configuration: the run stops at its first stage.
  {
    ZelTopData empty;
    auto evaluator = MakeEvaluator(&empty);
    EXPECT_EQ(RunAt(*evaluator, {1, 1, 1}), kFail) << output;
    ZelBody *a = nullptr, *b = nullptr, *c = nullptr;
    EXPECT_EQ(evaluator->BuildVolumePartitionGeometryStructures(a, b, c), kFail);
    std::shared_ptr<SF::SFDagNode> dag;
    EXPECT_EQ(evaluator->BuildDAGWithReferences(nullptr, "X $", nullptr, ZelMathBox(), dag), kFail);
  }
  // No grid yet: the graph stage fails plainly.
  {
    auto evaluator = MakeEvaluator(topData.get());
    std::shared_ptr<SF::SFDagNode> dag;
    zeltest::StdoutCapture capture;
    EXPECT_EQ(evaluator->BuildDAGWithReferences(nullptr, "X $", nullptr, ZelMathBox(), dag), kFail);
    capture.Text();
  }
  // An empty face list makes no tree.
  {
    auto evaluator = MakeEvaluator(topData.get());
    std::unique_ptr<ZelBVHTree> tree;
    EXPECT_EQ(evaluator->CreatePolyBodyBVHFromFaceList(config, topData.get(), ZelListPtrZelFace(), tree, "OpenFaces"),
              1);
    EXPECT_EQ(tree, nullptr);
  }
  // Without its buffer the extension's points cannot be written.
  {
    auto evaluator = MakeEvaluator(topData.get());
    std::vector<double> p = {1, 1, 1};
    ASSERT_EQ(ext->SetPoints(1, p.data()), 0);
    zeltest::StdoutCapture capture;
    EXPECT_EQ(evaluator->Run(nullptr), kNullPointer);
    capture.Text();
  }

  struct Case {
    const char* name;
    const char* text;       // full expression given to the graph stage
    bool partition;         // trees made first
    bool render;            // the failure is in RenderGrid
    const char* function;   // the stage named by the message, if any
    const char* errorId;
  };
  const Case cases[] = {
      {"unparsable text", "+ X", true, false, nullptr, "QxSFInBuildExplicitBody_ERR_9306"},
      {"cavity without tree", "I #BPH.Cavity X $", false, false, "BuildDAGWithReferences", "CONCAT_ERROR_ID(9308)"},
      {"unbound face group", "I #BPH.Cavity #BPH.StitchingFaces $", true, true, "RenderGrid",
       "CONCAT_ERROR_ID(9309)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same failure in the evaluator and in the converter.
    std::string lines[2], ids[2];
    for (int which = 0; which < 2; ++which) {
      std::unique_ptr<TestEvaluator> evaluator;
      std::unique_ptr<TestConverter> converter;
      if (which == 0)
        evaluator = MakeEvaluator(topData.get());
      else
        converter = std::make_unique<TestConverter>(&factory, body, volume, surface.get(), topData.get(),
                                                    QxScalarFieldsContext(ZelNoxCreatorRequestedLevel));
      auto stages = [&](auto& s) {
        s.SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
        ZelBody *a = nullptr, *b = nullptr, *d = nullptr;
        zeltest::StdoutCapture capture;
        if (c.partition) {
          EXPECT_EQ(s.BuildVolumePartitionGeometryStructures(a, b, d), 0);
        }
        capture.Text();
        clear(&a);
        clear(&b);
        clear(&d);
        ZelMathBox box;
        double L = 0.0;
        std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
        ASSERT_EQ(s.InitBoxAndGrid(box, L, surfaceDag), 0);
        zeltest::StdoutCapture capture2;
        ids[which] = ThrownId(s, [&] {
          s.BuildDAGWithReferences(nullptr, c.text, surfaceDag, box, dag);
          if (c.render) s.RenderGrid(dag, false);
        });
        lines[which] = capture2.Text();
      };
      if (which == 0)
        stages(*evaluator);
      else
        stages(*converter);
    }
    EXPECT_EQ(ids[0], c.errorId);
    EXPECT_EQ(ids[1], c.errorId);
    if (c.function) {
      const std::string prefix = std::string("Error in ") + c.function + " at " + kStem + ":";
      EXPECT_NE(lines[0].find(prefix), std::string::npos) << lines[0];
    }
    EXPECT_EQ(lines[0].find(kConverterStem), std::string::npos) << lines[0];
    std::string expected = lines[1];
    for (size_t at = expected.find(kConverterStem); at != std::string::npos; at = expected.find(kConverterStem, at))
      expected.replace(at, std::string(kConverterStem).size(), kStem);
    EXPECT_EQ(lines[0], expected);
  }
}

// The dump folder is read once per process: both partitions run in a fresh child
// process. The cavity dumps of the evaluator and of the converter carry the same line
// text under their own file names, so they never collide.
TEST_F(VRepEvaluator, CavityDumpsAreNamedByTheirOwnFile) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kSwitch = "BuildExplicitBodyFromImplicitExpressionDumpPath";
  const char* inherited = std::getenv(kSwitch);
  const std::filesystem::path folder =
      inherited ? std::filesystem::path(inherited)
                : std::filesystem::path(testing::TempDir()) / ("ZelVRepEvaluatorDump_" + std::to_string(getpid()));
  if (!inherited) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv(kSwitch, folder.string().c_str(), 1);
  }
  auto partitions = [&]() -> int {
    ZelNoxSetDebugAvailableForTest(1);
    MakeScene({ZelMathBox(0, 1, 0, 1, 0, 1)}, "X ");
    auto evaluator = MakeEvaluator(topData.get());
    TestConverter converter(&factory, body, volume, surface.get(), topData.get(),
                            QxScalarFieldsContext(ZelNoxCreatorRequestedLevel));
    ZelBody* a = nullptr;
    ZelBody* b = nullptr;
    ZelBody* d = nullptr;
    if (evaluator->BuildVolumePartitionGeometryStructures(a, b, d) != 0) return 2;
    clear(&a);
    if (converter.BuildVolumePartitionGeometryStructures(a, b, d) != 0) return 3;
    clear(&a);
    return 0;
  };
  EXPECT_EXIT(std::exit(partitions()), testing::ExitedWithCode(0), "");
  unsetenv(kSwitch);
  GTEST_FLAG_SET(death_test_style, style);
  // "<stem>_Ln<line>_~oBodyFromCavityVolume.NNOX" per file.
  const std::string suffix = "_~oBodyFromCavityVolume.NNOX";
  std::map<std::string, std::string> lineOf;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const size_t ln = name.find("_Ln");
    if (ln == std::string::npos || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    lineOf[name.substr(0, ln)] = name.substr(ln + 3, name.size() - suffix.size() - ln - 3);
  }
  ASSERT_EQ(lineOf.count(kStem), 1u) << folder;
  ASSERT_EQ(lineOf.count(kConverterStem), 1u) << folder;
  EXPECT_FALSE(lineOf[kStem].empty());
  EXPECT_EQ(lineOf[kStem], lineOf[kConverterStem]);
  std::filesystem::remove_all(folder);
}
