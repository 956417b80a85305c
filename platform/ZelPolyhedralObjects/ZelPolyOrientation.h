#pragma once
// Consistent outward orientation of closed triangle soups.
#include <array>
#include <vector>
#include "ZelMathPoint.h"

// Turns the triangles of a welded soup (shared corners have one index) so that
// neighbours run every shared edge in opposite directions and each connected piece
// encloses a positive volume. False, and the triangles unchanged, when an edge bounds
// other than two triangles or a piece cannot be oriented.
bool ZelOrientClosedSoupOutward(const std::vector<ZelMathPoint>& iPoints, std::vector<std::array<int, 3>>& ioTriangles);

// Six times the signed volume enclosed by the triangles (summed on all cores, in a fixed
// order of blocks).
double ZelPolySignedVolume6(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles);
