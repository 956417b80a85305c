#pragma once
// Topological check of a triangle mesh: closedness, edge-manifoldness, orientation.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"

struct ZelPolyMeshCheckReport {
  int vertexCount = 0;              // points used by at least one triangle
  int unusedVertexCount = 0;
  int triangleCount = 0;
  int edgeCount = 0;                // distinct bars
  int boundaryEdgeCount = 0;        // bars with one triangle
  int nonManifoldEdgeCount = 0;     // bars with more than two triangles
  int misorientedEdgeCount = 0;     // bars with two triangles running the same way
  int degenerateTriangleCount = 0;  // triangles that repeat a point
  int severalFanPointCount = -1;    // used points with more than one fan of triangles (-1: not looked at)

  bool IsEdgeManifold() const { return nonManifoldEdgeCount == 0; }
  // Every bar between exactly two triangles of opposite directions, no degenerate triangle.
  bool IsClosed() const {
    return triangleCount > 0 && boundaryEdgeCount == 0 && nonManifoldEdgeCount == 0 && misorientedEdgeCount == 0 &&
           degenerateTriangleCount == 0;
  }
  // Closed, and one fan of triangles around every used point.
  bool IsClosedManifold() const { return IsClosed() && severalFanPointCount == 0; }
  int GetEulerCharacteristic() const { return vertexCount - edgeCount + triangleCount; }
};

class ZelPolyMeshChecker {
 public:
  // E_INVALIDARG when a triangle refers to a point that does not exist.
  static HRESULT Run(const ZelIPolyMesh& iMesh, ZelPolyMeshCheckReport& oReport);
  static HRESULT Run(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                     ZelPolyMeshCheckReport& oReport);
  // Run, with the fans around the points counted for a closed mesh, the report kept on
  // the mesh.
  static HRESULT RunAndKeep(ZelIPolyMesh& ioMesh, ZelPolyMeshCheckReport& oReport);
  // The report the mesh keeps when it keeps one (of the mesh as it stands), else Run's.
  static HRESULT KeptOrRun(const ZelIPolyMesh& iMesh, ZelPolyMeshCheckReport& oReport);
};
