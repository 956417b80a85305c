/*
 * Turns each extruded boundary body into a height-field mesh whose elevation is the negated
 * deviation from that body. Run takes the bodies one by one: a BVH tree gives the enclosing box,
 * the box gives a flat grid at its middle height, and a deviation pass gives a distance for the
 * grid nodes. CreateMeshFromGridPoints then reshapes these heights and triangulates them, and the
 * mesh goes into the slot with the body's own index. Boundary points must be set before Run, since
 * they decide how far negative heights are lowered.
 */
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include "PolyBodyHelpers.h"
#include "Zel3DGridKDTree.h"
#include "ZelBVHTree.h"
#include "ZelNoxLevels.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodyNormalComputer.h"
#include "ZelPolyDeviation.h"
#include "ZelPolyKDTree.h"
#include "ZelPolyLittleTimer.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelSkeletonSwitches.h"
#include "ZelSkeletonText.h"

namespace {

using ZelSkeletonText::Text;

// The runtime's tick count, in 100-nanosecond units.
int64_t Ticks() {
  // The steady clock never runs backwards, so the difference of two calls is a valid duration. 1e7
  // ticks make one second: 25,000,000 ticks are 2.5 s.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

using GridDeviation = ZelPolyDeviation<Zel3DGridKDTree, Deviation_Surface, PointToTriangleDistanceProcessor<Zel3DGridKDTree>>;

// Writes a poly body to a dump folder with its announcement line; a failed write only
// gives its line.
void DumpPoly(const char* iFunction, int iLine, const char* iKind, const std::string& iName, ZelPolyBody* iBody) {
  const std::string path = ZelSkeletonSwitches::DumpPath(ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath(),
                                                         iName + ".poly");
  // The line is written before the stream call, so the log names the target even when writing
  // fails.
  ZelDiag::Write(ZelDiag::Location(iFunction, ZEL_FILE_STEM, iLine, ZelDiagLocation::Ln) + "  dumping " + iKind + " " +
                 iName + " to " + path);
  const HRESULT hr = ZelPolyStreamPolyBody(ZelUnicodeString(path), iBody, 1, 0x2fffffff, nullptr);
  if (hr < 0) ZelDiag::Failed(iFunction, ZEL_FILE_STEM, iLine, hr);
}

}  // namespace

ZelBuild2DDistanceMapFromBoundaries::ZelBuild2DDistanceMapFromBoundaries(
    const SF::SFSWContext& iContext, std::vector<nox::SharedPtr<ZelPolyBody>>& iExtrudedBoundaries, double iVoxelSize)
    : SF::SFContextedObject(iContext), _voxelSize(iVoxelSize), _extrudedBoundariesSepMeshes(iExtrudedBoundaries) {
  // Both result lists get one slot for each body now, because BuilderSepMeshes assigns by index
  // and does not grow them.
  for (size_t i = 0; i < _extrudedBoundariesSepMeshes.size(); ++i) {
    _deviationMapAsElevationSepMeshes.emplace_back();
    _deviationMapAsElevationSepPoly.push_back(nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::NewNative(false)));
  }
}

ZelBuild2DDistanceMapFromBoundaries::ZelBuild2DDistanceMapFromBoundaries(
    const ZelBuild2DDistanceMapFromBoundaries& iOther) = default;

ZelBuild2DDistanceMapFromBoundaries::~ZelBuild2DDistanceMapFromBoundaries() {
  _boundaryPoints.clear();
  _lowPoints.clear();
  _deviationMapAsElevationSepPoly.clear();
  _deviationMapAsElevationSepMeshes.clear();
  _extrudedBoundariesSepMeshes.clear();
}

HRESULT ZelBuild2DDistanceMapFromBoundaries::SetLowPoints(const std::vector<ZelMathPoint>& iLowPoints) {
  // The new list replaces the old one; passing the object's own list back in leaves it as it is.
  if (&iLowPoints != &_lowPoints) _lowPoints = iLowPoints;
  return 0;
}

HRESULT ZelBuild2DDistanceMapFromBoundaries::SetBoundaryPoints(const std::vector<ZelMathPoint>& iBoundaryPoints) {
  // BuilderSepMeshes reads these points while it meshes the grid, so setting them after Run does
  // not change meshes already built.
  if (&iBoundaryPoints != &_boundaryPoints) _boundaryPoints = iBoundaryPoints;
  return 0;
}

