/*
 * Builds an indexed triangle soup by appending one closed surface after another. NestedBalls lays
 * down the box first, then calls AddBall twice for each centre, and both keep the piece count in
 * step. Pieces share no vertices, so only their positions tell which one lies inside another.
 */
#pragma once
// Closed soups of nested pieces for the orientation benches: a hollow box holding n^3
// balls, each a cavity around a smaller ball, every piece given facing out.
#include <cmath>
#include <vector>
#include "ZelIPolyMesh.h"
#include "ZelMathConstants.h"

struct Soup {
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  size_t pieces = 0;
};

// Needs iAround of at least 3 and iRings of at least 2; 40 and 32 give 2 + 31 * 40 = 1242 points
// and 40 * 62 = 2480 triangles.
inline void AddBall(Soup& ioSoup, const ZelMathPoint& iCentre, double iRadius, int iAround, int iRings) {
  const int base = static_cast<int>(ioSoup.points.size());
  ioSoup.points.emplace_back(iCentre.x, iCentre.y, iCentre.z - iRadius);
  for (int r = 1; r < iRings; ++r) {
    const double polar = ZelPI * r / iRings;
    for (int a = 0; a < iAround; ++a) {
      const double azimuth = 2.0 * ZelPI * a / iAround;
      ioSoup.points.emplace_back(iCentre.x + iRadius * std::sin(polar) * std::cos(azimuth),
                                 iCentre.y + iRadius * std::sin(polar) * std::sin(azimuth),
                                 iCentre.z - iRadius * std::cos(polar));
    }
  }
  ioSoup.points.emplace_back(iCentre.x, iCentre.y, iCentre.z + iRadius);
  const int top = static_cast<int>(ioSoup.points.size()) - 1;
  // Ring r runs from 1 to iRings - 1, as the poles are single points. The modulo joins the last
  // column to the first: at(1, 40) with 40 around is at(1, 0), which closes the ball without
  // duplicate points.
  auto at = [&](int r, int a) { return base + 1 + (r - 1) * iAround + (a % iAround); };
  for (int a = 0; a < iAround; ++a) {
    ioSoup.triangles.push_back({base, at(1, a + 1), at(1, a)});
    ioSoup.triangles.push_back({top, at(iRings - 1, a), at(iRings - 1, a + 1)});
    for (int r = 1; r + 1 < iRings; ++r) {
      ioSoup.triangles.push_back({at(r, a), at(r, a + 1), at(r + 1, a + 1)});
      ioSoup.triangles.push_back({at(r, a), at(r + 1, a + 1), at(r + 1, a)});
    }
  }
  ++ioSoup.pieces;
}

// The box [-1, 2n + 1]^3 and the balls of radii 0.9 and 0.5 about (2i + 1, 2j + 1, 2k + 1).
inline Soup NestedBalls(int n) {
  Soup soup;
  const double lo = -1.0, hi = 2.0 * n + 1.0;
  // Bits 0, 1 and 2 of the corner index choose hi in x, y and z, so corner 5 is (hi, lo, hi).
  for (int i = 0; i < 8; ++i) soup.points.emplace_back(i & 1 ? hi : lo, i & 2 ? hi : lo, i & 4 ? hi : lo);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    soup.triangles.push_back({q[0], q[1], q[2]});
    soup.triangles.push_back({q[0], q[2], q[3]});
  }
  soup.pieces = 1;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const ZelMathPoint c(2.0 * i + 1.0, 2.0 * j + 1.0, 2.0 * k + 1.0);
        // Centres lie 2 apart, so neighbouring balls of radius 0.9 keep a gap of 0.2 and never
        // touch.
        AddBall(soup, c, 0.9, 40, 32);
        AddBall(soup, c, 0.5, 40, 32);
      }
  return soup;
}
