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

  bool IsEdgeManifold() const { return nonManifoldEdgeCount == 0; }
  // Every bar between exactly two triangles of opposite directions, no degenerate triangle.
  bool IsClosed() const {
    return triangleCount > 0 && boundaryEdgeCount == 0 && nonManifoldEdgeCount == 0 && misorientedEdgeCount == 0 &&
           degenerateTriangleCount == 0;
  }
  int GetEulerCharacteristic() const { return vertexCount - edgeCount + triangleCount; }
};

class ZelPolyMeshChecker {
 public:
  // E_INVALIDARG when a triangle refers to a point that does not exist.
  static HRESULT Run(const ZelIPolyMesh& iMesh, ZelPolyMeshCheckReport& oReport);
  static HRESULT Run(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                     ZelPolyMeshCheckReport& oReport);
};
