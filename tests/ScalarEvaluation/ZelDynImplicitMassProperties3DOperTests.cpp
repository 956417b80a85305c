// The mass-properties operator: box and gyroid-infill known answers, several volumes,
// interruption, the creators, the replay record and its check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "../TPMSOperator/TPMSOperatorTestSupport.h"
#include "LatticeNBModel.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelDynImplicitMassProperties3DExt.h"
#include "ZelDynImplicitMassProperties3DOper.h"
#include "ZelDynImplicitMassProperties3DOperImpl.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"
#include "ZelQxBarGraph.h"
#include "ZelTestCapture.h"

namespace {

// Negative everywhere in the test boxes: the field fills its volume.
const std::string kFull = "- X f1000 ";

// A body of boxes, one implicit volume group per box with its own expression.
struct MassScene {
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  std::unique_ptr<ZelDynImplicitMassProperties3DOper> op;

  MassScene(const std::vector<ZelMathBox>& iBoxes, const std::vector<std::string>& iExpressions) {
    body = body_ops::MakeBoxesBody(factory, iBoxes);
    ZelImplicitBody* data = nullptr;
    EXPECT_EQ(ZelImplicitBody::CreateImplicitBody(*body, data), S_OK);
    for (size_t b = 0; b < iBoxes.size(); ++b) {
      ZelVolume* volume = body_ops::VolumeOf(*body, static_cast<int>(b) + 1);
      ZelGeoImplicitSurface* surface = ZelGeoImplicitFactory::GetImplicitFactory(&factory, true)
                                           ->CreateImplicitSurface(volume, ZelUnicodeString(iExpressions[b]), 0.0);
      auto* group = new ZelImplicitVolumeGroup();
      group->SetImplicitSurface(surface);
      EXPECT_EQ(data->AddImplicitVolumeGroup(group), S_OK);
      surface->Release();
    }
  }
  ZelDynImplicitMassProperties3DOper& Make() {
    op.reset(ZelCreateDynImplicitMassProperties3DOper(&factory, nullptr, body));
    EXPECT_TRUE(op);
    return *op;
  }
  ZelDynImplicitMassProperties3DExt& Ext() {
    return static_cast<ZelDynImplicitMassProperties3DOperImpl&>(*op).GetExtension();
  }
};

void ExpectBox(ZelDynImplicitMassProperties3DOper& op, double a, double b, double c, const ZelMathPoint& center,
               double tol) {
  const double m = a * b * c;
  EXPECT_NEAR(op.GetVolume(), m, tol * m);
  EXPECT_NEAR(op.GetCenterOfGravity().DistanceTo(center), 0.0, 1e-3 * std::max(a, std::max(b, c)));
  const ZelMathMatrix3x3 I = op.GetInertiaMatrix();
  EXPECT_NEAR(I(0, 0), m / 12 * (b * b + c * c), tol * m / 12 * (b * b + c * c));
  EXPECT_NEAR(I(1, 1), m / 12 * (a * a + c * c), tol * m / 12 * (a * a + c * c));
  EXPECT_NEAR(I(2, 2), m / 12 * (a * a + b * b), tol * m / 12 * (a * a + b * b));
  EXPECT_NEAR(I(0, 1), 0.0, 1e-3 * I(2, 2));
  EXPECT_NEAR(I(0, 2), 0.0, 1e-3 * I(2, 2));
  EXPECT_NEAR(I(1, 2), 0.0, 1e-3 * I(2, 2));
}

TEST(ZelDynImplicitMassProperties3DOper, FullFieldGivesTheBoxValuesAndRunsDoNotAccumulate) {
  MassScene scene({ZelMathBox(-1, 1, 0, 1, 2, 2.5)}, {kFull});
  const size_t bodiesBefore = scene.factory.GetBodies().size();
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  EXPECT_EQ(op.GetVolume(), 0.0);
  ASSERT_EQ(op.Run(), 0);
  ExpectBox(op, 2, 1, 0.5, ZelMathPoint(0, 0.5, 2.25), 0.01);
  EXPECT_EQ(op.GetWetArea(), 0.0);
  EXPECT_EQ(op.GetLength(), 0.0);
  EXPECT_EQ(scene.factory.GetBodies().size(), bodiesBefore);
  const double first = op.GetVolume();
  ASSERT_EQ(op.Run(), 0);
  EXPECT_DOUBLE_EQ(op.GetVolume(), first);
}

// Two touching cubes: each volume counts only its own matter.
TEST(ZelDynImplicitMassProperties3DOper, VolumesAddUp) {
  MassScene scene({ZelMathBox(0, 1, 0, 1, 0, 1), ZelMathBox(1, 2, 0, 1, 0, 1)}, {kFull, kFull});
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  ASSERT_EQ(op.Run(), 0);
  ExpectBox(op, 2, 1, 1, ZelMathPoint(1, 0.5, 0.5), 0.01);
}

// An interruption leaves no partial total: the run fails with the outputs reset.
TEST(ZelDynImplicitMassProperties3DOper, InterruptionFailsWithOutputsReset) {
  MassScene scene({ZelMathBox(0, 1, 0, 1, 0, 1), ZelMathBox(1, 2, 0, 1, 0, 1)}, {kFull, kFull});
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  ASSERT_EQ(op.Run(), 0);
  ZelNoxProgressBar bar;
  bar.RefuseFromCallForTest(1);
  scene.Ext().SetProgressBar(&bar);
  EXPECT_EQ(op.Run(), 1);
  EXPECT_EQ(op.GetVolume(), 0.0);
  EXPECT_EQ(op.GetCenterOfGravity(), ZelMathPoint());
  EXPECT_EQ(op.GetInertiaMatrix(), ZelMathMatrix3x3());
}

// An error raised while a volume is evaluated ends the run with 1: outputs reset, the
// factory as it was, the process goes on.
TEST(ZelDynImplicitMassProperties3DOper, RaisedErrorFailsCleanly) {
  MassScene scene({ZelMathBox(0, 1, 0, 1, 0, 1), ZelMathBox(1, 2, 0, 1, 0, 1)}, {kFull, "+ X "});
  const size_t bodiesBefore = scene.factory.GetBodies().size();
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  EXPECT_EQ(op.Run(), 1);
  EXPECT_EQ(op.GetVolume(), 0.0);
  EXPECT_EQ(scene.factory.GetBodies().size(), bodiesBefore);
}

// A lattice volume is made explicit and adds nothing; the body made for it does not stay
// in the factory, and later conversions get the sag of level 0.
TEST(ZelDynImplicitMassProperties3DOper, LatticeVolumeAddsNothingAndLeavesNoBody) {
  ZelGeoFactory factory;
  ZelBody* box = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 12, -2, 2, -2, 2)});
  auto model = std::make_shared<LatticeNBModel>();
  model->AddNode(1, 0, 0, 1.0);
  model->AddNode(11, 0, 0, 1.0);
  model->AddBeam(0, 1, 1.0, 1.0);
  const auto barGraph = nox::MakeShared<ZelQxBarGraph>(model);
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> attach(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, box));
  ASSERT_TRUE(attach);
  attach->SetVolume(body_ops::VolumeOf(*box, 1));
  attach->SetExpression(ZelUnicodeString("#BG.1 "));
  attach->SetResource(ZelUnicodeString("#BG.1"), barGraph.get());
  ASSERT_EQ(0, attach->Run());
  ZelBody* lattice = attach->GetResult();
  ASSERT_TRUE(lattice);

  std::unique_ptr<ZelDynImplicitMassProperties3DOper> op(
      ZelCreateDynImplicitMassProperties3DOper(&factory, nullptr, lattice));
  ASSERT_TRUE(op);
  auto& ext = static_cast<ZelDynImplicitMassProperties3DOperImpl&>(*op).GetExtension();
  EXPECT_EQ(static_cast<int>(ext.GetDiscretizationAccuracyLevel()), 5);
  const size_t before = factory.GetBodies().size();
  EXPECT_EQ(op->Run(), 0);
  EXPECT_EQ(factory.GetBodies().size(), before);
  EXPECT_EQ(op->GetVolume(), 0.0);
  EXPECT_EQ(static_cast<int>(ext.GetDiscretizationAccuracyLevel()), 0);
}

