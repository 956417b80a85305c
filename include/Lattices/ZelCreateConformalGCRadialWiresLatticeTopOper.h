#pragma once
// The conformal GC radial-wires lattice operator ("ZelCreateConformalGCRadialWiresLattice"):
// fills one volume of a body with a lattice of bars that follows the generalized cylinder
// swept by turning a reference cross-section (a list of wires, the sides of a four-sided
// section) about an axis from a start to an end angle (radians). The number of sections
// comes from the swept arc length of the section's centroid and the bar length (at
// least 3); the pattern lattice, scaled into the unit cube, is repeated in the cells of
// the cylinder, every side of the cylinder is closed by bars along the cell edges on it,
// the sections are interpolated linearly, and the lattice, cleaned against the volume,
// becomes the bar graph "#BG.1" of a new implicit group on the volume of a duplicate of
// the body. A zero axis is refused.
//
// The operator keeps only the address of the wire list: the caller keeps the list and its
// wires alive, unchanged until the run, as long as the operator.
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"
#include "ZelMathPoint.h"
#include "ZelMathVector.h"

class LatticeNBModel;
class ZelNoxStream;
class ZelVolume;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCRadialWiresLatticeTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateConformalGCRadialWiresLattice)
  virtual void SetBarLength(double iBarLength) = 0;
  virtual void SetBarRadius(double iBarRadius) = 0;
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  virtual void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) = 0;
  virtual void SetRefCrossSection(const ZelListPtrZelWire& iWires) = 0;
  virtual void SetRotationOrigin(const ZelMathPoint& iOrigin) = 0;
  // Not normalised; the default (0, 0, 0) must be replaced before a run.
  virtual void SetRotationAxis(const ZelMathVector& iAxis) = 0;
  virtual void SetRotationStartAngle(double iAngle) = 0;  // default 0
  virtual void SetRotationEndAngle(double iAngle) = 0;    // default 2 pi
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCRadialWiresLatticeTopOper*
ZelCreateCreateConformalGCRadialWiresLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. Null, with a diagnostic line, for another version,
// a record that cannot be read, or one without pattern, body or volume. The operator it
// returns owns the wire list it rebuilt.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateConformalGCRadialWiresLatticeTopOper*
ZelLoadZelCreateConformalGCRadialWiresLattice(ZelNoxStream& ioStream, void* iUnused, short iVersion);
