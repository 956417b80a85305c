#pragma once
// Implementation of the explicit-poly-body operator: every method forwards to its
// extension ZelBuildExplicitPolyBodyTopExt.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"

class ZelBuildExplicitPolyBodyTopExt;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitPolyBodyTopOperImpl : public ZelBuildExplicitPolyBodyTopOper {
  // GetDefaultOperatorId: the static id "ZelBuildExplicitPolyBody", never null.
  ZEL_DECLARE_OPERATOR_IMPL(BuildExplicitPolyBody)
  void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) override;
  void SetGhostFacesMode(int iMode) override;
  void SetCleanCutMode(int iMode) override;
  void SetContactBlendMode(int iMode) override;
  void SetLimitsMode(int iMode) override;
  void SetSmoothingAmplitude(double iAmplitude) override;
  void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) override;
  SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() override;
  double GetDiscretizationStep() override;
  void SetDecimationTolerance(double iTolerance) override;
  void SetCavities(const ZelListPtrZelVolume& iCavities) override;
  void EnableGenusComputation(bool iEnable) override;
  int GetIsoSurfaceGenus() override;
  void SetNbConnectedComponents(int iCount) override;
};

// Null for a null argument or a failed allocation; accepts any body (no kind check).
ExportedByQxScalarFieldsOperators ZelBuildExplicitPolyBodyTopOperImpl* ZelCreateBuildExplicitPolyBodyTopOperImpl(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
