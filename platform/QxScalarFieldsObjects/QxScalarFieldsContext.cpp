#include "QxScalarFieldsContext.h"
#include "ZelNoxLevels.h"
#include "ZelSoftwareConfiguration.h"

QxScalarFieldsContext::QxScalarFieldsContext() : SF::SFSWContext() {}

QxScalarFieldsContext::QxScalarFieldsContext(short iNoxLevel)
    : SF::SFSWContext(iNoxLevel, SF::SFSemanticLevelLatest) {}

QxScalarFieldsContext::QxScalarFieldsContext(ZelSoftwareConfiguration* iConfig)
    : SF::SFSWContext(iConfig, SF::SFSemanticLevelLatest), _config(iConfig) {}

QxScalarFieldsContext::QxScalarFieldsContext(const SF::SFSWContext& iContext) : SF::SFSWContext(iContext) {}

void QxScalarFieldsContext::SetSWConfig(ZelSoftwareConfiguration* iConfig) {
  _config = iConfig;
  if (iConfig) SetNoxLevel(::GetNoxLevel(iConfig, "QxScalarFieldsContext"));
}

void QxScalarFieldsContext::UpgradeLimitsModeFromNoxVersionning() {
  if (GetLimitsMode() == SF::SFGeometryLimitsModeUndefined &&
      IsNoxVersioningLevelSupported(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits))
    SetLimitsMode(SF::SFGeometryLimitsModeDefault);
}
