#include "ZelNoxItfInternalData.h"
#include "ZelNoxItfMetaClass.h"
#include "ZelNoxVirtual.h"
#include "ZelNoxVirtualItf.h"

struct ZelNoxItfInternalData::Link {
  ZelNoxVirtual* object;
  ZelNoxItfDestrBehavior behavior;
  unsigned records;
};

ZelNoxItfInternalData::~ZelNoxItfInternalData() {
  // A record destroyed while linked lets go of its share, as Remove would.
  ZelNoxVirtual* object = nullptr;
  if (_link) Remove(_interface, object);
  delete object;
}

HRESULT ZelNoxItfInternalData::Initialize(ZelNoxVirtualItf* iInterface, ZelNoxVirtual& iObject,
                                          ZelNoxItfDestrBehavior iBehavior) {
  if (_link) return E_FAIL;
  _link = new Link{&iObject, iBehavior, 1};
  _interface = iInterface;
  _linkedObject = &iObject;
  return S_OK;
}

HRESULT ZelNoxItfInternalData::Initialize(ZelNoxVirtualItf* iInterface, ZelNoxVirtualItf& iOther) {
  ZelNoxItfInternalData* other = iOther.GetInternalData();
  if (_link || !other || !other->_link || other == this) return E_FAIL;
  _link = other->_link;
  ++_link->records;
  _interface = iInterface;
  _linkedObject = _link->object;
  return S_OK;
}

HRESULT ZelNoxItfInternalData::Remove(ZelNoxVirtualItf*, ZelNoxVirtual*& oObject) {
  oObject = nullptr;
  _linkedObject = nullptr;
  _interface = nullptr;
  if (!_link) return S_FALSE;
  Link* link = _link;
  _link = nullptr;
  if (--link->records == 0) {
    if (link->behavior == ZelNoxItfDestrDeleteObject) oObject = link->object;
    delete link;
  }
  return S_OK;
}

HRESULT ZelNoxItfInternalData::OwnerQueryInterface(ZelNoxVirtualItf* iInterface, const GUID& iIID, void** oInterface) {
  if (!oInterface) return E_INVALIDARG;
  *oInterface = nullptr;
  if (!iInterface) return E_INVALIDARG;
  const ZelNoxItfMetaClass* own = iInterface->GetMetaClass();
  if (iIID == IID_ZelNoxVirtualItf || (own && own->IsAKindOf(iIID))) {
    iInterface->AddRef();
    *oInterface = iInterface;
    return S_OK;
  }
  if (!_linkedObject) return E_NOINTERFACE;
  const ZelNoxItfMetaClass* meta = ZelNoxItfMetaClass::Find(iIID);
  if (!meta || !meta->GetCreateFromItf()) return E_NOINTERFACE;
  // Null also for an object of another class than the interface's.
  ZelNoxVirtualItf* made = meta->GetCreateFromItf()(*iInterface);
  if (!made) return E_NOINTERFACE;
  *oInterface = made;
  return S_OK;
}

ZelNoxItfDestrBehavior ZelNoxItfInternalData::GetBehavior() const {
  return _link ? _link->behavior : ZelNoxItfDestrKeepObject;
}

unsigned ZelNoxItfInternalData::GetLinkCount() const { return _link ? _link->records : 0; }
