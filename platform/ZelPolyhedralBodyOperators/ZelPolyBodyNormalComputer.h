#pragma once
// Vertex normals of the meshes of a polyhedral body.
class ZelPolyBody;

class ZelPolyBodyNormalComputer {
 public:
  // Sets, on every face mesh of iBody, the unit area-weighted average of the normals of
  // the triangles around each vertex (zero for a vertex no triangle uses). iSharpAngle
  // and iMode are the host's options for splitting normals at sharp edges; -1.0 and 0,
  // the values the callers give, split nothing, and so does every other value here.
  // 0; E_INVALIDARG (0x80070057) for a null body.
  static int ComputeVertexNormals(ZelPolyBody* iBody, double iSharpAngle, int iMode);
};
