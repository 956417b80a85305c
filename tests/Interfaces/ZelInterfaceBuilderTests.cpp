// The interface builder: its creating methods, its class meta object and its
// registration through the library's table.
#include <functional>
#include <string>
#include <vector>
#include "CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldr.h"
#include "InterfaceTestSupport.h"
#include "ZelFillDictionary.h"
#include "ZelIPQxTopOperator.h"
#include "ZelIPQxBuildExplicitPolyBodyTopOper.h"
#include "ZelIPQxBuildExplicitShellSurfaceTopOper.h"
#include "ZelIPQxBuildSingularityBoundingMeshTopOper.h"
#include "ZelIPQxCloneImplicitBodyTopOper.h"
#include "ZelIPQxCreateAdaptiveLatticeNBTopOper.h"
#include "ZelIPQxCreateAdaptiveTPMSTopOper.h"
#include "ZelIPQxCreateConformalGCLatticeTopOper.h"
#include "ZelIPQxCreateConformalGCMultiFaceLatticeTopOper.h"
#include "ZelIPQxCreateConformalGCRadialWiresLatticeTopOper.h"
#include "ZelIPQxCreateConformalGCWiresLatticeTopOper.h"
#include "ZelIPQxCreateConformalLatticeTopOper.h"
#include "ZelIPQxCreateImplicitBodyTopOper.h"
#include "ZelIPQxCreateLatticeNBTopOper.h"
#include "ZelIPQxCreateTPMSTopOper.h"
#include "ZelIPQxExtract2DSkeletonTopOper.h"
#include "ZelIPQxSmartDuplicateImplicitBodyTopOper.h"
#include "ZelIPQxSmartImplicitBodyFusionTopOper.h"
#include "ZelNoxItfInternalData.h"
#include "ZelNoxItfMetaClass.h"
#include "ZelNoxMemoryPool.h"
#include "ZelObjectModelModules.h"
#include "ZelQxScalarFieldsOperatorsModule.h"

using namespace itf_test;

