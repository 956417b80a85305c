/*
 * Declares the abstract interface for configuring a conformal lattice operator, with its setters
 * generated from one ordered operation list.
 */
#pragma once
// Interface of the operator ZelCreateConformalLatticeTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"

class ZelVolume;
namespace lattice::poly {
// Has to be declared inside lattice::poly, because a global declaration would name a different
// class.
class LatticeFrameFields;
}

// The frame field setter has kind FWD, not MODEL, so it is listed as a plain forwarded call.
#define ZEL_IPQX_CREATE_CONFORMAL_LATTICE_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetBarLength, (double iValue), (iValue)) \
  X(FWD, void, SetBarRadius, (double iValue), (iValue)) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(FWD, void, SetNbIterationsGaussSeidel, (int iValue), (iValue)) \
  X(FWD, void, SetNbIterationsJacobi, (int iValue), (iValue)) \
  X(FWD, void, SetFrameField, (lattice::poly::LatticeFrameFields* iFrameField), (iFrameField)) \
  X(FWD, void, SetDensityCutOff, (double iValue), (iValue))

class ZelIPQxCreateConformalLatticeTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_CONFORMAL_LATTICE_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateConformalLatticeTopOper();
  ~ZelIPQxCreateConformalLatticeTopOper() override;
};

extern const GUID IID_ZelIPQxCreateConformalLatticeTopOper;
