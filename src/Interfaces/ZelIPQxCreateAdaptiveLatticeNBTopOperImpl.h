#pragma once
// Adapter of the interface ZelIPQxCreateAdaptiveLatticeNBTopOper on an operator ZelCreateAdaptiveLatticeNBTopOper.
#include "ZelIPQxCreateAdaptiveLatticeNBTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCreateAdaptiveLatticeNBTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCreateAdaptiveLatticeNBTopOper, ZelCreateAdaptiveLatticeNBTopOper, ZEL_IPQX_CREATE_ADAPTIVE_LATTICE_NB_TOP_OPER_OPERATIONS)