HRESULT ZelBuild2DDistanceMapFromBoundaries::Run() {
  const HRESULT hr = BuilderSepMeshes();
  if (hr < 0) ZEL_DIAG_FAILED(hr);
  return hr;
}

// The list follows the order of the input bodies. After a failed Run the slots before the failing
// body hold finished meshes, and those after it keep what they held before.
std::vector<nox::SharedPtr<ZelIPolyMesh>> ZelBuild2DDistanceMapFromBoundaries::GetDeviationMapAsElevationMesh() {
  return _deviationMapAsElevationSepMeshes;
}

// Returns at the first failure without undoing the slots already filled. An empty list of bodies
// counts as a failure, not as an empty success.
HRESULT ZelBuild2DDistanceMapFromBoundaries::BuilderSepMeshes() {
  if (_extrudedBoundariesSepMeshes.empty()) return E_FAIL;
  const bool dump = !ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath().empty();
  HRESULT hr = 0;
  for (size_t i = 0; i < _extrudedBoundariesSepMeshes.size(); ++i) {
    ZEL_DIAG_RETURN_IF_NULL(_extrudedBoundariesSepMeshes[i].get(), E_FAIL);
    const int64_t t0 = Ticks();
    // Declared inside the loop because RunDeviationMap refuses a point list that already has
    // entries, so nothing may carry over from the previous body.
    ZelMathPoint origin(0, 0, 0);
    size_t dims[3] = {0, 0, 0};
    size_t nbPoints = 0;
    std::vector<ZelMathPoint> points;
    hr = RunDeviationMap(_extrudedBoundariesSepMeshes[i].get(), _voxelSize, origin, dims, nbPoints, points);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    const int64_t t1 = Ticks();
    const double deviationTime = static_cast<double>(t1 - t0) / 1e7;
    ZEL_DIAG_INFO("DeviationMapElapsedTime: : " + Text(deviationTime));
    // A new mesh replaces the one in the slot, so a second Run does not add its triangles to the
    // earlier ones. The poly body below is renewed for the same reason.
    _deviationMapAsElevationSepMeshes[i] = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
    ZEL_DIAG_RETURN_IF_NULL(_deviationMapAsElevationSepMeshes[i].get(), E_OUTOFMEMORY);
    hr = CreateMeshFromGridPoints(origin, dims, _voxelSize, points, _boundaryPoints, _lowPoints,
                                  _deviationMapAsElevationSepMeshes[i], GetContext());
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    if (dump && _deviationMapAsElevationSepMeshes[i]) {
      auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New(false));
      body->MakeFace(_deviationMapAsElevationSepMeshes[i].get());
      DumpPoly(__func__, __LINE__, "ZelIPolyMesh", "_deviationMapAsElevationSepMeshes[i].get()", body.get());
    }
    _deviationMapAsElevationSepPoly[i] = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::NewNative(false));
    ZEL_DIAG_RETURN_IF_NULL(_deviationMapAsElevationSepPoly[i].get(), E_OUTOFMEMORY);
    _deviationMapAsElevationSepPoly[i]->MakeFace(_deviationMapAsElevationSepMeshes[i].get());
    ZelPolyBodyNormalComputer::ComputeVertexNormals(_deviationMapAsElevationSepPoly[i].get(), -1.0, 0);
    if (dump) DumpPoly(__func__, __LINE__, "PolyBody", "_deviationMapAsElevationSepPoly[i].get()",
                       _deviationMapAsElevationSepPoly[i].get());
    // The deviation time is taken off below, so the elevation figure covers meshing, normals and
    // dumps: 5.0 s in total with 3.2 s of deviation logs 1.8.
    const double total = static_cast<double>(Ticks() - t0) / 1e7;
    ZEL_DIAG_INFO("ElevationMapElapsedTime: : " + Text(total - deviationTime));
    ZEL_DIAG_INFO("DistanceMapAsElevationElapsedTime: " + Text(total));
  }
  return hr;
}

