/*
 * Turns an implicit expression into an explicit body by way of sampled grids, with the work of
 * each step done in a stage template instantiated for this class. The methods here are thin
 * forwards: they hand over the converter itself, so the stages work on its state, and most add one
 * constant option set that picks the grid behaviour. Data runs from a box and a surface DAG,
 * through semi-sparse voxel grids made from face lists, to a DAG with references that is rendered
 * and then meshed. Result codes come back to the caller unchanged.
 */
#include <utility>

#include "ZelBuildExplicitBodyFromImplicitExpressionGrid.h"

#include "PolyBodyHelpersGrid.h"
#include "ZelGridConverterStages.h"

namespace {

using Stages = ZelGridConverterStages<ZelBuildExplicitBodyFromImplicitExpressionGrid>;

// Body dumps keep the line texts of their former statements.
constexpr GridStageOptions kOptions = {"ZelBuildExplicitBodyFromImplicitExpressionGrid",
                                       "239",
                                       "262",
                                       "288",
                                       /*barGraphsSelectFaceGroups=*/true,
                                       /*dumpGrids=*/true};

}  // namespace

// The base class takes all the arguments; this class adds just the thread pool, which is created
// after the base is built and so exists before any stage can run on the object.
ZelBuildExplicitBodyFromImplicitExpressionGrid::ZelBuildExplicitBodyFromImplicitExpressionGrid(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : ZelBuildExplicitBodyFromImplicitExpression(iFactory, iBody, iVolume, iImplicitSurface, iTopData, iContext),
      _threadPool(SF::PolyBodyHelpersGrid::createThreadPool()) {}

// Teardown goes through the stage template while the members are still alive, since they are
// destroyed only after this body returns.
ZelBuildExplicitBodyFromImplicitExpressionGrid::~ZelBuildExplicitBodyFromImplicitExpressionGrid() {
  Stages::Destroy(*this);
}

bool ZelBuildExplicitBodyFromImplicitExpressionGrid::HasFaceListStructures() {
  return Stages::HasFaceListStructures(*this);
}

void ZelBuildExplicitBodyFromImplicitExpressionGrid::ReleaseGeometryStructures() {
  Stages::ReleaseGeometryStructures(*this);
}

// Works on its arguments alone: neither the converter's members nor the stage options take part.
// The grid is passed by non-const reference, so a caller should not count on it being unchanged
// afterwards.
long ZelBuildExplicitBodyFromImplicitExpressionGrid::MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig,
                                                                        const ZelTolerance& iTolerance,
                                                                        double iIsoValue, SF::ScalarGrid& ioGrid,
                                                                        ZelIPolyMesh& oMesh,
                                                                        double iDecimationTolerance) {
  // The doubled "From" is the helper's real name here, unlike the VRep counterpart.
  return SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(iConfig, iTolerance, iIsoValue, ioGrid, oMesh,
                                                         iDecimationTolerance);
}

long ZelBuildExplicitBodyFromImplicitExpressionGrid::InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                                                                    std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
  return Stages::InitBoxAndGrid(*this, kOptions, oBox, oCharacteristicLength, oSurfaceDag);
}

long ZelBuildExplicitBodyFromImplicitExpressionGrid::BuildVolumePartitionGeometryStructures(
    ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors, ZelBody*& oDisconnectedBody) {
  return Stages::BuildVolumePartitionGeometryStructures(*this, kOptions, oBodyFromCavityVolume, oBodyFromNeighbors,
                                                        oDisconnectedBody);
}

// The grid comes back through a shared pointer, so several holders can keep it alive, whereas the
// VRep converter hands its tree to a single owner.
long ZelBuildExplicitBodyFromImplicitExpressionGrid::CreateSSVGFromFaceList(
    ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData, const ZelListPtrZelFace& iFaces,
    std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& oSSVG, const char* iName) {
  return Stages::CreateSSVGFromFaceList(*this, kOptions, iConfig, iTopData, iFaces, oSSVG, iName);
}

long ZelBuildExplicitBodyFromImplicitExpressionGrid::BuildDAGWithReferences(
    ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
  // The DAG pointer was taken by value, so moving it on spares a reference count update and leaves
  // the caller's own pointer intact. The parameter must not be used after this call.
  return Stages::BuildDAGWithReferences(*this, kOptions, iProgressBar, iFullExpression, std::move(iSurfaceDag), iBox,
                                        oDagWithPoly);
}

// The DAG pointer is passed by reference, so the stage can replace the caller's node. The flag is
// an argument and is not queried here, so it can describe the state at an earlier moment.
long ZelBuildExplicitBodyFromImplicitExpressionGrid::RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag,
                                                                bool iHasFaceListStructures) {
  return Stages::RenderGrid(*this, kOptions, ioDag, iHasFaceListStructures);
}
