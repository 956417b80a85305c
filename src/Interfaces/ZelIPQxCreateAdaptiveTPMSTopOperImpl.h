#pragma once
// Adapter of the interface ZelIPQxCreateAdaptiveTPMSTopOper on an operator ZelCreateAdaptiveTPMSTopOper.
#include "ZelIPQxCreateAdaptiveTPMSTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCreateAdaptiveTPMSTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCreateAdaptiveTPMSTopOper, ZelCreateAdaptiveTPMSTopOper, ZEL_IPQX_CREATE_ADAPTIVE_TPMS_TOP_OPER_OPERATIONS)
