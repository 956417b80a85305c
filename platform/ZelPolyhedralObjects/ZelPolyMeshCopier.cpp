/*
 * Appends a mesh to another by building the joined lists aside and handing them to the target in
 * one SetGeometry call. The optional maps are filled afterwards from the two starting offsets.
 */
#include "ZelPolyMeshCopier.h"

int ZelPolyMeshCopier::Copy(const ZelIPolyMesh* iSource, ZelIPolyMesh* ioTarget, std::vector<int>* oVertexMap,
                            std::vector<int>* oTriangleMap, bool iKeepNormals) {
  if (!iSource || !ioTarget) return static_cast<int>(0x80070057u);
  // Taken before the target grows. With 10 vertices in the target, source triangle 0 1 2 becomes
  // 10 11 12.
  const int offset = ioTarget->GetVertexCount();
  const bool normals = iKeepNormals && static_cast<int>(iSource->GetVertexNormals().size()) == iSource->GetVertexCount() &&
                       static_cast<int>(ioTarget->GetVertexNormals().size()) == offset;
  std::vector<ZelMathPoint> points = ioTarget->GetPoints();
  points.insert(points.end(), iSource->GetPoints().begin(), iSource->GetPoints().end());
  std::vector<ZelIPolyMesh::Triangle> triangles = ioTarget->GetTriangles();
  const int firstTriangle = static_cast<int>(triangles.size());
  for (const auto& t : iSource->GetTriangles()) triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  std::vector<ZelMathVector> merged;
  if (normals) {
    merged = ioTarget->GetVertexNormals();
    merged.insert(merged.end(), iSource->GetVertexNormals().begin(), iSource->GetVertexNormals().end());
  }
  ioTarget->SetGeometry(std::move(points), std::move(triangles));
  // Must follow SetGeometry, which in ZelPolyMeshImpl clears the normals when the number of points
  // changes; for the same reason the merged list is built before it.
  if (normals) ioTarget->SetVertexNormals(std::move(merged));
  if (oVertexMap) {
    oVertexMap->resize(static_cast<size_t>(iSource->GetVertexCount()));
    for (int v = 0; v < iSource->GetVertexCount(); ++v) (*oVertexMap)[static_cast<size_t>(v)] = v + offset;
  }
  if (oTriangleMap) {
    oTriangleMap->resize(static_cast<size_t>(iSource->GetTriangleCount()));
    for (int t = 0; t < iSource->GetTriangleCount(); ++t) (*oTriangleMap)[static_cast<size_t>(t)] = t + firstTriangle;
  }
  return 0;
}
