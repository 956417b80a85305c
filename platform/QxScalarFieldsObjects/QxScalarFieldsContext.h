#pragma once
// The scalar-field context an operator works under, made from its configuration's Nox
// level. Every Nox level maps to the latest semantic level (all node kinds may be
// built); the level itself selects the versioned behaviour through
// IsNoxVersioningLevelSupported. The geometry limits mode stays writable.
#include "SFSWContext.h"

class ZelSoftwareConfiguration;

class QxScalarFieldsContext : public SF::SFSWContext {
 public:
  // The build's best level.
  QxScalarFieldsContext();
  // The level as given (a null configuration's -1 supports no named level).
  explicit QxScalarFieldsContext(short iNoxLevel);
  // The configuration's level (the build's best level for a null configuration).
  explicit QxScalarFieldsContext(ZelSoftwareConfiguration* iConfig);
  // A copy of the context: Nox level, semantic level, limits mode, geometry options.
  explicit QxScalarFieldsContext(const SF::SFSWContext& iContext);
  // The configuration the context works for (borrowed); its level becomes the context's.
  // A null configuration keeps the level.
  void SetSWConfig(ZelSoftwareConfiguration* iConfig);
  ZelSoftwareConfiguration* GetSWConfig() const { return _config; }
  // An undefined limits mode becomes the default mode once the level has parameter
  // limits; any mode set stays.
  void UpgradeLimitsModeFromNoxVersionning();

 private:
  ZelSoftwareConfiguration* _config = nullptr;
};
