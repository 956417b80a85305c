#pragma once
// The points a set of triangles uses, in the order of their first use, and the triangles
// over them: what a face or a piece of a larger mesh keeps of it. Large sets on all cores.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "ZelMathPoint.h"

class ZelPolyMeshCompactor {
 public:
  // Scratch for meshes of iPointCount points, reused from one call to the next.
  explicit ZelPolyMeshCompactor(size_t iPointCount);
  // iTriangles index iPoints (all in range). A mesh already compact (every point used,
  // first uses in point order) is copied as it is.
  void Compact(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
               std::vector<ZelMathPoint>& oPoints, std::vector<std::array<int, 3>>& oTriangles);
  // Whether iTriangles use every one of iPointCount points, first uses in point order.
  static bool IsCompact(const std::vector<std::array<int, 3>>& iTriangles, size_t iPointCount);
  // Whether every corner of iTriangles is one of iPointCount points.
  static bool IndicesInRange(const std::vector<std::array<int, 3>>& iTriangles, size_t iPointCount);

 private:
  size_t _pointCount;
  std::vector<uint64_t> _first;  // kUnseen between calls; made at the first use
  std::vector<int> _local;
};
