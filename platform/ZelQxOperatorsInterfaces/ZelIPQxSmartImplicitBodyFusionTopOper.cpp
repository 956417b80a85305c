/*
 * Defines the interface ID and the out-of-line defaulted constructor and destructor for the smart
 * implicit body fusion operator.
 */
#include "ZelIPQxSmartImplicitBodyFusionTopOper.h"

const GUID IID_ZelIPQxSmartImplicitBodyFusionTopOper = {0x7a3c0012, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x12}};

ZelIPQxSmartImplicitBodyFusionTopOper::ZelIPQxSmartImplicitBodyFusionTopOper() = default;
ZelIPQxSmartImplicitBodyFusionTopOper::~ZelIPQxSmartImplicitBodyFusionTopOper() = default;
