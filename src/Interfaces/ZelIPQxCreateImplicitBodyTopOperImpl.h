#pragma once
// Adapter of the interface ZelIPQxCreateImplicitBodyTopOper on an operator ZelCreateImplicitBodyTopOper.
#include "ZelIPQxCreateImplicitBodyTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCreateImplicitBodyTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCreateImplicitBodyTopOper, ZelCreateImplicitBodyTopOper, ZEL_IPQX_CREATE_IMPLICIT_BODY_TOP_OPER_OPERATIONS)
