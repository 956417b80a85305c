#include "ZelFillDictionary.h"
#include <cstring>
#include <deque>
#include <mutex>
#include "ZelICreateInstance.h"

namespace {
struct Dictionary {
  std::mutex lock;
  std::deque<ZelFillDictionary::Entry> entries;  // stable addresses for Find
  const ZelMetaClass* lastRegistered = nullptr;
  static Dictionary& Get() {
    static Dictionary* sDictionary = new Dictionary;  // lives until the process ends
    return *sDictionary;
  }
};

bool SameName(const ZelMetaClass* iMeta, const char* iName) {
  return iMeta && iName && std::strcmp(iMeta->GetClassName(), iName) == 0;
}
}  // namespace

namespace {
HRESULT Add(const ZelFillDictionary::Entry& iEntry) {
  Dictionary& dict = Dictionary::Get();
  std::lock_guard<std::mutex> guard(dict.lock);
  dict.lastRegistered = iEntry.classMeta;
  if (!iEntry.classMeta || !iEntry.interfaceMeta || (!iEntry.createTie && !iEntry.createBOA)) return E_INVALIDARG;
  for (const ZelFillDictionary::Entry& e : dict.entries) {
    if (e.classMeta != iEntry.classMeta || e.interfaceMeta != iEntry.interfaceMeta) continue;
    return e.createTie == iEntry.createTie && e.createBOA == iEntry.createBOA ? S_FALSE : E_FAIL;
  }
  dict.entries.push_back(iEntry);
  return S_OK;
}
}  // namespace

HRESULT ZelFillDictionary::Register(const ZelMetaClass* iClass, const ZelMetaClass* iInterface,
                                    ZelTieCreateFn iCreateTie, ZelTieCreateFn iSecond, int iFlag) {
  return Add({iClass, iInterface, iCreateTie, iSecond, iFlag, nullptr});
}

HRESULT ZelFillDictionary::Register(const ZelMetaClass* iClass, const ZelMetaClass* iInterface,
                                    ZelBOACreateFn iCreateBOA, ZelTieCreateFn iSecond, int iFlag) {
  return Add({iClass, iInterface, nullptr, iSecond, iFlag, iCreateBOA});
}

const ZelMetaClass* ZelFillDictionary::GetLastRegisteredClass() {
  Dictionary& dict = Dictionary::Get();
  std::lock_guard<std::mutex> guard(dict.lock);
  return dict.lastRegistered;
}

HRESULT ZelFillDictionary::CreateObject(const char* iClassName, const ZelIID& iIID, void** oObject) {
  if (!oObject) return E_INVALIDARG;
  *oObject = nullptr;
  Entry found{};
  bool known = false;
  {
    Dictionary& dict = Dictionary::Get();
    std::lock_guard<std::mutex> guard(dict.lock);
    for (const Entry& e : dict.entries) {
      const ZelIID* iid = e.interfaceMeta->GetIID();
      if (SameName(e.classMeta, iClassName) && iid && *iid == iIID) {
        found = e;
        known = true;
        break;
      }
    }
  }
  if (!known) return E_NOINTERFACE;
  ZelBaseUnknown* made = found.createBOA ? found.createBOA(nullptr, nullptr) : found.createTie(nullptr);
  if (!made) return E_OUTOFMEMORY;
  *oObject = made;
  return S_OK;
}

const ZelFillDictionary::Entry* ZelFillDictionary::Find(const char* iClassName, const char* iInterfaceName) {
  Dictionary& dict = Dictionary::Get();
  std::lock_guard<std::mutex> guard(dict.lock);
  for (const Entry& e : dict.entries)
    if (SameName(e.classMeta, iClassName) && SameName(e.interfaceMeta, iInterfaceName)) return &e;
  return nullptr;
}

HRESULT ZelFillDictionary::CreateInterface(ZelBaseUnknown* iImplementation, const ZelIID& iIID, void** oInterface) {
  if (!oInterface) return E_INVALIDARG;
  *oInterface = nullptr;
  if (!iImplementation) return E_INVALIDARG;
  ZelTieCreateFn create = nullptr;
  ZelBOACreateFn createBOA = nullptr;
  {
    Dictionary& dict = Dictionary::Get();
    std::lock_guard<std::mutex> guard(dict.lock);
    for (const ZelMetaClass* m = iImplementation->GetMetaObject(); m && !create && !createBOA; m = m->GetParent())
      for (const Entry& e : dict.entries) {
        const ZelIID* iid = e.interfaceMeta->GetIID();
        if (e.classMeta == m && iid && *iid == iIID) {
          create = e.createTie;
          createBOA = e.createBOA;
          break;
        }
      }
  }
  if (!create && !createBOA) return E_NOINTERFACE;
  ZelBaseUnknown* tie = createBOA ? createBOA(iImplementation, nullptr) : create(iImplementation);
  if (!tie) return E_NOINTERFACE;
  *oInterface = tie;
  return S_OK;
}

HRESULT ZelFillDictionary::InstantiateLateType(const char* iLateType, void** oObject) {
  if (!oObject) return E_INVALIDARG;
  *oObject = nullptr;
  if (!iLateType) return E_INVALIDARG;
  ZelTieCreateFn create = nullptr;
  {
    Dictionary& dict = Dictionary::Get();
    std::lock_guard<std::mutex> guard(dict.lock);
    for (const Entry& e : dict.entries)
      if (e.createTie && e.classMeta->GetTypeOfClass() == ZelTypeOfClass_Extension &&
          std::strcmp(e.classMeta->GetLateType(), iLateType) == 0 && e.interfaceMeta == ZelICreateInstance::MetaObject()) {
        create = e.createTie;
        break;
      }
  }
  if (!create) return E_FAIL;
  ZelBaseUnknown* tie = create(nullptr);
  if (!tie) return E_OUTOFMEMORY;
  auto* creator = static_cast<ZelICreateInstance*>(tie);
  const HRESULT hr = creator->CreateInstance(oObject);
  creator->Release();
  if (hr < 0) return hr;
  return *oObject ? S_OK : E_OUTOFMEMORY;
}

std::vector<ZelFillDictionary::Entry> ZelFillDictionary::GetEntries() {
  Dictionary& dict = Dictionary::Get();
  std::lock_guard<std::mutex> guard(dict.lock);
  return {dict.entries.begin(), dict.entries.end()};
}
