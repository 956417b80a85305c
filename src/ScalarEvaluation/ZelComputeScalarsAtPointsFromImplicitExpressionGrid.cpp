/*
 * Supplies the grid-based stages of the scalar evaluator by forwarding them to the
 * ZelGridConverterStages template, instantiated for this class. Each stage receives the object
 * itself, so its results stay in the members that the base class run reads afterwards. The base
 * calls the partition first, then the box and grid, then the graph build, and finally releases the
 * structures. Face lists are turned into semi-sparse voxel grids here, and the object holds a
 * thread pool of its own.
 */
#include <utility>

#include "ZelComputeScalarsAtPointsFromImplicitExpressionGrid.h"

#include "PolyBodyHelpersGrid.h"
#include "ZelGridConverterStages.h"

namespace {

using Stages = ZelGridConverterStages<ZelComputeScalarsAtPointsFromImplicitExpressionGrid>;

// Body dumps keep the line texts of their former statements.
constexpr GridStageOptions kOptions = {"ZelComputeScalarsAtPointsFromImplicitExpressionGrid",
                                       "273",
                                       "287",
                                       "327",
                                       /*barGraphsSelectFaceGroups=*/false,
                                       /*dumpGrids=*/false};

}  // namespace

// The base part is built first and stores the caller's pointers; the pool is created with the
// object and serves all of its runs.
ZelComputeScalarsAtPointsFromImplicitExpressionGrid::ZelComputeScalarsAtPointsFromImplicitExpressionGrid(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : ZelComputeScalarsAtPointsFromImplicitExpression(iFactory, iBody, iVolume, iImplicitSurface, iTopData, iContext),
      _threadPool(SF::PolyBodyHelpersGrid::createThreadPool()) {}

// Cleanup runs while the members of this class still exist. The base destructor follows and frees
// the local top data, journal and stored error.
ZelComputeScalarsAtPointsFromImplicitExpressionGrid::~ZelComputeScalarsAtPointsFromImplicitExpressionGrid() {
  Stages::Destroy(*this);
}

// The base uses the answer to weigh the progress bar and, in the alternative contact blend, to
// decide whether the text may name face groups.
bool ZelComputeScalarsAtPointsFromImplicitExpressionGrid::HasFaceListStructures() {
  return Stages::HasFaceListStructures(*this);
}

// Called by the base run right after the graph build, also when that build threw, so it has to
// cope with partly built structures.
void ZelComputeScalarsAtPointsFromImplicitExpressionGrid::ReleaseGeometryStructures() {
  Stages::ReleaseGeometryStructures(*this);
}

// Meshes with the grid variant of the helpers. The scalar grid is passed as non-const, so callers
// should not count on its values afterwards.
long ZelComputeScalarsAtPointsFromImplicitExpressionGrid::MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig,
                                                                             const ZelTolerance& iTolerance,
                                                                             double iIsoValue, SF::ScalarGrid& ioGrid,
                                                                             ZelIPolyMesh& oMesh,
                                                                             double iDecimationTolerance) {
  return SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(iConfig, iTolerance, iIsoValue, ioGrid, oMesh,
                                                         iDecimationTolerance);
}

// All three outputs feed later stages: the length goes into the expression text, the box and
// surface graph into BuildDAGWithReferences.
long ZelComputeScalarsAtPointsFromImplicitExpressionGrid::InitBoxAndGrid(ZelMathBox& oBox,
                                                                         double& oCharacteristicLength,
                                                                         std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
  return Stages::InitBoxAndGrid(*this, kOptions, oBox, oCharacteristicLength, oSurfaceDag);
}

// The returned bodies are temporary and belong to the caller, which removes them from their
// factory when the run ends.
long ZelComputeScalarsAtPointsFromImplicitExpressionGrid::BuildVolumePartitionGeometryStructures(
    ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors, ZelBody*& oDisconnectedBody) {
  return Stages::BuildVolumePartitionGeometryStructures(*this, kOptions, oBodyFromCavityVolume, oBodyFromNeighbors,
                                                        oDisconnectedBody);
}

long ZelComputeScalarsAtPointsFromImplicitExpressionGrid::CreateSSVGFromFaceList(
    ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData, const ZelListPtrZelFace& iFaces,
    std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& oSSVG, const char* iName) {
  return Stages::CreateSSVGFromFaceList(*this, kOptions, iConfig, iTopData, iFaces, oSSVG, iName);
}

// The surface graph arrives by value and is moved on, which saves a reference count update and
// leaves the caller's own pointer intact.
long ZelComputeScalarsAtPointsFromImplicitExpressionGrid::BuildDAGWithReferences(
    ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
  return Stages::BuildDAGWithReferences(*this, kOptions, iProgressBar, iFullExpression, std::move(iSurfaceDag), iBox,
                                        oDagWithPoly);
}

long ZelComputeScalarsAtPointsFromImplicitExpressionGrid::RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag,
                                                                     bool iHasFaceListStructures) {
  return Stages::RenderGrid(*this, kOptions, ioDag, iHasFaceListStructures);
}
