#pragma once
#include <memory>
#include "ZelIPolyMesh.h"

class ZelPolyMeshImpl : public ZelIPolyMesh {
 public:
  // A new empty mesh with one reference for the caller. The precision and the two
  // flags are the host's creation options; this mesh stores doubles whatever they are.
  static ZelPolyMeshImpl* New(int iPrecision = 0, bool iFlag1 = false, bool iFlag2 = false);

  int GetVertexCount() const override { return static_cast<int>(_points.size()); }
  int GetTriangleCount() const override { return static_cast<int>(_triangles.size()); }
  const std::vector<ZelMathPoint>& GetPoints() const override { return _points; }
  const std::vector<Triangle>& GetTriangles() const override { return _triangles; }
  void SetGeometry(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles) override;
  // The points, to move in place without a copy (their number stays); the kept check is
  // dropped as by SetGeometry.
  std::vector<ZelMathPoint>& EditPoints() {
    _check.reset();
    return _points;
  }
  void Clear() override;
  int AddVertex(const ZelMathPoint& iPoint, int& oIndex) override;
  int AddTriangle(int iA, int iB, int iC, int& oIndex) override;
  int GetTriangleVertices(int iTriangle, int& oA, int& oB, int& oC) const override;
  int GetVertexPosition(int iVertex, ZelMathPoint& oPoint) const override;
  int CreateVertexIterator(std::unique_ptr<ZelPolyMeshVertexIterator>& oIterator) const override;
  bool IsVertexInUse(int iVertex) const override;
  int RemoveVertex(int iVertex) override;
  bool IsVertexRemoved(int iVertex) const override;
  const std::vector<ZelMathVector>& GetVertexNormals() const override { return _normals; }
  void SetVertexNormals(std::vector<ZelMathVector> iNormals) override { _normals = std::move(iNormals); }
  const ZelPolyMeshCheckReport* GetKeptCheck() const override { return _check.get(); }
  void KeepCheck(const ZelPolyMeshCheckReport& iReport) override;

 protected:
  ZelPolyMeshImpl() = default;
  ~ZelPolyMeshImpl() override = default;

 private:
  std::vector<ZelMathPoint> _points;
  std::vector<Triangle> _triangles;
  std::vector<char> _removed;                // one flag per vertex once a vertex is removed
  std::vector<ZelMathVector> _normals;
  mutable std::vector<int> _uses;            // triangles per vertex, rebuilt when stale
  mutable bool _usesStale = true;
  std::shared_ptr<const ZelPolyMeshCheckReport> _check;  // dropped by every change
};
