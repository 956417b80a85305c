#pragma once
// A borrowed array of points as nanoflann reads it, and the KD-tree over it.
#include <cstddef>
#include <nanoflann.hpp>
#include "ZelMathPoint.h"

struct ZelPolyPointCloud {
  const ZelMathPoint* points;
  size_t count;
  size_t kdtree_get_point_count() const { return count; }
  double kdtree_get_pt(size_t iIndex, size_t iDim) const { return points[iIndex][static_cast<int>(iDim)]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

using ZelPolyPointCloudTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, ZelPolyPointCloud>, ZelPolyPointCloud, 3,
                                        size_t>;
