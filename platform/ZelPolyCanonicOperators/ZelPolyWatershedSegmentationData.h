#pragma once
// The record of a watershed segmentation of a terrain mesh, in five ordered maps:
//   m_Basins             basin id (1, 2, ...) -> the basin (its triangle numbers, an
//                        ordered set)
//   m_BasinTriangleCount basin id -> the number of its triangles
//   m_BasinMinimum       basin id -> the height of its lowest triangle
//   m_BasinSeed          basin id -> the triangle its flood started from
//   m_Saddles            (basin a, basin b), a < b -> the lowest height at which the two
//                        basins meet: the smallest, over pairs of adjacent triangles of
//                        the two, of the higher of the two triangle heights
// A triangle's height is the highest elevation (Z) of its three vertices.
#include <map>
#include <memory>
#include <utility>
#include "ZelPolyTriangleIndexSet.h"

struct ZelPolyWatershedBasin {
  ZelPolyTriangleIndexSet m_TriangleIndxs;
};

struct ZelPolyWatershedSegmentationData_t {
  std::map<int, std::unique_ptr<ZelPolyWatershedBasin>> m_Basins;
  std::map<int, int> m_BasinTriangleCount;
  std::map<int, double> m_BasinMinimum;
  std::map<int, int> m_BasinSeed;
  std::map<std::pair<int, int>, double> m_Saddles;

  void Clear() {
    m_Basins.clear();
    m_BasinTriangleCount.clear();
    m_BasinMinimum.clear();
    m_BasinSeed.clear();
    m_Saddles.clear();
  }
};
