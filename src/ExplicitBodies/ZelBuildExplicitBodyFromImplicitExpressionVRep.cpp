/*
 * Turns an implicit expression into an explicit body with BVH trees as the geometry structures
 * built from face lists. The building steps forward to a stage template, passing the converter and
 * one constant option set, while the tree lifetime is handled directly here. Three tree members
 * are the shared state: one for the cavity, one for stitching faces and one for open faces. They
 * can be released before the object dies, because the sources made from them keep their own
 * samples, and the destructor releases whatever is left.
 */
#include <utility>

#include "PolyBodyHelpers.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionVRep.h"
#include "ZelVRepConverterStages.h"

namespace {

using Stages = ZelVRepConverterStages<ZelBuildExplicitBodyFromImplicitExpressionVRep>;

// Body dumps keep the line texts of their former statements.
constexpr VRepStageOptions kOptions = {"ZelBuildExplicitBodyFromImplicitExpressionVRep", {"263", "286", "312"}};

}  // namespace

// Everything is passed to the base class. No thread pool is made, in contrast to the grid
// converter.
ZelBuildExplicitBodyFromImplicitExpressionVRep::ZelBuildExplicitBodyFromImplicitExpressionVRep(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : ZelBuildExplicitBodyFromImplicitExpression(iFactory, iBody, iVolume, iImplicitSurface, iTopData, iContext) {}

ZelBuildExplicitBodyFromImplicitExpressionVRep::~ZelBuildExplicitBodyFromImplicitExpressionVRep() {
  // Inside a destructor the call resolves to this class's own version, even if the method is
  // virtual. Running it after an earlier release is harmless, since resetting an empty pointer
  // does nothing.
  ReleaseGeometryStructures();
}

// Tells whether a tree for stitching or open faces is currently held. The cavity tree does not
// count: with that one alone the answer is false, and with just the open faces tree it is true.
bool ZelBuildExplicitBodyFromImplicitExpressionVRep::HasFaceListStructures() {
  return _pStitchingFacesBVHTree != nullptr || _pOpenFacesBVHTree != nullptr;
}

// Once this has run, HasFaceListStructures returns false. Code that still needs the earlier
// answer, such as the flag given to RenderGrid, has to read it before the release.
void ZelBuildExplicitBodyFromImplicitExpressionVRep::ReleaseGeometryStructures() {
  // The sources hold sampled values of their own: the trees can go.
  _pCavityBVHTree.reset();
  _pStitchingFacesBVHTree.reset();
  _pOpenFacesBVHTree.reset();
}

// A plain forward that uses no member of the converter, so it does not depend on the trees being
// present. The iso value and the decimation tolerance are handed on exactly as received.
long ZelBuildExplicitBodyFromImplicitExpressionVRep::MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig,
                                                                        const ZelTolerance& iTolerance,
                                                                        double iIsoValue, SF::ScalarGrid& ioGrid,
                                                                        ZelIPolyMesh& oMesh,
                                                                        double iDecimationTolerance) {
  return SF::PolyBodyHelpers::MeshFromScalarGrid(iConfig, iTolerance, iIsoValue, ioGrid, oMesh, iDecimationTolerance);
}

long ZelBuildExplicitBodyFromImplicitExpressionVRep::InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                                                                    std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
  return Stages::InitBoxAndGrid(*this, kOptions, oBox, oCharacteristicLength, oSurfaceDag);
}

long ZelBuildExplicitBodyFromImplicitExpressionVRep::BuildVolumePartitionGeometryStructures(
    ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors, ZelBody*& oDisconnectedBody) {
  return Stages::BuildVolumePartitionGeometryStructures(*this, kOptions, oBodyFromCavityVolume, oBodyFromNeighbors,
                                                        oDisconnectedBody);
}

// The tree is returned through a unique pointer reference, so the caller's pointer is its sole
// owner and any tree that pointer held before is destroyed when a new one is assigned.
long ZelBuildExplicitBodyFromImplicitExpressionVRep::CreatePolyBodyBVHFromFaceList(ZelSoftwareConfiguration* iConfig,
                                                                                   ZelTopData* iTopData,
                                                                                   const ZelListPtrZelFace& iFaces,
                                                                                   std::unique_ptr<ZelBVHTree>& oTree,
                                                                                   const char* iName) {
  return Stages::CreatePolyBodyBVHFromFaceList(*this, kOptions, iConfig, iTopData, iFaces, oTree, iName);
}

long ZelBuildExplicitBodyFromImplicitExpressionVRep::BuildDAGWithReferences(
    ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
  // Moving the by-value pointer passes this method's share of the DAG to the stage; the parameter
  // is empty or unspecified for later use, so nothing may read it after this point.
  return Stages::BuildDAGWithReferences(*this, kOptions, iProgressBar, iFullExpression, std::move(iSurfaceDag), iBox,
                                        oDagWithPoly);
}

// The caller's DAG pointer can be changed by the stage, so copies taken before the call may refer
// to a different node afterwards. The flag is forwarded as given, without a check against the
// trees held now.
long ZelBuildExplicitBodyFromImplicitExpressionVRep::RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag,
                                                                bool iHasFaceListStructures) {
  return Stages::RenderGrid(*this, kOptions, ioDag, iHasFaceListStructures);
}
