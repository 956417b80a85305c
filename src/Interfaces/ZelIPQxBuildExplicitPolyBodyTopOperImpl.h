#pragma once
// Adapter of the interface ZelIPQxBuildExplicitPolyBodyTopOper on an operator ZelBuildExplicitPolyBodyTopOper.
#include "ZelIPQxBuildExplicitPolyBodyTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxBuildExplicitPolyBodyTopOper, ZelBuildExplicitPolyBodyTopOper, ZEL_IPQX_BUILD_EXPLICIT_POLY_BODY_TOP_OPER_OPERATIONS)
