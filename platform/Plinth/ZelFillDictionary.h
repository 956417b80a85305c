#pragma once
// The dictionary of the object model: which class implements which interface, and the
// function that makes the tie between them. Registration entries of libraries fill it;
// interface queries and instantiation by late type read it.
#include <string>
#include <vector>
#include "ZelBaseUnknown.h"

// Makes a tie on an implementation object (which the tie holds a reference on), or on a
// new default implementation when given null; null when the object is of the wrong class.
using ZelTieCreateFn = ZelBaseUnknown* (*)(ZelBaseUnknown* iImplementation);
// Makes an object that is its own implementation of the interface (ToCreateBOA): the
// given object with a reference, or a new one when given null.
using ZelBOACreateFn = IUnknown* (*)(ZelBaseUnknown* iImplementation, ZelBaseUnknown* iOuter);

class ZelFillDictionary {
 public:
  struct Entry {
    const ZelMetaClass* classMeta;
    const ZelMetaClass* interfaceMeta;
    ZelTieCreateFn createTie;
    ZelTieCreateFn second;
    int flag;
    ZelBOACreateFn createBOA = nullptr;  // set instead of createTie for such classes
  };

  // S_OK when registered, S_FALSE when the same registration exists already,
  // E_INVALIDARG for a missing class, interface or tie function, E_FAIL when the class
  // already has another tie for that interface.
  static HRESULT Register(const ZelMetaClass* iClass, const ZelMetaClass* iInterface, ZelTieCreateFn iCreateTie,
                          ZelTieCreateFn iSecond, int iFlag);
  static HRESULT Register(const ZelMetaClass* iClass, const ZelMetaClass* iInterface, ZelBOACreateFn iCreateBOA,
                          ZelTieCreateFn iSecond, int iFlag);
  // The class of the last Register call, whatever it answered; null before any.
  static const ZelMetaClass* GetLastRegisteredClass();

  // The entry of a class name and an interface name, or null.
  static const Entry* Find(const char* iClassName, const char* iInterfaceName);
  // A tie of the interface iIID on iImplementation, from the entry of its class or of its
  // nearest registered parent; E_NOINTERFACE when none is registered.
  static HRESULT CreateInterface(ZelBaseUnknown* iImplementation, const ZelIID& iIID, void** oInterface);
  // Creates an object of a late type: the registered extension class of that late type
  // that implements ZelICreateInstance makes it. E_FAIL when no class can.
  // A new object of a registered class (by name) through its interface iIID, with a
  // reference for the caller. E_NOINTERFACE when the class is not registered for it.
  static HRESULT CreateObject(const char* iClassName, const ZelIID& iIID, void** oObject);
  static HRESULT InstantiateLateType(const char* iLateType, void** oObject);

  static std::vector<Entry> GetEntries();
};
