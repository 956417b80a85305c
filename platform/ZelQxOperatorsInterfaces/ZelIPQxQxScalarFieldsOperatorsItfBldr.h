/*
 * Declares the abstract factory through which clients obtain operator interfaces without naming
 * the operator classes. Most creating methods come from one macro and take a factory, topological
 * data and a body; the fusion method takes a list of bodies instead. The static functions give the
 * ID and meta-object that identify the builder itself.
 */
#pragma once
// Interface of the builder that creates the library's operators directly as their
// interfaces. Each creating method calls the operator's creator with its arguments and
// returns the operator wrapped in a new interface (count 1) that owns it, or null when
// the creator refuses or memory runs out.
#include "ZelBaseUnknown.h"
#include "ZelLists.h"
#include "ZelNoxGUID.h"

class ZelGeoFactory;
class ZelTopData;
class ZelBody;
// Forward declarations suffice because the interfaces appear only as returned pointers. A caller
// must include the particular interface's header before using its methods or converting the
// pointer to a base interface.
class ZelIPQxBuildExplicitPolyBodyTopOper;
class ZelIPQxCreateLatticeNBTopOper;
class ZelIPQxCreateAdaptiveLatticeNBTopOper;
class ZelIPQxCloneImplicitBodyTopOper;
class ZelIPQxCreateConformalGCLatticeTopOper;
class ZelIPQxCreateConformalLatticeTopOper;
class ZelIPQxCreateImplicitBodyTopOper;
class ZelIPQxCreateTPMSTopOper;
class ZelIPQxSmartDuplicateImplicitBodyTopOper;
class ZelIPQxBuildExplicitShellSurfaceTopOper;
class ZelIPQxBuildSingularityBoundingMeshTopOper;
class ZelIPQxSmartImplicitBodyFusionTopOper;
class ZelIPQxCreateConformalGCWiresLatticeTopOper;
class ZelIPQxCreateConformalGCRadialWiresLatticeTopOper;
class ZelIPQxCreateAdaptiveTPMSTopOper;
class ZelIPQxExtract2DSkeletonTopOper;
class ZelIPQxCreateConformalGCMultiFaceLatticeTopOper;

// Expands to a complete pure virtual declaration including the semicolon, so uses carry none. For
// example, the pair ZelIPQxCreateTPMSTopOper and CreateCreateTPMSTopOper declares a method of the
// second name returning a pointer to the first.
#define ZEL_IPQX_BUILDER_METHOD(Itf, Method) \
  virtual Itf* Method(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody) = 0;

class ZelIPQxQxScalarFieldsOperatorsItfBldr : public ZelBaseUnknown {
 public:
  static const ZelMetaClass* MetaObject();
  static const ZelIID& IID();

  // The doubled "Create" in some names is the builder's own prefix followed by an operator name
  // that already begins with it. Declaration order sets the virtual slots, so the implementation
  // and its clients must be built against the same order.
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxBuildExplicitPolyBodyTopOper, CreateBuildExplicitPolyBodyTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateLatticeNBTopOper, CreateCreateLatticeNBTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateAdaptiveLatticeNBTopOper, CreateCreateAdaptiveLatticeNBTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCloneImplicitBodyTopOper, CreateCloneImplicitBodyTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateConformalGCLatticeTopOper, CreateCreateConformalGCLatticeTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateConformalLatticeTopOper, CreateCreateConformalLatticeTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateImplicitBodyTopOper, CreateCreateImplicitBodyTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateTPMSTopOper, CreateCreateTPMSTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxSmartDuplicateImplicitBodyTopOper, CreateSmartDuplicateImplicitBodyTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxBuildExplicitShellSurfaceTopOper, CreateBuildExplicitShellSurfaceTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxBuildSingularityBoundingMeshTopOper, CreateBuildSingularityBoundingMeshTopOper)
  virtual ZelIPQxSmartImplicitBodyFusionTopOper* CreateSmartImplicitBodyFusionTopOper(ZelGeoFactory* iFactory,
                                                                                     ZelTopData* iTopData,
                                                                                     const ZelListPtrZelBody& iBodies) = 0;
  // These methods continue the slot sequence after the fusion method, which is written out by hand
  // because its last parameter differs from the macro's.
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateConformalGCWiresLatticeTopOper, CreateCreateConformalGCWiresLatticeTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateConformalGCRadialWiresLatticeTopOper, CreateCreateConformalGCRadialWiresLatticeTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateAdaptiveTPMSTopOper, CreateCreateAdaptiveTPMSTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxExtract2DSkeletonTopOper, CreateExtract2DSkeletonTopOper)
  ZEL_IPQX_BUILDER_METHOD(ZelIPQxCreateConformalGCMultiFaceLatticeTopOper, CreateCreateConformalGCMultiFaceLatticeTopOper)

 protected:
  ZelIPQxQxScalarFieldsOperatorsItfBldr() = default;
  // Protected, so holders of a builder pointer cannot delete it directly.
  ~ZelIPQxQxScalarFieldsOperatorsItfBldr() override = default;
};

extern const GUID IID_ZelIPQxQxScalarFieldsOperatorsItfBldr;
