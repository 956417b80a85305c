#pragma once
// Extension of the explicit-shell-surface operator: the shell of every implicit volume of
// the body, with the limits mode and the number of connected components kept.
#include "ZelBuildExplicitShellSurfaceTopOperImpl.h"
#include "ZelNoxMemoryPool.h"
#include "ZelShellOperTopExt.h"

class ZelBuildExplicitShellSurfaceTopExt : public ZelShellOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelBuildExplicitShellSurfaceTopExt)
 public:
  ZelBuildExplicitShellSurfaceTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody)
      : ZelShellOperTopExt(iFactory, iTopData, iBody) {}

  const ZelString* GetOperatorId() override;
  void Dump(ZelNoxOutput& ioOut) override;

  virtual void SetLimitsMode(int iMode) { _limitsMode = iMode; }
  virtual void SetNbConnectedComponents(int iCount) { _nbConnectedComponents = iCount; }

  // Record version 2 adds the component count.
  static constexpr short kRecordVersion = 2;

  // Read access for tests.
  int GetNbConnectedComponents() const { return _nbConnectedComponents; }

 protected:
  HRESULT BuildVolume(const VolumeInput& iInput, VolumeOutcome& oOutcome) override;
  short RecordVersion() const override { return kRecordVersion; }
  void WriteRecord(ZelNoxStream& ioStream, ZelShellOperatorRecord& ioRecord) const override;

 private:
  int _limitsMode = 1;
  int _nbConnectedComponents = -1;
};
