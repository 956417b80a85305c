#pragma once
// The interface builder: creates each interfaced operator through its exported creator
// and hands it back wrapped in a new adapter that owns it (count 1; the last Release
// deletes the operator). Null when the creator refuses or the adapter cannot be made;
// then no object is left behind.
#include "ZelIPQxQxScalarFieldsOperatorsItfBldr.h"

class ZelIPQxQxScalarFieldsOperatorsItfBldrImpl final : public ZelIPQxQxScalarFieldsOperatorsItfBldr {
 public:
  ZelIPQxQxScalarFieldsOperatorsItfBldrImpl() = default;
  // Its class meta object, made on first request.
  static const ZelMetaClass* MetaObject();
  const ZelMetaClass* GetMetaObject() const override { return MetaObject(); }
  const char* IsA() const override;
  bool IsAKindOf(const char* iClassName) const override;

#define ZEL_IPQX_BUILDER_OVERRIDE(Itf, Method) \
  Itf* Method(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody) override;
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxBuildExplicitPolyBodyTopOper, CreateBuildExplicitPolyBodyTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateLatticeNBTopOper, CreateCreateLatticeNBTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateAdaptiveLatticeNBTopOper, CreateCreateAdaptiveLatticeNBTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCloneImplicitBodyTopOper, CreateCloneImplicitBodyTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateConformalGCLatticeTopOper, CreateCreateConformalGCLatticeTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateConformalLatticeTopOper, CreateCreateConformalLatticeTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateImplicitBodyTopOper, CreateCreateImplicitBodyTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateTPMSTopOper, CreateCreateTPMSTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxSmartDuplicateImplicitBodyTopOper, CreateSmartDuplicateImplicitBodyTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxBuildExplicitShellSurfaceTopOper, CreateBuildExplicitShellSurfaceTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxBuildSingularityBoundingMeshTopOper, CreateBuildSingularityBoundingMeshTopOper)
  ZelIPQxSmartImplicitBodyFusionTopOper* CreateSmartImplicitBodyFusionTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData,
                                                                             const ZelListPtrZelBody& iBodies) override;
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateConformalGCWiresLatticeTopOper, CreateCreateConformalGCWiresLatticeTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateConformalGCRadialWiresLatticeTopOper, CreateCreateConformalGCRadialWiresLatticeTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateAdaptiveTPMSTopOper, CreateCreateAdaptiveTPMSTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxExtract2DSkeletonTopOper, CreateExtract2DSkeletonTopOper)
  ZEL_IPQX_BUILDER_OVERRIDE(ZelIPQxCreateConformalGCMultiFaceLatticeTopOper, CreateCreateConformalGCMultiFaceLatticeTopOper)
#undef ZEL_IPQX_BUILDER_OVERRIDE

 private:
  ~ZelIPQxQxScalarFieldsOperatorsItfBldrImpl() override;
};

// A new builder (count 1), or null when memory runs out.
ZelBaseUnknown* ConstructItfBldrImpl();
