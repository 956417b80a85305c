#include <openvdb/tools/Interpolation.h>
#include <openvdb/tools/MeshToVolume.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "PolyBodyHelpersGrid.h"
#include "ResourceToSF.h"
#include "SFDistanceSources.h"
#include "SFSemiSparseGridSource.h"
#include "SemiSparseVoxelGridVDB.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"

namespace SF {

namespace {

// Triangles in the index space of a lattice, computed in double precision.
class IndexSpaceMesh {
 public:
  IndexSpaceMesh(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
                 const ZelMathPoint& iOrigin, double iStep)
      : _points(iPoints), _triangles(iTriangles), _origin(iOrigin), _step(iStep) {}
  size_t polygonCount() const { return _triangles.size(); }
  size_t pointCount() const { return _points.size(); }
  size_t vertexCount(size_t) const { return 3; }
  void getIndexSpacePoint(size_t n, size_t v, openvdb::Vec3d& pos) const {
    const ZelMathPoint& p = _points[static_cast<size_t>(_triangles[n][v])];
    pos = openvdb::Vec3d((p.x - _origin.x) / _step, (p.y - _origin.y) / _step, (p.z - _origin.z) / _step);
  }

 private:
  const std::vector<ZelMathPoint>& _points;
  const std::vector<std::array<int, 3>>& _triangles;
  ZelMathPoint _origin;
  double _step;
};

double BoxDistance(const ZelMathBox& iBox, const ZelMathPoint& p) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double lo = iBox.Low()[k], hi = iBox.High()[k], v = p[k];
    const double d = v < lo ? lo - v : (v > hi ? v - hi : 0.0);
    s += d * d;
  }
  return std::sqrt(s);
}

}  // namespace

SFSemiSparseGridSource::SFSemiSparseGridSource(std::shared_ptr<const qeo::geometry::SemiSparseVoxelGrid> iGrid)
    : _grid(std::move(iGrid)), _beyondBand(_grid->GetImpl().beyondBand) {
  const openvdb::FloatGrid& grid = *_grid->GetImpl().grid;
  const openvdb::CoordBBox box = grid.evalActiveVoxelBoundingBox();
  if (!box.empty()) {
    const openvdb::Vec3d lo = grid.indexToWorld(box.min().asVec3d());
    const openvdb::Vec3d hi = grid.indexToWorld(box.max().asVec3d());
    _activeBox = ZelMathBox(lo.x(), hi.x(), lo.y(), hi.y(), lo.z(), hi.z());
    // The band's last active points lie up to one step inside its width.
    _activeBox.Inflate(_grid->GetStep());
  }
}

// Beyond the band the grid holds the band's width only: the exact distance of the body
// when the grid keeps it, else a bound (the active box holds the body's box inflated by
// the band, so away from it the distance is at least the distance to that box plus the
// band).
double SFSemiSparseGridSource::Extend(const ZelMathPoint& iPoint, double iValue) const {
  const double band = _grid->GetBackground();
  const double reach = band - 0.5 * _grid->GetStep();
  if (_beyondBand && std::fabs(iValue) >= reach) return _beyondBand->Evaluate(iPoint);
  if (_activeBox.IsEmpty() || iValue < band) return iValue;
  return std::max(iValue, BoxDistance(_activeBox, iPoint) + band);
}

double SFSemiSparseGridSource::Evaluate(const ZelMathPoint& iPoint) const {
  const openvdb::FloatGrid& grid = *_grid->GetImpl().grid;
  openvdb::FloatGrid::ConstAccessor accessor = grid.getConstAccessor();
  const openvdb::Vec3d index = grid.worldToIndex(openvdb::Vec3d(iPoint.x, iPoint.y, iPoint.z));
  float value = 0.0f;
  openvdb::tools::BoxSampler::sample(accessor, index, value);
  return Extend(iPoint, value);
}

void SFSemiSparseGridSource::EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ,
                                           double* oValues) const {
  const openvdb::FloatGrid& grid = *_grid->GetImpl().grid;
  openvdb::FloatGrid::ConstAccessor accessor = grid.getConstAccessor();
  for (size_t i = 0; i < iCount; ++i) {
    const openvdb::Vec3d index = grid.worldToIndex(openvdb::Vec3d(iX[i], iY[i], iZ[i]));
    float value = 0.0f;
    openvdb::tools::BoxSampler::sample(accessor, index, value);
    oValues[i] = Extend(ZelMathPoint(iX[i], iY[i], iZ[i]), value);
  }
}

bool SFSemiSparseGridSource::EncloseBox(const double iLow[3], const double iHigh[3], double& oLow,
                                        double& oHigh) const {
  if (!_beyondBand || !_beyondBand->EncloseBox(iLow, iHigh, oLow, oHigh)) return false;
  // A trilinear value is a mean of distances at corners within sqrt(3) steps of the point.
  const double margin = 2.0 * _grid->GetStep();
  oLow -= margin;
  oHigh += margin;
  return true;
}

