#pragma once
// Extension of the singularity-bounding-mesh operator: the bounding mesh of the singular
// region of every implicit volume of the body; a volume without one is passed over with a
// notice, and a builder's failure code is the run's.
#include "ZelBuildSingularityBoundingMeshTopOperImpl.h"
#include "ZelNoxMemoryPool.h"
#include "ZelShellOperTopExt.h"

class ZelBuildSingularityBoundingMeshTopExt : public ZelShellOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelBuildSingularityBoundingMeshTopExt)
 public:
  ZelBuildSingularityBoundingMeshTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody)
      : ZelShellOperTopExt(iFactory, iTopData, iBody) {}

  const ZelString* GetOperatorId() override;
  void Dump(ZelNoxOutput& ioOut) override;

  static constexpr short kRecordVersion = 1;

 protected:
  HRESULT BuildVolume(const VolumeInput& iInput, VolumeOutcome& oOutcome) override;
  short RecordVersion() const override { return kRecordVersion; }
  void WriteRecord(ZelNoxStream& ioStream, ZelShellOperatorRecord& ioRecord) const override;
  const char* NothingToBuildNotice() const override { return "There is no singularity for this field."; }
  bool PassesBuilderFailure() const override { return true; }
};
