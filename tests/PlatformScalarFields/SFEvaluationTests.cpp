// Evaluation: every operation at a point, blocks and grids, gradients, transforms,
// varying parameters, resources and offsets with known answers.
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>
#include "SFModelContext.h"
#include "SFNodes.h"
#include "SFTestSupport.h"

using namespace SF;
using sftest::CaptureLines;
using sftest::Eval;
using sftest::Parse;

namespace {

constexpr double kPi = std::numbers::pi;
const std::string kSphere2 = "- r + + q X q Y q Z f2 ";        // distance to the sphere of radius 2
const std::string kSquaredSphere2 = "- + + q X q Y q Z f4 ";  // |p|^2 - 4: not a distance

struct OpCase {
  const char* text;
  std::function<double(double, double, double)> f;
};

TEST(SFEvaluation, EveryOperationAtAPoint) {
  const OpCase cases[] = {
      {"X ", [](double x, double, double) { return x; }},
      {"Z ", [](double, double, double z) { return z; }},
      {"f2.5 ", [](double, double, double) { return 2.5; }},
      {"v thicknessParam 0.75 ", [](double, double, double) { return 0.75; }},
      {"+ X Y ", [](double x, double y, double) { return x + y; }},
      {"- X Y ", [](double x, double y, double) { return x - y; }},
      {"- f1 Y ", [](double, double y, double) { return 1 - y; }},
      {"* X Y ", [](double x, double y, double) { return x * y; }},
      {"/ X Y ", [](double x, double y, double) { return x / y; }},
      {"U X Y ", [](double x, double y, double) { return std::min(x, y); }},
      {"I X Y ", [](double x, double y, double) { return std::max(x, y); }},
      {"\\ X Y ", [](double x, double y, double) { return std::max(x, -y); }},
      {"! X ", [](double x, double, double) { return -x; }},
      {"q X ", [](double x, double, double) { return x * x; }},
      {"r Z ", [](double, double, double z) { return std::sqrt(z); }},
      {"a - X Z ", [](double x, double, double z) { return std::fabs(x - z); }},
      {"e X ", [](double x, double, double) { return std::exp(x); }},
      {"l Z ", [](double, double, double z) { return std::log(z); }},
      {"^ Z Y ", [](double, double y, double z) { return std::pow(z, y); }},
      {"c X ", [](double x, double, double) { return std::cos(x); }},
      {"s X ", [](double x, double, double) { return std::sin(x); }},
      {"t X ", [](double x, double, double) { return std::tan(x); }},
      {"C X ", [](double x, double, double) { return std::acos(x); }},
      {"S X ", [](double x, double, double) { return std::asin(x); }},
      {"T Z ", [](double, double, double z) { return std::atan(z); }},
      {"B 1 X Y ", [](double x, double y, double) {  // smooth union of width 1
         const double h = std::max(1 - std::fabs(x - y), 0.0);
         return std::min(x, y) - h * h / 4;
       }},
      {"B 0 X Y ", [](double x, double y, double) { return std::min(x, y); }},
  };
  const double pts[][3] = {{0.3, 0.7, 1.1}, {-0.45, 0.2, 2.5}, {0.9, -1.3, 0.05}};
  for (const OpCase& c : cases) {
    auto root = Parse(c.text);
    ASSERT_TRUE(root) << c.text;
    auto ev = SFEvaluator::Compile(root);
    ASSERT_TRUE(ev) << c.text;
    for (const auto& p : pts) {
      const double expected = c.f(p[0], p[1], p[2]);
      EXPECT_NEAR(expected, ev->Evaluate({p[0], p[1], p[2]}), 1e-14 * (1 + std::fabs(expected))) << c.text;
    }
  }
}

TEST(SFEvaluation, KnownPeriodicSurfaceValues) {
  // Gyroid and SchwarzP with periodicity 1, from the surfaces' formulas.
  EXPECT_NEAR(1.369644, Eval(sftest::GyroidText(1.0), {0.3, 0.7, 1.1}), 1e-6);
  EXPECT_NEAR(0.0, Eval(sftest::GyroidText(1.0), {0, 0, 0}), 1e-15);
  const std::string schwarzP = "+ + c X c Y c Z ";
  EXPECT_NEAR(2.173775, Eval(schwarzP, {0.3, 0.7, 1.1}), 1e-6);
  EXPECT_NEAR(-3.0, Eval(schwarzP, {kPi, kPi, kPi}), 1e-12);
  // A gyroid of pattern length L repeats with period L.
  const double L = 5.0;
  EXPECT_NEAR(Eval(sftest::GyroidText(2 * kPi / L), {0.4, 1.2, -0.7}), Eval(sftest::GyroidText(2 * kPi / L), {0.4 + L, 1.2 - L, -0.7 + 2 * L}), 1e-12);
}

TEST(SFEvaluation, BlocksGridsAndInstructionSetsAgreeWithPoints) {
  const std::string text = "+ O 0.2 a " + sftest::GyroidText(1.3) + "* f0.1 B 0.3 " + kSphere2 + "\\ X e * f0.1 Y ";
  auto root = Parse(text);
  ASSERT_TRUE(root);
  auto ev = SFEvaluator::Compile(root);
  ASSERT_TRUE(ev);
  // A block of 300 points (more than one tape block, not a multiple of 16).
  std::vector<double> x, y, z, expected;
  for (int i = 0; i < 300; ++i) {
    x.push_back(-2.0 + 0.013 * i);
    y.push_back(std::sin(0.1 * i));
    z.push_back(0.5 - 0.007 * i);
  }
  auto ctx = ev->NewContext();
  for (int i = 0; i < 300; ++i) expected.push_back(ev->Evaluate({x[i], y[i], z[i]}, *ctx));
  const int sets[] = {0, 1, 2, 3};
  for (int set : sets) {
    if (!SFEvaluator::SetInstructionSetForTest(set)) continue;
    std::vector<double> out(300);
    ev->EvaluateBlock(300, x.data(), y.data(), z.data(), out.data(), *ctx);
    std::vector<float> xf(x.begin(), x.end()), yf(y.begin(), y.end()), zf(z.begin(), z.end()), outf(300);
    ev->EvaluateBlock(300, xf.data(), yf.data(), zf.data(), outf.data(), *ctx);
    for (int i = 0; i < 300; ++i) {
      EXPECT_NEAR(expected[i], out[i], 1e-12) << SFEvaluator::GetInstructionSetName() << " " << i;
      EXPECT_NEAR(expected[i], outf[i], 2e-4) << SFEvaluator::GetInstructionSetName() << " " << i;
    }
  }
  SFEvaluator::SetInstructionSetForTest(0);

  // Grid order (k * ny + j) * nx + i, float and double, one thread and all.
  const int nx = 21, ny = 5, nz = 4;
  const ZelMathPoint o(-1.0, -0.5, 0.25);
  const double h = 0.1;
  std::vector<float> gf(nx * ny * nz);
  std::vector<double> gd(nx * ny * nz);
  ASSERT_EQ(S_OK, ev->RenderGrid(o, h, nx, ny, nz, gf.data(), 1));
  ASSERT_EQ(S_OK, ev->RenderGrid(o, h, nx, ny, nz, gd.data()));
  std::vector<double> xyz, pts(nx * ny * nz);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double v = ev->Evaluate({o.x + i * h, o.y + j * h, o.z + k * h});
        EXPECT_NEAR(v, gd[(k * ny + j) * nx + i], 1e-12);
        EXPECT_NEAR(v, gf[(k * ny + j) * nx + i], 2e-4);
        xyz.insert(xyz.end(), {o.x + i * h, o.y + j * h, o.z + k * h});
      }
  ASSERT_EQ(S_OK, ev->EvaluatePoints(pts.size(), xyz.data(), pts.data()));
  for (size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(gd[i], pts[i], 1e-12);
  CaptureLines([&] { EXPECT_EQ(E_INVALIDARG, ev->RenderGrid(o, h, 0, ny, nz, gf.data())); });
}

// Single-precision sine and cosine on every instruction set against the double-precision
// library, over small and large arguments, near multiples of pi / 2 and past the range
// the vector polynomials take (where the library's own functions answer).
TEST(SFEvaluation, SingleSineAndCosineAreWithinTheirErrorBound) {
  for (const char* text : {"s X ", "c X ", "+ s X * f2 c X "}) {
    auto ev = SFEvaluator::Compile(Parse(text));
    ASSERT_TRUE(ev) << text;
    std::vector<float> x, y, z;
    for (int i = 0; i < 4096; ++i) {
      const double t = (i % 4 == 0) ? (i / 4 - 512) * std::numbers::pi / 2 + 1e-3 * std::sin(i) :
                       (i % 4 == 1) ? 1e4 * std::sin(0.37 * i) : (i % 4 == 2) ? 3.0 * std::cos(1.3 * i) : 5e5 * std::sin(i);
      x.push_back(static_cast<float>(t));
    }
    x.push_back(NAN);
    while (x.size() % 16) x.push_back(0.25f);
    y.assign(x.size(), 0.0f);
    z.assign(x.size(), 0.0f);
    auto ctx = ev->NewContext();
    for (int set : {1, 2, 3}) {
      if (!SFEvaluator::SetInstructionSetForTest(set)) continue;
      std::vector<float> out(x.size());
      ev->EvaluateBlock(x.size(), x.data(), y.data(), z.data(), out.data(), *ctx);
      for (size_t i = 0; i < x.size(); ++i) {
        const double a = x[i];
        const double expected = text[0] == 's' ? std::sin(a) : text[0] == 'c' ? std::cos(a) : std::sin(a) + 2 * std::cos(a);
        if (std::isnan(a)) {
          EXPECT_TRUE(std::isnan(out[i])) << SFEvaluator::GetInstructionSetName();
          continue;
        }
        ASSERT_NEAR(expected, out[i], 2e-6) << text << SFEvaluator::GetInstructionSetName() << " at " << a;
      }
    }
    SFEvaluator::SetInstructionSetForTest(0);
  }
}

TEST(SFEvaluation, GradientsMatchFiniteDifferences) {
  // Offsets give the gradient of their distance near the zero set (a unit vector);
  // their points lie in that band.
  const std::pair<std::string, ZelMathPoint> cases[] = {
      {"+ * s X c Y ^ + f2 Z f1.5 ", {0.4, 1.1, 1.7}},
      {"/ e * f0.3 X + f2 c Y ", {0.4, 1.1, 1.7}},
      {"W 0.5 0 0 0 1 1 0.25 + q X * Y Z ", {0.4, 1.1, 1.7}},
      {"A 0.8 -0.6 0 1 0.6 0.8 0 2 0 0 1 -1 - q X Y ", {0.4, 1.1, 1.7}},
      {"P t 2 0 0 0 1 1 0 1 0 0 0 0 1 #SG.T ", {0.4, 1.1, 1.7}},
      {"T C * f0.2 X ", {0.4, 1.1, 1.7}},
      // Values of x alone first, whose slots then hold values of y and z.
      {"+ * s * f2 X c * f3 X * c Z + Y s Z ", {0.4, 1.1, 1.7}},
      {"O 0.3 " + kSquaredSphere2, {0.4, 1.1, 1.7}},
      {"V " + kSphere2 + "* f0.1 X ", {0.4, 1.1, 1.7}},
      {"H 0 0 " + sftest::GyroidText(1.0) + "f0.4 ", {0.05, 0.1, 0.2}},
      {"O -0.2 L 7 7 7 -1 -1 -1 " + sftest::GyroidText(1.0), {7.05, 7.1, -6.8}},
  };
  sftest::MapResolver resolver;
  auto grid = std::make_shared<ScalarGridToSF::Grid>();
  grid->_values = {-5, 1, 0, 2, 5, 0.5};
  resolver.Register("#SG.T", std::make_shared<ScalarGridToSF>(grid));
  for (const auto& [text, p] : cases) {
    auto ev = SFEvaluator::Compile(Parse(text, &resolver));
    ASSERT_TRUE(ev) << text;
    ZelMathVector g;
    const double v = ev->EvaluateWithGradient(p, g);
    EXPECT_NEAR(ev->Evaluate(p), v, 1e-12) << text;
    const double e = 1e-6;
    const ZelMathVector fd((ev->Evaluate({p.x + e, p.y, p.z}) - ev->Evaluate({p.x - e, p.y, p.z})) / (2 * e),
                           (ev->Evaluate({p.x, p.y + e, p.z}) - ev->Evaluate({p.x, p.y - e, p.z})) / (2 * e),
                           (ev->Evaluate({p.x, p.y, p.z + e}) - ev->Evaluate({p.x, p.y, p.z - e})) / (2 * e));
    const bool offset = text[0] == 'O' || text[0] == 'V' || text[0] == 'H';
    const double tol = offset ? 2e-2 : 1e-6;
    EXPECT_NEAR(fd.x, g.x, tol) << text;
    EXPECT_NEAR(fd.y, g.y, tol) << text;
    EXPECT_NEAR(fd.z, g.z, tol) << text;
    if (text[0] == 'O' || text[0] == 'H') {
      EXPECT_NEAR(1.0, g.Norm(), 1e-6) << text;
    }
  }
}

TEST(SFEvaluation, OffsetsAreInLengthUnits) {
  // A distance field keeps its distance: the offset of the sphere of radius 2 by d
  // is the sphere of radius 2 + d, everywhere.
  for (double d : {0.5, -0.5, 0.05}) {
    std::string n;
    SFFormatNumber(d, n);
    auto ev = SFEvaluator::Compile(Parse("O " + n + " " + kSphere2));
    ASSERT_TRUE(ev);
    for (const ZelMathPoint& p : {ZelMathPoint(2 + d, 0, 0), ZelMathPoint(0, -(2 + d), 0), ZelMathPoint(1, 1, 1)}) {
      const double r = p.DistanceTo({0, 0, 0});
      EXPECT_NEAR(r - 2 - d, ev->Evaluate(p), 1e-12) << d;
    }
  }
  // |p|^2 - 4 is not a distance; near the surface the offset still is one, to the
  // accuracy of three projection steps (Newton steps on this field).
  auto ev = SFEvaluator::Compile(Parse("O 0.5 " + kSquaredSphere2));
  ASSERT_TRUE(ev);
  for (const ZelMathPoint& p : {ZelMathPoint(2.5, 0, 0), ZelMathPoint(1.5, 2, 0), ZelMathPoint(0, 0, -2.5)})
    EXPECT_NEAR(0.0, ev->Evaluate(p), 1e-6);
  EXPECT_NEAR(3.0 - 2.5, ev->Evaluate({3, 0, 0}), 1e-4);
  EXPECT_NEAR(1.75 - 2.5, ev->Evaluate({1.75, 0, 0}), 1e-6);
  // f / |grad f| alone would give 5 / 6 - 0.5 at (3, 0, 0).
  EXPECT_GT(std::fabs(5.0 / 6.0 - 0.5 - ev->Evaluate({3, 0, 0})), 0.1);
  // The varying offset takes d from its second operand; the same sphere grows with x.
  auto varying = SFEvaluator::Compile(Parse("V " + kSquaredSphere2 + "+ f0.5 * f0.1 Y "));
  ASSERT_TRUE(varying);
  EXPECT_NEAR(0.0, varying->Evaluate({2.5, 0, 0}), 1e-6);      // d = 0.5 at y = 0
  EXPECT_NEAR(0.0, varying->Evaluate({0, 2.5 / 0.9, 0}), 1e-5);  // r = 2 + 0.5 + 0.1 r
  // The two-domain walls: |D| - t/2, and -d1 <= D <= d2.
  auto wall = SFEvaluator::Compile(Parse("H 0 0 " + kSquaredSphere2 + "v thicknessParam 1 "));
  ASSERT_TRUE(wall);
  EXPECT_NEAR(0.0, wall->Evaluate({2.5, 0, 0}), 1e-6);
  EXPECT_NEAR(0.0, wall->Evaluate({1.5, 0, 0}), 1e-5);
  EXPECT_NEAR(-0.5, wall->Evaluate({0, 2, 0}), 1e-12);
  auto asym = SFEvaluator::Compile(Parse("K 0 0 " + kSquaredSphere2 + "N f0.25 f1 "));
  ASSERT_TRUE(asym);
  EXPECT_NEAR(0.0, asym->Evaluate({1.75, 0, 0}), 1e-6);
  EXPECT_NEAR(0.0, asym->Evaluate({3.0, 0, 0}), 1e-4);
  EXPECT_NEAR(-0.25, asym->Evaluate({2.0, 0, 0}), 1e-9);
}

// A render's scratch: within the band around 0 its values are the exact ones; beyond it
// they lie on the same side and beyond the band. Offsets reaching the result only through
// min, max and negation stop early there; any other path keeps every value exact.
TEST(SFEvaluation, RenderContextsAreExactWithinTheirBand) {
  const std::string gyroid = sftest::GyroidText(2 * kPi / 5);
  const std::string box = "I I - X f2 - f-2 X - Y f2 ";
  struct Case {
    std::string text;
    bool stopsEarly;
  } cases[] = {
      {"I O 0.25 a " + gyroid + box, true},       // a sheet cut by a box
      {"! U O 0.5 " + gyroid + "\\ X f9 ", true},  // one-sided, through min, without, negation
      {"V a " + gyroid + "+ f0.2 * f0.02 X ", true}, // a varying wall
      {"+ O 0.25 a " + gyroid + "f0.01 ", false},  // shifted: the band moves
      {"I * f2 O 0.25 a " + gyroid + "Y ", false}, // scaled
  };
  const double band = 0.1;
  std::vector<float> x, y, z;
  for (int i = 0; i < 4000; ++i) {
    x.push_back(static_cast<float>(-2.5 + 0.00125 * i));
    y.push_back(static_cast<float>(1.7 * std::sin(0.013 * i)));
    z.push_back(static_cast<float>(0.9 - 0.0007 * i));
  }
  for (const Case& c : cases) {
    auto ev = SFEvaluator::Compile(Parse(c.text));
    ASSERT_TRUE(ev) << c.text;
    std::vector<float> exact(x.size()), rendered(x.size());
    ev->EvaluateBlock(x.size(), x.data(), y.data(), z.data(), exact.data(), *ev->NewContext());
    ev->EvaluateBlock(x.size(), x.data(), y.data(), z.data(), rendered.data(), *ev->NewRenderContext(band));
    int differ = 0, near = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(exact[i]) <= band) {
        ++near;
        EXPECT_EQ(exact[i], rendered[i]) << c.text << " at " << i;
      } else {
        EXPECT_EQ(exact[i] < 0, rendered[i] < 0) << c.text << " at " << i;
        EXPECT_GT(std::fabs(rendered[i]), band) << c.text << " at " << i;
      }
      differ += exact[i] != rendered[i];
    }
    EXPECT_GT(near, 100) << c.text;
    if (c.stopsEarly) EXPECT_GT(differ, 100) << c.text;
    else EXPECT_EQ(0, differ) << c.text;
  }
}

