/*
 * Defines the interface ID and the defaulted constructor and destructor for the operator that
 * smart-duplicates an implicit body.
 */
#include "ZelIPQxSmartDuplicateImplicitBodyTopOper.h"

const GUID IID_ZelIPQxSmartDuplicateImplicitBodyTopOper = {0x7a3c0011, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x11}};

ZelIPQxSmartDuplicateImplicitBodyTopOper::ZelIPQxSmartDuplicateImplicitBodyTopOper() = default;
ZelIPQxSmartDuplicateImplicitBodyTopOper::~ZelIPQxSmartDuplicateImplicitBodyTopOper() = default;
