#pragma once
// What every adapter of an operator interface shares: the link record to its operator,
// its own reference count, the object-model operations and the forwarding of the
// common operations. Each forwarding call reads the operator from the link record and
// calls the operator method of the same name with the arguments unchanged; a detached
// adapter stops the process. AddRef and Release are plain counts: an adapter and its
// operator are used from one thread at a time.
#include <cstdint>
#include <memory>
#include "ZelExtGeoOperator.h"
#include "ZelIPQxTopOperator.h"
#include "ZelLatticeModelOwners.h"
#include "ZelNoxItfInternalData.h"
#include "ZelNoxItfMetaClass.h"
#include "ZelNoxnull.h"
#include "ZelString.h"
#include "ZelTopOperator.h"

template <class Interface, class Operator>
class ZelIPQxTopOperatorAdapter : public Interface {
 public:
  using InterfaceType = Interface;

  HRESULT QueryInterface(const GUID& iIID, void** oInterface) override {
    return _link.OwnerQueryInterface(this, iIID, oInterface);
  }
  uint32_t AddRef() override { return ++_count; }
  uint32_t Release() override {
    if (--_count == 0) {
      delete this;
      return 0;
    }
    return _count;
  }
  ZelNoxItfInternalData* GetInternalData() override { return &_link; }

  ZelGeoFactory* GetFactory() override { return &Oper()->GetFactory(); }
  void SetOperatorId(const ZelString& iId) override {
    ZelString copy(iId);
    Oper()->SetOperatorId(copy);
  }
  // The operator itself answers with this adapter, so that the caller stays on the
  // interface; any other object is an impossible state.
  ZelIPQxTopOperator* IsTopological() override {
    ZelNoxVirtual* topological = Oper()->IsTopological();
    if (!topological) return nullptr;
    if (topological != _link._linkedObject) ZelNoxnull(__FILE__, __LINE__);
    return this;
  }
  ZelExtGeoOperator* GetExtensible(bool iRequire) override { return Extension(iRequire); }
  ZelExtGeoOperator* GetExtensibleAgain(bool iRequire) override { return Extension(iRequire); }

#define ZEL_IPQX_ADAPTER_OPERATION_FWD(Return, Name, Params, Args) \
  Return Name Params override { return Oper()->Name Args; }
#define ZEL_IPQX_ADAPTER_OPERATION_SPECIAL(Return, Name, Params, Args)
// The operator takes a shared owner of the raw model: the one owner of that model.
#define ZEL_IPQX_ADAPTER_OPERATION_MODEL(Return, Name, Params, Args) \
  Return Name Params override {                                      \
    auto* oper = Oper();                                             \
    oper->Name(ZelLatticeModelOwners::Adopt Args);                   \
  }
#define ZEL_IPQX_ADAPTER_OPERATION(Kind, Return, Name, Params, Args) \
  ZEL_IPQX_ADAPTER_OPERATION_##Kind(Return, Name, Params, Args)

  ZEL_IPQX_TOP_OPERATOR_OPERATIONS(ZEL_IPQX_ADAPTER_OPERATION)

 protected:
  ZelIPQxTopOperatorAdapter(ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior) {
    _link.Initialize(this, iObject, iBehavior);
  }
  explicit ZelIPQxTopOperatorAdapter(ZelNoxVirtualItf& iOther) { _link.Initialize(this, iOther); }
  // Detaches from the link record and deletes the operator it hands back.
  ~ZelIPQxTopOperatorAdapter() override {
    ZelNoxVirtual* object = nullptr;
    _link.Remove(this, object);
    delete object;
  }

  Operator* Oper() const {
    if (!_link._linkedObject) ZelNoxnull(__FILE__, __LINE__);
    return static_cast<Operator*>(_link._linkedObject);
  }

  // A new adapter on an operator of the adapter's class; null for another object or
  // when memory runs out.
  template <class Adapter>
  static ZelNoxVirtualItf* MakeOnObject(ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior) {
    if (!dynamic_cast<Operator*>(&iObject)) return nullptr;
    return new Adapter(iObject, iBehavior);
  }
  template <class Adapter>
  static ZelNoxVirtualItf* MakeFromItf(ZelNoxVirtualItf& iOther) {
    ZelNoxItfInternalData* other = iOther.GetInternalData();
    if (!other || !dynamic_cast<Operator*>(other->_linkedObject)) return nullptr;
    return new Adapter(iOther);
  }

 private:
  ZelExtGeoOperator* Extension(bool iRequire) {
    Operator* oper = Oper();
    if (ZelExtGeoOperator* extension = oper->GetExtensible()) return extension;
    return iRequire ? oper->RequireExtensible() : nullptr;
  }

  ZelNoxItfInternalData _link;
  uint32_t _count = 1;
};

#define ZEL_IPQX_NO_OPERATIONS(X)

// The adapter class Itf##Impl of the interface Itf on operators of class Op, with the
// forwarding of the interface's own operations (the list OPS). Its meta-class is the
// static member MetaClassStatic, defined with the library's registration.
#define ZEL_IPQX_ADAPTER_MEMBERS(Itf, Op, OPS)                                                            \
 public:                                                                                                  \
  static ZelNoxVirtualItf* CreateItfOnObject(ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior) { \
    return MakeOnObject<Itf##Impl>(iObject, iBehavior);                                                   \
  }                                                                                                       \
  static ZelNoxVirtualItf* CreateItfFromItf(ZelNoxVirtualItf& iOther) { return MakeFromItf<Itf##Impl>(iOther); } \
  static const ZelNoxItfMetaClass MetaClassStatic;                                                        \
  const ZelNoxItfMetaClass* GetMetaClass() const override { return &MetaClassStatic; }                    \
  OPS(ZEL_IPQX_ADAPTER_OPERATION)                                                                         \
                                                                                                          \
 private:                                                                                                 \
  explicit Itf##Impl(ZelNoxVirtualItf& iOther) : ZelIPQxTopOperatorAdapter(iOther) {}                    \
  friend class ZelIPQxTopOperatorAdapter<Itf, Op>;

#define ZEL_IPQX_ADAPTER(Itf, Op, OPS)                                                 \
  class Itf##Impl final : public ZelIPQxTopOperatorAdapter<Itf, Op> {                   \
   public:                                                                             \
    Itf##Impl(ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior)                 \
        : ZelIPQxTopOperatorAdapter(iObject, iBehavior) {}                              \
    ZEL_IPQX_ADAPTER_MEMBERS(Itf, Op, OPS)                                              \
  };

// The common adapter: made only by its two creation functions.
#define ZEL_IPQX_COMMON_ADAPTER(Itf, Op)                                              \
  class Itf##Impl final : public ZelIPQxTopOperatorAdapter<Itf, Op> {                  \
    Itf##Impl(ZelNoxVirtual& iObject, ZelNoxItfDestrBehavior iBehavior)                \
        : ZelIPQxTopOperatorAdapter(iObject, iBehavior) {}                             \
    ZEL_IPQX_ADAPTER_MEMBERS(Itf, Op, ZEL_IPQX_NO_OPERATIONS)                          \
  };
