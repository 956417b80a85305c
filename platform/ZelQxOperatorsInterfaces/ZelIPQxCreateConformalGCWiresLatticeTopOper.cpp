/*
 * Provides the interface ID and the out-of-line defaulted constructor and destructor for the
 * conformal GC wires lattice operator.
 */
#include "ZelIPQxCreateConformalGCWiresLatticeTopOper.h"

const GUID IID_ZelIPQxCreateConformalGCWiresLatticeTopOper = {0x7a3c000b, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x0b}};

ZelIPQxCreateConformalGCWiresLatticeTopOper::ZelIPQxCreateConformalGCWiresLatticeTopOper() = default;
ZelIPQxCreateConformalGCWiresLatticeTopOper::~ZelIPQxCreateConformalGCWiresLatticeTopOper() = default;
