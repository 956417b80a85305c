/*
 * Hands each parameter and query of the operator to its extension, found through Ext(), and keeps
 * no copy, so the extension's fields are the one source of truth for setters, getters and the run.
 * Every setter overwrites the earlier value, so the last call wins. The discretization step and
 * the genus have getters but no setters here, so callers cannot impose them.
 */
#include "ZelBuildExplicitPolyBodyTopOperImpl.h"
#include "ZelBuildExplicitPolyBodyTopExt.h"
#include "ZelImplicitOperatorPattern.h"

namespace {
// Lives at namespace scope because GetDefaultOperatorId hands out its address, which must outlive
// the call.
const ZelString kOperatorId("ZelBuildExplicitPolyBody");
}

ZEL_DEFINE_OPERATOR_CLASSES(BuildExplicitPolyBody)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(BuildExplicitPolyBody)

const ZelString* ZelBuildExplicitPolyBodyTopOperImpl::GetDefaultOperatorId() { return &kOperatorId; }

void ZelBuildExplicitPolyBodyTopOperImpl::SetSmoothingMode(ZelVRepType::SmoothingMode iMode) {
  Ext()->SetSmoothingMode(iMode);
}
void ZelBuildExplicitPolyBodyTopOperImpl::SetGhostFacesMode(int iMode) { Ext()->SetGhostFacesMode(iMode); }
void ZelBuildExplicitPolyBodyTopOperImpl::SetCleanCutMode(int iMode) { Ext()->SetCleanCutMode(iMode); }
void ZelBuildExplicitPolyBodyTopOperImpl::SetContactBlendMode(int iMode) { Ext()->SetContactBlendMode(iMode); }
void ZelBuildExplicitPolyBodyTopOperImpl::SetLimitsMode(int iMode) { Ext()->SetLimitsMode(iMode); }
void ZelBuildExplicitPolyBodyTopOperImpl::SetSmoothingAmplitude(double iAmplitude) {
  Ext()->SetSmoothingAmplitude(iAmplitude);
}
void ZelBuildExplicitPolyBodyTopOperImpl::SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) {
  Ext()->SetDiscretizationAccuracyLevel(iLevel);
}
// Reads the same field that SetDiscretizationAccuracyLevel writes, so right after that setter it
// answers the requested level.
SF::ZelQxSFDiscretizationAccuracyLevel ZelBuildExplicitPolyBodyTopOperImpl::GetDiscretizationAccuracyStatus() {
  return Ext()->GetDiscretizationAccuracyStatus();
}
double ZelBuildExplicitPolyBodyTopOperImpl::GetDiscretizationStep() { return Ext()->GetDiscretizationStep(); }
void ZelBuildExplicitPolyBodyTopOperImpl::SetDecimationTolerance(double iTolerance) {
  Ext()->SetDecimationTolerance(iTolerance);
}
// Replaces the whole list, so a second call drops the cavities of the first instead of adding to
// them.
void ZelBuildExplicitPolyBodyTopOperImpl::SetCavities(const ZelListPtrZelVolume& iCavities) {
  Ext()->SetCavities(iCavities);
}
void ZelBuildExplicitPolyBodyTopOperImpl::EnableGenusComputation(bool iEnable) {
  Ext()->EnableGenusComputation(iEnable);
}
int ZelBuildExplicitPolyBodyTopOperImpl::GetIsoSurfaceGenus() { return Ext()->GetIsoSurfaceGenus(); }
void ZelBuildExplicitPolyBodyTopOperImpl::SetNbConnectedComponents(int iCount) {
  Ext()->SetNbConnectedComponents(iCount);
}
