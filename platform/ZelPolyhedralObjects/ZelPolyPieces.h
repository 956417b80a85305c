#pragma once
// Connected pieces of triangle meshes, on all cores.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ZelPolyPieces {
 public:
  // Union-find over 0..count-1 whose Unite and Find may run on several threads at once.
  // A set's root is its least element.
  class Sets {
   public:
    explicit Sets(size_t iCount);
    uint32_t Find(uint32_t iElement);
    void Unite(uint32_t iA, uint32_t iB);
    bool IsRoot(uint32_t iElement) const { return _parent[iElement] == iElement; }

   private:
    std::vector<uint32_t> _parent;
  };

  // The pieces of the triangles linked by shared points (iPointCount points, every index
  // in range), numbered in the order of their first triangle: oPieceOfTriangle[t] for
  // each triangle. Answers the piece count.
  static int OfTriangles(size_t iPointCount, const std::vector<std::array<int, 3>>& iTriangles,
                         std::vector<int>& oPieceOfTriangle);
};
