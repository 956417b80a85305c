#pragma once
// Implementation of the conformal lattice operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateConformalLatticeTopOper.h"

class ZelCreateConformalLatticeTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateConformalLatticeTopOperImpl : public ZelCreateConformalLatticeTopOper {
  // GetDefaultOperatorId: "ZelCreateConformalLattice", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateConformalLattice)
  void SetBarLength(double iBarLength) override;
  void SetBarRadius(double iBarRadius) override;
  void SetVolume(ZelVolume* iVolume) override;
  void SetNbIterationsGaussSeidel(int iNbIterations) override;
  void SetNbIterationsJacobi(int iNbIterations) override;
  void SetFrameField(lattice::poly::LatticeFrameFields* iFrameField) override;
  void SetDensityCutOff(double iDensityCutOff) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateConformalLatticeTopOperImpl* ZelCreateCreateConformalLatticeTopOperImpl(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
