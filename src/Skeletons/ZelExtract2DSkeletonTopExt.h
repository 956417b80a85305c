#pragma once
// Extension of the Extract2DSkeleton operator: its parameters, its run, record and dump.
#include "ZelExtract2DSkeletonTopOper.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelMathPlane.h"
#include "ZelNoxMemoryPool.h"

class ZelNoxProgressBar;

class ZelExtract2DSkeletonTopExt : public ZelImplicitOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelExtract2DSkeletonTopExt)
 public:
  ZelExtract2DSkeletonTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelExtract2DSkeletonTopExt() override;

  const ZelString* GetOperatorId() override;
  int RunOperator() override;
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // The platform's output record, then an empty stream header (version 1, name "").
  void WriteOutputExt(ZelNoxStream& ioStream) override;
  unsigned char ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput& ioOut, int iMode);
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetRegularizationThreshold(double iThreshold) { _regularizationThreshold = iThreshold; }
  virtual void SetDiscretizationStep(double iStep) { _discretizationStep = iStep; }
  virtual void SetSimplifierAndSmootherModes(int iMode) { _simplifierAndSmootherMode = iMode; }
  virtual void Set2DSkeletonBuilderMode(int iMode) { _skeletonBuilderMode = iMode; }
  virtual void GetSkeletonAsPolyCurves(ZelListPtrZelGeometry& oSkeletonAsPolyCurves);
  virtual void GetSkeletonAsPolyBody(ZelPolyBody*& oSkeletonAsPolyBody);

  // The run's only progress report; a bar that answers false stops the run (1).
  void SetProgressBar(ZelNoxProgressBar* iBar) { _progressBar = iBar; }
  ZelNoxProgressBar* GetProgressBar() const { return _progressBar; }

  double GetRegularizationThreshold() const { return _regularizationThreshold; }
  double GetDiscretizationStep() const { return _discretizationStep; }
  int GetSimplifierAndSmootherMode() const { return _simplifierAndSmootherMode; }
  int GetSkeletonBuilderMode() const { return _skeletonBuilderMode; }

  static constexpr short kRecordVersion = 5;

 private:
  ZelBody* _inputBody;
  double _regularizationThreshold = -1.0;
  double _discretizationStep = -1.0;
  int _simplifierAndSmootherMode = 0;
  int _skeletonBuilderMode = 0;
  ZelPolyBody* _skeletonAsPolyBody = nullptr;
  ZelListPtrZelGeometry _skeletonAsPolyCurves;
  ZelNoxProgressBar* _progressBar = nullptr;
};

// The plane of the first face of iBody, from the face analyser. 0 or the analyser's
// status; E_FAIL (0x80004005, with a line) for a body without face or no analyser.
int ExtractFaceMathPlane(ZelSoftwareConfiguration* iConfig, ZelBody* iBody, ZelMathPlane& oPlane);
