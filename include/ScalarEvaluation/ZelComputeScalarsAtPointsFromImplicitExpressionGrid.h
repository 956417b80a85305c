#pragma once
// Scalar evaluator on semi-sparse voxel grids: the stages of the semi-sparse converter
// up to the expression graph. The volume and its face groups (stitching faces, open
// faces) become signed-distance semi-sparse grids read by SF::PolyBodyToSFGrid sources
// bound to "#BPH.Cavity", "#BPH.StitchingFaces" and "#BPH.OpenFaces"; the evaluator's
// run (base class) then evaluates the graph at the extension's points. No grid is
// rendered and no mesh is made (RenderGrid and MeshFromScalarGrid are never called by
// the run).
//
// Ownership: the constructor's pointers are borrowed. The three distance grids are
// shared by the members, the keys of _ssvgToNode and the sources; the thread pool lives
// as long as the evaluator and the objects that took a copy.
#include <map>
#include <memory>
#include <string>

#include "ExportedByQxScalarFieldsOperators.h"
#include "SemiSparseVoxelGrid.h"
#include "ThreadPoolBase.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpression.h"

template <class Owner>
struct ZelGridConverterStages;

class ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsFromImplicitExpressionGrid
    : public ZelComputeScalarsAtPointsFromImplicitExpression {
 public:
  using SSVGToNode = std::map<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>, const SF::SFDagNode*>;

  // Same arguments as the base class (all borrowed); makes the evaluator's thread pool.
  ZelComputeScalarsAtPointsFromImplicitExpressionGrid(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                      ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                      const SF::SFSWContext& iContext);
  // Releases the cavity, open-face and stitching-face grids, the pool, then the table.
  ~ZelComputeScalarsAtPointsFromImplicitExpressionGrid() override;

  // oBox: the volume's box inflated by the voxel step (10 steps in clean-cut mode 1,
  // none in progressive mode); oCharacteristicLength: L of the volume's box;
  // oSurfaceGraph: graph of the surface's own expression. _scalarGrid becomes a sized
  // SF::ScalarGridSSVG (never rendered here). 0 or a negative code.
  long InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                      std::shared_ptr<SF::SFDagNode>& oSurfaceGraph) override;
  // Partition of the input body around the volume (volume-partition toolkit): the
  // volume alone, its neighbours (null when none), the disconnected volumes (null when
  // none), temporaries of the factory the caller removes. Fills the face lists, makes
  // the face-group grids (unless the surface text holds "#BPH.") and the cavity grid.
  // 0 or a negative code; non-polyhedral faces leave their error in _pendingError.
  long BuildVolumePartitionGeometryStructures(ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                              ZelBody*& oDisconnectedBody) override;
  // True when the stitching-face or open-face grid exists.
  bool HasFaceListStructures() override;
  // Parses the full expression with the grid resolver (made once), sets _modelContext,
  // binds the grid sources in place of the graph's face-group references. The face-group
  // path runs when a face grid exists and the graph holds at least one face-group
  // reference; otherwise only the cavity source is bound. 0 or a negative code; throws
  // (after storing it) "QxSFInBuildExplicitBody_ERR_9306" for an unparsable text,
  // "CONCAT_ERROR_ID(9308)" when a source cannot be built, "CONCAT_ERROR_ID(9307)" when
  // a graph update fails.
  long BuildDAGWithReferences(ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression,
                              std::shared_ptr<SF::SFDagNode> iSurfaceGraph, const ZelMathBox& iBox,
                              std::shared_ptr<SF::SFDagNode>& oRoot) override;
  // Empties _pCavitySSVG, _pStitchingFacesSSVG and _pOpenFacesSSVG.
  void ReleaseGeometryStructures() override;
  // Renders the graph on _scalarGrid (never called by the evaluator's run); throws
  // "CONCAT_ERROR_ID(9309)" when the graph cannot be made ready or rendered.
  long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioGraph, bool iHasFaceLists) override;
  // SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid (never called by the run).
  long MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                          SF::ScalarGrid& ioGrid, ZelIPolyMesh& oMesh, double iDecimationTolerance) override;
  // Extracts the faces as a body and imports it as a distance grid into oSSVG (emptied
  // first). 1 for an empty list, 0 with the grid, a negative code otherwise
  // (E_OUTOFMEMORY without an extraction operator; E_FAIL with
  // "QxSFInBuildExplicitBody_ERR_9306" stored for non-polyhedral faces).
  virtual long CreateSSVGFromFaceList(ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData,
                                      const ZelListPtrZelFace& iFaces,
                                      std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& oSSVG, const char* iName);

  // Read access for the owner and tests.
  const SSVGToNode& GetSSVGToNode() const { return _ssvgToNode; }
  const std::shared_ptr<qeo::geometry::ThreadPoolBase>& GetThreadPool() const { return _threadPool; }
  const std::shared_ptr<SF::ScalarGrid>& GetScalarGrid() const { return _scalarGrid; }
  const SF::ScalarGrid& GetReferenceGrid() const { return _referenceGrid; }

 protected:
  SSVGToNode _ssvgToNode;
  std::shared_ptr<qeo::geometry::ThreadPoolBase> _threadPool;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _pStitchingFacesSSVG;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _pOpenFacesSSVG;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _pCavitySSVG;

  // The stages' shared code.
  friend struct ZelGridConverterStages<ZelComputeScalarsAtPointsFromImplicitExpressionGrid>;
};