// Measures the deviation at the nodes of a flat grid and returns them with the negated value as z.
// On success the origin, dimensions and count describe the whole grid, while the point list can be
// shorter. The voxel size must be above zero and the list must arrive empty.
HRESULT ZelBuild2DDistanceMapFromBoundaries::RunDeviationMap(ZelPolyBody* iPolyBody, double iVoxelSize,
                                                             ZelMathPoint& oOrigin, size_t* const oDims,
                                                             size_t& oNbPoints,
                                                             std::vector<ZelMathPoint>& oGridPointsWithDeviationAsZ) {
  ZEL_DIAG_RETURN_IF_NULL(iPolyBody, E_INVALIDARG);
  ZEL_DIAG_RETURN_UNLESS(iVoxelSize > 0.0, E_FAIL);
  ZEL_DIAG_RETURN_UNLESS(oGridPointsWithDeviationAsZ.size() == 0, E_FAIL);
  ZelBVHTree* bvh = nullptr;
  HRESULT hr = SF::PolyBodyHelpers::PolyBody2BVHTree(iPolyBody, bvh);
  // Ownership is taken before the status is tested, so a tree handed back along with a failure is
  // still freed.
  std::unique_ptr<ZelBVHTree> bvhTree(bvh);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  ZEL_DIAG_RETURN_IF_NULL(bvhTree, E_FAIL);
  // oDims is itself const and cannot bind to the size_t*& parameter, hence this plain copy; both
  // point at the same three numbers.
  size_t* dims = oDims;
  hr = InitializeGridData(*bvhTree, iVoxelSize, oOrigin, oNbPoints, dims);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  ZelPolyLittleTimer timer;
  Zel3DGridKDTree* kdTreeGrid = nullptr;
  hr = BuildGridKDTree(oOrigin, iVoxelSize, oDims, oNbPoints, kdTreeGrid);
  std::unique_ptr<Zel3DGridKDTree> gridTree(kdTreeGrid);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  ZEL_DIAG_RETURN_IF_NULL(kdTreeGrid, E_FAIL);
  ZEL_DIAG_INFO("Deviation Grid build time : : " + Text(static_cast<double>(timer.ElapsedNanoseconds()) / 1e6));
  timer.Restart();
  // Both tree owners are declared before this object, so they are destroyed after it and the raw
  // pointers given to Initialize stay valid for its whole life.
  GridDeviation deviation(ZelGetDefaultTolerance());
  hr = deviation.Initialize(kdTreeGrid, bvhTree.get(), nullptr);
  if (hr >= 0) hr = deviation.Run(nullptr);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  ZEL_DIAG_INFO("Deviation Grid computing time : : " + Text(static_cast<double>(timer.ElapsedNanoseconds()) / 1e6));
  nox::SharedPtr<ZelPolyDeviationMap> distancesGrid = deviation.GetDeviationMap();
  ZEL_DIAG_RETURN_IF_NULL(distancesGrid, E_FAIL);
  oGridPointsWithDeviationAsZ.reserve(oNbPoints);
  for (size_t k = 0; k < oNbPoints; ++k) {
    const double d = distancesGrid->GetDeviation(k);
    // A node without a distance is dropped, not given a default. The list is then shorter than nx
    // * ny and CreateMeshFromGridPoints rejects it, because its node numbering needs a full grid.
    if (std::isnan(d)) continue;
    ZelMathPoint p = kdTreeGrid->GetPoint(k);
    // The grid's own z is overwritten: a deviation of 2.5 becomes a height of -2.5. Later steps
    // raise only positive heights and lower only negative ones, so the sign decides how a node is
    // treated.
    p.z = -d;
    oGridPointsWithDeviationAsZ.push_back(p);
  }
  if (!ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath().empty()) {
    // A dump is a debug aid: a failed one is reported and changes nothing.
    const HRESULT dumped = DumpGridPoints(kdTreeGrid, distancesGrid);
    if (dumped < 0) ZEL_DIAG_FAILED(dumped);
  }
  deviation.Reboot();
  return hr;
}

