// The meta-classes of the operator interfaces, built when the library is loaded, in this
// order; each asks its operator class for its meta-class. Those built before the common
// interface's hold its address only.
#include "ZelIPQxTopOperator.h"
#include "ZelIPQxBuildExplicitPolyBodyTopOperImpl.h"
#include "ZelIPQxBuildExplicitShellSurfaceTopOperImpl.h"
#include "ZelIPQxBuildSingularityBoundingMeshTopOperImpl.h"
#include "ZelIPQxCloneImplicitBodyTopOperImpl.h"
#include "ZelIPQxCreateAdaptiveLatticeNBTopOperImpl.h"
#include "ZelIPQxCreateAdaptiveTPMSTopOperImpl.h"
#include "ZelIPQxCreateConformalGCLatticeTopOperImpl.h"
#include "ZelIPQxCreateConformalGCMultiFaceLatticeTopOperImpl.h"
#include "ZelIPQxCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "ZelIPQxCreateConformalGCWiresLatticeTopOperImpl.h"
#include "ZelIPQxCreateConformalLatticeTopOperImpl.h"
#include "ZelIPQxCreateImplicitBodyTopOperImpl.h"
#include "ZelIPQxCreateLatticeNBTopOperImpl.h"
#include "ZelIPQxCreateTPMSTopOperImpl.h"
#include "ZelIPQxExtract2DSkeletonTopOperImpl.h"
#include "ZelIPQxImplicitTopOperatorImpl.h"
#include "ZelIPQxSmartDuplicateImplicitBodyTopOperImpl.h"
#include "ZelIPQxSmartImplicitBodyFusionTopOperImpl.h"

#define ZEL_IPQX_DEFINE_META_CLASS(Itf, Op, Parent) \
  const ZelNoxItfMetaClass Itf##Impl::MetaClassStatic(IID_##Itf, Parent, Op::StaticMetaClass(), &Itf##Impl::CreateItfOnObject, \
                                                      &Itf##Impl::CreateItfFromItf);

ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxBuildExplicitPolyBodyTopOper, ZelBuildExplicitPolyBodyTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxBuildExplicitShellSurfaceTopOper, ZelBuildExplicitShellSurfaceTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxBuildSingularityBoundingMeshTopOper, ZelBuildSingularityBoundingMeshTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCloneImplicitBodyTopOper, ZelCloneImplicitBodyTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateAdaptiveLatticeNBTopOper, ZelCreateAdaptiveLatticeNBTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateAdaptiveTPMSTopOper, ZelCreateAdaptiveTPMSTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateConformalGCLatticeTopOper, ZelCreateConformalGCLatticeTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateConformalGCMultiFaceLatticeTopOper, ZelCreateConformalGCMultiFaceLatticeTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateConformalGCRadialWiresLatticeTopOper, ZelCreateConformalGCRadialWiresLatticeTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateConformalGCWiresLatticeTopOper, ZelCreateConformalGCWiresLatticeTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateConformalLatticeTopOper, ZelCreateConformalLatticeTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateImplicitBodyTopOper, ZelCreateImplicitBodyTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateLatticeNBTopOper, ZelCreateLatticeNBTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxCreateTPMSTopOper, ZelCreateTPMSTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxExtract2DSkeletonTopOper, ZelExtract2DSkeletonTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxImplicitTopOperator, ZelImplicitTopOperator, ZelIPQxTopOperatorImpl::ZelIPQxTopOperator_MetaClass())
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxSmartDuplicateImplicitBodyTopOper, ZelSmartDuplicateImplicitBodyTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
ZEL_IPQX_DEFINE_META_CLASS(ZelIPQxSmartImplicitBodyFusionTopOper, ZelSmartImplicitBodyFusionTopOper, &ZelIPQxImplicitTopOperatorImpl::MetaClassStatic)