// A field without a value inside its volume is an error, not an empty body.
TEST(ZelDynImplicitMassProperties3DOper, FieldWithoutValueFailsWithALine) {
  MassScene scene({ZelMathBox(0, 1, 0, 1, 0, 1)}, {"r f-1 "});
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  zeltest::StdoutCapture capture;
  EXPECT_EQ(op.Run(), 1);
  const std::string out = capture.Text();
  EXPECT_NE(out.find("not a number"), std::string::npos) << out;
  EXPECT_EQ(op.GetVolume(), 0.0);
}

TEST(ZelDynImplicitMassProperties3DOper, CreatorsRefuseMissingInputs) {
  MassScene scene({ZelMathBox(0, 1, 0, 1, 0, 1)}, {kFull});
  EXPECT_EQ(ZelCreateDynImplicitMassProperties3DOper(nullptr, nullptr, scene.body), nullptr);
  EXPECT_EQ(ZelCreateDynImplicitMassProperties3DOper(&scene.factory, nullptr, nullptr), nullptr);
  ZelBody* plain = body_ops::MakeBoxesBody(scene.factory, {ZelMathBox(5, 6, 0, 1, 0, 1)});
  EXPECT_EQ(ZelCreateDynImplicitMassProperties3DOper(&scene.factory, nullptr, plain), nullptr);  // no implicit data
  EXPECT_EQ(ZelCreateBuildExplicitPolyBodyOperImpl(nullptr, nullptr, plain), nullptr);
  std::unique_ptr<ZelDynImplicitMassProperties3DOperImpl> impl(
      ZelCreateBuildExplicitPolyBodyOperImpl(&scene.factory, nullptr, plain));
  EXPECT_TRUE(impl);
  EXPECT_EQ(*impl->GetOperatorId(), ZelString("ZelDynImplicitMassProperties3D"));
}

