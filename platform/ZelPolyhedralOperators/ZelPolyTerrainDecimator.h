#pragma once
// Decimation of an open terrain mesh in place, in double precision: a mesh whose
// triangles all face +Z (a height field over XY). Interior vertices whose one-ring is
// planar within the deviation are collapsed onto a neighbour when no triangle of the
// ring flips or degenerates and no bar grows beyond 1.5 times the longest input bar in XY (the
// triangles keep the scale of the sampling); border vertices (on a bar of one triangle) stay where they
// are, so the border keeps its exact coordinates. Points are kept (those that no triangle
// uses any more are left for the caller to remove); only the triangles change.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"

class ZelPolyTerrainDecimator {
 public:
  // True when every triangle of the mesh faces +Z and at least one bar is on a border.
  static bool IsTerrain(const ZelIPolyMesh& iMesh);
  // 0 when decimated, 1 when nothing could be collapsed; E_INVALIDARG for a deviation that
  // is not positive and finite or a mesh that is not a terrain.
  static HRESULT Run(ZelIPolyMesh& ioMesh, double iDeviation);
};
