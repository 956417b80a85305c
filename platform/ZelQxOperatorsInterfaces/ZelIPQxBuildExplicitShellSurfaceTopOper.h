#pragma once
// Interface of the operator ZelBuildExplicitShellSurfaceTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"
#include "ZelVRepType.h"
#include "SFEngineTypes.h"

class ZelVolume;

#define ZEL_IPQX_BUILD_EXPLICIT_SHELL_SURFACE_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetSmoothingMode, (ZelVRepType::SmoothingMode iMode), (iMode)) \
  X(FWD, void, SetSmoothingAmplitude, (double iValue), (iValue)) \
  X(FWD, void, SetLimitsMode, (int iValue), (iValue)) \
  ZEL_IPQX_MESHING_INPUT_OPERATIONS(X) \
  X(FWD, void, SetNbConnectedComponents, (int iValue), (iValue)) \
  ZEL_IPQX_MESHING_RESULT_OPERATIONS(X)

class ZelIPQxBuildExplicitShellSurfaceTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_BUILD_EXPLICIT_SHELL_SURFACE_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxBuildExplicitShellSurfaceTopOper();
  ~ZelIPQxBuildExplicitShellSurfaceTopOper() override;
};

extern const GUID IID_ZelIPQxBuildExplicitShellSurfaceTopOper;
