#pragma once
// Distance queries against a triangle mesh: a bounding-volume tree over the triangles,
// with exact closest points. The sign of a closed mesh comes from the angle-weighted
// pseudo-normal at the closest feature, which is exact for closed, consistently
// oriented (outward) manifold meshes.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>
#include "ZelMathClosestPoints.h"
#include "ZelMathPoint.h"

class ZelTriangleDistanceTree {
 public:
  using Triangle = std::array<uint32_t, 3>;

  // Builds the tree; triangles with an index out of range or no area are ignored. A tree
  // built without signs skips the pseudo-normals: it is never closed and its signed
  // distances are unsigned.
  ZelTriangleDistanceTree(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles, bool iSigned = true);

  bool IsEmpty() const { return _triangles.empty(); }
  int GetTriangleCount() const { return static_cast<int>(_triangles.size()); }
  // Every edge bounds exactly two triangles with opposite directions.
  bool IsClosed() const { return _closed; }

  // Unsigned distance to the nearest triangle (infinity for an empty tree).
  double Distance(const ZelMathPoint& iPoint) const;
  // True when some triangle lies within iRadius of the point (cheaper than Distance).
  bool IsWithin(const ZelMathPoint& iPoint, double iRadius) const;
  // Negative inside; meaningful only when IsClosed().
  double SignedDistance(const ZelMathPoint& iPoint) const;
  // Closest point and the triangle it lies on (-1 for an empty tree).
  double Closest(const ZelMathPoint& iPoint, ZelMathPoint& oClosest, int& oTriangle) const;
  // The smallest t in (iMinT, 1] at which the segment from iFrom to iTo crosses a
  // triangle along its normal (leaves a closed outward mesh), or -1 when it does not.
  double FirstExit(const ZelMathPoint& iFrom, const ZelMathPoint& iTo, double iMinT) const;
  // The signed distance when a triangle lies within iReach of the point; farther, on a
  // closed mesh, -infinity inside and +infinity outside (by the parity of a ray's
  // crossings, cast again when it grazes an edge), else the signed distance.
  double SignedDistanceWithin(const ZelMathPoint& iPoint, double iReach) const;
  // Many points at once, on all cores.
  void SignedDistances(const std::vector<ZelMathPoint>& iPoints, std::vector<double>& oValues) const;
  // Distances of points that lie close together (a block of grid points), signed with
  // iSigned as SignedDistance, else as Distance, with the same values: one walk from the
  // centre of their box collects the triangles that can be nearest to any of them, and
  // each point takes the nearest of those (points far apart are searched one by one).
  void NearbyDistances(size_t iCount, const double* iX, const double* iY, const double* iZ, bool iSigned,
                       double* oValues) const;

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

  void BuildTree();
  int Build(int iFirst, int iCount, int iDepth);
  // The nearest triangle closer than sqrt(iBoundSquared); triangle -1 when none is.
  Hit Nearest(const ZelMathPoint& iPoint, double iBoundSquared = std::numeric_limits<double>::infinity()) const;
  // Calls iVisit(triangle, t, u, v) for the triangles the segment iFrom + t iDirection,
  // t in [iMinT, iMaxT], may cross (t NaN for a triangle parallel to it) until it
  // answers false; iMaxT is read again at every box.
  template <class Visit>
  void ForSegment(const ZelMathPoint& iFrom, const ZelMathVector& iDirection, double iMinT, const double& iMaxT,
                  Visit&& iVisit) const;
  // Inside by the parity of a ray's crossings; false when every ray grazed.
  bool IsInsideByParity(const ZelMathPoint& iPoint, bool& oInside) const;
  ZelMathVector PseudoNormal(const Hit& iHit) const;
  // Keeps in ioBest the nearer of it and triangle iTriangle (the first found on a tie).
  void Consider(const ZelMathPoint& iPoint, int iTriangle, Hit& ioBest) const;
  // The distance of a hit, signed when iSigned and the tree has pseudo-normals.
  double Value(const ZelMathPoint& iPoint, const Hit& iHit, bool iSigned) const;

  std::vector<ZelMathPoint> _points;
  std::vector<Triangle> _triangles;
  std::vector<ZelMathVector> _faceNormals;     // unit
  std::vector<ZelMathVector> _vertexNormals;   // angle-weighted
  std::vector<std::array<ZelMathVector, 3>> _edgeNormals;  // sum of the two face normals per edge
  std::vector<int> _order;                     // triangle ids in tree order
  std::vector<BoxNode> _nodes;
  std::vector<ZelMathPoint> _centres;  // of the triangles, while the tree is built
  bool _closed = false;
};
