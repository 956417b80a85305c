#pragma once
// Adapter of the interface ZelIPQxCreateLatticeNBTopOper on an operator ZelCreateLatticeNBTopOper.
#include "ZelIPQxCreateLatticeNBTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelCreateLatticeNBTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxCreateLatticeNBTopOper, ZelCreateLatticeNBTopOper, ZEL_IPQX_CREATE_LATTICE_NB_TOP_OPER_OPERATIONS)
