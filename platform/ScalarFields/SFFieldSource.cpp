#include "SFFieldSource.h"
#include <cmath>

namespace SF {

void SFFieldSource::EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ,
                                  double* oValues) const {
  for (size_t i = 0; i < iCount; ++i) oValues[i] = Evaluate(ZelMathPoint(iX[i], iY[i], iZ[i]));
}

void SFFieldSource::EvaluateGradient(const ZelMathPoint& p, double& oValue, ZelMathVector& oGradient) const {
  const double h = GetGradientStep();
  oValue = Evaluate(p);
  const double gx = Evaluate({p.x + h, p.y, p.z}) - Evaluate({p.x - h, p.y, p.z});
  const double gy = Evaluate({p.x, p.y + h, p.z}) - Evaluate({p.x, p.y - h, p.z});
  const double gz = Evaluate({p.x, p.y, p.z + h}) - Evaluate({p.x, p.y, p.z - h});
  oGradient = ZelMathVector(gx, gy, gz) / (2.0 * h);
}

bool SFFieldSource::EncloseBox(const double*, const double*, double&, double&) const { return false; }

bool SFFieldSource::EncloseByLipschitz(const double iLow[3], const double iHigh[3], double iLipschitz, double iMargin,
                                       double& oLow, double& oHigh) const {
  double squared = 0.0;
  double centre[3];
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(iLow[k]) || !std::isfinite(iHigh[k]) || !(iLow[k] <= iHigh[k])) return false;
    centre[k] = 0.5 * (iLow[k] + iHigh[k]);
    const double half = 0.5 * (iHigh[k] - iLow[k]);
    squared += half * half;
  }
  const double value = Evaluate(ZelMathPoint(centre[0], centre[1], centre[2]));
  if (!std::isfinite(value)) return false;
  // Rounding of the value and of the half-diagonal is far below the relative widening.
  const double reach = (iLipschitz * std::sqrt(squared) + iMargin) * (1.0 + 1.0e-9) + 1.0e-12 * std::fabs(value);
  oLow = value - reach;
  oHigh = value + reach;
  return true;
}

}  // namespace SF
