#pragma once
// Merging of points closer than a tolerance, on all cores.
#include <vector>
#include "ZelMathPoint.h"

class ZelPolyPointWelder {
 public:
  // Point indices in the order of their coordinates (then of their index).
  struct Sorted {
    std::vector<unsigned> order;
    // The first point (lowest index) with the coordinates of iPoint; -1 for none.
    int Find(const std::vector<ZelMathPoint>& iPoints, const ZelMathPoint& iPoint) const;
  };

  // The points in that order.
  static Sorted Sort(const std::vector<ZelMathPoint>& iPoints);
  // Merges points closer than iTolerance (equal coordinates for 0 or a tolerance that is
  // not finite). oIndex maps each input point to its merged point in oPoints. The result
  // is that of taking the points in order, each one going to the nearest merged point
  // within the tolerance taken so far, or becoming a new one; merged points keep the
  // coordinates and the order of their first point.
  static void Weld(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<ZelMathPoint>& oPoints,
                   std::vector<int>& oIndex);
  // Merges points of equal coordinates that belong to different groups (iGroup, one per
  // point): each point goes to the first point of its coordinates when that one is of
  // another group, else stays a point of its own. Returns the sorted points.
  static Sorted WeldAcross(const std::vector<ZelMathPoint>& iPoints, const std::vector<int>& iGroup,
                           std::vector<ZelMathPoint>& oPoints, std::vector<int>& oIndex);
};
