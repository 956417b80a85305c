#pragma once
// KD-tree over a point set it owns (nanoflann), for nearest-neighbour queries.
#include <cstddef>
#include <memory>
#include <vector>
#include "ZelMathPoint.h"

class ZelPolyKDTree {
 public:
  ZelPolyKDTree();
  ~ZelPolyKDTree();
  ZelPolyKDTree(const ZelPolyKDTree&) = delete;
  ZelPolyKDTree& operator=(const ZelPolyKDTree&) = delete;

  // Copies iCount points from iXYZ (x, y, z of each point in turn) and builds the index,
  // with at most iMaxLeafSize points per leaf (values below 1 count as 1). A second
  // Build replaces the first. 0, or E_INVALIDARG for a null array with a positive count.
  int Build(size_t iCount, const double* iXYZ, int iMaxLeafSize);
  size_t GetPointCount() const { return _points.size(); }
  const ZelMathPoint& GetPoint(size_t iIndex) const { return _points[iIndex]; }

  // The indices of the min(iK, count) points nearest to iQuery, nearest first, in
  // oNeighbors (replaced). 0; E_INVALIDARG for a negative iK.
  int FindKNearestNeighbors(const ZelMathPoint& iQuery, int iK, std::vector<size_t>& oNeighbors) const;

 private:
  struct Index;
  std::vector<ZelMathPoint> _points;
  std::unique_ptr<Index> _index;
};
