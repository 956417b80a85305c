/*
 * Makes planar faces from polygons in (u, v) and computes by brute force the exact distances that
 * the maps are compared with. A polygon is a list of corners without a repeated first point; Face
 * carries it through a plane into a body. The measures work on the same (u, v) loops, outer loop
 * first and holes after it, so a test can use one set of polygons for both the body and the
 * expected values.
 */
#pragma once
// Planar test faces and the exact planar geometry the skeleton tests compare with.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelMathPlane.h"
#include "ZelTopTools.h"

namespace skeltest {

using UV = std::array<double, 2>;
using Polygon = std::vector<UV>;

// The plane through iOrigin with normal iNormal: u the projection of X (of Y when the
// normal is near X), v = n x u.
inline ZelMathPlane Frame(const ZelMathPoint& iOrigin = {0, 0, 0}, ZelMathVector iNormal = {0, 0, 1}) {
  const ZelMathVector n = iNormal.Normalized();
  // Projecting X onto the plane of a normal close to X would leave almost nothing to normalize,
  // hence the change to Y.
  const ZelMathVector axis = std::abs(n.x) > 0.9 ? ZelMathVector(0, 1, 0) : ZelMathVector(1, 0, 0);
  const ZelMathVector u = (axis - n * n.Dot(axis)).Normalized();
  // For the normal (0, 0, -1) this gives u = (1, 0, 0) and v = (0, -1, 0).
  return ZelMathPlane(iOrigin, u, n.Cross(u));
}

inline Polygon Rect(double iW, double iH) {
  return {{-iW / 2, -iH / 2}, {iW / 2, -iH / 2}, {iW / 2, iH / 2}, {-iW / 2, iH / 2}};
}
inline Polygon Circle(double iR, int iN) {
  Polygon p;
  for (int i = 0; i < iN; ++i) p.push_back({iR * std::cos(2 * M_PI * i / iN), iR * std::sin(2 * M_PI * i / iN)});
  return p;
}
inline Polygon Regular(int iSides, double iR, double iPhase = 0.0) {
  Polygon p;
  for (int i = 0; i < iSides; ++i)
    p.push_back({iR * std::cos(iPhase + 2 * M_PI * i / iSides), iR * std::sin(iPhase + 2 * M_PI * i / iSides)});
  return p;
}

inline ZelPlanarFaceLoop Loop(const ZelMathPlane& iPlane, const Polygon& iPolygon, bool iClosedCurve = false) {
  ZelPlanarFaceLoop loop;
  for (const auto& q : iPolygon) loop.points.push_back(iPlane.Evaluate(q[0], q[1]));
  loop.closedCurve = iClosedCurve;
  return loop;
}

inline ZelBody* Face(ZelGeoFactory& ioFactory, const ZelMathPlane& iPlane, const Polygon& iOuter,
                     const std::vector<Polygon>& iHoles = {}, bool iClosedCurves = false) {
  std::vector<ZelPlanarFaceLoop> holes;
  for (const auto& h : iHoles) holes.push_back(Loop(iPlane, h, iClosedCurves));
  return ZelTopTools::CreatePlanarFaceBody(ioFactory, iPlane, Loop(iPlane, iOuter, iClosedCurves), holes);
}

// The foot of the perpendicular is clamped to the segment: for p = (6, 1), a = (0, 0), b = (4, 0),
// t = 24 / 16 is cut to 1 and the distance is hypot(2, 1). A segment of zero length is measured as
// the point a.
inline double SegmentDistance(const UV& p, const UV& a, const UV& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}
inline double BoundaryDistance(const UV& p, const std::vector<Polygon>& iLoops) {
  double d = std::numeric_limits<double>::max();
  for (const auto& loop : iLoops)
    for (size_t i = 0; i < loop.size(); ++i) d = std::min(d, SegmentDistance(p, loop[i], loop[(i + 1) % loop.size()]));
  return d;
}
// Even-odd count of the edges crossed by a ray towards +x. Comparing both ends with the same
// strict test counts a corner on the ray once and skips horizontal edges, so the division never
// meets a zero.
inline bool InsidePolygon(const UV& p, const Polygon& iLoop) {
  bool in = false;
  for (size_t i = 0, j = iLoop.size() - 1; i < iLoop.size(); j = i++)
    if ((iLoop[i][1] > p[1]) != (iLoop[j][1] > p[1]) &&
        p[0] < (iLoop[j][0] - iLoop[i][0]) * (p[1] - iLoop[i][1]) / (iLoop[j][1] - iLoop[i][1]) + iLoop[i][0])
      in = !in;
  return in;
}
// Inside the outer loop and outside every hole.
inline bool InsideFace(const UV& p, const std::vector<Polygon>& iLoops) {
  if (!InsidePolygon(p, iLoops[0])) return false;
  for (size_t l = 1; l < iLoops.size(); ++l)
    if (InsidePolygon(p, iLoops[l])) return false;
  return true;
}
inline double NearestCorner(const UV& p, const std::vector<Polygon>& iLoops) {
  double d = std::numeric_limits<double>::max();
  for (const auto& loop : iLoops)
    for (const auto& c : loop) d = std::min(d, std::hypot(p[0] - c[0], p[1] - c[1]));
  return d;
}

}  // namespace skeltest
