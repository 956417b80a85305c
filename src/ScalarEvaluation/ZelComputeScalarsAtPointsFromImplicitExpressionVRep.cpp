/*
 * Supplies the tree-based stages of the scalar evaluator by forwarding them to the
 * ZelVRepConverterStages template, instantiated for this class. Face lists become bounding volume
 * trees, held for the cavity, the stitching faces and the open faces. The trees only need to live
 * from the partition stage to the end of the graph build, after which the base class run releases
 * them. The base also asks whether face trees exist, to compose the text and to weigh its
 * progress.
 */
#include <utility>

#include "PolyBodyHelpers.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpressionVRep.h"
#include "ZelVRepConverterStages.h"

namespace {

using Stages = ZelVRepConverterStages<ZelComputeScalarsAtPointsFromImplicitExpressionVRep>;

// Body dumps carry the converter's line texts under this file's stem.
constexpr VRepStageOptions kOptions = {"ZelComputeScalarsAtPointsFromImplicitExpressionVRep", {"263", "286", "312"}};

}  // namespace

ZelComputeScalarsAtPointsFromImplicitExpressionVRep::ZelComputeScalarsAtPointsFromImplicitExpressionVRep(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : ZelComputeScalarsAtPointsFromImplicitExpression(iFactory, iBody, iVolume, iImplicitSurface, iTopData, iContext) {}

// A run that fails between the partition and the graph build returns without releasing the trees,
// so they are dropped here as well. Releasing twice does no harm, since resetting an empty pointer
// does nothing.
ZelComputeScalarsAtPointsFromImplicitExpressionVRep::~ZelComputeScalarsAtPointsFromImplicitExpressionVRep() {
  ReleaseGeometryStructures();
}

// The cavity tree does not count: with a cavity alone the answer is false and the base run gives
// the graph build its lowest weight, 7. After ReleaseGeometryStructures the answer is false too,
// so it must be asked before.
bool ZelComputeScalarsAtPointsFromImplicitExpressionVRep::HasFaceListStructures() {
  return _pStitchingFacesBVHTree != nullptr || _pOpenFacesBVHTree != nullptr;
}

void ZelComputeScalarsAtPointsFromImplicitExpressionVRep::ReleaseGeometryStructures() {
  // The sources hold sampled values of their own: the trees can go.
  _pCavityBVHTree.reset();
  _pStitchingFacesBVHTree.reset();
  _pOpenFacesBVHTree.reset();
}

// Uses the general helpers rather than the grid variant; the scalar grid is passed as non-const
// and may be changed by the meshing.
long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig,
                                                                             const ZelTolerance& iTolerance,
                                                                             double iIsoValue, SF::ScalarGrid& ioGrid,
                                                                             ZelIPolyMesh& oMesh,
                                                                             double iDecimationTolerance) {
  return SF::PolyBodyHelpers::MeshFromScalarGrid(iConfig, iTolerance, iIsoValue, ioGrid, oMesh, iDecimationTolerance);
}

// Runs after the partition and before the text is composed, since the text needs the
// characteristic length returned here.
long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::InitBoxAndGrid(ZelMathBox& oBox,
                                                                         double& oCharacteristicLength,
                                                                         std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
  return Stages::InitBoxAndGrid(*this, kOptions, oBox, oCharacteristicLength, oSurfaceDag);
}

// Bodies returned here are temporary; the caller's holder removes them from their factory on every
// exit of the run.
long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::BuildVolumePartitionGeometryStructures(
    ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors, ZelBody*& oDisconnectedBody) {
  return Stages::BuildVolumePartitionGeometryStructures(*this, kOptions, oBodyFromCavityVolume, oBodyFromNeighbors,
                                                        oDisconnectedBody);
}

// The tree is handed back through a unique_ptr reference, so whatever oTree held before is freed
// when a new tree is assigned.
long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::CreatePolyBodyBVHFromFaceList(
    ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData, const ZelListPtrZelFace& iFaces,
    std::unique_ptr<ZelBVHTree>& oTree, const char* iName) {
  return Stages::CreatePolyBodyBVHFromFaceList(*this, kOptions, iConfig, iTopData, iFaces, oTree, iName);
}

// This is the last stage that may use the trees, because the base run releases them as soon as it
// returns or throws. The surface graph is a by-value copy and can be moved on without touching the
// caller's pointer.
long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::BuildDAGWithReferences(
    ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
  return Stages::BuildDAGWithReferences(*this, kOptions, iProgressBar, iFullExpression, std::move(iSurfaceDag), iBox,
                                        oDagWithPoly);
}

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag,
                                                                     bool iHasFaceListStructures) {
  return Stages::RenderGrid(*this, kOptions, ioDag, iHasFaceListStructures);
}
