/*
 * Passes the volume and the lattice model on to the extension object that stores them and does the
 * run. The operator classes and creators are generated by macros, and the id comes from the shared
 * table.
 */
#include "ZelCreateLatticeNBTopOperImpl.h"
#include "ZelCreateLatticeNBTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateLatticeNB)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateLatticeNB)

const ZelString* ZelCreateLatticeNBTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::LatticeNB);
}

void ZelCreateLatticeNBTopOperImpl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
void ZelCreateLatticeNBTopOperImpl::SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLatticeNBModel) {
  Ext()->SetLatticeNBModel(iLatticeNBModel);
}
