#pragma once
// Extension of the singularity-bounding-mesh operator: its parameters, record, dump and
// the run that bounds the singular region of every implicit volume of the body.
//
// Debug switch (this file's copy, read once at load, only when debugging is available):
// "BuildExplicitPolyBodyDumpPath", the folder of the input body's dump.
#include "SFEngineTypes.h"
#include "ZelBuildSingularityBoundingMeshTopOperImpl.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelNoxMemoryPool.h"
#include "ZelVRepType.h"

class ZelBuildSingularityBoundingMeshTopExt : public ZelImplicitOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelBuildSingularityBoundingMeshTopExt)
 public:
  ZelBuildSingularityBoundingMeshTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody);
  ~ZelBuildSingularityBoundingMeshTopExt() override;

  const ZelString* GetOperatorId() override;
  // 0 on success (result set); 1, 0x80004005 or a builder's negative code on failure.
  // Every body the run made but the result leaves the factory.
  int RunOperator() override;
  // Level 1, record version 1, and a new replay stream factory.
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // The body (check type 32), then each non-null cavity (check type 32).
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) { _smoothingMode = iMode; }
  virtual void SetSmoothingAmplitude(double iAmplitude) { _smoothingAmplitude = iAmplitude; }
  virtual void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) {
    _discretizationAccuracyLevel = iLevel;
  }
  virtual SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() const {
    return static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(_discretizationAccuracyLevel);
  }
  virtual double GetDiscretizationStep() const { return _discretizationStep; }
  virtual void SetDecimationTolerance(double iTolerance) { _decimationTolerance = iTolerance; }
  virtual void SetCavities(const ZelListPtrZelVolume& iCavities) { _cavities = iCavities; }
  virtual void EnableGenusComputation(bool iEnable) { _enableGenusComputation = iEnable; }
  virtual int GetIsoSurfaceGenus() const { return _isoSurfaceGenus; }

  static constexpr short kRecordVersion = 1;

  // Read access for tests.
  const ZelListPtrZelVolume& GetCavities() const { return _cavities; }
  double GetSmoothingAmplitude() const { return _smoothingAmplitude; }

  // Test hook: reads the switch again, as at load.
  static void ReloadSwitchesForTest();

 protected:
  void Clear() override { ZelImplicitOperTopExt::Clear(); }

 private:
  ZelBody* _bodyToLattice;
  int _smoothingMode = 0;
  double _smoothingAmplitude = 0.0;
  int _discretizationAccuracyLevel = 2;
  double _discretizationStep = -1.0;
  double _decimationTolerance = 0.0;
  ZelListPtrZelVolume _cavities;
  bool _enableGenusComputation = false;
  int _isoSurfaceGenus = 0;
};
