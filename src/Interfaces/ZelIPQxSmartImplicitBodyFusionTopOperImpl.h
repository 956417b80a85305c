#pragma once
// Adapter of the interface ZelIPQxSmartImplicitBodyFusionTopOper on an operator ZelSmartImplicitBodyFusionTopOper.
#include "ZelIPQxSmartImplicitBodyFusionTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelSmartImplicitBodyFusionTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxSmartImplicitBodyFusionTopOper, ZelSmartImplicitBodyFusionTopOper, ZEL_IPQX_NO_OPERATIONS)
