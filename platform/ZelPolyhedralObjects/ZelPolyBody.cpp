/*
 * Keeps the faces, polylines, edges and vertices of a body and hands them out by index. Faces,
 * edges and vertices are held through shared pointers while callers receive plain pointers, so a
 * caller that needs an object beyond its stay in the body must hold a reference of its own. Faces
 * and polylines are numbered from 0, but edges and vertices from 1. An edge is made either from
 * points or from a curve with end vertices, and the Poly functions tell the two apart at run time.
 */
#include "ZelPolyBody.h"
#include "ZelLargeArrayAllocator.h"
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <new>
#include <utility>

// Returns null when memory for the body cannot be had, instead of throwing.
ZelPolyBody* ZelPolyBody::New(bool iNative) { return new (std::nothrow) ZelPolyBody(iNative); }

ZelPolyFace* ZelPolyBody::MakeFace(ZelIPolyMesh* iMesh) {
  // Refusing a null mesh here matters because the merging and counting below use each face's mesh
  // without a check.
  if (!iMesh) return nullptr;
  auto face = nox::SharedPtr<ZelPolyFace>::Adopt(new ZelPolyFace(iMesh));
  _faces.push_back(face);
  return face.get();
}

ZelPolyFace* ZelPolyBody::GetFace(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetFaceCount()) return nullptr;
  return _faces[static_cast<size_t>(iIndex)].get();
}

void ZelPolyBody::GetMergedGeometry(std::vector<ZelMathPoint>& oPoints,
                                    std::vector<ZelIPolyMesh::Triangle>& oTriangles) const {
  oPoints.clear();
  oTriangles.clear();
  size_t pointCount = 0, triangleCount = 0;
  for (const auto& face : _faces) {
    pointCount += face->GetMesh()->GetPoints().size();
    triangleCount += face->GetMesh()->GetTriangles().size();
  }
  // The totals are taken first so that the points are appended without regrowth and the triangles
  // have their slots before threads write to them.
  ZelReserveLarge(oPoints, pointCount);
  ZelResizeLarge(oTriangles, triangleCount);
  size_t next = 0;
  for (const auto& face : _faces) {
    const ZelIPolyMesh* mesh = face->GetMesh();
    // Read before this face's points are appended: after a first mesh of 8 points, triangle (0, 1,
    // 2) of the second becomes (8, 9, 10). All points are copied, used or not, to keep this shift
    // valid, and points that coincide between faces stay separate.
    const int offset = static_cast<int>(oPoints.size());
    oPoints.insert(oPoints.end(), mesh->GetPoints().begin(), mesh->GetPoints().end());
    const auto& triangles = mesh->GetTriangles();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, triangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i)
        oTriangles[next + i] = {triangles[i][0] + offset, triangles[i][1] + offset, triangles[i][2] + offset};
    });
    // Moves on only after the parallel loop has ended, since its tasks read next by reference.
    next += triangles.size();
  }
}

int ZelPolyBody::GetTriangleCount() const {
  int count = 0;
  for (const auto& face : _faces) count += face->GetMesh()->GetTriangleCount();
  return count;
}

bool ZelPolyBody::AddPolyline(std::vector<ZelMathPoint> iPoints) {
  if (iPoints.size() < 2) return false;
  _polylines.push_back(std::move(iPoints));
  return true;
}

const std::vector<ZelMathPoint>& ZelPolyBody::GetPolyline(int iIndex) const {
  // One shared empty list, so that an index out of range can still be answered with a reference.
  static const std::vector<ZelMathPoint> kEmpty;
  if (iIndex < 0 || iIndex >= GetPolylineCount()) return kEmpty;
  return _polylines[static_cast<size_t>(iIndex)];
}

ZelPolyEdge* ZelPolyBody::MakeEdge(std::vector<ZelMathPoint> iPoints) {
  if (iPoints.size() < 2) return nullptr;
  auto edge = nox::SharedPtr<ZelPolyEdge>::Adopt(new ZelPolyEdge(std::move(iPoints)));
  _edges.push_back(edge);
  return edge.get();
}

ZelPolyEdge* ZelPolyBody::GetEdge(int iIndex) const {
  // Index 1 is the first edge, and 0 is out of range.
  if (iIndex < 1 || iIndex > GetEdgeCount()) return nullptr;
  return _edges[static_cast<size_t>(iIndex - 1)].get();
}

ZelPolyVertex* ZelPolyBody::MakeVertex() {
  _vertices.push_back(nox::SharedPtr<ZelPolyVertex>::Adopt(new ZelPolyVertex()));
  return _vertices.back().get();
}

ZelPolyVertex* ZelPolyBody::MakeVertex(const ZelMathPoint& iPoint) {
  _vertices.push_back(nox::SharedPtr<ZelPolyVertex>::Adopt(new ZelPolyVertex(iPoint)));
  return _vertices.back().get();
}

ZelPolyVertex* ZelPolyBody::GetVertex(int iIndex) const {
  if (iIndex < 1 || iIndex > GetVertexCount()) return nullptr;
  return _vertices[static_cast<size_t>(iIndex - 1)].get();
}

ZelPolyEdge* ZelPolyBody::MakeEdge(ZelIPolyCurve* iCurve, ZelPolyVertex* iStart, ZelPolyVertex* iEnd) {
  // A curve with fewer than two vertices is refused, like a point list that short; the end
  // vertices are passed on unchecked.
  if (!iCurve || iCurve->GetVertexCount() < 2) return nullptr;
  auto edge = nox::SharedPtr<ZelPolyEdge>::Adopt(new ZelPolyCurveEdge(iCurve, iStart, iEnd));
  _edges.push_back(edge);
  return edge.get();
}

int ZelPolyBody::DeleteEdge(ZelPolyEdge* iEdge) {
  for (auto it = _edges.begin(); it != _edges.end(); ++it)
    if (it->get() == iEdge) {
      // Later edges move down by one: after edge 2 of 4 is deleted, GetEdge(2) returns the former
      // edge 3. The body's reference goes too, so iEdge may no longer be valid afterwards.
      _edges.erase(it);
      return 0;
    }
  // E_INVALIDARG as an int, for an edge that is not in this body, null included.
  return static_cast<int>(0x80070057u);
}

namespace Poly {
ZelPolyVertex* MakeVertex(ZelPolyBody* iBody, const ZelMathPoint& iPoint) {
  return iBody ? iBody->MakeVertex(iPoint) : nullptr;
}
ZelIPolyCurve* GetCurve(const ZelPolyEdge* iEdge) {
  // The cast gives null both for a null edge and for one made from points, so either yields a null
  // curve; the two vertex getters below work the same way.
  auto* e = dynamic_cast<const ZelPolyCurveEdge*>(iEdge);
  return e ? e->GetCurve() : nullptr;
}
ZelPolyVertex* GetStartVertex(const ZelPolyEdge* iEdge) {
  auto* e = dynamic_cast<const ZelPolyCurveEdge*>(iEdge);
  return e ? e->GetStartVertex() : nullptr;
}
ZelPolyVertex* GetEndVertex(const ZelPolyEdge* iEdge) {
  auto* e = dynamic_cast<const ZelPolyCurveEdge*>(iEdge);
  return e ? e->GetEndVertex() : nullptr;
}
}  // namespace Poly
