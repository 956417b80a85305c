/*
 * Hands the settings of the adaptive lattice operator to its extension. Each setter passes its
 * argument unchanged to the setter of the same name on the object that Ext() returns. Nothing is
 * checked or kept at this level, so the rules for valid values and combinations belong to the
 * extension.
 */
#include "ZelCreateAdaptiveLatticeNBTopOperImpl.h"
#include "LatticeNBModel.h"
#include "ZelCreateAdaptiveLatticeNBTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateAdaptiveLatticeNB)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateAdaptiveLatticeNB)

using Impl = ZelCreateAdaptiveLatticeNBTopOperImpl;

const ZelString* Impl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::AdaptiveLatticeNB);
}

void Impl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
// The model arrives as a shared_ptr by value, so it stays alive for the whole call even if the
// caller's own pointer is reset meanwhile.
void Impl::SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLattice) { Ext()->SetLatticeNBModel(iLattice); }
void Impl::SetRadiusMode(ZelAdaptiveVariableParameterMode iMode) { Ext()->SetRadiusMode(iMode); }
void Impl::SetRadius(double iRadius) { Ext()->SetRadius(iRadius); }
void Impl::SetRadiusReferencePoint(const ZelMathPoint& iPoint) { Ext()->SetRadiusReferencePoint(iPoint); }
void Impl::SetRadiusReferenceDirection(const ZelMathVector& iDirection) { Ext()->SetRadiusReferenceDirection(iDirection); }
void Impl::SetRadiusReferenceLeft(const ZelMathVector& iLeft) { Ext()->SetRadiusReferenceLeft(iLeft); }
void Impl::SetRadiusReferenceUp(const ZelMathVector& iUp) { Ext()->SetRadiusReferenceUp(iUp); }
void Impl::SetRadiusInterpolationMode(SF::InterpolationMode iMode) { Ext()->SetRadiusInterpolationMode(iMode); }
void Impl::SetRadiusByParametricValues(const ZelRawColldouble& iValues) { Ext()->SetRadiusByParametricValues(iValues); }
// Points and values go on as given; their counts are not compared here.
void Impl::SetRadiusByListOfPointsAndValues(const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues) {
  Ext()->SetRadiusByListOfPointsAndValues(iPoints, iValues);
}
