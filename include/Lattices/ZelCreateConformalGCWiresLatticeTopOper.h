#pragma once
// The conformal GC wires lattice operator ("ZelCreateConformalGCWiresLattice"): fills
// one volume of a body with a lattice of bars that follows the generalized cylinder
// given by its cross-sections, in order along the cylinder, each a list of wires (the
// sides of a four-sided section; see the lattice library's GeneralizedCylinder.h). A
// pattern lattice, scaled into the unit cube, is repeated in the cells of the cylinder
// (as many along each direction as the bar length fits, at least 3), every side of the
// cylinder is closed by bars along the cell edges on it, the lattice is cleaned against
// the volume and becomes the bar graph "#BG.1" of a new implicit group on the volume of
// a duplicate of the body. The sections are interpolated by a spline first, linearly
// when that is refused (a warning in warning mode 701).
//
// The operator keeps only the address of the cross-section collection: the caller keeps
// the collection, its lists and their wires alive, unchanged until the run, as long as
// the operator (the run, the dump, the record and the declaration of inputs read them).
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"

class LatticeNBModel;
class ZelNoxStream;
class ZelVolume;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCWiresLatticeTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateConformalGCWiresLattice)
  virtual void SetBarLength(double iBarLength) = 0;
  virtual void SetBarRadius(double iBarRadius) = 0;
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  virtual void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) = 0;
  // Elements are ZelListPtrZelWire*, one list per cross-section (1-based, in order).
  virtual void SetCrossSections(const ZelRawCollPV& iCrossSections) = 0;
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCWiresLatticeTopOper*
ZelCreateCreateConformalGCWiresLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. Null, with a diagnostic line, for another version,
// a record that cannot be read, or one without pattern, body or volume. The operator it
// returns owns the cross-section collection and lists it rebuilt.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateConformalGCWiresLatticeTopOper*
ZelLoadZelCreateConformalGCWiresLattice(ZelNoxStream& ioStream, void* iUnused, short iVersion);
