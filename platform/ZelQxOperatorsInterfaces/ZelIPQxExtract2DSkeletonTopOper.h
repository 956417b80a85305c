/*
 * Declares the abstract interface that tunes a 2D skeleton extraction and returns the skeleton
 * either as a list of curves or as a poly body.
 */
#pragma once
// Interface of the operator ZelExtract2DSkeletonTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"

class ZelPolyBody;
class ZelGeometry;
using ZelListPtrZelGeometry = ZelListPtr<ZelGeometry>;

// GetSkeletonAsPolyBody takes a reference to a pointer, so it can replace the caller's pointer;
// the curve getter works on a list the caller supplies.
#define ZEL_IPQX_EXTRACT2_D_SKELETON_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetRegularizationThreshold, (double iValue), (iValue)) \
  X(FWD, void, SetDiscretizationStep, (double iValue), (iValue)) \
  X(FWD, void, SetSimplifierAndSmootherModes, (int iValue), (iValue)) \
  X(FWD, void, Set2DSkeletonBuilderMode, (int iValue), (iValue)) \
  X(FWD, void, GetSkeletonAsPolyCurves, (ZelListPtrZelGeometry& oCurves), (oCurves)) \
  X(FWD, void, GetSkeletonAsPolyBody, (ZelPolyBody*& oBody), (oBody))

class ZelIPQxExtract2DSkeletonTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_EXTRACT2_D_SKELETON_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxExtract2DSkeletonTopOper();
  ~ZelIPQxExtract2DSkeletonTopOper() override;
};

extern const GUID IID_ZelIPQxExtract2DSkeletonTopOper;
