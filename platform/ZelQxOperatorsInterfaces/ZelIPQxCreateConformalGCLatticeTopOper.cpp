/*
 * Defines the ID of the conformal GC lattice interface together with its defaulted constructor and
 * destructor, kept out of line.
 */
#include "ZelIPQxCreateConformalGCLatticeTopOper.h"

const GUID IID_ZelIPQxCreateConformalGCLatticeTopOper = {0x7a3c0008, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x08}};

ZelIPQxCreateConformalGCLatticeTopOper::ZelIPQxCreateConformalGCLatticeTopOper() = default;
ZelIPQxCreateConformalGCLatticeTopOper::~ZelIPQxCreateConformalGCLatticeTopOper() = default;
