#pragma once
// A block of 4 x 8 x 8 lattice points of step iStep from iCorner, as the evaluators' blocks
// hand them to field sources (x slowest).
#include <vector>
#include "ZelMathPoint.h"

namespace zeltest {

inline void BlockPoints(const ZelMathPoint& iCorner, double iStep, std::vector<double>& oX, std::vector<double>& oY,
                        std::vector<double>& oZ) {
  oX.clear();
  oY.clear();
  oZ.clear();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) {
        oX.push_back(iCorner.x + iStep * i);
        oY.push_back(iCorner.y + iStep * j);
        oZ.push_back(iCorner.z + iStep * k);
      }
}

}  // namespace zeltest
