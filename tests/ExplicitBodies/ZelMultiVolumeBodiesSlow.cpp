// Bodies of several volumes through the explicit-poly-body and mass-properties
// operators: a lattice volume keeps its neighbours, and the volumes next to it still
// convert and integrate to their analytic volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "ZelBuildExplicitPolyBodyTestSupport.h"
#include "ZelComputeScalarsAtPointsOper.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelDynImplicitMassProperties3DOper.h"
#include "ZelQxBarGraph.h"
#include "ZelTestCapture.h"

namespace {

using explicitpb::RunCaptured;

constexpr double kPi = 3.14159265358979323846;

std::shared_ptr<LatticeNBModel> Bar(ZelMathPoint a, ZelMathPoint b, double r) {
  auto model = std::make_shared<LatticeNBModel>();
  model->AddNode(a.x, a.y, a.z, r);
  model->AddNode(b.x, b.y, b.z, r);
  model->AddBeam(0, 1, r, r);
  return model;
}

std::string Number(double v) {
  std::ostringstream s;
  s << "f" << v << " ";
  return s.str();
}

// Sphere of radius r about c, negative inside.
std::string SphereText(ZelMathPoint c, double r) {
  return "- r + + q - X " + Number(c.x) + "q - Y " + Number(c.y) + "q - Z " + Number(c.z) + Number(r);
}

// 3 x 3 x 3 boxes of side 4; the centre one carries iCentreText, the others nothing.
void TwentySevenBoxes(const std::string& iCentreText, std::vector<ZelMathBox>& oBoxes, std::vector<std::string>& oTexts) {
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        oBoxes.emplace_back(4.0 * i, 4.0 * i + 4, 4.0 * j, 4.0 * j + 4, 4.0 * k, 4.0 * k + 4);
        oTexts.push_back(i == 1 && j == 1 && k == 1 ? iCentreText : "");
      }
}

// A body of boxes whose volumes carry the given texts (empty: no implicit data); "#BG.1 "
// gets the bar graph.
class MultiVolume : public ::testing::Test {
 protected:
  ZelBody* Make(const std::vector<ZelMathBox>& iBoxes, const std::vector<std::string>& iTexts,
                const std::shared_ptr<LatticeNBModel>& iLattice) {
    ZelBody* body = body_ops::MakeBoxesBody(factory, iBoxes);
    if (iLattice) barGraph = nox::MakeShared<ZelQxBarGraph>(iLattice);
    for (size_t i = 0; i < iTexts.size(); ++i) {
      if (iTexts[i].empty()) continue;
      ZelTopData topData;
      std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, body));
      EXPECT_TRUE(op);
      if (!op) return nullptr;
      op->SetVolume(body_ops::VolumeOf(*body, static_cast<int>(i) + 1));
      op->SetExpression(ZelUnicodeString(iTexts[i]));
      if (iTexts[i] == "#BG.1 ") op->SetResource(ZelUnicodeString("#BG.1"), barGraph.get());
      ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
      EXPECT_EQ(op->Run(), 0);
      body = op->GetResult();
      if (!body) return nullptr;
    }
    return body;
  }

  // The explicit-poly-body operator run on iBody after iSetUp(op); its outcome and the
  // result's volumes.
  template <class SetUp>
  explicitpb::RunOutcome Convert(ZelBody* iBody, ZelListPtrZelVolume& oVolumes, SetUp&& iSetUp) {
    ZelTopData topData;
    op.reset(ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, iBody));
    if (!op) {
      ADD_FAILURE() << "no operator";
      return {};
    }
    iSetUp(*op);
    explicitpb::RunOutcome run = RunCaptured(*op);
    if (run.result) run.result->GetVolumes(oVolumes);
    return run;
  }
  explicitpb::RunOutcome Convert(ZelBody* iBody, ZelListPtrZelVolume& oVolumes) {
    return Convert(iBody, oVolumes, [](ZelBuildExplicitPolyBodyTopOper&) {});
  }

  ZelGeoFactory factory;
  nox::SharedPtr<ZelQxBarGraph> barGraph;
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op;
};

// Volumes of a body whose box centre lies beyond x = iX.
double VolumeBeyond(const ZelBody& iBody, double iX, int& oCount) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  double total = 0.0;
  oCount = 0;
  for (ZelVolume* v : volumes) {
    const ZelMathBox b = v->GetBoundingBox();
    if (0.5 * (b.Low().x + b.High().x) > iX) {
      total += v->ComputeVolume();
      ++oCount;
    }
  }
  return total;
}

