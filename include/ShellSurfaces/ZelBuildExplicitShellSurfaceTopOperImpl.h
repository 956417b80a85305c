#pragma once
// Implementation of the explicit-shell-surface operator: every method forwards to its
// extension ZelBuildExplicitShellSurfaceTopExt.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBuildExplicitShellSurfaceTopOper.h"

class ZelBuildExplicitShellSurfaceTopExt;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitShellSurfaceTopOperImpl
    : public ZelBuildExplicitShellSurfaceTopOper {
  // GetDefaultOperatorId: the static id "ZelBuildExplicitShellSurface", never null.
  ZEL_DECLARE_OPERATOR_IMPL(BuildExplicitShellSurface)
  void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) override;
  void SetSmoothingAmplitude(double iAmplitude) override;
  void SetLimitsMode(int iMode) override;
  void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) override;
  SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() const override;
  double GetDiscretizationStep() const override;
  void SetDecimationTolerance(double iTolerance) override;
  void SetCavities(const ZelListPtrZelVolume& iCavities) override;
  void SetNbConnectedComponents(int iCount) override;
  void EnableGenusComputation(bool iEnable) override;
  int GetIsoSurfaceGenus() const override;
};

// Null for a null argument or a failed allocation; accepts any body (no kind check).
ExportedByQxScalarFieldsOperators ZelBuildExplicitShellSurfaceTopOperImpl*
ZelCreateBuildExplicitShellSurfaceTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
