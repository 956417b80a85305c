#pragma once
// The periodic surfaces at the largest wall thickness the limits accept, as the engine's
// field texts, and points on them from the nearest-point reference's samples.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "PeriodicSurfaceReference.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelMathConstants.h"
#include "ZelTPMSExpressionBuilder.h"

namespace truedist {

using surfref::Formula;
using surfref::NearestPoint;
using surfref::SurfaceFormula;


struct Surface {
  const char* name;
  ZelTPMSType type;
  double L, t;  // pattern length, and the largest wall thickness the limits accept for it
};

inline const Surface kSurfaces[] = {
    {"Gyroid", ZelTPMSTypeGyroid, 10, 2},     {"IWP", ZelTPMSTypeIWP, 10, 2},
    {"Diamond", ZelTPMSTypeDiamond, 10, 2},   {"SchwarzP", ZelTPMSTypeSchwarzP, 10, 2},
    {"FisherKochS", ZelTPMSTypeFisherKochS, 10, 1}, {"Neovius", ZelTPMSTypeNeovius, 20, 2},
    {"Lidinoid", ZelTPMSTypeLidinoid, 10, 1},
};

inline void PrintTo(const Surface& iSurface, std::ostream* oStream) { *oStream << iSurface.name; }

// The field's text as the periodic-surface builder makes it, and the offset around it.
inline std::string FieldText(const Surface& s) {
  ZelImplicitExpressionBuilder b{SF::SFSWContext()};
  ZelTPMSExpressionBuilder tpms(b);
  b.SetRoot(tpms.BuildNodeHandle(s.type, b.CreateScalar(2 * ZelPI / s.L)));
  std::string text;
  EXPECT_EQ(0, b.Build(text));
  return text;
}

inline std::shared_ptr<const SF::SFEvaluator> Compile(const std::string& iText) {
  auto root = SF::SFDagFromExpression::BuildFromExpression(iText, nullptr, SF::ResolutionModeFull);
  EXPECT_TRUE(root) << iText;
  return root ? SF::SFEvaluator::Compile(root) : nullptr;
}

// A point of the zero set inside the cell [0, L]^3 and the unit normal there.
inline void SurfacePoint(const NearestPoint& iReference, const Formula& f, double L, std::mt19937& ioRandom, ZelMathPoint& oPoint,
                  ZelMathVector& oNormal) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto& samples = iReference.Samples();
  do {
    oPoint = samples[static_cast<size_t>(unit(ioRandom) * static_cast<double>(samples.size() - 1))];
  } while (oPoint.x < 0 || oPoint.y < 0 || oPoint.z < 0 || oPoint.x > L || oPoint.y > L || oPoint.z > L);
  const double e = 1e-6;
  const ZelMathPoint& p = oPoint;
  oNormal = ZelMathVector(f(p.x + e, p.y, p.z) - f(p.x - e, p.y, p.z), f(p.x, p.y + e, p.z) - f(p.x, p.y - e, p.z),
                          f(p.x, p.y, p.z + e) - f(p.x, p.y, p.z - e))
                .Normalized();
}

// Points within one wall thickness of the mid-surface, along its normal (the channels'
// points among them, where another sheet may be nearer): the engine's distance (the
// one-sided offset by t / 2, plus t / 2) is the nearest point's, to 1e-3 t.
inline void ExpectTheNearestPointsDistance(const Surface& s, int iPoints, unsigned iSeed) {
  const Formula f = SurfaceFormula(s.type, 2 * ZelPI / s.L);
  const auto offset = Compile("O " + std::to_string(0.5 * s.t) + " " + FieldText(s));
  ASSERT_TRUE(offset);
  const NearestPoint reference(f, s.L, 1.5 * s.t);
  std::mt19937 random(iSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worst = 0.0;
  for (int q = 0; q < iPoints; ++q) {
    ZelMathPoint p;
    ZelMathVector n;
    SurfacePoint(reference, f, s.L, random, p, n);
    const double along = s.t * (2.0 * unit(random) - 1.0);
    const ZelMathPoint at = p + n * along;
    const double engine = offset->Evaluate(at) + 0.5 * s.t;
    const double truth = reference.Distance(at);
    worst = std::max(worst, std::fabs(std::fabs(engine) - truth));
    EXPECT_NEAR(std::fabs(engine), truth, 1e-3 * s.t) << "at " << at.x << " " << at.y << " " << at.z;
    if (truth > 1e-3 * s.t) {
      EXPECT_EQ(engine < 0, f(at.x, at.y, at.z) < 0);
    }
  }
  ::testing::Test::RecordProperty("worst", std::to_string(worst));
}

}  // namespace truedist
