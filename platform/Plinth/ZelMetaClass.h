#pragma once
// Meta objects of the object model: the identity of a class (name, kind, parent, the
// late type it extends, its library and object size), of an interface (with its id) and
// of a tie (the interface and implementation class it joins). A meta object is made once
// per name, under the object model's guard, and lives until the process ends.
#include <cstddef>
#include <string>
#include "ZelIID.h"

enum ENUMTypeOfClass {
  ZelTypeOfClass_Implementation = 1,  // an ordinary class
  ZelTypeOfClass_Interface = 2,
  ZelTypeOfClass_Extension = 3,  // a class that extends its late type
  ZelTypeOfClass_Builder = 4,    // a class whose objects create objects of other classes
  ZelTypeOfClass_Tie = 6,        // the adapter of an interface to an implementation
};

class ZelMetaClass {
 public:
  ZelMetaClass(const char* iName, ENUMTypeOfClass iType, const ZelMetaClass* iParent, const char* iLateType,
               const char* iLibrary, size_t iObjectSize);
  ZelMetaClass(const ZelMetaClass&) = delete;
  ZelMetaClass& operator=(const ZelMetaClass&) = delete;

  const char* GetClassName() const { return _name.c_str(); }
  ENUMTypeOfClass GetTypeOfClass() const { return _type; }
  const ZelMetaClass* GetParent() const { return _parent; }
  const char* GetLateType() const { return _lateType.c_str(); }
  const char* GetLibraryName() const { return _library.c_str(); }
  size_t GetObjectSize() const { return _objectSize; }
  // Interfaces and ties: the interface id; null for classes.
  const ZelIID* GetIID() const { return _hasIID ? &_iid : nullptr; }
  // Ties: the interface and the implementation class they join.
  const ZelMetaClass* GetInterface() const { return _interface; }
  const ZelMetaClass* GetImplementation() const { return _implementation; }

  // True when iClassName names this class or one of its parents.
  bool IsAKindOf(const char* iClassName) const;

 private:
  friend struct ZelMetaClassRegistry;
  std::string _name;
  ENUMTypeOfClass _type;
  const ZelMetaClass* _parent;
  std::string _lateType;
  std::string _library;
  size_t _objectSize;
  bool _hasIID = false;
  ZelIID _iid{};
  const ZelMetaClass* _interface = nullptr;
  const ZelMetaClass* _implementation = nullptr;
};

namespace kvr::internal {

// The object model's guard: a recursive lock held for the scope of the object.
class om_guard {
 public:
  om_guard();
  ~om_guard();
  om_guard(const om_guard&) = delete;
  om_guard& operator=(const om_guard&) = delete;
};

// The meta object of a class name, made on the first request with these attributes;
// later requests give the same object. Null for a null name.
const ZelMetaClass* fct_RetrieveMetaObject(const char* iName, ENUMTypeOfClass iType, const ZelMetaClass* iParent,
                                           const char* iLateType, const char* iLibrary, size_t iObjectSize);
// The meta object of an interface with its id.
const ZelMetaClass* Interface_InitMetaObject(const ZelIID& iIID, const char* iName, const ZelMetaClass* iParent,
                                             const char* iLibrary);
// The meta object of a tie between an interface and an implementation class.
const ZelMetaClass* Tie_InitMetaObject(const ZelIID& iIID, const char* iName, const ZelMetaClass* iInterface,
                                       const ZelMetaClass* iClass, ENUMTypeOfClass iType);
// The meta object made under a name, or null.
const ZelMetaClass* FindMetaObject(const char* iName);

}  // namespace kvr::internal
