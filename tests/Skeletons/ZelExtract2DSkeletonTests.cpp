// The Extract2DSkeleton operator end to end, against medial axes computed here.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include "SkeletonTestFaces.h"
#include "SkeletonTestGraphs.h"
#include "ZelExtract2DSkeletonTopExt.h"
#include "ZelExtract2DSkeletonTopOper.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelPolyBody.h"
#include "ZelSkeletonSwitches.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

using namespace skeltest;

namespace {

struct ScopedSwitch {
  ScopedSwitch(const char* iName, const char* iValue) : name(iName) {
    setenv(iName, iValue, 1);
    ZelSkeletonSwitches::ReloadForTest();
  }
  ~ScopedSwitch() {
    unsetenv(name);
    ZelSkeletonSwitches::ReloadForTest();
  }
  const char* name;
};

std::vector<std::vector<ZelMathPoint>> WireLines(const ZelBody& iBody) {
  std::vector<std::vector<ZelMathPoint>> out;
  ZelListPtrZelCell edges;
  iBody.GetAllCells(edges, 1);
  for (ZelCell* e : edges) out.push_back(static_cast<ZelEdge*>(e)->GetPolyline());
  return out;
}

struct OpRun {
  int code = -1;
  ZelBody* result = nullptr;
  std::string out;
  std::unique_ptr<ZelExtract2DSkeletonTopOper> op;
};

OpRun RunOperator(ZelGeoFactory& ioFactory, ZelTopData& ioTopData, ZelBody* iFace, double iStep, int iMode,
                ZelNoxProgressBar* iBar = nullptr) {
  OpRun r;
  r.op.reset(ZelCreateExtract2DSkeletonTopOper(&ioFactory, &ioTopData, iFace));
  EXPECT_TRUE(r.op);
  r.op->SetDiscretizationStep(iStep);
  r.op->SetSimplifierAndSmootherModes(iMode);
  if (iBar) static_cast<ZelExtract2DSkeletonTopExt*>(r.op->GetImplicitExtension())->SetProgressBar(iBar);
  testing::internal::CaptureStdout();
  r.code = r.op->Run();
  r.out = testing::internal::GetCapturedStdout();
  if (r.code == 0) r.result = r.op->GetResult();
  return r;
}

std::vector<Segment> RectangleAxis() {
  return {{{-5, 0, 0}, {5, 0, 0}},   {{5, 0, 0}, {10, 5, 0}},   {{5, 0, 0}, {10, -5, 0}},
          {{-5, 0, 0}, {-10, 5, 0}}, {{-5, 0, 0}, {-10, -5, 0}}};
}

TEST(ZelExtract2DSkeleton, RectangleWiresOnTheMedialAxis) {
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* face = Face(factory, Frame(), Rect(20, 10));
  const int before = factory.GetBodyCount();
  OpRun r = RunOperator(factory, topData, face, 0.25, 1);
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.result);
  EXPECT_EQ(factory.GetBodyCount(), before + 1) << "only the result is left in the factory";
  // Four notices first, no override.
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.out.compare(at, 10, "Info from "), 0);
    at = r.out.find('\n', at) + 1;
  }
  EXPECT_EQ(r.out.find("Override"), std::string::npos);
  const auto lines = WireLines(*r.result);
  const double step = 0.25;
  EXPECT_LE(OneWay(SegmentsOf(lines), RectangleAxis(), step / 4), 2 * step);
  EXPECT_LE(OneWay(RectangleAxis(), SegmentsOf(lines), step / 4), 2 * step);
  const GraphMeasures g = Measure(lines);
  int junctions = 0;
  for (size_t v = 0; v < g.vertexPoints.size(); ++v)
    if (g.vertexValence[v] == 3 && std::hypot(std::abs(g.vertexPoints[v].x) - 5, g.vertexPoints[v].y) <= 2 * step)
      ++junctions;
  EXPECT_EQ(junctions, 2);
  ZelPolyBody* skeleton = nullptr;
  r.op->GetSkeletonAsPolyBody(skeleton);
  ASSERT_TRUE(skeleton);
  EXPECT_EQ(skeleton->GetRefCount(), 2u);
  skeleton->Release();
  ZelListPtrZelGeometry curves;
  curves.Append(nullptr);
  r.op->GetSkeletonAsPolyCurves(curves);
  EXPECT_EQ(curves.Size(), 0);
}

