#pragma once
// Deviation of a point set from a polyhedral body held in a bounding-volume tree: per
// point, the exact distance to the body's surface, signed (negative inside) when the
// body's triangles close. Computed on all cores, in double precision.
//
//   TPointSet   the points: GetPointCount() and GetPoint(k) (Zel3DGridKDTree);
//   TKind       what is measured: Deviation_Surface, the distance to the surface;
//   TProcessor  the distance of one point: PointToTriangleDistanceProcessor.
#include <cmath>
#include <limits>
#include <vector>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include "NoxSharedPtr.h"
#include "ZelBVHTree.h"
#include "ZelMathTransformation.h"
#include "ZelPolyDeviationMap.h"
#include "ZelTolerance.h"

struct Deviation_Surface {};

// The exact distance from a point to the nearest triangle (or polyline) of the tree,
// signed when the triangles close. A distance below the rounding of the point's
// coordinates is 0: a point on the surface is on it, on neither side.
template <class TPointSet>
struct PointToTriangleDistanceProcessor {
  static double Compute(const ZelBVHTree& iTree, const ZelMathPoint& iPoint) {
    const double d = iTree.Distance(iPoint);
    const double rounding = 1.0e-12 * (1.0 + std::abs(iPoint.x) + std::abs(iPoint.y) + std::abs(iPoint.z));
    return std::abs(d) <= rounding ? 0.0 : d;
  }
};

template <class TPointSet, class TKind, class TProcessor>
class ZelPolyDeviation {
 public:
  explicit ZelPolyDeviation(const ZelTolerance& iTolerance) : _tolerance(iTolerance) {}

  // Borrows the point set and the tree until Reboot; iTransformation, when given, maps
  // the points before they are measured. 0; E_INVALIDARG (0x80070057) for a null point
  // set or tree.
  int Initialize(const TPointSet* iPoints, const ZelBVHTree* iTree, const ZelMathTransformation* iTransformation) {
    if (!iPoints || !iTree) return static_cast<int>(0x80070057u);
    _points = iPoints;
    _tree = iTree;
    _hasTransformation = iTransformation != nullptr;
    if (iTransformation) _transformation = *iTransformation;
    _map = nullptr;
    return 0;
  }
  // Measures every point (a transformation given here replaces the one of Initialize).
  // 0; E_FAIL (0x80004005) before Initialize.
  int Run(const ZelMathTransformation* iTransformation) {
    if (!_points || !_tree) return static_cast<int>(0x80004005u);
    if (iTransformation) {
      _hasTransformation = true;
      _transformation = *iTransformation;
    }
    std::vector<double> values(_points->GetPointCount(), std::numeric_limits<double>::quiet_NaN());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, values.size(), 2048), [&](const tbb::blocked_range<size_t>& iRange) {
      for (size_t k = iRange.begin(); k < iRange.end(); ++k) {
        ZelMathPoint p = _points->GetPoint(k);
        if (_hasTransformation) p = _transformation * p;
        values[k] = TProcessor::Compute(*_tree, p);
      }
    });
    _map = nox::SharedPtr<ZelPolyDeviationMap>::Adopt(new ZelPolyDeviationMap(std::move(values)));
    return 0;
  }
  // The map of the last run; null before.
  nox::SharedPtr<ZelPolyDeviationMap> GetDeviationMap() const { return _map; }
  // Forgets the inputs and the map.
  void Reboot() {
    _points = nullptr;
    _tree = nullptr;
    _map = nullptr;
    _hasTransformation = false;
  }
  const ZelTolerance& GetTolerance() const { return _tolerance; }

 private:
  const ZelTolerance& _tolerance;
  const TPointSet* _points = nullptr;
  const ZelBVHTree* _tree = nullptr;
  ZelMathTransformation _transformation;
  bool _hasTransformation = false;
  nox::SharedPtr<ZelPolyDeviationMap> _map;
};
