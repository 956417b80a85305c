#include "ZelExtract2DSkeletonTopOperImpl.h"
#include "ZelExtract2DSkeletonTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelString.h"

ZEL_DEFINE_OPERATOR_CLASSES(Extract2DSkeleton)

namespace {
const ZelString kOperatorId("ZelExtract2DSkeleton");
}

const ZelString* ZelExtract2DSkeletonTopOperImpl::GetDefaultOperatorId() { return &kOperatorId; }

ZelExtract2DSkeletonTopOperImpl* ZelCreateExtract2DSkeletonTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData,
                                                                       ZelBody* iBody) {
  return ZelImplicitOperatorPattern::CreateImplForBody<ZelExtract2DSkeletonTopOperImpl, ZelExtract2DSkeletonTopExt>(
      iFactory, iTopData, iBody);
}

// Unlike the creators of the volume operators, no kind check: any body is accepted.
ZelExtract2DSkeletonTopOper* ZelCreateExtract2DSkeletonTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
                                                               ZelBody* iBody) {
  if (!iFactory || !iTopData || !iBody) return nullptr;
  return ZelCreateExtract2DSkeletonTopOperImpl(iFactory, iTopData, iBody);
}

void ZelExtract2DSkeletonTopOperImpl::SetRegularizationThreshold(double iThreshold) {
  Ext()->SetRegularizationThreshold(iThreshold);
}
void ZelExtract2DSkeletonTopOperImpl::SetDiscretizationStep(double iStep) { Ext()->SetDiscretizationStep(iStep); }
void ZelExtract2DSkeletonTopOperImpl::SetSimplifierAndSmootherModes(int iMode) {
  Ext()->SetSimplifierAndSmootherModes(iMode);
}
void ZelExtract2DSkeletonTopOperImpl::Set2DSkeletonBuilderMode(int iMode) { Ext()->Set2DSkeletonBuilderMode(iMode); }
void ZelExtract2DSkeletonTopOperImpl::GetSkeletonAsPolyCurves(ZelListPtrZelGeometry& oSkeletonAsPolyCurves) {
  Ext()->GetSkeletonAsPolyCurves(oSkeletonAsPolyCurves);
}
void ZelExtract2DSkeletonTopOperImpl::GetSkeletonAsPolyBody(ZelPolyBody*& oSkeletonAsPolyBody) {
  Ext()->GetSkeletonAsPolyBody(oSkeletonAsPolyBody);
}
