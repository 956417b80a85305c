#pragma once
// Independent answers for the periodic surfaces: their published nodal formulas written
// again, the zero crossings of a formula on a fine grid, and the nearest point of the
// zero set through the platform's KD-tree.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include "Zel3DPointSetKDTree.h"
#include "ZelMathPoint.h"
#include "ZelTPMSType.h"

namespace surfref {

using Formula = std::function<double(double, double, double)>;

// The published nodal approximations, written here again; w is the periodicity.
inline Formula SurfaceFormula(ZelTPMSType iType, double w) {
  switch (iType) {
    case ZelTPMSTypeGyroid:
      return [w](double x, double y, double z) {
        return std::sin(w * x) * std::cos(w * y) + std::sin(w * y) * std::cos(w * z) + std::sin(w * z) * std::cos(w * x);
      };
    case ZelTPMSTypeNeovius:
      return [w](double x, double y, double z) {
        const double a = std::cos(w * x), b = std::cos(w * y), c = std::cos(w * z);
        return 3 * (a + b + c) + 4 * a * b * c;
      };
    case ZelTPMSTypeLidinoid:
      return [w](double x, double y, double z) {
        const double X = w * x, Y = w * y, Z = w * z;
        return 0.5 * (std::sin(2 * X) * std::cos(Y) * std::sin(Z) + std::sin(2 * Y) * std::cos(Z) * std::sin(X) +
                      std::sin(2 * Z) * std::cos(X) * std::sin(Y)) -
               0.5 * (std::cos(2 * X) * std::cos(2 * Y) + std::cos(2 * Y) * std::cos(2 * Z) + std::cos(2 * Z) * std::cos(2 * X)) +
               0.15;
      };
    case ZelTPMSTypeIWP:
      return [w](double x, double y, double z) {
        const double X = w * x, Y = w * y, Z = w * z;
        return 2 * (std::cos(X) * std::cos(Y) + std::cos(Y) * std::cos(Z) + std::cos(Z) * std::cos(X)) -
               (std::cos(2 * X) + std::cos(2 * Y) + std::cos(2 * Z));
      };
    case ZelTPMSTypeFisherKochS:
      return [w](double x, double y, double z) {
        const double X = w * x, Y = w * y, Z = w * z;
        return std::cos(2 * X) * std::sin(Y) * std::cos(Z) + std::cos(2 * Y) * std::sin(Z) * std::cos(X) +
               std::cos(2 * Z) * std::sin(X) * std::cos(Y);
      };
    case ZelTPMSTypeDiamond:
      return [w](double x, double y, double z) {
        const double X = w * x, Y = w * y, Z = w * z;
        return std::cos(X) * std::cos(Y) * std::cos(Z) + std::sin(X) * std::sin(Y) * std::cos(Z) +
               std::sin(X) * std::cos(Y) * std::sin(Z) + std::cos(X) * std::sin(Y) * std::sin(Z);
      };
    default:
      return [w](double x, double y, double z) { return std::cos(w * x) + std::cos(w * y) + std::cos(w * z); };
  }
}

// Zero crossings of f on the grid edges of spacing h over [lo, hi]^3, each bisected
// to the surface.
inline void Crossings(const Formula& f, const double lo[3], double iSide, double h, std::vector<ZelMathPoint>& oPoints) {
  const int side = static_cast<int>(std::ceil(iSide / h));
  const int n[3] = {side, side, side};
  std::vector<double> v(static_cast<size_t>(n[0] + 1) * (n[1] + 1) * (n[2] + 1));
  auto at = [&](int i, int j, int k) -> double& { return v[(static_cast<size_t>(k) * (n[1] + 1) + j) * (n[0] + 1) + i]; };
  for (int k = 0; k <= n[2]; ++k)
    for (int j = 0; j <= n[1]; ++j)
      for (int i = 0; i <= n[0]; ++i) at(i, j, k) = f(lo[0] + i * h, lo[1] + j * h, lo[2] + k * h);
  for (int k = 0; k <= n[2]; ++k)
    for (int j = 0; j <= n[1]; ++j)
      for (int i = 0; i <= n[0]; ++i)
        for (int axis = 0; axis < 3; ++axis) {
          const int d[3] = {axis == 0, axis == 1, axis == 2};
          if (i + d[0] > n[0] || j + d[1] > n[1] || k + d[2] > n[2]) continue;
          double fa = at(i, j, k), fb = at(i + d[0], j + d[1], k + d[2]);
          if ((fa < 0) == (fb < 0)) continue;
          double a = 0.0, b = h;
          for (int it = 0; it < 40; ++it) {
            const double m = 0.5 * (a + b);
            const double fm = f(lo[0] + i * h + d[0] * m, lo[1] + j * h + d[1] * m, lo[2] + k * h + d[2] * m);
            if ((fm < 0) == (fa < 0)) { a = m; fa = fm; } else { b = m; }
          }
          const double m = 0.5 * (a + b);
          oPoints.emplace_back(lo[0] + i * h + d[0] * m, lo[1] + j * h + d[1] * m, lo[2] + k * h + d[2] * m);
        }
}

// Nearest points of the zero set of a formula over a cell grown by a margin.
class NearestPoint {
 public:
  NearestPoint(Formula f, double L, double iMargin) : _f(std::move(f)), _h(L / 80) {
    const double lo[3] = {-iMargin, -iMargin, -iMargin};
    Crossings(_f, lo, L + 2 * iMargin, _h, _points);
    _tree = std::make_unique<Zel3DPointSetKDTree>(_points.data(), _points.size());
  }
  const std::vector<ZelMathPoint>& Samples() const { return _points; }
  double Spacing() const { return _h; }

