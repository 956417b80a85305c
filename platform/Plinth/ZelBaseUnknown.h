#pragma once
// Base object of the object model: class identity through its meta object, an atomic
// reference count (the creator holds the first reference; the last Release deletes),
// and interface queries answered through the dictionary of registered ties.
#include <atomic>
#include <cstddef>
#include "ZelIID.h"
#include "ZelMetaClass.h"
#include "ZelStatusCodes.h"

class ZelBaseUnknown {
 public:
  ZelBaseUnknown() = default;
  ZelBaseUnknown(const ZelBaseUnknown&) = delete;
  ZelBaseUnknown& operator=(const ZelBaseUnknown&) = delete;
  virtual ~ZelBaseUnknown();

  static const ZelMetaClass* MetaObject();
  static const ZelIID& IID();

  virtual const ZelMetaClass* GetMetaObject() const;
  // The class name of the meta object.
  virtual const char* IsA() const;
  virtual bool IsAKindOf(const char* iClassName) const;

  virtual unsigned long AddRef();
  virtual unsigned long Release();
  // IID() gives the object itself; another interface gives a tie that the dictionary
  // registers for the object's class (or a parent class), with a reference for the
  // caller. E_NOINTERFACE otherwise.
  virtual HRESULT QueryInterface(const ZelIID& iIID, void** oInterface);

  // The object model's allocation; null when memory runs out.
  static void* operator new(size_t iSize) noexcept;
  static void operator delete(void* iBlock);

 private:
  std::atomic<unsigned long> _refCount{1};
};

// The interface root as the host's object model names it.
using IUnknown = ZelBaseUnknown;

// An interface of an object, as its interface type, with a reference for the caller;
// null when the object has none.
template <class Interface>
Interface* ZelQueryInterface(ZelBaseUnknown* iObject) {
  void* out = nullptr;
  if (!iObject || iObject->QueryInterface(Interface::IID(), &out) != S_OK || !out) return nullptr;
  return static_cast<Interface*>(static_cast<ZelBaseUnknown*>(out));
}
