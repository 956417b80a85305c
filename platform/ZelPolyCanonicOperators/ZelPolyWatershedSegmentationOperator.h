#pragma once
// Watershed segmentation of a terrain mesh (elevation in Z) by priority flood over the
// triangle adjacency: a triangle's height is the highest elevation of its vertices;
// triangles joined through edges whose heights differ by at most the plateau tolerance
// form plateaus; every plateau with no lower neighbour is a minimum and seeds a basin
// (minima whose seeds lie within the seed merge length of each other seed one basin);
// the basins then grow from their seeds in the order of height, each triangle joining
// the basin that reaches it first. Water does not leave through the mesh border. The
// refined mesh is a copy of the input whose cell diagonals were turned to follow the
// ridges (see ComputeElevations), or the input itself when none turned.
//
// Calling order: the two tolerance setters (optional), ComputeElevations,
// ComputeAdjacency, ComputeMinima, Run.
#include "NoxSharedPtr.h"
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelPolyWatershedSegmentationData.h"

class ZelTolerance;

class ZelPolyWatershedSegmentationOperator {
 public:
  virtual ~ZelPolyWatershedSegmentationOperator() = default;

  // Heights closer than this form one plateau (default 1e-9).
  virtual void SetPlateauTolerance(double iTolerance) = 0;
  // Minima whose seed triangles' centroids lie within this planar length seed one basin
  // (default 0: every minimum its own basin).
  virtual void SetSeedMergeLength(double iLength) = 0;
  // Refines the mesh (a pair of triangles away from the border whose shared bar crosses a
  // ridge gets the other diagonal, when that diagonal is no longer, the pair is convex,
  // the terrain is concave around it and the bend between neighbouring triangles drops),
  // then the heights of the triangles. 0; E_FAIL (0x80004005) for a mesh without triangles.
  virtual HRESULT ComputeElevations() = 0;
  // The triangles that share an edge. 0; E_FAIL before ComputeElevations.
  virtual HRESULT ComputeAdjacency() = 0;
  // The minimum plateaus and their basin seeds. 0; E_FAIL before ComputeAdjacency.
  virtual HRESULT ComputeMinima() = 0;
  // Floods the basins into oData (cleared first). 0; E_FAIL before ComputeMinima.
  virtual HRESULT Run(ZelPolyWatershedSegmentationData_t& oData) = 0;
  // The mesh the basins' triangle numbers refer to.
  virtual nox::SharedPtr<ZelIPolyMesh> refinedMesh() const = 0;
};

class ZelPolyWatershedSegmentationOperatorPriv {
 public:
  // A new operator on iMesh (a reference is taken; the caller deletes the operator); null
  // for a null mesh.
  static ZelPolyWatershedSegmentationOperator* CreateInstancePriv(ZelIPolyMesh* iMesh, const ZelTolerance& iTolerance);
};
