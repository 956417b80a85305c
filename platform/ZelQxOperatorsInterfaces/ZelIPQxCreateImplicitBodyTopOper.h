/*
 * Declares the abstract interface that feeds an implicit body operator a volume, an expression,
 * and objects or resources registered under names.
 */
#pragma once
// Interface of the operator ZelCreateImplicitBodyTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"

class ZelVolume;
class ZelINoxObject;
class ZelUnicodeString;

// SetResource takes an untyped pointer, so the compiler cannot check that the resource has the
// type expected for its name.
#define ZEL_IPQX_CREATE_IMPLICIT_BODY_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(FWD, void, SetExpression, (const ZelUnicodeString& iExpression), (iExpression)) \
  X(FWD, void, SetDependency, (const ZelUnicodeString& iName, ZelINoxObject* iObject), (iName, iObject)) \
  X(FWD, void, SetResource, (const ZelUnicodeString& iName, void* iResource), (iName, iResource))

class ZelIPQxCreateImplicitBodyTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_IMPLICIT_BODY_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateImplicitBodyTopOper();
  ~ZelIPQxCreateImplicitBodyTopOper() override;
};

extern const GUID IID_ZelIPQxCreateImplicitBodyTopOper;