// A bar in the first box beside a sphere in the second (touching, 2 apart, and touching
// with the bar reaching into the sphere's box, which it is united with).
TEST_F(MultiVolume, LatticeBesideASphereKeepsBothVolumes) {
  const double sphere = 4.0 / 3.0 * kPi * 27.0;  // 113.097
  struct Case {
    double gap, barEnd;
  };
  for (const Case c : {Case{0.0, 10.0}, Case{2.0, 10.0}, Case{0.0, 13.0}}) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", bar end " << c.barEnd);
    const double x0 = 12.0 + c.gap;
    ZelBody* body = Make({ZelMathBox(0, 12, 0, 12, 0, 12), ZelMathBox(x0, x0 + 12, 0, 12, 0, 12)},
                         {"#BG.1 ", SphereText(ZelMathPoint(x0 + 6, 6, 6), 3.0)},
                         Bar(ZelMathPoint(2, 6, 6), ZelMathPoint(c.barEnd, 6, 6), 0.5));
    ASSERT_TRUE(body);

    ZelListPtrZelVolume volumes;
    const explicitpb::RunOutcome run = Convert(body, volumes);
    ASSERT_EQ(run.code, 0) << run.ErrorId() << "\n" << run.out;
    EXPECT_EQ(volumes.Size(), 2);
    int beyond = 0;
    EXPECT_NEAR(VolumeBeyond(*run.result, 12.0, beyond), sphere, 0.01 * sphere);
    EXPECT_EQ(beyond, 1);

    std::unique_ptr<ZelDynImplicitMassProperties3DOper> mass(
        ZelCreateDynImplicitMassProperties3DOper(&factory, nullptr, body));
    ASSERT_TRUE(mass);
    zeltest::StdoutCapture capture;
    const int code = mass->Run();
    const std::string out = capture.Text();
    ASSERT_EQ(code, 0) << out;
    EXPECT_NEAR(mass->GetVolume(), sphere, 0.005 * sphere) << out;
    EXPECT_NEAR(mass->GetCenterOfGravity().x, x0 + 6, 0.01);
  }
}

TEST_F(MultiVolume, LatticeInTheCentreOfTwentySevenBoxesKeepsThemAll) {
  std::vector<ZelMathBox> boxes;
  std::vector<std::string> texts;
  TwentySevenBoxes("#BG.1 ", boxes, texts);
  ZelBody* body = Make(boxes, texts, Bar(ZelMathPoint(5, 6, 6), ZelMathPoint(7, 6, 6), 0.3));
  ASSERT_TRUE(body);
  ZelListPtrZelVolume volumes;
  const explicitpb::RunOutcome run = Convert(body, volumes);
  ASSERT_EQ(run.code, 0) << run.ErrorId() << "\n" << run.out;
  EXPECT_EQ(volumes.Size(), 27);
  // The 26 boxes untouched, the centre one a bar (cylinder of length 2 trimmed flush,
  // or its capsule).
  double boxesVolume = 0.0, latticeVolume = 0.0;
  for (ZelVolume* v : volumes) {
    const ZelMathBox b = v->GetBoundingBox();
    (b.Size().x < 3.9 ? latticeVolume : boxesVolume) += v->ComputeVolume();
  }
  EXPECT_NEAR(boxesVolume, 26 * 64.0, 1e-6);
  const double cylinder = kPi * 0.09 * 2.0;
  EXPECT_NEAR(latticeVolume, cylinder + 4.0 / 3.0 * kPi * 0.027, 0.05 * cylinder);
}

// The box of side 4 in the centre of 3 x 3 x 3 such boxes, with a sphere of radius 1.5
// about its centre.
class EnclosedSphere : public MultiVolume {
 protected:
  ZelBody* MakeBody() {
    std::vector<ZelMathBox> boxes;
    std::vector<std::string> texts;
    TwentySevenBoxes(SphereText(kCentre, 1.5), boxes, texts);
    return Make(boxes, texts, nullptr);
  }
  static constexpr ZelMathPoint kCentre{6.0, 6.0, 6.0};
};

