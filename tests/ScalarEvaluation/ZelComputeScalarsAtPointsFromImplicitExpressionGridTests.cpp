// The scalar evaluator on semi-sparse grids runs the converter's stages: its console
// lines are the converter's under its own file name, and its partition dumps are named
// by its own file and line texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "LatticeHelpers.h"
#include "NoxSharedPtr.h"
#include "QxScalarFieldsContext.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionGrid.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpressionGrid.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelMathDebug.h"
#include "ZelNoxLevels.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTestCapture.h"

namespace {

// Runs the evaluator and the converter side by side through the same stages on the same scene and
// expects equal results apart from the file names they print. The fixture owns the scene, so
// MakeScene comes before Make, and RunStages then takes one object through partition, box and
// graph in that order. The second test runs only the partition, in a child process, and the parent
// looks for the dump files it left.
constexpr const char* kStem = "ZelComputeScalarsAtPointsFromImplicitExpressionGrid";
constexpr const char* kConverterStem = "ZelBuildExplicitBodyFromImplicitExpressionGrid";

class TestEvaluator : public ZelComputeScalarsAtPointsFromImplicitExpressionGrid {
 public:
  using ZelComputeScalarsAtPointsFromImplicitExpressionGrid::ZelComputeScalarsAtPointsFromImplicitExpressionGrid;
  // Forgets the pointer without releasing the error, because RunStages has already flushed it and
  // the evaluator must not go on pointing at it.
  void DropPendingError() { _pendingError = nullptr; }
};
using TestConverter = ZelBuildExplicitBodyFromImplicitExpressionGrid;

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". iFrom must not be empty, or the loop
// would find a match at every position and never end.
std::string WithStem(std::string iText, const std::string& iFrom, const std::string& iTo) {
  for (size_t at = iText.find(iFrom); at != std::string::npos; at = iText.find(iFrom, at + iTo.size()))
    iText.replace(at, iFrom.size(), iTo);
  return iText;
}

class GridEvaluator : public ::testing::Test {
 protected:
  // The top data was built on the configuration, so it goes first. The configuration is still null
  // when MakeScene did not run in this process, as in the parent of the dump test.
  void TearDown() override {
    topData.reset();
    if (config) config->Release();
  }
  // Call it once per test: a second call would overwrite config without releasing the first one.
  void MakeScene(const std::vector<ZelMathBox>& iBoxes, const std::string& iSurface) {
    config = new ZelSoftwareConfiguration(ZelNoxCreatorRequestedLevel);
    topData = std::make_unique<ZelTopData>(config, nullptr);
    body = body_ops::MakeBoxesBody(factory, iBoxes);
    volume = body_ops::VolumeOf(*body, 1);
    ASSERT_NE(volume, nullptr);
    surface = nox::MakeShared<ZelGeoImplicitSurface>(factory, volume, ZelUnicodeString(iSurface), 0.0);
  }
  template <class Stages>
  std::unique_ptr<Stages> Make() {
    // The stages get raw pointers to the fixture's surface and top data. The tests keep the result
    // in a local, which is destroyed before TearDown resets them.
    auto stages = std::make_unique<Stages>(&factory, body, volume, surface.get(), topData.get(),
                                           QxScalarFieldsContext(ZelNoxCreatorRequestedLevel));
    stages->SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
    return stages;
  }
  // Partition, box and graph stages on iText; the console of the partition and of the
  // graph stage, and the id of the error the graph stage threw ("" for none).
  template <class Stages>
  void RunStages(Stages& ioStages, const std::string& iText, std::string& oPartition, std::string& oGraph,
                 std::string& oThrown, size_t& oReferences) {
    ZelBody *a = nullptr, *b = nullptr, *d = nullptr;
    zeltest::StdoutCapture capture;
    EXPECT_EQ(ioStages.BuildVolumePartitionGeometryStructures(a, b, d), 0);
    // Taken before the box stage, whose output belongs to neither of the two compared texts.
    oPartition = capture.Text();
    clear(&d);
    clear(&b);
    clear(&a);
    ZelMathBox box;
    double L = 0.0;
    std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
    // The box and surface graph filled here are inputs of the graph stage, so a failure returns at
    // once and leaves the graph outputs unset.
    ASSERT_EQ(ioStages.InitBoxAndGrid(box, L, surfaceDag), 0);
    zeltest::StdoutCapture capture2;
    oThrown.clear();
    try {
      EXPECT_GE(ioStages.BuildDAGWithReferences(nullptr, iText, surfaceDag, box, dag), 0);
    } catch (ZelError* error) {
      // The thrown error and the stored one are the same object, so it may be flushed only once.
      EXPECT_EQ(error, ioStages.GetPendingError());
      // The id is copied before Flush, after which the error is no longer used.
      oThrown = error->GetId();
      error->Flush();
      // The choice is made at compile time because DropPendingError is declared on TestEvaluator,
      // not on the converter.
      if constexpr (std::is_same_v<Stages, TestEvaluator>)
        ioStages.DropPendingError();
      else
        ioStages.TakePendingError();
    }
    oGraph = capture2.Text();
    oReferences = ioStages.GetSSVGToNode().size();
  }

  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = nullptr;
  std::unique_ptr<ZelTopData> topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;
};

TEST_F(GridEvaluator, StagesPrintTheConverterLinesUnderTheirOwnName) {
  struct Case {
    const char* text;
    const char* thrown;
  };
  const Case cases[] = {
      {"- X f1.5 ", ""},                            // plain field
      {"U - X f1.5 #BPH.StitchingFaces ", ""},      // a face-group reference
      {"+ X", "QxSFInBuildExplicitBody_ERR_9306"},  // unparsable
  };
  // The surface text stays "X " for all cases; the case text reaches only the graph stage.
  MakeScene({ZelMathBox(0, 2, 0, 2, 0, 2), ZelMathBox(2, 4, 0, 2, 0, 2)}, "X ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto evaluator = Make<TestEvaluator>();
    auto converter = Make<TestConverter>();
    std::string partition[2], graph[2], thrown[2];
    size_t grids[2] = {0, 0};
    RunStages(*evaluator, c.text, partition[0], graph[0], thrown[0], grids[0]);
    RunStages(*converter, c.text, partition[1], graph[1], thrown[1], grids[1]);
    EXPECT_EQ(thrown[0], c.thrown);
    EXPECT_EQ(thrown[1], c.thrown);
    EXPECT_EQ(partition[0].find(kConverterStem), std::string::npos) << partition[0];
    // Only the stem is exchanged, so everything else, including any numbers printed after it, must
    // agree character by character.
    EXPECT_EQ(partition[0], WithStem(partition[1], kConverterStem, kStem));
    EXPECT_EQ(graph[0], WithStem(graph[1], kConverterStem, kStem));
    EXPECT_EQ(grids[0], grids[1]);
    // Two boxes sharing a face: one stitching face, five open faces, both grids made.
    EXPECT_EQ(evaluator->HasFaceListStructures(), converter->HasFaceListStructures());
    // Equality alone would also hold if both answered false.
    EXPECT_TRUE(evaluator->HasFaceListStructures());
  }
}

// The dump folder is read once per process: the partitions run in a child process.
// Both twins' cavity, neighbour and disconnected bodies land under their own names.
TEST_F(GridEvaluator, PartitionDumpsAreNamedByTheirOwnFileAndLines) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // This style starts the test binary again for the child, which runs this test from its beginning
  // up to the EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kSwitch = "BuildExplicitBodyFromImplicitExpressionDumpPath";
  // The child process inherits the folder through the switch.
  const char* inherited = std::getenv(kSwitch);
  const std::filesystem::path folder =
      inherited ? std::filesystem::path(inherited)
                : std::filesystem::path(testing::TempDir()) / ("ZelGridEvaluatorDump_" + std::to_string(getpid()));
  // Only the process that finds no switch prepares the folder. The child must use the parent's
  // path, since its own process id would give another name.
  if (!inherited) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv(kSwitch, folder.string().c_str(), 1);
  }
  auto partitions = [&]() -> int {
    ZelNoxSetDebugAvailableForTest(1);
    // The first two boxes touch at x = 1 and the third starts at x = 5, which gives the first one
    // a neighbour and a disconnected body.
    MakeScene({ZelMathBox(0, 1, 0, 1, 0, 1), ZelMathBox(1, 2, 0, 1, 0, 1), ZelMathBox(5, 6, 0, 1, 0, 1)}, "X ");
    auto evaluator = Make<TestEvaluator>();
    auto converter = Make<TestConverter>();
    for (int which = 0; which < 2; ++which) {
      ZelBody *a = nullptr, *b = nullptr, *d = nullptr;
      const long rc = which == 0 ? evaluator->BuildVolumePartitionGeometryStructures(a, b, d)
                                 : converter->BuildVolumePartitionGeometryStructures(a, b, d);
      // The exit code tells which twin failed: 2 for the evaluator, 3 for the converter.
      if (rc != 0) return 2 + which;
      clear(&d);
      clear(&b);
      clear(&a);
    }
    return 0;
  };
  // The lambda runs only in the child, so the debug setting and the scene made there never reach
  // the parent.
  EXPECT_EXIT(std::exit(partitions()), testing::ExitedWithCode(0), "");
  unsetenv(kSwitch);
  GTEST_FLAG_SET(death_test_style, style);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  // The line numbers are part of the expected names, so moving the dump statements in either
  // source means updating this list. The last name carries no stem and is the same for both twins.
  for (const char* name :
       {"ZelComputeScalarsAtPointsFromImplicitExpressionGrid_Ln273_~oBodyFromCavityVolume.NNOX",
        "ZelComputeScalarsAtPointsFromImplicitExpressionGrid_Ln287_~oBodyFromNeighbors.NNOX",
        "ZelComputeScalarsAtPointsFromImplicitExpressionGrid_Ln327_~oDisconnectedBody.NNOX",
        "ZelBuildExplicitBodyFromImplicitExpressionGrid_Ln239_~oBodyFromCavityVolume.NNOX",
        "ZelBuildExplicitBodyFromImplicitExpressionGrid_Ln262_~oBodyFromNeighbors.NNOX",
        "ZelBuildExplicitBodyFromImplicitExpressionGrid_Ln288_~oDisconnectedBody.NNOX", "polyBodyFromVolume.poly"})
    EXPECT_EQ(names.count(name), 1u) << name << " among " << testing::PrintToString(names);
  std::filesystem::remove_all(folder);
}

}  // namespace
