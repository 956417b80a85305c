/*
 * Holds the interface ID and the defaulted constructor and destructor of the implicit body cloning
 * interface.
 */
#include "ZelIPQxCloneImplicitBodyTopOper.h"

const GUID IID_ZelIPQxCloneImplicitBodyTopOper = {0x7a3c0005, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x05}};

ZelIPQxCloneImplicitBodyTopOper::ZelIPQxCloneImplicitBodyTopOper() = default;
ZelIPQxCloneImplicitBodyTopOper::~ZelIPQxCloneImplicitBodyTopOper() = default;
