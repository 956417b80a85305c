// The engine's distance to the seven periodic surfaces against a nearest point found
// without it: dense zero crossings of the formula (bisected on grid edges), the nearest
// one through the platform's KD-tree, then finer crossings around it.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "TrueDistanceSupport.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelMathConstants.h"
#include "ZelTPMSExpressionBuilder.h"

namespace {

using namespace truedist;

class TrueDistance : public ::testing::TestWithParam<Surface> {};

TEST_P(TrueDistance, NearTheSurfaceTheEngineGivesTheNearestPointsDistance) {
  ExpectTheNearestPointsDistance(GetParam(), 50, 7);
}

// Along the mid-surface's normal the sheet (the offset of |f| by t / 2) ends where the
// nearest point's distance is t / 2.
TEST_P(TrueDistance, TheSheetsWallHasTheAskedThickness) {
  const Surface s = GetParam();
  const Formula f = SurfaceFormula(s.type, 2 * ZelPI / s.L);
  const auto sheet = Compile("O " + std::to_string(0.5 * s.t) + " a " + FieldText(s));
  ASSERT_TRUE(sheet);
  const NearestPoint reference(f, s.L, 1.5 * s.t);
  std::mt19937 random(11);
  for (int q = 0; q < 10; ++q) {
    ZelMathPoint p;
    ZelMathVector n;
    SurfacePoint(reference, f, s.L, random, p, n);
    for (double side : {1.0, -1.0}) {
      double a = 0.0, b = s.t;  // the sheet is negative at a, positive at b
      if (!(sheet->Evaluate(p + n * (side * a)) < 0.0 && sheet->Evaluate(p + n * (side * b)) > 0.0)) continue;
      for (int it = 0; it < 50; ++it) {
        const double m = 0.5 * (a + b);
        (sheet->Evaluate(p + n * (side * m)) < 0.0 ? a : b) = m;
      }
      const ZelMathPoint face = p + n * (side * 0.5 * (a + b));
      EXPECT_NEAR(0.5 * s.t, reference.Distance(face), 2e-3 * s.t) << "from " << p.x << " " << p.y << " " << p.z;
    }
  }
}

// Far from the surface and at the formula's critical points the sheet stays bounded and
// positive: a first-order estimate near a critical point is not let grow.
TEST_P(TrueDistance, FarFromTheSurfaceTheSheetIsBoundedAndOutside) {
  const Surface s = GetParam();
  const Formula f = SurfaceFormula(s.type, 2 * ZelPI / s.L);
  const auto sheet = Compile("O " + std::to_string(0.5 * s.t) + " a " + FieldText(s));
  ASSERT_TRUE(sheet);
  const int n = 24;
  // |f| / max |grad f| is at most the distance to the zero set (the maximum sampled, with
  // a margin).
  double steepest = 0.0;
  for (int q = 0; q < 20000; ++q) {
    const double x = s.L * (q % 27) / 27, y = s.L * ((q / 27) % 27) / 27, z = s.L * (q / 729) / 27.4;
    const double e = 1e-6;
    const double gx = (f(x + e, y, z) - f(x - e, y, z)) / (2 * e), gy = (f(x, y + e, z) - f(x, y - e, z)) / (2 * e),
                 gz = (f(x, y, z + e) - f(x, y, z - e)) / (2 * e);
    steepest = std::max(steepest, std::sqrt(gx * gx + gy * gy + gz * gz));
  }
  steepest *= 1.2;
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        // Cell corners, face and edge centres are the critical points of these formulas.
        const ZelMathPoint p(s.L * i / n, s.L * j / n, s.L * k / n);
        const double v = sheet->Evaluate(p);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LE(std::fabs(v), 10 * s.L) << p.x << " " << p.y << " " << p.z;
        if (std::fabs(f(p.x, p.y, p.z)) / steepest > 0.5 * s.t) {
          ASSERT_GT(v, 0.0) << p.x << " " << p.y << " " << p.z;
        }
      }
}

// A wall whose thickness ramps along x (the adaptive infill's varying offset of |f| by
// half the thickness) has, at each end of the ramp, the thickness asked there.
TEST(TrueDistanceRamp, EachEndOfARampHasItsOwnThickness) {
  const Surface s{"Gyroid", ZelTPMSTypeGyroid, 10, 2};
  const Formula f = SurfaceFormula(s.type, 2 * ZelPI / s.L);
  const double t0 = 0.6, slope = 0.14;  // t(x) = t0 + slope x: 0.6 at x = 0, 2.0 at x = 10
  const auto wall = Compile("V a " + FieldText(s) + "* f0.5 + f" + std::to_string(t0) + " * f" + std::to_string(slope) + " X ");
  ASSERT_TRUE(wall);
  const NearestPoint reference(f, s.L, 1.5 * s.t);
  std::mt19937 random(5);
  int checked = 0;
  for (int q = 0; q < 400 && checked < 16; ++q) {
    ZelMathPoint p;
    ZelMathVector n;
    SurfacePoint(reference, f, s.L, random, p, n);
    if (p.x > 0.5 && p.x < 9.5) continue;  // the ends of the ramp only
    for (double side : {1.0, -1.0}) {
      double a = 0.0, b = 2.0;
      if (!(wall->Evaluate(p + n * (side * a)) < 0.0 && wall->Evaluate(p + n * (side * b)) > 0.0)) continue;
      for (int it = 0; it < 50; ++it) {
        const double m = 0.5 * (a + b);
        (wall->Evaluate(p + n * (side * m)) < 0.0 ? a : b) = m;
      }
      const ZelMathPoint face = p + n * (side * 0.5 * (a + b));
      const double asked = t0 + slope * face.x;
      EXPECT_NEAR(0.5 * asked, reference.Distance(face), 2e-3 * asked) << "from " << p.x << " " << p.y << " " << p.z;
      ++checked;
    }
  }
  EXPECT_GE(checked, 8);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, TrueDistance, ::testing::ValuesIn(kSurfaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
