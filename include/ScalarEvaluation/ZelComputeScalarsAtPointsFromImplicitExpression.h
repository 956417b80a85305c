#pragma once
// Abstract scalar evaluator of one implicit volume: it runs the implicit-to-explicit
// converter's stages up to the expression graph (partition, box and grid, full
// expression, graph with references) and then evaluates the graph at the points held
// by its owning ZelComputeScalarsAtPointsExt, writing one value per point into the
// extension's buffer. It has the converter's members and virtual layout; the grid and
// geometry stages are pure and supplied by the concrete evaluators (semi-sparse grids,
// bounding-volume trees). One evaluator serves one Run.
//
// Errors: a stage that meets an error with an id stores it in _pendingError; Run throws
// it (as ZelError*, the catcher owns it) at its checks after the partition, graph and
// scalar stages. Otherwise Run returns the first negative code, or the scalar stage's
// code (0 or positive) on success.
#include <memory>
#include <string>
#include <vector>

#include "ExportedByQxScalarFieldsOperators.h"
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
class ZelFace;
class ZelGeoImplicitSurface;
class ZelTopData;
class ZelNoxJournalList;
class ZelImplicitResolver;
class ZelComputeScalarsAtPointsExt;
class ZelError;
class ZelNoxProgressBar;
class ZelSoftwareConfiguration;
class ZelTolerance;
class ZelIPolyMesh;
class ZelPolyBody;
class ZelPQxPolyBodyImporter;

class ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsFromImplicitExpression : public SF::SFContextedObject {
 public:
  // All pointers borrowed. Sets the platform's process-wide flag
  // SF::PolyBodyHelpersGrid::noxvar_FIX_SSVG_SDF_COMP_2025_06_25 when the context
  // supports ZelNoxVersionLevel_FIX_SSVG_SDF_COMP_2025_06_25.
  ZelComputeScalarsAtPointsFromImplicitExpression(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                  ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                  const SF::SFSWContext& iContext);
  ZelComputeScalarsAtPointsFromImplicitExpression(const ZelComputeScalarsAtPointsFromImplicitExpression&) = delete;
  ZelComputeScalarsAtPointsFromImplicitExpression& operator=(const ZelComputeScalarsAtPointsFromImplicitExpression&) =
      delete;
  // Deletes the local top data and releases the local journal when a run did not hand
  // them over; never deletes the extension, the pending error or the inputs.
  ~ZelComputeScalarsAtPointsFromImplicitExpression() override;

  // The evaluation: partition, box and grid, full expression, graph, then the values at
  // the extension's points. iProgressBar may be null. The extension must be set and its
  // buffer accepted for its current points; without them the run fails with E_POINTER
  // (0x80004003) before evaluating. Returns the scalar stage's code (>= 0) or a
  // negative code; throws a pending ZelError* at its checks.
  virtual long Run(ZelNoxProgressBar* iProgressBar);

