#pragma once
// Removal of temporary geometric objects.
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelINoxObject.h"

// Removes the object of the holder from its container (its geometry factory) and
// empties the holder; an empty holder is left as it is. Never throws.
template <class T>
void clear(T** ioHolder) {
  if (!ioHolder || !*ioHolder) return;
  ZelINoxObject* object = *ioHolder;
  ZelGeoFactory* container = object->GetFactory();
  if (!container) {
    ZelDiag::NullPtr("clear", ZEL_FILE_STEM, __LINE__, "container");
    *ioHolder = nullptr;
    return;
  }
  container->Remove(object, 1);
  *ioHolder = nullptr;
}

// A holder of one temporary object of a geometry factory: giving it another object, or
// destroying it, removes the held one from its container first (as clear does).
// Release hands the object over without removing it.
template <class T>
class ZelTemporaryHolder {
 public:
  ZelTemporaryHolder() = default;
  explicit ZelTemporaryHolder(T* iObject) : _object(iObject) {}
  ZelTemporaryHolder(const ZelTemporaryHolder&) = delete;
  ZelTemporaryHolder& operator=(const ZelTemporaryHolder&) = delete;
  ~ZelTemporaryHolder() { ::clear(&_object); }

  ZelTemporaryHolder& operator=(T* iObject) {
    if (iObject != _object) ::clear(&_object);
    _object = iObject;
    return *this;
  }
  T* get() const { return _object; }
  T* operator->() const { return _object; }
  explicit operator bool() const { return _object != nullptr; }
  // Removes the held object from its container and empties the holder.
  void clear() { ::clear(&_object); }
  T* release() {
    T* object = _object;
    _object = nullptr;
    return object;
  }

 private:
  T* _object = nullptr;
};
