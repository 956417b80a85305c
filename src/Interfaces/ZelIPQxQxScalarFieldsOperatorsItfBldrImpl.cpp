#include "ZelIPQxQxScalarFieldsOperatorsItfBldrImpl.h"
#include <atomic>
#include "CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldr.h"
#include "ToCreateBOA.h"
#include "ZelFillDictionary.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelIPQxBuildExplicitPolyBodyTopOperImpl.h"
#include "ZelIPQxCreateLatticeNBTopOperImpl.h"
#include "ZelIPQxCreateAdaptiveLatticeNBTopOperImpl.h"
#include "ZelIPQxCloneImplicitBodyTopOperImpl.h"
#include "ZelIPQxCreateConformalGCLatticeTopOperImpl.h"
#include "ZelIPQxCreateConformalLatticeTopOperImpl.h"
#include "ZelIPQxCreateImplicitBodyTopOperImpl.h"
#include "ZelIPQxCreateTPMSTopOperImpl.h"
#include "ZelIPQxSmartDuplicateImplicitBodyTopOperImpl.h"
#include "ZelIPQxBuildExplicitShellSurfaceTopOperImpl.h"
#include "ZelIPQxBuildSingularityBoundingMeshTopOperImpl.h"
#include "ZelIPQxSmartImplicitBodyFusionTopOperImpl.h"
#include "ZelIPQxCreateConformalGCWiresLatticeTopOperImpl.h"
#include "ZelIPQxCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "ZelIPQxCreateAdaptiveTPMSTopOperImpl.h"
#include "ZelIPQxExtract2DSkeletonTopOperImpl.h"
#include "ZelIPQxCreateConformalGCMultiFaceLatticeTopOperImpl.h"

namespace {
// Wraps a new operator in a new adapter that owns it. The operator is deleted when no
// adapter can be made, so that a refused creation leaves nothing behind.
template <class Adapter, class Operator>
typename Adapter::InterfaceType* Wrap(Operator* iOperator) {
  using Interface = typename Adapter::InterfaceType;
  if (!iOperator) return nullptr;
  Interface* adapter = new Adapter(*iOperator, ZelNoxItfDestrDeleteObject);
  if (!adapter) delete iOperator;
  return adapter;
}
}  // namespace

ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::~ZelIPQxQxScalarFieldsOperatorsItfBldrImpl() = default;

const ZelMetaClass* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::MetaObject() {
  static std::atomic<const ZelMetaClass*> sMeta{nullptr};
  const ZelMetaClass* meta = sMeta.load(std::memory_order_acquire);
  if (meta) return meta;
  kvr::internal::om_guard guard;
  meta = sMeta.load(std::memory_order_relaxed);
  if (!meta) {
    meta = kvr::internal::fct_RetrieveMetaObject("ZelIPQxQxScalarFieldsOperatorsItfBldrImpl", ZelTypeOfClass_Builder,
                                                 ZelIPQxQxScalarFieldsOperatorsItfBldr::MetaObject(), "ZelNoxObjectBuilder",
                                                 "QxScalarFieldsOperators", sizeof(ZelIPQxQxScalarFieldsOperatorsItfBldrImpl));
    sMeta.store(meta, std::memory_order_release);
  }
  return meta;
}

const char* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::IsA() const { return MetaObject()->GetClassName(); }

bool ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::IsAKindOf(const char* iClassName) const {
  return MetaObject()->IsAKindOf(iClassName);
}

ZelIPQxBuildExplicitPolyBodyTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateBuildExplicitPolyBodyTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxBuildExplicitPolyBodyTopOperImpl>(ZelCreateBuildExplicitPolyBodyTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateLatticeNBTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateLatticeNBTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateLatticeNBTopOperImpl>(ZelCreateCreateLatticeNBTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateAdaptiveLatticeNBTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateAdaptiveLatticeNBTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateAdaptiveLatticeNBTopOperImpl>(ZelCreateCreateAdaptiveLatticeNBTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCloneImplicitBodyTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCloneImplicitBodyTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCloneImplicitBodyTopOperImpl>(ZelCreateCloneImplicitBodyTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateConformalGCLatticeTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateConformalGCLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateConformalGCLatticeTopOperImpl>(ZelCreateCreateConformalGCLatticeTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateConformalLatticeTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateConformalLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateConformalLatticeTopOperImpl>(ZelCreateCreateConformalLatticeTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateImplicitBodyTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateImplicitBodyTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateImplicitBodyTopOperImpl>(ZelCreateCreateImplicitBodyTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateTPMSTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateTPMSTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateTPMSTopOperImpl>(ZelCreateCreateTPMSTopOper(iFactory, iTopData, iBody));
}

ZelIPQxSmartDuplicateImplicitBodyTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateSmartDuplicateImplicitBodyTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxSmartDuplicateImplicitBodyTopOperImpl>(ZelCreateSmartDuplicateImplicitBodyTopOper(iFactory, iTopData, iBody));
}

ZelIPQxBuildExplicitShellSurfaceTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateBuildExplicitShellSurfaceTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxBuildExplicitShellSurfaceTopOperImpl>(ZelCreateBuildExplicitShellSurfaceTopOper(iFactory, iTopData, iBody));
}

ZelIPQxBuildSingularityBoundingMeshTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateBuildSingularityBoundingMeshTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxBuildSingularityBoundingMeshTopOperImpl>(ZelCreateBuildSingularityBoundingMeshTopOper(iFactory, iTopData, iBody));
}

ZelIPQxSmartImplicitBodyFusionTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateSmartImplicitBodyFusionTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, const ZelListPtrZelBody& iBodies) {
  return Wrap<ZelIPQxSmartImplicitBodyFusionTopOperImpl>(ZelCreateSmartImplicitBodyFusionTopOper(iFactory, iTopData, iBodies));
}

ZelIPQxCreateConformalGCWiresLatticeTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateConformalGCWiresLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateConformalGCWiresLatticeTopOperImpl>(ZelCreateCreateConformalGCWiresLatticeTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateConformalGCRadialWiresLatticeTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateConformalGCRadialWiresLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateConformalGCRadialWiresLatticeTopOperImpl>(ZelCreateCreateConformalGCRadialWiresLatticeTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateAdaptiveTPMSTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateAdaptiveTPMSTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateAdaptiveTPMSTopOperImpl>(ZelCreateCreateAdaptiveTPMSTopOper(iFactory, iTopData, iBody));
}

ZelIPQxExtract2DSkeletonTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateExtract2DSkeletonTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxExtract2DSkeletonTopOperImpl>(ZelCreateExtract2DSkeletonTopOper(iFactory, iTopData, iBody));
}

ZelIPQxCreateConformalGCMultiFaceLatticeTopOper* ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::CreateCreateConformalGCMultiFaceLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
    ZelBody* iBody) {
  return Wrap<ZelIPQxCreateConformalGCMultiFaceLatticeTopOperImpl>(ZelCreateCreateConformalGCMultiFaceLatticeTopOper(iFactory, iTopData, iBody));
}

ZelBaseUnknown* ConstructItfBldrImpl() { return new ZelIPQxQxScalarFieldsOperatorsItfBldrImpl; }

IUnknown* CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldrZelIPQxQxScalarFieldsOperatorsItfBldrImpl(ZelBaseUnknown* iImplementation,
                                                                                             ZelBaseUnknown* iOuter) {
  return ToCreateBOA(iImplementation, iOuter, ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::MetaObject(),
                     IID_ZelIPQxQxScalarFieldsOperatorsItfBldr, &ConstructItfBldrImpl);
}

const ZelOMModule* RegisterInterfaceBuilder() {
  const ZelMetaClass* interfaceMeta = ZelIPQxQxScalarFieldsOperatorsItfBldr::MetaObject();
  const ZelMetaClass* classMeta = ZelIPQxQxScalarFieldsOperatorsItfBldrImpl::MetaObject();
  ZelFillDictionary::Register(classMeta, interfaceMeta,
                              &CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldrZelIPQxQxScalarFieldsOperatorsItfBldrImpl, nullptr, 1);
  return &ZelQxScalarFieldsOperatorsModule::GetModule();
}
