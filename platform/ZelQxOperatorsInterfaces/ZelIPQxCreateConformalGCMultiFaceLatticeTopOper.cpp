/*
 * Defines the multi-face conformal GC lattice interface's ID and its out-of-line special members;
 * the operations themselves stay pure virtual.
 */
#include "ZelIPQxCreateConformalGCMultiFaceLatticeTopOper.h"

const GUID IID_ZelIPQxCreateConformalGCMultiFaceLatticeTopOper = {0x7a3c0009, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x09}};

ZelIPQxCreateConformalGCMultiFaceLatticeTopOper::ZelIPQxCreateConformalGCMultiFaceLatticeTopOper() = default;
ZelIPQxCreateConformalGCMultiFaceLatticeTopOper::~ZelIPQxCreateConformalGCMultiFaceLatticeTopOper() = default;
