#pragma once
// What the explicit-shell-surface and singularity-bounding-mesh extensions share: the
// parameters, the input declaration, the record fields, the dump lines and the run over the
// implicit volumes of the body (each volume built by the operator's own builder, the built
// bodies gathered into one result).
//
// Debug switch (read once at load, only when debugging is available):
// "BuildExplicitPolyBodyDumpPath", the folder of the input body's dump.
#include "SFEngineTypes.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelLists.h"
#include "ZelShellOperatorRecord.h"
#include "ZelVRepType.h"

class ZelGeoImplicitSurface;
class ZelNoxProgressBar;
class ZelSoftwareConfiguration;
class ZelTopData;

class ZelShellOperTopExt : public ZelImplicitOperTopExt {
 public:
  ZelShellOperTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody);
  ~ZelShellOperTopExt() override;

  // 0 on success (result set); 1, 0x80004005 or (where the operator passes it out) a
  // builder's negative code on failure. Every body the run made but the result leaves the
  // factory.
  int RunOperator() override;
  // Level 1, the operator's record version, and a new replay stream factory.
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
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

  // Read access for tests.
  ZelBody* GetBodyToLattice() const { return _bodyToLattice; }
  int GetSmoothingMode() const { return _smoothingMode; }
  double GetSmoothingAmplitude() const { return _smoothingAmplitude; }
  const ZelListPtrZelVolume& GetCavities() const { return _cavities; }

  // Test hook: reads the switch again, as at load.
  static void ReloadSwitchesForTest();

 protected:
  // One volume to build: the factory, the volume and its field, the volume's own top data
  // (its journal joins the run's when the volume is built) and the volume's share of the
  // progress bar (null without one).
  struct VolumeInput {
    ZelGeoFactory* factory;
    ZelVolume* volume;
    ZelGeoImplicitSurface* surface;
    ZelTopData* topData;
    ZelSoftwareConfiguration* config;
    ZelNoxProgressBar* progress;
  };
  struct VolumeOutcome {
    ZelBody* built = nullptr;
    int accuracyLevel = 2;
    double step = -1.0;
    int genus = 0;
  };

  // Builds one volume with the operator's builder; the builder's code.
  virtual HRESULT BuildVolume(const VolumeInput& iInput, VolumeOutcome& oOutcome) = 0;
  virtual short RecordVersion() const = 0;
  // The operator's own record fields (the base fields are set).
  virtual void WriteRecord(ZelNoxStream& ioStream, ZelShellOperatorRecord& ioRecord) const = 0;
  // The notice of a volume whose builder returns 1 because there is nothing to build; null
  // when 1 means a built volume like 0.
  virtual const char* NothingToBuildNotice() const { return nullptr; }
  // True when a builder's negative code is the run's code; else the run returns 1.
  virtual bool PassesBuilderFailure() const { return false; }

  // The frame and the lines both dumps share.
  void DumpCommon(ZelNoxOutput& ioOut, const char* iName, const char* iWhere);

  // Gives a builder the shared parameters, runs it and reads back what the run found.
  template <class Builder>
  HRESULT RunBuilder(Builder& ioBuilder, ZelNoxProgressBar* iProgress, VolumeOutcome& oOutcome) const {
    ioBuilder._smoothingMode = _smoothingMode;
    ioBuilder._smoothingAmplitude = _smoothingAmplitude;
    ioBuilder._discretizationAccuracyLevel = _discretizationAccuracyLevel;
    ioBuilder._effectiveAccuracyLevel = _discretizationAccuracyLevel;
    ioBuilder._decimationTolerance = _decimationTolerance;
    if (_enableGenusComputation) ioBuilder._enableGenusComputation = true;
    const HRESULT rc = ioBuilder.Run(iProgress);
    oOutcome.built = ioBuilder.GetResult();
    oOutcome.accuracyLevel = ioBuilder._effectiveAccuracyLevel;
    oOutcome.step = ioBuilder._discretizationStep;
    oOutcome.genus = ioBuilder._isoSurfaceGenus;
    return rc;
  }

  void Clear() override { ZelImplicitOperTopExt::Clear(); }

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

// The load both shell operators share after their version check: the base record, the
// shared fields (the component count when iWithComponents), then the operator that
// iCreate(factory, topData, body) makes, with the fields set. Null, after a line naming
// iLoader, when anything is refused; the record's bodies then leave the factory.
template <class Op, class Create>
Op* ZelLoadShellOperator(ZelNoxStream& ioStream, bool iWithComponents, Create iCreate, const char* iLoader) {
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(iLoader) < 0) return nullptr;
  ZelShellOperatorRecord record;
  if (!record.Read(ioStream, load.inputObjects.Size() > 0, iWithComponents, iLoader)) return nullptr;
  Op* op = iCreate(load.factory, &load.topData, ZelImplicitRecordLoad::SingleBody(load.inputBodies));
  ZEL_DIAG_RETURN_IF_NULL(op, nullptr);
  op->SetSmoothingMode(static_cast<ZelVRepType::SmoothingMode>(record.smoothingMode));
  op->SetSmoothingAmplitude(record.smoothingAmplitude);
  op->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(record.accuracyLevel));
  if constexpr (requires { op->SetNbConnectedComponents(record.components); })
    if (iWithComponents) op->SetNbConnectedComponents(record.components);
  const ZelListPtrZelVolume cavities = record.Cavities(load.inputObjects);
  if (cavities.Size() > 0) op->SetCavities(cavities);
  load.Keep();
  return op;
}
