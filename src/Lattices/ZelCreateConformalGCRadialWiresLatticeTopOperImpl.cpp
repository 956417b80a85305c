/*
 * Passes the parameters of the radial-wires operator on to its extension, which holds them and
 * does the run. No setter checks or computes anything here.
 */
#include "ZelCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "LatticeNBModel.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateConformalGCRadialWiresLattice)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateConformalGCRadialWiresLattice)

using Impl = ZelCreateConformalGCRadialWiresLatticeTopOperImpl;

// Looked up in the shared id table, so that the operator's name has one source.
const ZelString* Impl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCRadialWiresLattice);
}

void Impl::SetBarLength(double iBarLength) { Ext()->SetBarLength(iBarLength); }
void Impl::SetBarRadius(double iBarRadius) { Ext()->SetBarRadius(iBarRadius); }
void Impl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
void Impl::SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) { Ext()->SetLatticePatternNBModel(iPattern); }
// The extension keeps only the address of this list: it must stay alive, at the same place, for as
// long as the extension may read it.
void Impl::SetRefCrossSection(const ZelListPtrZelWire& iWires) { Ext()->SetRefCrossSection(iWires); }
void Impl::SetRotationOrigin(const ZelMathPoint& iOrigin) { Ext()->SetRotationOrigin(iOrigin); }
void Impl::SetRotationAxis(const ZelMathVector& iAxis) { Ext()->SetRotationAxis(iAxis); }
void Impl::SetRotationStartAngle(double iAngle) { Ext()->SetRotationStartAngle(iAngle); }
void Impl::SetRotationEndAngle(double iAngle) { Ext()->SetRotationEndAngle(iAngle); }
