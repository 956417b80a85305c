#include "ScalarGrid.h"
#include <cmath>

namespace SF {

void ScalarGrid::SetFrame(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz) {
  _origin = iOrigin;
  _step = iStep;
  _counts[0] = iNx;
  _counts[1] = iNy;
  _counts[2] = iNz;
}

bool ScalarGrid::HasFrame() const {
  return _step > 0.0 && std::isfinite(_step) && _counts[0] > 0 && _counts[1] > 0 && _counts[2] > 0 &&
         GetPointCount() != kPointCountOverflow && std::isfinite(_origin.x) && std::isfinite(_origin.y) && std::isfinite(_origin.z);
}

}  // namespace SF
