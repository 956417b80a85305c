/*
 * Declares a purely abstract operator interface whose methods are generated from one operation
 * list: two smoothing setters, then the meshing inputs and results shared through the implicit
 * operator header.
 */
#pragma once
// Interface of the operator ZelBuildSingularityBoundingMeshTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"
#include "ZelVRepType.h"
#include "SFEngineTypes.h"

class ZelVolume;

// Entry order is virtual slot order, so inserting or moving an entry shifts the slots of
// everything after it.
#define ZEL_IPQX_BUILD_SINGULARITY_BOUNDING_MESH_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetSmoothingMode, (ZelVRepType::SmoothingMode iMode), (iMode)) \
  X(FWD, void, SetSmoothingAmplitude, (double iValue), (iValue)) \
  ZEL_IPQX_MESHING_INPUT_OPERATIONS(X) \
  ZEL_IPQX_MESHING_RESULT_OPERATIONS(X)

class ZelIPQxBuildSingularityBoundingMeshTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_BUILD_SINGULARITY_BOUNDING_MESH_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxBuildSingularityBoundingMeshTopOper();
  ~ZelIPQxBuildSingularityBoundingMeshTopOper() override;
};

extern const GUID IID_ZelIPQxBuildSingularityBoundingMeshTopOper;
