#pragma once
// Extension of the scalars-at-points operator: the body, the volume, the points, the
// caller's output buffer and the evaluation parameters. The scalar evaluators read the
// points and the buffer back through GetPointCount, GetPoints and GetScalars while they
// run and write one value per point into the buffer.
//
// Buffer contract:
//  - SetPoints comes first; SetOutputBufferForScalars then accepts only a buffer of
//    exactly GetPointCount() x 8 bytes.
//  - A later SetPoints that changes the count or the array drops the accepted buffer
//    (GetScalars answers null until a new buffer is accepted), so a buffer is never
//    written beyond the size it was accepted with.
//  - The arrays are borrowed by default. After FreePointsAndScalarsWhenDone(non-zero)
//    the extension frees the arrays it holds with the C library's free on Clear and on
//    destruction (they must then come from malloc and its kin); one pointer given as
//    both arrays is freed once. An array replaced by a later setter goes back to the
//    caller.
#include <cstddef>
#include <cstdint>

#include "SFEngineTypes.h"
#include "ZelImplicitOperGeoExt.h"
#include "ZelNoxMemoryPool.h"
#include "ZelVRepType.h"

class ZelBody;
class ZelVolume;
class ZelGeoFactory;
class ZelSoftwareConfiguration;
class ZelNoxOutput;
class ZelNoxStream;
class ZelExtNoxReplay;
class ZelNoxProgressBar;

class ZelComputeScalarsAtPointsExt : public ZelImplicitOperGeoExt {
 public:
  // The body is borrowed; no volume, no points, no buffer.
  ZelComputeScalarsAtPointsExt(ZelGeoFactory& iFactory, ZelSoftwareConfiguration& iConfiguration,
                               ZelBody* iBodyToAnalyze);
  ~ZelComputeScalarsAtPointsExt() override;

  // Allocation from the class memory pool "ZelComputeScalarsAtPointsExt".
  ZEL_DECLARE_POOLED_CLASS(ZelComputeScalarsAtPointsExt)

 public:

  // The operator id "ZelComputeScalarsAtPoints" (a static of the source file; never null).
  static const ZelString* GetDefaultOperatorId();

  const ZelString* GetOperatorId() override;
  // The run: finds the volume among the body's implicit volumes, builds the evaluator of
  // the software level, evaluates the volume's full expression at the points into the
  // buffer. 0 on success, 1 on failure (with a console line, except for an interruption
  // or an evaluator failure, which prints its own). Below the semi-sparse grid level no
  // evaluator exists yet: 1 with a console line.
  int RunOperator() override;
  // The operator block: frame, software level and the body to analyze.
  void Dump(ZelNoxOutput& ioOut) override;
  // The body (input body) and the volume (input object).
  void DeclareInputs() override;
  // Level 1, version 1; a new replay stream factory the caller owns.
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  // The base record (body and volume), then the points under a stream header of
  // version 1: "PointCount" and "Points" (3 x count doubles).
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // Writes nothing.
  void WriteOutputExt(ZelNoxStream& ioStream) override;
  // Prints its banner and answers true.
  bool ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput& ioOut, int iLevel);
  // Progress of the run (borrowed; may be null). SetProgress refusing interrupts it.
  void SetProgressBar(ZelNoxProgressBar* iBar) { _progressBar = iBar; }
  ZelNoxProgressBar* GetProgressBar() const { return _progressBar; }
  // Volume null, no points; the arrays are freed only when freeing was asked.
  void Clear() override;

  // Always 0.
  virtual int SetVolume(ZelVolume* iVolume);
  // Replaces the count and the array (borrowed; not validated beyond the count: a
  // negative count gives E_INVALIDARG, 0x80070057, and changes nothing). Drops an
  // accepted output buffer when the count or the array changes. 0 on success.
  virtual int SetPoints(int iPointCount, double* iPoints);
  // iBufferSize counts bytes and must equal GetPointCount() x 8 (64-bit compare): then
  // the buffer is taken (borrowed) and 0 returned. Otherwise the console line of line
  // 206 and E_FAIL (0x80004005), the buffer held before unchanged.
  virtual int SetOutputBufferForScalars(int64_t iBufferSize, double* iBuffer);
  // Non-zero: the extension frees both arrays with free when cleared or destroyed.
  virtual void FreePointsAndScalarsWhenDone(int iFree);

  virtual void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) { _smoothingMode = iMode; }
  virtual void SetGhostFacesMode(int iMode) { _ghostFacesMode = iMode; }
  virtual void SetCleanCutMode(int iMode) { _cleanCutMode = iMode; }
  virtual void SetContactBlendMode(int iMode) { _contactBlendMode = iMode; }
  virtual void SetLimitsMode(int iMode) { _limitsMode = iMode; }
  virtual void SetSmoothingAmplitude(double iAmplitude) { _smoothingAmplitude = iAmplitude; }
  virtual void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) {
    _discretizationAccuracyLevel = iLevel;
  }
  // Requested level before a run, the level the evaluator settled on after it.
  virtual SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyLevel() const {
    return _discretizationAccuracyLevel;
  }
  // The evaluator's voxel step after a run; -1.0 before the first.
  virtual double GetDiscretizationStep() const { return _discretizationStep; }
  virtual int GetPointCount() const { return _pointCount; }
  // 3 x GetPointCount() doubles: x, y, z of each point in turn (borrowed).
  virtual double* GetPoints() const { return _points; }
  // GetPointCount() doubles, value i for point i; null when no buffer is accepted for
  // the current points.
  virtual double* GetScalars() const { return _scalars; }

  ZelBody* GetBodyToAnalyze() const { return _bodyToAnalyze; }
  ZelVolume* GetVolume() const { return _volume; }
  ZelVRepType::SmoothingMode GetSmoothingMode() const { return _smoothingMode; }
  int GetGhostFacesMode() const { return _ghostFacesMode; }
  int GetCleanCutMode() const { return _cleanCutMode; }
  int GetContactBlendMode() const { return _contactBlendMode; }
  int GetLimitsMode() const { return _limitsMode; }
  double GetSmoothingAmplitude() const { return _smoothingAmplitude; }
  // What a run writes back.
  void SetDiscretizationStep(double iStep) { _discretizationStep = iStep; }
  // Byte size the current buffer was accepted with (0 without a buffer).
  int64_t GetScalarsByteSize() const { return _scalarsByteSize; }

 protected:
  ZelBody* _bodyToAnalyze;
  ZelVolume* _volume = nullptr;
  ZelVRepType::SmoothingMode _smoothingMode = ZelVRepType::NONE;
  int _ghostFacesMode = 0;
  int _cleanCutMode = 0;
  int _contactBlendMode = 1;
  int _limitsMode = 1;
  double _smoothingAmplitude = 0.0;
  SF::ZelQxSFDiscretizationAccuracyLevel _discretizationAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel2;
  double _discretizationStep = -1.0;
  int _pointCount = 0;
  double* _points = nullptr;
  double* _scalars = nullptr;
  int _freePointsAndScalarsWhenDone = 0;
  ZelNoxProgressBar* _progressBar = nullptr;

 private:
  void ReleaseArrays();
  int64_t _scalarsByteSize = 0;
};
