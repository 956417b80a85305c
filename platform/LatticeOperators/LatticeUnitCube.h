#pragma once
// Scaling of a pattern lattice into the unit cube.
#include "ZelDiagnostics.h"

class LatticeNBModel;

namespace lattice {

// oOut (null first) receives a new lattice owned by the caller: iPattern with its node
// box mapped axis by axis onto [0,1]^3 (each axis scaled on its own), an axis along
// which every node has the same coordinate mapped to 0.5; radii are kept as they are,
// nodes and beams keep their ids and order. E_INVALIDARG (oOut null) for a pattern
// without nodes or with a coordinate that is not finite.
HRESULT ScaleLatticeToUnitCube(const LatticeNBModel& iPattern, LatticeNBModel*& oOut);

}  // namespace lattice
