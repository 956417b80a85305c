#pragma once
// Interface of the operator ZelBuildExplicitPolyBodyTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"
#include "ZelVRepType.h"
#include "SFEngineTypes.h"

class ZelVolume;

#define ZEL_IPQX_BUILD_EXPLICIT_POLY_BODY_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetSmoothingMode, (ZelVRepType::SmoothingMode iMode), (iMode)) \
  X(FWD, void, SetGhostFacesMode, (int iValue), (iValue)) \
  X(FWD, void, SetCleanCutMode, (int iValue), (iValue)) \
  X(FWD, void, SetContactBlendMode, (int iValue), (iValue)) \
  X(FWD, void, SetLimitsMode, (int iValue), (iValue)) \
  X(FWD, void, SetSmoothingAmplitude, (double iValue), (iValue)) \
  ZEL_IPQX_MESHING_INPUT_OPERATIONS(X) \
  X(FWD, void, SetNbConnectedComponents, (int iValue), (iValue)) \
  ZEL_IPQX_MESHING_RESULT_OPERATIONS(X)

class ZelIPQxBuildExplicitPolyBodyTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_BUILD_EXPLICIT_POLY_BODY_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxBuildExplicitPolyBodyTopOper();
  ~ZelIPQxBuildExplicitPolyBodyTopOper() override;
};

extern const GUID IID_ZelIPQxBuildExplicitPolyBodyTopOper;