// Away from its faces the enclosed volume's values are the sphere's distance.
TEST_F(EnclosedSphere, ValuesAwayFromTheFacesAreTheVolumesOwnField) {
  ZelBody* body = MakeBody();
  ASSERT_TRUE(body);
  std::vector<double> points = {6, 6, 6, 6.5, 6, 6, 6, 7, 6, 7, 7, 6, 6.9, 6.9, 6.9, 5.2, 6.3, 5.6};
  const int n = static_cast<int>(points.size() / 3);
  std::vector<double> values(n, NAN);
  std::unique_ptr<ZelComputeScalarsAtPointsOper> scalars(ZelCreateComputeScalarsAtPointsOper(&factory, nullptr, body));
  ASSERT_TRUE(scalars);
  ASSERT_EQ(scalars->SetVolume(body_ops::VolumeOf(*body, 14)), 0);
  ASSERT_EQ(scalars->SetPoints(n, points.data()), 0);
  ASSERT_EQ(scalars->SetOutputBufferForScalars(n * 8, values.data()), 0);
  zeltest::StdoutCapture capture;
  const int code = scalars->Run();
  const std::string out = capture.Text();
  ASSERT_EQ(code, 0) << out;
  for (int i = 0; i < n; ++i) {
    const double dx = points[3 * i] - 6, dy = points[3 * i + 1] - 6, dz = points[3 * i + 2] - 6;
    EXPECT_NEAR(values[i], std::sqrt(dx * dx + dy * dy + dz * dz) - 1.5, 1e-9) << "point " << i;
  }
}

// A volume enclosed by its neighbours (no open face) converts in clean-cut mode to
// closed volumes, the neighbours untouched; two boxes with ghost faces and clean cut
// convert too (their text parses).
TEST_F(MultiVolume, EnclosedVolumeAndGhostFacesWithCleanCutConvert) {
  std::vector<ZelMathBox> boxes;
  std::vector<std::string> texts;
  TwentySevenBoxes(SphereText(ZelMathPoint(6, 6, 6), 1.5), boxes, texts);
  struct Case {
    const char* name;
    std::vector<ZelMathBox> boxes;
    std::vector<std::string> texts;
    int ghost;
  };
  const Case cases[] = {
      {"enclosed sphere", boxes, texts, 0},
      {"two boxes, ghost faces", {ZelMathBox(0, 4, 0, 4, 0, 4), ZelMathBox(4, 8, 0, 4, 0, 4)},
       {SphereText(ZelMathPoint(2, 2, 2), 1.5), ""}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelBody* body = Make(c.boxes, c.texts, nullptr);
    ASSERT_TRUE(body);
    ZelListPtrZelVolume volumes;
    const explicitpb::RunOutcome run = Convert(body, volumes, [&](ZelBuildExplicitPolyBodyTopOper& ioOp) {
      ioOp.SetCleanCutMode(1);
      ioOp.SetGhostFacesMode(c.ghost);
      ioOp.SetNbConnectedComponents(0);
    });
    ASSERT_EQ(run.code, 0) << run.ErrorId() << "\n" << run.out;
    EXPECT_EQ(volumes.Size(), static_cast<int>(c.boxes.size()));
    int untouched = 0;
    double converted = 0.0;
    for (ZelVolume* v : volumes) {
      EXPECT_TRUE(v->IsClosed());
      const double volume = v->ComputeVolume();
      if (std::abs(volume - 64.0) < 1e-9) {
        ++untouched;
      } else {
        converted = volume;
      }
    }
    EXPECT_EQ(untouched, static_cast<int>(c.boxes.size()) - 1);
    // The sphere, with ghost faces alone (its stitching face lies 0.5 off it), else with
    // the stitching slab of width 0.05 L = 0.2 inside every stitching face.
    const double sphere = 4.0 / 3.0 * kPi * 3.375;
    const double expected = c.ghost == 1 ? sphere : sphere + (64.0 - 3.6 * 3.6 * 3.6);
    EXPECT_NEAR(converted, expected, 0.01 * expected) << "step " << op->GetDiscretizationStep();
  }
}

// A volume without a wall converts at a step bounded by its box: a large sphere keeps
// its volume.
TEST_F(MultiVolume, LargeSphereWithoutAWallKeepsItsVolume) {
  const double R = 300.0, sphere = 4.0 / 3.0 * kPi * R * R * R;
  ZelBody* body = Make({ZelMathBox(0, 1000, 0, 1000, 0, 1000)}, {SphereText(ZelMathPoint(500, 500, 500), R)}, nullptr);
  ASSERT_TRUE(body);
  ZelListPtrZelVolume volumes;
  const explicitpb::RunOutcome run = Convert(body, volumes);
  ASSERT_EQ(run.code, 0) << run.ErrorId() << "\n" << run.out;
  EXPECT_NEAR(explicitpb::VolumeOf(*run.result), sphere, 0.005 * sphere);
  EXPECT_LE(op->GetDiscretizationStep(), 5.0);
  EXPECT_NE(run.out.find("WARNING from "), std::string::npos) << run.out;
}

}  // namespace
