/*
 * Puts the singularity-bounding-mesh operator's interface in front of its extension. Settings and
 * results pass through Ext() without being stored or checked here, and the two macros supply the
 * class definitions and the creators.
 */
#include "ZelBuildSingularityBoundingMeshTopOperImpl.h"
#include "ZelBuildSingularityBoundingMeshTopExt.h"
#include "ZelImplicitOperatorPattern.h"

namespace {
// The extension hands out this same address as its operator id.
const ZelString kOperatorId("ZelBuildSingularityBoundingMesh");
}

ZEL_DEFINE_OPERATOR_CLASSES(BuildSingularityBoundingMesh)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(BuildSingularityBoundingMesh)

const ZelString* ZelBuildSingularityBoundingMeshTopOperImpl::GetDefaultOperatorId() { return &kOperatorId; }

void ZelBuildSingularityBoundingMeshTopOperImpl::SetSmoothingMode(ZelVRepType::SmoothingMode iMode) {
  Ext()->SetSmoothingMode(iMode);
}
void ZelBuildSingularityBoundingMeshTopOperImpl::SetSmoothingAmplitude(double iAmplitude) {
  Ext()->SetSmoothingAmplitude(iAmplitude);
}
void ZelBuildSingularityBoundingMeshTopOperImpl::SetDiscretizationAccuracyLevel(
    SF::ZelQxSFDiscretizationAccuracyLevel iLevel) {
  Ext()->SetDiscretizationAccuracyLevel(iLevel);
}
SF::ZelQxSFDiscretizationAccuracyLevel ZelBuildSingularityBoundingMeshTopOperImpl::GetDiscretizationAccuracyStatus()
    const {
  return Ext()->GetDiscretizationAccuracyStatus();
}
double ZelBuildSingularityBoundingMeshTopOperImpl::GetDiscretizationStep() const {
  return Ext()->GetDiscretizationStep();
}
// Only a value above zero makes the builder decimate the surface.
void ZelBuildSingularityBoundingMeshTopOperImpl::SetDecimationTolerance(double iTolerance) {
  Ext()->SetDecimationTolerance(iTolerance);
}
// The extension writes its cavities into the stream record, so they are saved with the operator.
void ZelBuildSingularityBoundingMeshTopOperImpl::SetCavities(const ZelListPtrZelVolume& iCavities) {
  Ext()->SetCavities(iCavities);
}
// Has to be enabled before the run, as the builder computes the genus while it still has the whole
// surface.
void ZelBuildSingularityBoundingMeshTopOperImpl::EnableGenusComputation(bool iEnable) {
  Ext()->EnableGenusComputation(iEnable);
}
int ZelBuildSingularityBoundingMeshTopOperImpl::GetIsoSurfaceGenus() const { return Ext()->GetIsoSurfaceGenus(); }
