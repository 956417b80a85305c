#include "PolyBodyHelpers.h"
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <cmath>
#include <new>
#include <numeric>
#include <unordered_map>
#include "PolyBodyHelpersGrid.h"
#include "ZelStatusCodes.h"
#include "SFDagEvaluator.h"
#include "SFDagIntervalEvaluator.h"
#include "SFEvaluator.h"
#include "SFExpressionTokens.h"
#include "ScalarGridFloatVec.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelPolyMeshCompactor.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyPieces.h"
#include "ZelPolyRanks.h"
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "ZelTriangleDistanceTree.h"
#include "SFModelContext.h"

namespace SF {

HRESULT PolyBodyHelpers::GridFromBox(const ZelMathBox& iBox, double iStep, double iHalfCharacteristicLength,
                                     ScalarGrid& ioGrid) {
  if (iBox.IsEmpty() || !std::isfinite(iBox.Low().x) || !std::isfinite(iBox.Low().y) || !std::isfinite(iBox.Low().z) ||
      !std::isfinite(iBox.High().x) || !std::isfinite(iBox.High().y) || !std::isfinite(iBox.High().z)) {
    ZEL_DIAG_ERROR("the box is empty or not finite");
    return E_INVALIDARG;
  }
  if (!(iStep > 0.0) || !std::isfinite(iStep)) {
    ZEL_DIAG_NOT_SATISFIED(iStep > 0.0);
    return E_INVALIDARG;
  }
  // Extents within a billionth of the scale of a whole number of steps take that number.
  const double scale = std::isfinite(iHalfCharacteristicLength) && iHalfCharacteristicLength > 0.0
                           ? iHalfCharacteristicLength
                           : iBox.Diagonal();
  const double slack = 1e-9 * std::max(scale, iStep) / iStep;
  const ZelMathVector size = iBox.Size();
  int counts[3];
  ZelMathPoint origin;
  double* originCoord[3] = {&origin.x, &origin.y, &origin.z};
  const ZelMathPoint centre = iBox.Center();
  for (int axis = 0; axis < 3; ++axis) {
    const double steps = std::ceil(std::max(0.0, size[axis] / iStep - slack));
    if (!(steps + 1.0 <= kMaxAxisPointCount)) {
      ZEL_DIAG_ERROR("a grid of step " + std::to_string(iStep) + " over this box is too large");
      return E_OUTOFMEMORY;
    }
    counts[axis] = static_cast<int>(steps) + 1;
    *originCoord[axis] = centre[axis] - 0.5 * steps * iStep;
  }
  if (ScalarGrid::PointCount(counts[0], counts[1], counts[2]) == ScalarGrid::kPointCountOverflow) {
    ZEL_DIAG_ERROR("a grid of step " + std::to_string(iStep) + " over this box has more points than can be counted");
    return E_OUTOFMEMORY;
  }
  ioGrid.SetFrame(origin, iStep, counts[0], counts[1], counts[2]);
  return S_OK;
}

ZelMathBox PolyBodyHelpers::BoxFromGrid(const ScalarGrid& iGrid) {
  if (!iGrid.HasFrame()) return ZelMathBox();
  return ZelMathBox(iGrid.GetOrigin(), iGrid.GetPoint(iGrid.GetNx() - 1, iGrid.GetNy() - 1, iGrid.GetNz() - 1));
}

HRESULT PolyBodyHelpers::ResizeGridScalarField(ScalarGrid& ioGrid) {
  auto* grid = dynamic_cast<ScalarGridFloatVec*>(&ioGrid);
  if (!grid) {
    ZEL_DIAG_ERROR("the grid is not a dense grid");
    return E_INVALIDARG;
  }
  if (!grid->HasFrame()) {
    ZEL_DIAG_NOT_SATISFIED(grid->HasFrame());
    return E_INVALIDARG;
  }
  if (grid->GetPointCount() > kMaxDensePointCount) {
    ZEL_DIAG_ERROR("dense grid of " + std::to_string(grid->GetPointCount()) + " points refused");
    return E_OUTOFMEMORY;
  }
  try {
    ZelFillLarge(grid->Values(), static_cast<size_t>(grid->GetPointCount()), ScalarGrid::kFarValue);
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_ERROR("out of memory for a dense grid of " + std::to_string(grid->GetPointCount()) + " points");
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT PolyBodyHelpers::MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance,
                                            double iIsoValue, ScalarGrid& ioGrid, ZelIPolyMesh& oMesh,
                                            double iDecimationTolerance, ZelPolyMeshCheckReport* oReport) {
  return PolyBodyHelpersGrid::MeshFromFromScalarGrid(iConfig, iTolerance, iIsoValue, ioGrid, oMesh,
                                                     iDecimationTolerance, oReport);
}

HRESULT PolyBodyHelpers::RefBoxFromDAG(ZelSoftwareConfiguration*, const ZelTolerance&, double iIsoValue,
                                       const ScalarGrid& iGrid, const SFSWContext&,
                                       const std::shared_ptr<SFDagNode>& iRoot, int iTreeDepth, ZelMathBox& oBox,
                                       double& oStep) {
  const ZelMathBox gridBox = BoxFromGrid(iGrid);
  if (gridBox.IsEmpty() || !(iGrid.GetStep() > 0.0)) {
    ZEL_DIAG_ERROR("the reference box needs a grid with a frame");
    return E_INVALIDARG;
  }
  if (iTreeDepth < 0 || iTreeDepth > kMaxTreeDepth) {
    ZEL_DIAG_ERROR("a tree depth of " + std::to_string(iTreeDepth) + " is outside 0.." + std::to_string(kMaxTreeDepth));
    return E_INVALIDARG;
  }
  const ZelMathVector size = gridBox.Size();
  const double side = std::max({size.x, size.y, size.z});
  int depth = iTreeDepth;
  if (depth == 0) {
    // The depth whose cells are no larger than the grid's step.
    depth = static_cast<int>(std::ceil(std::log2(std::max(side / iGrid.GetStep(), 1.0))));
    depth = std::clamp(depth, 1, kMaxTreeDepth);
  }
  oStep = side / std::ldexp(1.0, depth);
  oBox = gridBox;
  if (!iRoot) return S_FALSE;
  const auto enclosure = SFDagIntervalEvaluator::Compile(iRoot);
  if (!enclosure) return S_FALSE;
  const auto scratch = enclosure->NewScratch();

  // Cubes of the octree on the grid's box, level by level; a cube whose enclosure lies on
  // one side of the iso value holds no surface. Refining stops at the depth, or earlier
  // when the cubes left become too many (the box of a coarser level holds that of a
  // finer one).
  const ZelMathPoint origin = gridBox.Low();
  const ZelMathPoint top = gridBox.High();
  auto cubeOf = [&](const std::array<int64_t, 3>& iCell, double iSide, ZelMathPoint& oLow, ZelMathPoint& oHigh) {
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = origin[k] + static_cast<double>(iCell[k]) * iSide;
      hi[k] = std::min(lo[k] + iSide, top[k]);
    }
    oLow = ZelMathPoint(lo[0], lo[1], lo[2]);
    oHigh = ZelMathPoint(hi[0], hi[1], hi[2]);
    return lo[0] <= top.x && lo[1] <= top.y && lo[2] <= top.z;
  };
  auto mayHoldSurface = [&](const ZelMathPoint& iLow, const ZelMathPoint& iHigh) {
    const SFInterval values = enclosure->Evaluate(iLow, iHigh, *scratch);
    return !values.IsAbove(iIsoValue) && !values.IsBelow(iIsoValue);
  };
  constexpr size_t kMaxCubes = size_t(1) << 15;
  std::vector<std::array<int64_t, 3>> cubes{{0, 0, 0}}, finer;
  double cubeSide = side;
  for (int level = 0; level <= depth; ++level) {
    finer.clear();
    ZelMathPoint low, high;
    for (const auto& cube : cubes)
      if (cubeOf(cube, cubeSide, low, high) && mayHoldSurface(low, high)) finer.push_back(cube);
    cubes.swap(finer);
    if (cubes.empty() || level == depth || cubes.size() * 8 > kMaxCubes) break;
    finer.clear();
    for (const auto& cube : cubes)
      for (int child = 0; child < 8; ++child)
        finer.push_back({2 * cube[0] + (child & 1), 2 * cube[1] + ((child >> 1) & 1), 2 * cube[2] + ((child >> 2) & 1)});
    cubes.swap(finer);
    cubeSide *= 0.5;
  }
  if (cubes.empty()) return S_FALSE;  // no surface in the grid's box: the whole box
  ZelMathBox kept;
  for (const auto& cube : cubes) {
    ZelMathPoint low, high;
    cubeOf(cube, cubeSide, low, high);
    kept.Add(low);
    kept.Add(high);
  }
  // One finest cell more on each side, so that the surface does not touch the border.
  kept.Inflate(oStep);
  const ZelMathPoint low = kept.Low(), high = kept.High();
  oBox = ZelMathBox(std::max(low.x, origin.x), std::min(high.x, top.x), std::max(low.y, origin.y),
                    std::min(high.y, top.y), std::max(low.z, origin.z), std::min(high.z, top.z));
  return S_OK;
}

HRESULT PolyBodyHelpers::MeshFromDAG(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance,
                                     double iIsoValue, const ScalarGrid& iReferenceGrid, const SFSWContext& iContext,
                                     const std::shared_ptr<SFDagNode>& iRoot, int, ZelIPolyMesh& oMesh) {
  ScalarGridFloatVec grid;
  static_cast<ScalarGrid&>(grid) = iReferenceGrid;
  if (HRESULT hr = ResizeGridScalarField(grid); ZelFailed(hr)) return hr;
  SFDagEvaluator evaluator(iContext);
  evaluator.SetExactEverywhere(iIsoValue != 0.0);
  if (HRESULT hr = evaluator.Render(grid, iRoot, iTolerance, ZelQxSFDiscretizationAccuracyLevelDefault, nullptr);
      ZelFailed(hr))
    return hr;
  return MeshFromScalarGrid(iConfig, iTolerance, iIsoValue, grid, oMesh, 0.0);
}

HRESULT PolyBodyHelpers::ComputeScalarsFromDAG(ZelSoftwareConfiguration*, const ZelTolerance&, const ScalarGrid&,
                                               const SFSWContext&, const std::shared_ptr<SFDagNode>& iRoot,
                                               int iCount, const double* iPoints, size_t iByteSize,
                                               double* oValues) {
  if (iCount < 0 || iByteSize / sizeof(double) < static_cast<size_t>(iCount)) {
    ZEL_DIAG_ERROR("a buffer of " + std::to_string(iByteSize) + " bytes cannot hold " + std::to_string(iCount) +
                   " values");
    return E_INVALIDARG;
  }
  if (iCount == 0) return S_OK;
  if (!iPoints || !oValues) {
    ZEL_DIAG_NULL(iPoints && oValues);
    return E_INVALIDARG;
  }
  if (!iRoot) {
    ZEL_DIAG_NULL(iRoot);
    return E_INVALIDARG;
  }
  const auto tape = SFEvaluator::Compile(iRoot);
  if (!tape) return E_FAIL;
  return tape->EvaluatePoints(static_cast<size_t>(iCount), iPoints, oValues);
}

HRESULT PolyBodyHelpers::ImplicitBoxFromZelMathBox(const ZelMathBox& iBox, std::string& oText) {
  double limits[6];
  iBox.GetExtremities(limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
  const bool finite = std::all_of(limits, limits + 6, [](double v) { return std::isfinite(v); });
  if (iBox.IsEmpty() || !finite) {
    ZEL_DIAG_ERROR("the box is empty or not finite");
    return E_INVALIDARG;
  }
  auto token = [](SFNodeType iCode) { return std::string(1, SFFindTokenByCode(iCode)->token) + " "; };
  const std::string coordinate[3] = {token(XCOORD), token(YCOORD), token(ZCOORD)};
  std::string text;
  for (int i = 0; i < 5; ++i) text += token(MAXIMUM);
  for (int axis = 0; axis < 3; ++axis) {
    std::string low, high;
    if (!SFFormatNumber(limits[2 * axis], low) || !SFFormatNumber(limits[2 * axis + 1], high)) return E_INVALIDARG;
    // low - c <= 0 and c - high <= 0 inside.
    const std::string constant(1, SFFindTokenByCode(SCALAR)->token);
    text += token(MINUS) + constant + low + " " + coordinate[axis];
    text += token(MINUS) + coordinate[axis] + constant + high + " ";
  }
  oText = std::move(text);
  return S_OK;
}

HRESULT PolyBodyHelpers::ImplicitBoxFromGrid(const ScalarGrid& iGrid, std::string& oText) {
  if (!iGrid.HasFrame()) {
    ZEL_DIAG_NOT_SATISFIED(iGrid.HasFrame());
    return E_INVALIDARG;
  }
  return ImplicitBoxFromZelMathBox(BoxFromGrid(iGrid), oText);
}

namespace {

// Merged geometry of a body, checked: E_INVALIDARG for a triangle that refers to a
// point that does not exist.
HRESULT MergedGeometry(const ZelPolyBody& iBody, std::vector<ZelMathPoint>& oPoints,
                       std::vector<ZelIPolyMesh::Triangle>& oTriangles) {
  iBody.GetMergedGeometry(oPoints, oTriangles);
  if (!ZelPolyMeshCompactor::IndicesInRange(oTriangles, oPoints.size())) {
    ZEL_DIAG_ERROR("a triangle refers to a point that does not exist");
    return E_INVALIDARG;
  }
  return S_OK;
}

// The geometry of a body's faces over one point array, checked as MergedGeometry: a
// body of one face is read in place, others are merged.
class BodyGeometry {
 public:
  HRESULT Read(const ZelPolyBody& iBody) {
    const ZelPolyFace* face = iBody.GetFaceCount() == 1 ? iBody.GetFace(0) : nullptr;
    const ZelIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
    if (!mesh) {
      _points = &_merged;
      _triangles = &_mergedTriangles;
      return MergedGeometry(iBody, _merged, _mergedTriangles);
    }
    _points = &mesh->GetPoints();
    _triangles = &mesh->GetTriangles();
    if (!ZelPolyMeshCompactor::IndicesInRange(*_triangles, _points->size())) {
      ZEL_DIAG_ERROR("a triangle refers to a point that does not exist");
      return E_INVALIDARG;
    }
    return S_OK;
  }
  const std::vector<ZelMathPoint>& Points() const { return *_points; }
  const std::vector<ZelIPolyMesh::Triangle>& Triangles() const { return *_triangles; }

 private:
  std::vector<ZelMathPoint> _merged;
  std::vector<ZelIPolyMesh::Triangle> _mergedTriangles;
  const std::vector<ZelMathPoint>* _points = &_merged;
  const std::vector<ZelIPolyMesh::Triangle>* _triangles = &_mergedTriangles;
};

// Connected components of the triangles (sharing a point), numbered in the order of
// their first triangle; answers the component count.
int LabelComponents(size_t iPointCount, const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                    std::vector<int>& oComponentOfTriangle) {
  return ZelPolyPieces::OfTriangles(iPointCount, iTriangles, oComponentOfTriangle);
}

// The area of each component, summed in triangle order (the areas computed on all cores).
std::vector<double> ComponentAreas(const std::vector<ZelMathPoint>& iPoints,
                                   const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                                   const std::vector<int>& iComponentOfTriangle, int iComponentCount) {
  std::vector<double> area(static_cast<size_t>(iComponentCount), 0.0);
  if (iComponentCount == 1) return area;  // ranks nothing
  std::vector<double> of;
  ZelResizeLarge(of, iTriangles.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      const ZelMathPoint& a = iPoints[static_cast<size_t>(iTriangles[t][0])];
      const ZelMathPoint& b = iPoints[static_cast<size_t>(iTriangles[t][1])];
      const ZelMathPoint& c = iPoints[static_cast<size_t>(iTriangles[t][2])];
      of[t] = 0.5 * (b - a).Cross(c - a).Norm();
    }
  });
  for (size_t t = 0; t < iTriangles.size(); ++t) area[static_cast<size_t>(iComponentOfTriangle[t])] += of[t];
  return area;
}

// A new body with one face holding the triangles of the kept components (in order), over
// the points they use in the order of their first use.
HRESULT BodyFromComponents(const std::vector<ZelMathPoint>& iPoints, const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                           const std::vector<int>& iComponentOfTriangle, const std::vector<char>& iKeep,
                           nox::SharedPtr<ZelPolyBody>& oResult) {
  auto kept = [&](size_t t) { return iKeep[static_cast<size_t>(iComponentOfTriangle[t])] != 0; };
  // Every component kept: all the triangles, without a copy.
  const bool all = std::all_of(iKeep.begin(), iKeep.end(), [](char k) { return k != 0; });
  std::vector<ZelIPolyMesh::Triangle> selected;
  if (!all)
    ZelPolyRanks::ForKept(
        iTriangles.size(), kept, [&](size_t iCount) { ZelResizeLarge(selected, iCount); },
        [&](size_t t, size_t rank) { selected[rank] = iTriangles[t]; });
  std::vector<ZelMathPoint> keptPoints;
  std::vector<ZelIPolyMesh::Triangle> keptTriangles;
  ZelPolyMeshCompactor(iPoints.size()).Compact(iPoints, all ? iTriangles : selected, keptPoints, keptTriangles);
  auto mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New(false));
  if (!mesh || !body) return E_OUTOFMEMORY;
  mesh->SetGeometry(std::move(keptPoints), std::move(keptTriangles));
  body->MakeFace(mesh.get());
  oResult = body;
  return S_OK;
}

