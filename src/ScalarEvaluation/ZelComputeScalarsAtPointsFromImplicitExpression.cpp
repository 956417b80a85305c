/*
 * Evaluates an implicit surface expression, combined with a box and face conditions of a volume,
 * at points held by the operator extension, and writes one double per point into the extension's
 * buffer. Run wraps RunStages, which partitions the volume, sets up the box and grid, composes the
 * full text, turns it into a graph and evaluates that graph. The grid and tree based classes
 * supply the partition, grid and graph stages. Later stages rely on members set by earlier ones,
 * such as the face lists, the step and the reference grid, so the order is fixed. Failure travels
 * as a negative code or as _pendingError, which is thrown once the stage's local objects are gone.
 */
#include "ZelComputeScalarsAtPointsFromImplicitExpression.h"

#include <cmath>
#include <memory>
#include <string>

#include "DebugChrono.h"
#include "LatticeHelpers.h"
#include "NoxTkCompatCtx.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "SFTypes.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelConverterStageSupport.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelGetEnv.h"
#include "ZelImplicitResolver.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxProgressBar.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPolyBarCollapseOper.h"
#include "ZelPolyBody.h"
#include "ZelPolyDecimateOper.h"
#include "ZelTopData.h"
#include "ZelTopOpIntError.h"

namespace {

constexpr const char* kSourceFile = "ZelComputeScalarsAtPointsFromImplicitExpression";
constexpr const char* kCatalogue = "QxScalarFieldsOperators";
// The casts turn the unsigned literals into negative HRESULT values, so the "rc < 0" tests of the
// callers see them as failures.
constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80004003u);

const std::string kCavityKey = "#BPH.Cavity";
const std::string kOpenFacesKey = "#BPH.OpenFaces";
const std::string kStitchingFacesKey = "#BPH.StitchingFaces";

// Debug switches, read when the library is loaded and only when debugging is available.
std::string DebugText(const char* iName) { return ZelNoxDebugAvailable() ? ZelMathDebug::GetEnvText(iName) : ""; }
// Without debugging the default comes back unread from the environment. Callers pass -1, which
// lies outside their accepted range and so means "not forced".
int DebugIntInRange(const char* iName, int iMin, int iMax, int iDefault) {
  return ZelNoxDebugAvailable() ? ZelGetEnvIntInRange(iName, iMin, iMax, iDefault) : iDefault;
}
// Only emptiness is tested: any non-empty text lets ComputeAppropriateVoxelSize choose a
// decimation tolerance when none is set.
const std::string kDecimateIsoSurface = DebugText("SF_DECIMATE_ISOSURFACE");
const int kGhostFacesMode = DebugIntInRange("GhostFacesMode", 0, 1, -1);

// Forcing switches, read at the first run of any evaluator in the process.
struct ForcedModes {
  // Values 0 to 2 are cast to SFGeometryLimitsMode in RunStages; -1 leaves the mode of the context
  // as it is.
  int limitsMode = -1;
  int cleanCutMode = -1;
};
// The function-local static is filled once, on the first call, and the language makes that safe
// across threads. Later changes of the environment have no effect in the same process.
const ForcedModes& GetForcedModes() {
  static const ForcedModes kModes = [] {
    ForcedModes modes;
    modes.limitsMode = DebugIntInRange("ForceGeometryLimitsMode", 0, 2, -1);
    modes.cleanCutMode = DebugIntInRange("ForceCleanCutMode", 0, 1, -1);
    return modes;
  }();
  return kModes;
}

// Throws the pending error; the catcher owns it.
[[noreturn]] void ThrowPending(ZelError*& ioPending, int iLine) {
  // The member is cleared before the throw, so neither the destructor nor a later stage can flush
  // an error that the catcher now holds. iLine is the line of the caller, not of this helper.
  ZelError* error = ioPending;
  ioPending = nullptr;
  error->Throw(kSourceFile, iLine);
}

