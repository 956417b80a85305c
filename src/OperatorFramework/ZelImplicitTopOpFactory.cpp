#include "ZelImplicitTopOpFactory.h"
#include <cstring>
#include <new>
#include "ZelBuildExplicitPolyBodyTopOperImpl.h"
#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "ZelCreateLatticeNBTopOperImpl.h"
#include "ZelCreateTPMSTopOperImpl.h"
#include "ZelDynImplicitMassProperties3DOperImpl.h"
#include "ZelFillDictionary.h"
#include "ZelINoxStreamFactory.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelSmartDuplicateImplicitBodyTopOperImpl.h"
#include "ZelSmartImplicitBodyFusionTopOperImpl.h"

ZEL_DEFINE_POOLED_CLASS(ZelImplicitTopOpFactory)

ZelImplicitTopOpFactory::ZelImplicitTopOpFactory() = default;
ZelImplicitTopOpFactory::~ZelImplicitTopOpFactory() = default;

const ZelMetaClass* ZelImplicitTopOpFactory::MetaObject() {
  static const ZelMetaClass* sMeta = [] {
    kvr::internal::om_guard guard;
    return kvr::internal::fct_RetrieveMetaObject("ZelImplicitTopOpFactory", ZelTypeOfClass_Implementation,
                                                 ZelExtNoxReplay::MetaObject(), "ZelNull",
                                                 ZelQxScalarFieldsOperatorsModule::GetLibraryName(),
                                                 sizeof(ZelImplicitTopOpFactory));
  }();
  return sMeta;
}

const ZelMetaClass* ZelImplicitTopOpFactory::GetMetaObject() const { return MetaObject(); }
const char* ZelImplicitTopOpFactory::IsA() const { return MetaObject()->GetClassName(); }
bool ZelImplicitTopOpFactory::IsAKindOf(const char* iClassName) const { return MetaObject()->IsAKindOf(iClassName); }

char* ZelImplicitTopOpFactory::GetLibraryName(void*, char*& oName) {
  const char* name = ZelQxScalarFieldsOperatorsModule::GetLibraryName();
  char* buffer = new (std::nothrow) char[24];
  if (buffer) std::memcpy(buffer, name, std::strlen(name) + 1);
  oName = buffer;
  return buffer;
}

int ZelImplicitTopOpFactory::ListOperatorIds(ZelListValZelString& ioIds) {
  ioIds.Append(*ZelBuildExplicitPolyBodyTopOperImpl::GetDefaultOperatorId());
  ioIds.Append(*ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId());
  ioIds.Append(*ZelDynImplicitMassProperties3DOperImpl::GetDefaultOperatorId());
  ioIds.Append(*ZelCreateLatticeNBTopOperImpl::GetDefaultOperatorId());
  ioIds.Append(*ZelCreateTPMSTopOperImpl::GetDefaultOperatorId());
  ioIds.Append(*ZelSmartDuplicateImplicitBodyTopOperImpl::GetDefaultOperatorId());
  ioIds.Append(*ZelSmartImplicitBodyFusionTopOperImpl::GetDefaultOperatorId());
  return 0;
}

// The tie of ZelINoxStreamFactory on the factory.
class TIEZelINoxStreamFactoryZelImplicitTopOpFactory : public ZelTieINoxStreamFactory<ZelImplicitTopOpFactory> {
 public:
  TIEZelINoxStreamFactoryZelImplicitTopOpFactory(ZelImplicitTopOpFactory* iImplementation, bool iAdopt)
      : ZelTieINoxStreamFactory(iImplementation, MetaObject(), iAdopt) {}
  static const ZelMetaClass* MetaObject() {
    static const ZelMetaClass* sMeta = [] {
      kvr::internal::om_guard guard;
      return kvr::internal::Tie_InitMetaObject(ZelINoxStreamFactory::IID(), "TIEZelINoxStreamFactoryZelImplicitTopOpFactory",
                                               ZelINoxStreamFactory::MetaObject(), ZelImplicitTopOpFactory::MetaObject(),
                                               ZelTypeOfClass_Tie);
    }();
    return sMeta;
  }
};

ZelBaseUnknown* CreateTIEZelINoxStreamFactoryZelImplicitTopOpFactory(ZelBaseUnknown* iImplementation) {
  if (iImplementation) {
    auto* impl = dynamic_cast<ZelImplicitTopOpFactory*>(iImplementation);
    return impl ? new TIEZelINoxStreamFactoryZelImplicitTopOpFactory(impl, false) : nullptr;
  }
  auto* impl = new ZelImplicitTopOpFactory;
  if (!impl) return nullptr;
  auto* tie = new TIEZelINoxStreamFactoryZelImplicitTopOpFactory(impl, true);
  if (!tie) impl->Release();
  return tie;
}

const ZelOMModule* RegisterStreamFactory() {
  ZelFillDictionary::Register(ZelImplicitTopOpFactory::MetaObject(), ZelINoxStreamFactory::MetaObject(),
                              &CreateTIEZelINoxStreamFactoryZelImplicitTopOpFactory, nullptr, 1);
  return &ZelQxScalarFieldsOperatorsModule::GetModule();
}