// The output record read back passes; a value off by more than the threshold fails on
// the first mismatch, a wet area off by any amount passes.
TEST(ZelDynImplicitMassProperties3DOper, OutputRecordCheck) {
  MassScene scene({ZelMathBox(0, 1, 0, 1, 0, 1)}, {kFull});
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  ASSERT_EQ(op.Run(), 0);
  ZelDynImplicitMassProperties3DExt& ext = scene.Ext();
  const double threshold = scene.factory.GetTolerance().GetResolution();

  auto check = [&](double dVolume, double dWet, double dCenterY, double dIyz, std::string& oText) {
    ZelNoxStream out(&scene.factory);
    out.WriteDouble("Volume", op.GetVolume() + dVolume);
    out.WriteDouble("WetArea", op.GetWetArea() + dWet);
    const ZelMathPoint c = op.GetCenterOfGravity();
    out.WritePoint("CenterOfInertia", ZelMathPoint(c.x, c.y + dCenterY, c.z));
    std::vector<double> m(9);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) m[static_cast<size_t>(3 * r + k)] = op.GetInertiaMatrix()(r, k);
    m[5] += dIyz;
    out.WriteDoubleArray("InertiaMatrix", m);
    ZelNoxStream in(&scene.factory, out.GetBytes());
    ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
    const bool ok = ext.ValidateOutputExt(in, ZelNoxOutput::GetOut(), 0);
    oText = capture.Text();
    return ok;
  };
  std::string text;
  EXPECT_TRUE(check(0, 0, 0, 0, text));
  EXPECT_NE(text.find("#  ZelDynImplicitMassProperties3DExt::ValidateOutput  #\n"), std::string::npos) << text;
  EXPECT_TRUE(check(0.5 * threshold, 123.0, 0, 0, text));
  EXPECT_FALSE(check(0, 0, 0, 4 * threshold, text));
  EXPECT_NE(text.find("InertiaMatrix.GetThirdColumn().GetY() values do not match.\n  Reference: "),
            std::string::npos)
      << text;
  EXPECT_FALSE(check(0, 0, 3 * threshold, 4 * threshold, text));  // only the first is named
  EXPECT_NE(text.find("CenterOfInertia.GetY() values do not match."), std::string::npos) << text;
  EXPECT_EQ(text.find("InertiaMatrix"), std::string::npos) << text;

  // The writer's record passes against its own values.
  ZelNoxStream own(&scene.factory);
  ext.WriteOutputExt(own);
  ZelNoxStream ownIn(&scene.factory, own.GetBytes());
  EXPECT_TRUE(ext.ValidateOutputExt(ownIn, ZelNoxOutput::GetOut(), 0));
  // A truncated record is a mismatch, not a crash.
  std::vector<uint8_t> bytes = own.GetBytes();
  bytes.resize(bytes.size() / 2);
  ZelNoxStream cut(&scene.factory, bytes);
  EXPECT_FALSE(ext.ValidateOutputExt(cut, ZelNoxOutput::GetOut(), 0));
}

