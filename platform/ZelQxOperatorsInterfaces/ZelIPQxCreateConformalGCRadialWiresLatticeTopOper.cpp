/*
 * Defines the ID and the defaulted constructor and destructor of the radial wires variant of the
 * conformal GC lattice interface.
 */
#include "ZelIPQxCreateConformalGCRadialWiresLatticeTopOper.h"

const GUID IID_ZelIPQxCreateConformalGCRadialWiresLatticeTopOper = {0x7a3c000a, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x0a}};

ZelIPQxCreateConformalGCRadialWiresLatticeTopOper::ZelIPQxCreateConformalGCRadialWiresLatticeTopOper() = default;
ZelIPQxCreateConformalGCRadialWiresLatticeTopOper::~ZelIPQxCreateConformalGCRadialWiresLatticeTopOper() = default;