std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> PolyBodyHelpersGrid::ImportPolyBodyToSDF(
    ZelPolyBody* iBody, std::shared_ptr<qeo::geometry::ThreadPoolBase> iPool, double iVoxelSize,
    double iExteriorWidth, const std::vector<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>>& iEarlier) {
  if (!iBody) {
    ZEL_DIAG_NULL(iBody);
    return nullptr;
  }
  std::vector<ZelMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  iBody->GetMergedGeometry(points, triangles);
  ZelMathBox box;
  for (const ZelMathPoint& p : points) box.Add(p);
  SFWeldPoints(points, triangles, 1.0e-6 * box.Diagonal());
  if (triangles.empty()) {
    ZEL_DIAG_ERROR("the polyhedral body has no triangle");
    return nullptr;
  }
  const ZelMathVector size = box.Size();
  const double largest = std::max({size.x, size.y, size.z});
  const double step = iVoxelSize > 0.0 && std::isfinite(iVoxelSize) ? iVoxelSize : largest / 128.0;
  if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(largest)) {
    ZEL_DIAG_NOT_SATISFIED(step > 0.0 && std::isfinite(largest));
    return nullptr;
  }
  ZelPolyMeshCheckReport report;
  if (ZelFailed(ZelPolyMeshChecker::Run(triangles, static_cast<int>(points.size()), report))) return nullptr;
  const bool closed = report.IsClosed();

  double exterior = std::max(6.0, std::ceil(0.06 * largest / step) + 3.0);
  if (iExteriorWidth > 0.0 && std::isfinite(iExteriorWidth))
    exterior = std::max(exterior, std::ceil(iExteriorWidth / step));
  exterior = std::min(exterior, static_cast<double>(kMaxExteriorSteps));
  double spanned = 1.0;
  for (int k = 0; k < 3; ++k) spanned *= std::floor(size[k] / step) + 1.0;
  const ZelMathPoint origin = box.Low();
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> result;
  try {
    using Import = qeo::geometry::SemiSparseVoxelGrid::Impl::Import;
    auto import = std::make_shared<Import>(Import{points, triangles, step, exterior, closed});
    for (const auto& earlier : iEarlier)
      if (earlier && earlier->GetImpl().import && *earlier->GetImpl().import == *import) {
        result = std::make_shared<qeo::geometry::SemiSparseVoxelGrid>(step, origin, earlier->GetBackground());
        result->GetImpl().grid = earlier->GetImpl().grid->deepCopy();
        result->GetImpl().beyondBand = earlier->GetImpl().beyondBand;
        result->GetImpl().import = earlier->GetImpl().import;
        return result;
      }
    // Signed for a closed body, unsigned otherwise, as the grid.
    auto exact = std::make_shared<SFMeshDistanceSource>(points, triangles, std::vector<std::vector<ZelMathPoint>>(),
                                                        1.0e-6 * box.Diagonal());
    const bool keepsExact = !exact->IsEmpty() && exact->IsSigned() == closed;
    // An unsigned distance has no interior: its band is the same on both sides. With the
    // exact distance beyond the band, a read deeper than the band takes it anyway: the
    // interior needs only the voxels a read within the band interpolates (three steps
    // more cover them), and reads give what a filled interior gives.
    double interior = exterior;
    if (closed && spanned <= static_cast<double>(kMaxFilledPointCount))
      interior = keepsExact ? exterior + 3.0 : static_cast<double>(std::numeric_limits<float>::max());
    openvdb::FloatGrid::Ptr distance;
    const openvdb::FloatGrid::Ptr frame = qeo::geometry::MakeVDBGrid(step, origin, 0.0f);
    const IndexSpaceMesh mesh(points, triangles, origin, step);
    qeo::geometry::ExecuteIn(iPool.get(), [&] {
      distance = openvdb::tools::meshToVolume<openvdb::FloatGrid>(
          mesh, frame->transform(), static_cast<float>(exterior), static_cast<float>(interior),
          closed ? 0 : openvdb::tools::UNSIGNED_DISTANCE_FIELD);
    });
    if (!distance || distance->tree().activeVoxelCount() == 0) {
      ZEL_DIAG_ERROR("the distance of the polyhedral body could not be imported");
      return nullptr;
    }
    result = std::make_shared<qeo::geometry::SemiSparseVoxelGrid>(step, origin, distance->background());
    result->GetImpl().grid = distance;
    if (keepsExact) result->GetImpl().beyondBand = std::move(exact);
    result->GetImpl().import = std::move(import);
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_FAILED(E_OUTOFMEMORY);
    return nullptr;
  } catch (const std::exception& e) {
    ZEL_DIAG_ERROR(std::string("the distance import failed: ") + e.what());
    return nullptr;
  }
  return result;
}

HRESULT PolyBodyHelpersGrid::BuildPolyBodyToSFGrid(
    const ScalarGrid&, std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> iDistance, const ZelTolerance&,
    PolyBodyToSFGrid*& oSource,
    std::map<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>, const SFDagNode*>& ioGridToNode,
    ZelQxSFDiscretizationAccuracyLevel) {
  oSource = nullptr;
  if (!iDistance) {
    ZEL_DIAG_NULL(iDistance.get());
    return E_INVALIDARG;
  }
  try {
    auto source = std::make_unique<PolyBodyToSFGrid>();
    source->SetSource(std::make_shared<SFSemiSparseGridSource>(iDistance));
    source->SetDistanceGrid(iDistance);
    if (!iDistance->GetImpl().beyondBand) source->AddWarning(PolyBodyToSFGrid::kBoundBeyondBandWarning);
    ioGridToNode[iDistance] = source.get();
    oSource = source.release();
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_FAILED(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace SF