// Lays a one-layer grid over the body's enclosing box, centred on it in x and y. More than 20
// million nodes are refused; the dimensions and the x and y of the origin have already been
// written by then, so the outputs count only on success.
HRESULT ZelBuild2DDistanceMapFromBoundaries::InitializeGridData(const ZelBVHTree& iBVHTree, double& iVoxelSize,
                                                                ZelMathPoint& oOrigin, size_t& oNbPoints,
                                                                size_t*& oDims) {
  const ZelBVHNode* root = iBVHTree.GetRootNode();
  if (!root) return E_FAIL;
  const ZelPolyBoundingVolume* volume = root->GetBoundingVolume();
  if (!volume) {
    ZEL_DIAG_FAILED(E_FAIL);
    return E_FAIL;
  }
  ZelMathBox box;
  HRESULT hr = ZelPolyBVOperations::GetEnclosingBox(*volume, box);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  box.LocalScale(1.0);
  ZEL_DIAG_INFO("Volume of bounding box: : " + Text(box.GetVolume()));
  if (!(iVoxelSize > 0.0))
    ZelDiag::NotSatisfied(__func__, ZEL_FILE_STEM, __LINE__, "iVoxelSize > 0.0", ZelDiagLocation::Ln);
  ZelMathPoint H;
  // Or-ing the two codes keeps the sign bit when either call failed, so one test below zero covers
  // both.
  hr = box.GetLowLimit(oOrigin) | box.GetHighLimit(H);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  ZEL_DIAG_INFO("Origin: : " + Text(oOrigin));
  ZEL_DIAG_INFO("Other corner: : " + Text(H));
  const double dx = H.x - oOrigin.x, dy = H.y - oOrigin.y, s = iVoxelSize;
  double fx, fy;
  if (GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation)) {
    // The margin is the same in x and y, so a long thin box also gets room on its short side. With
    // dx = 10, dy = 6 and s = 0.5 it is 0.8, which gives floor(10.8 / 0.5) = 21 and floor(6.8 /
    // 0.5) = 13.
    const double margin = 0.05 * (dx + dy);
    fx = std::floor((dx + margin) / s);
    fy = std::floor((dy + margin) / s);
  } else {
    // Older levels widen each side by 10% of its own length, so a short side gets little room: 1
    // grows only to 1.1.
    fx = std::floor(1.1 * dx / s);
    fy = std::floor(1.1 * dy / s);
  }
  // A count beyond any grid the limit admits is kept at a value that the limit refuses.
  auto count = [](double f) { return f >= 0.0 && f < 1e15 ? static_cast<uint64_t>(f) : static_cast<uint64_t>(1e15); };
  // A negative or NaN quotient fails the range test as well and becomes 1e15, which avoids an
  // undefined conversion to an integer.
  uint64_t nx = count(fx), ny = count(fy);
  // Odd counts go up to the next even number before _extraCells is added: 21 becomes 22 and 13
  // becomes 14.
  if (nx % 2) ++nx;
  nx += static_cast<uint64_t>(_extraCells);
  if (ny % 2) ++ny;
  ny += static_cast<uint64_t>(_extraCells);
  oDims[0] = nx;
  oDims[1] = ny;
  oDims[2] = 1;
  // Half the grid's width is taken off the box centre, so the surplus is spread equally on both
  // sides. A box from 0 to 10 with nx = 22 and s = 0.5 starts at 5 - 5.5 = -0.5.
  oOrigin.x = (oOrigin.x + H.x) / 2 - static_cast<double>(nx) * s / 2;
  oOrigin.y = (oOrigin.y + H.y) / 2 - static_cast<double>(ny) * s / 2;
  ZEL_DIAG_INFO("Grid Dimensions  = : : " + std::to_string(nx) + " x " + std::to_string(ny) + " x 1");
  oNbPoints = nx * ny;
  // Tested in floating point because the integer product can wrap: two counts of 1e15 multiply to
  // 1e30, far beyond 64 bits.
  if (static_cast<double>(nx) * static_cast<double>(ny) > 20000000.0) {
    ZEL_DIAG_INFO("Grid Data Initialization Failed , Voxel Size too high  = : : " + Text(s));
    ZEL_DIAG_INFO("Grid Size  = : : " + Text(static_cast<double>(nx) * static_cast<double>(ny)));
    ZEL_DIAG_FAILED(E_FAIL);
    return E_FAIL;
  }
  double xmin, xmax, ymin, ymax, zmin, zmax;
  box.GetLimits(xmin, xmax, ymin, ymax, zmin, zmax);
  const double zGrid = (zmin + zmax) / 2;
  ZEL_DIAG_INFO("zGrid : : " + Text(zGrid));
  oOrigin.z = zGrid;
  return hr;
}

