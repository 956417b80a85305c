#pragma once
// Points of a regular grid in a plane parallel to XY: node (i, j), 0 <= i < nx along X
// and 0 <= j < ny along Y, is point k = i * ny + j at origin + (i * s, j * s, 0). The third
// count (layers along Z, at the same step) is 1 in practice.
#include <cstddef>
#include "ZelMathPoint.h"

class Zel3DRegularGridPointSet {
 public:
  Zel3DRegularGridPointSet(const ZelMathPoint& iOrigin, const size_t iDims[3], double iStep)
      : _origin(iOrigin), _dims{iDims[0], iDims[1], iDims[2]}, _step(iStep) {}
  virtual ~Zel3DRegularGridPointSet() = default;

  size_t GetPointCount() const { return _dims[0] * _dims[1] * _dims[2]; }
  // Point k for k < GetPointCount(); layer l = k / (nx * ny) lies at z + l * s.
  ZelMathPoint GetPoint(size_t iIndex) const {
    const size_t plane = _dims[0] * _dims[1];
    const size_t layer = iIndex / plane, rest = iIndex % plane;
    const size_t i = rest / _dims[1], j = rest % _dims[1];
    return {_origin.x + static_cast<double>(i) * _step, _origin.y + static_cast<double>(j) * _step,
            _origin.z + static_cast<double>(layer) * _step};
  }
  const ZelMathPoint& GetOrigin() const { return _origin; }
  const size_t* GetDims() const { return _dims; }
  double GetStep() const { return _step; }

 private:
  ZelMathPoint _origin;
  size_t _dims[3];
  double _step;
};

// The grid as the point set of a deviation: its nodes need no search structure, since a
// node's neighbours follow from its index. iBucketSize is the host's tuning value of the
// tree's leaves and changes nothing here.
class Zel3DGridKDTree : public Zel3DRegularGridPointSet {
 public:
  Zel3DGridKDTree(const ZelMathPoint& iOrigin, const size_t iDims[3], double iStep, int iBucketSize)
      : Zel3DRegularGridPointSet(iOrigin, iDims, iStep), _bucketSize(iBucketSize) {}
  int GetBucketSize() const { return _bucketSize; }

 private:
  int _bucketSize;
};
