#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>
#include "SFDagFromExpression.h"
#include "SFDagIntervalEvaluator.h"
#include "ResourceToSF.h"
#include "SFEvaluator.h"
#include "SFFieldSource.h"
#include "SFTestResolver.h"
#include "ScalarGridToSF.h"

namespace {

// sin(1.3 x) cos(1.3 y) + sin(1.3 y) cos(1.3 z) + sin(1.3 z) cos(1.3 x)
const std::string kGyroid = "+ + * s * f1.3 X c * f1.3 Y * s * f1.3 Y c * f1.3 Z * s * f1.3 Z c * f1.3 X ";
const std::string kSphere = "- r + + q X q Y q Z f1 ";
// |p|^2 - 1: the unit sphere as a field that is not a distance.
const std::string kSquaredSphere = "- + + q X q Y q Z f1 ";

std::shared_ptr<SF::SFDagNode> Parse(const std::string& iText) {
  return SF::SFDagFromExpression::BuildFromExpression(iText, nullptr, SF::ResolutionModeFull);
}

// Boxes, and boxes whose enclosure is bounded on at least one side.
struct Sampled {
  int boxes = 0, bounded = 0;
};

// Random boxes in [-region, region]^3 with half sides from 1e-4 to iMaxHalf; in each,
// the corners and random points in single precision (as grids place them) evaluated by
// the tape in both precisions must lie in the box's enclosure, or the enclosure must
// allow no number where the tape gives none. iSame, when given, must give the same
// enclosure to the bit.
void ExpectEnclosuresOf(const std::string& iText, const SF::SFEvaluator* tape,
                        const SF::SFDagIntervalEvaluator* intervals, double iRegion, double iMaxHalf,
                        Sampled& oSampled, const SF::SFDagIntervalEvaluator* iSame = nullptr) {
  ASSERT_TRUE(tape) << iText;
  ASSERT_TRUE(intervals) << iText;
  auto scratch = intervals->NewScratch();
  auto sameScratch = iSame ? iSame->NewScratch() : nullptr;
  auto context = tape->NewContext();
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kPoints = 40;
  for (int b = 0; b < 300; ++b) {
    float lo[3], hi[3];
    const double half = 1e-4 * std::pow(iMaxHalf / 1e-4, unit(random));
    for (int c = 0; c < 3; ++c) {
      const double centre = iRegion * (2.0 * unit(random) - 1.0);
      lo[c] = static_cast<float>(centre - half * unit(random));
      hi[c] = std::max(lo[c], static_cast<float>(centre + half * unit(random)));
    }
    const SF::SFInterval r = intervals->Evaluate({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, *scratch);
    if (iSame) {
      const SF::SFInterval same = iSame->Evaluate({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, *sameScratch);
      ASSERT_TRUE(same.mayBeNaN == r.mayBeNaN && (r.mayBeNaN || (same.lo == r.lo && same.hi == r.hi)))
          << iText << ": [" << same.lo << ", " << same.hi << "] against [" << r.lo << ", " << r.hi << "]";
    }
    ++oSampled.boxes;
    if (!r.mayBeNaN && (std::isfinite(r.lo) || std::isfinite(r.hi))) ++oSampled.bounded;
    float x[kPoints], y[kPoints], z[kPoints], values[kPoints];
    for (int q = 0; q < kPoints; ++q) {
      float* p[3] = {x + q, y + q, z + q};
      for (int c = 0; c < 3; ++c) {
        const double t = q < 8 ? ((q >> c) & 1) : unit(random);
        *p[c] = std::clamp(static_cast<float>(lo[c] + t * (static_cast<double>(hi[c]) - lo[c])), lo[c], hi[c]);
      }
    }
    tape->EvaluateBlock(kPoints, x, y, z, values, *context);
    double xd[kPoints], yd[kPoints], zd[kPoints], valuesD[kPoints];
    for (int q = 0; q < kPoints; ++q) {
      xd[q] = x[q];
      yd[q] = y[q];
      zd[q] = z[q];
    }
    tape->EvaluateBlock(kPoints, xd, yd, zd, valuesD, *context);
    for (int q = 0; q < kPoints; ++q)
      for (double v : {static_cast<double>(values[q]), valuesD[q]}) {
        if (std::isnan(v)) {
          ASSERT_TRUE(r.mayBeNaN) << iText << " at " << x[q] << " " << y[q] << " " << z[q];
        } else if (!r.mayBeNaN) {
          ASSERT_TRUE(r.lo <= v && v <= r.hi) << iText << ": " << v << " not in [" << r.lo << ", " << r.hi
                                                << "] at " << x[q] << " " << y[q] << " " << z[q];
        }
      }
  }
}

void ExpectEnclosures(const std::string& iText, double iRegion, double iMaxHalf, Sampled& oSampled) {
  const auto root = Parse(iText);
  ASSERT_TRUE(root) << iText;
  const auto tape = SF::SFEvaluator::Compile(root);
  const auto intervals = SF::SFDagIntervalEvaluator::Compile(root);
  ExpectEnclosuresOf(iText, tape.get(), intervals.get(), iRegion, iMaxHalf, oSampled);
}

struct EnclosureCase {
  const char* name;
  std::string text;
  double region, maxHalf;
  double boundedShare;  // the share of boxes whose enclosure is bounded, at least
};

const EnclosureCase kCases[] = {
    {"Coordinate", "X ", 5, 2, 1.0},
    {"Sphere", kSphere, 3, 1, 1.0},
    {"Torus", "- r + q - r + q X q Y f2 q Z f0.5 ", 3, 1, 1.0},
    {"Gyroid", kGyroid, 6, 1, 1.0},
    {"LargeArguments", "s * f1000 X ", 50, 1, 1.0},
    {"GyroidSheet", "O 0.25 a " + kGyroid, 4, 0.5, 0.1},
    {"OneSidedOffset", "O 0.3 " + kGyroid, 4, 0.5, 0.1},
    {"OffsetOfANonDistance", "O 0.3 " + kSquaredSphere, 3, 0.5, 0.2},
    {"InwardOffset", "O -0.2 " + kSquaredSphere, 3, 0.5, 0.2},
    {"NestedOffsets", "O 0.1 O 0.2 " + kSquaredSphere, 3, 0.3, 0.1},
    {"OffsetOfATransform", "O 0.2 A 0.8 -0.6 0 1 0.6 0.8 0 -2 0 0 1 0.5 " + kSquaredSphere, 3, 0.3, 0.1},
    {"VaryingOffset", "V " + kSquaredSphere + "+ f0.2 * f0.05 X ", 3, 0.5, 0.1},
    {"OffsetWithDomains", "H 0 0 " + kGyroid + "f0.4 ", 4, 0.5, 0.05},
    {"AsymmetricOffset", "K 0 0 " + kGyroid + "N f0.1 f0.3 ", 4, 0.5, 0.05},
    {"Division", "/ X + f0.5 q Y ", 3, 1, 1.0},
    {"DivisionThroughZero", "/ f1 X ", 2, 1, 0.3},
    {"SquareRootOfNegatives", "r X ", 2, 1, 0.3},
    {"Logarithm", "l + f2 X ", 3, 1, 0.5},
    {"Exponential", "e X ", 5, 1, 1.0},
    {"ExponentialOverflow", "- e * f100 X f1 ", 2, 0.2, 0.3},
    {"Powers", "+ + ^ X f2 ^ Y f3 ^ + f1.5 s X f-2 ", 2, 1, 1.0},
    {"GeneralPower", "^ + f1.5 s X + f1 c Y ", 3, 1, 1.0},
    {"PowerOfAbs", "^ a X f0.5 ", 3, 1, 1.0},
    {"MinMaxNotWithout", "U I X ! Y \\ Z * f0.5 X ", 3, 1, 1.0},
    {"Blend", "B 0.5 X Y ", 3, 1, 1.0},
    {"InverseTrigonometry", "+ + T * f3 X S * f0.5 s Y C * f0.9 c Z ", 3, 1, 1.0},
    {"Tangent", "t X ", 3, 0.3, 0.5},
    {"AffineGyroid", "A 0.8 -0.6 0 1 0.6 0.8 0 -2 0 0 1 0.5 " + kGyroid, 4, 1, 1.0},
    {"Pattern", "L 2 3 0 -1 -1 0 " + kSphere, 4, 1, 0.9},
    {"Cylinder", "W 0.5 0 0 0 0 1 0.7 + s Y X ", 3, 1, 0.8},
};

void PrintTo(const EnclosureCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class IntervalEnclosure : public ::testing::TestWithParam<EnclosureCase> {};

// Every value the tape computes in a box lies in the box's enclosure, for each kind of
// node and on each instruction set of the tape.
TEST_P(IntervalEnclosure, HoldsTheTapesValues) {
  const EnclosureCase& c = GetParam();
  for (int set : {0, 1}) {
    ASSERT_TRUE(SF::SFEvaluator::SetInstructionSetForTest(set));
    Sampled sampled;
    ExpectEnclosures(c.text, c.region, c.maxHalf, sampled);
    SF::SFEvaluator::SetInstructionSetForTest(0);
    if (HasFatalFailure()) return;
    EXPECT_GE(sampled.bounded, c.boundedShare * sampled.boxes) << "instruction set " << set;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IntervalEnclosure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The plane z = 0.5 as a field source: it has values, but no bound over a box.
class PlaneSource : public SF::SFFieldSource {
 public:
  double Evaluate(const ZelMathPoint& p) const override { return p.z - 0.5; }
};

// Graphs whose resources are faces given by graphs (#BPH.1: z = 0.5, #BPH.2: y = 0.5),
// a face given by a source (#BPH.S) and a grid of control points (#SG.T).
class TapeResources {
 public:
  TapeResources() {
    for (const auto& [id, text] : {std::pair{"#BPH.1", "- Z f0.5 "}, std::pair{"#BPH.2", "- Y f0.5 "}}) {
      auto face = std::make_shared<SF::ResourceToSF>();
      face->SetMemoizedDag(Parse(text));
      _resolver.Register(id, face);
    }
    auto source = std::make_shared<SF::ResourceToSF>();
    source->SetSource(std::make_shared<PlaneSource>());
    _resolver.Register("#BPH.S", source);
    auto grid = std::make_shared<SF::ScalarGridToSF::Grid>();
    grid->_values = {-5, 1, 0, 2, 5, 0.5, 2, 1.5};
    _resolver.Register("#SG.T", std::make_shared<SF::ScalarGridToSF>(grid));
  }
  std::shared_ptr<SF::SFDagNode> Parse(const std::string& iText) {
    return SF::SFDagFromExpression::BuildFromExpression(iText, &_resolver, SF::ResolutionModeFull);
  }

 private:
  sftest::MapResolver _resolver;
};

// Each kind of instruction the compiler emits: folded constants, fused sine and cosine,
// varying parameters in each mode, offsets by them, walls closed at their sub-domains'
// faces (also inside an offset), field sources.
const EnclosureCase kTapeCases[] = {
    {"FoldedConstants", "+ - f1 Y + * f3 X - Z f0.5 ", 3, 1, 1.0},
    {"SineAndCosineOfOneOperand", "* s * f2 X c * f2 X ", 3, 1, 1.0},
    {"VaryingParameterStep", "P t 3 0 0 0 1 1 0 1 0 0 0 0 1 #SG.T ", 6, 1, 1.0},
    {"VaryingParameterLinear", "P t 1 0 0 0 1 1 0 1 0 0 0 0 1 #SG.T ", 6, 1, 1.0},
    {"VaryingParameterCubic", "P t 2 0 0 0 1 1 0 1 0 0 0 0 1 #SG.T ", 6, 1, 1.0},
    {"OffsetByAVaryingParameter", "V " + kSquaredSphere + "* f0.1 P t 2 0 0 0 1 1 0 1 0 0 0 0 1 #SG.T ", 3, 0.5, 1.0},
    {"WallClosedAtItsFaces", "H 1 #BPH.1 1 #BPH.2 " + kGyroid + "f0.4 ", 3, 0.5, 1.0},
    {"OffsetOfAClosedWall", "O 0.1 H 1 #BPH.1 0 " + kSquaredSphere + "f0.3 ", 3, 0.5, 1.0},
    {"FieldSource", "U X #BPH.S ", 3, 1, 0.0},
    {"WallClosedAtASource", "H 1 #BPH.S 0 " + kGyroid + "f0.4 ", 3, 0.5, 0.0},
};

class TapeEnclosure : public ::testing::TestWithParam<EnclosureCase> {};

// The interval evaluator reads the point evaluator's own tape: every value of the tape
// lies in the enclosure of its box, and a compile of the graph for enclosures alone
// gives the same tape and the same enclosures, to the bit.
TEST_P(TapeEnclosure, FollowsThePointEvaluatorsTape) {
  const EnclosureCase& c = GetParam();
  TapeResources resources;
  const auto root = resources.Parse(c.text);
  ASSERT_TRUE(root) << c.text;
  const auto tape = SF::SFEvaluator::Compile(root);
  ASSERT_TRUE(tape) << c.text;
  const auto shared = SF::SFDagIntervalEvaluator::ForTape(*tape);
  const auto separate = SF::SFDagIntervalEvaluator::Compile(root);
  ASSERT_TRUE(shared && separate);
  EXPECT_EQ(tape->GetInstructionCount(), shared->GetInstructionCount());
  EXPECT_EQ(tape->GetInstructionCount(), separate->GetInstructionCount());
  for (int set : {0, 1}) {
    ASSERT_TRUE(SF::SFEvaluator::SetInstructionSetForTest(set));
    Sampled sampled;
    ExpectEnclosuresOf(c.text, tape.get(), shared.get(), c.region, c.maxHalf, sampled, separate.get());
    SF::SFEvaluator::SetInstructionSetForTest(0);
    if (HasFatalFailure()) return;
    EXPECT_GE(sampled.bounded, c.boundedShare * sampled.boxes) << "instruction set " << set;
    if (c.boundedShare == 0.0) {
      EXPECT_EQ(0, sampled.bounded) << "a source has no bound";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Instructions, TapeEnclosure, ::testing::ValuesIn(kTapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

SF::SFInterval Enclose(const std::string& iText, ZelMathPoint iLow, ZelMathPoint iHigh) {
  const auto root = SF::SFDagFromExpression::BuildFromExpression(iText, nullptr);
  EXPECT_TRUE(root) << iText;
  const auto intervals = SF::SFDagIntervalEvaluator::Compile(root);
  return intervals ? intervals->Evaluate(iLow, iHigh) : SF::SFInterval();
}

// The enclosures are close to the exact ranges, and say "no number" where there may be
// none.
TEST(IntervalEnclosure, IsTightAndKnowsWhereThereIsNoNumber) {
  const struct {
    const char* text;
    ZelMathPoint lo, hi;
    bool mayBeNaN;
    double low, high;  // the exact range when mayBeNaN is false
  } cases[] = {
      {"X ", {1, 0, 0}, {2, 1, 1}, false, 1.0, 2.0},
      {"- r + + q X q Y q Z f1 ", {2, 0, 0}, {3, 0.1, 0.1}, false, 1.0, std::sqrt(9.02) - 1.0},
      {"s X ", {0.1, 0, 0}, {0.2, 0, 0}, false, std::sin(0.1), std::sin(0.2)},
      {"c X ", {-0.1, 0, 0}, {3.0, 0, 0}, false, std::cos(3.0), 1.0},
      {"r X ", {1, 0, 0}, {4, 0, 0}, false, 1.0, 2.0},
      {"r X ", {-1, 0, 0}, {4, 0, 0}, true, 0, 0},
      {"/ f1 X ", {1, 0, 0}, {2, 0, 0}, false, 0.5, 1.0},
      {"/ f1 X ", {-1, 0, 0}, {2, 0, 0}, true, 0, 0},
      {"l X ", {-1, 0, 0}, {2, 0, 0}, true, 0, 0},
      {"^ X f2 ", {-2, 0, 0}, {1, 0, 0}, false, 0.0, 4.0},
      {"^ X f3 ", {-2, 0, 0}, {1, 0, 0}, false, -8.0, 1.0},
      {"^ X f0.5 ", {-1, 0, 0}, {4, 0, 0}, true, 0, 0},
      {"B 1 X Y ", {0, 0, 0}, {0, 0, 0}, false, -0.25, -0.25},
      {"#BPH.Cavity ", {0, 0, 0}, {1, 1, 1}, true, 0, 0},
  };
  for (const auto& c : cases) {
    const SF::SFInterval r = Enclose(c.text, c.lo, c.hi);
    EXPECT_EQ(r.mayBeNaN, c.mayBeNaN) << c.text;
    if (c.mayBeNaN) continue;
    const double slack = 0.01 * (c.high - c.low) + 1e-6;
    EXPECT_LE(r.lo, c.low) << c.text;
    EXPECT_GE(r.lo, c.low - slack) << c.text;
    EXPECT_GE(r.hi, c.high) << c.text;
    EXPECT_LE(r.hi, c.high + slack) << c.text;
  }
  // An empty or non-finite box has no enclosure.
  EXPECT_TRUE(Enclose("X ", {1, 0, 0}, {0, 1, 1}).mayBeNaN);
  EXPECT_TRUE(Enclose("X ", {0, 0, 0}, {std::nan(""), 1, 1}).mayBeNaN);
  EXPECT_FALSE(SF::SFDagIntervalEvaluator::Compile(nullptr));
}

// The offset's distance is bounded beyond the projection band and signed within it: a
// gyroid sheet is proven outside deep in its channels, and the offset of a field that
// is not a distance is proven on both sides.
TEST(IntervalEnclosure, OffsetsAreBoundedBeyondTheProjectionBand) {
  // g = 1.5 at (pi / 4, pi / 4, pi / 4) / 1.3 with |grad g| = 0: |e| is large around it.
  const double c = 0.25 * 3.14159265358979 / 1.3;
  EXPECT_TRUE(
      Enclose("O 0.25 a " + kGyroid, {c - 0.05, c - 0.05, c - 0.05}, {c + 0.05, c + 0.05, c + 0.05}).IsAbove(0.0));
  // Across the sheet's mid-surface nothing is proven, and the enclosure holds -0.25.
  const SF::SFInterval across = Enclose("O 0.25 a " + kGyroid, {-0.05, -0.05, -0.05}, {0.05, 0.05, 0.05});
  EXPECT_FALSE(across.mayBeNaN);
  EXPECT_LE(across.lo, -0.25);
  EXPECT_GT(across.hi, 0.0);

  const std::string grown = "O 0.3 " + kSquaredSphere;
  EXPECT_TRUE(Enclose(grown, {2.9, -0.1, -0.1}, {3.1, 0.1, 0.1}).IsAbove(0.0));
  // Inside, f < 0 gives D <= 0 < 0.3 even where the gradient vanishes.
  EXPECT_TRUE(Enclose(grown, {-0.1, -0.1, -0.1}, {0.1, 0.1, 0.1}).IsBelow(0.0));
  EXPECT_TRUE(Enclose(grown, {0.5, -0.1, -0.1}, {0.7, 0.1, 0.1}).IsBelow(0.0));
  // An inward offset is proven outside wherever f > 0.
  EXPECT_TRUE(Enclose("O -0.2 " + kSquaredSphere, {1.05, -0.1, -0.1}, {1.2, 0.1, 0.1}).IsAbove(0.0));
}

// Small boxes outside a gyroid sheet's walls, in the band of its distance too, are
// proven outside: the distance there is bounded below by |g| over the bound of |grad g|
// on the box grown by the band. Boxes are a render's leaf blocks (8 voxels of 0.025,
// for a wall of 0.5), one on each point of a lattice over the cell; "outside" is judged
// from the tape's values sampled in the box (true distances: the region clear of the
// walls by a box's diagonal is narrow).
TEST(IntervalEnclosure, BoxesOutsideASheetsWallsAreProvenOutside) {
  const std::string text = "O 0.25 a " + kGyroid;
  const auto root = SF::SFDagFromExpression::BuildFromExpression(text, nullptr);
  ASSERT_TRUE(root);
  const auto tape = SF::SFEvaluator::Compile(root);
  const auto intervals = SF::SFDagIntervalEvaluator::Compile(root);
  ASSERT_TRUE(tape && intervals);
  auto context = tape->NewContext();
  const double side = 0.2, stride = 0.45, period = 2 * 3.14159265358979 / 1.3;
  int outside = 0, proven = 0, wrong = 0;
  for (double x = 0; x < period; x += stride)
    for (double y = 0; y < period; y += stride)
      for (double z = 0; z < period; z += stride) {
        double least = 1e30;
        for (int q = 0; q < 27; ++q)
          least = std::min(least, tape->Evaluate({x + side * (q % 3) / 2, y + side * (q / 3 % 3) / 2, z + side * (q / 9) / 2}, *context));
        const SF::SFInterval r = intervals->Evaluate({x, y, z}, {x + side, y + side, z + side});
        if (r.IsAbove(0.0) && least <= 0.0) ++wrong;
        // Clear of the wall by more than half the box's diagonal.
        if (least < 0.5 * side * std::sqrt(3.0)) continue;
        ++outside;
        if (r.IsAbove(0.0)) ++proven;
      }
  EXPECT_EQ(0, wrong);
  ASSERT_GT(outside, 50);
  EXPECT_GE(proven, 0.9 * outside) << proven << " of " << outside;
}

}  // namespace
