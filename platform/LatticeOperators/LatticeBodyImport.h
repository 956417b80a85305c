#pragma once
// Import of a closed lattice mesh as a closed volume body of a factory.
#include "ZelDiagnostics.h"

class ZelGeoFactory;
class ZelTopData;
class ZelPolyBody;
class ZelBody;

namespace lattice::qx::pb {

// Imports iPolyBody (a closed, oriented triangle mesh) as a new closed body of iFactory
// and closes it; the top data's journal records the creation. 0 with oBody set (the
// caller owns it), or a failure code with oBody null and nothing left in the factory.
HRESULT ImportClosedPolyBody(ZelGeoFactory* iFactory, const ZelTopData& iTopData, ZelPolyBody* iPolyBody,
                             ZelBody*& oBody);

}  // namespace lattice::qx::pb
