#pragma once
// Interface of the operator ZelCreateConformalGCMultiFaceLatticeTopOper; its own operations follow the common ones.
// The lattice-model setter takes a raw model: the model belongs to the library from then
// on (one owner per model, however often it is handed over); the caller must not delete it.
#include "ZelIPQxImplicitTopOperator.h"

class ZelVolume;
class LatticeNBModel;

#define ZEL_IPQX_CREATE_CONFORMAL_GC_MULTI_FACE_LATTICE_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(FWD, void, SetBarLength, (double iValue), (iValue)) \
  X(FWD, void, SetBarRadius, (double iValue), (iValue)) \
  X(MODEL, void, SetLatticePatternNBModel, (LatticeNBModel* iModel), (iModel)) \
  X(FWD, void, SetListOfSupportFace, (ZelListPtrZelFace& iFaces), (iFaces)) \
  X(FWD, void, SetListOfSupportEdgeStart, (ZelListPtrZelEdge& iEdges), (iEdges)) \
  X(FWD, void, SetListOfSupportEdgeEnd, (ZelListPtrZelEdge& iEdges), (iEdges)) \
  X(FWD, void, SetListOfGuideFace, (ZelListPtrZelFace& iFaces), (iFaces)) \
  X(FWD, void, SetListOfGuideEdgeStart, (ZelListPtrZelEdge& iEdges), (iEdges)) \
  X(FWD, void, SetListOfGuideEdgeEnd, (ZelListPtrZelEdge& iEdges), (iEdges))

class ZelIPQxCreateConformalGCMultiFaceLatticeTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_CONFORMAL_GC_MULTI_FACE_LATTICE_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateConformalGCMultiFaceLatticeTopOper();
  ~ZelIPQxCreateConformalGCMultiFaceLatticeTopOper() override;
};

extern const GUID IID_ZelIPQxCreateConformalGCMultiFaceLatticeTopOper;
