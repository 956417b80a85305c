#pragma once
// Mass properties of the matter that rendered scalar grids describe (negative inside,
// density 1).
//
// Each grid point stands for the cube of side h (the grid step) centred on it; its
// occupancy is clamp(0.5 - v / h, 0, 1), exact for a signed distance to a plane and a
// close estimate for smooth fields. Run adds the zeroth, first and second moments of one
// grid; Compute turns the totals of all grids into the volume, the centre of inertia and
// the inertia matrix about that centre. Grids may have different frames and steps.
#include <cstdint>
#include <functional>

#include "ZelDiagnostics.h"
#include "ZelMathMatrix3x3.h"
#include "ZelMathPoint.h"

namespace SF {
class ScalarGrid;
}

class InertiaFromSF {
 public:
  // Optional bound of the integrated matter: a signed distance (negative inside) at a
  // point. The integrated field is max(grid value, bound), the intersection of the two.
  using Bound = std::function<double(const ZelMathPoint&)>;

  InertiaFromSF() = default;

  // Adds the moments of one grid. iBound, when set, clips the matter (see Bound).
  // 0 on success; E_INVALIDARG for a grid without a frame or without values, or a
  // moment that is not finite; E_FAIL, with a console line, for a value that is not a
  // number where the bound (or, without one, the grid) holds matter. Nothing is added
  // on failure.
  HRESULT Run(const SF::ScalarGrid& iGrid, const Bound& iBound = Bound());

  // Totals of every grid added so far. 0 on success; 1 when no matter was integrated
  // (volume, centre and matrix are then zero); E_FAIL when a total is not finite.
  HRESULT Compute();

  // Results of the last Compute (zero before).
  double GetVolume() const { return _volume; }
  const ZelMathPoint& GetCenterOfInertia() const { return _center; }
  // Inertia about the centre of inertia: Ixx = integral of y^2 + z^2, Ixy = -integral of xy...
  const ZelMathMatrix3x3& GetInertiaMatrix() const { return _inertia; }
  // Number of grids Run accepted.
  int GetGridCount() const { return _gridCount; }

 private:
  // Moments about _reference (the centre of the first grid), for precision.
  bool _hasReference = false;
  ZelMathPoint _reference;
  double _m0 = 0.0;
  double _m1[3] = {0.0, 0.0, 0.0};
  double _m2[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  int _gridCount = 0;

  double _volume = 0.0;
  ZelMathPoint _center;
  ZelMathMatrix3x3 _inertia;
};
