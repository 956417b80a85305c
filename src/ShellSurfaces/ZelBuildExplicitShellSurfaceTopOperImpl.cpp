/*
 * Puts the explicit-shell-surface operator's interface in front of its extension. The methods keep
 * nothing themselves: each setter and getter goes to the object that Ext() returns, and the two
 * macros supply the class definitions and the creators. Settings must be made before the run,
 * because the extension copies them into a builder for each volume.
 */
#include "ZelBuildExplicitShellSurfaceTopOperImpl.h"
#include "ZelBuildExplicitShellSurfaceTopExt.h"
#include "ZelImplicitOperatorPattern.h"

namespace {
// Callers get the address of this one object, and the extension's GetOperatorId returns the same
// pointer.
const ZelString kOperatorId("ZelBuildExplicitShellSurface");
}

ZEL_DEFINE_OPERATOR_CLASSES(BuildExplicitShellSurface)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(BuildExplicitShellSurface)

const ZelString* ZelBuildExplicitShellSurfaceTopOperImpl::GetDefaultOperatorId() { return &kOperatorId; }

void ZelBuildExplicitShellSurfaceTopOperImpl::SetSmoothingMode(ZelVRepType::SmoothingMode iMode) {
  Ext()->SetSmoothingMode(iMode);
}
void ZelBuildExplicitShellSurfaceTopOperImpl::SetSmoothingAmplitude(double iAmplitude) {
  Ext()->SetSmoothingAmplitude(iAmplitude);
}
// The mode stays an int until BuildVolume casts it to the enum; the extension starts with 1.
void ZelBuildExplicitShellSurfaceTopOperImpl::SetLimitsMode(int iMode) { Ext()->SetLimitsMode(iMode); }
void ZelBuildExplicitShellSurfaceTopOperImpl::SetDiscretizationAccuracyLevel(
    SF::ZelQxSFDiscretizationAccuracyLevel iLevel) {
  Ext()->SetDiscretizationAccuracyLevel(iLevel);
}
SF::ZelQxSFDiscretizationAccuracyLevel ZelBuildExplicitShellSurfaceTopOperImpl::GetDiscretizationAccuracyStatus()
    const {
  return Ext()->GetDiscretizationAccuracyStatus();
}
double ZelBuildExplicitShellSurfaceTopOperImpl::GetDiscretizationStep() const { return Ext()->GetDiscretizationStep(); }
void ZelBuildExplicitShellSurfaceTopOperImpl::SetDecimationTolerance(double iTolerance) {
  Ext()->SetDecimationTolerance(iTolerance);
}
void ZelBuildExplicitShellSurfaceTopOperImpl::SetCavities(const ZelListPtrZelVolume& iCavities) {
  Ext()->SetCavities(iCavities);
}
// 0 asks for the components that clash with the cavity, at levels that support it, and for one
// component at others.
void ZelBuildExplicitShellSurfaceTopOperImpl::SetNbConnectedComponents(int iCount) {
  Ext()->SetNbConnectedComponents(iCount);
}
void ZelBuildExplicitShellSurfaceTopOperImpl::EnableGenusComputation(bool iEnable) {
  Ext()->EnableGenusComputation(iEnable);
}
int ZelBuildExplicitShellSurfaceTopOperImpl::GetIsoSurfaceGenus() const { return Ext()->GetIsoSurfaceGenus(); }
