#include "ZelImplicitTopOpFactoryCreate.h"
#include "ZelFillDictionary.h"
#include "ZelICreateInstance.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelTie.h"

const ZelMetaClass* ZelImplicitTopOpFactoryCreate::MetaObject() {
  static const ZelMetaClass* sMeta = [] {
    kvr::internal::om_guard guard;
    return kvr::internal::fct_RetrieveMetaObject("ZelImplicitTopOpFactoryCreate", ZelTypeOfClass_Extension,
                                                 ZelBaseUnknown::MetaObject(), "ZelImplicitTopOpFactory",
                                                 ZelQxScalarFieldsOperatorsModule::GetLibraryName(),
                                                 sizeof(ZelImplicitTopOpFactoryCreate));
  }();
  return sMeta;
}

const ZelMetaClass* ZelImplicitTopOpFactoryCreate::GetMetaObject() const { return MetaObject(); }

HRESULT ZelImplicitTopOpFactoryCreate::CreateInstance(void** oInstance) {
  kvr::internal::Tie_StackCtx context;
  ZelImplicitTopOpFactory* factory = new ZelImplicitTopOpFactory;
  if (oInstance) *oInstance = factory ? static_cast<ZelBaseUnknown*>(factory) : nullptr;
  else if (factory) factory->Release();
  return 0;
}

// The tie of ZelICreateInstance on the creator.
class TIEZelICreateInstanceZelImplicitTopOpFactoryCreate : public ZelTieICreateInstance<ZelImplicitTopOpFactoryCreate> {
 public:
  TIEZelICreateInstanceZelImplicitTopOpFactoryCreate(ZelImplicitTopOpFactoryCreate* iImplementation, bool iAdopt)
      : ZelTieICreateInstance(iImplementation, MetaObject(), iAdopt) {}
  static const ZelMetaClass* MetaObject() {
    static const ZelMetaClass* sMeta = [] {
      kvr::internal::om_guard guard;
      return kvr::internal::Tie_InitMetaObject(ZelICreateInstance::IID(), "TIEZelICreateInstanceZelImplicitTopOpFactoryCreate",
                                               ZelICreateInstance::MetaObject(),
                                               ZelImplicitTopOpFactoryCreate::MetaObject(), ZelTypeOfClass_Tie);
    }();
    return sMeta;
  }
};

ZelBaseUnknown* CreateTIEZelICreateInstanceZelImplicitTopOpFactoryCreate(ZelBaseUnknown* iImplementation) {
  if (iImplementation) {
    auto* impl = dynamic_cast<ZelImplicitTopOpFactoryCreate*>(iImplementation);
    return impl ? new TIEZelICreateInstanceZelImplicitTopOpFactoryCreate(impl, false) : nullptr;
  }
  auto* impl = new ZelImplicitTopOpFactoryCreate;
  if (!impl) return nullptr;
  auto* tie = new TIEZelICreateInstanceZelImplicitTopOpFactoryCreate(impl, true);
  if (!tie) impl->Release();
  return tie;
}

const ZelOMModule* RegisterStreamFactoryCreator() {
  ZelFillDictionary::Register(ZelImplicitTopOpFactoryCreate::MetaObject(), ZelICreateInstance::MetaObject(),
                              &CreateTIEZelICreateInstanceZelImplicitTopOpFactoryCreate, nullptr, 1);
  return &ZelQxScalarFieldsOperatorsModule::GetModule();
}

