#pragma once
// Decimation of a closed triangle mesh within a chordal tolerance, by patches of a grid
// of cells simplified on all cores with their borders locked, then the seams between
// them. The result is always closed: in a patch, collapses that leave an irregular bar
// are undone by simplifying that patch again with the neighbourhood of those bars frozen,
// and a patch that does not settle, or whose result is not within the tolerance of it
// both ways, stays as it is.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"

struct ZelPolyMeshSimplifyReport {
  int inputTriangleCount = 0;
  int outputTriangleCount = 0;
  int mendPassCount = 0;      // simplifications run again after an irregular result
  bool keptInput = false;     // no closed simplification was found
};

class ZelPolyMeshSimplifier {
 public:
  // Returned when the mesh is left as it is (not closed to begin with, or no closed
  // simplification was found).
  static constexpr HRESULT kUnchanged = 1;
  // iChordalTolerance: largest distance of the result from the input surface (> 0).
  // E_INVALIDARG for a tolerance that is not positive and finite.
  static HRESULT Run(ZelIPolyMesh& ioMesh, double iChordalTolerance, ZelPolyMeshSimplifyReport* oReport = nullptr);
};
