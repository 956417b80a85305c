// The scalars-at-points operator on a gyroid infill of a box: values against the
// engine's, the buffer contract through the operator, the replay record, the creators'
// refusals and the failing runs.
#include "ZelNoxLevels.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../TPMSOperator/TPMSOperatorTestSupport.h"
#include "PolyBodyHelpers.h"
#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelComputeScalarsAtPointsOper.h"
#include "ZelComputeScalarsAtPointsOperImpl.h"
#include "ZelExtNoxReplay.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"

namespace {

// The inner cast to int32_t makes the code negative before it widens: 0x80004005 becomes
// -2147467259. A direct cast to a 64-bit long would give 2147500037 and match no returned code.
constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005u));

// Console text of a call.
template <class F>
std::string Console(F&& iCall) {
  // Only text sent through std::cout while iCall runs is caught. The old buffer has to go back
  // before the return, because captured is a local and std::cout would otherwise point at a
  // destroyed buffer.
  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  iCall();
  std::cout.rdbuf(old);
  return captured.str();
}

// A gyroid infill of the box [0, 20]^3 (cell 5, wall 0.5) made by the TPMS operator.
class ScalarsAtPointsTest : public tpmstest::TPMSOperatorTest {
 protected:
  // The base fixture goes first, since the TPMS operator and volume come from it. The reference
  // field is compiled from the expression stored on the infill's own surface, so the tests compare
  // against what the body carries and not against a formula repeated here. A failed ASSERT here
  // makes gtest skip the test body.
  void SetUp() override {
    tpmstest::TPMSOperatorTest::SetUp();
    ZelCreateTPMSTopOper& tpms = MakeOperator();
    ASSERT_EQ(tpms.Run(), 0);
    infill = tpms.GetResult();
    ASSERT_TRUE(infill);
    const ZelGeoImplicitSurface* surface = tpmstest::SurfaceOn(*infill, volume);
    ASSERT_TRUE(surface);
    expression = surface->GetExpression().str();
    field = tpmstest::Compile(expression);
    ASSERT_TRUE(field);
  }
  // The operator was created on the base fixture's factory, so it is destroyed before the base
  // tears down. This also runs after a failed SetUp, where resetting the empty pointer does
  // nothing.
  void TearDown() override {
    scalars.reset();
    tpmstest::TPMSOperatorTest::TearDown();
  }
  // A null iBody selects the infill. Each call destroys the operator of the previous call, so a
  // reference obtained earlier must not be used afterwards.
  ZelComputeScalarsAtPointsOper& MakeScalars(ZelBody* iBody = nullptr) {
    scalars.reset(ZelCreateComputeScalarsAtPointsOper(&factory, nullptr, iBody ? iBody : infill));
    EXPECT_TRUE(scalars);
    return *scalars;
  }
  // The cast is unchecked and relies on the creator returning the Impl class. Call MakeScalars
  // first, since scalars is empty until then.
  ZelComputeScalarsAtPointsExt& ScalarsExt() {
    return static_cast<ZelComputeScalarsAtPointsOperImpl&>(*scalars).GetExtension();
  }

  ZelBody* infill = nullptr;
  std::string expression;
  // Evaluates the infill's expression directly, without the operator, and so serves as the
  // expected value at inner points.
  std::shared_ptr<const SF::SFEvaluator> field;
  std::unique_ptr<ZelComputeScalarsAtPointsOper> scalars;
};

// Points at least 3 from the box's faces, where the bounding term cannot win, and
// points outside the box beyond the grown cavity.
const std::vector<double> kInside = {10, 10, 10, 3.3, 4.1, 5.7, 16.9, 12.25, 3.05, 7.5, 15.2, 11.1};
// These lie 10 beyond the face x = 20, 8 below the face y = 0, and 6 beyond the box on all three
// axes.
const std::vector<double> kOutside = {30, 10, 10, 10, -8, 10, 26, 26, 26};