TEST(SFEvaluation, TwoSidedGyroidSheetHasTheParallelSurfaceVolume) {
  // Gyroid of pattern length L = 5, wall thickness t = 0.5: the sheet |D(f)| - t/2 fills
  // 3.0919 L^2 t - (t^3 / 12) 16 pi per cell, a volume fraction of 0.305.
  const double L = 5.0, t = 0.5;
  const double expected = (3.0919 * L * L * t - t * t * t / 12 * 16 * kPi) / (L * L * L);
  const std::string gyroid = sftest::GyroidText(2 * kPi / L);
  for (const std::string& text : {"O 0.25 a " + gyroid, "H 0 0 " + gyroid + "f0.5 "}) {
    auto ev = SFEvaluator::Compile(Parse(text));
    ASSERT_TRUE(ev);
    const int n = 96;
    const double h = L / n;
    std::vector<float> grid(static_cast<size_t>(n) * n * n);
    ASSERT_EQ(S_OK, ev->RenderGrid({h / 2, h / 2, h / 2}, h, n, n, n, grid.data()));
    const double inside = static_cast<double>(std::count_if(grid.begin(), grid.end(), [](float v) { return v < 0; }));
    EXPECT_NEAR(expected, inside / grid.size(), 0.01 * expected) << text;
  }
}