// The caller owns the new tree. The pointer must come in null, so that a tree already held there
// is not overwritten and leaked.
HRESULT ZelBuild2DDistanceMapFromBoundaries::BuildGridKDTree(ZelMathPoint iOrigin, double iVoxelSize,
                                                             const size_t* const iDims, size_t iNbPoints,
                                                             Zel3DGridKDTree*& oKDTreeGrid) {
  ZEL_DIAG_RETURN_UNLESS(oKDTreeGrid == nullptr, E_FAIL);
  if (iNbPoints == 0 || !(iVoxelSize > 0.0)) return E_FAIL;
  // The nothrow form returns null when memory runs out, which is what the next test relies on.
  oKDTreeGrid = new (std::nothrow) Zel3DGridKDTree(iOrigin, iDims, iVoxelSize, 10);
  ZEL_DIAG_RETURN_IF_NULL(oKDTreeGrid, E_OUTOFMEMORY);
  return 0;
}

// Writes each node at its grid position with the negated deviation in a fourth column. Nodes with
// a NaN deviation are included here, although RunDeviationMap leaves them out.
HRESULT ZelBuild2DDistanceMapFromBoundaries::DumpGridPoints(Zel3DGridKDTree* iPointGrid,
                                                            nox::SharedPtr<ZelPolyDeviationMap> iDistancesGrid) {
  ZEL_DIAG_RETURN_IF_NULL(iPointGrid, E_INVALIDARG);
  ZEL_DIAG_RETURN_IF_NULL(iDistancesGrid.get(), E_INVALIDARG);
  std::ofstream out(
      ZelSkeletonSwitches::DumpPath(ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath(), "DeviationMap.xyz"));
  for (size_t k = 0; k < iPointGrid->GetPointCount() && out; ++k) {
    const ZelMathPoint p = iPointGrid->GetPoint(k);
    out << p.x << ", " << p.y << ", " << p.z << ", " << -iDistancesGrid->GetDeviation(k) << std::endl;
  }
  out.close();
  // The fail state persists, so this one test covers a failed open, write or close.
  return out.fail() ? E_FAIL : 0;
}

namespace {

// Writes "x, y, z, w" lines into a dump file of the distance map's folder.
template <class Fn>
void DumpLines(const char* iName, size_t iCount, Fn iLine) {
  std::ofstream out(ZelSkeletonSwitches::DumpPath(ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath(), iName));
  for (size_t k = 0; k < iCount && out; ++k) iLine(out, k);
}

// Raises positive heights where the surface is nearly level, by up to half their value. A distance
// field has a slope close to 1 almost everywhere and flattens along its ridges, so the ridges
// stand out more. One pass turns slopes into weights, the next blurs the weights and the last
// changes z, so slopes are measured on unmodified heights.
void RaiseSlowSlopes(std::vector<ZelMathPoint>& ioPoints, size_t iNx, size_t iNy, double iHx, double iHy, bool iDump) {
  auto at = [&](size_t i, size_t j) -> ZelMathPoint& { return ioPoints[i * iNy + j]; };
  std::vector<double> w(iNx * iNy);
  for (size_t i = 0; i < iNx; ++i)
    for (size_t j = 0; j < iNy; ++j) {
      const ZelMathPoint& p = at(i, j);
      const ZelMathPoint& pim = i > 0 ? at(i - 1, j) : p;
      const ZelMathPoint& pip = i + 1 < iNx ? at(i + 1, j) : p;
      const ZelMathPoint& pjm = j > 0 ? at(i, j - 1) : p;
      const ZelMathPoint& pjp = j + 1 < iNy ? at(i, j + 1) : p;
      // On the rim the node stands in for its missing neighbour and the difference spans one step;
      // inside it spans two and is halved. Heights 1, 2, 4 with step 1 give (4 - 1) / 2 = 1.5 at
      // the middle node and 2 - 1 = 1 at the first.
      double gx = (pip.z - pim.z) / iHx;
      if (pip.DistanceTo(p) > 0 && p.DistanceTo(pim) > 0) gx /= 2;
      double gy = (pjp.z - pjm.z) / iHy;
      if (pjp.DistanceTo(p) > 0 && p.DistanceTo(pjm) > 0) gy /= 2;
      // A slope of 1 or more gives weight 0, a slope of 0.3 gives 0.7, and anything below 0.05
      // counts as level and gives 1.
      double c = std::min(std::sqrt(gx * gx + gy * gy), 1.0);
      if (c < 0.05) c = 0.0;
      w[i * iNy + j] = 1.0 - c;
    }
  if (iDump)
    DumpLines("gradientNorm.xyz", ioPoints.size(), [&](std::ostream& o, size_t k) {
      o << ioPoints[k].x << ", " << ioPoints[k].y << ", " << ioPoints[k].z << ", " << w[k] << "\n";
    });
  const double diag = std::sqrt(iHx * iHx + iHy * iHy);
  // Scaled so that the Gaussian factor falls to about 1e-5 at a distance of two cell diagonals.
  const double a = std::sqrt(std::log(99999.99999999999)) / (2 * diag);
  std::vector<double> sums(ioPoints.size());
  for (size_t i = 0; i < iNx; ++i)
    for (size_t j = 0; j < iNy; ++j) {
      double S = 0.0;
      const ZelMathPoint& p = at(i, j);
      for (size_t i2 = i >= 2 ? i - 2 : 0; i2 < std::min(i + 2, iNx); ++i2)
        for (size_t j2 = j >= 2 ? j - 2 : 0; j2 < std::min(j + 2, iNy); ++j2) {
          const ZelMathPoint& q = at(i2, j2);
          const double r = std::hypot(p.x - q.x, p.y - q.y);
          S += std::exp(-(a * r) * (a * r)) * w[i2 * iNy + j2];
        }
      // The node's own weight enters with factor 1, so a slope below 0.5 is already enough for the
      // full value. Smaller sums stay as they are and give a partial raise.
      if (S > 0.5) S = 1.0;
      sums[i * iNy + j] = S;
    }
  // A height of 2 becomes 3 with a sum of 1 and 2.2 with a sum of 0.2. Zero and negative heights
  // stay, so the zero level does not move.
  for (size_t k = 0; k < ioPoints.size(); ++k)
    if (ioPoints[k].z > 0) ioPoints[k].z += ioPoints[k].z * 0.5 * sums[k];
  if (iDump)
    DumpLines("ModifiedSDFAsElevationMap.xyz", ioPoints.size(), [&](std::ostream& o, size_t k) {
      o << ioPoints[k].x << ", " << ioPoints[k].y << ", " << ioPoints[k].z << ", " << sums[k] << "\n";
    });
}

}  // namespace

