/*
 * Gives the skeleton tests a reference by handing the polygon to CGAL and copying the bisectors of
 * its result into plain segments.
 */
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/create_straight_skeleton_2.h>
#include "SkeletonReference.h"

namespace skeltest {

std::vector<Segment> InteriorStraightSkeleton(const Polygon& iPolygon) {
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  CGAL::Polygon_2<K> polygon;
  for (const auto& q : iPolygon) polygon.push_back(K::Point_2(q[0], q[1]));
  const auto skeleton = CGAL::create_interior_straight_skeleton_2(polygon.vertices_begin(), polygon.vertices_end());
  std::vector<Segment> segments;
  // CGAL returns a null pointer when it can't build the skeleton; the caller then gets an empty
  // list.
  if (!skeleton) return segments;
  for (auto h = skeleton->halfedges_begin(); h != skeleton->halfedges_end(); ++h) {
    // A bisector is stored as two opposite halfedges; the id test keeps one of them, and contour
    // edges are dropped.
    if (!h->is_bisector() || h->id() > h->opposite()->id()) continue;
    const auto& a = h->opposite()->vertex()->point();
    const auto& b = h->vertex()->point();
    segments.push_back({{CGAL::to_double(a.x()), CGAL::to_double(a.y()), 0}, {CGAL::to_double(b.x()), CGAL::to_double(b.y()), 0}});
  }
  return segments;
}

}  // namespace skeltest
