#pragma once
// Settings of the bar collapses a decimation makes on a mesh: whether the result is
// checked for self-intersections, and the clearance the check enforces.
//
// With the check on, a decimated mesh is refused when two of its triangles that share
// no point cross each other, or when two such triangles facing each other (opposed
// normals) come closer than the distance while the input kept them at least that far
// apart (an input whose facing sheets are already closer only has to keep its own
// clearance, less twice the chordal deviation).
#include "ZelIPolyMesh.h"
#include "NoxSharedPtr.h"

class ZelPolyBarCollapseOper {
 public:
  // The operator holds a reference on the mesh (may be null).
  explicit ZelPolyBarCollapseOper(ZelIPolyMesh* iMesh) : _mesh(iMesh) {}

  // iDistance: the clearance (length units); negative or non-finite values count as 0.
  void SetCheckSelfIntersections(bool iCheck, double iDistance);
  bool GetCheckSelfIntersections() const { return _check; }
  double GetSelfIntersectionDistance() const { return _distance; }
  ZelIPolyMesh* GetMesh() const { return _mesh.get(); }

  // The check above applied to a decimation of iBefore into iAfter made within
  // iDeviation: true when iAfter passes it (always true with the check off).
  bool Accepts(const ZelIPolyMesh& iBefore, const ZelIPolyMesh& iAfter, double iDeviation) const;

 private:
  nox::SharedPtr<ZelIPolyMesh> _mesh;
  bool _check = false;
  double _distance = 0.0;
};
