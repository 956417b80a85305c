#include "PolyBodyHelpersGrid.h"
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "ScalarGridFloatVec.h"
#include "ScalarGridSSVG.h"
#include "SemiSparseVoxelGridVDB.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelPolyMeshSimplifier.h"
#include "ZelPolyRanks.h"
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

namespace {

// The tiled road of a sparse grid: the surface meshed and decimated tile by tile, then its
// seams, its points in single precision until the mesh is set; the report from the
// construction (the mesher's surface is closed and manifold, and the decimation keeps it
// so). S_FALSE, with oMesh untouched, when the mesher cannot hand the surface over by
// tiles (the caller meshes it whole).
HRESULT MeshAndDecimateByTiles(ScalarGridSSVG& ioGrid, float iIso, double iTolerance, ZelIPolyMesh& oMesh,
                               ZelPolyMeshCheckReport* oReport) {
  const qeo::geometry::ThreadPoolBase* pool = ioGrid.GetThreadPool().get();
  qeo::geometry::LatticeSurfaceByTiles surface;
  auto decimate = [iTolerance](qeo::geometry::LatticeSurfaceTile& ioTile) {
    return ZelPolyMeshSimplifier::DecimateTile(ioTile.points, ioTile.locked, ioTile.triangles, ioTile.bounds,
                                               iTolerance);
  };
  HRESULT hr = qeo::geometry::MeshLatticeGridByTiles(*ioGrid.GetVoxels()->GetImpl().grid, ioGrid.GetCounts(), iIso,
                                                     pool, decimate, surface);
  if (hr != S_OK) return hr;
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  try {
    qeo::geometry::ExecuteIn(pool, [&] {
      if (!surface.triangles.empty())
        hr = ZelPolyMeshSimplifier::DecimateSeams(surface.points, surface.triangles, surface.bounds, surface.pending,
                                                  surface.tileLow, surface.tileSide, iTolerance);
      if (ZelFailed(hr)) return;
      surface.bounds = {};
      surface.pending = {};
      // The points the seams left in use, in their order, in double precision.
      const size_t pointCount = surface.points.size();
      std::vector<int> number;
      ZelFillLarge(number, pointCount, -1);
      tbb::parallel_for(tbb::blocked_range<size_t>(0, surface.triangles.size(), 65536),
                        [&](const tbb::blocked_range<size_t>& r) {
                          for (size_t t = r.begin(); t != r.end(); ++t)
                            for (int v : surface.triangles[t])
                              std::atomic_ref<int>(number[static_cast<size_t>(v)]).store(0, std::memory_order_relaxed);
                        });
      ZelPolyRanks::ForKept(
          pointCount, [&](size_t v) { return number[v] == 0; }, [&](size_t n) { ZelResizeLarge(points, n); },
          [&](size_t v, size_t rank) {
            const std::array<float, 3>& p = surface.points[v];
            points[rank] = ZelMathPoint(p[0], p[1], p[2]);
            number[v] = static_cast<int>(rank);
          });
      surface.points = {};
      triangles.swap(surface.triangles);
      tbb::parallel_for(tbb::blocked_range<size_t>(0, triangles.size(), 65536), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t t = r.begin(); t != r.end(); ++t)
          for (int& v : triangles[t]) v = number[static_cast<size_t>(v)];
      });
    });
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_ERROR("out of memory while decimating the seams");
    return E_OUTOFMEMORY;
  }
  if (ZelFailed(hr)) return hr;
  const int vertexCount = static_cast<int>(points.size()), triangleCount = static_cast<int>(triangles.size());
  oMesh.SetGeometry(std::move(points), std::move(triangles));
  if (oReport) *oReport = qeo::geometry::ClosedSurfaceReport(vertexCount, triangleCount);
  return S_OK;
}

}  // namespace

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
    if (decimate) {
      hr = MeshAndDecimateByTiles(*sparse, iso, iDecimationTolerance, oMesh, oReport);
      if (hr != S_FALSE) return hr;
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