namespace {

using Bldr = ZelIPQxQxScalarFieldsOperatorsItfBldr;

// One row for each creating method. The tests loop over the rows, so a row added to the table is
// covered by all three loops.
struct Creation {
  const char* operatorName;  // the operator's implementation class; its extension is the pool
  // Gives the creating methods one signature. The specific interface pointers are converted to the
  // common operator interface on return.
  std::function<ZelIPQxTopOperator*(Bldr&, ZelGeoFactory*, ZelTopData*, ZelBody*)> create;
};

// Builds a row from the operator's short name and the builder's method. For CreateTPMS the name
// becomes "ZelCreateTPMSTopOperImpl", and the lambda forwards its arguments unchanged.
#define ZEL_CREATION(Op, Method) \
  Creation { "Zel" #Op "TopOperImpl", [](Bldr& b, ZelGeoFactory* f, ZelTopData* t, ZelBody* x) -> ZelIPQxTopOperator* { return b.Method(f, t, x); } }

// The table is built at the first call and then kept, so it does not depend on the order in which
// static objects are initialised.
const std::vector<Creation>& Creations() {
  static const std::vector<Creation> sAll = {
      ZEL_CREATION(BuildExplicitPolyBody, CreateBuildExplicitPolyBodyTopOper),
      ZEL_CREATION(CreateLatticeNB, CreateCreateLatticeNBTopOper),
      ZEL_CREATION(CreateAdaptiveLatticeNB, CreateCreateAdaptiveLatticeNBTopOper),
      ZEL_CREATION(CloneImplicitBody, CreateCloneImplicitBodyTopOper),
      ZEL_CREATION(CreateConformalGCLattice, CreateCreateConformalGCLatticeTopOper),
      ZEL_CREATION(CreateConformalLattice, CreateCreateConformalLatticeTopOper),
      ZEL_CREATION(CreateImplicitBody, CreateCreateImplicitBodyTopOper),
      ZEL_CREATION(CreateTPMS, CreateCreateTPMSTopOper),
      ZEL_CREATION(SmartDuplicateImplicitBody, CreateSmartDuplicateImplicitBodyTopOper),
      ZEL_CREATION(BuildExplicitShellSurface, CreateBuildExplicitShellSurfaceTopOper),
      ZEL_CREATION(BuildSingularityBoundingMesh, CreateBuildSingularityBoundingMeshTopOper),
      Creation{"ZelSmartImplicitBodyFusionTopOperImpl",
               [](Bldr& b, ZelGeoFactory* f, ZelTopData* t, ZelBody* x) -> ZelIPQxTopOperator* {
                 // This method takes a list of bodies instead of a single one, so it can't use the
                 // macro. A null body gives an empty list, not a list with a null in it.
                 ZelListPtrZelBody bodies;
                 if (x) bodies.Append(x);
                 return b.CreateSmartImplicitBodyFusionTopOper(f, t, bodies);
               }},
      ZEL_CREATION(CreateConformalGCWiresLattice, CreateCreateConformalGCWiresLatticeTopOper),
      ZEL_CREATION(CreateConformalGCRadialWiresLattice, CreateCreateConformalGCRadialWiresLatticeTopOper),
      ZEL_CREATION(CreateAdaptiveTPMS, CreateCreateAdaptiveTPMSTopOper),
      ZEL_CREATION(Extract2DSkeleton, CreateExtract2DSkeletonTopOper),
      ZEL_CREATION(CreateConformalGCMultiFaceLattice, CreateCreateConformalGCMultiFaceLatticeTopOper),
  };
  return sAll;
}

// "Zel<Op>TopOperImpl" -> "Zel<Op>TopExt".
std::string PoolOf(const std::string& iImpl) { return iImpl.substr(0, iImpl.size() - 8) + "Ext"; }

}  // namespace

TEST_F(InterfaceTest, EveryCreatingMethodRefusesANullFactoryAndLeavesNothing) {
  for (const Creation& c : Creations()) {
    // The pool name is made by cutting the 8 characters of "OperImpl" and adding "Ext":
    // "ZelCreateTPMSTopOperImpl" becomes "ZelCreateTPMSTopExt".
    const size_t pool = ZelNoxPoolLiveBlocks(PoolOf(c.operatorName).c_str());
    EXPECT_EQ(c.create(*builder, nullptr, &topData, body), nullptr) << c.operatorName;
    EXPECT_EQ(ZelNoxPoolLiveBlocks(PoolOf(c.operatorName).c_str()), pool) << c.operatorName;
  }
  // Checked once after the loop: a single adapter left behind by one of the refused calls would
  // raise the count.
  EXPECT_EQ(ZelNoxVirtualItf::GetLiveCount(), liveInterfaces);
}

TEST_F(InterfaceTest, EveryCreatingMethodWrapsTheCreatorsOperatorAndReleaseDeletesIt) {
  for (const Creation& c : Creations()) {
    const std::string pool = PoolOf(c.operatorName);
    const size_t before = ZelNoxPoolLiveBlocks(pool.c_str());
    ZelIPQxTopOperator* itf = c.create(*builder, &factory, &topData, body);
    ASSERT_TRUE(itf) << c.operatorName;
    // This is the operator behind the adapter. Its class name shows that the method wrapped the
    // kind of operator its row names.
    ZelNoxVirtual* op = itf->GetInternalData()->_linkedObject;
    ASSERT_TRUE(op);
    EXPECT_STREQ(op->IsA(), c.operatorName);
    // Two steps up in each case: the parent is the common implicit interface, and the parent of
    // that is the general operator interface.
    EXPECT_EQ(itf->GetMetaClass()->GetParent()->GetParent(), ZelIPQxTopOperatorImpl::ZelIPQxTopOperator_MetaClass());
    EXPECT_EQ(ZelNoxPoolLiveBlocks(pool.c_str()), before + 1) << c.operatorName;
    // Zero means that the builder handed over exactly one reference and kept none for itself.
    EXPECT_EQ(itf->Release(), 0u);
    EXPECT_EQ(ZelNoxPoolLiveBlocks(pool.c_str()), before) << c.operatorName;
  }
}

TEST_F(InterfaceTest, AnAdapterThatCannotBeMadeTakesItsOperatorWithIt) {
  for (const Creation& c : Creations()) {
    const std::string pool = PoolOf(c.operatorName);
    const size_t before = ZelNoxPoolLiveBlocks(pool.c_str());
    // The next interface allocation fails, at a point where the operator has already been made.
    // With no adapter to own it, the creating method has to delete it before it returns null.
    ZelNoxVirtualItf::FailNextAllocations(1);
    EXPECT_EQ(c.create(*builder, &factory, &topData, body), nullptr) << c.operatorName;
    // Switches the failure off again, so that one not used up here can't strike in the next round
    // or in another test.
    ZelNoxVirtualItf::FailNextAllocations(0);
    // An unchanged count means that the operator made for the adapter went away with the failed
    // call.
    EXPECT_EQ(ZelNoxPoolLiveBlocks(pool.c_str()), before) << c.operatorName;
  }
}

TEST_F(InterfaceTest, TheBuilderNamesItsClassThroughOneMetaObject) {
  EXPECT_STREQ(builder->IsA(), "ZelIPQxQxScalarFieldsOperatorsItfBldrImpl");
  // Two calls must give the same address, because other code compares meta objects by pointer.
  EXPECT_EQ(builder->GetMetaObject(), builder->GetMetaObject());
  EXPECT_TRUE(builder->IsAKindOf("ZelIPQxQxScalarFieldsOperatorsItfBldr"));
  // The factory is registered by the same library, but it is not among the builder's ancestors.
  EXPECT_FALSE(builder->IsAKindOf("ZelImplicitTopOpFactory"));
  const ZelMetaClass* meta = builder->GetMetaObject();
  EXPECT_EQ(meta->GetTypeOfClass(), ZelTypeOfClass_Builder);
  EXPECT_STREQ(meta->GetLateType(), "ZelNoxObjectBuilder");
  EXPECT_STREQ(meta->GetLibraryName(), "QxScalarFieldsOperators");
  EXPECT_EQ(meta->GetParent(), ZelIPQxQxScalarFieldsOperatorsItfBldr::MetaObject());
}

TEST_F(InterfaceTest, TheHostGetsTheBuilderThroughTheRegisteredCreationFunction) {
  const char* library = ZelQxScalarFieldsOperatorsModule::GetLibraryName();
  const ZelOMRegistrationEntry* begin = nullptr;
  const ZelOMRegistrationEntry* end = nullptr;
  ZelQxScalarFieldsOperatorsModule::GetRegistrationSection(begin, end);
  ASSERT_EQ(end - begin, 4);
  // Index 0 is the leading null marker, so the first real entry is at index 1. The order in the
  // table is part of what is tested.
  EXPECT_EQ(begin[1], &RegisterInterfaceBuilder);
  EXPECT_EQ(begin[1](), &ZelQxScalarFieldsOperatorsModule::GetModule());
  // This has to come before the run of the whole table: the other entries register classes too,
  // and the last registered class could then be another one.
  EXPECT_STREQ(ZelFillDictionary::GetLastRegisteredClass()->GetClassName(), "ZelIPQxQxScalarFieldsOperatorsItfBldrImpl");
  EXPECT_EQ(ZelObjectModelModules::RunRegistrationEntries(library), 3);

  const ZelFillDictionary::Entry* entry =
      ZelFillDictionary::Find("ZelIPQxQxScalarFieldsOperatorsItfBldrImpl", "ZelIPQxQxScalarFieldsOperatorsItfBldr");
  ASSERT_TRUE(entry);
  // The builder is registered with a BOA function, where the stream factory is registered with a
  // tie function.
  EXPECT_EQ(entry->createBOA, &CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldrZelIPQxQxScalarFieldsOperatorsItfBldrImpl);
  EXPECT_EQ(entry->second, nullptr);
  EXPECT_EQ(entry->flag, 1);

  void* made = nullptr;
  ASSERT_EQ(ZelFillDictionary::CreateObject("ZelIPQxQxScalarFieldsOperatorsItfBldrImpl",
                                            IID_ZelIPQxQxScalarFieldsOperatorsItfBldr, &made),
            S_OK);
  // The void pointer holds a ZelBaseUnknown address, so it is cast to that type first. Going
  // straight to the builder type would skip a pointer adjustment the class layout may need.
  auto* other = static_cast<Bldr*>(static_cast<ZelBaseUnknown*>(made));
  EXPECT_STREQ(other->IsA(), "ZelIPQxQxScalarFieldsOperatorsItfBldrImpl");
  // The builder is its own implementation of its interface.
  void* same = nullptr;
  ASSERT_EQ(other->QueryInterface(IID_ZelIPQxQxScalarFieldsOperatorsItfBldr, &same), S_OK);
  EXPECT_EQ(same, made);
  // Gives back the reference added by the query. The one from the creation remains, so the object
  // can still be used in the next call.
  other->Release();
  // Without an implementation to work on, the creation function gives null, even when its second
  // argument is a valid object.
  EXPECT_EQ(CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldrZelIPQxQxScalarFieldsOperatorsItfBldrImpl(nullptr, other),
            nullptr);
  // The last reference, which came from CreateObject.
  other->Release();
}
