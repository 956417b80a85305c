#include "ZelPolyDeviationMap.h"
#include <limits>

double ZelPolyDeviationMap::GetDeviation(size_t iIndex) const {
  return iIndex < _values.size() ? _values[iIndex] : std::numeric_limits<double>::quiet_NaN();
}
