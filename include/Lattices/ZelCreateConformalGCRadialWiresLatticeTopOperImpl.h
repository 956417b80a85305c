#pragma once
// Implementation of the conformal GC radial-wires lattice operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOper.h"

class ZelCreateConformalGCRadialWiresLatticeTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCRadialWiresLatticeTopOperImpl
    : public ZelCreateConformalGCRadialWiresLatticeTopOper {
  // GetDefaultOperatorId: "ZelCreateConformalGCRadialWiresLattice", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateConformalGCRadialWiresLattice)
  void SetBarLength(double iBarLength) override;
  void SetBarRadius(double iBarRadius) override;
  void SetVolume(ZelVolume* iVolume) override;
  void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) override;
  void SetRefCrossSection(const ZelListPtrZelWire& iWires) override;
  void SetRotationOrigin(const ZelMathPoint& iOrigin) override;
  void SetRotationAxis(const ZelMathVector& iAxis) override;
  void SetRotationStartAngle(double iAngle) override;
  void SetRotationEndAngle(double iAngle) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCRadialWiresLatticeTopOperImpl*
ZelCreateCreateConformalGCRadialWiresLatticeTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
