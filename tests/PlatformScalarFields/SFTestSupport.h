/*
 * Turns expression text into scalar-field graphs, prints and evaluates them, and supplies a sphere
 * and a gyroid whose values follow from plain formulas. Eval goes through Parse and compiles a new
 * evaluator on each call, so a test with many points is better off keeping its own.
 */
#pragma once
// Helpers shared by the scalar-field engine tests.
#include <gtest/gtest.h>
#include "ZelTestCapture.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFDagToExpression.h"
#include "SFEvaluator.h"
#include "SFExpressionTokens.h"
#include "SFFieldSource.h"
#include "SFResourceResolver.h"
#include "SFTestResolver.h"

namespace sftest {

using zeltest::CaptureLines;

inline std::shared_ptr<SF::SFDagNode> Parse(const std::string& iText, SF::SFResourceResolver* iResolver = nullptr) {
  return SF::SFDagFromExpression::BuildFromExpression(iText, iResolver, SF::ResolutionModeFull);
}

inline std::string Print(const std::shared_ptr<SF::SFDagNode>& iRoot) {
  std::string text;
  EXPECT_EQ(S_OK, SF::SFDagToExpression().Export(iRoot, text, false, false));
  return text;
}

// A text that fails to parse or compile is reported with the text itself and gives NAN, which also
// fails a later comparison instead of crashing on a null graph.
inline double Eval(const std::string& iText, const ZelMathPoint& iPoint, SF::SFResourceResolver* iResolver = nullptr) {
  auto root = Parse(iText, iResolver);
  EXPECT_TRUE(root) << iText;
  if (!root) return NAN;
  auto evaluator = SF::SFEvaluator::Compile(root);
  EXPECT_TRUE(evaluator) << iText;
  return evaluator ? evaluator->Evaluate(iPoint) : NAN;
}

// Distance to a sphere, as a point source.
class SphereSource : public SF::SFFieldSource {
 public:
  SphereSource(ZelMathPoint iCentre, double iRadius) : _c(iCentre), _r(iRadius) {}
  // Negative inside, zero on the surface: for radius 2 about the origin, (3, 0, 0) gives 3 - 2 =
  // 1.
  double Evaluate(const ZelMathPoint& p) const override { return p.DistanceTo(_c) - _r; }

 private:
  ZelMathPoint _c;
  double _r;
};

inline std::shared_ptr<SF::ResourceToSF> SphereResource(ZelMathPoint iCentre, double iRadius) {
  auto r = std::make_shared<SF::ResourceToSF>();
  r->SetSource(std::make_shared<SphereSource>(iCentre, iRadius));
  return r;
}

// Text of the gyroid sin(px)cos(py) + sin(py)cos(pz) + sin(pz)cos(px).
inline std::string GyroidText(double p) {
  std::string n;
  SF::SFFormatNumber(p, n);
  const std::string f = "f" + n + " ";
  // Operators precede their operands, and the closing space lets another term follow directly.
  return "+ + * s * " + f + "X c * " + f + "Y * s * " + f + "Y c * " + f + "Z * s * " + f + "Z c * " + f + "X ";
}

inline double Gyroid(double p, const ZelMathPoint& q) {
  return std::sin(p * q.x) * std::cos(p * q.y) + std::sin(p * q.y) * std::cos(p * q.z) + std::sin(p * q.z) * std::cos(p * q.x);
}

}  // namespace sftest
