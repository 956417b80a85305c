/*
 * Identifies the builder interface and registers its meta-object on demand, under
 * ZelBaseUnknown's.
 */
#include "ZelIPQxQxScalarFieldsOperatorsItfBldr.h"

const GUID IID_ZelIPQxQxScalarFieldsOperatorsItfBldr = {
    0x7a3c0014, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x14}};

const ZelIID& ZelIPQxQxScalarFieldsOperatorsItfBldr::IID() { return IID_ZelIPQxQxScalarFieldsOperatorsItfBldr; }

// The static is initialised once, on the first call, and the guard is held only during that
// registration; later calls return the stored pointer.
const ZelMetaClass* ZelIPQxQxScalarFieldsOperatorsItfBldr::MetaObject() {
  static const ZelMetaClass* sMeta = [] {
    kvr::internal::om_guard guard;
    return kvr::internal::Interface_InitMetaObject(IID_ZelIPQxQxScalarFieldsOperatorsItfBldr,
                                                   "ZelIPQxQxScalarFieldsOperatorsItfBldr", ZelBaseUnknown::MetaObject(),
                                                   "ZelQxOperatorsInterfaces");
  }();
  return sMeta;
}
