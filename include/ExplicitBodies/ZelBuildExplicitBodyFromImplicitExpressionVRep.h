#pragma once
// Implicit-to-explicit converter on bounding-volume trees and dense grids (older software
// levels).
//
// The volume's full expression is rendered on a dense grid of 32-bit floats
// (SF::ScalarGridFloatVec) by the plain SF::SFDagEvaluator. The volume itself (the
// cavity) and its face groups (stitching faces: shared with neighbour volumes; open
// faces: on no other volume) become bounding-volume trees (ZelBVHTree); their fields are
// sampled on the render grid's points into SF::PolyBodyToSF sources bound to
// "#BPH.Cavity", "#BPH.StitchingFaces" and "#BPH.OpenFaces" through the plain
// ZelImplicitResolver. The iso-surface is meshed by SF::PolyBodyHelpers::MeshFromScalarGrid.
// Run (base class) drives the stages.
//
// Ownership: the constructor's pointers are borrowed (see the base class). The converter
// is the one owner of the three trees: ReleaseGeometryStructures and the destructor free
// them. The sources made from the trees hold their own sampled values and stay valid in
// the resolver and the graph after the trees are gone.
#include <memory>
#include <string>

#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBuildExplicitBodyFromImplicitExpression.h"

class ZelBVHTree;

template <class Owner>
struct ZelVRepConverterStages;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitBodyFromImplicitExpressionVRep
    : public ZelBuildExplicitBodyFromImplicitExpression {
 public:
  // Same arguments as the base class (all borrowed); no tree yet.
  ZelBuildExplicitBodyFromImplicitExpressionVRep(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                 ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                 const SF::SFSWContext& iContext);
  // Frees the three trees.
  ~ZelBuildExplicitBodyFromImplicitExpressionVRep() override;

  // oBox: the volume's box, inflated by the voxel step (10 steps in clean-cut mode 1, none
  // in progressive mode); oCharacteristicLength: L of that box; oSurfaceDag: graph of the
  // surface's own expression. _scalarGrid becomes a sized SF::ScalarGridFloatVec (every
  // value far). 0 or a negative code.
  long InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                      std::shared_ptr<SF::SFDagNode>& oSurfaceDag) override;

  // Partition of _inputBody around _volume: oBodyFromCavityVolume = the volume alone,
  // oBodyFromNeighbors = its neighbour volumes (null when none), oDisconnectedBody = the
  // other volumes (null when none); temporaries of _factory that the caller removes.
  // Fills _stitchingFaces and _openFaces; makes the face-group trees (unless the surface
  // text holds "#BPH." or the contact-blend mode is 2) and the cavity tree. 0 or a
  // negative code; a non polyhedral face group leaves its error in _pendingError.
  long BuildVolumePartitionGeometryStructures(ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                              ZelBody*& oDisconnectedBody) override;

  // True when the stitching-face or open-face tree exists (the cavity tree does not count).
  bool HasFaceListStructures() override;

  // Parses the full expression with the resolver (made once, kept in _resourceResolver),
  // sets _modelContext, samples the cavity (and, on the face-group path, the face-group)
  // trees into sources registered under the face-group keys and puts them in place of the
  // graph's face-group references; on the face-group path computes the lattice scalars.
  // oDagWithPoly: the final graph. 0 or a negative code; throws (after storing it in
  // _pendingError) "QxSFInBuildExplicitBody_ERR_9306" for an unparsable text,
  // "CONCAT_ERROR_ID(9308)" when the point tree or a source cannot be built or a lattice
  // cannot compute its scalars, and "CONCAT_ERROR_ID(9307)" when a graph update fails.
  long BuildDAGWithReferences(ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression,
                              std::shared_ptr<SF::SFDagNode> iSurfaceDag, const ZelMathBox& iBox,
                              std::shared_ptr<SF::SFDagNode>& oDagWithPoly) override;

  // Frees the cavity, stitching-face and open-face trees, in that order.
  void ReleaseGeometryStructures() override;

  // Renders the graph on _scalarGrid with SF::SFDagEvaluator. Returns 0 at once in
  // progressive mode. Throws (after storing it) "CONCAT_ERROR_ID(9309)" when the graph
  // cannot be made ready or rendered. With a dump folder writes "gridFloatVec.xyz".
  long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag, bool iHasFaceListStructures) override;

  // SF::PolyBodyHelpers::MeshFromScalarGrid with the same arguments.
  long MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                          SF::ScalarGrid& ioGrid, ZelIPolyMesh& oMesh, double iDecimationTolerance) override;

  // Extracts the faces as a body, converts it to a polyhedral body and builds its tree
  // into oTree (emptied first). iName ("StitchingFaces" or "OpenFaces") names the debug
  // dump. 1 for an empty list (no tree); 0 or the tree status with the tree made;
  // negative otherwise (no extraction operator: E_OUTOFMEMORY; extraction or conversion
  // failure: E_FAIL; faces that are not polyhedral: E_FAIL with
  // "QxSFInBuildExplicitBody_ERR_9306" in _pendingError).
  virtual long CreatePolyBodyBVHFromFaceList(ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData,
                                             const ZelListPtrZelFace& iFaces, std::unique_ptr<ZelBVHTree>& oTree,
                                             const char* iName);

  // Read access for derived classes and tests.
  const ZelBVHTree* GetCavityBVHTree() const { return _pCavityBVHTree.get(); }
  const ZelBVHTree* GetStitchingFacesBVHTree() const { return _pStitchingFacesBVHTree.get(); }
  const ZelBVHTree* GetOpenFacesBVHTree() const { return _pOpenFacesBVHTree.get(); }
  const ZelListPtrZelFace& GetStitchingFaces() const { return _stitchingFaces; }
  const ZelListPtrZelFace& GetOpenFaces() const { return _openFaces; }
  const std::shared_ptr<SF::ScalarGrid>& GetScalarGrid() const { return _scalarGrid; }

 protected:
  std::unique_ptr<ZelBVHTree> _pCavityBVHTree;
  std::unique_ptr<ZelBVHTree> _pStitchingFacesBVHTree;
  std::unique_ptr<ZelBVHTree> _pOpenFacesBVHTree;

  // The stages' shared code.
  friend struct ZelVRepConverterStages<ZelBuildExplicitBodyFromImplicitExpressionVRep>;
};
