/*
 * Defines the conformal lattice interface's ID and the defaulted constructor and destructor that
 * its derived classes call.
 */
#include "ZelIPQxCreateConformalLatticeTopOper.h"

const GUID IID_ZelIPQxCreateConformalLatticeTopOper = {0x7a3c000c, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x0c}};

ZelIPQxCreateConformalLatticeTopOper::ZelIPQxCreateConformalLatticeTopOper() = default;
ZelIPQxCreateConformalLatticeTopOper::~ZelIPQxCreateConformalLatticeTopOper() = default;
