#pragma once
// Adapter of the interface ZelIPQxImplicitTopOperator on an operator ZelImplicitTopOperator.
#include "ZelIPQxImplicitTopOperator.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelImplicitTopOperator.h"

ZEL_IPQX_COMMON_ADAPTER(ZelIPQxImplicitTopOperator, ZelImplicitTopOperator)
