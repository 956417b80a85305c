#pragma once
// Reference skeletons computed by another method than the watershed chain.
#include <vector>
#include "SkeletonTestFaces.h"
#include "SkeletonTestGraphs.h"

namespace skeltest {

// CGAL's interior straight skeleton of a simple counter-clockwise polygon, as segments in
// z = 0 (for a convex polygon it is the medial axis).
std::vector<Segment> InteriorStraightSkeleton(const Polygon& iPolygon);

}  // namespace skeltest