// The points come by value, so the caller's heights are untouched. An existing output mesh is
// added to, and a new one is made only for a null pointer. After a failed triangle the mesh keeps
// what was added so far.
HRESULT CreateMeshFromGridPoints(const ZelMathPoint&, const size_t* iDims, double, std::vector<ZelMathPoint> iGridPoints,
                                 std::vector<ZelMathPoint> iBoundaryPoints, std::vector<ZelMathPoint>,
                                 nox::SharedPtr<ZelIPolyMesh>& oMeshWithDeviationAsElevation,
                                 const SF::SFSWContext& iContext) {
  if (iGridPoints.empty()) return E_FAIL;
  const size_t nx = iDims[0], ny = iDims[1];
  // Node (i, j) is point i * ny + j: a list of another length would misplace every node.
  if (!(iGridPoints.size() == nx * ny) || nx < 2 || ny < 2) {
    ZEL_DIAG_NOT_SATISFIED(iGridPoints.size() == iDims[0] * iDims[1]);
    return E_FAIL;
  }
  const bool dump = !ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath().empty();
  // Node (1, 1) is one step away from node (0, 0) in both directions, so it gives both spacings.
  // This is one reason for requiring two nodes each way.
  const double hx = iGridPoints[1 * ny + 1].x - iGridPoints[0].x;
  const double hy = iGridPoints[1 * ny + 1].y - iGridPoints[0].y;
  if (ZelSkeletonSwitches::ActivateSDFwithGradient()) RaiseSlowSlopes(iGridPoints, nx, ny, hx, hy, dump);

  if (dump)
    DumpLines("InputBoundary.xyz", iBoundaryPoints.size(), [&](std::ostream& o, size_t k) {
      o << iBoundaryPoints[k].x << ", " << iBoundaryPoints[k].y << ", " << iBoundaryPoints[k].z << ", " << k << "\n";
    });
  std::vector<double> flat;
  // z is 0 here and in each query, so the nearest point is the nearest in the plane, whatever the
  // node's height.
  for (const auto& b : iBoundaryPoints) flat.insert(flat.end(), {b.x, b.y, 0.0});
  ZelPolyKDTree tree;
  tree.Build(iBoundaryPoints.size(), flat.data(), 60);
  // Without a boundary point (a face bounded by closed curves) there is no corner to
  // deepen the outside toward: from the newest level the map is kept as it is.
  const bool lower = !iBoundaryPoints.empty() ||
                     !iContext.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_BoundaryCornersAndBorderEnds);
  std::vector<double> lowered(dump ? iGridPoints.size() : 0, 0.0);
  std::vector<std::pair<ZelMathPoint, ZelMathPoint>> pairs;
  if (lower) {
    std::vector<size_t> neighbors;
    for (size_t k = 0; k < iGridPoints.size(); ++k) {
      ZelMathPoint& p = iGridPoints[k];
      if (!(p.z < 0)) continue;
      const ZelMathPoint query(p.x, p.y, 0.0);
      tree.FindKNearestNeighbors(query, 1, neighbors);
      ZEL_DIAG_RETURN_UNLESS(neighbors.size() == 1, E_FAIL);
      const ZelMathPoint& b = tree.GetPoint(neighbors[0]);
      const double dist = query.DistanceTo(b);
      // A node at (3, 4) with z = -2 and its nearest boundary point at (0, 0) drops by 5 to -7.
      // Nodes close to a boundary point hardly move.
      p.z -= dist;
      if (dump) {
        lowered[k] = dist;
        pairs.emplace_back(query, b);
      }
    }
  }
  if (dump) {
    std::ofstream obj(ZelSkeletonSwitches::DumpPath(ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath(),
                                                    "Neighboring.obj"));
    for (const auto& [q, b] : pairs) obj << "v " << q.x << " " << q.y << " " << 0 << "\n" << "v " << b.x << " " << b.y << " " << 0 << "\n";
    // OBJ numbers vertices from 1, so pair c owns vertices 2c + 1 and 2c + 2. One pair in 50 gets
    // a line: pair 50 joins 101 and 102.
    for (size_t c = 0; c < pairs.size(); c += 50) obj << "l " << 2 * c + 1 << " " << 2 * c + 2 << "\n";
    DumpLines("finalSF.xyz", iGridPoints.size(), [&](std::ostream& o, size_t k) {
      o << iGridPoints[k].x << ", " << iGridPoints[k].y << ", " << iGridPoints[k].z << ", " << lowered[k] << "\n";
    });
  }

  if (!oMeshWithDeviationAsElevation)
    oMeshWithDeviationAsElevation = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  ZEL_DIAG_RETURN_IF_NULL(oMeshWithDeviationAsElevation, E_FAIL);
  ZelIPolyMesh& mesh = *oMeshWithDeviationAsElevation;
  std::vector<int> index(iGridPoints.size());
  for (size_t k = 0; k < iGridPoints.size(); ++k) mesh.AddVertex(iGridPoints[k], index[k]);
  HRESULT hr = 0;
  int t = 0;
  // Stores the status in the outer hr, so the loops can return that code as soon as a triangle
  // fails.
  auto add = [&](int a, int b, int c, const char* iWhich, int iLine) {
    hr = mesh.AddTriangle(a, b, c, t);
    if (hr < 0)
      ZelDiag::Info(__func__, ZEL_FILE_STEM, iLine, std::string("AddTriangle failed for ") + iWhich + " triangle with hr: : " +
                                                       std::to_string(hr));
    return hr >= 0;
  };
  if (iContext.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation)) {
    for (size_t i = 0; i + 1 < nx; ++i)
      for (size_t j = 0; j + 1 < ny; ++j) {
        const int a = index[i * ny + j], b = index[(i + 1) * ny + j];
        const int c = index[i * ny + j + 1], d = index[(i + 1) * ny + j + 1];
        // The diagonals alternate like a chessboard: cell (0, 0) is cut from b to c and cell (1,
        // 0) from a to d. A single direction would bias the mesh one way. Both variants turn the
        // same way round, which keeps the triangle orientation consistent.
        if ((i % 2) != (j % 2)) {
          if (!add(a, b, d, "first", __LINE__) || !add(a, d, c, "second", __LINE__)) return hr;
        } else {
          if (!add(a, b, c, "first", __LINE__) || !add(b, d, c, "second", __LINE__)) return hr;
        }
      }
  } else {
    for (size_t i = 1; i + 1 < nx; ++i)
      for (size_t j = 1; j + 1 < ny; ++j) {
        // Older levels compute the vertex numbers straight from i and j instead of using index,
        // and cut every cell from B to D.
        const int A = static_cast<int>(i * ny + j), B = A + static_cast<int>(ny), C = B + 1, D = A + 1;
        if (!add(A, B, D, "first", __LINE__) || !add(B, C, D, "second", __LINE__)) return hr;
      }
  }
  return hr;
}
