#pragma once
// The field behind a resource node, attached by a resolver. Implementations must be
// safe to call from several threads at once (all operations are const).
#include <cstddef>
#include "ZelMathPoint.h"

namespace SF {

class SFFieldSource {
 public:
  virtual ~SFFieldSource() = default;
  virtual double Evaluate(const ZelMathPoint& iPoint) const = 0;
  // Values at n points given as three coordinate arrays; the default calls Evaluate.
  virtual void EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ, double* oValues) const;
  // Value and gradient; the default takes central differences with GetGradientStep.
  virtual void EvaluateGradient(const ZelMathPoint& iPoint, double& oValue, ZelMathVector& oGradient) const;
  virtual double GetGradientStep() const { return 1.0e-6; }
  // Bounds of the values over the box [iLow, iHigh]; false (the default) when the source
  // cannot bound them.
  virtual bool EncloseBox(const double iLow[3], const double iHigh[3], double& oLow, double& oHigh) const;
  // Whether iOther gives this source's values, gradients and enclosures everywhere (two
  // resources of one field are then evaluated once); the default: the same object.
  virtual bool SameField(const SFFieldSource& iOther) const { return this == &iOther; }

 protected:
  // The enclosure of a field that changes by at most iLipschitz per unit length, from its
  // value at the box's centre, widened by iMargin.
  bool EncloseByLipschitz(const double iLow[3], const double iHigh[3], double iLipschitz, double iMargin,
                          double& oLow, double& oHigh) const;
};

}  // namespace SF
