#pragma once
// Decimation of a closed triangle mesh in place, within a chordal deviation: the
// largest distance of the input points from the decimated surface. The result stays
// closed and edge-manifold; with a bar-collapse operator whose self-intersection check
// is on, a result that fails the check is made again with a smaller deviation share,
// and when none passes the mesh is left as it is. An open terrain (every triangle facing
// +Z) is decimated by ZelPolyTerrainDecimator, its border locked; other open meshes are
// left as they are.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "NoxSharedPtr.h"

class ZelPolyBarCollapseOper;

class ZelPolyDecimateOper {
 public:
  // Returned by Run when the mesh is left as it is (not closed, nothing to gain, or no
  // decimation passes the checks).
  static constexpr HRESULT kUnchanged = 1;

  // The operator holds a reference on the mesh; the bar-collapse operator (may be
  // null: no self-intersection check) is borrowed and must outlive Run.
  ZelPolyDecimateOper(ZelIPolyMesh* iMesh, ZelPolyBarCollapseOper* iCollapseOper);

  // 0 (the only type: bar collapses driven by a quadric error).
  void SetDecimationType(int iType) { _type = iType; }
  // 2 (the only criterion: stop at the chordal deviation).
  void SetStoppingCriterion(int iCriterion) { _criterion = iCriterion; }
  // The largest distance of the input points from the result; must be > 0.
  void SetChordalDeviation(double iDeviation) { _deviation = iDeviation; }

  // Decimates the mesh in place. 0 when decimated; kUnchanged when left as it is;
  // E_INVALIDARG (mesh unchanged, diagnostic line) for no mesh, a deviation that is not
  // positive and finite, or a type or criterion other than 0 and 2.
  HRESULT Run();

 private:
  nox::SharedPtr<ZelIPolyMesh> _mesh;
  ZelPolyBarCollapseOper* _collapse;
  int _type = 0;
  int _criterion = 2;
  double _deviation = 0.0;
};