TEST(SFEvaluation, TransformsMoveTheirOperand) {
  // Affine: the sphere moved by the translation (1, 0, 0).
  const std::string moved = "A 1 0 0 1 0 1 0 0 0 0 1 0 " + kSphere2;
  EXPECT_NEAR(-2.0, Eval(moved, {1, 0, 0}), 1e-12);
  EXPECT_NEAR(0.0, Eval(moved, {3, 0, 0}), 1e-12);
  // A rotation by 90 degrees about z moves the x axis onto y.
  EXPECT_NEAR(2.0, Eval("A 0 -1 0 0 1 0 0 0 0 0 1 0 X ", {0, 2, 0}), 1e-12);
  // Cylindrical wrap about z through (1, 0, 0): (r, theta / c, h).
  EXPECT_NEAR(2.0, Eval("W 1 0 0 0 0 3 0.25 X ", {1, 2, 0}), 1e-12);
  EXPECT_NEAR(kPi / 2 / 0.25, Eval("W 1 0 0 0 0 3 0.25 Y ", {1, 2, 0}) - Eval("W 1 0 0 0 0 3 0.25 Y ", {3, 0, 0}), 1e-12);
  EXPECT_NEAR(-1.5, Eval("W 1 0 0 0 0 3 0.25 Z ", {1, 2, -1.5}), 1e-12);
  // XYZ pattern: the cell [r, r + s) repeats along x and z; y is untouched.
  EXPECT_NEAR(1.0, Eval("L 2 0 3 0 0 0 X ", {5, 0, 0}), 1e-12);
  EXPECT_NEAR(1.5, Eval("L 2 0 3 0 0 0.5 Z ", {0, 0, -1.5}), 1e-12);
  EXPECT_NEAR(-7.0, Eval("L 2 0 3 0 0 0 Y ", {0, -7, 0}), 1e-12);
}

