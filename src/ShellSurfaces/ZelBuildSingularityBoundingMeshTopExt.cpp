/*
 * Runs the singularity bounding builder on one implicit volume per call and reads and writes the
 * operator's stream record. BuildVolume makes the builder on the stack and hands it to RunBuilder,
 * which fills the outcome; the builder's code 1 stands for a volume without a singularity. The
 * load function accepts version 1 and passes the operator's creator to the shared loader.
 */
#include "ZelBuildSingularityBoundingMeshTopExt.h"

#include "ZelBuildSingularityBoundingMeshFromImplicitExpression.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelShellOperatorRecord.h"

ZEL_DEFINE_POOLED_CLASS(ZelBuildSingularityBoundingMeshTopExt)

const ZelString* ZelBuildSingularityBoundingMeshTopExt::GetOperatorId() {
  return ZelBuildSingularityBoundingMeshTopOperImpl::GetDefaultOperatorId();
}

void ZelBuildSingularityBoundingMeshTopExt::WriteRecord(ZelNoxStream& ioStream,
                                                        ZelShellOperatorRecord& ioRecord) const {
  // The flag is false and no count is set, because this operator keeps no component count.
  ioRecord.Write(ioStream, _cavities, false);
}

void ZelBuildSingularityBoundingMeshTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpCommon(ioOut, "ZelBuildSingularityBoundingMesh", "ZelBuildSingularityBoundingMeshTopExt::Dump");
}

HRESULT ZelBuildSingularityBoundingMeshTopExt::BuildVolume(const VolumeInput& iInput, VolumeOutcome& oOutcome) {
  // The builder lives only for this call, so whatever must outlast it has to be in oOutcome on
  // return.
  ZelBuildSingularityBoundingMeshFromImplicitExpression builder(iInput.factory, _bodyToLattice, iInput.volume,
                                                                iInput.surface, iInput.topData);
  return RunBuilder(builder, iInput.progress, oOutcome);
}

// ---- loader

ZelBuildSingularityBoundingMeshTopOper* ZelLoadZelBuildSingularityBoundingMesh(ZelNoxStream& ioStream, void*,
                                                                                short iVersion) {
  // A record version this loader does not know is refused; the host process goes on.
  if (iVersion != 1) {
    ZEL_DIAG_NOT_SATISFIED(iVersion == 1);
    return nullptr;
  }
  // No version of this record has a component count to read, hence the constant false.
  return ZelLoadShellOperator<ZelBuildSingularityBoundingMeshTopOper>(ioStream, false,
                                                                       ZelCreateBuildSingularityBoundingMeshTopOper,
                                                                       __func__);
}
