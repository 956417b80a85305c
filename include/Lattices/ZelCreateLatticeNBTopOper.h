#pragma once
// The LatticeNB operator ("ZelCreateLatticeNB"): its result is a duplicate of the input
// body whose implicit data are the input's without those of the target volume, plus one
// volume group on that volume whose formula is a reference to the bar graph "#BG.1",
// a resource that shares the caller's very lattice model (never a copy).
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"

class LatticeNBModel;
class ZelVolume;
class ZelNoxStream;

class ExportedByQxScalarFieldsOperators ZelCreateLatticeNBTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateLatticeNB)
  // The volume of the input body that becomes a lattice volume (borrowed).
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  // The lattice; the operator and the result's bar graph become further owners of it.
  virtual void SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLatticeNBModel) = 0;
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateLatticeNBTopOper* ZelCreateCreateLatticeNBTopOper(ZelGeoFactory* iFactory,
                                                                                             ZelTopData* iTopData,
                                                                                             ZelBody* iBody);

// Replay loader of record version 1: the input body and volume, and the lattice read
// from the record's bar graph. Null, with a diagnostic line, for another version, a
// record that cannot be read, a record without lattice, body or volume.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateLatticeNBTopOper* ZelLoadZelCreateLatticeNB(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
