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

// Trilinear reads of points that lie close together (index coordinates iIndex): the
// lattice values around them are copied once from the tree (a leaf's buffer, or one value
// for a region without a leaf), then each point interpolates as openvdb's BoxSampler does,
// with the same result. False, with nothing read, when the points span too many values.
bool SampleClose(openvdb::FloatGrid::ConstAccessor& ioAccessor, size_t iCount, const openvdb::Vec3d* iIndex,
                 float* oValues) {
  using LeafT = openvdb::FloatTree::LeafNodeType;
  constexpr int kMaxValues = 2048;
  constexpr int kChunk = 256;
  if (iCount == 0 || iCount > static_cast<size_t>(kChunk)) return iCount == 0;
  openvdb::Coord corner[kChunk];
  openvdb::Coord lo(std::numeric_limits<int>::max()), hi(std::numeric_limits<int>::min());
  for (size_t i = 0; i < iCount; ++i) {
    const openvdb::Vec3d& v = iIndex[i];
    if (!(std::fabs(v.x()) < 1.0e9 && std::fabs(v.y()) < 1.0e9 && std::fabs(v.z()) < 1.0e9)) return false;
    corner[i] = openvdb::Coord(static_cast<int>(std::floor(v.x())), static_cast<int>(std::floor(v.y())),
                               static_cast<int>(std::floor(v.z())));
    lo.minComponent(corner[i]);
    hi.maxComponent(corner[i]);
  }
  hi.offset(1);
  const int64_t n[3] = {int64_t(hi.x()) - lo.x() + 1, int64_t(hi.y()) - lo.y() + 1, int64_t(hi.z()) - lo.z() + 1};
  if (n[0] * n[1] * n[2] > kMaxValues) return false;
  float values[kMaxValues];
  auto at = [&](int i, int j, int k) {
    return static_cast<size_t>(((int64_t(i) - lo.x()) * n[1] + (int64_t(j) - lo.y())) * n[2] + (int64_t(k) - lo.z()));
  };
  bool uniform = true;
  float first = 0.0f;
  bool any = false;
  const int mask = ~static_cast<int>(LeafT::DIM - 1);
  for (int lx = lo.x() & mask; lx <= hi.x(); lx += LeafT::DIM)
    for (int ly = lo.y() & mask; ly <= hi.y(); ly += LeafT::DIM)
      for (int lz = lo.z() & mask; lz <= hi.z(); lz += LeafT::DIM) {
        const openvdb::Coord origin(lx, ly, lz);
        const int i0 = std::max(lx, lo.x()), i1 = std::min(lx + int(LeafT::DIM) - 1, hi.x());
        const int j0 = std::max(ly, lo.y()), j1 = std::min(ly + int(LeafT::DIM) - 1, hi.y());
        const int k0 = std::max(lz, lo.z()), k1 = std::min(lz + int(LeafT::DIM) - 1, hi.z());
        if (const LeafT* leaf = ioAccessor.probeConstLeaf(origin)) {
          uniform = false;
          for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
              for (int k = k0; k <= k1; ++k)
                values[at(i, j, k)] = leaf->getValue(LeafT::coordToOffset(openvdb::Coord(i, j, k)));
          continue;
        }
        // Without a leaf every value of the region is the tile's (or the background).
        const float tile = ioAccessor.getValue(origin);
        if (any && tile != first) uniform = false;
        first = any ? first : tile;
        any = true;
        for (int i = i0; i <= i1; ++i)
          for (int j = j0; j <= j1; ++j)
            for (int k = k0; k <= k1; ++k) values[at(i, j, k)] = tile;
      }
  if (uniform) {
    // Eight equal values interpolate to that value.
    std::fill(oValues, oValues + iCount, first);
    return true;
  }
  for (size_t p = 0; p < iCount; ++p) {
    const openvdb::Coord& c = corner[p];
    float data[2][2][2];
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (int d = 0; d < 2; ++d) data[a][b][d] = values[at(c.x() + a, c.y() + b, c.z() + d)];
    oValues[p] = openvdb::tools::BoxSampler::trilinearInterpolation(data, iIndex[p] - c.asVec3d());
  }
  return true;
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
bool SFSemiSparseGridSource::TakesExact(double iValue) const {
  return _beyondBand && std::fabs(iValue) >= _grid->GetBackground() - 0.5 * _grid->GetStep();
}

double SFSemiSparseGridSource::Extend(const ZelMathPoint& iPoint, double iValue) const {
  if (TakesExact(iValue)) return _beyondBand->Evaluate(iPoint);
  const double band = _grid->GetBackground();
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
  // Points read beyond the band take the exact distance together (they lie close).
  constexpr size_t kChunk = 256;
  double x[kChunk], y[kChunk], z[kChunk], exact[kChunk];
  size_t at[kChunk];
  openvdb::Vec3d index[kChunk];
  float sampled[kChunk];
  for (size_t first = 0; first < iCount; first += kChunk) {
    const size_t last = std::min(iCount, first + kChunk);
    for (size_t i = first; i < last; ++i) index[i - first] = grid.worldToIndex(openvdb::Vec3d(iX[i], iY[i], iZ[i]));
    if (!SampleClose(accessor, last - first, index, sampled))
      for (size_t i = first; i < last; ++i) openvdb::tools::BoxSampler::sample(accessor, index[i - first], sampled[i - first]);
    size_t deep = 0;
    for (size_t i = first; i < last; ++i) {
      const float value = sampled[i - first];
      if (TakesExact(value)) {
        x[deep] = iX[i];
        y[deep] = iY[i];
        z[deep] = iZ[i];
        at[deep++] = i;
        continue;
      }
      oValues[i] = Extend(ZelMathPoint(iX[i], iY[i], iZ[i]), value);
    }
    if (deep == 0) continue;
    _beyondBand->EvaluateBlock(deep, x, y, z, exact);
    for (size_t d = 0; d < deep; ++d) oValues[at[d]] = exact[d];
  }
}

bool SFSemiSparseGridSource::SameField(const SFFieldSource& iOther) const {
  if (this == &iOther) return true;
  const auto* other = dynamic_cast<const SFSemiSparseGridSource*>(&iOther);
  if (!other) return false;
  const qeo::geometry::SemiSparseVoxelGrid &a = *_grid, &b = *other->_grid;
  return a.GetImpl().import && a.GetImpl().import == b.GetImpl().import && _beyondBand == other->_beyondBand &&
         a.GetStep() == b.GetStep() && a.GetBackground() == b.GetBackground() && a.GetOrigin().x == b.GetOrigin().x &&
         a.GetOrigin().y == b.GetOrigin().y && a.GetOrigin().z == b.GetOrigin().z;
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
