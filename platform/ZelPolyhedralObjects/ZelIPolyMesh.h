#pragma once
// A triangle mesh: points and triangles of point indices, counter-clockwise seen from
// the outside. Reference counted; carried by nox::SharedPtr.
#include <array>
#include <memory>
#include <vector>
#include "ZelMathPoint.h"
#include "ZelRefCounted.h"

struct ZelPolyMeshCheckReport;

// Walks the vertices of a mesh that are not removed, in index order.
class ZelPolyMeshVertexIterator {
 public:
  virtual ~ZelPolyMeshVertexIterator() = default;
  // The next vertex index; false after the last.
  virtual bool Next(int& oVertex) = 0;
};

class ZelIPolyMesh : public ZelRefCounted {
 public:
  using Triangle = std::array<int, 3>;

  virtual int GetVertexCount() const = 0;
  virtual int GetTriangleCount() const = 0;
  virtual const std::vector<ZelMathPoint>& GetPoints() const = 0;
  virtual const std::vector<Triangle>& GetTriangles() const = 0;
  // Replaces the whole geometry.
  virtual void SetGeometry(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles) = 0;
  virtual void Clear() = 0;

  // Appends a vertex; oIndex receives its index (0, 1, 2, ... in the order of addition).
  // Returns 0.
  virtual int AddVertex(const ZelMathPoint& iPoint, int& oIndex) = 0;
  // Appends a triangle of existing, distinct vertices; oIndex receives its index. 0, or
  // E_INVALIDARG (0x80070057, nothing added) for a vertex out of range or repeated.
  virtual int AddTriangle(int iA, int iB, int iC, int& oIndex) = 0;
  // The three vertex numbers of a triangle; E_INVALIDARG for an index out of range.
  virtual int GetTriangleVertices(int iTriangle, int& oA, int& oB, int& oC) const = 0;
  // The position of a vertex; E_INVALIDARG for an index out of range or a removed vertex.
  virtual int GetVertexPosition(int iVertex, ZelMathPoint& oPoint) const = 0;
  // A new iterator over the vertices that are not removed (the caller owns it); 0.
  virtual int CreateVertexIterator(std::unique_ptr<ZelPolyMeshVertexIterator>& oIterator) const = 0;
  // True when at least one triangle uses the vertex.
  virtual bool IsVertexInUse(int iVertex) const = 0;
  // Removes a vertex that no triangle uses: it keeps its index (the points list keeps a
  // slot for it) but is no longer walked nor readable. E_INVALIDARG for an index out of
  // range or a vertex in use; 1 when it was removed already.
  virtual int RemoveVertex(int iVertex) = 0;
  virtual bool IsVertexRemoved(int iVertex) const = 0;

  // Vertex normals, one per vertex (empty until computed).
  virtual const std::vector<ZelMathVector>& GetVertexNormals() const = 0;
  virtual void SetVertexNormals(std::vector<ZelMathVector> iNormals) = 0;

  // The report of a check of the mesh as it stands, kept by whoever checked it; every
  // change of its points or triangles drops it. Null when none is kept.
  virtual const ZelPolyMeshCheckReport* GetKeptCheck() const { return nullptr; }
  virtual void KeepCheck(const ZelPolyMeshCheckReport& iReport) { (void)iReport; }
};
