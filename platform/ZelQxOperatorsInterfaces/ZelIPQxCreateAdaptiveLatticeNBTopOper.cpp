/*
 * Gives the adaptive lattice interface its ID and its out-of-line constructor and destructor,
 * which derived adapters link against.
 */
#include "ZelIPQxCreateAdaptiveLatticeNBTopOper.h"

const GUID IID_ZelIPQxCreateAdaptiveLatticeNBTopOper = {0x7a3c0006, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x06}};

ZelIPQxCreateAdaptiveLatticeNBTopOper::ZelIPQxCreateAdaptiveLatticeNBTopOper() = default;
ZelIPQxCreateAdaptiveLatticeNBTopOper::~ZelIPQxCreateAdaptiveLatticeNBTopOper() = default;
