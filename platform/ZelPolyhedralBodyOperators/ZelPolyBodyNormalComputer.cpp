#include "ZelPolyBodyNormalComputer.h"
#include "ZelPolyBody.h"

int ZelPolyBodyNormalComputer::ComputeVertexNormals(ZelPolyBody* iBody, double, int) {
  if (!iBody) return static_cast<int>(0x80070057u);
  for (int f = 0; f < iBody->GetFaceCount(); ++f) {
    ZelIPolyMesh* mesh = iBody->GetFace(f)->GetMesh();
    const auto& points = mesh->GetPoints();
    std::vector<ZelMathVector> normals(points.size());
    for (const auto& t : mesh->GetTriangles()) {
      // The cross product's length is twice the area: the sum is area-weighted.
      const ZelMathVector n = (points[static_cast<size_t>(t[1])] - points[static_cast<size_t>(t[0])])
                                  .Cross(points[static_cast<size_t>(t[2])] - points[static_cast<size_t>(t[0])]);
      for (int v : t) normals[static_cast<size_t>(v)] = normals[static_cast<size_t>(v)] + n;
    }
    for (auto& n : normals) n = n.Normalized();
    mesh->SetVertexNormals(std::move(normals));
  }
  return 0;
}
