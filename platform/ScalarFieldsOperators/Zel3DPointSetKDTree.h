#pragma once
// KD-tree over a borrowed array of points (nanoflann). Made by
// SF::PolyBodyHelpers::Grid2KDTree over the points of a grid, in the grid's index order
// ((k * ny + j) * nx + i); the caller owns the tree and the array, and frees the tree
// first. The index is built at the first nearest-point query (sampling at the points
// needs none). Queries are const and safe from several threads at once.
#include <cstddef>
#include <memory>
#include <mutex>

#include "ZelMathPoint.h"

class Zel3DPointSetKDTree {
 public:
  // Indexes iCount points of iPoints (borrowed; must outlive the tree).
  Zel3DPointSetKDTree(const ZelMathPoint* iPoints, size_t iCount);
  ~Zel3DPointSetKDTree();
  Zel3DPointSetKDTree(const Zel3DPointSetKDTree&) = delete;
  Zel3DPointSetKDTree& operator=(const Zel3DPointSetKDTree&) = delete;

  size_t GetPointCount() const { return _count; }
  const ZelMathPoint* GetPoints() const { return _points; }
  const ZelMathPoint& GetPoint(size_t iIndex) const { return _points[iIndex]; }
  // Index of the point nearest to iPoint (ties: any); false for an empty set.
  bool FindNearest(const ZelMathPoint& iPoint, size_t& oIndex, double& oSquaredDistance) const;

 private:
  struct Index;
  const ZelMathPoint* _points;
  size_t _count;
  mutable std::once_flag _built;
  mutable std::unique_ptr<Index> _index;
};