TEST(SFEvaluation, VaryingParameterInterpolatesItsGrid) {
  sftest::MapResolver resolver;
  auto grid = std::make_shared<ScalarGridToSF::Grid>();
  grid->_values = {10, 2, 0, 1};  // (t, v) pairs, in any order
  resolver.Register("#SG.Thickness", std::make_shared<ScalarGridToSF>(grid));
  const auto param = [&](int mode, double x) {
    return Eval("P thicknessParam " + std::to_string(mode) + " 0 0 0 2 0 0 0 1 0 0 0 1 #SG.Thickness ", {x, 0, 0}, &resolver);
  };
  // t = (P - O) . D with D = (2, 0, 0) not normalised: x = 2.5 gives t = 5.
  // Modes: 1 linear, 2 polynomial (cubic Hermite), 3 step.
  EXPECT_DOUBLE_EQ(1.0, param(3, 2.5));
  EXPECT_DOUBLE_EQ(1.5, param(1, 2.5));
  EXPECT_DOUBLE_EQ(1.5, param(2, 2.5));
  EXPECT_DOUBLE_EQ(1.0, param(1, -4.0));  // constant before the first point
  EXPECT_DOUBLE_EQ(2.0, param(2, 40.0));  // and after the last
  EXPECT_DOUBLE_EQ(2.0, param(3, 5.0));   // at a sample, its value
  // An unpaired last value is left out.
  grid->_values = {10, 2, 0, 1, 7};
  EXPECT_DOUBLE_EQ(1.5, param(1, 2.5));
  // Without a resolver the grid is unresolved: an error, not a zero.
  auto root = Parse("P thicknessParam 2 0 0 0 1 0 0 0 1 0 0 0 1 #SG.Thickness ");
  ASSERT_TRUE(root);
  std::shared_ptr<const SFEvaluator> ev;
  const auto lines = CaptureLines([&] { ev = SFEvaluator::Compile(root); });
  EXPECT_FALSE(ev);
  EXPECT_EQ(1u, lines.size());
}

