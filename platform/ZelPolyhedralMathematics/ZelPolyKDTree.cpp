#include "ZelPolyKDTree.h"
#include <algorithm>
#include "ZelPolyPointCloud.h"

struct ZelPolyKDTree::Index {
  ZelPolyPointCloud cloud;
  ZelPolyPointCloudTree tree;
  Index(const std::vector<ZelMathPoint>& iPoints, int iLeaf)
      : cloud{iPoints.data(), iPoints.size()},
        tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(static_cast<size_t>(iLeaf))) {
    tree.buildIndex();
  }
};

ZelPolyKDTree::ZelPolyKDTree() = default;
ZelPolyKDTree::~ZelPolyKDTree() = default;

int ZelPolyKDTree::Build(size_t iCount, const double* iXYZ, int iMaxLeafSize) {
  if (!iXYZ && iCount > 0) return static_cast<int>(0x80070057u);
  _index.reset();
  _points.resize(iCount);
  for (size_t i = 0; i < iCount; ++i) _points[i] = {iXYZ[3 * i], iXYZ[3 * i + 1], iXYZ[3 * i + 2]};
  if (iCount > 0) _index = std::make_unique<Index>(_points, std::max(1, iMaxLeafSize));
  return 0;
}

int ZelPolyKDTree::FindKNearestNeighbors(const ZelMathPoint& iQuery, int iK, std::vector<size_t>& oNeighbors) const {
  oNeighbors.clear();
  if (iK < 0) return static_cast<int>(0x80070057u);
  const size_t k = std::min(static_cast<size_t>(iK), _points.size());
  if (k == 0 || !_index) return 0;
  std::vector<size_t> indices(k);
  std::vector<double> squared(k);
  const double query[3] = {iQuery.x, iQuery.y, iQuery.z};
  nanoflann::KNNResultSet<double, size_t> result(k);
  result.init(indices.data(), squared.data());
  _index->tree.findNeighbors(result, query, nanoflann::SearchParams());
  indices.resize(result.size());
  oNeighbors = std::move(indices);
  return 0;
}
