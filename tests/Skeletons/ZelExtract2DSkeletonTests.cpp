// The Extract2DSkeleton operator end to end, against medial axes computed here.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include "../BodyOperators/BodyOperatorsSupport.h"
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
#include "ZelTestCapture.h"

using namespace skeltest;

namespace {

// Runs the whole operator on planar faces whose medial axis is known from geometry, and checks the
// return code, the printed text, the bodies left in the factory and the shape of the wires.
// RunOperator sets the parameters, captures the output of the run and returns an OpRun; WireLines
// turns its result into polylines for the measuring helpers. Distances are tested in both
// directions, so that neither a stray branch nor a missing one passes. A ScopedSwitch must exist
// before the run it is to influence. The last test writes records of several versions and loads
// them into fresh factories.
struct ScopedSwitch {
  ScopedSwitch(const char* iName, const char* iValue) : name(iName) {
    setenv(iName, iValue, 1);
    ZelSkeletonSwitches::ReloadForTest();
  }
  // The variable is unset, not put back to an earlier value, so scopes for the same name cannot be
  // nested.
  ~ScopedSwitch() {
    unsetenv(name);
    ZelSkeletonSwitches::ReloadForTest();
  }
  // Only the pointer is kept, so the string has to outlive the scope; the tests pass literals.
  const char* name;
};

std::vector<std::vector<ZelMathPoint>> WireLines(const ZelBody& iBody) {
  std::vector<std::vector<ZelMathPoint>> out;
  ZelListPtrZelCell edges;
  // Dimension 1 asks for the edges, which is what makes the cast to ZelEdge below valid.
  iBody.GetAllCells(edges, 1);
  for (ZelCell* e : edges) out.push_back(static_cast<ZelEdge*>(e)->GetPolyline());
  return out;
}

struct OpRun {
  int code = -1;
  // Stays null unless the run returned 0, so tests assert the code before they dereference it.
  ZelBody* result = nullptr;
  std::string out;
  // Kept in the returned struct so that a test can still ask the operator for its skeleton or its
  // parameters after the run.
  std::unique_ptr<ZelExtract2DSkeletonTopOper> op;
};

OpRun RunOperator(ZelGeoFactory& ioFactory, ZelTopData& ioTopData, ZelBody* iFace, double iStep, int iMode,
                ZelNoxProgressBar* iBar = nullptr, double iThreshold = -1.0) {
  OpRun r;
  r.op.reset(ZelCreateExtract2DSkeletonTopOper(&ioFactory, &ioTopData, iFace));
  EXPECT_TRUE(r.op);
  r.op->SetRegularizationThreshold(iThreshold);
  r.op->SetDiscretizationStep(iStep);
  r.op->SetSimplifierAndSmootherModes(iMode);
  if (iBar) static_cast<ZelExtract2DSkeletonTopExt*>(r.op->GetImplicitExtension())->SetProgressBar(iBar);
  // Starts after the parameters are set, so the text holds what the run prints and nothing from
  // the setup.
  zeltest::StdoutCapture capture;
  r.code = r.op->Run();
  r.out = capture.Text();
  if (r.code == 0) r.result = r.op->GetResult();
  return r;
}

// For the 20 x 10 rectangle centred on the origin: (5, 0) is 5 away from the sides y = 5, y = -5
// and x = 10 alike, so the middle segment ends there and splits toward the two corners.
std::vector<Segment> RectangleAxis() {
  return {{{-5, 0, 0}, {5, 0, 0}},   {{5, 0, 0}, {10, 5, 0}},   {{5, 0, 0}, {10, -5, 0}},
          {{-5, 0, 0}, {-10, 5, 0}}, {{-5, 0, 0}, {-10, -5, 0}}};
}

TEST(ZelExtract2DSkeleton, RectangleWiresOnTheMedialAxis) {
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* face = Face(factory, Frame(), Rect(20, 10));
  // Counted once the face exists, so the single extra body after the run can only be the result.
  const int before = factory.GetBodyCount();
  // A threshold of 2 merges the small basins that drain to the grid's corners (see the
  // builder's rectangle case).
  OpRun r = RunOperator(factory, topData, face, 0.25, 1, nullptr, 2.0);
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.result);
  EXPECT_EQ(factory.GetBodyCount(), before + 1) << "only the result is left in the factory";
  // Four notices first, no override.
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.out.compare(at, 10, "Info from "), 0);
    // Moves to the start of the next line, so each of the first four lines is tested for its own
    // prefix.
    at = r.out.find('\n', at) + 1;
  }
  EXPECT_EQ(r.out.find("Override"), std::string::npos);
  const auto lines = WireLines(*r.result);
  const double step = 0.25;
  // Wires to axis: a branch that strays more than two steps, here 0.5, fails. The next line goes
  // from axis to wires and catches a part of the axis that no wire covers.
  EXPECT_LE(OneWay(SegmentsOf(lines), RectangleAxis(), step / 4), 2 * step);
  EXPECT_LE(OneWay(RectangleAxis(), SegmentsOf(lines), step / 4), 2 * step);
  const GraphMeasures g = Measure(lines);
  EXPECT_EQ(lines.size(), 5u) << "five wires";
  int junctions = 0, ends = 0;
  for (size_t v = 0; v < g.vertexPoints.size(); ++v) {
    const ZelMathPoint& p = g.vertexPoints[v];
    // The absolute values fold the mirrored places onto one: both (5, 0) and (-5, 0) are tested
    // against x = 5, and the four corners below against (10, 5).
    if (g.vertexValence[v] == 3 && std::hypot(std::abs(p.x) - 5, p.y) <= 2 * step) ++junctions;
    if (g.vertexValence[v] == 1 && std::hypot(std::abs(p.x) - 10, std::abs(p.y) - 5) <= 2 * step) ++ends;
  }
  EXPECT_EQ(junctions, 2);
  EXPECT_EQ(ends, 4);
  // Two junctions and four ends are all there is; a vertex left in the middle of a branch would
  // make it seven.
  EXPECT_EQ(g.vertexPoints.size(), 6u);
  ZelPolyBody* skeleton = nullptr;
  r.op->GetSkeletonAsPolyBody(skeleton);
  ASSERT_TRUE(skeleton);
  // The call gives the caller a reference of its own, which the Release below returns.
  EXPECT_EQ(skeleton->GetRefCount(), 2u);
  skeleton->Release();
  ZelListPtrZelGeometry curves;
  // A null entry goes in first, so a size of 0 afterwards shows that the call empties the list and
  // not merely that it adds nothing.
  curves.Append(nullptr);
  r.op->GetSkeletonAsPolyCurves(curves);
  EXPECT_EQ(curves.Size(), 0);
}

