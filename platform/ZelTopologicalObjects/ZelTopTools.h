#pragma once
// Body makers and body-level tools of the topology.
#include <vector>
#include "ZelBody.h"
#include "ZelGeoFactory.h"

// One loop of a planar face: its corners in order, joined by straight edges; or, as a
// closed curve, one closed edge through the points in order (its start and end vertex
// at the first point).
struct ZelPlanarFaceLoop {
  std::vector<ZelMathPoint> points;
  bool closedCurve = false;
};

class ZelTopTools {
 public:
  // A new empty body of the same kind as iBody, created in iFactory. Null on null input.
  static ZelBody* CreateBodyWithTheSameTypeOf(const ZelBody* iBody, ZelGeoFactory* iFactory, int iMode);
  // A solid box: one volume, one closed shell of six planar faces with outward triangles,
  // twelve edges and eight vertices. Null for an empty or flat box.
  static ZelBody* CreateBoxBody(ZelGeoFactory& iFactory, const ZelMathBox& iBox);
  // One body of axis-aligned boxes, one volume each, in which boxes that touch share the
  // vertices, edges and faces of their common side (each face is triangulated outward
  // for the first box that makes it). Null when a box is empty or flat.
  static ZelBody* CreateBoxesBody(ZelGeoFactory& iFactory, const std::vector<ZelMathBox>& iBoxes);
  // A planar face bounded by a simple polygon (counter-clockwise around iPlane's normal),
  // as a body of dimension 2. Null for fewer than three points or a degenerate polygon.
  static ZelBody* CreatePlanarPolygonBody(ZelGeoFactory& iFactory, const ZelMathPlane& iPlane,
                                          const std::vector<ZelMathPoint>& iPolygon);
  // A planar face with holes, as a body of dimension 2: the face carries iPlane and a
  // constrained Delaunay triangulation of its loops (no point added), counter-clockwise
  // around iPlane's normal. The outer loop is oriented counter-clockwise around the
  // normal and the holes clockwise, whatever their given order. Null for a loop of fewer
  // than three points, loops that cross, a hole outside the outer loop, or no area.
  static ZelBody* CreatePlanarFaceBody(ZelGeoFactory& iFactory, const ZelMathPlane& iPlane,
                                       const ZelPlanarFaceLoop& iOuter, const std::vector<ZelPlanarFaceLoop>& iHoles);
  // A body of one wire (its only domain) whose edges follow the polylines in order; an
  // edge starts at the previous edge's end vertex when its first point is that vertex's
  // point. Null for no polyline, or one of fewer than two points or a point that is not
  // finite.
  static ZelBody* CreateWireBody(ZelGeoFactory& iFactory, const std::vector<std::vector<ZelMathPoint>>& iPolylines);
  // A body of planar-faced volumes over shared points. iVolumes[v] lists the faces of
  // volume v, each a loop of indices into iPoints, counter-clockwise seen from outside
  // that volume. Faces on the same set of points are one face shared by the volumes
  // (oriented as first given); edges join consecutive loop points, each pair once, from
  // the lower index to the higher. Faces carry their plane (normal outward for the
  // first volume) and a triangulation. Null, with nothing left in the factory, for a
  // loop of fewer than 3 points, an index out of range, a face that is not planar or
  // cannot be triangulated, or no volume.
  static ZelBody* CreatePolyhedronBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                                       const std::vector<std::vector<std::vector<int>>>& iVolumes);
  // Triangulates a simple planar polygon given by in-plane coordinates (ear clipping).
  // Empty when the polygon is degenerate.
  static std::vector<std::array<int, 3>> TriangulatePolygon(const std::vector<std::array<double, 2>>& iPolygon);
};
