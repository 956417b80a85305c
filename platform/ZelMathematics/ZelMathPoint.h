#pragma once
#include "ZelMathTriple.h"
#include "ZelMathVector.h"

class ZelMathPoint : public ZelMathTriple<ZelMathPoint> {
 public:
  using ZelMathTriple::ZelMathTriple;

  ZelMathVector operator-(const ZelMathPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
  ZelMathPoint operator+(const ZelMathVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ZelMathPoint operator-(const ZelMathVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  double DistanceTo(const ZelMathPoint& p) const { return (*this - p).Norm(); }
  ZelMathVector AsVector() const { return {x, y, z}; }
  bool operator==(const ZelMathPoint&) const = default;
};
