// The lattice resource's field step (ComputeScalars): the lattice's checks, the field of
// the lattice as it is at the step, and the warnings the step lists.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "LatticeNBModel.h"
#include "ResourceToSF.h"
#include "SFModelContext.h"
#include "SFTestSupport.h"
#include "ZelMathBox.h"

using namespace SF;
using sftest::CaptureLines;

namespace {

// Distance from p to the segment ab less r, by the projection onto the segment's line.
double Capsule(const ZelMathPoint& p, const ZelMathPoint& a, const ZelMathPoint& b, double r) {
  const ZelMathVector ab = b - a;
  double t = (p - a).Dot(ab) / ab.Dot(ab);
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const ZelMathPoint q(a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z);
  return (p - q).Norm() - r;
}

std::shared_ptr<LatticeNBModel> Bar(double iRadius) {
  auto model = std::make_shared<LatticeNBModel>();
  model->AddNode(0, 0, 0, iRadius);
  model->AddNode(4, 0, 0, iRadius);
  model->AddBeam(0, 1, iRadius, iRadius);
  return model;
}

SFModelContext Model(const ZelMathBox& iBox, double iStep) {
  return SFModelContext(iBox, iStep, ZelTolerance(), ZelQxSFDiscretizationAccuracyLevel2);
}

TEST(SFBarGraphScalars, TheFieldIsTheLatticeAsItIsAtTheStep) {
  auto model = Bar(0.5);
  BarGraphToSF barGraph(model);
  const ZelMathPoint p(2, 3, 0);
  ASSERT_TRUE(barGraph.GetEffectiveSource());
  EXPECT_NEAR(barGraph.GetEffectiveSource()->Evaluate(p), Capsule(p, {0, 0, 0}, {4, 0, 0}, 0.5), 1e-12);
  // The lattice moves after the resource was made: the step takes it as it is now.
  model->GetNodeFromId(1) = {4, 4, 0, 0.5};
  EXPECT_EQ(S_OK, barGraph.ComputeScalars(Model(ZelMathBox(-1, 5, -1, 5, -1, 1), 0.1)));
  for (const ZelMathPoint& q : {p, ZelMathPoint(-2, 1, 1), ZelMathPoint(5, 5, 0)})
    EXPECT_NEAR(barGraph.GetEffectiveSource()->Evaluate(q), Capsule(q, {0, 0, 0}, {4, 4, 0}, 0.5), 1e-12);
  EXPECT_TRUE(barGraph.GetWarningList().empty());
}

struct WarningCase {
  double radius;
  ZelMathBox box;
  double step;
  std::vector<std::string> warnings;
};

TEST(SFBarGraphScalars, WarningsOfThinBeamsAndOfALatticeOutsideTheBox) {
  const ZelMathBox around(-1, 5, -1, 1, -1, 1), beside(4.6, 9, -1, 1, -1, 1);
  const std::string thin = BarGraphToSF::kBeamsThinnerThanStepWarning;
  const std::string outside = BarGraphToSF::kOutsideModelBoxWarning;
  const WarningCase cases[] = {
      {0.5, around, 0.99, {}},        // diameter 1 at step 0.99: resolved
      {0.5, around, 1.01, {thin}},    // diameter 1 at step 1.01
      {0.0, around, 0.1, {thin}},     // a bar of radius 0 is never resolved
      {0.5, beside, 0.1, {outside}},  // the capsules end at x = 4.5
      {0.7, beside, 0.1, {}},         // ... at 4.7: they reach the box
      {0.5, ZelMathBox(), 0.1, {}},   // no box: nothing to be outside of
  };
  for (const WarningCase& c : cases) {
    BarGraphToSF barGraph(Bar(c.radius));
    ASSERT_EQ(S_OK, barGraph.ComputeScalars(Model(c.box, c.step)));
    std::vector<std::string> got;
    for (const char* id : barGraph.GetWarningList()) got.emplace_back(id);
    EXPECT_EQ(c.warnings, got) << c.radius << " " << c.step;
  }
  // A warning is listed once however often the step runs.
  BarGraphToSF barGraph(Bar(0.0));
  barGraph.ComputeScalars(Model(around, 0.1));
  barGraph.ComputeScalars(Model(around, 0.1));
  EXPECT_EQ(1u, barGraph.GetWarningList().size());
}

TEST(SFBarGraphScalars, ALatticeWithoutAFieldFailsTheStepWithALine) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, radius, step;
    const char* line;
  };
  const Case cases[] = {
      {nan, 0.5, 0.1, "beam 0 (nodes 0 and 1) has a node that is not finite"},
      {4.0, -0.5, 0.1, "beam 0 (nodes 0 and 1) has a radius that is negative or not finite"},
      {4.0, inf, 0.1, "beam 0 (nodes 0 and 1) has a radius that is negative or not finite"},
      {4.0, 0.5, 0.0, "needs a positive step"},
      {4.0, 0.5, nan, "needs a positive step"},
  };
  for (const Case& c : cases) {
    auto model = std::make_shared<LatticeNBModel>();
    model->AddNode(0, 0, 0, 0.5);
    model->AddNode(c.x, 0, 0, 0.5);
    model->AddBeam(0, 1, 0.5, c.radius);
    BarGraphToSF barGraph(model);
    barGraph.SetExpressionId("#BG.1");
    // A lattice that cannot give a field gives none, rather than a wrong one.
    const bool fieldable = std::isfinite(c.x) && std::isfinite(c.radius) && c.radius >= 0.0;
    EXPECT_EQ(fieldable, static_cast<bool>(barGraph.GetEffectiveSource())) << c.line;
    HRESULT hr = S_OK;
    const auto lines = CaptureLines([&] { hr = barGraph.ComputeScalars(Model(ZelMathBox(-1, 5, -1, 1, -1, 1), c.step)); });
    EXPECT_EQ(E_INVALIDARG, hr) << c.line;
    ASSERT_EQ(1u, lines.size()) << c.line;
    EXPECT_NE(std::string::npos, lines[0].find("the bar graph #BG.1 ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(c.line)) << lines[0];
  }
  BarGraphToSF empty;
  CaptureLines([&] { EXPECT_EQ(E_FAIL, empty.ComputeScalars(Model(ZelMathBox(0, 1, 0, 1, 0, 1), 0.1))); });
}

}  // namespace
