#pragma once
// Software context of the scalar-field engine: the Nox level that selects versioned
// behaviour, the semantic level that gates node kinds, and the geometry limits mode.
#include "SFEngineTypes.h"

class ZelSoftwareConfiguration;

namespace SF {

// The skeleton builder mode a skeleton run sets on its context; stored only.
enum SF2DSkeletonBuilderMode { SF2DSkeletonBuilderModeWatershed = 0 };

class SFSWContext {
 public:
  // Newest behaviour: the build's best Nox level and the latest semantic level.
  SFSWContext();
  explicit SFSWContext(SFSemanticLevel iSemanticLevel);
  // The configuration's level (the build's best level for a null configuration).
  explicit SFSWContext(const ZelSoftwareConfiguration* iConfig, SFSemanticLevel iSemanticLevel = SFSemanticLevelLatest);
  SFSWContext(short iNoxLevel, SFSemanticLevel iSemanticLevel);

  // SFSemanticSupported (2) when a node of this code may be built at the semantic level.
  SFSemanticSupportStatus IsSemanticSupported(SFNodeType iNodeType) const;
  // True when the context's Nox level reaches the named level.
  bool IsNoxVersioningLevelSupported(short iNamedLevel) const;

  SFSemanticLevel GetSemanticLevel() const { return _semanticLevel; }
  void SetSemanticLevel(SFSemanticLevel iLevel) { _semanticLevel = iLevel; }
  short GetNoxLevel() const { return _noxLevel; }
  void SetNoxLevel(short iLevel) { _noxLevel = iLevel; }
  SFGeometryLimitsMode GetLimitsMode() const { return _limitsMode; }
  void SetLimitsMode(SFGeometryLimitsMode iMode) { _limitsMode = iMode; }

  // Geometry creation option carried for the context's users (default 2).
  void SetGeometryOptions(SFGeometryOptions iOptions) { _geometryOptions = iOptions; }
  SFGeometryOptions GetGeometryOptions() const { return _geometryOptions; }

  void Set2DSkeletonMode(int iMode) { _skeletonMode = iMode; }
  int Get2DSkeletonMode() const { return _skeletonMode; }

  bool operator==(const SFSWContext&) const = default;

 private:
  short _noxLevel;
  SFSemanticLevel _semanticLevel;
  SFGeometryLimitsMode _limitsMode = SFGeometryLimitsModeDefault;
  int _skeletonMode = SF2DSkeletonBuilderModeWatershed;
  SFGeometryOptions _geometryOptions = SFGeometryOptionsDefault;
};

}  // namespace SF
