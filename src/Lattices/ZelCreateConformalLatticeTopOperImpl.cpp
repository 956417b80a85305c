/*
 * Forwards the inputs of the conformal lattice operator to its extension object, reached through
 * Ext(), so no value is stored or checked on this side. Setting an input therefore changes what
 * the extension holds, and nothing is run here. The operator classes and the body creators come
 * from two macros expanded with the same operator name, and the default id is looked up in the
 * table shared by the lattice operators.
 */
#include "ZelCreateConformalLatticeTopOperImpl.h"
#include "ZelCreateConformalLatticeTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateConformalLattice)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateConformalLattice)

const ZelString* ZelCreateConformalLatticeTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalLattice);
}

void ZelCreateConformalLatticeTopOperImpl::SetBarLength(double iBarLength) { Ext()->SetBarLength(iBarLength); }
void ZelCreateConformalLatticeTopOperImpl::SetBarRadius(double iBarRadius) { Ext()->SetBarRadius(iBarRadius); }
void ZelCreateConformalLatticeTopOperImpl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
void ZelCreateConformalLatticeTopOperImpl::SetNbIterationsGaussSeidel(int iNbIterations) {
  Ext()->SetNbIterationsGaussSeidel(iNbIterations);
}
void ZelCreateConformalLatticeTopOperImpl::SetNbIterationsJacobi(int iNbIterations) {
  Ext()->SetNbIterationsJacobi(iNbIterations);
}
void ZelCreateConformalLatticeTopOperImpl::SetFrameField(lattice::poly::LatticeFrameFields* iFrameField) {
  Ext()->SetFrameField(iFrameField);
}
void ZelCreateConformalLatticeTopOperImpl::SetDensityCutOff(double iDensityCutOff) {
  Ext()->SetDensityCutOff(iDensityCutOff);
}
