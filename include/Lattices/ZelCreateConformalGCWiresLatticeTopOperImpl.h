#pragma once
// Implementation of the conformal GC wires lattice operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateConformalGCWiresLatticeTopOper.h"

class ZelCreateConformalGCWiresLatticeTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCWiresLatticeTopOperImpl
    : public ZelCreateConformalGCWiresLatticeTopOper {
  // GetDefaultOperatorId: "ZelCreateConformalGCWiresLattice", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateConformalGCWiresLattice)
  void SetBarLength(double iBarLength) override;
  void SetBarRadius(double iBarRadius) override;
  void SetVolume(ZelVolume* iVolume) override;
  void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) override;
  void SetCrossSections(const ZelRawCollPV& iCrossSections) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCWiresLatticeTopOperImpl*
ZelCreateCreateConformalGCWiresLatticeTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
