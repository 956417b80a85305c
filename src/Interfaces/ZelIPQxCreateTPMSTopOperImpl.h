#pragma once
// Adapter of the interface ZelIPQxCreateTPMSTopOper on an operator ZelCreateTPMSTopOper.
#include "ZelIPQxCreateTPMSTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCreateTPMSTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCreateTPMSTopOper, ZelCreateTPMSTopOper, ZEL_IPQX_CREATE_TPMS_TOP_OPER_OPERATIONS)
