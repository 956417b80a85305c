#pragma once
// Bounding volumes of the nodes of a bounding-volume tree, and their boxes.
#include "ZelMathBox.h"

// An axis-aligned bounding volume.
class ZelPolyBoundingVolume {
 public:
  explicit ZelPolyBoundingVolume(const ZelMathBox& iBox) : _box(iBox) {}
  const ZelMathBox& GetBox() const { return _box; }

 private:
  ZelMathBox _box;
};

class ZelPolyBVOperations {
 public:
  // The smallest box that holds the volume. 0; E_FAIL (0x80004005, box unchanged) for an
  // empty volume.
  static int GetEnclosingBox(const ZelPolyBoundingVolume& iVolume, ZelMathBox& oBox) {
    if (iVolume.GetBox().IsEmpty()) return static_cast<int>(0x80004005u);
    oBox = iVolume.GetBox();
    return 0;
  }
};
