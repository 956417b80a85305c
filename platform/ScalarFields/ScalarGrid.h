#pragma once
// Frame of a lattice grid: origin, step and point counts; point (i, j, k) lies at
// origin + step * (i, j, k). The value storage belongs to the derived grids
// (ScalarGridFloatVec: dense; ScalarGridSSVG: semi-sparse). Copying a grid copies
// its frame; a copy of a derived grid as a ScalarGrid is its frame alone.
#include <cstdint>
#include "ZelMathPoint.h"

namespace SF {

class ScalarGrid {
 public:
  // Value of points that hold no value (outside, far from any surface).
  static constexpr float kFarValue = 1.0e6f;

  ScalarGrid() = default;
  ScalarGrid(const ScalarGrid&) = default;
  ScalarGrid& operator=(const ScalarGrid&) = default;
  virtual ~ScalarGrid() = default;

  void SetFrame(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz);
  const ZelMathPoint& GetOrigin() const { return _origin; }
  double GetStep() const { return _step; }
  int GetNx() const { return _counts[0]; }
  int GetNy() const { return _counts[1]; }
  int GetNz() const { return _counts[2]; }
  const int* GetCounts() const { return _counts; }
  // The number of points, kPointCountOverflow when the product does not fit in 64 bits
  // (so that every size check refuses such a frame).
  static constexpr uint64_t kPointCountOverflow = UINT64_MAX;
  uint64_t GetPointCount() const { return PointCount(_counts[0], _counts[1], _counts[2]); }
  static uint64_t PointCount(int iNx, int iNy, int iNz) {
    if (iNx <= 0 || iNy <= 0 || iNz <= 0) return 0;
    uint64_t xy = 0, xyz = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(iNx), static_cast<uint64_t>(iNy), &xy) ||
        __builtin_mul_overflow(xy, static_cast<uint64_t>(iNz), &xyz) || xyz == kPointCountOverflow)
      return kPointCountOverflow;
    return xyz;
  }
  // A step that is positive and finite, at least one point along each axis, and a point
  // count that fits in 64 bits.
  bool HasFrame() const;
  ZelMathPoint GetPoint(int i, int j, int k) const {
    return {_origin.x + _step * i, _origin.y + _step * j, _origin.z + _step * k};
  }
  bool Contains(int i, int j, int k) const {
    return i >= 0 && j >= 0 && k >= 0 && i < _counts[0] && j < _counts[1] && k < _counts[2];
  }

  // True when storage sized for the current frame exists.
  virtual bool HasValues() const { return false; }
  // The value at a point; kFarValue outside the frame or without storage.
  virtual float GetValue(int i, int j, int k) const { return kFarValue; }

 private:
  ZelMathPoint _origin;
  double _step = 0.0;
  int _counts[3] = {0, 0, 0};
};

}  // namespace SF