// Removes the partition's temporary bodies from their factory on every exit.
struct TemporaryBodies {
  // The three slots are filled by BuildVolumePartitionGeometryStructures through references and
  // stay null when a body is not needed. Copying is forbidden because two holders would clear the
  // same bodies twice.
  ZelBody* cavity = nullptr;
  ZelBody* neighbors = nullptr;
  ZelBody* disconnected = nullptr;
  TemporaryBodies() = default;
  TemporaryBodies(const TemporaryBodies&) = delete;
  TemporaryBodies& operator=(const TemporaryBodies&) = delete;
  ~TemporaryBodies() {
    clear(&disconnected);
    clear(&neighbors);
    clear(&cavity);
  }
};

}  // namespace

// The three accessors return references to constants of this file, so callers may hold them
// without copying while the library stays loaded.
const std::string& ZelComputeScalarsAtPointsFromImplicitExpression::CavityKey() { return kCavityKey; }
const std::string& ZelComputeScalarsAtPointsFromImplicitExpression::OpenFacesKey() { return kOpenFacesKey; }
const std::string& ZelComputeScalarsAtPointsFromImplicitExpression::StitchingFacesKey() { return kStitchingFacesKey; }

// The pointers are stored as given and the destructor deletes none of them, so the factory, body,
// volume, surface and top data must outlive the evaluator.
ZelComputeScalarsAtPointsFromImplicitExpression::ZelComputeScalarsAtPointsFromImplicitExpression(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : SF::SFContextedObject(iContext),
      _factory(iFactory),
      _inputBody(iBody),
      _volume(iVolume),
      _implicitSurface(iImplicitSurface),
      _topData(iTopData) {}

// The local top data was built on the local journal, so it is deleted before the journal is
// released. The extension and result pointers are only forgotten, not freed.
ZelComputeScalarsAtPointsFromImplicitExpression::~ZelComputeScalarsAtPointsFromImplicitExpression() {
  delete _localTopDataWithJournal;
  _localTopDataWithJournal = nullptr;
  if (_localJournal) _localJournal->Release();
  _localJournal = nullptr;
  // An error stored but never thrown is still ours.
  if (_pendingError) _pendingError->Flush();
  _pendingError = nullptr;
  _operatorExtension = nullptr;
  _result = nullptr;
}

// Resets what a previous run left behind, so that one evaluator can run again. A software
// configuration is required, since both the local journal and the local top data are built from
// it; without one the run stops with E_FAIL.
long ZelComputeScalarsAtPointsFromImplicitExpression::InitInternalData() {
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!swConfig) {
    ZelDiag::NullPtr("InitInternalData", kSourceFile, __LINE__, "swConfig");
    return E_FAIL;
  }
  // The effective level starts as the requested one and may be changed by
  // ComputeAppropriateVoxelSize, which receives it as an output.
  _effectiveAccuracyLevel = _requestedAccuracyLevel;
  // A negative step marks "not computed yet"; ComputeAppropriateVoxelSize fails unless it has
  // become positive.
  _discretizationStep = -1.0;
  if (_localJournal) _localJournal->Release();
  _localJournal = nullptr;
  // A local journal exists only if the caller keeps one. Otherwise the pointer stays null, the
  // local top data carries no journal and UpdateJournal returns at once.
  if (_topData->GetJournal()) _localJournal = new ZelNoxJournalList(swConfig, nullptr);
  delete _localTopDataWithJournal;
  _localTopDataWithJournal = new (std::nothrow) ZelTopData(swConfig, _localJournal);
  if (!_localTopDataWithJournal) {
    ZelDiag::NullPtr("InitInternalData", kSourceFile, __LINE__, "_localTopDataWithJournal");
    if (_localJournal) _localJournal->Release();
    _localJournal = nullptr;
    return E_OUTOFMEMORY;
  }
  return 0;
}

// Adds only the ownership rule for errors to RunStages. A stored error that escapes directly is
// forgotten here, or the destructor would flush an object that the caller is still handling; the
// bare throw passes on the same pointer.
long ZelComputeScalarsAtPointsFromImplicitExpression::Run(ZelNoxProgressBar* iProgressBar) {
  try {
    return RunStages(iProgressBar);
  } catch (ZelError* error) {
    // A stored error thrown by a stage belongs to the catcher from now on.
    if (error == _pendingError) _pendingError = nullptr;
    throw;
  }
}

