#pragma once
// Interface of the operator ZelCreateConformalGCLatticeTopOper; its own operations follow the common ones.
// The lattice-model setter takes a raw model: the model belongs to the library from then
// on (one owner per model, however often it is handed over); the caller must not delete it.
#include "ZelIPQxImplicitTopOperator.h"

class ZelVolume;
class ZelFace;
class ZelEdge;
class LatticeNBModel;

#define ZEL_IPQX_CREATE_CONFORMAL_GC_LATTICE_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(FWD, void, SetBarLength, (double iValue), (iValue)) \
  X(FWD, void, SetBarRadius, (double iValue), (iValue)) \
  X(MODEL, void, SetLatticePatternNBModel, (LatticeNBModel* iModel), (iModel)) \
  X(FWD, void, SetSupportFace, (ZelFace* iFace), (iFace)) \
  X(FWD, void, SetSupportEdgeStart, (ZelEdge* iEdge), (iEdge)) \
  X(FWD, void, SetSupportEdgeEnd, (ZelEdge* iEdge), (iEdge)) \
  X(FWD, void, SetGuideFace, (ZelFace* iFace), (iFace)) \
  X(FWD, void, SetGuideEdgeStart, (ZelEdge* iEdge), (iEdge)) \
  X(FWD, void, SetGuideEdgeEnd, (ZelEdge* iEdge), (iEdge))

class ZelIPQxCreateConformalGCLatticeTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_CONFORMAL_GC_LATTICE_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateConformalGCLatticeTopOper();
  ~ZelIPQxCreateConformalGCLatticeTopOper() override;
};

extern const GUID IID_ZelIPQxCreateConformalGCLatticeTopOper;
