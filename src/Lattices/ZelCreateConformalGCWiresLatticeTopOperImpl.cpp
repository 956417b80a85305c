/*
 * Passes the parameters of the cross-section operator on to its extension, where they are stored
 * and used by the run. Nothing is checked here.
 */
#include "ZelCreateConformalGCWiresLatticeTopOperImpl.h"
#include "LatticeNBModel.h"
#include "ZelCreateConformalGCWiresLatticeTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateConformalGCWiresLattice)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateConformalGCWiresLattice)

using Impl = ZelCreateConformalGCWiresLatticeTopOperImpl;

const ZelString* Impl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCWiresLattice);
}

void Impl::SetBarLength(double iBarLength) { Ext()->SetBarLength(iBarLength); }
void Impl::SetBarRadius(double iBarRadius) { Ext()->SetBarRadius(iBarRadius); }
void Impl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
void Impl::SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) { Ext()->SetLatticePatternNBModel(iPattern); }
// Only the address of the collection is kept, so the caller must keep the collection and its lists
// alive until the extension is done with them.
void Impl::SetCrossSections(const ZelRawCollPV& iCrossSections) { Ext()->SetCrossSections(iCrossSections); }
