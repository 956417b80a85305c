#pragma once
// Implementation of the LatticeNB operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateLatticeNBTopOper.h"

class ZelCreateLatticeNBTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateLatticeNBTopOperImpl : public ZelCreateLatticeNBTopOper {
  // GetDefaultOperatorId: "ZelCreateLatticeNB", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateLatticeNB)
  void SetVolume(ZelVolume* iVolume) override;
  void SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLatticeNBModel) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateLatticeNBTopOperImpl* ZelCreateCreateLatticeNBTopOperImpl(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