bool AllFinite(const std::vector<ZelMathPoint>& iPoints) {
  for (const ZelMathPoint& p : iPoints)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

std::vector<ZelTriangleDistanceTree::Triangle> TreeTriangles(const std::vector<ZelIPolyMesh::Triangle>& iTriangles) {
  std::vector<ZelTriangleDistanceTree::Triangle> out;
  ZelReserveLarge(out, iTriangles.size());
  for (const auto& t : iTriangles)
    out.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
  return out;
}

// Whether the segment [a, b] (distances da, db to the tree's triangles) comes within
// iTolerance of them: a point at parameter t is at least max(da - t, db - (L - t)) away,
// so a segment with da + db - L > 2 tol stays clear; others are halved, down to pieces
// of the tolerance's length.
bool SegmentMeets(const ZelTriangleDistanceTree& iTree, const ZelMathPoint& a, const ZelMathPoint& b, double da,
                  double db, double iTolerance) {
  if (da <= iTolerance || db <= iTolerance) return true;
  const double length = (b - a).Norm();
  if (da + db - length > 2.0 * iTolerance) return false;
  if (length <= iTolerance) return true;
  const ZelMathPoint m((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
  const double dm = iTree.Distance(m);
  return SegmentMeets(iTree, a, m, da, dm, iTolerance) || SegmentMeets(iTree, m, b, dm, db, iTolerance);
}

// Winding number of the triangles around p (solid angles, Van Oosterom and Strackee).
double WindingNumber(const std::vector<ZelMathPoint>& iPoints, const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                     const ZelMathPoint& p) {
  double sum = 0.0;
  for (const auto& t : iTriangles) {
    const ZelMathVector a = iPoints[static_cast<size_t>(t[0])] - p;
    const ZelMathVector b = iPoints[static_cast<size_t>(t[1])] - p;
    const ZelMathVector c = iPoints[static_cast<size_t>(t[2])] - p;
    const double la = a.Norm(), lb = b.Norm(), lc = c.Norm();
    const double numerator = a.Dot(b.Cross(c));
    const double denominator = la * lb * lc + a.Dot(b) * lc + b.Dot(c) * la + c.Dot(a) * lb;
    sum += 2.0 * std::atan2(numerator, denominator);
  }
  return sum / (4.0 * M_PI);
}

double SignedVolume(const std::vector<ZelMathPoint>& iPoints, const std::vector<ZelIPolyMesh::Triangle>& iTriangles) {
  double volume = 0.0;
  for (const auto& t : iTriangles) {
    const ZelMathVector a = iPoints[static_cast<size_t>(t[0])] - ZelMathPoint(0.0, 0.0, 0.0);
    const ZelMathVector b = iPoints[static_cast<size_t>(t[1])] - ZelMathPoint(0.0, 0.0, 0.0);
    const ZelMathVector c = iPoints[static_cast<size_t>(t[2])] - ZelMathPoint(0.0, 0.0, 0.0);
    volume += a.Dot(b.Cross(c)) / 6.0;
  }
  return volume;
}

// A piece of matter can meet the cavity through its inner boundary only, as a hollow
// shell around the cavity does: its outer boundary then encloses the cavity without
// meeting it. The innermost dropped component that encloses the cavity, when it bounds
// matter on its inside (outward, winding number +1) and components inside it are kept,
// is the outer boundary of such a piece and is kept with them.
void KeepEnclosingBoundary(const std::vector<ZelMathPoint>& iPoints, const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                           const std::vector<std::vector<size_t>>& iDroppedTriangles,
                           const std::vector<ZelMathPoint>& iCavityPoints, std::vector<char>& ioKeep) {
  if (iCavityPoints.empty() || std::find(ioKeep.begin(), ioKeep.end(), 1) == ioKeep.end()) return;
  ZelMathBox cavityBox;
  for (const ZelMathPoint& p : iCavityPoints) cavityBox.Add(p);
  const ZelMathPoint& q = iCavityPoints.front();
  int innermost = -1;
  double innermostSize = 0.0, innermostWinding = 0.0;
  for (size_t c = 0; c < iDroppedTriangles.size(); ++c) {
    if (ioKeep[c] || iDroppedTriangles[c].empty()) continue;
    ZelMathBox box;
    std::vector<ZelIPolyMesh::Triangle> own;
    own.reserve(iDroppedTriangles[c].size());
    for (size_t t : iDroppedTriangles[c]) {
      own.push_back(iTriangles[t]);
      for (int v : iTriangles[t]) box.Add(iPoints[static_cast<size_t>(v)]);
    }
    if (!box.IsContaining(cavityBox)) continue;
    const double winding = WindingNumber(iPoints, own, q);
    if (std::fabs(winding) <= 0.5) continue;
    const double size = box.Diagonal();
    if (innermost < 0 || size < innermostSize) {
      innermost = static_cast<int>(c);
      innermostSize = size;
      innermostWinding = winding;
    }
  }
  if (innermost >= 0 && innermostWinding > 0.5) ioKeep[static_cast<size_t>(innermost)] = 1;
}

}  // namespace

HRESULT PolyBodyHelpers::ExtractLargestConnectedComponent(ZelPolyBody* iBody, nox::SharedPtr<ZelPolyBody>& oResult,
                                                          int iCount) {
  oResult = nullptr;
  if (!iBody) {
    ZEL_DIAG_NULL(iBody);
    return E_INVALIDARG;
  }
  BodyGeometry geometry;
  if (HRESULT hr = geometry.Read(*iBody); hr < 0) return hr;
  const std::vector<ZelMathPoint>& points = geometry.Points();
  const std::vector<ZelIPolyMesh::Triangle>& triangles = geometry.Triangles();
  if (triangles.empty()) return S_OK;

  std::vector<int> componentOfTriangle;
  const int componentCount = LabelComponents(points.size(), triangles, componentOfTriangle);
  const std::vector<double> area = ComponentAreas(points, triangles, componentOfTriangle, componentCount);
  std::vector<int> order(area.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return area[static_cast<size_t>(x)] > area[static_cast<size_t>(y)]; });
  std::vector<char> keep(area.size(), 0);
  const size_t kept = iCount <= 0 ? order.size() : static_cast<size_t>(iCount);
  for (size_t i = 0; i < order.size() && i < kept; ++i) keep[static_cast<size_t>(order[i])] = 1;
  return BodyFromComponents(points, triangles, componentOfTriangle, keep, oResult);
}

HRESULT PolyBodyHelpers::ExtractConnectedComponentInClashWithCavity(const SFModelContext& iModelContext,
                                                                    ZelPolyBody* iBody, ZelPolyBody* iCavity,
                                                                    nox::SharedPtr<ZelPolyBody>& oResult,
                                                                    const ZelTolerance& iTolerance) {
  (void)iModelContext;
  oResult = nullptr;
  if (!iBody) {
    ZEL_DIAG_NULL(iBody);
    return E_INVALIDARG;
  }
  if (!iCavity) {
    ZEL_DIAG_NULL(iCavity);
    return E_INVALIDARG;
  }
  BodyGeometry geometry;
  std::vector<ZelMathPoint> cavityPoints;
  std::vector<ZelIPolyMesh::Triangle> cavityTriangles;
  if (HRESULT hr = geometry.Read(*iBody); hr < 0) return hr;
  const std::vector<ZelMathPoint>& points = geometry.Points();
  const std::vector<ZelIPolyMesh::Triangle>& triangles = geometry.Triangles();
  if (HRESULT hr = MergedGeometry(*iCavity, cavityPoints, cavityTriangles); hr < 0) return hr;
  if (cavityTriangles.empty()) {
    ZEL_DIAG_ERROR("the cavity has no triangles");
    return E_INVALIDARG;
  }
  if (!AllFinite(points) || !AllFinite(cavityPoints)) {
    ZEL_DIAG_ERROR("a point is not finite");
    return E_INVALIDARG;
  }
  if (triangles.empty()) {
    ZEL_DIAG_ERROR("no connected component in clash with the cavity");
    return E_FAIL;
  }

  std::vector<int> componentOfTriangle;
  const int componentCount = LabelComponents(points.size(), triangles, componentOfTriangle);
  const ZelTriangleDistanceTree cavityTree(cavityPoints, TreeTriangles(cavityTriangles));

  ZelMathBox all;
  for (const ZelMathPoint& p : points) all.Add(p);
  for (const ZelMathPoint& p : cavityPoints) all.Add(p);
  const double tolerance = std::max(iTolerance.GetResolution(), 1e-12 * all.Diagonal());

  // Signed distances of the body's points to the cavity, negative inside when the
  // cavity is closed (its orientation read from its volume).
  std::vector<double> distance;
  cavityTree.SignedDistances(points, distance);
  const bool closed = cavityTree.IsClosed();
  const double orientation = SignedVolume(cavityPoints, cavityTriangles) < 0.0 ? -1.0 : 1.0;

  std::vector<char> keep(static_cast<size_t>(componentCount), 0);
  for (size_t t = 0; t < triangles.size(); ++t)
    for (int v : triangles[t]) {
      const double d = distance[static_cast<size_t>(v)];
      if (std::fabs(d) <= tolerance || (closed && orientation * d < 0.0))
        keep[static_cast<size_t>(componentOfTriangle[t])] = 1;
    }

  // The remaining components lie wholly on one side of the cavity's faces unless an edge
  // of one surface meets the other's triangles.
  std::vector<std::vector<size_t>> trianglesOfComponent(static_cast<size_t>(componentCount));
  for (size_t t = 0; t < triangles.size(); ++t)
    if (!keep[static_cast<size_t>(componentOfTriangle[t])])
      trianglesOfComponent[static_cast<size_t>(componentOfTriangle[t])].push_back(t);
  std::vector<std::pair<int, int>> cavityEdges;
  for (const auto& t : cavityTriangles)
    for (int c = 0; c < 3; ++c) {
      const int a = t[c], b = t[(c + 1) % 3];
      cavityEdges.emplace_back(std::min(a, b), std::max(a, b));
    }
  std::sort(cavityEdges.begin(), cavityEdges.end());
  cavityEdges.erase(std::unique(cavityEdges.begin(), cavityEdges.end()), cavityEdges.end());

  for (int component = 0; component < componentCount; ++component) {
    const std::vector<size_t>& own = trianglesOfComponent[static_cast<size_t>(component)];
    if (own.empty()) continue;
    bool clash = false;
    ZelMathBox box;
    std::vector<ZelIPolyMesh::Triangle> componentTriangles;
    componentTriangles.reserve(own.size());
    for (size_t t : own) {
      componentTriangles.push_back(triangles[t]);
      for (int c = 0; c < 3 && !clash; ++c) {
        const int a = triangles[t][c], b = triangles[t][(c + 1) % 3];
        box.Add(points[static_cast<size_t>(a)]);
        clash = SegmentMeets(cavityTree, points[static_cast<size_t>(a)], points[static_cast<size_t>(b)],
                             std::fabs(distance[static_cast<size_t>(a)]), std::fabs(distance[static_cast<size_t>(b)]),
                             tolerance);
      }
      if (clash) break;
    }
    if (!clash) {
      // The component's own points only.
      std::vector<ZelMathPoint> ownPoints;
      std::vector<ZelTriangleDistanceTree::Triangle> ownTriangles;
      std::unordered_map<int, uint32_t> local;
      for (const auto& t : componentTriangles) {
        ZelTriangleDistanceTree::Triangle mapped;
        for (int c = 0; c < 3; ++c) {
          const auto [it, added] = local.try_emplace(t[c], static_cast<uint32_t>(ownPoints.size()));
          if (added) ownPoints.push_back(points[static_cast<size_t>(t[c])]);
          mapped[static_cast<size_t>(c)] = it->second;
        }
        ownTriangles.push_back(mapped);
      }
      const ZelTriangleDistanceTree componentTree(std::move(ownPoints), std::move(ownTriangles));
      box.Inflate(tolerance);
      for (const auto& [a, b] : cavityEdges) {
        const ZelMathPoint& pa = cavityPoints[static_cast<size_t>(a)];
        const ZelMathPoint& pb = cavityPoints[static_cast<size_t>(b)];
        if (std::max(pa.x, pb.x) < box.Low().x || std::min(pa.x, pb.x) > box.High().x ||
            std::max(pa.y, pb.y) < box.Low().y || std::min(pa.y, pb.y) > box.High().y ||
            std::max(pa.z, pb.z) < box.Low().z || std::min(pa.z, pb.z) > box.High().z)
          continue;
        if (SegmentMeets(componentTree, pa, pb, componentTree.Distance(pa), componentTree.Distance(pb), tolerance)) {
          clash = true;
          break;
        }
      }
    }
    if (!clash && !closed) {
      const ZelMathPoint& p = points[static_cast<size_t>(componentTriangles.front()[0])];
      clash = std::fabs(WindingNumber(cavityPoints, cavityTriangles, p)) > 0.5;
    }
    if (clash) keep[static_cast<size_t>(component)] = 1;
  }
  KeepEnclosingBoundary(points, triangles, trianglesOfComponent, cavityPoints, keep);

  if (std::find(keep.begin(), keep.end(), 1) == keep.end()) {
    ZEL_DIAG_ERROR("no connected component in clash with the cavity");
    return E_FAIL;
  }
  return BodyFromComponents(points, triangles, componentOfTriangle, keep, oResult);
}

}  // namespace SF