  // Box of the volume, its characteristic length, the voxel step (through
  // ComputeAppropriateVoxelSize), _scalarGrid, and the graph of the surface expression.
  virtual long InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                              std::shared_ptr<SF::SFDagNode>& oGraph) = 0;
  // Partition of the body around the volume: the cavity body, the neighbour body and
  // the disconnected body (each may stay null; temporaries of the factory that Run
  // removes); fills _stitchingFaces and _openFaces.
  virtual long BuildVolumePartitionGeometryStructures(ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                                      ZelBody*& oDisconnectedBody) = 0;
  virtual bool HasFaceListStructures() = 0;
  // Parses the full expression with the resolver, binds the face-group sources, sets
  // _modelContext (and, in progressive mode, _referenceGrid).
  virtual long BuildDAGWithReferences(ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression,
                                      std::shared_ptr<SF::SFDagNode> iSurfaceGraph, const ZelMathBox& iBox,
                                      std::shared_ptr<SF::SFDagNode>& oRoot) = 0;
  virtual void ReleaseGeometryStructures() = 0;
  // Never called by the evaluator's run.
  virtual long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioGraph, bool iHasFaceLists) = 0;
  // Never called by the evaluator's run.
  virtual long MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                                  SF::ScalarGrid& ioGrid, ZelIPolyMesh& oMesh, double iDecimationTolerance) = 0;
  // The full expression text of the volume (oText replaced on success); L is the
  // characteristic length of the volume's box. The implicit-box step's code (>= 0), or
  // its negative code with oText untouched.
  virtual long BuildFullDAGExpression(std::string& oText, double iCharacteristicLength);
  // Resets the effective level and the step, makes the local journal (when the top
  // data has one) and the local top data. 0, 0x80004005 without software
  // configuration, 0x8007000E when the local top data cannot be made.
  virtual long InitInternalData();
  // The scalar stage: prepares the graph on a model context made from _referenceGrid and
  // evaluates it at the extension's points into its buffer. ioGraph is kept; the
  // face-list flag is ignored and oBody is not touched. A failing evaluation stores and
  // throws "CONCAT_ERROR_ID(9310)".
  virtual long BuildClosedLargestConnectedBodyFromGrid(ZelNoxProgressBar* iProgressBar,
                                                       std::shared_ptr<SF::SFDagNode>& ioGraph, bool iHasFaceLists,
                                                       ZelBody*& oBody);
  // Never called by the evaluator's run; not available in this class (E_NOTIMPL,
  // 0x80004001, with a diagnostic line, outputs null).
  virtual long CutByCavity(ZelBody* iBodyToCut, ZelBody* iCuttingBody, ZelBody*& oBody);
  virtual long BuildResultInsideLump(ZelBody* iNeighbors, ZelBody* iBody, ZelBody*& oBody);
  virtual long ReassociateDisconnectedBody(ZelBody* iDisconnected, ZelBody* iBody, ZelBody*& oBody);
  // Thickness (offset below ZelNoxVersionLevel_ImplicitSurfacesParameterLimits) of the
  // graph measured on _modelContext (the box is not used), capped by twice the smallest
  // bar radius of its bar graphs at the capping level.
  virtual long GetThicknessValue(const ZelMathBox& iBox, const std::shared_ptr<SF::SFDagNode>& iGraph,
                                 double& ioThickness);
  // Parses the surface expression into oGraph, measures its thickness and settles
  // _discretizationStep and _effectiveAccuracyLevel through ZelCreateTPMSLimits.
  virtual long ComputeAppropriateVoxelSize(const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oGraph);
  // Never called by the evaluator's run: 1 (nothing to do) without a decimation
  // tolerance; else decimates the mesh within it (self-intersection check at twice the
  // voxel step) and returns the decimation's code.
  virtual long DecimateIsoSurface(ZelIPolyMesh* ioMesh, double iVoxelStep);
  // Never called by the evaluator's run: reports the cells the importer made from the
  // polyhedral faces as created from the stitching and open faces, and (outside clean
  // cut mode 1) the open faces deleted, in the local journal; nothing without one.
  virtual void UpdateJournal(ZelPolyBody* iPolyBody, ZelPQxPolyBodyImporter* iImporter);

  // The owning extension; must be set before Run.
  void SetOperatorExtension(ZelComputeScalarsAtPointsExt* iExtension) { _operatorExtension = iExtension; }
  SF::SFModelContext& GetModelContext() { return _modelContext; }
  void SetModelContext(const SF::SFModelContext& iContext) { _modelContext = iContext; }
  // Removes ioBody (when set) from its container with its dependents; ioBody becomes null.
  static void GetRidOfIntermediaryBodyPH(ZelBody*& ioBody);
  // Warnings are dropped in the evaluator.
  void AppendWarnings(const std::vector<const char*>& iWarningIds) {}
  void AppendWarning(const char* iWarningId) {}

  // Parameters the operator sets and reads back.
  ZelImplicitBuildOperatorsSettings& GetSettings() { return _settings; }
  void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) { _smoothingMode = iMode; }
  void SetSmoothingAmplitude(double iAmplitude) { _smoothingAmplitude = iAmplitude; }
  void SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) { _requestedAccuracyLevel = iLevel; }
  SF::ZelQxSFDiscretizationAccuracyLevel GetEffectiveAccuracyLevel() const { return _effectiveAccuracyLevel; }
  double GetDiscretizationStep() const { return _discretizationStep; }
  ZelError* GetPendingError() const { return _pendingError; }

  // Face-group keys of the full expression.
  static const std::string& CavityKey();          // "#BPH.Cavity"
  static const std::string& OpenFacesKey();       // "#BPH.OpenFaces"
  static const std::string& StitchingFacesKey();  // "#BPH.StitchingFaces"

 protected:
  ZelGeoFactory* _factory;
  ZelBody* _inputBody;
  ZelVolume* _volume;
  ZelListPtrZelFace _stitchingFaces;
  ZelListPtrZelFace _openFaces;
  ZelGeoImplicitSurface* _implicitSurface;
  ZelBody* _result = nullptr;
  ZelTopData* _topData;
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
  ZelComputeScalarsAtPointsExt* _operatorExtension = nullptr;
  ZelError* _pendingError = nullptr;
  ZelListPtrZelFace _deletedFaces;

 private:
  long RunStages(ZelNoxProgressBar* iProgressBar);
};
