/*
 * Gives the abstract singularity-mesh operator its concrete, exported class, declaring an override
 * for each parameter setter and result getter and a creator that returns the concrete type.
 */
#pragma once
// Implementation of the singularity-bounding-mesh operator: every method forwards to its
// extension ZelBuildSingularityBoundingMeshTopExt.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBuildSingularityBoundingMeshTopOper.h"

// A forward declaration is enough, since no method written out below names the extension, and
// includers stay independent of its definition.
class ZelBuildSingularityBoundingMeshTopExt;

class ExportedByQxScalarFieldsOperators ZelBuildSingularityBoundingMeshTopOperImpl
    : public ZelBuildSingularityBoundingMeshTopOper {
  // GetDefaultOperatorId: the static id "ZelBuildSingularityBoundingMesh", never null.
  ZEL_DECLARE_OPERATOR_IMPL(BuildSingularityBoundingMesh)
  void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) override;
  void SetSmoothingAmplitude(double iAmplitude) override;
  void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) override;
  SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() const override;
  double GetDiscretizationStep() const override;
  void SetDecimationTolerance(double iTolerance) override;
  void SetCavities(const ZelListPtrZelVolume& iCavities) override;
  void EnableGenusComputation(bool iEnable) override;
  // The builder starts with genus 0 and the computation off, so a 0 may mean either not computed
  // or a sphere-like surface.
  int GetIsoSurfaceGenus() const override;
};

ExportedByQxScalarFieldsOperators ZelBuildSingularityBoundingMeshTopOperImpl*
ZelCreateBuildSingularityBoundingMeshTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
