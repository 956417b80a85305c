#include "ZelNoxItfMetaClass.h"
#include <algorithm>
#include <mutex>
#include <vector>

namespace {
struct Registry {
  std::mutex lock;
  std::vector<const ZelNoxItfMetaClass*> metas;
  static Registry& Get() {
    static Registry* sRegistry = new Registry;  // outlives every meta-class static
    return *sRegistry;
  }
};

}  // namespace

ZelNoxItfMetaClass::ZelNoxItfMetaClass(const GUID& iIID, const ZelNoxItfMetaClass* iParent,
                                       const ZelNoxVirtualMetaClass* iObjectClass,
                                       ZelNoxItfCreateOnObjectFn iCreateOnObject, ZelNoxItfCreateFromItfFn iCreateFromItf)
    : _iid(iIID), _parent(iParent), _objectClass(iObjectClass), _createOnObject(iCreateOnObject),
      _createFromItf(iCreateFromItf) {
  Registry& r = Registry::Get();
  std::lock_guard<std::mutex> guard(r.lock);
  r.metas.push_back(this);
}

ZelNoxItfMetaClass::~ZelNoxItfMetaClass() {
  Registry& r = Registry::Get();
  std::lock_guard<std::mutex> guard(r.lock);
  r.metas.erase(std::remove(r.metas.begin(), r.metas.end(), this), r.metas.end());
}

bool ZelNoxItfMetaClass::IsAKindOf(const GUID& iIID) const {
  for (const ZelNoxItfMetaClass* m = this; m; m = m->_parent)
    if (m->_iid == iIID) return true;
  return false;
}

const ZelNoxItfMetaClass* ZelNoxItfMetaClass::Find(const GUID& iIID) {
  Registry& r = Registry::Get();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const ZelNoxItfMetaClass* m : r.metas)
    if (m->_iid == iIID) return m;
  return nullptr;
}

ZelNoxVirtualItf* ZelNoxItfMetaClass::CreateInterface(const GUID& iIID, ZelNoxVirtual& iObject,
                                                      ZelNoxItfDestrBehavior iBehavior) {
  const ZelNoxItfMetaClass* meta = Find(iIID);
  return meta && meta->_createOnObject ? meta->_createOnObject(iObject, iBehavior) : nullptr;
}
