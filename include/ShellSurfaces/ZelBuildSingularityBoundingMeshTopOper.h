#pragma once
// The singularity-bounding-mesh operator ("ZelBuildSingularityBoundingMesh"): a closed
// mesh around the singular region of the field of every implicit volume of a body (the
// tubes of radius 4 voxels around the axes of its cylindrical transforms), gathered
// into one result body. A volume whose field has no singular region is skipped with a
// notice; when none has one the run fails (status 1) and leaves nothing behind.
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFEngineTypes.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"
#include "ZelVRepType.h"

class ZelNoxStream;

class ExportedByQxScalarFieldsOperators ZelBuildSingularityBoundingMeshTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(BuildSingularityBoundingMesh)
  // Every setter stores its argument unchanged.
  virtual void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) = 0;
  virtual void SetSmoothingAmplitude(double iAmplitude) = 0;
  virtual void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) = 0;
  virtual SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() const = 0;
  virtual double GetDiscretizationStep() const = 0;
  virtual void SetDecimationTolerance(double iTolerance) = 0;
  virtual void SetCavities(const ZelListPtrZelVolume& iCavities) = 0;
  virtual void EnableGenusComputation(bool iEnable) = 0;
  virtual int GetIsoSurfaceGenus() const = 0;
};

ExportedByQxScalarFieldsOperators ZelBuildSingularityBoundingMeshTopOper* ZelCreateBuildSingularityBoundingMeshTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. Null, with a diagnostic line, for another version
// or a record that cannot be read; the host process goes on.
extern "C" ExportedByQxScalarFieldsOperators ZelBuildSingularityBoundingMeshTopOper*
ZelLoadZelBuildSingularityBoundingMesh(ZelNoxStream& ioStream, void* iUnused, short iVersion);
