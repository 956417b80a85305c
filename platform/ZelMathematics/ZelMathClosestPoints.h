#pragma once
// Closest points between the simplest primitives (after Ericson, Real-Time Collision
// Detection 5.1.5 and 5.1.9). P is a point type whose differences have Dot and whose sums
// with scaled differences are points again (ZelMathPoint or ZelMathVector).
#include <algorithm>

// The feature of a triangle a closest point lies on.
enum class ZelTriangleFeature { Face, Edge01, Edge12, Edge20, Vertex0, Vertex1, Vertex2 };

// Closest point of the triangle (a, b, c) to p, and the feature it lies on.
template <class P>
P ZelClosestOnTriangle(const P& p, const P& a, const P& b, const P& c, ZelTriangleFeature& oFeature) {
  const auto ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  if (d1 <= 0 && d2 <= 0) { oFeature = ZelTriangleFeature::Vertex0; return a; }
  const auto bp = p - b;
  const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0 && d4 <= d3) { oFeature = ZelTriangleFeature::Vertex1; return b; }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) { oFeature = ZelTriangleFeature::Edge01; return a + ab * (d1 / (d1 - d3)); }
  const auto cp = p - c;
  const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0 && d5 <= d6) { oFeature = ZelTriangleFeature::Vertex2; return c; }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) { oFeature = ZelTriangleFeature::Edge20; return a + ac * (d2 / (d2 - d6)); }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    oFeature = ZelTriangleFeature::Edge12;
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  const double denom = 1.0 / (va + vb + vc);
  oFeature = ZelTriangleFeature::Face;
  return a + ab * (vb * denom) + ac * (vc * denom);
}

template <class P>
P ZelClosestOnTriangle(const P& p, const P& a, const P& b, const P& c) {
  ZelTriangleFeature feature;
  return ZelClosestOnTriangle(p, a, b, c, feature);
}

// Squared distance between the segments [p1, q1] and [p2, q2]; degenerate segments are
// points.
template <class P>
double ZelSegmentSegmentSquared(const P& p1, const P& q1, const P& p2, const P& q2) {
  const auto d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(r);
  double s = 0.0, t = 0.0;
  if (a <= 1e-300 && e <= 1e-300) return r.Dot(r);
  if (a <= 1e-300) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.Dot(r);
    if (e <= 1e-300) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = d1.Dot(d2), denom = a * e - b * b;
      s = denom > 0.0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  const auto d = (p1 + d1 * s) - (p2 + d2 * t);
  return d.Dot(d);
}
