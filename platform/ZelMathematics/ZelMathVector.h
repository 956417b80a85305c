#pragma once
#include <cmath>
#include "ZelMathTriple.h"

class ZelMathVector : public ZelMathTriple<ZelMathVector> {
 public:
  using ZelMathTriple::ZelMathTriple;

  double SquareNorm() const { return x * x + y * y + z * z; }
  double Norm() const { return std::sqrt(SquareNorm()); }
  double Dot(const ZelMathVector& v) const { return x * v.x + y * v.y + z * v.z; }
  ZelMathVector Cross(const ZelMathVector& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
  // Unit vector; the zero vector stays zero.
  ZelMathVector Normalized() const { double n = Norm(); return n > 0.0 ? ZelMathVector(x / n, y / n, z / n) : *this; }
  // Angle to iOther in [0, pi] (0 when either vector is zero). With a reference direction
  // that has a component along this x iOther, the angle is negative when that component
  // is negative; a reference in the plane of the two vectors (iOther itself, say) leaves
  // the angle unsigned.
  double GetAngleTo(const ZelMathVector& iOther) const {
    return std::atan2(Cross(iOther).Norm(), Dot(iOther));
  }
  double GetAngleTo(const ZelMathVector& iOther, const ZelMathVector& iReference) const {
    const ZelMathVector c = Cross(iOther);
    const double angle = std::atan2(c.Norm(), Dot(iOther));
    const double along = c.Dot(iReference);
    return along < -1.0e-12 * c.Norm() * iReference.Norm() ? -angle : angle;
  }
  // True when the two directions are the same or opposite within iAngularTolerance
  // (radians); a zero vector is parallel to every vector.
  bool IsParallel(const ZelMathVector& iOther, double iAngularTolerance = 1.0e-9) const {
    const double n = Norm() * iOther.Norm();
    if (n == 0.0) return true;
    return Cross(iOther).Norm() <= iAngularTolerance * n;
  }

  ZelMathVector operator+(const ZelMathVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  ZelMathVector operator-(const ZelMathVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  ZelMathVector operator-() const { return {-x, -y, -z}; }
  ZelMathVector operator*(double s) const { return {x * s, y * s, z * s}; }
  friend ZelMathVector operator*(double s, const ZelMathVector& v) { return v * s; }
  ZelMathVector operator/(double s) const { return {x / s, y / s, z / s}; }
  bool operator==(const ZelMathVector&) const = default;
};
