/*
 * Defines the root operator interface's ID and special members, and builds its meta-class.
 */
#include "ZelIPQxTopOperator.h"
#include "ZelNoxItfMetaClass.h"
#include "ZelTopOperator.h"

const GUID IID_ZelIPQxTopOperator = {0x7a3c0013, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x13}};

ZelIPQxTopOperator::ZelIPQxTopOperator() = default;
ZelIPQxTopOperator::~ZelIPQxTopOperator() = default;

// The meta-class is created on the first call and shared by later ones, with ZelTopOperator's
// meta-class passed in.
const ZelNoxItfMetaClass* ZelIPQxTopOperatorImpl::ZelIPQxTopOperator_MetaClass() {
  // An abstract interface: no creation function of its own.
  static const ZelNoxItfMetaClass* sMeta =
      new ZelNoxItfMetaClass(IID_ZelIPQxTopOperator, nullptr, ZelTopOperator::StaticMetaClass(), nullptr, nullptr);
  return sMeta;
}
