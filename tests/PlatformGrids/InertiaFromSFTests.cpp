/*
 * Integrates density-1 solids given as signed fields sampled on dense grids, and compares volume,
 * centre of inertia and inertia matrix with closed formulas. Each test builds a field, samples it
 * with MakeGrid, passes the grid to Run, then calls Compute before reading results. Run adds to
 * what the integrator already holds, so one object can take several grids, and a grid that fails
 * leaves the total unchanged. Negative values mean matter, both in the fields and in the optional
 * bound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "InertiaFromSF.h"
#include "ScalarGridFloatVec.h"
#include "ZelMathConstants.h"
#include "ZelTestCapture.h"

namespace {

using Field = std::function<double(const ZelMathPoint&)>;

// Dense grid of step h over [lo - 2h, hi + 2h] filled with the field.
SF::ScalarGridFloatVec MakeGrid(const ZelMathPoint& lo, const ZelMathPoint& hi, double h, const Field& f) {
  SF::ScalarGridFloatVec g;
  const ZelMathPoint o(lo.x - 2 * h, lo.y - 2 * h, lo.z - 2 * h);
  // Two margin steps on each side plus one, because n steps need n + 1 points. A side of 2.0 at
  // step 0.013 gives ceil(153.8) + 5 = 159 points, the last one 2.028 past lo, so the margin holds
  // even when the step does not divide the side.
  const int nx = static_cast<int>(std::ceil((hi.x - lo.x) / h)) + 5;
  const int ny = static_cast<int>(std::ceil((hi.y - lo.y) / h)) + 5;
  const int nz = static_cast<int>(std::ceil((hi.z - lo.z) / h)) + 5;
  g.SetFrame(o, h, nx, ny, nz);
  // The point count comes from the frame, so SetFrame has to run first.
  g.Values().resize(g.GetPointCount());
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) g.Values()[g.Index(i, j, k)] = static_cast<float>(f(g.GetPoint(i, j, k)));
  return g;
}

// Signed distance of an axis-aligned box (exact outside and inside).
Field BoxField(const ZelMathPoint& c, double a, double b, double cc) {
  return [=](const ZelMathPoint& p) {
    // Each q is negative between the two faces of its axis and positive beyond them.
    const double q[3] = {std::abs(p.x - c.x) - a / 2, std::abs(p.y - c.y) - b / 2, std::abs(p.z - c.z) - cc / 2};
    const double out = std::sqrt(std::pow(std::max(q[0], 0.0), 2) + std::pow(std::max(q[1], 0.0), 2) +
                                 std::pow(std::max(q[2], 0.0), 2));
    // Only one term is nonzero at a time. For a unit cube at the origin, (0.8, 0, 0) gives q =
    // (0.3, -0.5, -0.5) and so 0.3 + 0; the centre gives 0 - 0.5.
    return out + std::min(std::max(q[0], std::max(q[1], q[2])), 0.0);
  };
}

Field SphereField(const ZelMathPoint& c, double r) {
  return [=](const ZelMathPoint& p) { return p.DistanceTo(c) - r; };
}

// The tolerance is a fraction of the expected value, so an expected zero would demand an exact
// match; such checks use EXPECT_NEAR with an absolute tolerance instead.
void ExpectNear(double expected, double value, double relTol, const char* what) {
  EXPECT_NEAR(value, expected, relTol * std::abs(expected)) << what;
}

struct BoxCase {
  double a, b, c;
  ZelMathPoint center;
  double h;
};

class InertiaFromSFBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(InertiaFromSFBox, GivesTheBoxValues) {
  const BoxCase bc = GetParam();
  const ZelMathPoint lo(bc.center.x - bc.a / 2, bc.center.y - bc.b / 2, bc.center.z - bc.c / 2);
  const ZelMathPoint hi(bc.center.x + bc.a / 2, bc.center.y + bc.b / 2, bc.center.z + bc.c / 2);
  InertiaFromSF integ;
  ASSERT_EQ(integ.Run(MakeGrid(lo, hi, bc.h, BoxField(bc.center, bc.a, bc.b, bc.c))), S_OK);
  ASSERT_EQ(integ.Compute(), S_OK);
  const double m = bc.a * bc.b * bc.c;
  ExpectNear(m, integ.GetVolume(), 0.01, "volume");
  // Centre errors are measured against the box's size, not its position: at x = 1000 a relative
  // tolerance of 1e-3 would let the centre be off by 1.
  const double scale = std::max(bc.a, std::max(bc.b, bc.c));
  EXPECT_NEAR(integ.GetCenterOfInertia().x, bc.center.x, 1e-3 * scale);
  EXPECT_NEAR(integ.GetCenterOfInertia().y, bc.center.y, 1e-3 * scale);
  EXPECT_NEAR(integ.GetCenterOfInertia().z, bc.center.z, 1e-3 * scale);
  const ZelMathMatrix3x3& I = integ.GetInertiaMatrix();
  // The moments are about the centre of inertia, not the origin. The 3 x 1.5 x 2 box has Ixx = 9 /
  // 12 * (2.25 + 4) = 4.6875 wherever it stands.
  ExpectNear(m / 12 * (bc.b * bc.b + bc.c * bc.c), I(0, 0), 0.01, "Ixx");
  ExpectNear(m / 12 * (bc.a * bc.a + bc.c * bc.c), I(1, 1), 0.01, "Iyy");
  ExpectNear(m / 12 * (bc.a * bc.a + bc.b * bc.b), I(2, 2), 0.01, "Izz");
  const double tiny = 1e-4 * I(2, 2);
  EXPECT_NEAR(I(0, 1), 0.0, tiny);
  EXPECT_NEAR(I(0, 2), 0.0, tiny);
  EXPECT_NEAR(I(1, 2), 0.0, tiny);
  EXPECT_EQ(I(0, 1), I(1, 0));
}

// Steps that do not divide the sides, and a box far from the origin.
INSTANTIATE_TEST_SUITE_P(Boxes, InertiaFromSFBox,
                         ::testing::Values(BoxCase{2.0, 1.0, 0.5, {0, 0, 0}, 0.013},
                                           BoxCase{1.0, 1.0, 1.0, {0.5, 0.5, 0.5}, 0.0107},
                                           BoxCase{3.0, 1.5, 2.0, {1000.0, -250.0, 40.0}, 0.021}));

TEST(InertiaFromSF, SphereGivesTwoFifthsMR2) {
  const double r = 1.0;
  const ZelMathPoint c(0.3, -0.2, 0.1);
  InertiaFromSF integ;
  ASSERT_EQ(integ.Run(MakeGrid({c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}, 0.02, SphereField(c, r))),
            S_OK);
  ASSERT_EQ(integ.Compute(), S_OK);
  const double v = 4.0 / 3.0 * ZelPI * r * r * r;
  ExpectNear(v, integ.GetVolume(), 0.005, "volume");
  EXPECT_NEAR(integ.GetCenterOfInertia().DistanceTo(c), 0.0, 1e-4);
  for (int a = 0; a < 3; ++a) ExpectNear(0.4 * v * r * r, integ.GetInertiaMatrix()(a, a), 0.005, "I");
}

// Two grids (different steps) add up: two unit cubes side by side form a 2 x 1 x 1 box.
TEST(InertiaFromSF, GridsAccumulateWithTheirOwnSteps) {
  InertiaFromSF integ;
  ASSERT_EQ(integ.Run(MakeGrid({0, 0, 0}, {1, 1, 1}, 0.01, BoxField({0.5, 0.5, 0.5}, 1, 1, 1))), S_OK);
  ASSERT_EQ(integ.Run(MakeGrid({1, 0, 0}, {2, 1, 1}, 0.0137, BoxField({1.5, 0.5, 0.5}, 1, 1, 1))), S_OK);
  EXPECT_EQ(integ.GetGridCount(), 2);
  ASSERT_EQ(integ.Compute(), S_OK);
  ExpectNear(2.0, integ.GetVolume(), 0.01, "volume");
  EXPECT_NEAR(integ.GetCenterOfInertia().x, 1.0, 2e-3);
  // Mass 2 with sides 2, 1, 1: Ixx = 2 / 12 * (1 + 1) and Iyy = 2 / 12 * (4 + 1).
  ExpectNear(2.0 / 12 * 2, integ.GetInertiaMatrix()(0, 0), 0.01, "Ixx");
  ExpectNear(2.0 / 12 * 5, integ.GetInertiaMatrix()(1, 1), 0.01, "Iyy");
}

// A bound clips matter that lies outside it: a sphere cut by a half-space x < 0.
TEST(InertiaFromSF, BoundKeepsOnlyTheMatterInside) {
  InertiaFromSF integ;
  const auto grid = MakeGrid({-1, -1, -1}, {1, 1, 1}, 0.02, SphereField({0, 0, 0}, 1));
  ASSERT_EQ(integ.Run(grid, [](const ZelMathPoint& p) { return p.x; }), S_OK);
  ASSERT_EQ(integ.Compute(), S_OK);
  ExpectNear(2.0 / 3.0 * ZelPI, integ.GetVolume(), 0.005, "half-sphere volume");
  EXPECT_NEAR(integ.GetCenterOfInertia().x, -3.0 / 8.0, 5e-3);
}

// One integrator serves all the steps, so each Compute that returns 1 also shows that the grids
// before it added no matter.
TEST(InertiaFromSF, EmptyAndInvalidInputs) {
  InertiaFromSF integ;
  EXPECT_EQ(integ.Compute(), 1);  // nothing accumulated
  EXPECT_EQ(integ.GetVolume(), 0.0);

  SF::ScalarGridFloatVec noValues;
  noValues.SetFrame({0, 0, 0}, 0.1, 4, 4, 4);
  EXPECT_EQ(integ.Run(noValues), E_INVALIDARG);
  SF::ScalarGridFloatVec noFrame;
  EXPECT_EQ(integ.Run(noFrame), E_INVALIDARG);

  // All far values: nothing inside.
  SF::ScalarGridFloatVec far;
  far.SetFrame({0, 0, 0}, 0.1, 4, 4, 4);
  far.Values().assign(far.GetPointCount(), SF::ScalarGrid::kFarValue);
  EXPECT_EQ(integ.Run(far), S_OK);
  EXPECT_EQ(integ.Compute(), 1);

  // A value that is not a number where matter may lie fails the grid (nothing added);
  // outside the bound it is ignored. A deep negative value counts one full cell.
  SF::ScalarGridFloatVec bad = far;
  bad.Values()[3] = std::nanf("");
  // The only matter in the grid; the last check expects 0.1 cubed = 0.001 from it, however
  // negative the value is.
  bad.Values()[5] = -1.0e30f;
  zeltest::StdoutCapture capture;
  EXPECT_EQ(integ.Run(bad), E_FAIL);
  const std::string out = capture.Text();
  EXPECT_NE(out.find("not a number"), std::string::npos) << out;
  EXPECT_EQ(integ.Compute(), 1);
  // Value 3 is the point (3, 0, 0), since x runs fastest in a row of 4. The bound below is
  // positive there alone, which leaves value 5 inside.
  const ZelMathPoint nanPoint = bad.GetPoint(3, 0, 0);
  EXPECT_EQ(integ.Run(bad, [&](const ZelMathPoint& p) { return p.DistanceTo(nanPoint) < 1e-9 ? 1.0 : -1.0; }), S_OK);
  ASSERT_EQ(integ.Compute(), S_OK);
  ExpectNear(0.001, integ.GetVolume(), 1e-9, "one full cell");
}

}  // namespace
