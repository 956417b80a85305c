#pragma once
// Meta-class of an operator interface: its id, the meta-class of its parent interface,
// the meta-class of the operator class it stands for and the two functions that make
// an interface of it (each refuses an object of another class). Every meta-class is
// known to the process while it exists, so that an interface can be found by id.
#include "ZelNoxGUID.h"
#include "ZelNoxItfDestrBehavior.h"

class ZelNoxVirtual;
class ZelNoxVirtualMetaClass;
class ZelNoxVirtualItf;

using ZelNoxItfCreateOnObjectFn = ZelNoxVirtualItf* (*)(ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior);
using ZelNoxItfCreateFromItfFn = ZelNoxVirtualItf* (*)(ZelNoxVirtualItf& iOther);

class ZelNoxItfMetaClass {
 public:
  // iParent may be the address of a meta-class not built yet; it is only read later.
  ZelNoxItfMetaClass(const GUID& iIID, const ZelNoxItfMetaClass* iParent, const ZelNoxVirtualMetaClass* iObjectClass,
                     ZelNoxItfCreateOnObjectFn iCreateOnObject, ZelNoxItfCreateFromItfFn iCreateFromItf);
  ~ZelNoxItfMetaClass();
  ZelNoxItfMetaClass(const ZelNoxItfMetaClass&) = delete;
  ZelNoxItfMetaClass& operator=(const ZelNoxItfMetaClass&) = delete;

  const GUID& GetIID() const { return _iid; }
  const ZelNoxItfMetaClass* GetParent() const { return _parent; }
  const ZelNoxVirtualMetaClass* GetObjectClass() const { return _objectClass; }
  ZelNoxItfCreateOnObjectFn GetCreateOnObject() const { return _createOnObject; }
  ZelNoxItfCreateFromItfFn GetCreateFromItf() const { return _createFromItf; }

  // True when iIID is this interface's id or that of one of its parents.
  bool IsAKindOf(const GUID& iIID) const;

  // The meta-class of an id, or null.
  static const ZelNoxItfMetaClass* Find(const GUID& iIID);
  // A new interface of that id on iObject (count 1); null when there is none, when
  // iObject is not of the interface's operator class, or when memory runs out.
  static ZelNoxVirtualItf* CreateInterface(const GUID& iIID, ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior);

 private:
  GUID _iid;
  const ZelNoxItfMetaClass* _parent;
  const ZelNoxVirtualMetaClass* _objectClass;
  ZelNoxItfCreateOnObjectFn _createOnObject;
  ZelNoxItfCreateFromItfFn _createFromItf;
};
