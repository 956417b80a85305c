#pragma once
// Adapter of the interface ZelIPQxExtract2DSkeletonTopOper on an operator ZelExtract2DSkeletonTopOper.
#include "ZelIPQxExtract2DSkeletonTopOper.h"
#include "ZelIPQxTopOperatorAdapter.h"
#include "ZelExtract2DSkeletonTopOper.h"

ZEL_IPQX_ADAPTER(ZelIPQxExtract2DSkeletonTopOper, ZelExtract2DSkeletonTopOper, ZEL_IPQX_EXTRACT2_D_SKELETON_TOP_OPER_OPERATIONS)
