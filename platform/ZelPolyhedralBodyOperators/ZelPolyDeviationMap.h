#pragma once
// The deviations of a point set from a body: one value per point, in point order (NaN
// for a point whose deviation could not be computed). Reference counted.
#include <cstddef>
#include <vector>
#include "ZelRefCounted.h"

class ZelPolyDeviationMap : public ZelRefCounted {
 public:
  explicit ZelPolyDeviationMap(std::vector<double> iValues) : _values(std::move(iValues)) {}
  size_t GetSize() const { return _values.size(); }
  // The deviation of point k; NaN outside 0..GetSize()-1.
  double GetDeviation(size_t iIndex) const;
  const std::vector<double>& GetValues() const { return _values; }

 protected:
  ~ZelPolyDeviationMap() override = default;

 private:
  std::vector<double> _values;
};
