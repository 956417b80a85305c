#pragma once
// A polyhedral body: a collection of faces, each carrying a triangle mesh, and of
// polylines (the free edges and wires of the body it was made from). Reference counted;
// carried by nox::SharedPtr.
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelIPolyMesh.h"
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
  std::vector<std::vector<ZelMathPoint>> _polylines;
  bool _native;
};
