#pragma once
// Decimation of a closed triangle mesh within a distance tolerance, by half-edge collapses
// that keep the result closed, manifold and of the input's topology, with a bound carried by
// every triangle on how far the input surface it stands for lies from it (both ways); tiles
// of a grid run on all cores with their borders locked, then the seams between them.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"

struct ZelPolyMeshSimplifyReport {
  int inputTriangleCount = 0;
  int outputTriangleCount = 0;
  bool keptInput = false;     // the mesh is left as it is
};

class ZelPolyMeshSimplifier {
 public:
  // Returned when the mesh is left as it is (not closed to begin with, or no collapse fits).
  static constexpr HRESULT kUnchanged = 1;
  // iChordalTolerance: largest distance of the result from the input surface and of the
  // input surface from the result (> 0).
  // E_INVALIDARG for a tolerance that is not positive and finite.
  static HRESULT Run(ZelIPolyMesh& ioMesh, double iChordalTolerance, ZelPolyMeshSimplifyReport* oReport = nullptr);
};
