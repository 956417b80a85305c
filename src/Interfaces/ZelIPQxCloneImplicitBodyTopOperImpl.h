#pragma once
// Adapter of the interface ZelIPQxCloneImplicitBodyTopOper on an operator ZelCloneImplicitBodyTopOper.
#include "ZelIPQxCloneImplicitBodyTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCloneImplicitBodyTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCloneImplicitBodyTopOper, ZelCloneImplicitBodyTopOper, ZEL_IPQX_NO_OPERATIONS)