TEST(ZelExtract2DSkeleton, ValleyCleanupLeavesTheAxisAndTheJournalHoldsTheCreations) {
  ScopedSwitch cleanup("CleanupModeForBranchesGoingIntoValleys", "1");
  ZelGeoFactory factory;
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData topData(nullptr, &journal);
  // The 1 stands for the face, which is created later, inside the argument list of the run.
  const int before = factory.GetBodyCount() + 1;
  OpRun r = RunOperator(factory, topData, Face(factory, Frame(), Rect(20, 10)), 0.25, 1, nullptr, 2.0);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(factory.GetBodyCount(), before + 1);
  const auto lines = WireLines(*r.result);
  // The corner branches ran into the dropped valley branches: one wire on the middle
  // segment is left.
  const std::vector<Segment> middle{{{-5, 0, 0}, {5, 0, 0}}};
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_LE(OneWay(SegmentsOf(lines), middle, 0.25 / 4), 0.5);
  EXPECT_LE(OneWay(middle, SegmentsOf(lines), 0.25 / 4), 0.5);
  const GraphMeasures g = Measure(lines);
  int ends = 0;
  for (int v : g.vertexValence) ends += v <= 1 ? 1 : 0;
  ZelListPtrZelCell edges;
  r.result->GetAllCells(edges, 1);
  // One report for each edge and one for each free end: a single open wire has two ends and gives
  // 1 + 2 = 3.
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
      // The bound is 2e-8, a relative 1e-9 scaled by the face's length of 20.
      for (const auto& p : line) EXPECT_NEAR(plane.SignedDistance(p), 0.0, 1e-9 * 20) << mode;
      for (size_t i = 1; i < line.size(); ++i) {
        double u0, v0, u1, v1;
        // The points go back to the plane's own parameters, so the flat axis around the origin
        // serves as reference for the tilted face too.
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
  // Taken after both bodies exist; the check near the end shows that none of the four failed runs
  // left one behind.
  const int before = factory.GetBodyCount();
  // The step left at -1.
  OpRun unset = RunOperator(factory, topData, face, -1.0, 0);
  // The same number as in the message: 0x80004005 read as a signed 32-bit value is -2147467259.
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
  // A refusal is a positive code, so it differs both from success and from the negative failure
  // codes.
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out.find("Error in"), std::string::npos);
  EXPECT_EQ(factory.GetBodyCount(), before);
  EXPECT_EQ(ZelCreateExtract2DSkeletonTopOper(nullptr, &topData, face), nullptr);
}

