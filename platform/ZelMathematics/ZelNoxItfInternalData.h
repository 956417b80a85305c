#pragma once
// Link record between an interface and its object. Several interfaces may stand for one
// object (an interface made from another joins its link); the object's fate follows the
// destruction behaviour given when the link was made, applied when the last interface
// linked to it is removed.
#include "ZelNoxGUID.h"
#include "ZelNoxItfDestrBehavior.h"
#include "ZelStatusCodes.h"

class ZelNoxVirtual;
class ZelNoxVirtualItf;

class ZelNoxItfInternalData {
 public:
  // The linked object, read directly by the forwarding calls; null once detached.
  ZelNoxVirtual* _linkedObject = nullptr;

  ZelNoxItfInternalData() = default;
  ~ZelNoxItfInternalData();
  ZelNoxItfInternalData(const ZelNoxItfInternalData&) = delete;
  ZelNoxItfInternalData& operator=(const ZelNoxItfInternalData&) = delete;

  // Links iInterface to iObject with a new link. E_FAIL when already linked.
  HRESULT Initialize(ZelNoxVirtualItf* iInterface, ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior);
  // Links iInterface to the object of iOther, sharing its link. E_FAIL when already
  // linked or when iOther stands for no object.
  HRESULT Initialize(ZelNoxVirtualItf* iInterface, ZelNoxVirtualItf& iOther);
  // Detaches iInterface. oObject is the object to delete when this was the last interface
  // of an owning link, null otherwise. S_FALSE when the record was not linked.
  HRESULT Remove(ZelNoxVirtualItf* iInterface, ZelNoxVirtual*& oObject);
  // Answers a query of iInterface: iInterface itself for its own id or a parent's (and the
  // root's), else a new interface of that id on the same object when one is registered
  // for the object's class.
  HRESULT OwnerQueryInterface(ZelNoxVirtualItf* iInterface, const GUID& iIID, void** oInterface);

  ZelNoxItfDestrBehavior GetBehavior() const;
  // How many interfaces share this record's link (0 when detached).
  unsigned GetLinkCount() const;

 private:
  struct Link;
  Link* _link = nullptr;
  ZelNoxVirtualItf* _interface = nullptr;
};
