/*
 * Defines the lattice creation interface's ID and its out-of-line defaulted constructor and
 * destructor.
 */
#include "ZelIPQxCreateLatticeNBTopOper.h"

const GUID IID_ZelIPQxCreateLatticeNBTopOper = {0x7a3c000e, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x0e}};

ZelIPQxCreateLatticeNBTopOper::ZelIPQxCreateLatticeNBTopOper() = default;
ZelIPQxCreateLatticeNBTopOper::~ZelIPQxCreateLatticeNBTopOper() = default;
