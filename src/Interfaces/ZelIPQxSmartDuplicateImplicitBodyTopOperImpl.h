#pragma once
// Adapter of the interface ZelIPQxSmartDuplicateImplicitBodyTopOper on an operator ZelSmartDuplicateImplicitBodyTopOper.
#include "ZelIPQxSmartDuplicateImplicitBodyTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelSmartDuplicateImplicitBodyTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxSmartDuplicateImplicitBodyTopOper, ZelSmartDuplicateImplicitBodyTopOper, ZEL_IPQX_NO_OPERATIONS)
