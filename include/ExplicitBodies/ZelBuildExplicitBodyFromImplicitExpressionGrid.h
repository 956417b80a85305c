#pragma once
// Implicit-to-explicit converter on semi-sparse voxel grids.
//
// The volume's full expression is rendered on a semi-sparse grid (SF::ScalarGridSSVG)
// sized on the converter's thread pool. The volume itself (the cavity) and its face
// groups (stitching faces: shared with neighbour volumes; open faces: on no other
// volume) are imported as signed-distance semi-sparse grids and read by
// SF::PolyBodyToSFGrid sources bound to "#BPH.Cavity", "#BPH.StitchingFaces" and
// "#BPH.OpenFaces". The iso-surface is meshed by
// SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid. Run (base class) drives the stages.
//
// Ownership: the constructor's pointers are borrowed (see the base class). The three
// distance grids are shared by the members, the keys of _ssvgToNode and the sources; a
// grid lives until the last of them lets go. The thread pool lives as long as the
// converter and the objects that took a copy.
#include <map>
#include <memory>
#include <string>

#include "ExportedByQxScalarFieldsOperators.h"
#include "SemiSparseVoxelGrid.h"
#include "ThreadPoolBase.h"
#include "ZelBuildExplicitBodyFromImplicitExpression.h"

namespace SF {
class SFDagNode;
}

template <class Owner>
struct ZelGridConverterStages;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitBodyFromImplicitExpressionGrid
    : public ZelBuildExplicitBodyFromImplicitExpression {
 public:
  using SSVGToNode = std::map<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>, const SF::SFDagNode*>;

  // Same arguments as the base class (all borrowed); makes the converter's thread pool.
  ZelBuildExplicitBodyFromImplicitExpressionGrid(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                 ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                 const SF::SFSWContext& iContext);
  // Releases the cavity, open-face and stitching-face grids, the pool, then the table.
  ~ZelBuildExplicitBodyFromImplicitExpressionGrid() override;

  // oBox: the volume's box, inflated by the voxel step (10 steps in clean-cut mode 1, none
  // in progressive mode); oCharacteristicLength: L of that box; oSurfaceDag: graph of the
  // surface's own expression. _scalarGrid becomes a sized SF::ScalarGridSSVG. 0 or a
  // negative code (voxel size, grid frame or storage failure).
  long InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                      std::shared_ptr<SF::SFDagNode>& oSurfaceDag) override;

  // Partition of _inputBody around _volume through the volume-partition toolkit:
  // oBodyFromCavityVolume = the volume alone, oBodyFromNeighbors = its neighbour volumes
  // (null when none), oDisconnectedBody = the volumes of the input that are neither the
  // volume nor a neighbour (null when none). Each slot is cleared (its body removed from
  // its factory) before it is set; the bodies are temporaries of _factory that the caller
  // removes. Fills _stitchingFaces and _openFaces; makes the face-group grids (unless the
  // surface text holds "#BPH.") and the cavity grid. 0 or a negative code; a non
  // polyhedral face group leaves its error in _pendingError.
  long BuildVolumePartitionGeometryStructures(ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                              ZelBody*& oDisconnectedBody) override;

  // True when the stitching-face or open-face grid exists (the cavity grid does not count).
  bool HasFaceListStructures() override;

  // Parses the full expression with the grid resolver (made once, kept in
  // _resourceResolver), sets _modelContext, turns the cavity and face grids into
  // sources registered under the face-group keys and puts them in place of the
  // graph's face-group references. oDagWithPoly: the final graph. 0 or a negative code;
  // throws (after storing it in _pendingError) "QxSFInBuildExplicitBody_ERR_9306" for an
  // unparsable text, "CONCAT_ERROR_ID(9308)" when a source cannot be built and
  // "CONCAT_ERROR_ID(9307)" when a graph update fails.
  long BuildDAGWithReferences(ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression,
                              std::shared_ptr<SF::SFDagNode> iSurfaceDag, const ZelMathBox& iBox,
                              std::shared_ptr<SF::SFDagNode>& oDagWithPoly) override;

  // Empties _pCavitySSVG, _pStitchingFacesSSVG and _pOpenFacesSSVG (the grids live on in
  // the sources and the table).
  void ReleaseGeometryStructures() override;

  // Renders the graph on _scalarGrid with SF::SFDagEvaluatorGrid (the table travels to
  // the evaluator and stays there). Returns 0 at once in progressive mode. Throws (after
  // storing it) "CONCAT_ERROR_ID(9309)" when the graph cannot be made ready or rendered.
  long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag, bool iHasFaceListStructures) override;

  // SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid with the same arguments.
  long MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                          SF::ScalarGrid& ioGrid, ZelIPolyMesh& oMesh, double iDecimationTolerance) override;

  // Extracts the faces as a body, converts it to a polyhedral body and imports it as a
  // distance grid into oSSVG (emptied first). iName ("StitchingFaces" or "OpenFaces")
  // names the debug dump. 1 for an empty list (no grid), 0 with the grid made, a
  // negative code otherwise (no extraction operator: E_OUTOFMEMORY; faces that are not
  // polyhedral: E_FAIL with "QxSFInBuildExplicitBody_ERR_9306" in _pendingError).
  virtual long CreateSSVGFromFaceList(ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData,
                                      const ZelListPtrZelFace& iFaces,
                                      std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& oSSVG, const char* iName);

  // Read access for the owner and tests.
  const SSVGToNode& GetSSVGToNode() const { return _ssvgToNode; }
  const std::shared_ptr<qeo::geometry::ThreadPoolBase>& GetThreadPool() const { return _threadPool; }
  const std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& GetCavitySSVG() const { return _pCavitySSVG; }
  const std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& GetStitchingFacesSSVG() const {
    return _pStitchingFacesSSVG;
  }
  const std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& GetOpenFacesSSVG() const { return _pOpenFacesSSVG; }
  const ZelListPtrZelFace& GetStitchingFaces() const { return _stitchingFaces; }
  const ZelListPtrZelFace& GetOpenFaces() const { return _openFaces; }
  const std::shared_ptr<SF::ScalarGrid>& GetScalarGrid() const { return _scalarGrid; }

 protected:
  SSVGToNode _ssvgToNode;
  std::shared_ptr<qeo::geometry::ThreadPoolBase> _threadPool;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _pStitchingFacesSSVG;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _pOpenFacesSSVG;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _pCavitySSVG;

  // The stages' shared code.
  friend struct ZelGridConverterStages<ZelBuildExplicitBodyFromImplicitExpressionGrid>;
};
