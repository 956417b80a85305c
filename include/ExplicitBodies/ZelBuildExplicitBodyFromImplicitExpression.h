#pragma once
// Abstract converter of one implicit volume into a closed explicit body.
//
// The run renders the volume's full expression on a voxel grid, meshes its zero
// iso-surface, decimates it, keeps the wanted connected components, imports them as a
// closed body, cuts it by the volume's cavity (clean-cut mode 1), puts it back among the
// neighbour volumes and makes it compatible with the disconnected volumes. The stages
// that depend on the kind of grid are pure here; the semi-sparse-grid and tree-based
// converters supply them.
//
// One converter serves one volume and one Run. Every pointer given to the constructor is
// borrowed. The result body is made in the factory and is never removed by the
// converter: the caller takes it with GetResult and owns it. The temporary bodies the
// run makes (partition bodies, intermediate bodies) are removed from the factory before
// Run returns or throws.
//
// Errors: a stage that meets an error with an id stores it in _pendingError (a
// ZelTopOpIntError / ZelTopOpInError, catalogue "QxScalarFieldsOperators") and either
// returns a failure code or throws it (ZelError::Throw). Run throws a pending error after
// the partition, graph and iso-surface stages; the thrown error belongs to the catcher
// (the converter lets go of it before throwing). An error still held by the converter
// when it is destroyed is flushed.
//
// Status codes: 0 success; negative HRESULT-style failures (E_FAIL 0x80004005,
// E_INVALIDARG 0x80070057, E_OUTOFMEMORY 0x8007000E, E_UNEXPECTED 0x8000FFFF).
#include <memory>
#include <string>
#include <vector>

#include "ExportedByQxScalarFieldsOperators.h"
#include "NoxSharedPtr.h"
#include "SFContextedObject.h"
#include "SFDagNode.h"
#include "SFEngineTypes.h"
#include "SFModelContext.h"
#include "SFSWContext.h"
#include "ScalarGrid.h"
#include "ZelImplicitBuildOperatorsSettings.h"
#include "ZelLists.h"
#include "ZelMathBox.h"
#include "ZelVRepType.h"

class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelTopData;
class ZelNoxJournalList;
class ZelNoxProgressBar;
class ZelImplicitResolver;
class ZelImplicitOperTopExt;
class ZelError;
class ZelSoftwareConfiguration;
class ZelTolerance;
class ZelIPolyMesh;
class ZelPolyBody;
class ZelPQxPolyBodyImporter;
namespace lattice::helpers {
class DebugChrono;
}

class ExportedByQxScalarFieldsOperators ZelBuildExplicitBodyFromImplicitExpression : public SF::SFContextedObject {
 public:
  // Stores the four borrowed pointers and the top data; every field takes its initial
  // value (accuracy levels 2, step -1.0, no decimation, one connected component, default
  // settings). The context is copied (the operator passes its QxScalarFieldsContext).
  ZelBuildExplicitBodyFromImplicitExpression(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                             ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                             const SF::SFSWContext& iContext);
  ZelBuildExplicitBodyFromImplicitExpression(const ZelBuildExplicitBodyFromImplicitExpression&) = delete;
  ZelBuildExplicitBodyFromImplicitExpression& operator=(const ZelBuildExplicitBodyFromImplicitExpression&) = delete;

  // Deletes the local top data and the local journal when they were not handed on, and
  // flushes a pending error that nobody took. The result stays in the factory.
  virtual ~ZelBuildExplicitBodyFromImplicitExpression();

  // The whole conversion (progress bar may be null; its answers are not looked at).
  // Returns 0 with GetResult set, or the first negative stage code (no result). Throws
  // the pending ZelError after the partition, graph and iso-surface stages.
  virtual long Run(ZelNoxProgressBar* iProgressBar);

