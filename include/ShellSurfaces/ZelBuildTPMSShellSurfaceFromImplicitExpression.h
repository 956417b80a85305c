#pragma once
// The TPMS shell builder: the explicit shell surface of the periodic surface of one
// implicit volume, split by the volume.
//
// Run renders the volume's field (its expression, or a gyroid of the volume's
// characteristic length when the expression is empty) on a grid over the volume's box,
// meshes the zero set, decimates it on request, keeps connected components, imports them
// as an open face body with bounding edges, journals the new faces (from the volume's
// shared and exclusive faces) and edges, checks the journal and cuts the shell by the
// volume. Most failures are raised as ZelTopOpIntError ("CONCAT_ERROR_ID(<n>)",
// catalogue "QxScalarFieldsOperators"), stored in _pendingError first; the others are
// returned as codes (see Run).
//
// Switches of this file, read once at load: "DumpPath" (folder of the dumps),
// "FIX_TREE_DEPTH_TO_" (older levels: grid depth, 1..20, a warning line otherwise) and
// "MaxNumberOfAllowedNeighborVolumes" (positive: the volume may touch one other volume)
// in every build; "SF_DECIMATE_ISOSURFACE" (any text: decimate at the level's sag) and
// "BuildTPMSShellSurfaceConnectedComponentCount" (positive: components kept) only when
// debugging is available. "ForceGeometryLimitsMode" is read on first use.
#include <memory>
#include <string>
#include "SFContextedObject.h"
#include "SFDagNode.h"
#include "SFEngineTypes.h"
#include "SFModelContext.h"
#include "ZelDiagnostics.h"
#include "ZelMathBox.h"

class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelTopData;
class ZelError;
class ZelNoxProgressBar;
class ZelBuildExplicitShellSurfaceTopExt;
class ZelShellBuilderRun;

class ZelBuildTPMSShellSurfaceFromImplicitExpression : public SF::SFContextedObject {
 public:
  ZelBuildTPMSShellSurfaceFromImplicitExpression(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                 ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                 const SF::SFSWContext& iContext);
  ~ZelBuildTPMSShellSurfaceFromImplicitExpression() override;

  // 0 with the result built; E_FAIL (no error raised) when the import gave no body, there
  // is no journal checker or the journal check failed, and for the preparation's failed
  // conversions; a raised ZelTopOpIntError otherwise. Every body the run made but the
  // result leaves the factory, on every exit.
  HRESULT Run(ZelNoxProgressBar* iProgressBar);
  ZelBody* GetResult() const { return _result; }
  void SetOperatorExtension(ZelBuildExplicitShellSurfaceTopExt* iExtension) { _operatorExtension = iExtension; }
  // Appends the warning iId to the operator when its warning mode is 701.
  void AddWarning(const char* iId);
  // The voxel step and accuracy level for the volume box (parses the surface's text into
  // oField). Some failures are raised instead of returned.
  virtual HRESULT ComputeAppropriateVoxelSize(const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oField);
  // The part of iBodyToSplit inside iCuttingBody, as a new body in oResultBody (null
  // first). E_INVALIDARG for a missing input, a negative code on failure (oResultBody
  // then null and nothing left in the factory).
  HRESULT SplitShellSurfaceByCavity(ZelBody* iBodyToSplit, ZelBody* iCuttingBody, ZelBody*& oResultBody);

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
  int _nbConnectedComponents = -1;
  ZelBuildExplicitShellSurfaceTopExt* _operatorExtension = nullptr;
  ZelError* _pendingError = nullptr;

 private:
  HRESULT RunStages(ZelShellBuilderRun& ioRun);
  [[noreturn]] void Raise(const char* iId, int iLine);
  // Raises the run's error when it names one, else returns iCode.
  HRESULT Check(ZelShellBuilderRun& ioRun, HRESULT iCode, int iLine);
};
