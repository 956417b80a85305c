#pragma once
// Extension of the explicit-poly-body operator: its parameters, record, dump and the run
// that converts the implicit volumes of the body one after another.
//
// Debug switches (this file's copies, read once at load, only when debugging is
// available): "BuildExplicitPolyBodyDumpPath" (folder of the input and per-volume body
// dumps) and "ForceAccuracyLevel" (an integer that replaces the requested accuracy
// level at every run).
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "SFEngineTypes.h"
#include "ZelBuildExplicitPolyBodyTopOperImpl.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelNoxMemoryPool.h"
#include "ZelVRepType.h"

class ZelGeoImplicitSurface;
class ZelNoxProgressBar;
class ZelNoxJournalList;

class ZelBuildExplicitPolyBodyTopExt : public ZelImplicitRunTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelBuildExplicitPolyBodyTopExt)
 public:
  ZelBuildExplicitPolyBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody);
  ~ZelBuildExplicitPolyBodyTopExt() override;

  // RunOperator: 0 on success (result set), 1 on failure (pending error stored when there is one).
  // IsRecordableExt: Level 1, record version kRecordVersion, and a new replay stream factory.
  ZEL_DECLARE_EXTENSION_OVERRIDES
  // Base output record, then "IsoSurfaceGenus" under a header.
  void WriteOutputExt(ZelNoxStream& ioStream) override;
  // Base check; from level 2 the stored genus must equal the current one.
  virtual bool ValidateOutputExt(ZelNoxStream& ioStored, ZelNoxOutput& ioReport, int iLevel);
  // The body (check type 33), then each non-null cavity (check type 32).
  void RequireDefinitionOfInputAndOutputObjects() override;

  virtual void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) { _smoothingMode = iMode; }
  virtual void SetGhostFacesMode(int iMode) { _ghostFacesMode = iMode; }
  virtual void SetCleanCutMode(int iMode) { _cleanCutMode = iMode; }
  virtual void SetContactBlendMode(int iMode) { _contactBlendMode = iMode; }
  virtual void SetLimitsMode(int iMode) { _limitsMode = iMode; }
  virtual void SetSmoothingAmplitude(double iAmplitude) { _smoothingAmplitude = iAmplitude; }
  virtual void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) {
    _discretizationAccuracyLevel = iLevel;
  }
  virtual SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() {
    return _discretizationAccuracyLevel;
  }
  virtual double GetDiscretizationStep() { return _discretizationStep; }
  virtual void SetDecimationTolerance(double iTolerance) { _decimationTolerance = iTolerance; }
  virtual void SetCavities(const ZelListPtrZelVolume& iCavities) { _cavities = iCavities; }
  virtual void SetNbConnectedComponents(int iCount) { _nbConnectedComponents = iCount; }
  virtual void EnableGenusComputation(bool iEnable) { _enableGenusComputation = iEnable; }
  virtual int GetIsoSurfaceGenus() { return _isoSurfaceGenus; }

  // The record version the writer writes: 1 smoothing, amplitude, level and cavities;
  // 2 adds the decimation tolerance and the genus flag; 3 the component count; 4 the
  // four modes.
  static constexpr short kRecordVersion = 4;

  // Read access for tests and dumps.
  ZelBody* GetBodyToLattice() const { return _bodyToLattice; }
  ZelVRepType::SmoothingMode GetSmoothingMode() const { return _smoothingMode; }
  int GetGhostFacesMode() const { return _ghostFacesMode; }
  int GetCleanCutMode() const { return _cleanCutMode; }
  int GetContactBlendMode() const { return _contactBlendMode; }
  int GetLimitsMode() const { return _limitsMode; }
  double GetSmoothingAmplitude() const { return _smoothingAmplitude; }
  int GetNbConnectedComponents() const { return _nbConnectedComponents; }
  double GetDecimationTolerance() const { return _decimationTolerance; }
  const ZelListPtrZelVolume& GetCavities() const { return _cavities; }
  bool IsGenusComputationEnabled() const { return _enableGenusComputation; }

  // Test hook: reads both switches again, as at load.
  static void ReloadSwitchesForTest();

 private:
  // Volumes and their surfaces travel as pairs: when a conversion splits a later volume
  // into several images, each image keeps the surface of its volume.
  using VolumePairs = std::vector<std::pair<ZelVolume*, ZelGeoImplicitSurface*>>;
  // One volume's conversion: its volume and surface, its slice of the progress, its
  // temporary journals, its result and the images of the later volumes it leaves.
  struct VolumeStep;
  // How a conversion step ends: go on with the next volume, stop the loop, fail the run.
  enum class StepEnd { Next, Stop, Fail };
  // Steps of the run, each 0 or the run's failure code after its line and stored error.
  // A converter's run under the host's scope; a thrown error or a failed allocation is
  // stored as the run's error and answered E_FAIL.
  HRESULT RunGuarded(const std::function<long()>& iRun);
  int CollectVolumePairs(VolumePairs& oPairs);
  int PrepareVolumeStep(const RunFrame& iFrame, ZelBody* iCurrent, const VolumePairs& iPairs, VolumeStep& ioStep);
  int ConvertLattice(const RunFrame& iFrame, ZelBody* iCurrent, const VolumePairs& iPairs, VolumeStep& ioStep,
                     HRESULT& ioCode);
  StepEnd ConvertImplicit(const RunFrame& iFrame, ZelBody* iCurrent, const VolumePairs& iPairs, VolumeStep& ioStep,
                          HRESULT& ioCode);

  ZelBody* _bodyToLattice;
  ZelVRepType::SmoothingMode _smoothingMode;
  int _ghostFacesMode;
  int _cleanCutMode;
  int _contactBlendMode;
  int _limitsMode;
  double _smoothingAmplitude;
  int _nbConnectedComponents;
  SF::ZelQxSFDiscretizationAccuracyLevel _discretizationAccuracyLevel;
  double _discretizationStep;
  double _decimationTolerance;
  ZelListPtrZelVolume _cavities;
  bool _enableGenusComputation;
  int _isoSurfaceGenus;
};
