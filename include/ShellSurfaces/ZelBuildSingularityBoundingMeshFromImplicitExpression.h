#pragma once
// The singularity builder: a closed mesh around the region where the field of one
// implicit volume is singular (the engine's singular set: tubes around the axes of its
// cylindrical transforms, ScalarFields/README.md), capped by the volume's grid box.
//
// Run renders the field that bounds the singular set on a grid over the volume's box,
// meshes it, keeps the largest component, imports and closes it; the new faces are
// journaled from the volume's shared and exclusive faces and the exclusive faces as
// deleted. It never throws: it answers 0 (result built), 1 (the field has no singular
// region, no result) or a negative status.
//
// Switches of this file, read once at load, in every build: "DumpPath" (folder of the
// dumps) and "FIX_TREE_DEPTH_TO_" (grid depth, 1..20, a warning line otherwise).
#include <string>
#include "SFEngineTypes.h"
#include "SFModelContext.h"
#include "ZelDiagnostics.h"

class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelTopData;
class ZelNoxProgressBar;

class ZelBuildSingularityBoundingMeshFromImplicitExpression {
 public:
  ZelBuildSingularityBoundingMeshFromImplicitExpression(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                        ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData);
  ~ZelBuildSingularityBoundingMeshFromImplicitExpression();

  HRESULT Run(ZelNoxProgressBar* iProgressBar);
  ZelBody* GetResult() const { return _result; }

  // Ten weights into cumulative marks (percent), in place: without iSwitches[0] the
  // first three weights are 0, else the second without iSwitches[1] and the third
  // without iSwitches[2]; the fourth is 0 without iSwitches[3]; iSwitches[4] sets the
  // ninth to 20 and iSwitches[5] the tenth to 10; mark k = 100 (w1 + .. + wk) / (w1 + ..
  // + w10).
  static void ComputeProgressSteps(double ioSteps[10], const bool iSwitches[6]);

  // The text Run renders: "I " + iBoxText + " " + iSingularityText + " $".
  static std::string FinalText(const std::string& iBoxText, const std::string& iSingularityText);

  // Test hook: reads the switches of this file again, as at load.
  static void ReloadSwitchesForTest();

  ZelGeoFactory* _factory;
  ZelBody* _body;
  ZelVolume* _volume;
  ZelGeoImplicitSurface* _implicitSurface;
  ZelBody* _result = nullptr;
  ZelTopData* _topData;
  SF::SFModelContext _modelContext;
  int _smoothingMode = 0;
  double _smoothingAmplitude = 0.0;
  int _discretizationAccuracyLevel = 2;
  int _effectiveAccuracyLevel = 2;
  double _discretizationStep = -1.0;
  double _decimationTolerance = 0.0;
  double _maxCurvature = 1.0;
  bool _enableGenusComputation = false;
  int _isoSurfaceGenus = 0;
};
