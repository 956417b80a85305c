/*
 * Supplies the interface ID and the defaulted constructor and destructor of the adaptive TPMS
 * operator interface.
 */
#include "ZelIPQxCreateAdaptiveTPMSTopOper.h"

const GUID IID_ZelIPQxCreateAdaptiveTPMSTopOper = {0x7a3c0007, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x07}};

ZelIPQxCreateAdaptiveTPMSTopOper::ZelIPQxCreateAdaptiveTPMSTopOper() = default;
ZelIPQxCreateAdaptiveTPMSTopOper::~ZelIPQxCreateAdaptiveTPMSTopOper() = default;