// Runs the stages in order and stops at the first negative code or stored error. Positive codes
// count as success, and the code of the evaluation stage is the one returned.
long ZelComputeScalarsAtPointsFromImplicitExpression::RunStages(ZelNoxProgressBar* iProgressBar) {
  lattice::helpers::DebugChrono chrono("ZelComputeScalarsAtPointsFromImplicitExpression::Run",
                                       "Build temps data with ZelPQxVolumePartitionBodyToolKit");
  ZelDiag::Info("Run", kSourceFile, __LINE__,
                "Workging on volume: : " + std::to_string(_volume ? _volume->GetPersistentTag() : 0u));

  const ForcedModes& forced = GetForcedModes();
  // Forced modes go in before the first stage, because the partition, the text and the evaluation
  // all work from the same context and settings.
  if (forced.limitsMode >= 0) GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(forced.limitsMode));
  if (forced.cleanCutMode >= 0) {
    // Forcing clean cut on (1) also sets the contact blend mode to 0, while forcing it off (0)
    // leaves the blend mode untouched.
    if (forced.cleanCutMode == 1) _settings.SetContactBlendMode(0);
    _settings.SetCleanCutMode(forced.cleanCutMode);
  }

  if (iProgressBar) iProgressBar->SetProgress(0.0, 100.0);
  if (kGhostFacesMode >= 0) _settings.SetGhostFacesMode(kGhostFacesMode);

  long rc = InitInternalData();
  if (rc < 0) {
    ZelDiag::Failed("Run", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }

  // Declared before the graphs, so it is destroyed after them: the temporary bodies are still
  // there while the graphs are being torn down, on normal returns and on exceptions alike.
  TemporaryBodies bodies;
  std::shared_ptr<SF::SFDagNode> surfaceGraph;
  std::shared_ptr<SF::SFDagNode> root;
  std::string fullExpression;

  rc = BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected);
  // A stored error outranks the return code and is thrown even when rc reports success.
  if (_pendingError) ThrowPending(_pendingError, __LINE__);
  if (rc < 0) {
    ZelDiag::Failed("Run", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }

  chrono.StackAndReset("Voxel size and expression stuff");
  const int stitchingCount = _stitchingFaces.Size();
  const int openCount = _openFaces.Size();
  ZelMathBox box;
  double characteristicLength = 0.0;
  rc = InitBoxAndGrid(box, characteristicLength, surfaceGraph);
  if (rc < 0) {
    ZelDiag::Failed("Run", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }
  // Must follow InitBoxAndGrid: the text takes in the characteristic length returned there and the
  // discretization step.
  rc = BuildFullDAGExpression(fullExpression, characteristicLength);
  if (rc < 0) {
    ZelDiag::Failed("Run", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }

  chrono.StackAndReset("Resolver, SFDag building");
  // Read now and kept, because ReleaseGeometryStructures drops the structures this answer depends
  // on before the evaluation starts.
  const bool hasFaceLists = HasFaceListStructures();
  // Weights are relative shares of the progress bar. Without face structures the graph counts 7;
  // with them 14, or 21 when both stitching and open faces exist, or 51 when the text refers to
  // "#BG.".
  double weightGraph = 7.0;
  if (hasFaceLists) {
    if (fullExpression.find("#BG.") != std::string::npos)
      weightGraph = 51.0;
    else
      weightGraph = (stitchingCount > 0 && openCount > 0) ? 21.0 : 14.0;
  }
  const double weightLump = (bodies.neighbors && openCount > 0) ? 20.0 : 0.0;
  const double weightDisconnected = bodies.disconnected ? 10.0 : 0.0;
  // With both kinds of faces, neighbors and no disconnected body the total is 21 + 32 + 20 = 73,
  // so the graph ends at about 28.8 and the evaluation at about 72.6. With no faces and no extra
  // bodies the total is 39, giving about 17.9 and 100.
  const double total = weightGraph + 32.0 + weightLump + weightDisconnected;
  const double m1 = 100.0 * weightGraph / total;
  const double m2 = 100.0 * (weightGraph + 32.0) / total;

  {
    std::unique_ptr<ZelNoxProgressBar> child;
    if (iProgressBar) child = std::make_unique<ZelNoxProgressBar>(iProgressBar, 0.0, m1);
    NoxTkCompatCtx scope;
    // Errors are caught here rather than left to Run, so that the geometry structures are released
    // and the child bar and scope are closed before the error is thrown again below.
    try {
      rc = BuildDAGWithReferences(child.get(), fullExpression, surfaceGraph, box, root);
    } catch (ZelError* error) {
      // The first error wins. A second, different one is flushed, but the stored pointer itself
      // must not be, since it is thrown after the block.
      if (!_pendingError)
        _pendingError = error;
      else if (error != _pendingError)
        error->Flush();
      rc = E_FAIL;
    }
    ReleaseGeometryStructures();
  }
  if (_pendingError) ThrowPending(_pendingError, __LINE__);
  if (rc < 0) {
    ZelDiag::Failed("Run", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }

  if (iProgressBar) iProgressBar->SetProgress(m1, 100.0);
  chrono.StackAndReset("BuildLargestConnectedBodyFromGrid");
  {
    std::unique_ptr<ZelNoxProgressBar> child;
    if (iProgressBar) child = std::make_unique<ZelNoxProgressBar>(iProgressBar, m1, m2);
    NoxTkCompatCtx scope;
    // The evaluation writes its values into the extension's buffer, so this slot only satisfies
    // the signature and stays null.
    ZelBody* noBody = nullptr;
    try {
      rc = BuildClosedLargestConnectedBodyFromGrid(child.get(), root, hasFaceLists, noBody);
    } catch (ZelError* error) {
      if (!_pendingError)
        _pendingError = error;
      else if (error != _pendingError)
        error->Flush();
      rc = E_FAIL;
    }
  }
  if (_pendingError) ThrowPending(_pendingError, __LINE__);
  if (rc < 0) {
    ZelDiag::Failed("Run", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }

  if (iProgressBar) iProgressBar->SetProgress(m2, 100.0);
  ZelNoxJournalList* callerJournal = _topData ? _topData->GetJournal() : nullptr;
  // Once inserted, the local journal is dropped without a Release, so the destructor and the next
  // InitInternalData leave it alone. On an earlier failure it is never inserted and the caller's
  // journal gets nothing from this run.
  if (callerJournal && _localJournal) {
    callerJournal->InsertJournal(_localJournal);
    callerJournal->Tass();
    _localJournal = nullptr;
  }
  delete _localTopDataWithJournal;
  _localTopDataWithJournal = nullptr;
  if (iProgressBar) iProgressBar->SetProgress(100.0, 100.0);
  return rc;
}

// Makes the graph ready and computes the scalars at the extension's points; no body is built.
// Missing factory, configuration or graph gives E_FAIL, and a missing extension or array gives the
// null pointer code.
long ZelComputeScalarsAtPointsFromImplicitExpression::BuildClosedLargestConnectedBodyFromGrid(
    ZelNoxProgressBar* iProgressBar, std::shared_ptr<SF::SFDagNode>& ioGraph, bool /*iHasFaceLists*/,
    ZelBody*& /*oBody*/) {
  const QxScalarFieldsContext context(GetContext());
  lattice::helpers::DebugChrono chrono(
      "ZelComputeScalarsAtPointsFromImplicitExpression::BuildClosedLargestConnectedBodyFromGrid",
      "SFDagEvaluator::Render");
  if (!_factory) {
    ZelDiag::NullPtr("BuildClosedLargestConnectedBodyFromGrid", kSourceFile, __LINE__, "_factory");
    return E_FAIL;
  }
  const ZelTolerance& tolerance = _factory->GetTolerance();
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!swConfig) return E_FAIL;
  if (!ioGraph) {
    ZelDiag::NullPtr("BuildClosedLargestConnectedBodyFromGrid", kSourceFile, __LINE__, "ioGraph");
    return E_FAIL;
  }

  // The model context covers the box of the reference grid. A grid without a frame has no step to
  // offer, so -1.0 is passed instead.
  SF::SFModelContext modelContext(SF::PolyBodyHelpers::BoxFromGrid(_referenceGrid),
                                  _referenceGrid.HasFrame() ? _referenceGrid.GetStep() : -1.0, context);
  // Deferred resources of the graph resolve with the resolver the graph was built with.
  modelContext.SetResolver(_modelContext.GetResolver());
  // The platform has no singularity-bounding field: the graph is made ready as it is.
  HRESULT hr = ioGraph->GetReady(modelContext);
  if (hr < 0) {
    ZelDiag::Failed("BuildClosedLargestConnectedBodyFromGrid", kSourceFile, __LINE__, hr);
    return hr;
  }

  // The buffer must be the one accepted for the current points: an extension that
  // dropped it (points changed after the buffer) gives no buffer here.
  if (!_operatorExtension) {
    ZelDiag::NullPtr("BuildClosedLargestConnectedBodyFromGrid", kSourceFile, __LINE__, "_operatorExtension");
    return kNullPointer;
  }
  const int count = _operatorExtension->GetPointCount();
  const double* points = _operatorExtension->GetPoints();
  double* scalars = _operatorExtension->GetScalars();
  // Null arrays are accepted only for zero points; the computation is then still called, with a
  // byte size of 0.
  if (count > 0 && (!points || !scalars)) {
    ZelDiag::NotSatisfied("BuildClosedLargestConnectedBodyFromGrid", kSourceFile, __LINE__,
                          "points && scalars");
    return kNullPointer;
  }
  // The count is widened to size_t before the multiplication, so a large count cannot overflow
  // int. For example, 1000 points give 8000 bytes.
  const size_t byteSize = count > 0 ? static_cast<size_t>(count) * sizeof(double) : 0;
  hr = SF::PolyBodyHelpers::ComputeScalarsFromDAG(swConfig, tolerance, _referenceGrid, context, ioGraph, count,
                                                  points, byteSize, scalars);
  if (hr < 0) {
    ZelDiag::Failed("BuildClosedLargestConnectedBodyFromGrid", kSourceFile, __LINE__, hr);
    // An older error is flushed before its pointer is overwritten. The new one is stored and
    // thrown at once; the catch in RunStages recognizes the same pointer, keeps it, and
    // ThrowPending throws it again after the block.
    if (_pendingError) _pendingError->Flush();
    _pendingError = new ZelTopOpIntError("CONCAT_ERROR_ID(9310)", kCatalogue);
    _pendingError->Throw(kSourceFile, __LINE__);
  }
  if (iProgressBar) {
    iProgressBar->SetProgress(31.0, 100.0);
    iProgressBar->SetProgress(99.8, 100.0);
    iProgressBar->SetProgress(100.0, 100.0);
  }
  return hr;
}

// Collects the inputs and leaves the composition to ZelConverterStages. _discretizationStep, the
// face lists and, in clean-cut mode, _scalarGrid must already be set.
long ZelComputeScalarsAtPointsFromImplicitExpression::BuildFullDAGExpression(std::string& oText,
                                                                            double iCharacteristicLength) {
  const double L = iCharacteristicLength;
  const bool cleanCut = _settings.GetCleanCutMode() == ZelImplicitBuildOperatorsSettings::CleanCutOn;
  const int ghostFaces = _settings.GetGhostFacesMode();

  // 1. Implicit box text: the grid's in clean-cut mode, else the volume's bounding box.
  std::string boxText;
  HRESULT boxCode = S_OK;
  if (cleanCut) {
    // A missing grid or volume is turned into E_INVALIDARG, so the text is never composed with an
    // empty box.
    boxCode = _scalarGrid ? SF::PolyBodyHelpers::ImplicitBoxFromGrid(*_scalarGrid, boxText) : E_INVALIDARG;
    if (boxCode < 0) {
      ZelDiag::Failed("BuildFullDAGExpression", kSourceFile, 545, boxCode);
      return boxCode;
    }
  } else {
    boxCode = _volume ? SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(_volume->GetBoundingBox(), boxText)
                      : E_INVALIDARG;
    if (boxCode < 0) {
      ZelDiag::Failed("BuildFullDAGExpression", kSourceFile, 550, boxCode);
      return boxCode;
    }
  }

  // The converter's composition, so that the values are those of the converted field.
  ZelConverterStages::FullExpressionInputs in;
  in.surfaceText = _implicitSurface ? _implicitSurface->GetExpression().str() : std::string();
  in.boxText = boxText;
  in.characteristicLength = L;
  in.step = _discretizationStep;
  // Without a factory there is no tolerance to ask, and 1.0e-3 stands in for its resolution.
  in.ghostLength = ZelConverterStages::GhostFaceLength(_factory ? _factory->GetTolerance().GetResolution() : 1.0e-3);
  in.ghostFacesMode = ghostFaces;
  in.cleanCutMode = _settings.GetCleanCutMode();
  in.contactBlendMode = _settings.GetContactBlendMode();
  in.hasStitchingFaces = _stitchingFaces.Size() > 0;
  in.hasOpenFaces = _openFaces.Size() > 0;
  // The tree-based stages build no face-group structures in the alternative contact
  // blend: no source would answer the face groups, so the text names none.
  if (in.contactBlendMode == ZelImplicitBuildOperatorsSettings::ContactBlendAlternative && !HasFaceListStructures())
    in.hasStitchingFaces = in.hasOpenFaces = false;
  in.newBlend = GetContext().IsNoxVersioningLevelSupported(
      ZelNoxVersionLevel_BuildExpliticFromImplicitModel_UseNewBlendThickness);
  const HRESULT rc = ZelConverterStages::ComposeFullExpression(in, kSourceFile, oText);
  // When the composition succeeds the box code is returned, so a positive code from the box step
  // still reaches the caller.
  return rc < 0 ? rc : boxCode;
}

// Derives the wall thickness from the graph, then limits it by the thinnest beams of the bar
// graphs found in it. The context's version level decides both which base computation is used and
// whether the beams count.
long ZelComputeScalarsAtPointsFromImplicitExpression::GetThicknessValue(const ZelMathBox& /*iBox*/,
                                                                       const std::shared_ptr<SF::SFDagNode>& iGraph,
                                                                       double& ioThickness) {
  // A volume without text has no graph and so no wall: the thickness stays as given
  // (the voxel rule then takes the thinnest admissible wall).
  if (!iGraph) return 1;
  const SF::SFSWContext context(GetContext());
  const SF::ScalarFieldsOperatorsCommon common(context);
  HRESULT hr = context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits)
                   ? common.GetThicknessValue(_modelContext, iGraph, ioThickness)
                   : common.GetOffSetValue(_modelContext, iGraph, ioThickness);
  if (hr < 0) {
    ZelDiag::Failed("GetThicknessValue", kSourceFile, __LINE__, hr);
    return hr;
  }
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_BuildExplicitPolyBody_EnforceRecommendedMinSFGridSize)) {
    const std::vector<std::shared_ptr<SF::SFDagNode>> barGraphs = SFDagQuery(iGraph, SFIsBarGraphByTag(), 0, nullptr);
    ZelSoftwareConfiguration* _swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
    if (!_swConfig) {
      ZelDiag::NullPtr("GetThicknessValue", kSourceFile, __LINE__, "_swConfig");
      return E_FAIL;
    }
    if (!barGraphs.empty()) {
      ZelImplicitResolver resolver(_swConfig, _implicitSurface, nullptr);
      for (const std::shared_ptr<SF::SFDagNode>& node : barGraphs) {
        // The resolver hands over a raw pointer and the unique_ptr frees it on each pass, also
        // when continue skips a resource that is not a bar graph.
        std::unique_ptr<SF::ResourceToSF> source(resolver.GetBarGraphFromExpressionId(node->GetExpressionId(), nullptr));
        const auto* barGraph = dynamic_cast<const SF::BarGraphToSF*>(source.get());
        if (!barGraph || !barGraph->GetBarGraph()) continue;
        const double twiceRadius = 2.0 * common.GetMinRadius(*barGraph->GetBarGraph());
        // A lattice without beams has no finite radius and caps nothing.
        if (!std::isfinite(twiceRadius)) continue;
        // The smallest beam diameter wins, and a thickness of zero counts as unset. Starting from
        // 0 with minimum radii 1.5 and 1.0, the first graph gives 3.0 and the second lowers it to
        // 2.0; starting from 1.2, both leave it alone.
        if (ioThickness > twiceRadius)
          ioThickness = twiceRadius;
        else if (ioThickness == 0.0 && twiceRadius > 0.0)
          ioThickness = twiceRadius;
      }
    }
  }
  return hr;
}