  // Box of the volume, characteristic length L (_halfCharacteristicLength = L / 2),
  // voxel step through ComputeAppropriateVoxelSize, inflated box and _scalarGrid.
  // oSurfaceDag receives the graph of the volume's own expression.
  virtual long InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                              std::shared_ptr<SF::SFDagNode>& oSurfaceDag) = 0;
  // Partition of the input body around the volume: the cavity body (a body made of the
  // volume itself), the body of the neighbour volumes (null when none) and the
  // disconnected body (may be null). All three are new temporary bodies of the factory
  // that Run removes. Fills _stitchingFaces and _openFaces.
  virtual long BuildVolumePartitionGeometryStructures(ZelBody*& oCavityBody, ZelBody*& oNeighboursBody,
                                                      ZelBody*& oDisconnectedBody) = 0;
  // Whether a stitching-face or open-face structure exists.
  virtual bool HasFaceListStructures() = 0;
  // Parses the full expression with the resolver and binds the face-group sources.
  virtual long BuildDAGWithReferences(ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression,
                                      std::shared_ptr<SF::SFDagNode> iSurfaceDag, const ZelMathBox& iBox,
                                      std::shared_ptr<SF::SFDagNode>& oDag) = 0;
  // Drops the structures of BuildVolumePartitionGeometryStructures.
  virtual void ReleaseGeometryStructures() = 0;
  // Renders the graph on _scalarGrid; may store and throw an error.
  virtual long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag, bool iHasFaceListStructures) = 0;
  // Meshes ioGrid at iIsoValue into oMesh (decimated when iDecimationTolerance > 0).
  virtual long MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance,
                                  double iIsoValue, SF::ScalarGrid& ioGrid, ZelIPolyMesh& oMesh,
                                  double iDecimationTolerance) = 0;

  // Full expression text of the volume (bounding, cavity, open-face, blend and
  // ghost-face terms). oFullExpression is written on success only.
  virtual long BuildFullDAGExpression(std::string& oFullExpression, double iCharacteristicLength);
  // Resets the effective level and the step; makes the local journal (only when the
  // caller's top data has one) and the local top data. E_FAIL without configuration,
  // E_OUTOFMEMORY when the local top data cannot be made.
  virtual long InitInternalData();
  // Renders, meshes, decimates, keeps the wanted components, imports, heals and closes.
  // oClosedBody is a new body of the factory (the caller removes it). Throws
  // "CONCAT_ERROR_ID(9310)" (meshing) and "CONCAT_ERROR_ID(9314)" (healing).
  virtual long BuildClosedLargestConnectedBodyFromGrid(ZelNoxProgressBar* iProgressBar,
                                                       std::shared_ptr<SF::SFDagNode>& ioDag,
                                                       bool iHasFaceListStructures, ZelBody*& oClosedBody);
  // Relimits iBodyToCut by iCuttingBody; oResult (null first) is a new body. Both inputs
  // stay in the factory.
  virtual long CutByCavity(ZelBody* iBodyToCut, ZelBody* iCuttingBody, ZelBody*& oResult);
  // Puts iBody back into the body of the neighbour volumes; with no neighbours body
  // oResult is iBody itself. A consumed iBody is removed from the factory.
  virtual long BuildResultInsideLump(ZelBody* iNeighboursBody, ZelBody* iBody, ZelBody*& oResult);
  // Makes iBody compatible with the disconnected body and fills
  // _remainingVolumesInResult; with no disconnected body oResult is iBody itself.
  virtual long ReassociateDisconnectedBody(ZelBody* iDisconnectedBody, ZelBody* iBody, ZelBody*& oResult);
  // Thickness (older levels: offset) carried by the graph, capped at newer levels for
  // lattices by twice their smallest bar radius.
  virtual long GetThicknessValue(const ZelMathBox& iBox, const std::shared_ptr<SF::SFDagNode>& iDag,
                                 double& ioThickness);
  // Parses the volume's expression into oDag, sets _discretizationStep,
  // _effectiveAccuracyLevel and, under "SF_DECIMATE_ISOSURFACE", _decimationTolerance.
  virtual long ComputeAppropriateVoxelSize(const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDag);
  // Decimates ioMesh in place with _decimationTolerance; 1 when there is nothing to do.
  virtual long DecimateIsoSurface(ZelIPolyMesh* ioMesh, double iVoxelStep);
  // Reports in _localJournal the cells the importer made from the polyhedral body as
  // created from the stitching and open faces, and the open faces as deleted (unless in
  // clean-cut mode 1). Does nothing without local journal, body or importer.
  virtual void UpdateJournal(ZelPolyBody* iPolyBody, ZelPQxPolyBodyImporter* iImporter);

  // Warning diagnoses for the owning extension (kept only in its warning mode 701).
  void AppendWarnings(const std::vector<const char*>& iWarningIds);
  void AppendWarning(const char* iWarningId);

  ZelBody* GetResult() const { return _result; }
  SF::SFModelContext& GetModelContext() { return _modelContext; }
  void SetModelContext(const SF::SFModelContext& iContext) { _modelContext = iContext; }
  void SetOperatorExtension(ZelImplicitOperTopExt* iExtension) { _operatorExtension = iExtension; }

  // Removes ioBody (when set) from its container with its dependents; ioBody becomes
  // null in every case.
  static void GetRidOfIntermediaryBodyPH(ZelBody*& ioBody);

  // Switches (read only when debugging is available, range-checked): at load
  // "SF_DECIMATE_ISOSURFACE", "BuildExplicitBodyFromImplicitExpressionDumpPath",
  // "FIX_TREE_DEPTH_TO_", "GhostFacesMode" (0..1), "Progressive_SF_CPT"; at the first Run
  // "ForceGeometryLimitsMode" (1..2), "ForceCleanCutMode" (0..1), "ForceContactBlendMode"
  // (0..2). Test hook: reads them all again from the environment.
  static void ReloadSwitchesForTest();

  // Parameters copied in by the operator.
  ZelImplicitBuildOperatorsSettings& GetSettings() { return _settings; }
  const ZelImplicitBuildOperatorsSettings& GetSettings() const { return _settings; }
  void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) { _smoothingMode = iMode; }
  void SetSmoothingAmplitude(double iAmplitude) { _smoothingAmplitude = iAmplitude; }
  void SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) { _requestedAccuracyLevel = iLevel; }
  void SetEffectiveAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) { _effectiveAccuracyLevel = iLevel; }
  void SetDecimationTolerance(double iTolerance) { _decimationTolerance = iTolerance; }
  void SetNbConnectedComponents(int iCount) { _nbConnectedComponents = iCount; }
  void SetEnableGenusComputation(bool iEnable) { _enableGenusComputation = iEnable; }
  void SetRemainingVolumes(const ZelListPtrZelVolume& iVolumes) { _remainingVolumes = iVolumes; }
  // The limits mode of the converter's own context.
  void SetLimitsMode(SF::SFGeometryLimitsMode iMode) { GetContext().SetLimitsMode(iMode); }

  // Outputs read back by the operator.
  SF::ZelQxSFDiscretizationAccuracyLevel GetRequestedAccuracyLevel() const { return _requestedAccuracyLevel; }
  SF::ZelQxSFDiscretizationAccuracyLevel GetEffectiveAccuracyLevel() const { return _effectiveAccuracyLevel; }
  double GetDiscretizationStep() const { return _discretizationStep; }
  double GetDecimationTolerance() const { return _decimationTolerance; }
  int GetIsoSurfaceGenus() const { return _isoSurfaceGenus; }
  int GetNbConnectedComponents() const { return _nbConnectedComponents; }
  bool GetEnableGenusComputation() const { return _enableGenusComputation; }
  const ZelListPtrZelVolume& GetRemainingVolumesInResult() const { return _remainingVolumesInResult; }
  // The error a stage stored and Run did not throw (or null); TakePendingError hands it
  // over (the caller then owns it) and leaves none.
  ZelError* GetPendingError() const { return _pendingError; }
  ZelError* TakePendingError() {
    ZelError* error = _pendingError;
    _pendingError = nullptr;
    return error;
  }

 protected:
  // Throws _pendingError (when set) from iFile:iLine, after letting go of it. Stages
  // that store an error and throw it use this, so that the catcher alone owns it.
  void ThrowPendingErrorIfAny(const char* iFile, int iLine);
  // The steps of Run.
  long RunStages(ZelNoxProgressBar* iProgressBar);
  // The steps of BuildClosedLargestConnectedBodyFromGrid: the raw iso-surface of the grid
  // (or of the graph, progressively), the components kept of it, their genus, and the
  // closed body imported from them (closed by the close operator, or healed).
  long MeshIsoSurface(std::shared_ptr<SF::SFDagNode>& ioDag, ZelSoftwareConfiguration& iConfig,
                      const ZelTolerance& iTolerance, ZelIPolyMesh& ioMesh);
  long KeepComponents(ZelPolyBody& iRawBody, ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                      nox::SharedPtr<ZelPolyBody>& oComponent);
  void ComputeGenus(ZelPolyBody& iComponent);
  long ImportClosedBody(ZelNoxProgressBar* iProgressBar, lattice::helpers::DebugChrono& ioChrono,
                        ZelPolyBody& iRawBody,
                        nox::SharedPtr<ZelPolyBody>& ioComponent, ZelSoftwareConfiguration& iConfig,
                        const ZelTolerance& iTolerance, ZelBody*& oOutput);
  long CloseImportedBody(ZelBody* iImported, ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                         ZelBody*& oOutput);
  long HealIntoClosedBody(ZelPolyBody& iRawBody, nox::SharedPtr<ZelPolyBody>& ioComponent,
                          ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance, ZelBody*& ioImported,
                          ZelBody*& ioOutput);

  ZelGeoFactory* _factory = nullptr;
  ZelBody* _inputBody = nullptr;
  ZelVolume* _volume = nullptr;
  ZelListPtrZelFace _stitchingFaces;
  ZelListPtrZelFace _openFaces;
  ZelGeoImplicitSurface* _implicitSurface = nullptr;
  ZelBody* _result = nullptr;
  ZelTopData* _topData = nullptr;
  ZelNoxJournalList* _localJournal = nullptr;
  ZelTopData* _localTopDataWithJournal = nullptr;
  std::shared_ptr<SF::ScalarGrid> _scalarGrid;
  SF::ScalarGrid _referenceGrid;
  SF::SFModelContext _modelContext;
  std::shared_ptr<ZelImplicitResolver> _resourceResolver;
  ZelVRepType::SmoothingMode _smoothingMode = ZelVRepType::NONE;
  double _smoothingAmplitude = 0.0;
  SF::ZelQxSFDiscretizationAccuracyLevel _requestedAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel2;
  SF::ZelQxSFDiscretizationAccuracyLevel _effectiveAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel2;
  double _discretizationStep = -1.0;
  double _decimationTolerance = 0.0;
  bool _enableGenusComputation = false;
  int _isoSurfaceGenus = 0;
  int _nbConnectedComponents = 1;
  ZelImplicitBuildOperatorsSettings _settings;
  ZelListPtrZelVolume _remainingVolumes;
  ZelListPtrZelVolume _remainingVolumesInResult;
  double _isoValue = 0.0;
  double _halfCharacteristicLength = 0.0;
  ZelImplicitOperTopExt* _operatorExtension = nullptr;
  ZelError* _pendingError = nullptr;
  // Input faces reported deleted by UpdateJournal.
  ZelListPtrZelINoxObject _deletedFaces;
};