TEST(ZelExtract2DSkeleton, ValleyCleanupLeavesTheAxisAndTheJournalHoldsTheCreations) {
  ScopedSwitch cleanup("CleanupModeForBranchesGoingIntoValleys", "1");
  ZelGeoFactory factory;
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData topData(nullptr, &journal);
  const int before = factory.GetBodyCount() + 1;
  OpRun r = RunOperator(factory, topData, Face(factory, Frame(), Rect(20, 10)), 0.25, 1);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(factory.GetBodyCount(), before + 1);
  const auto lines = WireLines(*r.result);
  EXPECT_LE(OneWay(SegmentsOf(lines), RectangleAxis(), 0.25 / 4), 0.5);
  const GraphMeasures g = Measure(lines);
  int ends = 0;
  for (int v : g.vertexValence) ends += v <= 1 ? 1 : 0;
  ZelListPtrZelCell edges;
  r.result->GetAllCells(edges, 1);
  EXPECT_EQ(journal.GetReportCount(), edges.Size() + ends);
}

TEST(ZelExtract2DSkeleton, TiltedFaceComesBackIntoItsPlaneAndModeTwoSmoothsInIt) {
  const ZelMathPlane plane = Frame({3, 4, 5}, {1, 1, 1});
  for (int mode : {1, 2}) {
    ZelGeoFactory factory;
    ZelTopData topData;
    OpRun r = RunOperator(factory, topData, Face(factory, plane, Rect(20, 10)), 0.25, mode);
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<Segment> inPlane;
    for (const auto& line : WireLines(*r.result)) {
      for (const auto& p : line) EXPECT_NEAR(plane.SignedDistance(p), 0.0, 1e-9 * 20) << mode;
      for (size_t i = 1; i < line.size(); ++i) {
        double u0, v0, u1, v1;
        plane.GetParam(line[i - 1], u0, v0);
        plane.GetParam(line[i], u1, v1);
        inPlane.push_back({{u0, v0, 0}, {u1, v1, 0}});
      }
    }
    EXPECT_LE(OneWay(inPlane, RectangleAxis(), 0.25 / 4), 0.5) << mode;
    EXPECT_LE(OneWay(RectangleAxis(), inPlane, 0.25 / 4), 0.5) << mode;
  }
}

TEST(ZelExtract2DSkeleton, BadInputLeavesTheFactoryAsItWas) {
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* face = Face(factory, Frame(), Rect(4, 2));
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  const int before = factory.GetBodyCount();
  // The step left at -1.
  OpRun unset = RunOperator(factory, topData, face, -1.0, 0);
  EXPECT_EQ(unset.code, static_cast<int>(0x80004005u));
  EXPECT_NE(unset.out.find("failed with hr: -2147467259"), std::string::npos);
  // A volume body: accepted by the creator, refused by the run.
  OpRun volume = RunOperator(factory, topData, box, 0.25, 0);
  EXPECT_NE(volume.code, 0);
  // A step that asks more than 2e7 nodes.
  EXPECT_NE(RunOperator(factory, topData, face, 1e-4, 0).code, 0);
  // A progress bar that refuses: 1, the four notices, no error line.
  ZelNoxProgressBar bar;
  bar.RefuseFromCallForTest(1);
  OpRun refused = RunOperator(factory, topData, face, 0.25, 0, &bar);
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out.find("Error in"), std::string::npos);
  EXPECT_EQ(factory.GetBodyCount(), before);
  EXPECT_EQ(ZelCreateExtract2DSkeletonTopOper(nullptr, &topData, face), nullptr);
}

TEST(ZelExtract2DSkeleton, SwitchesOverrideTheRunNotTheParameters) {
  ZelNoxSetDebugAvailableForTest(1);
  {
    ScopedSwitch stepZero("DiscretizationStep", "0");
    ScopedSwitch threshold("RegularizationTreshold", "0");
    ScopedSwitch mode("SimplifierAndSmootherMode", "2.9");
    ScopedSwitch builder("SkeletonBuilderModeAsStringFromEnv", "0");
    ZelGeoFactory factory;
    ZelTopData topData;
    OpRun r = RunOperator(factory, topData, Face(factory, Frame(), Rect(8, 4)), 0.25, 0);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("Discretization Step Override"), std::string::npos);
    EXPECT_NE(r.out.find("Regularization Threshold Override=: 0"), std::string::npos);
    EXPECT_NE(r.out.find("simplifierAndSmootherMode Override = : 2"), std::string::npos);
    EXPECT_EQ(r.out.find("SkeletonBuilderMode Override"), std::string::npos);
    auto* ext = static_cast<ZelExtract2DSkeletonTopExt*>(r.op->GetImplicitExtension());
    EXPECT_EQ(ext->GetRegularizationThreshold(), -1.0) << "the parameters keep the caller's values";
    EXPECT_EQ(ext->GetSimplifierAndSmootherMode(), 0);
  }
  ZelNoxSetDebugAvailableForTest(-1);
  ZelSkeletonSwitches::ReloadForTest();
}

}  // namespace