TEST(ZelExtract2DSkeleton, SwitchesOverrideTheRunNotTheParameters) {
  ZelNoxSetDebugAvailableForTest(1);
  {
    // A step of 0 is not taken as an override: nothing is printed and the run succeeds with the
    // caller's 0.25. For the threshold, 0 is a value like another and is reported.
    ScopedSwitch stepZero("DiscretizationStep", "0");
    ScopedSwitch threshold("RegularizationTreshold", "0");
    // The fraction is dropped, not rounded: 2.9 is reported as 2.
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
  // Comes after the block, whose end has unset the four variables; the reload then reads the
  // switches under the changed debug setting, so later tests do not inherit this one's.
  ZelNoxSetDebugAvailableForTest(-1);
  ZelSkeletonSwitches::ReloadForTest();
}

TEST(ZelExtract2DSkeleton, AnnulusGivesOneClosedCurveOnTheMiddleCircle) {
  ScopedSwitch cleanup("CleanupModeForBranchesGoingIntoValleys", "1");
  ZelGeoFactory factory;
  ZelTopData topData;
  const double step = 0.1;
  OpRun r = RunOperator(factory, topData, Face(factory, Frame(), Circle(10, 256), {Circle(5, 256)}, true), step, 1);
  ASSERT_EQ(r.code, 0) << r.out;
  const auto lines = WireLines(*r.result);
  const GraphMeasures g = Measure(lines);
  // One cycle, one component and valence 2 at each vertex together mean a single closed curve,
  // into however many edges it is cut.
  EXPECT_EQ(g.cycles, 1);
  EXPECT_EQ(g.components, 1);
  for (int valence : g.vertexValence) EXPECT_EQ(valence, 2) << "no end vertex";
  std::vector<Segment> circle;
  // Chords of half a degree leave the circle of radius 7.5, midway between 5 and 10, by less than
  // 1e-4, which is nothing beside the tolerance of 0.2.
  for (int k = 0; k < 720; ++k) {
    const double a = 2 * M_PI * k / 720, b = 2 * M_PI * (k + 1) / 720;
    circle.push_back({{7.5 * std::cos(a), 7.5 * std::sin(a), 0}, {7.5 * std::cos(b), 7.5 * std::sin(b), 0}});
  }
  for (const auto& line : lines)
    for (const auto& p : line) EXPECT_NEAR(std::hypot(p.x, p.y), 7.5, 2 * step);
  EXPECT_LE(OneWay(circle, SegmentsOf(lines), step / 4), 2 * step);
}

// A record as a given version of the operator wrote it: the replay frame, the inputs, then
// that version's fields.
std::vector<uint8_t> RecordOfVersion(ZelGeoFactory& ioFactory, ZelExtract2DSkeletonTopOper& iOp, short iVersion) {
  auto& ext = *static_cast<ZelExtract2DSkeletonTopExt*>(iOp.GetImplicitExtension());
  return body_ops::LegacyRecord(ioFactory, iOp, "ZelExtract2DSkeleton", iVersion, [&](ZelNoxStream& s) {
    s.WriteDouble("RegularizationTreshold", ext.GetRegularizationThreshold());
    s.WriteDouble("DiscretizationStep", ext.GetDiscretizationStep());
    // Fields are only added at the end: version 3 has two, version 4 three and version 5 four. A
    // record marked 6 gets the same fields as 5, so its number alone makes it different.
    if (iVersion >= 4) s.WriteLong("SimplifierAndSmootherMode", ext.GetSimplifierAndSmootherMode());
    if (iVersion >= 5) s.WriteLong("SkeletonBuilderMode", ext.GetSkeletonBuilderMode());
  });
}

TEST(ZelExtract2DSkeleton, LoaderReadsVersionsThreeToFiveAndRefusesSix) {
  ZelGeoFactory factory;
  ZelTopData topData;
  std::unique_ptr<ZelExtract2DSkeletonTopOper> op(
      ZelCreateExtract2DSkeletonTopOper(&factory, &topData, Face(factory, Frame(), Rect(8, 4))));
  // All four values differ from what the loader gives an absent field or the tests' usual -1, so a
  // field that is skipped or swapped shows up.
  op->SetRegularizationThreshold(0.75);
  op->SetDiscretizationStep(0.3);
  op->SetSimplifierAndSmootherModes(2);
  op->Set2DSkeletonBuilderMode(3);
  // Compares the record built here with the operator's own, which backs the helper before it is
  // used for the older versions.
  EXPECT_EQ(RecordOfVersion(factory, *op, 5), body_ops::Record(factory, *op)) << "the written record is version 5";
  for (short version : {3, 4, 5, 6}) {
    const std::vector<uint8_t> bytes = RecordOfVersion(factory, *op, version);
    // An empty factory for each load, so nothing can be found by chance among the bodies of the
    // first one.
    ZelGeoFactory fresh;
    zeltest::StdoutCapture capture;
    auto loaded = body_ops::Load<ZelExtract2DSkeletonTopOper>(fresh, bytes, version, ZelLoadZelExtract2DSkeleton);
    const std::string out = capture.Text();
    if (version == 6) {
      EXPECT_FALSE(loaded.op);
      EXPECT_NE(out.find("iVersion >= 1 && iVersion <= 5 not satisfied."), std::string::npos) << out;
      continue;
    }
    ASSERT_TRUE(loaded.op) << version << out;
    EXPECT_TRUE(loaded.closed) << version;
    const auto& ext = *static_cast<ZelExtract2DSkeletonTopExt*>(loaded.op->GetImplicitExtension());
    EXPECT_EQ(ext.GetRegularizationThreshold(), 0.75) << version;
    EXPECT_EQ(ext.GetDiscretizationStep(), 0.3) << version;
    // An absent field loads as 0: version 3 gives 0 and 0 for the two modes, version 4 gives 2 and
    // 0, version 5 gives 2 and 3.
    EXPECT_EQ(ext.GetSimplifierAndSmootherMode(), version >= 4 ? 2 : 0) << version;
    EXPECT_EQ(ext.GetSkeletonBuilderMode(), version >= 5 ? 3 : 0) << version;
  }
}

}  // namespace
