/*
 * Converts three spheres, two inside the volume box and one just outside, and checks which
 * connected components survive at different software levels and component counts. Convert builds a
 * scene and a ClashConverter, whose overrides measure the iso-surface body and count the partition
 * calls on the way through Run. The figures are copied into an Outcome because scene and converter
 * end with the call. The tests compare them with exact sphere volumes, or make the second
 * partition call fail and count the bodies left.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "ZelBuildExplicitBodyFromImplicitExpressionTestSupport.h"
#include "ZelCells.h"
#include "ZelMathConstants.h"
#include "ZelNoxLevels.h"
#include "ZelTestCapture.h"

using namespace explicit_test;

namespace {

// Unit spheres at (-1.5, 0, 0) and (1.5, 0, 0) inside the volume box [-3, 3]^3, and a
// sphere of radius 0.25 at (0, 0, 3.3) just outside it, within the band by which the
// full expression reaches past the cavity.
const char* kThreeSpheres =
    "U U - r + + q + X f1.5 q Y q Z f1 - r + + q - X f1.5 q Y q Z f1 - r + + q X q Y q - Z f3.3 f0.25 ";

double SphereVolume(double r) { return 4.0 / 3.0 * ZelPI * r * r * r; }

// Records the iso-surface stage's body; the later stages pass it through. The second
// partition call (the one of the component choice) can be told to fail.
class ClashConverter : public DenseTestConverter {
 public:
  using DenseTestConverter::DenseTestConverter;
  // Adds up over the calls and is never reset, so a converter serves for one run.
  double stageVolume = 0.0;
  int stageVolumeCount = 0;
  double stageTop = 0.0;
  Fault secondPartitionFault = Fault::None;
  int partitionCalls = 0;

  long BuildVolumePartitionGeometryStructures(ZelBody*& oCavity, ZelBody*& oNeighbours,
                                              ZelBody*& oDisconnected) override {
    const long rc = DenseTestConverter::BuildVolumePartitionGeometryStructures(oCavity, oNeighbours, oDisconnected);
    // The real call comes first, so the partition bodies already exist when the failure is
    // reported and the cleanup has something to remove. The counter is raised in this test, and
    // the next line relies on that.
    if (++partitionCalls == 2 && secondPartitionFault == Fault::ReturnFail) return E_FAIL;
    if (partitionCalls == 2 && secondPartitionFault == Fault::StoreErrorReturnOk)
      _pendingError = new ZelTopOpIntError("stored:partition", "QxScalarFieldsOperators");
    return rc;
  }
  long BuildClosedLargestConnectedBodyFromGrid(ZelNoxProgressBar* iBar, std::shared_ptr<SF::SFDagNode>& ioDag,
                                               bool iFlag, ZelBody*& oBody) override {
    const long rc = DenseTestConverter::BuildClosedLargestConnectedBodyFromGrid(iBar, ioDag, iFlag, oBody);
    if (rc >= 0 && oBody) {
      ZelListPtrZelVolume volumes;
      oBody->GetVolumes(volumes);
      stageVolumeCount = volumes.Size();
      stageTop = -1e9;
      for (ZelVolume* volume : volumes) {
        stageVolume += volume->ComputeVolume();
        stageTop = std::max(stageTop, volume->GetBoundingBox().High().z);
      }
    }
    return rc;
  }
};

struct Outcome {
  long rc = 0;
  std::string out;
  std::vector<std::string> calls;
  double volume = 0.0, top = 0.0;
  int volumeCount = 0, partitionCalls = 0, bodiesLeft = 0;
  bool threw = false;
};

Outcome Convert(short iLevel, int iCount, Fault iSecondPartition = Fault::None) {
  Scene scene(kThreeSpheres);
  ClashConverter converter(&scene.factory, scene.body, scene.volume, scene.surface.get(), scene.topData.get(),
                           SF::SFSWContext(iLevel, SF::SFSemanticLevelLatest));
  converter.forcedStep = 0.15;
  converter.fakeCut = true;
  converter.secondPartitionFault = iSecondPartition;
  converter.SetNbConnectedComponents(iCount);
  Outcome o;
  zeltest::StdoutCapture capture;
  try {
    o.rc = converter.Run(nullptr);
  } catch (ZelError* error) {
    // Errors are thrown as pointers, so the catcher deletes them. On this path rc keeps its
    // initial 0, which is why the tests must look at threw as well.
    o.threw = true;
    delete error;
  }
  o.out = capture.Text();
  o.calls = converter.calls;
  o.volume = converter.stageVolume;
  o.top = converter.stageTop;
  o.volumeCount = converter.stageVolumeCount;
  o.partitionCalls = converter.partitionCalls;
  ZelBody* result = converter.GetResult();
  // Leaves the result out of the count: with the input body and a result in the factory this is 2
  // - 1 = 1, and after a failure 1 - 0 = 1.
  o.bodiesLeft = scene.factory.GetBodyCount() - (result ? 1 : 0);
  return o;
}

const char* kClashLine = "Call ExtractConnectedComponentInClashWithCavity with nbConnectedComponents=0\n";
const char* kDefaultLine =
    "nbConnectedComponents=0 but variable BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity not "
    "activated: default behavior will be used\n";

TEST(ZelBuildExplicitBodyFromImplicitExpressionClash, NoCountKeepsTheComponentsInTheCavityAtItsLevel) {
  const short level = ZelNoxVersionLevel_BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity;
  const double unit = SphereVolume(1.0);
  // With both unit spheres kept the expected volume is 2 * 4.19 = 8.38; below the level one
  // component is kept, 4.19. Choosing by the cavity takes a second partition call, hence 2 calls
  // in those rows and 1 in the others.
  const struct {
    const char* name;
    short level;
    int count;
    bool clashLine, defaultLine;
    double volume;
    int partitionCalls;
    bool outsideKept;
  } cases[] = {
      {"at the level, no count", level, 0, true, false, 2 * unit, 2, false},
      {"newest, no count", 8711, 0, true, false, 2 * unit, 2, false},
      {"below the level, no count", static_cast<short>(level - 1), 0, false, true, unit, 1, false},
      {"at the level, three asked", level, 3, false, false, 2 * unit + SphereVolume(0.25), 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Convert(c.level, c.count);
    ASSERT_EQ(o.rc, 0) << o.out;
    EXPECT_FALSE(o.threw);
    EXPECT_EQ(o.out.find(kClashLine) != std::string::npos, c.clashLine);
    EXPECT_EQ(o.out.find(kDefaultLine) != std::string::npos, c.defaultLine);
    EXPECT_EQ(o.partitionCalls, c.partitionCalls);
    // The small sphere adds only 0.065 to 8.38, under 1 percent, so this 5 percent tolerance
    // cannot tell whether it was kept; the height test that follows does.
    EXPECT_NEAR(o.volume / c.volume, 1.0, 0.05);
    // The small sphere lies above z = 3; the unit spheres reach z = 1.
    EXPECT_EQ(o.top > 2.0, c.outsideKept) << o.top;
    EXPECT_EQ(o.bodiesLeft, 1);  // the input body; partition bodies are removed
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionClash, AFailedCavityPartitionRemovesItsBodies) {
  const short level = ZelNoxVersionLevel_BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity;
  const Outcome failed = Convert(level, 0, Fault::ReturnFail);
  EXPECT_TRUE(failed.threw || failed.rc < 0);
  EXPECT_EQ(failed.partitionCalls, 2);
  EXPECT_EQ(failed.bodiesLeft, 1);
  EXPECT_EQ(failed.out.find(kClashLine), std::string::npos);

  // Here the second call returns its normal code and leaves only a stored error, so the run has to
  // look at that error and throw it.
  const Outcome pending = Convert(level, 0, Fault::StoreErrorReturnOk);
  EXPECT_TRUE(pending.threw);
  EXPECT_EQ(pending.bodiesLeft, 1);
  EXPECT_EQ(pending.out.find(kClashLine), std::string::npos);
}

}  // namespace
