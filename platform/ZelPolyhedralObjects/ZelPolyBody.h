#pragma once
// A polyhedral body: a collection of faces, each carrying a triangle mesh, and of
// polylines (the free edges and wires of the body it was made from). Reference counted;
// carried by nox::SharedPtr.
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelIPolyMesh.h"
#include "ZelIPolyCurve.h"
#include "ZelRefCounted.h"

class ZelPolyFace : public ZelRefCounted {
 public:
  explicit ZelPolyFace(ZelIPolyMesh* iMesh) : _mesh(iMesh) {}
  ZelIPolyMesh* GetMesh() const { return _mesh.get(); }

 protected:
  ~ZelPolyFace() override = default;

 private:
  nox::SharedPtr<ZelIPolyMesh> _mesh;
};

// An edge of a polyhedral body: a polyline along the bars of its faces (closed when its
// last point is its first).
class ZelPolyEdge : public ZelRefCounted {
 public:
  explicit ZelPolyEdge(std::vector<ZelMathPoint> iPoints) : _points(std::move(iPoints)) {}
  const std::vector<ZelMathPoint>& GetPoints() const { return _points; }
  bool IsClosed() const { return _points.size() > 2 && _points.front() == _points.back(); }

 protected:
  ~ZelPolyEdge() override = default;

 private:
  std::vector<ZelMathPoint> _points;
};

// A vertex of a polyhedral body: where edges start and end. It may carry a position of
// its own, or none (the position then lies in the curves of its edges).
class ZelPolyVertex : public ZelRefCounted {
 public:
  ZelPolyVertex() = default;
  explicit ZelPolyVertex(const ZelMathPoint& iPoint) : _point(iPoint), _hasPosition(true) {}
  bool HasPosition() const { return _hasPosition; }
  const ZelMathPoint& GetPosition() const { return _point; }

 protected:
  ~ZelPolyVertex() override = default;

 private:
  ZelMathPoint _point;
  bool _hasPosition = false;
};

class ZelPolyBody : public ZelRefCounted {
 public:
  // A new empty body with one reference for the caller; null when out of memory.
  static ZelPolyBody* New(bool iNative = false);
  // A new empty native body (the kind the host's own operators make); iFlag is the
  // host's creation option.
  static ZelPolyBody* NewNative(bool iFlag = false) { return New(true); }

  // A new face on iMesh (the face takes a reference); null for a null mesh.
  ZelPolyFace* MakeFace(ZelIPolyMesh* iMesh);
  int GetFaceCount() const { return static_cast<int>(_faces.size()); }
  ZelPolyFace* GetFace(int iIndex) const;
  bool IsNative() const { return _native; }

  // Edges, 1-based: GetEdge(1) .. GetEdge(GetEdgeCount()); null outside. MakeEdge is
  // null for fewer than two points.
  ZelPolyEdge* MakeEdge(std::vector<ZelMathPoint> iPoints);
  int GetEdgeCount() const { return static_cast<int>(_edges.size()); }
  ZelPolyEdge* GetEdge(int iIndex) const;
  void RemoveEdges() { _edges.clear(); }

  // Vertices of the body's curve edges, in creation order.
  ZelPolyVertex* MakeVertex();
  ZelPolyVertex* MakeVertex(const ZelMathPoint& iPoint);
  int GetVertexCount() const { return static_cast<int>(_vertices.size()); }
  // 1-based; null outside.
  ZelPolyVertex* GetVertex(int iIndex) const;
  // An edge along iCurve (a reference is taken; its points are the edge's points) from
  // iStart to iEnd (either may be null: an edge without that vertex). Null for a null
  // curve or a curve of fewer than two points.
  ZelPolyEdge* MakeEdge(ZelIPolyCurve* iCurve, ZelPolyVertex* iStart, ZelPolyVertex* iEnd);
  // Removes an edge of the body (later edges move up one position). 0; E_INVALIDARG
  // (0x80070057) for an edge that is not the body's.
  int DeleteEdge(ZelPolyEdge* iEdge);

  // Points and triangles of all faces in one mesh (face points appended in face order).
  void GetMergedGeometry(std::vector<ZelMathPoint>& oPoints, std::vector<ZelIPolyMesh::Triangle>& oTriangles) const;
  int GetTriangleCount() const;

  // A polyline of at least two points; false (nothing added) for fewer points.
  bool AddPolyline(std::vector<ZelMathPoint> iPoints);
  int GetPolylineCount() const { return static_cast<int>(_polylines.size()); }
  // Empty outside 0..GetPolylineCount()-1.
  const std::vector<ZelMathPoint>& GetPolyline(int iIndex) const;

 protected:
  explicit ZelPolyBody(bool iNative) : _native(iNative) {}
  ~ZelPolyBody() override = default;

 private:
  std::vector<nox::SharedPtr<ZelPolyFace>> _faces;
  std::vector<nox::SharedPtr<ZelPolyEdge>> _edges;
  std::vector<std::vector<ZelMathPoint>> _polylines;
  std::vector<nox::SharedPtr<ZelPolyVertex>> _vertices;
  bool _native;
};

// An edge along a curve, with its start and end vertices.
class ZelPolyCurveEdge : public ZelPolyEdge {
 public:
  ZelPolyCurveEdge(ZelIPolyCurve* iCurve, ZelPolyVertex* iStart, ZelPolyVertex* iEnd)
      : ZelPolyEdge(iCurve->GetPoints()), _curve(iCurve), _start(iStart), _end(iEnd) {}
  ZelIPolyCurve* GetCurve() const { return _curve.get(); }
  ZelPolyVertex* GetStartVertex() const { return _start.get(); }
  ZelPolyVertex* GetEndVertex() const { return _end.get(); }

 protected:
  ~ZelPolyCurveEdge() override = default;

 private:
  nox::SharedPtr<ZelIPolyCurve> _curve;
  nox::SharedPtr<ZelPolyVertex> _start, _end;
};

// Operations on the cells of polyhedral bodies.
namespace Poly {
// A new vertex of iBody at iPoint; null for a null body.
ZelPolyVertex* MakeVertex(ZelPolyBody* iBody, const ZelMathPoint& iPoint);
// The curve of an edge made along one, its start and end vertices; null otherwise.
ZelIPolyCurve* GetCurve(const ZelPolyEdge* iEdge);
ZelPolyVertex* GetStartVertex(const ZelPolyEdge* iEdge);
ZelPolyVertex* GetEndVertex(const ZelPolyEdge* iEdge);
}  // namespace Poly
