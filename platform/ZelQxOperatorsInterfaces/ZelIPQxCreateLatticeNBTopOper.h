#pragma once
// Interface of the operator ZelCreateLatticeNBTopOper; its own operations follow the common ones.
// The lattice-model setter takes a raw model: the model belongs to the library from then
// on (one owner per model, however often it is handed over); the caller must not delete it.
#include "ZelIPQxImplicitTopOperator.h"

class ZelVolume;
class LatticeNBModel;

#define ZEL_IPQX_CREATE_LATTICE_NB_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(MODEL, void, SetLatticeNBModel, (LatticeNBModel* iModel), (iModel))

class ZelIPQxCreateLatticeNBTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_LATTICE_NB_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateLatticeNBTopOper();
  ~ZelIPQxCreateLatticeNBTopOper() override;
};

extern const GUID IID_ZelIPQxCreateLatticeNBTopOper;
