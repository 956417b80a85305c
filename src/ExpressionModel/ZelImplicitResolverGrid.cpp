#include "ZelImplicitResolverGrid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "PolyBodyHelpers.h"
#include "PolyBodyHelpersGrid.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"

namespace {
// The largest distance from a point of the grid's frame to the box.
double ReachOver(const SF::ScalarGrid& iGrid, const ZelMathBox& iBox) {
  const ZelMathBox frame = SF::PolyBodyHelpers::BoxFromGrid(iGrid);
  if (frame.IsEmpty() || iBox.IsEmpty()) return 0.0;
  double squared = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double below = std::max(0.0, iBox.Low()[k] - frame.Low()[k]);
    const double above = std::max(0.0, frame.High()[k] - iBox.High()[k]);
    squared += std::max(below, above) * std::max(below, above);
  }
  return std::sqrt(squared);
}
}  // namespace

ZelImplicitResolverGrid::ZelImplicitResolverGrid(ZelSoftwareConfiguration* iConfig, ZelGeoImplicitSurface* iSurface,
                                                 std::shared_ptr<SF::SFDomain> iDomain)
    : ZelImplicitResolver(iConfig, iSurface, std::move(iDomain)) {}

ZelImplicitResolverGrid::~ZelImplicitResolverGrid() {
  _threadPool.reset();
  _ssvgNodes.clear();
}

SF::ResourceToSF* ZelImplicitResolverGrid::GetBarGraphFromExpressionId(const std::string& iId,
                                                                       const SF::SFDomain* iDomain) {
  return ZelImplicitResolver::GetBarGraphFromExpressionId(iId, iDomain);
}

SF::ResourceToSF* ZelImplicitResolverGrid::GetPolyBodyToSFFromExpressionId(const std::string& iId,
                                                                           const SF::SFDomain* iDomain,
                                                                           SF::ResolutionMode) {
  ZelINoxObject* noxObject = nullptr;
  if (ZelFailed(LookUpObject(__func__, iId, noxObject))) return nullptr;
  if (!noxObject) {
    SF::PolyBodyToSFGrid* placeholder = nullptr;
    try {
      placeholder = new SF::PolyBodyToSFGrid();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return Wrap(placeholder, nullptr);
  }
  nox::SharedPtr<ZelPolyBody> polyBody = PolyBodyOfObject(__func__, ZEL_FILE_STEM, __LINE__, *noxObject);
  if (!polyBody) return nullptr;
  auto* body = static_cast<ZelBody*>(noxObject);
  const SF::ScalarGrid* renderGrid = SF::GetDomainGrid(iDomain);
  ZEL_DIAG_RETURN_IF_NULL(renderGrid, nullptr);
  const ZelTolerance* toleranceOfBody = nullptr;
  ZelMathBox box;
  if (!InflatedBox(__func__, ZEL_FILE_STEM, __LINE__, *body, toleranceOfBody, box)) return nullptr;
  const ZelTolerance& tolerance = *toleranceOfBody;
  double halfDiagonal = 0.0, voxelSize = 0.0;
  if (SF::PolyBodyHelpers::DataFromScalarGridHelper(iDomain, box, halfDiagonal, voxelSize) != 0) return nullptr;
  // Imported at the step of the render grid, with a band that reaches every point of it,
  // so that the field is as fine as the grid it is read on.
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> distance = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(
      polyBody.get(), _threadPool, voxelSize, ReachOver(*renderGrid, box) + 2.0 * voxelSize);
  if (!distance) return nullptr;
  SF::PolyBodyToSFGrid* rawBodyToSFGrid = nullptr;
  const HRESULT hr = SF::PolyBodyHelpersGrid::BuildPolyBodyToSFGrid(
      *renderGrid, distance, tolerance, rawBodyToSFGrid, _ssvgNodes, SF::ZelQxSFDiscretizationAccuracyLevel2);
  std::unique_ptr<SF::PolyBodyToSFGrid> bodyToSFGrid(rawBodyToSFGrid);
  if (ZelFailed(hr)) {
    ZEL_DIAG_FAILED(hr);
    _ssvgNodes.erase(distance);
    return nullptr;
  }
  if (!bodyToSFGrid) {
    ZEL_DIAG_NULL(bodyToSFGrid);
    _ssvgNodes.erase(distance);
    return nullptr;
  }
  bodyToSFGrid->SetPolyBody(polyBody.get());
  polyBody.reset();
  SF::ResourceToSF* node = Wrap(bodyToSFGrid.release(), static_cast<void*>(noxObject));
  // The built source is gone once wrapped: the table must name the node that reads the grid.
  if (node)
    _ssvgNodes[distance] = node;
  else
    _ssvgNodes.erase(distance);
  return node;
}
