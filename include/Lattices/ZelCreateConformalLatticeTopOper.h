#pragma once
// The conformal lattice operator ("ZelCreateConformalLattice"): fills one volume of a
// body with a lattice of bars that follows the volume. Without a frame field the
// lattice library grows the lattice in the volume from the bar length; with one, the
// lattice is grown along the field's frames over its box (the bar length is not used).
// The result is a duplicate of the input whose volume carries a new group with a
// formula referring to the bar graph "#BG.1" of that lattice.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"

class ZelVolume;
class ZelNoxStream;
namespace lattice::poly {
class LatticeFrameFields;
}

class ExportedByQxScalarFieldsOperators ZelCreateConformalLatticeTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateConformalLattice)
  virtual void SetBarLength(double iBarLength) = 0;
  virtual void SetBarRadius(double iBarRadius) = 0;
  // The volume of the input body to fill (borrowed).
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  virtual void SetNbIterationsGaussSeidel(int iNbIterations) = 0;
  virtual void SetNbIterationsJacobi(int iNbIterations) = 0;
  // Borrowed: the caller keeps the field alive until the run; the run reads a copy and
  // leaves the caller's field as it was. Null: no frame field.
  virtual void SetFrameField(lattice::poly::LatticeFrameFields* iFrameField) = 0;
  // With a frame field, 0 rescales the densities onto [0, 1] and cuts at 0.5.
  virtual void SetDensityCutOff(double iDensityCutOff) = 0;
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateConformalLatticeTopOper* ZelCreateCreateConformalLatticeTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. An operator made from a record with a frame field
// owns that field. Null, with a diagnostic line, for another version or a record that
// cannot be read; null without a line when its frame field cannot be read.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateConformalLatticeTopOper* ZelLoadZelCreateConformalLattice(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
