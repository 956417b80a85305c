#pragma once
// Appends one mesh to another.
#include <vector>
#include "ZelIPolyMesh.h"

class ZelPolyMeshCopier {
 public:
  // Appends the vertices (removed ones included, so that numbers shift by a constant) and
  // the triangles of iSource to ioTarget. oVertexMap and oTriangleMap, when given, receive
  // the new index of every source vertex and triangle. iKeepNormals appends the source's
  // vertex normals when both meshes carry normals for all their vertices. 0, or
  // E_INVALIDARG for a null mesh.
  static int Copy(const ZelIPolyMesh* iSource, ZelIPolyMesh* ioTarget, std::vector<int>* oVertexMap,
                  std::vector<int>* oTriangleMap, bool iKeepNormals);
};
