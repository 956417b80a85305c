#pragma once
// Bodies of the generalized-cylinder tests (see ZelGCShape: a frustum or box between two
// faces split into strips along x, an optional second box) under the tests' short names.
#include <algorithm>
#include <cmath>
#include <vector>
#include "ZelBody.h"
#include "ZelGCShape.h"
#include "ZelGeoFactory.h"
#include "ZelPQxTopTools.h"
#include "ZelTopTools.h"

namespace gctest {

using Shape = ZelGCShape;

inline ZelBody* MakeBody(ZelGeoFactory& ioFactory, const Shape& iShape) { return iShape.Make(ioFactory); }
inline ZelVolume* Volume(const ZelBody& iBody, int iIndex = 1) { return ZelGCShape::Volume(iBody, iIndex); }
inline std::vector<ZelFace*> FacesAtZ(const ZelBody& iBody, double iZ) { return ZelGCShape::FacesAtZ(iBody, iZ); }
inline ZelEdge* EdgeAtY(const ZelFace* iFace, bool iHighY) { return ZelGCShape::EdgeAtY(*iFace, iHighY); }

}  // namespace gctest
