#pragma once
// Bounding-volume tree of a polyhedral body: exact distance to its triangles (signed,
// negative inside, when they close once welded) united (min) with the distance to its
// polylines. Made by SF::PolyBodyHelpers::PolyBody2BVHTree; the caller owns it. All
// queries are const and safe from several threads at once.
#include <cstddef>
#include <memory>

#include "ZelMathBox.h"
#include "ZelMathPoint.h"
#include "ZelPolyBVOperations.h"

class ZelPolyBody;

namespace SF {
class SFMeshDistanceSource;
}

// A node of the tree with the bounding volume of the geometry below it.
class ZelBVHNode {
 public:
  explicit ZelBVHNode(const ZelMathBox& iBox) : _volume(iBox) {}
  const ZelPolyBoundingVolume* GetBoundingVolume() const { return &_volume; }

 private:
  ZelPolyBoundingVolume _volume;
};

class ZelBVHTree {
 public:
  // The tree of iBody's faces and polylines, points welded within iWeldTolerance.
  ZelBVHTree(const ZelPolyBody& iBody, double iWeldTolerance);
  ~ZelBVHTree();
  ZelBVHTree(const ZelBVHTree&) = delete;
  ZelBVHTree& operator=(const ZelBVHTree&) = delete;

  // No triangle and no polyline: every distance is infinite.
  bool IsEmpty() const;
  // The triangles close: Distance is signed.
  bool IsSigned() const;
  // Box of the geometry (empty for an empty tree).
  const ZelMathBox& GetBox() const;

  // The root node (bounding the whole geometry); null for an empty tree.
  const ZelBVHNode* GetRootNode() const { return _root.get(); }

  double Distance(const ZelMathPoint& iPoint) const;
  // Distances at iCount points into oValues (clamped to the float range), on all cores.
  void Distances(const ZelMathPoint* iPoints, size_t iCount, float* oValues) const;

 private:
  std::shared_ptr<SF::SFMeshDistanceSource> _field;
  std::unique_ptr<ZelBVHNode> _root;
};
