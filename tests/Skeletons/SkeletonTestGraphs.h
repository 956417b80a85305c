/*
 * Turns polylines into numbers that tests can compare. Measure welds the polyline ends into
 * vertices, joins them with a union-find and derives components and cycles from it; SegmentsOf
 * cuts the same polylines into segments for the distance functions. OneWay samples one set and
 * measures each sample against the other, so a two-way distance takes two calls with the arguments
 * swapped.
 */
#pragma once
// Measures of skeleton graphs given as polylines: welded vertices, valences, independent
// cycles, length, and the two-way distance to a reference medial axis.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <vector>
#include "ZelMathPoint.h"

namespace skeltest {

struct Segment {
  ZelMathPoint a, b;
};

inline double PointSegment(const ZelMathPoint& p, const Segment& s) {
  const ZelMathVector d = s.b - s.a;
  const double l2 = d.SquareNorm();
  // A segment of zero length gets t = 0 and is measured as a point.
  const double t = l2 > 0 ? std::clamp((p - s.a).Dot(d) / l2, 0.0, 1.0) : 0.0;
  return p.DistanceTo(s.a + d * t);
}

inline double DistanceToSegments(const ZelMathPoint& p, const std::vector<Segment>& iSegments) {
  double d = std::numeric_limits<double>::max();
  for (const auto& s : iSegments) d = std::min(d, PointSegment(p, s));
  return d;
}

// Points along segments every iStep (ends included).
inline std::vector<ZelMathPoint> Sampled(const std::vector<Segment>& iSegments, double iStep) {
  std::vector<ZelMathPoint> out;
  for (const auto& s : iSegments) {
    // Rounding up keeps the spacing at or below iStep: length 1 at step 0.3 gives n = 4, so five
    // points 0.25 apart. A zero length still gives n = 1.
    const int n = std::max(1, static_cast<int>(std::ceil(s.a.DistanceTo(s.b) / iStep)));
    for (int i = 0; i <= n; ++i) out.push_back(s.a + (s.b - s.a) * (static_cast<double>(i) / n));
  }
  return out;
}

// The largest distance from a sample of A to B, in the plane (z ignored).
inline double OneWay(const std::vector<Segment>& iA, const std::vector<Segment>& iB, double iStep) {
  // Takes its argument by value, so the caller's segments keep their z.
  auto flat = [](std::vector<Segment> v) {
    for (auto& s : v) s.a.z = s.b.z = 0;
    return v;
  };
  const auto a = flat(iA), b = flat(iB);
  // An empty A gives 0, an empty B the largest double.
  double worst = 0;
  for (const auto& p : Sampled(a, iStep)) worst = std::max(worst, DistanceToSegments(p, b));
  return worst;
}

struct GraphMeasures {
  int vertices = 0, edges = 0, components = 0, cycles = 0;
  std::map<int, int> valences;  // valence -> how many vertices
  std::vector<ZelMathPoint> vertexPoints;
  std::vector<int> vertexValence;
  double length = 0;
};

// The graph of polylines whose ends are welded when equal within iWeld: one edge per
// polyline.
inline GraphMeasures Measure(const std::vector<std::vector<ZelMathPoint>>& iLines, double iWeld = 1e-9) {
  GraphMeasures m;
  // Returns the first vertex within iWeld, or adds a new one. A vertex keeps the position of the
  // first end that made it, so the result can depend on the order of the lines.
  auto vertexOf = [&](const ZelMathPoint& p) {
    for (size_t i = 0; i < m.vertexPoints.size(); ++i)
      if (m.vertexPoints[i].DistanceTo(p) <= iWeld) return static_cast<int>(i);
    m.vertexPoints.push_back(p);
    m.vertexValence.push_back(0);
    return static_cast<int>(m.vertexPoints.size() - 1);
  };
  std::vector<std::pair<int, int>> ends;
  for (const auto& line : iLines) {
    if (line.size() < 2) continue;
    for (size_t i = 1; i < line.size(); ++i) m.length += line[i].DistanceTo(line[i - 1]);
    ends.emplace_back(vertexOf(line.front()), vertexOf(line.back()));
  }
  // Sized only now, when the ends of all lines have been welded and the number of vertices is
  // final.
  std::vector<int> parent(m.vertexPoints.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::function<int(int)> find = [&](int x) { return parent[static_cast<size_t>(x)] == x ? x : parent[static_cast<size_t>(x)] = find(parent[static_cast<size_t>(x)]); };
  for (const auto& [a, b] : ends) {
    // A closed polyline has the same vertex at both ends and adds 2 to its valence.
    ++m.vertexValence[static_cast<size_t>(a)];
    ++m.vertexValence[static_cast<size_t>(b)];
    parent[static_cast<size_t>(find(a))] = find(b);
  }
  m.vertices = static_cast<int>(m.vertexPoints.size());
  m.edges = static_cast<int>(ends.size());
  for (int v = 0; v < m.vertices; ++v) {
    if (find(v) == v) ++m.components;
    ++m.valences[m.vertexValence[static_cast<size_t>(v)]];
  }
  // Euler's relation for a graph: one closed polyline has 1 edge, 1 vertex and 1 component, hence
  // 1 cycle.
  m.cycles = m.edges - m.vertices + m.components;
  return m;
}

inline std::vector<Segment> SegmentsOf(const std::vector<std::vector<ZelMathPoint>>& iLines) {
  std::vector<Segment> out;
  for (const auto& line : iLines)
    for (size_t i = 1; i < line.size(); ++i) out.push_back({line[i - 1], line[i]});
  return out;
}

}  // namespace skeltest
