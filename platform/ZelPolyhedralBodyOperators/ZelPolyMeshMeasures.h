#pragma once
// Mass properties of the solid bounded by a closed, outward-oriented triangle mesh
// (density 1): volume, boundary area, centre of inertia and the inertia matrix about it.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelMathMatrix3x3.h"
#include "ZelPolyMeshChecker.h"

struct ZelPolyMeshMassProperties {
  double volume = 0.0;
  double area = 0.0;
  ZelMathPoint centre;
  ZelMathMatrix3x3 inertia;  // about the centre of inertia
};

class ZelPolyMeshMeasures {
 public:
  // E_FAIL when the mesh is not closed or encloses no positive volume (inward
  // orientation); the output is then left unchanged. A check the mesh keeps is taken
  // as it is.
  static HRESULT Compute(const ZelIPolyMesh& iMesh, ZelPolyMeshMassProperties& oProperties);
  // The same with the checker's report of this mesh, so that it is not checked again.
  static HRESULT Compute(const ZelIPolyMesh& iMesh, const ZelPolyMeshCheckReport& iReport,
                         ZelPolyMeshMassProperties& oProperties);
};