TEST(SFEvaluation, ResourcesEvaluateThroughTheirSourceOrAreAnError) {
  // Unresolved: an error with one line.
  auto root = Parse("+ f-0.5 #BPH.Cavity ");
  ASSERT_TRUE(root);
  double value = 0.0;
  auto lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, SFEvaluate(root, {0, 0, 0}, value)); });
  EXPECT_EQ(1u, lines.size());
  // Resolved later through a model context's resolver.
  auto resolver = std::make_shared<sftest::MapResolver>();
  resolver->Register("#BPH.Cavity", sftest::SphereResource({1, 0, 0}, 1.0));
  SFModelContext context;
  context.SetResolver(resolver);
  ASSERT_EQ(S_OK, SFEvaluate(root, {4, 0, 0}, value, &context));
  EXPECT_NEAR(3.0 - 1.0 - 0.5, value, 1e-15);
  EXPECT_EQ(S_OK, root->UnReady());
  lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, SFEvaluate(root, {0, 0, 0}, value)); });
  EXPECT_EQ(1u, lines.size());
  // A resource whose field is a graph.
  auto graphResource = std::make_shared<ResourceToSF>();
  graphResource->SetExpressionId("#BPH.1");
  graphResource->SetMemoizedDag(Parse(kSphere2));
  auto plus = std::make_shared<SFCompose>(PLUS);
  plus->SetLhs(graphResource);
  plus->SetRhs(std::make_shared<SFConstant>(1.0));
  ASSERT_EQ(S_OK, SFEvaluate(plus, {3, 0, 0}, value));
  EXPECT_NEAR(2.0, value, 1e-15);
  // Gradient of a point source by differences; offsets of sources work too.
  auto offset = Parse("O 0.25 #BPH.Cavity ", resolver.get());
  auto ev = SFEvaluator::Compile(offset);
  ASSERT_TRUE(ev);
  EXPECT_NEAR(0.0, ev->Evaluate({2.25, 0, 0}), 1e-9);
  ZelMathVector g;
  ev->EvaluateWithGradient({1, 3, 0}, g);
  EXPECT_NEAR(1.0, g.y, 1e-5);
}