TEST_F(ScalarsAtPointsTest, ValuesAreTheEnginesInsideAndPositiveOutsideTheBox) {
  std::vector<double> points = kInside;
  points.insert(points.end(), kOutside.begin(), kOutside.end());
  const int n = static_cast<int>(points.size() / 3);
  // NAN fails both EXPECT_NEAR and EXPECT_GT, so a slot the run leaves unwritten cannot pass.
  std::vector<double> values(n, NAN);
  ZelComputeScalarsAtPointsOper& op = MakeScalars();
  EXPECT_EQ(op.SetVolume(volume), 0);
  EXPECT_EQ(op.SetPoints(n, points.data()), 0);
  // The size is in bytes: 4 inner and 3 outer points make n = 7, hence 56.
  EXPECT_EQ(op.SetOutputBufferForScalars(n * 8, values.data()), 0);
  ASSERT_EQ(op.Run(), 0);
  EXPECT_EQ(op.GetScalars(), values.data());
  // The sign of the reference value picks the flag: negative sets sawInside, the rest set sawWall.
  // The four inner points must therefore include both signs, or the comparison would cover one
  // side only.
  bool sawInside = false, sawWall = false;
  for (int i = 0; i < n; ++i) {
    const ZelMathPoint p(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    if (i < static_cast<int>(kInside.size() / 3)) {
      const double expected = field->Evaluate(p);
      EXPECT_NEAR(values[i], expected, 1e-9) << "point " << i;
      (expected < 0 ? sawInside : sawWall) = true;
    } else {
      EXPECT_GT(values[i], 1.0) << "point " << i;
    }
  }
  // The infill sheet and the space between it are both sampled.
  EXPECT_TRUE(sawInside);
  EXPECT_TRUE(sawWall);
  // The run settled a voxel step and an accuracy level.
  EXPECT_GT(ScalarsExt().GetDiscretizationStep(), 0.0);
  EXPECT_EQ(ScalarsExt().GetDiscretizationAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel2);
}

TEST_F(ScalarsAtPointsTest, TheBufferMustFitTheCurrentPoints) {
  std::vector<double> points = kInside;  // 4 points
  ZelComputeScalarsAtPointsOper& op = MakeScalars();
  op.SetVolume(volume);
  ASSERT_EQ(op.SetPoints(4, points.data()), 0);
  std::vector<double> buffer(8, 7.0);
  // Four points need exactly 4 * 8 = 32 bytes. 31 is one byte short and 40 one value too many, so
  // a larger buffer is refused just like a smaller one.
  for (int size : {31, 40, 0, -32}) {
    std::string text = Console([&] { EXPECT_EQ(op.SetOutputBufferForScalars(size, buffer.data()), kFail) << size; });
    EXPECT_NE(text.find("ZelComputeScalarsAtPointsExt:206"), std::string::npos) << text;
    EXPECT_EQ(op.GetScalars(), nullptr);
  }
  ASSERT_EQ(op.SetOutputBufferForScalars(32, buffer.data()), 0);
  EXPECT_EQ(op.GetScalars(), buffer.data());
  // A negative count is refused with the invalid-argument code, and the four points set before
  // stay in place.
  EXPECT_EQ(op.SetPoints(-1, points.data()), static_cast<long>(static_cast<int32_t>(0x80070057u)));
  EXPECT_EQ(op.GetPointCount(), 4);

  // More points after the buffer: the buffer of 4 values is dropped, never overrun.
  std::vector<double> more = kInside;
  more.insert(more.end(), kInside.begin(), kInside.end());
  ASSERT_EQ(op.SetPoints(8, more.data()), 0);
  EXPECT_EQ(op.GetScalars(), nullptr);
  std::vector<double> guarded(8, 7.0);
  // The vector really holds 8 values although 32 bytes were declared, so a run that still wrote 8
  // scalars into it would stay in bounds and show up as a changed 7.0.
  std::copy(guarded.begin(), guarded.end(), buffer.begin());
  EXPECT_EQ(op.Run(), 1);
  for (double v : buffer) EXPECT_EQ(v, 7.0);
  // A buffer for the new points is accepted and filled.
  std::vector<double> values(8, NAN);
  ASSERT_EQ(op.SetOutputBufferForScalars(64, values.data()), 0);
  ASSERT_EQ(op.Run(), 0);
  // The second half of the points repeats the first, so for example values[5] must equal
  // values[1]. A NAN left in any slot fails as well.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(values[i], values[i % 4], 1e-12);
  EXPECT_EQ(op.GetPoints(), more.data());
}

TEST_F(ScalarsAtPointsTest, FreedArraysOnlyWhenAsked) {
  // Borrowed by default: the caller's vectors outlive the operator untouched (ASan
  // checks that nothing frees them); with freeing asked, malloc'ed arrays are freed once
  // even when one array serves as both.
  ZelComputeScalarsAtPointsOper& op = MakeScalars();
  auto* shared = static_cast<double*>(std::malloc(3 * sizeof(double)));
  shared[0] = shared[1] = shared[2] = 10.0;
  // One point takes three doubles, and its single scalar of 8 bytes goes to the first of them, so
  // the same block satisfies both setters. The operator is never run here; only its destruction
  // matters.
  op.SetPoints(1, shared);
  ASSERT_EQ(op.SetOutputBufferForScalars(8, shared), 0);
  op.FreePointsAndScalarsWhenDone(1);
  scalars.reset();  // frees shared once
}

TEST_F(ScalarsAtPointsTest, RunsThatFailPrintTheirCondition) {
  struct Case {
    const char* name;
    bool setVolume;
    bool foreignVolume;
    const char* line;
  };
  // Its volume is a real one, but it belongs to a body the operator was not created on, so looking
  // it up in the infill finds no index.
  ZelBody* other = ZelTopTools::CreateBoxBody(factory, ZelMathBox(30, 31, 0, 1, 0, 1));
  for (const Case c : {Case{"no volume", false, false, "indexOfSpecifiedVolume>0"},
                       Case{"volume of another body", true, true, "indexOfSpecifiedVolume>0"}}) {
    ZelComputeScalarsAtPointsOper& op = MakeScalars();
    std::vector<double> points = {10, 10, 10}, values(1, 7.0);
    if (c.setVolume) op.SetVolume(c.foreignVolume ? dynamic_cast<ZelVolume*>(other->GetDomain(0)) : volume);
    op.SetPoints(1, points.data());
    op.SetOutputBufferForScalars(8, values.data());
    // Starts at a value that is neither success nor the expected 1, so the check also proves that
    // the lambda stored a result.
    int code = -1;
    const std::string text = Console([&] { code = op.Run(); });
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_NE(text.find(c.line), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("ZelComputeScalarsAtPointsExt:271"), std::string::npos) << text;
    EXPECT_EQ(values[0], 7.0);
  }
  // A progress bar that refuses at once: 1 before anything, nothing printed.
  ZelComputeScalarsAtPointsOper& op = MakeScalars();
  ZelNoxProgressBar bar;
  bar.RefuseFromCallForTest(1);
  ScalarsExt().SetProgressBar(&bar);
  int code = -1;
  const std::string text = Console([&] { code = op.Run(); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(text, "");
}

// Below the semi-sparse level the evaluator on bounding-volume trees and dense grids
// answers; inside the infill both give the infill's own value.
TEST_F(ScalarsAtPointsTest, OlderLevelsEvaluateOnTreesToTheSameValues) {
  // One result vector per level, filled with 7.0 so that a slot the run did not write can be told
  // apart.
  std::vector<double> points = {10, 10, 10, 7.3, 11.1, 9.4}, values[2] = {{7.0, 7.0}, {7.0, 7.0}};
  const short levels[2] = {8400, ZelNoxCreatorRequestedLevel};
  for (int k = 0; k < 2; ++k) {
    ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(levels[k]);
    ASSERT_TRUE(config);
    scalars.reset(ZelCreateComputeScalarsAtPointsOper(&factory, config, infill));
    // The test gives up its own reference right after the creation and before the assert, so it is
    // released even if the creator returned null. The operator must hold its own reference from
    // here on.
    config->Release();
    ASSERT_TRUE(scalars);
    scalars->SetVolume(volume);
    scalars->SetPoints(2, points.data());
    scalars->SetOutputBufferForScalars(16, values[k].data());
    int code = -1;
    Console([&] { code = scalars->Run(); });
    ASSERT_EQ(code, 0) << levels[k];
  }
  for (int i = 0; i < 2; ++i) {
    // Without this check, two runs that both wrote nothing would agree at 7.0 and pass the
    // comparison below.
    EXPECT_NE(values[0][i], 7.0);
    EXPECT_NEAR(values[0][i], values[1][i], 1e-9) << i;
  }
}

TEST_F(ScalarsAtPointsTest, CreatorsRefuseWhatTheyCannotEvaluate) {
  ZelBody* plain = ZelTopTools::CreateBoxBody(factory, ZelMathBox(30, 31, 0, 1, 0, 1));
  EXPECT_EQ(ZelCreateComputeScalarsAtPointsOper(nullptr, nullptr, infill), nullptr);
  EXPECT_EQ(ZelCreateComputeScalarsAtPointsOper(&factory, nullptr, nullptr), nullptr);
  EXPECT_EQ(ZelCreateComputeScalarsAtPointsOper(&factory, nullptr, plain), nullptr);  // no implicit data
  EXPECT_EQ(ZelCreateComputeScalarsAtPointsOperImpl(nullptr, nullptr, infill), nullptr);
  EXPECT_EQ(ZelCreateComputeScalarsAtPointsOperImpl(&factory, nullptr, nullptr), nullptr);
  // The implementation creator takes any body; its run then finds no implicit volume.
  std::unique_ptr<ZelComputeScalarsAtPointsOperImpl> impl(ZelCreateComputeScalarsAtPointsOperImpl(&factory, nullptr, plain));
  ASSERT_TRUE(impl);
  // With a null configuration passed in, the operator ends up with one of its own at level 8711.
  EXPECT_EQ(GetNoxLevel(impl->GetSoftwareConfiguration(), ""), 8711);
  EXPECT_EQ(impl->GetSoftwareConfiguration()->GetRefCount(), 1u);  // the extension's own
  impl->SetVolume(dynamic_cast<ZelVolume*>(plain->GetDomain(0)));
  EXPECT_EQ(impl->Run(), 1);
  EXPECT_EQ(*impl->GetOperatorId(), ZelString("ZelComputeScalarsAtPoints"));
  // Both sides are pointers, so this demands the same id object and not merely equal text.
  EXPECT_EQ(ZelComputeScalarsAtPointsOperImpl::GetDefaultOperatorId(), impl->GetOperatorId());
  EXPECT_EQ(impl->GetMetaClass()->GetParent(), ZelComputeScalarsAtPointsOper::StaticMetaClass());
  EXPECT_EQ(ZelComputeScalarsAtPointsOper::StaticMetaClass()->GetParent(), ZelNoxOperator::StaticMetaClass());
}

TEST_F(ScalarsAtPointsTest, TheRecordReplaysToTheSameValues) {
  std::vector<double> points = kInside;
  points.insert(points.end(), kOutside.begin(), kOutside.end());
  const int n = static_cast<int>(points.size() / 3);
  std::vector<double> values(n, NAN);
  ZelComputeScalarsAtPointsOper& op = MakeScalars();
  op.SetVolume(volume);
  op.SetPoints(n, points.data());
  op.SetOutputBufferForScalars(n * 8, values.data());
  ASSERT_EQ(op.Run(), 0);

  ZelImplicitTopOpFactory writer;
  ZelNoxStream out(&factory);
  ASSERT_EQ(writer.WriteOperator(out, op), S_OK);

  // Replayed in a factory of its own.
  ZelGeoFactory replayFactory;
  // The reader gets only the bytes and a fresh factory, so nothing can be resolved through objects
  // of the original body.
  ZelNoxStream in(&replayFactory, out.GetBytes());
  ZelNoxReplayFrame frame;
  // The order matters: ReadOperator consumes the frame header and yields the id and version, the
  // loader then reads the operator's data, and CloseOperator ends the frame.
  ASSERT_GE(writer.ReadOperator(in, frame), 0);
  EXPECT_EQ(frame.operatorId, ZelString("ZelComputeScalarsAtPoints"));
  EXPECT_EQ(frame.version, 1);
  std::unique_ptr<ZelComputeScalarsAtPointsOper> replayed(ZelLoadZelComputeScalarsAtPoints(in, nullptr, frame.version));
  ASSERT_TRUE(replayed);
  EXPECT_GE(ZelExtNoxReplay::CloseOperator(in, frame), 0);
  ASSERT_EQ(replayed->GetPointCount(), n);
  // No volume, points or buffer are set on the replayed operator, so the record has to supply all
  // three.
  ASSERT_EQ(replayed->Run(), 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(replayed->GetPoints()[3 * i], points[3 * i]);
    EXPECT_NEAR(replayed->GetScalars()[i], values[i], 1e-9) << "point " << i;
  }
  std::ostringstream dump;
  {
    ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
    static_cast<ZelComputeScalarsAtPointsOperImpl&>(*replayed).GetExtension().Dump(ZelNoxOutput::GetOut());
    dump << capture.Text();
  }
  EXPECT_NE(dump.str().find("#     ZelComputeScalarsAtPoints         \n"), std::string::npos) << dump.str();
  EXPECT_NE(dump.str().find("  * Body to analyze     = "), std::string::npos);
  EXPECT_NE(dump.str().find("NoxLevel =   8711"), std::string::npos) << dump.str();
  replayed.reset();

  // Another record version is refused, and the host goes on.
  ZelGeoFactory otherFactory;
  ZelNoxStream again(&otherFactory, out.GetBytes());
  ZelNoxReplayFrame frame2;
  ASSERT_GE(writer.ReadOperator(again, frame2), 0);
  // The frame itself says version 1; passing 2 by hand makes the loader meet a version it does not
  // accept. It returns null and prints the condition instead of throwing.
  std::string text = Console([&] { EXPECT_EQ(ZelLoadZelComputeScalarsAtPoints(again, nullptr, 2), nullptr); });
  EXPECT_NE(text.find("iVersion == 1"), std::string::npos) << text;

  std::ostringstream banner;
  {
    ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
    // This is the extension of the recorded operator, which still holds its volume, points and
    // values from the run above, not that of the replayed one.
    EXPECT_TRUE(ScalarsExt().ValidateOutputExt(out, ZelNoxOutput::GetOut(), 0));
    banner << capture.Text();
  }
  EXPECT_NE(banner.str().find("#  ZelComputeScalarsAtPointsExt::ValidateOutput  #\n"), std::string::npos);
}

}  // namespace
