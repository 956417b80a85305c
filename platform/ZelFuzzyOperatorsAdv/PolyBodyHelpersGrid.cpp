#include "PolyBodyHelpersGrid.h"
#include <cmath>
#include <new>
#include "ScalarGridFloatVec.h"
#include "ScalarGridSSVG.h"
#include "SemiSparseVoxelGridVDB.h"
#include "ZelPolyMeshSimplifier.h"
#include "ZelVDBIsoSurface.h"

namespace SF {

std::shared_ptr<qeo::geometry::ThreadPoolBase> PolyBodyHelpersGrid::createThreadPool() {
  try {
    return std::make_shared<qeo::geometry::ThreadPoolBase>(0);
  } catch (const std::exception&) {
    return {};
  }
}

HRESULT PolyBodyHelpersGrid::ResizeGridScalarField(ScalarGrid& ioGrid,
                                                   std::shared_ptr<qeo::geometry::ThreadPoolBase> iPool) {
  auto* grid = dynamic_cast<ScalarGridSSVG*>(&ioGrid);
  if (!grid) {
    ZEL_DIAG_ERROR("the grid is not a semi-sparse grid");
    return E_INVALIDARG;
  }
  if (!grid->HasFrame()) {
    ZEL_DIAG_NOT_SATISFIED(grid->HasFrame());
    return E_INVALIDARG;
  }
  if (grid->GetPointCount() > kMaxPointCount) {
    ZEL_DIAG_ERROR("grid of " + std::to_string(grid->GetPointCount()) + " points refused");
    return E_OUTOFMEMORY;
  }
  try {
    grid->SetStorage(std::make_shared<qeo::geometry::SemiSparseVoxelGrid>(grid->GetStep(), grid->GetOrigin(),
                                                                           ScalarGrid::kFarValue),
                     std::move(iPool));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT PolyBodyHelpersGrid::MeshFromFromScalarGrid(ZelSoftwareConfiguration*, const ZelTolerance&,
                                                    double iIsoValue, ScalarGrid& ioGrid, ZelIPolyMesh& oMesh,
                                                    double iDecimationTolerance, ZelPolyMeshCheckReport* oReport) {
  if (!ioGrid.HasValues()) {
    ZEL_DIAG_ERROR("the grid has no values for its frame");
    return E_INVALIDARG;
  }
  if (!(std::abs(iIsoValue) < 0.5 * ScalarGrid::kFarValue) || std::isnan(iDecimationTolerance)) {
    ZEL_DIAG_ERROR("iso value or decimation tolerance out of range");
    return E_INVALIDARG;
  }
  const float iso = static_cast<float>(iIsoValue);
  const bool decimate = iDecimationTolerance > 0.0;
  ZelPolyMeshCheckReport* report = decimate ? nullptr : oReport;
  HRESULT hr = E_INVALIDARG;
  if (auto* sparse = dynamic_cast<ScalarGridSSVG*>(&ioGrid)) {
    if (sparse->IsPruned() && sparse->GetPruningIsoValue() != iso) {
      ZEL_DIAG_ERROR("the grid was pruned for the iso value " + std::to_string(sparse->GetPruningIsoValue()));
      return E_INVALIDARG;
    }
    hr = qeo::geometry::MeshLatticeGrid(*sparse->GetVoxels()->GetImpl().grid, sparse->GetCounts(), iso,
                                        sparse->GetThreadPool().get(), oMesh, report);
  } else if (auto* dense = dynamic_cast<ScalarGridFloatVec*>(&ioGrid)) {
    hr = qeo::geometry::MeshDenseLattice(dense->Values().data(), dense->GetCounts(), dense->GetStep(),
                                         dense->GetOrigin(), iso, ScalarGrid::kFarValue, nullptr, oMesh, report);
  } else {
    ZEL_DIAG_ERROR("unknown grid kind");
  }
  if (ZelFailed(hr)) return hr;
  if (decimate && oMesh.GetTriangleCount() > 0) {
    hr = ZelPolyMeshSimplifier::Run(oMesh, iDecimationTolerance);
    if (ZelFailed(hr)) return hr;
  }
  if (decimate && oReport) return ZelPolyMeshChecker::Run(oMesh, *oReport);
  return S_OK;
}

}  // namespace SF
