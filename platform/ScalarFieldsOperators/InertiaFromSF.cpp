#include "InertiaFromSF.h"

#include <algorithm>
#include <cmath>

#include <string>

#include "ScalarGrid.h"
#include "ZelDiagnostics.h"

HRESULT InertiaFromSF::Run(const SF::ScalarGrid& iGrid, const Bound& iBound) {
  if (!iGrid.HasFrame() || !iGrid.HasValues()) return E_INVALIDARG;
  const double h = iGrid.GetStep();
  const int nx = iGrid.GetNx(), ny = iGrid.GetNy(), nz = iGrid.GetNz();
  if (!_hasReference) {
    _reference = iGrid.GetPoint(0, 0, 0) + ZelMathVector{0.5 * h * (nx - 1), 0.5 * h * (ny - 1), 0.5 * h * (nz - 1)};
    _hasReference = true;
  }
  const double cell = h * h * h;
  // Second moment of a full cube of side h about its own centre, per axis.
  const double cubeSecond = cell * h * h / 12.0;
  double m0 = 0.0, m1[3] = {0.0, 0.0, 0.0}, m2[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      // Row sums first, to keep the long accumulations accurate.
      double r0 = 0.0, r1[3] = {0.0, 0.0, 0.0}, r2[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
      for (int i = 0; i < nx; ++i) {
        double v = iGrid.GetValue(i, j, k);
        const ZelMathPoint p = iGrid.GetPoint(i, j, k);
        if (std::isnan(v)) {
          // A field without a value inside the bound is no body: it must not count empty.
          if (iBound && iBound(p) > 0.0) continue;
          ZEL_DIAG_ERROR("the field has no value (not a number) at (" + std::to_string(p.x) + ", " +
                         std::to_string(p.y) + ", " + std::to_string(p.z) + ")");
          return E_FAIL;
        }
        if (iBound) v = std::max(v, iBound(p));
        const double o = std::clamp(0.5 - v / h, 0.0, 1.0);
        if (!(o > 0.0)) continue;
        const double d[3] = {p.x - _reference.x, p.y - _reference.y, p.z - _reference.z};
        r0 += o;
        for (int a = 0; a < 3; ++a) {
          r1[a] += o * d[a];
          for (int b = a; b < 3; ++b) r2[a][b] += o * d[a] * d[b];
        }
      }
      m0 += r0;
      for (int a = 0; a < 3; ++a) {
        m1[a] += r1[a];
        for (int b = a; b < 3; ++b) m2[a][b] += r2[a][b];
      }
    }
  }
  // Each occupied cell counts its own extent in the second moment (fraction o of it).
  bool finite = std::isfinite(m0);
  for (int a = 0; a < 3; ++a) {
    finite = finite && std::isfinite(m1[a]);
    for (int b = a; b < 3; ++b) finite = finite && std::isfinite(m2[a][b]);
  }
  if (!finite) return E_INVALIDARG;
  _m0 += m0 * cell;
  for (int a = 0; a < 3; ++a) {
    _m1[a] += m1[a] * cell;
    for (int b = a; b < 3; ++b) _m2[a][b] += m2[a][b] * cell + (a == b ? m0 * cubeSecond : 0.0);
  }
  ++_gridCount;
  return S_OK;
}

HRESULT InertiaFromSF::Compute() {
  _volume = 0.0;
  _center = ZelMathPoint();
  _inertia = ZelMathMatrix3x3();
  if (!std::isfinite(_m0)) return E_FAIL;
  if (!(_m0 > 0.0)) return 1;
  const double c[3] = {_m1[0] / _m0, _m1[1] / _m0, _m1[2] / _m0};
  double C[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) C[a][b] = C[b][a] = _m2[a][b] - _m0 * c[a] * c[b];
  const double trace = C[0][0] + C[1][1] + C[2][2];
  ZelMathMatrix3x3 inertia;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) inertia(a, b) = (a == b ? trace : 0.0) - C[a][b];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      if (!std::isfinite(inertia(a, b))) return E_FAIL;
  _volume = _m0;
  _center = ZelMathPoint(_reference.x + c[0], _reference.y + c[1], _reference.z + c[2]);
  _inertia = inertia;
  return S_OK;
}