  // The distance from p to the nearest zero crossing, and that crossing: at least the
  // distance to the zero set, at most about a spacing more.
  double SampleDistance(const ZelMathPoint& p, ZelMathPoint& oSample) const {
    size_t index = 0;
    double d2 = 0.0;
    if (!_tree->FindNearest(p, index, d2)) return NAN;
    oSample = _points[index];
    return std::sqrt(d2);
  }

  // The distance from p to the zero set near the crossing q0, found without gradients
  // of the distance: over the plane through q0 normal to grad f, the zero set is a
  // height (the root of f along the normal, bisected), and a pattern search of shrinking
  // 3 x 3 stencils finds the height's point nearest to p.
  double LocalDistance(const ZelMathPoint& p, const ZelMathPoint& q0) const {
    const double e = 1e-6 * _h;
    const ZelMathVector n = ZelMathVector(_f(q0.x + e, q0.y, q0.z) - _f(q0.x - e, q0.y, q0.z),
                                          _f(q0.x, q0.y + e, q0.z) - _f(q0.x, q0.y - e, q0.z),
                                          _f(q0.x, q0.y, q0.z + e) - _f(q0.x, q0.y, q0.z - e))
                                .Normalized();
    const ZelMathVector a = std::fabs(n.x) < 0.6 ? ZelMathVector(1, 0, 0) : ZelMathVector(0, 1, 0);
    const ZelMathVector e1 = (a - n * a.Dot(n)).Normalized(), e2 = n.Cross(e1);
    auto at = [&](const ZelMathPoint& b, double s) { const ZelMathPoint q = b + n * s; return _f(q.x, q.y, q.z); };
    auto height = [&](double u, double v, ZelMathPoint& oQ) {
      const ZelMathPoint b = q0 + e1 * u + e2 * v;
      double lo = -1.5 * _h, hi = 1.5 * _h;
      const double flo = at(b, lo);
      if ((flo < 0) == (at(b, hi) < 0)) return false;
      for (int it = 0; it < 26; ++it) {
        const double m = 0.5 * (lo + hi);
        ((at(b, m) < 0) == (flo < 0) ? lo : hi) = m;
      }
      oQ = b + n * (0.5 * (lo + hi));
      return true;
    };
    double best = p.DistanceTo(q0), cu = 0.0, cv = 0.0;
    int rounds = 0;
    for (double step = 0.5 * _h; step > 4e-3 * _h && rounds < 100; step *= 0.5, ++rounds) {
      double bu = cu, bv = cv;
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
          ZelMathPoint q;
          if ((i || j) && height(cu + i * step, cv + j * step, q) && p.DistanceTo(q) < best) {
            best = p.DistanceTo(q);
            bu = cu + i * step;
            bv = cv + j * step;
          }
        }
      if (bu != cu || bv != cv) step *= 2.0;  // moved: search again at this size
      cu = bu;
      cv = bv;
    }
    return best;
  }

  // The distance from p to the zero set: finer crossings around the samples that may lie
  // near the nearest point (within a spacing of the nearest sample's distance), one per
  // patch, so that two sheets at nearly the same distance are both refined.
  double Distance(const ZelMathPoint& p) const {
    size_t index = 0;
    double d2 = 0.0;
    if (!_tree->FindNearest(p, index, d2)) return NAN;
    // Nearest first, one centre per patch of samples two spacings wide.
    const double reach = std::sqrt(d2) + _h;
    std::vector<std::pair<double, size_t>> near;
    for (size_t q = 0; q < _points.size(); ++q)
      if (const double d = p.DistanceTo(_points[q]); d <= reach) near.emplace_back(d, q);
    std::sort(near.begin(), near.end());
    std::vector<ZelMathPoint> centres;
    for (const auto& [d, q] : near) {
      bool covered = false;
      for (const ZelMathPoint& c : centres) covered = covered || c.DistanceTo(_points[q]) < 2 * _h;
      if (!covered) centres.push_back(_points[q]);
    }
    double best = std::sqrt(d2);
    for (ZelMathPoint centre : centres) {
      for (double half : {2.0 * _h, _h / 3}) {
        const double lo[3] = {centre.x - half, centre.y - half, centre.z - half};
        std::vector<ZelMathPoint> fine;
        Crossings(_f, lo, 2 * half, half / 12, fine);
        double local = 1e300;
        for (const ZelMathPoint& q : fine) {
          const double d = p.DistanceTo(q);
          if (d < local) {
            local = d;
            centre = q;
          }
        }
        best = std::min(best, local);
      }
    }
    return best;
  }

 private:
  Formula _f;
  double _h;
  std::vector<ZelMathPoint> _points;
  std::unique_ptr<Zel3DPointSetKDTree> _tree;
};

}  // namespace surfref
