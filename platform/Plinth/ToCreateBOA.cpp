#include "ToCreateBOA.h"

IUnknown* ToCreateBOA(ZelBaseUnknown* iImplementation, ZelBaseUnknown* iOuter, const ZelMetaClass* iClass,
                      const ZelIID&, ZelBOAConstructFn iConstruct) {
  if (iOuter || !iClass) return nullptr;
  if (iImplementation) {
    // The object is the interface itself.
    if (!iImplementation->IsAKindOf(iClass->GetClassName())) return nullptr;
    iImplementation->AddRef();
    return iImplementation;
  }
  if (!iConstruct) return nullptr;
  ZelBaseUnknown* made = iConstruct();
  if (made && !made->IsAKindOf(iClass->GetClassName())) {
    made->Release();
    return nullptr;
  }
  return made;
}
