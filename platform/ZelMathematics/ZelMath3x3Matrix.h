#pragma once
// A 3x3 matrix whose default is the identity, with the rotation constructor.
#include "ZelMathMatrix3x3.h"
#include "ZelMathTransformation.h"

class ZelMath3x3Matrix : public ZelMathMatrix3x3 {
 public:
  ZelMath3x3Matrix() : ZelMathMatrix3x3(ZelMathMatrix3x3::Identity()) {}
  ZelMath3x3Matrix(const ZelMathMatrix3x3& iMatrix) : ZelMathMatrix3x3(iMatrix) {}
  // Right-handed rotation by iAngle (radians) about iAxis, which is normalised first (it
  // may have any length); a zero axis gives the identity.
  ZelMath3x3Matrix(const ZelMathVector& iAxis, double iAngle)
      : ZelMathMatrix3x3(iAxis.Norm() > 0.0 ? ZelMathTransformation::Rotation(iAxis, iAngle).GetMatrix()
                                            : ZelMathMatrix3x3::Identity()) {}
};
