#pragma once
// Creation of a class that is its own implementation of an interface (a basic object
// adapter): given an object, that object when it is of the class (with a reference for
// the caller), else null; given none, a new object made by iConstruct (count 1), null
// when that fails. Objects of the object model are not aggregated: a non-null outer
// object gives null.
#include "ZelBaseUnknown.h"

using ZelBOAConstructFn = ZelBaseUnknown* (*)();

IUnknown* ToCreateBOA(ZelBaseUnknown* iImplementation, ZelBaseUnknown* iOuter, const ZelMetaClass* iClass,
                      const ZelIID& iIID, ZelBOAConstructFn iConstruct);
