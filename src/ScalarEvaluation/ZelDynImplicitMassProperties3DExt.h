#pragma once
// Extension of the mass-properties operator: the fixed inputs, the outputs, the run and
// the replay records.
#include "SFEngineTypes.h"
#include "ZelImplicitOperGeoExt.h"
#include "ZelMathMatrix3x3.h"
#include "ZelMathPoint.h"
#include "ZelNoxMemoryPool.h"
#include "ZelVRepType.h"

class ZelBody;
class ZelGeoFactory;
class ZelSoftwareConfiguration;
class ZelNoxOutput;
class ZelNoxStream;
class ZelExtNoxReplay;
class ZelNoxProgressBar;

class ZelDynImplicitMassProperties3DExt : public ZelImplicitOperGeoExt {
 public:
  // The body is borrowed; outputs reset.
  ZelDynImplicitMassProperties3DExt(ZelGeoFactory& iFactory, ZelSoftwareConfiguration& iConfiguration,
                                    ZelBody* iBodyToAnalyze);
  ~ZelDynImplicitMassProperties3DExt() override;

  // Allocation from the class memory pool "ZelDynImplicitMassProperties3DExt".
  ZEL_DECLARE_POOLED_CLASS(ZelDynImplicitMassProperties3DExt)

 public:
  // The operator id "ZelDynImplicitMassProperties3D" (a static of the source file).
  static const ZelString* GetDefaultOperatorId();
  const ZelString* GetOperatorId() override;

  // Integrates every implicit volume of the body (a lattice volume is made explicit and
  // adds nothing). 0 with the totals in the outputs; 1 on any failure, an interruption
  // through the progress bar included, with the outputs reset. Errors that the stages
  // raise are caught here (a console line, the error flushed): the run then answers 1.
  // Bodies the run makes are removed from the factory before it returns.
  int RunOperator() override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The body (input body).
  void DeclareInputs() override;
  // Level 1, version 1; a new replay stream factory the caller owns.
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  // The base record: the body and the top data.
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // "Volume", "WetArea" (doubles), "CenterOfInertia" (point), "InertiaMatrix" (9 doubles,
  // row-major), no stream header.
  void WriteOutputExt(ZelNoxStream& ioStream) override;
  // Reads that record and compares it with the outputs (threshold: the resolution of
  // the factory's tolerance); false at the first difference (three lines on ioOut) or
  // for a record that cannot be read.
  bool ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput& ioOut, int iLevel);
  // Outputs reset; the inputs stay.
  void Clear() override;

  // Progress of the run (borrowed; may be null). A refusal interrupts the run.
  void SetProgressBar(ZelNoxProgressBar* iBar) { _progressBar = iBar; }
  ZelNoxProgressBar* GetProgressBar() const { return _progressBar; }

  virtual double GetVolume() { return _volumeValue; }
  virtual double GetWetArea() { return _wetArea; }
  virtual double GetLength() { return 0.0; }
  virtual ZelMathPoint GetCenterOfGravity() { return _centerOfInertia; }
  virtual ZelMathMatrix3x3 GetInertiaMatrix() { return _inertiaMatrix; }

  ZelBody* GetBodyToAnalyze() const { return _bodyToAnalyze; }
  SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyLevel() const { return _discretizationAccuracyLevel; }

 private:
  int RunVolumes();

  ZelBody* _bodyToAnalyze;
  ZelVRepType::SmoothingMode _smoothingMode = ZelVRepType::NONE;
  double _smoothingAmplitude = 0.0;
  SF::ZelQxSFDiscretizationAccuracyLevel _discretizationAccuracyLevel =
      static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(5);
  double _decimationTolerance = 0.0;
  double _volumeValue = 0.0;
  double _wetArea = 0.0;
  ZelMathPoint _centerOfInertia;
  ZelMathMatrix3x3 _inertiaMatrix;
  ZelNoxProgressBar* _progressBar = nullptr;
};
