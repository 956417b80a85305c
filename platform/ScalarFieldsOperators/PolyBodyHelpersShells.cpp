#include <algorithm>
#include <cmath>
#include <vector>
#include "PolyBodyHelpers.h"
#include "SFModelContext.h"
#include "SFNodes.h"
#include "SFSingularSet.h"
#include "ZelBVHTree.h"
#include "ZelMathTransformation.h"

namespace SF {

namespace {

// The axis line in model coordinates when only affine transforms stand above it.
bool AffineAxisLine(const SFSingularAxis& iAxis, ZelMathPoint& oOrigin, ZelMathVector& oDirection) {
  ZelMathTransformation map;  // identity
  for (const auto& t : iAxis.transformsAbove) {
    auto* affine = dynamic_cast<const SFAffineTransform*>(t.get());
    if (!affine) return false;
    map = map * affine->GetTransformation();
  }
  auto* c = dynamic_cast<const SFCylindricalTransform*>(iAxis.cylinder.get());
  if (!c) return false;
  oOrigin = map * c->GetOrigin();
  oDirection = map * c->GetAxis();
  return oDirection.Norm() > 0.0;
}

// The parameter range of the line p = o + t d inside the box (false when it misses it).
bool ClipLine(const ZelMathBox& iBox, const ZelMathPoint& o, const ZelMathVector& d, double& oT0, double& oT1) {
  double t0 = -std::numeric_limits<double>::infinity(), t1 = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const double lo = iBox.Low()[i], hi = iBox.High()[i];
    if (d[i] == 0.0) {
      if (o[i] < lo || o[i] > hi) return false;
      continue;
    }
    double a = (lo - o[i]) / d[i], b = (hi - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  oT0 = t0;
  oT1 = t1;
  return t0 <= t1;
}

bool LineMeetsCavity(const ZelMathBox& iBox, const ZelMathPoint& o, const ZelMathVector& d, double iRadius,
                     double iStep, const ZelBVHTree& iCavity) {
  const ZelMathVector u = d.Normalized();
  double t0 = 0.0, t1 = 0.0;
  if (!ClipLine(iBox, o, u, t0, t1)) return false;
  const double spacing = 0.25 * iStep;
  const size_t count = static_cast<size_t>(std::ceil((t1 - t0) / spacing)) + 1;
  std::vector<ZelMathPoint> points(count);
  for (size_t k = 0; k < count; ++k) points[k] = o + u * std::min(t1, t0 + static_cast<double>(k) * spacing);
  std::vector<float> distances(count);
  iCavity.Distances(points.data(), count, distances.data());
  return std::any_of(distances.begin(), distances.end(), [&](float v) { return v < iRadius; });
}

// Grid nodes inside the tube field and inside the cavity.
HRESULT TubeMeetsCavity(const SFModelContext& iContext, const SFSingularAxis& iAxis, const ScalarGrid& iGrid,
                        const ZelBVHTree& iCavity, const ZelTolerance& iTolerance, bool& oMeets) {
  oMeets = false;
  std::shared_ptr<SFDagNode> tube;
  if (HRESULT hr = BuildSingularSetField({iAxis}, iContext.GetStep(), tube); hr < 0) return hr;
  const int nx = iGrid.GetNx(), ny = iGrid.GetNy(), nz = iGrid.GetNz();
  std::vector<double> coords;
  std::vector<double> values(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  for (int k = 0; k < nz && !oMeets; ++k) {
    coords.clear();
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const ZelMathPoint p = iGrid.GetPoint(i, j, k);
        coords.insert(coords.end(), {p.x, p.y, p.z});
      }
    const int count = nx * ny;
    HRESULT hr = PolyBodyHelpers::ComputeScalarsFromDAG(nullptr, iTolerance, iGrid, iContext.GetSFSWContext(), tube,
                                                        count, coords.data(), values.size() * sizeof(double),
                                                        values.data());
    if (hr < 0) return E_FAIL;
    for (int n = 0; n < count && !oMeets; ++n) {
      if (!(values[static_cast<size_t>(n)] <= 0.0)) continue;
      const ZelMathPoint p(coords[3 * static_cast<size_t>(n)], coords[3 * static_cast<size_t>(n) + 1],
                           coords[3 * static_cast<size_t>(n) + 2]);
      if (iCavity.Distance(p) <= 0.0) oMeets = true;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT PolyBodyHelpers::IsSingularityClashingWithCavity(const SFModelContext& iModelContext,
                                                         const std::shared_ptr<SFDagNode>& iRoot,
                                                         const ScalarGrid& iGrid, const ZelBVHTree* iCavityTree,
                                                         const ZelTolerance& iTolerance,
                                                         ZelPolyBodySimpleClashOper::ClashStatus& oStatus) {
  if (!iRoot) {
    ZEL_DIAG_NULL(iRoot);
    return E_INVALIDARG;
  }
  if (!iCavityTree) {
    ZEL_DIAG_NULL(iCavityTree);
    return E_INVALIDARG;
  }
  const double step = iModelContext.GetStep();
  if (!(step > 0.0) || !std::isfinite(step) || iGrid.GetPointCount() == 0) {
    ZEL_DIAG_NOT_SATISFIED(step > 0.0 && iGrid.GetPointCount() > 0);
    return E_INVALIDARG;
  }
  SFDagNodeSet visited;
  std::vector<SFSingularAxis> axes;
  CollectSingularAxes(iRoot, visited, axes);
  const ZelMathBox box = BoxFromGrid(iGrid);
  const double radius = kSingularTubeRadiusInSteps * step;
  bool clash = false;
  for (const SFSingularAxis& axis : axes) {
    ZelMathPoint origin;
    ZelMathVector direction;
    if (AffineAxisLine(axis, origin, direction)) {
      clash = LineMeetsCavity(box, origin, direction, radius, step, *iCavityTree);
    } else if (HRESULT hr = TubeMeetsCavity(iModelContext, axis, iGrid, *iCavityTree, iTolerance, clash); hr < 0) {
      return hr;
    }
    if (clash) break;
  }
  oStatus = clash ? ZelPolyBodySimpleClashOper::Clash : ZelPolyBodySimpleClashOper::NoClash;
  return S_OK;
}

HRESULT PolyBodyHelpers::OpenAtGridBorder(const ScalarGrid& iGrid, ZelIPolyMesh& ioMesh) {
  if (iGrid.GetPointCount() == 0) {
    ZEL_DIAG_NOT_SATISFIED(iGrid.GetPointCount() > 0);
    return E_INVALIDARG;
  }
  const ZelMathBox box = BoxFromGrid(iGrid);
  const double margin = 0.25 * iGrid.GetStep();
  const std::vector<ZelMathPoint>& points = ioMesh.GetPoints();
  // Side of the point beyond the grid on each axis: -1 below, 1 above, 0 within.
  auto side = [&](const ZelMathPoint& p, int axis) {
    if (p[axis] < box.Low()[axis] - margin) return -1;
    if (p[axis] > box.High()[axis] + margin) return 1;
    return 0;
  };
  std::vector<ZelIPolyMesh::Triangle> kept;
  kept.reserve(ioMesh.GetTriangles().size());
  for (const auto& t : ioMesh.GetTriangles()) {
    bool cap = false;
    for (int axis = 0; axis < 3 && !cap; ++axis) {
      const int s = side(points[static_cast<size_t>(t[0])], axis);
      cap = s != 0 && side(points[static_cast<size_t>(t[1])], axis) == s &&
            side(points[static_cast<size_t>(t[2])], axis) == s;
    }
    if (!cap) kept.push_back(t);
  }
  if (kept.size() == ioMesh.GetTriangles().size()) return S_OK;
  std::vector<int> index(points.size(), -1);
  std::vector<ZelMathPoint> used;
  for (auto& t : kept)
    for (int& v : t) {
      int& slot = index[static_cast<size_t>(v)];
      if (slot < 0) {
        slot = static_cast<int>(used.size());
        used.push_back(points[static_cast<size_t>(v)]);
      }
      v = slot;
    }
  ioMesh.SetGeometry(std::move(used), std::move(kept));
  return S_OK;
}

SFModelContext PolyBodyHelpers::ModelContextFromScalarGrid(const ScalarGrid& iGrid) {
  return SFModelContext(BoxFromGrid(iGrid), iGrid.GetPointCount() > 0 ? iGrid.GetStep() : -1.0, SFSWContext());
}

}  // namespace SF
