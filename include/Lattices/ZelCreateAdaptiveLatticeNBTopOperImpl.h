#pragma once
// Implementation of the adaptive LatticeNB operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateAdaptiveLatticeNBTopOper.h"

class ZelCreateAdaptiveLatticeNBTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateAdaptiveLatticeNBTopOperImpl : public ZelCreateAdaptiveLatticeNBTopOper {
  // GetDefaultOperatorId: "ZelCreateAdaptiveLatticeNB", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateAdaptiveLatticeNB)
  void SetVolume(ZelVolume* iVolume) override;
  void SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLattice) override;
  void SetRadiusMode(ZelAdaptiveVariableParameterMode iMode) override;
  void SetRadius(double iRadius) override;
  void SetRadiusReferencePoint(const ZelMathPoint& iPoint) override;
  void SetRadiusReferenceDirection(const ZelMathVector& iDirection) override;
  void SetRadiusReferenceLeft(const ZelMathVector& iLeft) override;
  void SetRadiusReferenceUp(const ZelMathVector& iUp) override;
  void SetRadiusInterpolationMode(SF::InterpolationMode iMode) override;
  void SetRadiusByParametricValues(const ZelRawColldouble& iValues) override;
  void SetRadiusByListOfPointsAndValues(const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateAdaptiveLatticeNBTopOperImpl* ZelCreateCreateAdaptiveLatticeNBTopOperImpl(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
