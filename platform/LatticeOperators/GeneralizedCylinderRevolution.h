#pragma once
// Generalized cylinders swept by turning one cross-section about an axis, and the
// centroid of a cross-section.
//
// A cross-section is a list of wires; a swept cylinder (GC model) is a list of such
// sections in order along the sweep. Every wire made here is the only domain of a wire
// body of the factory, so that removing the model's wire bodies leaves the factory as
// it was.
#include <vector>
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"

class ZelGeoFactory;
class ZelTopData;
class ZelWire;

namespace lattice::qx {

using GCModel = std::vector<std::vector<ZelWire*>>;

// The centroid of the wires' polylines, each segment weighted by its length. 0 with
// oCentroid set; E_INVALIDARG (oCentroid unchanged) when no wire has any length or a
// point is not finite. Null wires are skipped. The factory and top data are not read.
HRESULT GetGCCrossSectionCentroid(ZelGeoFactory* iFactory, ZelTopData* iTopData, std::vector<ZelWire*>& iWires,
                                  ZelMathPoint& oCentroid);

// iCount + 1 copies of the section iWires, copy j turned about the axis through iOrigin
// along iAxis by iStart + (iEnd - iStart) j / iCount (radians, right hand about iAxis),
// each copy a section of new wires of iFactory in the order of iWires. 0 with ioModel
// replaced; E_INVALIDARG with nothing made (ioModel cleared) for a null factory, a count
// below 1, a zero or non-finite axis, non-finite angles or origin, no wire, a null wire
// or one whose edges have no polyline.
HRESULT CreateGeneralyzedCylinderByCrossSectionRevolution(ZelGeoFactory* iFactory, ZelTopData* iTopData,
                                                          std::vector<ZelWire*>& iWires, int iCount,
                                                          ZelMathPoint iOrigin, ZelMathVector iAxis, double iStart,
                                                          double iEnd, GCModel& ioModel);

}  // namespace lattice::qx