namespace {
// Signed distance to the plane of normal axis iAxis at iAt.
class PlaneSource : public SFFieldSource {
 public:
  PlaneSource(int iAxis, double iAt) : _axis(iAxis), _at(iAt) {}
  double Evaluate(const ZelMathPoint& p) const override { return (_axis == 0 ? p.x : _axis == 1 ? p.y : p.z) - _at; }

 private:
  int _axis;
  double _at;
};
}  // namespace

// The two-domain wall about the plane x = 0 (sub-domain 1 at x < 0), thickness 0.2: the
// faces listed for a sub-domain close it with a slab of the wall's thickness on its own
// side (sub-domain 1 at z = 1, sub-domain 2 at y = 1); elsewhere the field is the sheet.
TEST(SFEvaluation, TwoDomainWallClosesEachSubDomainAtItsFaces) {
  sftest::MapResolver resolver;
  for (const auto& [id, axis] : {std::pair{"#BPH.1", 2}, std::pair{"#BPH.2", 1}}) {
    auto face = std::make_shared<ResourceToSF>();
    face->SetSource(std::make_shared<PlaneSource>(axis, 1.0));
    resolver.Register(id, face);
  }
  auto root = Parse("H 1 #BPH.1 1 #BPH.2 X v thicknessParam 0.2 ", &resolver);
  ASSERT_TRUE(root);
  auto wall = SFEvaluator::Compile(root);
  ASSERT_TRUE(wall);
  const struct {
    ZelMathPoint p;
    double expected;  // distance to the matter's boundary, negative inside
  } cases[] = {
      {{-0.5, 0, 0}, 0.4},      // inside sub-domain 1, away from its faces: the sheet's
      {{0.05, 0.3, -0.2}, -0.05},  // in the sheet
      {{-0.5, 0, 0.95}, -0.15},  // in the slab 0.8 <= z <= 1.2 that closes sub-domain 1
      {{0.5, 0, 0.95}, 0.4},     // sub-domain 2 is open at z = 1
      {{0.5, 0.9, 0}, -0.1},     // in the slab 0.8 <= y <= 1.2 that closes sub-domain 2
      {{-0.5, 0.9, 0}, 0.4},     // sub-domain 1 is open at y = 1
  };
  for (const auto& c : cases) EXPECT_NEAR(wall->Evaluate(c.p), c.expected, 1e-9) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(SFEvaluation, NodesWithoutValueAreRefused) {
  const std::string texts[] = {
      "N X Y ",                                  // a pair alone
      "D #TM.a #TM.b X ",                        // needs mapping sources
      "G 0 X ",
      "F 1 1 1 0 0 0 #FACE.1 X ",
      "A 0 0 0 0 0 0 0 0 0 0 0 0 X ",            // not invertible
      "W 0 0 0 0 0 0 1 X ",                      // no axis
      "W 0 0 0 0 0 1 0 X ",                      // periodicity 0
      "H 1 #BPH.1 0 X f1 ",                      // an unresolved face
      "K 0 0 X X ",                              // no pair of offsets
      "P p 4 0 0 0 1 0 0 0 1 0 0 0 1 #SG.T ",    // unresolved grid
  };
  for (const std::string& text : texts) {
    auto root = Parse(text);
    ASSERT_TRUE(root) << text;
    std::shared_ptr<const SFEvaluator> ev;
    const auto lines = CaptureLines([&] { ev = SFEvaluator::Compile(root); });
    EXPECT_FALSE(ev) << text;
    EXPECT_EQ(1u, lines.size()) << text;
  }
  // Offsets nested deeper than the bound.
  std::string nested;
  for (int i = 0; i <= SFMaxOffsetNesting; ++i) nested += "O 0.1 ";
  auto root = Parse(nested + "X ");
  ASSERT_TRUE(root);
  std::shared_ptr<const SFEvaluator> ev;
  CaptureLines([&] { ev = SFEvaluator::Compile(root); });
  EXPECT_FALSE(ev);
}

TEST(SFEvaluation, SharedNodesCompileOnce) {
  // x = x + x, 60 times: 2^60 paths, 60 instructions.
  std::shared_ptr<SFDagNode> x = std::make_shared<SFOp>(XCOORD);
  for (int i = 0; i < 60; ++i) {
    auto plus = std::make_shared<SFCompose>(PLUS);
    plus->SetLhs(x);
    plus->SetRhs(x);
    x = plus;
  }
  auto ev = SFEvaluator::Compile(x);
  ASSERT_TRUE(ev);
  EXPECT_EQ(60u, ev->GetInstructionCount());
  EXPECT_DOUBLE_EQ(std::ldexp(1.0, 60) * 0.5, ev->Evaluate({0.5, 0, 0}));
}

}  // namespace