// Builds the surface graph, takes the thickness from it and lets the TPMS limits choose the step.
// The graph goes back through oGraph so that later stages can reuse it instead of parsing the text
// again.
long ZelComputeScalarsAtPointsFromImplicitExpression::ComputeAppropriateVoxelSize(
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oGraph) {
  double thickness = 0.0;
  const std::string text = _implicitSurface ? _implicitSurface->GetExpression().str() : std::string();
  // No resolver is given, so references in the text are left unresolved at this point; the
  // deferred mode allows that.
  oGraph = SF::SFDagFromExpression::BuildFromExpression(text, nullptr, SF::ResolutionModeDeferred);
  long rc = GetThicknessValue(iBox, oGraph, thickness);
  // Only negative codes stop here. The value 1 returned for a missing graph passes, with the
  // thickness still 0.
  if (rc < 0) {
    ZelDiag::Failed("ComputeAppropriateVoxelSize", kSourceFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }
  if (!_inputBody) {
    ZelDiag::NullPtr("ComputeAppropriateVoxelSize", kSourceFile, __LINE__, "_inputBody");
    return E_FAIL;
  }
  ZelCreateTPMSLimits limits(*_inputBody, GetContext());
  limits.SetVolume(_volume);
  limits.SetThickness(thickness);
  const HRESULT limitsCode =
      limits.ComputeAppropriateVoxelSize(_requestedAccuracyLevel, _discretizationStep, _effectiveAccuracyLevel);
  // Written as a negation so that NaN is rejected together with zero and negative steps.
  if (!(_discretizationStep > 0.0)) {
    ZelDiag::NotSatisfied("ComputeAppropriateVoxelSize", kSourceFile, __LINE__, "_discretizationStep > 0");
    return E_FAIL;
  }
  if (_factory) {
    const SF::ScalarFieldsOperatorsCommon common(GetContext());
    const double sag = common.GetSagFromDiscretizationAccuracyLevel(_factory->GetTolerance(), _requestedAccuracyLevel);
    // Takes the smaller of the sag and a sixth of the step. With a step of 0.6, a sag of 0.05 is
    // kept and a sag of 0.3 is cut to 0.1.
    const double candidate = sag <= _discretizationStep / 6.0 ? sag : _discretizationStep / 6.0;
    // A tolerance that is already set is kept; only one that is practically zero is replaced, and
    // only with the debug switch on.
    if (_decimationTolerance < 1.1920928955078125e-07 && !kDecimateIsoSurface.empty()) _decimationTolerance = candidate;
  }
  return limitsCode;
}

// This and the next two methods produce bodies, which a scalar evaluation does not need. Each
// clears its output before failing, so the caller is not left with a stale pointer.
long ZelComputeScalarsAtPointsFromImplicitExpression::CutByCavity(ZelBody* /*iBodyToCut*/, ZelBody* /*iCuttingBody*/,
                                                                 ZelBody*& oBody) {
  oBody = nullptr;
  ZelDiag::Error("CutByCavity", kSourceFile, __LINE__, "not available in the scalar evaluator");
  return kNotImplemented;
}

long ZelComputeScalarsAtPointsFromImplicitExpression::BuildResultInsideLump(ZelBody* /*iNeighbors*/,
                                                                           ZelBody* /*iBody*/, ZelBody*& oBody) {
  oBody = nullptr;
  ZelDiag::Error("BuildResultInsideLump", kSourceFile, __LINE__, "not available in the scalar evaluator");
  return kNotImplemented;
}

long ZelComputeScalarsAtPointsFromImplicitExpression::ReassociateDisconnectedBody(ZelBody* /*iDisconnected*/,
                                                                                 ZelBody* /*iBody*/,
                                                                                 ZelBody*& oBody) {
  oBody = nullptr;
  ZelDiag::Error("ReassociateDisconnectedBody", kSourceFile, __LINE__, "not available in the scalar evaluator");
  return kNotImplemented;
}

// The tolerance is checked before the mesh: without a positive tolerance the result is 1, a
// success code meaning nothing was done, even for a null mesh.
long ZelComputeScalarsAtPointsFromImplicitExpression::DecimateIsoSurface(ZelIPolyMesh* ioMesh, double iVoxelStep) {
  if (!(_decimationTolerance > 0.0)) return 1;
  if (!ioMesh) {
    ZelDiag::NullPtr("DecimateIsoSurface", kSourceFile, __LINE__, "ioMesh");
    return E_INVALIDARG;
  }
  ZelPolyBarCollapseOper collapse(ioMesh);
  // The distance for the self-intersection check follows the voxel size: a step of 0.5 gives 1.0.
  collapse.SetCheckSelfIntersections(true, 2.0 * iVoxelStep);
  HRESULT hr = S_OK;
  {
    ZelPolyDecimateOper decimate(ioMesh, &collapse);
    decimate.SetDecimationType(0);
    decimate.SetStoppingCriterion(2);
    decimate.SetChordalDeviation(_decimationTolerance);
    hr = decimate.Run();
  }
  return hr;
}

// Reports each cell made from a face of the poly body as created from all stitching and open faces
// together. It has to run while the local journal is still held, before RunStages hands that to
// the caller.
void ZelComputeScalarsAtPointsFromImplicitExpression::UpdateJournal(ZelPolyBody* iPolyBody,
                                                                   ZelPQxPolyBodyImporter* iImporter) {
  if (!_localJournal || !iPolyBody || !iImporter) return;
  ZelListPtrZelINoxObject inputs;
  for (ZelFace* face : _stitchingFaces) inputs.Append(face);
  for (ZelFace* face : _openFaces) inputs.Append(face);
  for (int k = 0; k < iPolyBody->GetFaceCount(); ++k) {
    const ZelPolyFace* polyFace = iPolyBody->GetFace(k);
    if (!polyFace) continue;
    if (ZelCell* cell = iImporter->GetCellFromPolyCell(polyFace, 0)) _localJournal->ReportCreation(inputs, cell, nullptr);
  }
  // The open faces join the deletion list in both modes, but the deletion is reported only when
  // clean cut is off.
  for (ZelFace* face : _openFaces) _deletedFaces.Append(face);
  if (_settings.GetCleanCutMode() != ZelImplicitBuildOperatorsSettings::CleanCutOn)
    _localJournal->ReportDeletion(_deletedFaces, nullptr);
}

// Removes a temporary body through the factory that holds it and nulls the caller's pointer in
// either case, so a second call does nothing. A body without a factory is only diagnosed.
void ZelComputeScalarsAtPointsFromImplicitExpression::GetRidOfIntermediaryBodyPH(ZelBody*& ioBody) {
  if (!ioBody) return;
  ZelGeoFactory* container = ioBody->GetFactory();
  if (!container)
    ZelDiag::NullPtr("GetRidOfIntermediaryBodyPH", kSourceFile, __LINE__, "container");
  else
    container->Remove(ioBody, 1);
  ioBody = nullptr;
}
