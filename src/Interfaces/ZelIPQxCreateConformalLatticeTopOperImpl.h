#pragma once
// Adapter of the interface ZelIPQxCreateConformalLatticeTopOper on an operator ZelCreateConformalLatticeTopOper.
#include "ZelIPQxCreateConformalLatticeTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCreateConformalLatticeTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCreateConformalLatticeTopOper, ZelCreateConformalLatticeTopOper, ZEL_IPQX_CREATE_CONFORMAL_LATTICE_TOP_OPER_OPERATIONS)