// Replay: the record of a run loads into an operator that gives the same values; an
// unknown version is refused without stopping the process.
TEST(ZelDynImplicitMassProperties3DOper, ReplayRecord) {
  MassScene scene({ZelMathBox(0, 1, 0, 2, 0, 1)}, {kFull});
  ZelDynImplicitMassProperties3DOper& op = scene.Make();
  ASSERT_EQ(op.Run(), 0);
  ZelImplicitTopOpFactory writer;
  ZelNoxStream out(&scene.factory);
  ASSERT_EQ(writer.WriteOperator(out, op), S_OK);

  ZelGeoFactory replayFactory;
  ZelNoxStream in(&replayFactory, out.GetBytes());
  ZelNoxReplayFrame frame;
  ASSERT_GE(writer.ReadOperator(in, frame), 0);
  EXPECT_EQ(frame.operatorId, ZelString("ZelDynImplicitMassProperties3D"));
  EXPECT_EQ(frame.version, 1);
  std::unique_ptr<ZelDynImplicitMassProperties3DOper> replayed(
      ZelLoadZelDynImplicitMassProperties3D(in, nullptr, frame.version));
  ASSERT_TRUE(replayed);
  EXPECT_GE(ZelExtNoxReplay::CloseOperator(in, frame), 0);
  ASSERT_EQ(replayed->Run(), 0);
  EXPECT_NEAR(replayed->GetVolume(), op.GetVolume(), 1e-9);

  ZelGeoFactory otherFactory;
  ZelNoxStream again(&otherFactory, out.GetBytes());
  ZelNoxReplayFrame frame2;
  ASSERT_GE(writer.ReadOperator(again, frame2), 0);
  EXPECT_EQ(ZelLoadZelDynImplicitMassProperties3D(again, nullptr, 2), nullptr);
}

// A gyroid sheet infill of a box (cell 5, wall 0.5) made by the TPMS operator.
class MassOfInfill : public tpmstest::TPMSOperatorTest {};

TEST_F(MassOfInfill, GyroidSheetFractionAndCentre) {
  ZelCreateTPMSTopOper& tpms = MakeOperator();
  ASSERT_EQ(tpms.Run(), 0);
  ZelBody* infill = tpms.GetResult();
  ASSERT_TRUE(infill);
  std::unique_ptr<ZelDynImplicitMassProperties3DOper> op(
      ZelCreateDynImplicitMassProperties3DOper(&factory, nullptr, infill));
  ASSERT_TRUE(op);
  ASSERT_EQ(op->Run(), 0);
  const double side = tpmstest::kSide;
  const double fraction = op->GetVolume() / (side * side * side);
  EXPECT_NEAR(fraction, 0.309, 0.01) << fraction;
  EXPECT_NEAR(op->GetCenterOfGravity().DistanceTo(ZelMathPoint(side / 2, side / 2, side / 2)), 0.0, 0.02 * side);
}

}  // namespace
