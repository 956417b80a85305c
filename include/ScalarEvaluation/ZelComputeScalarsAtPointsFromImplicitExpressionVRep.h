#pragma once
// Scalar evaluator on bounding-volume trees and dense grids (older software levels): the
// stages of the tree-based converter up to the expression graph. The volume (the cavity)
// and its face groups (stitching faces, open faces) become bounding-volume trees
// (ZelBVHTree) whose fields are sampled into SF::PolyBodyToSF sources bound to
// "#BPH.Cavity", "#BPH.StitchingFaces" and "#BPH.OpenFaces" through the plain
// ZelImplicitResolver; _scalarGrid is a dense SF::ScalarGridFloatVec. The evaluator's run
// (base class) then evaluates the graph at the extension's points. No grid is rendered
// and no mesh is made (RenderGrid and MeshFromScalarGrid are never called by the run).
// Warnings of the stages are dropped.
//
// Ownership: the constructor's pointers are borrowed. The evaluator is the one owner of
// the three trees: ReleaseGeometryStructures and the destructor free them. The sources
// made from the trees hold their own sampled values and stay valid after the trees.
#include <memory>
#include <string>

#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpression.h"

class ZelBVHTree;

template <class Owner>
struct ZelVRepConverterStages;

class ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsFromImplicitExpressionVRep
    : public ZelComputeScalarsAtPointsFromImplicitExpression {
 public:
  // Same arguments as the base class (all borrowed); no tree yet.
  ZelComputeScalarsAtPointsFromImplicitExpressionVRep(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                      ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                      const SF::SFSWContext& iContext);
  // Frees the three trees, then runs the base destructor.
  ~ZelComputeScalarsAtPointsFromImplicitExpressionVRep() override;

  // oBox: the volume's box inflated by the voxel step (10 steps in clean-cut mode 1, none
  // in progressive mode); oCharacteristicLength: L of the volume's box; oSurfaceDag:
  // graph of the surface's own expression. _scalarGrid becomes a sized
  // SF::ScalarGridFloatVec (never rendered here). 0 or a negative code.
  long InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                      std::shared_ptr<SF::SFDagNode>& oSurfaceDag) override;

  // Partition of the input body around the volume: the volume alone, its neighbours (null
  // when none), the disconnected volumes (null when none), temporaries of the factory
  // that the caller removes. Fills the face lists; makes the face-group trees (unless the
  // surface text holds "#BPH." or the contact-blend mode is 2) and the cavity tree. 0 or
  // a negative code; a non polyhedral face group leaves its error in _pendingError.
  long BuildVolumePartitionGeometryStructures(ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                              ZelBody*& oDisconnectedBody) override;

  // True when the stitching-face or open-face tree exists (the cavity tree does not count).
  bool HasFaceListStructures() override;

  // Parses the full expression with the resolver (made once), sets _modelContext, samples
  // the cavity (and, on the face-group path, the face-group) trees into sources in place
  // of the graph's face-group references; on the face-group path computes the lattice
  // scalars. 0 or a negative code; throws (after storing it in _pendingError)
  // "QxSFInBuildExplicitBody_ERR_9306" for an unparsable text, "CONCAT_ERROR_ID(9308)"
  // when the point tree or a source cannot be built or a lattice cannot compute its
  // scalars, "CONCAT_ERROR_ID(9307)" when a graph update fails.
  long BuildDAGWithReferences(ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression,
                              std::shared_ptr<SF::SFDagNode> iSurfaceDag, const ZelMathBox& iBox,
                              std::shared_ptr<SF::SFDagNode>& oDagWithPoly) override;

  // Frees the cavity, stitching-face and open-face trees, in that order.
  void ReleaseGeometryStructures() override;

  // Renders the graph on _scalarGrid (never called by the evaluator's run). Returns 0 at
  // once in progressive mode; throws (after storing it) "CONCAT_ERROR_ID(9309)" when the
  // graph cannot be made ready or rendered.
  long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag, bool iHasFaceListStructures) override;

  // SF::PolyBodyHelpers::MeshFromScalarGrid with the same arguments (never called by the run).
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

  // Read access for the owner and tests.
  const ZelBVHTree* GetCavityBVHTree() const { return _pCavityBVHTree.get(); }
  const ZelBVHTree* GetStitchingFacesBVHTree() const { return _pStitchingFacesBVHTree.get(); }
  const ZelBVHTree* GetOpenFacesBVHTree() const { return _pOpenFacesBVHTree.get(); }
  const ZelListPtrZelFace& GetStitchingFaces() const { return _stitchingFaces; }
  const ZelListPtrZelFace& GetOpenFaces() const { return _openFaces; }
  const std::shared_ptr<SF::ScalarGrid>& GetScalarGrid() const { return _scalarGrid; }
  const SF::ScalarGrid& GetReferenceGrid() const { return _referenceGrid; }

 protected:
  std::unique_ptr<ZelBVHTree> _pCavityBVHTree;
  std::unique_ptr<ZelBVHTree> _pStitchingFacesBVHTree;
  std::unique_ptr<ZelBVHTree> _pOpenFacesBVHTree;

  // The stages' shared code.
  friend struct ZelVRepConverterStages<ZelComputeScalarsAtPointsFromImplicitExpressionVRep>;
};
