/*
 * Builds the shell of one implicit volume per call and reads and writes the operator's stream
 * record. BuildVolume makes an expression builder on the stack, gives it this extension's settings
 * and passes it to RunBuilder, which fills the outcome. The free load function refuses unknown
 * record versions and leaves the reading to the shared shell-operator loader.
 */
#include "ZelBuildExplicitShellSurfaceTopExt.h"

#include "QxScalarFieldsContext.h"
#include "ZelBuildTPMSShellSurfaceFromImplicitExpression.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelShellOperatorRecord.h"
#include "ZelSoftwareConfiguration.h"

ZEL_DEFINE_POOLED_CLASS(ZelBuildExplicitShellSurfaceTopExt)

const ZelString* ZelBuildExplicitShellSurfaceTopExt::GetOperatorId() {
  return ZelBuildExplicitShellSurfaceTopOperImpl::GetDefaultOperatorId();
}

void ZelBuildExplicitShellSurfaceTopExt::WriteRecord(ZelNoxStream& ioStream, ZelShellOperatorRecord& ioRecord) const {
  // The count has to be in the record before Write puts it on the stream.
  ioRecord.components = _nbConnectedComponents;
  ioRecord.Write(ioStream, _cavities, true);
}

void ZelBuildExplicitShellSurfaceTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpCommon(ioOut, "ZelBuildExplicitShellSurface", "ZelBuildExplicitShellSurfaceTopExt::Dump");
}

HRESULT ZelBuildExplicitShellSurfaceTopExt::BuildVolume(const VolumeInput& iInput, VolumeOutcome& oOutcome) {
  QxScalarFieldsContext context(GetNoxLevel(iInput.config, ""));
  context.UpgradeLimitsModeFromNoxVersionning();
  ZelBuildTPMSShellSurfaceFromImplicitExpression builder(iInput.factory, _bodyToLattice, iInput.volume,
                                                         iInput.surface, iInput.topData, context);
  // The builder appends its warnings to this extension; without one it drops them.
  builder.SetOperatorExtension(this);
  // Set after construction, so the stored mode replaces the one the context brought. The builder's
  // Run can still replace it from the ForceGeometryLimitsMode environment variable.
  builder.GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  // The builder may turn an unset -1 into 1, but only in its own copy; this member keeps its
  // value.
  builder._nbConnectedComponents = _nbConnectedComponents;
  return RunBuilder(builder, iInput.progress, oOutcome);
}

// ---- loader

ZelBuildExplicitShellSurfaceTopOper* ZelLoadZelBuildExplicitShellSurface(ZelNoxStream& ioStream, void*,
                                                                          short iVersion) {
  // A record version this loader does not know is refused; the host process goes on.
  if (iVersion != 1 && iVersion != 2) {
    ZEL_DIAG_NOT_SATISFIED(iVersion == 1 || iVersion == 2);
    return nullptr;
  }
  // The flag is true for version 2, whose records carry the component count, and false for version
  // 1.
  return ZelLoadShellOperator<ZelBuildExplicitShellSurfaceTopOper>(ioStream, iVersion == 2,
                                                                    ZelCreateBuildExplicitShellSurfaceTopOper, __func__);
}
