/*
 * Defines the interface ID and the defaulted constructor and destructor for the implicit body
 * creation operator.
 */
#include "ZelIPQxCreateImplicitBodyTopOper.h"

const GUID IID_ZelIPQxCreateImplicitBodyTopOper = {0x7a3c000d, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x0d}};

ZelIPQxCreateImplicitBodyTopOper::ZelIPQxCreateImplicitBodyTopOper() = default;
ZelIPQxCreateImplicitBodyTopOper::~ZelIPQxCreateImplicitBodyTopOper() = default;
