#pragma once
// Distance queries against a triangle mesh: a bounding-volume tree over the triangles,
// with exact closest points. The sign of a closed mesh comes from the angle-weighted
// pseudo-normal at the closest feature, which is exact for closed, consistently
// oriented (outward) manifold meshes.
#include <array>
#include <cstdint>
#include <vector>
#include "ZelMathClosestPoints.h"
#include "ZelMathPoint.h"

class ZelTriangleDistanceTree {
 public:
  using Triangle = std::array<uint32_t, 3>;

  // Builds the tree; triangles with an index out of range or no area are ignored.
  ZelTriangleDistanceTree(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles);

  bool IsEmpty() const { return _triangles.empty(); }
  int GetTriangleCount() const { return static_cast<int>(_triangles.size()); }
  // Every edge bounds exactly two triangles with opposite directions.
  bool IsClosed() const { return _closed; }

  // Unsigned distance to the nearest triangle (infinity for an empty tree).
  double Distance(const ZelMathPoint& iPoint) const;
  // Negative inside; meaningful only when IsClosed().
  double SignedDistance(const ZelMathPoint& iPoint) const;
  // Closest point and the triangle it lies on (-1 for an empty tree).
  double Closest(const ZelMathPoint& iPoint, ZelMathPoint& oClosest, int& oTriangle) const;
  // Many points at once, on all cores.
  void SignedDistances(const std::vector<ZelMathPoint>& iPoints, std::vector<double>& oValues) const;

 private:
  struct BoxNode {
    double lo[3], hi[3];
    int left = -1, right = -1;  // children; leaves hold [first, first + count)
    int first = 0, count = 0;
  };
  using Feature = ZelTriangleFeature;
  struct Hit {
    double squared;
    int triangle;
    Feature feature;
    ZelMathPoint point;
  };

  int Build(int iFirst, int iCount, int iDepth);
  Hit Nearest(const ZelMathPoint& iPoint) const;
  ZelMathVector PseudoNormal(const Hit& iHit) const;

  std::vector<ZelMathPoint> _points;
  std::vector<Triangle> _triangles;
  std::vector<ZelMathVector> _faceNormals;     // unit
  std::vector<ZelMathVector> _vertexNormals;   // angle-weighted
  std::vector<std::array<ZelMathVector, 3>> _edgeNormals;  // sum of the two face normals per edge
  std::vector<int> _order;                     // triangle ids in tree order
  std::vector<BoxNode> _nodes;
  bool _closed = false;
};
