#include "Zel3DPointSetKDTree.h"

#include <new>

#include "PolyBodyHelpers.h"
#include "ZelDiagnostics.h"
#include "ZelPolyPointCloud.h"

struct Zel3DPointSetKDTree::Index {
  ZelPolyPointCloud cloud;
  ZelPolyPointCloudTree tree;
  Index(const ZelMathPoint* iPoints, size_t iCount)
      : cloud{iPoints, iCount}, tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16)) {
    tree.buildIndex();
  }
};

Zel3DPointSetKDTree::Zel3DPointSetKDTree(const ZelMathPoint* iPoints, size_t iCount)
    : _points(iPoints), _count(iPoints ? iCount : 0) {}

Zel3DPointSetKDTree::~Zel3DPointSetKDTree() = default;

bool Zel3DPointSetKDTree::FindNearest(const ZelMathPoint& iPoint, size_t& oIndex, double& oSquaredDistance) const {
  if (_count == 0) return false;
  std::call_once(_built, [this] { _index = std::make_unique<Index>(_points, _count); });
  const double query[3] = {iPoint.x, iPoint.y, iPoint.z};
  size_t index = 0;
  double squared = 0.0;
  nanoflann::KNNResultSet<double, size_t> result(1);
  result.init(&index, &squared);
  _index->tree.findNeighbors(result, query, nanoflann::SearchParams());
  oIndex = index;
  oSquaredDistance = squared;
  return true;
}

namespace SF {

HRESULT PolyBodyHelpers::Grid2KDTree(const ScalarGrid& iGrid, ZelMathPoint*& oPoints, Zel3DPointSetKDTree*& oTree) {
  oPoints = nullptr;
  oTree = nullptr;
  if (!iGrid.HasFrame()) {
    ZelDiag::NotSatisfied("Grid2KDTree", "PolyBodyHelpers", __LINE__, "iGrid.HasFrame()");
    return E_INVALIDARG;
  }
  const uint64_t count = iGrid.GetPointCount();
  if (count > kMaxDensePointCount) {
    ZelDiag::Failed("Grid2KDTree", "PolyBodyHelpers", __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  ZelMathPoint* points = new (std::nothrow) ZelMathPoint[static_cast<size_t>(count)];
  if (!points) {
    ZelDiag::Failed("Grid2KDTree", "PolyBodyHelpers", __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  size_t n = 0;
  for (int k = 0; k < iGrid.GetNz(); ++k)
    for (int j = 0; j < iGrid.GetNy(); ++j)
      for (int i = 0; i < iGrid.GetNx(); ++i) points[n++] = iGrid.GetPoint(i, j, k);
  try {
    oTree = new Zel3DPointSetKDTree(points, n);
  } catch (const std::bad_alloc&) {
    delete[] points;
    ZelDiag::Failed("Grid2KDTree", "PolyBodyHelpers", __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  oPoints = points;
  return S_OK;
}

}  // namespace SF
