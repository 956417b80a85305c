/*
 * Defines the ID and the defaulted constructor and destructor of the TPMS interface.
 */
#include "ZelIPQxCreateTPMSTopOper.h"

const GUID IID_ZelIPQxCreateTPMSTopOper = {0x7a3c000f, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x0f}};

ZelIPQxCreateTPMSTopOper::ZelIPQxCreateTPMSTopOper() = default;
ZelIPQxCreateTPMSTopOper::~ZelIPQxCreateTPMSTopOper() = default;
