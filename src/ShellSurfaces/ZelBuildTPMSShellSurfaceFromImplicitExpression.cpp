/*
 * Turns an implicit expression into a shell body cut to its volume. Run resets the outcome and
 * checks the inputs, then RunStages sizes the voxels, parses and renders the field, meshes it,
 * selects components, imports the mesh as a body, checks the journal and splits the shell by the
 * volume's body. ZelShellBuilderRun holds what the stages share, so each needs the ones before it.
 * Failures leave in two ways, as a returned code or as an error thrown by Raise, and callers must
 * be ready for both.
 */
#include "ZelBuildTPMSShellSurfaceFromImplicitExpression.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "ZelNoxProgressBar.h"
#include "NoxTkCompatCtx.h"
#include "QxScalarFieldsContext.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "SFTypes.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBody.h"
#include "ZelBuildExplicitShellSurfaceTopExt.h"
#include "ZelConverterStageSupport.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelGetEnv.h"
#include "ZelImplicitResolver.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxDiagnosis.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelPQxCreateTopCheckJournal.h"
#include "ZelPQxCreateTopRelimitBody.h"
#include "ZelPolyBodyBoundingEdgesCreator.h"
#include "ZelShellBuilderRun.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopOpIntError.h"

namespace {

// Message catalogue in which both the warnings and the thrown errors look up their ids.
constexpr const char* kCatalogue = "QxScalarFieldsOperators";
constexpr const char* kStem = "ZelBuildTPMSShellSurfaceFromImplicitExpression";
// The default field, in prefix form, for a surface with an empty expression; RunStages fills in
// each _periodicity.
constexpr const char* kGyroidTemplate =
    "+ + *c*f_periodicity Y s * f_periodicity X * c* f_periodicity Z s * f_periodicity Y * c* f_periodicity X s* "
    "f_periodicity Z";
// A decimation tolerance below this counts as not set.
constexpr double kTwoToMinus23 = 1.1920928955078125e-07;

// Environment settings gathered in one object; for the three numbers, 0 means that nothing is
// imposed.
struct Switches {
  std::string dumpPath;
  std::string fixTreeDepthText;
  int fixTreeDepth = 0;  // 0: not set (or refused)
  std::string decimateIsoSurface;
  int componentCount = 0;
  int maxNeighbors = 0;
};

Switches ReadSwitches() {
  Switches s;
  s.dumpPath = ZelGetEnvText("DumpPath");
  s.fixTreeDepthText = ZelGetEnvText("FIX_TREE_DEPTH_TO_");
  if (!s.fixTreeDepthText.empty()) s.fixTreeDepth = ZelGetEnvIntInRange("FIX_TREE_DEPTH_TO_", 1, 20, 0);
  s.decimateIsoSurface = ZelMathDebug::GetEnvText("SF_DECIMATE_ISOSURFACE");
  s.componentCount = ZelMathDebug::GetEnvInt("BuildTPMSShellSurfaceConnectedComponentCount");
  const std::string neighbors = ZelGetEnvText("MaxNumberOfAllowedNeighborVolumes");
  // A text that is not a number gives 0, the same as an unset variable.
  s.maxNeighbors = neighbors.empty() ? 0 : std::atoi(neighbors.c_str());
  return s;
}

// Built on first use, so the load-time reference below cannot meet it uninitialised.
Switches& TheSwitches() {
  static Switches s = ReadSwitches();
  return s;
}
// Makes the read happen at load time rather than in the first run.
const Switches& sLoadTimeSwitches = TheSwitches();

// -1 means that no mode is forced. The text is kept from the first call on, and
// ReloadSwitchesForTest does not refresh it.
int ForceGeometryLimitsMode() {
  static const std::string text = ZelGetEnvText("ForceGeometryLimitsMode");
  return text.empty() ? -1 : std::atoi(text.c_str());
}

// Cumulative progress marks in place: mark k = 100 (w1 + ... + wk) / (w1 + ... + wn).
void CumulativeMarks(double* ioWeights, int iCount) {
  double total = 0.0;
  for (int k = 0; k < iCount; ++k) total += ioWeights[k];
  double sum = 0.0;
  for (int k = 0; k < iCount; ++k) {
    sum += ioWeights[k];
    // Weights that add up to zero give 100 for each mark instead of a division by zero.
    ioWeights[k] = total > 0.0 ? 100.0 * sum / total : 100.0;
  }
}

// Removes a body from its factory (the null line when it has none).
void RemoveFromContainer(ZelBody*& ioBody, const char* iFunction, int iLine) {
  // A null body is accepted and left alone. Otherwise the pointer is cleared whether or not a
  // factory was found, so the caller cannot pass on a removed body.
  if (!ioBody) return;
  if (ZelGeoFactory* container = ioBody->GetFactory())
    container->Remove(ioBody, 1);
  else
    ZelDiag::NullPtr(iFunction, kStem, iLine, "container");
  ioBody = nullptr;
}

}  // namespace

// Assigns into the shared object, so references already held see the new values; not to be called
// during a run.
void ZelBuildTPMSShellSurfaceFromImplicitExpression::ReloadSwitchesForTest() { TheSwitches() = ReadSwitches(); }

ZelBuildTPMSShellSurfaceFromImplicitExpression::ZelBuildTPMSShellSurfaceFromImplicitExpression(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : SF::SFContextedObject(iContext),
      _factory(iFactory),
      _body(iBody),
      _volume(iVolume),
      _implicitSurface(iImplicitSurface),
      _topData(iTopData) {}

ZelBuildTPMSShellSurfaceFromImplicitExpression::~ZelBuildTPMSShellSurfaceFromImplicitExpression() = default;

// The diagnosis is created only when an extension is attached and its warning mode is 701, and the
// extension then receives it. In other cases the warning is dropped.
void ZelBuildTPMSShellSurfaceFromImplicitExpression::AddWarning(const char* iId) {
  if (!_operatorExtension || _operatorExtension->GetWarningMode() != 701) return;
  _operatorExtension->AppendWarning(new ZelNoxDiagnosis(iId, kCatalogue));
}

// Control does not come back from here, which is why the callers have no return after it and go on
// as if the tested condition held.
void ZelBuildTPMSShellSurfaceFromImplicitExpression::Raise(const char* iId, int iLine) {
  // The thrown error belongs to its catcher; _pendingError only records it.
  _pendingError = new ZelTopOpIntError(iId, kCatalogue);
  _pendingError->Throw(kStem, iLine);
}

// Joins the two ways of failing: a helper that named an error id gets it thrown, while a failure
// without an id is returned as its code. A "return Check(...)" can therefore also leave by
// exception.
HRESULT ZelBuildTPMSShellSurfaceFromImplicitExpression::Check(ZelShellBuilderRun& ioRun, HRESULT iCode, int iLine) {
  if (iCode < 0 && ioRun.Raise()) Raise(ioRun.Raise(), iLine);
  return iCode;
}

// ---- voxel size

HRESULT ZelBuildTPMSShellSurfaceFromImplicitExpression::ComputeAppropriateVoxelSize(
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oField) {
  // Sets _discretizationStep and _effectiveAccuracyLevel in one of two ways: from wall thickness
  // limits at levels with the computed maximum curvature, or from the realistic voxel size of the
  // field at older ones. Both ways refuse a step that is not above zero.
  static constexpr const char* kFn = "ComputeAppropriateVoxelSize";
  const Switches& switches = TheSwitches();
  const ZelTolerance& tolerance = _factory->GetTolerance();
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  const std::string text = _implicitSurface ? _implicitSurface->GetExpression().str() : std::string();
  // This graph serves the sizing only and may be null; RunStages parses the text again for the
  // rendering.
  oField = SF::SFDagFromExpression::BuildFromExpression(text, nullptr, SF::ResolutionModeDeferred);
  const auto requested = static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(_discretizationAccuracyLevel);

  if (GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_BuildExplicitShellSurface_WithComputedMaxCurvature)) {
    ZelCreateTPMSLimits limits(*_body, GetContext());
    limits.SetVolume(_volume);
    std::shared_ptr<ZelImplicitResolver> resolver;
    try {
      resolver = std::make_shared<ZelImplicitResolver>(swConfig, _implicitSurface, nullptr);
    } catch (const std::bad_alloc&) {
      resolver.reset();
    }
    double thickness = 0.0;
    HRESULT hr = S_OK;
    // An empty text (the default gyroid) gives no graph: it carries no wall.
    if (oField) {
      // The builder's own model context is used only if it has a volume and covers the whole box.
      // Otherwise a temporary one is made on iBox.
      if (_modelContext.GetBox().Volume() != 0.0 && _modelContext.GetBox().IsContaining(iBox)) {
        hr = limits.GetThicknessValueFromDag(_modelContext, resolver.get(), oField, requested, thickness);
      } else {
        SF::SFModelContext temporary(iBox, _discretizationStep, GetContext());
        temporary.SetResolver(resolver);
        hr = limits.GetThicknessValueFromDag(temporary, resolver.get(), oField, requested, thickness);
      }
    }
    if (hr < 0) {
      ZelDiag::Failed(kFn, kStem, __LINE__, hr);
      return hr;
    }
    // Without a graph the thickness is still 0 here.
    limits.SetThickness(thickness);
    SF::ZelQxSFDiscretizationAccuracyLevel effective = requested;
    const HRESULT status = limits.ComputeAppropriateVoxelSize(requested, _discretizationStep, effective);
    // The level changes only on success. The step is tested separately, since a non-negative
    // status alone does not show that it is positive.
    if (status >= 0) _effectiveAccuracyLevel = effective;
    if (!(_discretizationStep > 0.0)) {
      ZelDiag::NotSatisfied(kFn, kStem, __LINE__, "_discretizationStep > 0");
      return E_FAIL;
    }
    const SF::ScalarFieldsOperatorsCommon common(GetContext());
    const double sag = common.GetSagFromDiscretizationAccuracyLevel(tolerance, requested);
    // The smaller of the sag and a sixth of the step: a sag of 0.1 with a step of 0.3 gives 0.05.
    const double candidate = std::min(sag, _discretizationStep / 6.0);
    // A tolerance set by the caller is kept. The variable only has to be non-empty; its text is
    // not used as a number.
    if (_decimationTolerance < kTwoToMinus23 && !switches.decimateIsoSurface.empty()) _decimationTolerance = candidate;
    return status;
  }

  // Older levels: the realistic voxel of the field.
  if (!swConfig) {
    // The context below is set up from this configuration, so the older way cannot go on without
    // it.
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "swConfig");
    ZelDiag::Failed(kFn, kStem, __LINE__, E_OUTOFMEMORY);
    Raise("CONCAT_ERROR_ID(9338)", __LINE__);
  }
  QxScalarFieldsContext context;
  context.SetGeometryOptions(SF::SFGeometryOptionsDefault);
  context.SetSWConfig(swConfig);
  // Carries over the builder's limits mode, which may have been forced in Run, so the sizing uses
  // the same mode as the rendering.
  context.SetLimitsMode(GetContext().GetLimitsMode());
  const SF::ScalarFieldsOperatorsCommon common(context);
  SF::ZelQxSFDiscretizationAccuracyLevel effective = requested;
  double step = common.GetRealisticVoxelSize(iBox, oField, _maxCurvature, tolerance, requested, &effective);
  _effectiveAccuracyLevel = effective;
  // A negative step means the estimate gave none, and level 4 asks for this branch directly. The
  // reported level is 4 in both cases.
  if (step < 0.0 || _discretizationAccuracyLevel == 4) {
    const HRESULT hr = SF::PolyBodyHelpers::SuggestRealisticVoxelSize(iBox, 128, step);
    _effectiveAccuracyLevel = 4;
    if (hr < 0) {
      ZelDiag::Failed(kFn, kStem, __LINE__, hr);
      Raise("CONCAT_ERROR_ID(9342)", __LINE__);
    }
  }
  // Overrides either step above and reports level 7. The branch for newer levels has already
  // returned, so a forced depth acts only here.
  if (switches.fixTreeDepth > 0) {
    step = common.GetVoxelSizeFromExpectedDepth(iBox, switches.fixTreeDepth);
    _effectiveAccuracyLevel = 7;
    ZelNoxOutput::GetQrt() << "VRep Tree depths forced via FIX_TREE_DEPTH_TO_ environment variable to: "
                           << switches.fixTreeDepthText << "\n";
    ZelNoxOutput::GetQrt() << "voxelSize has been forced to : " << step << "\n";
  }
  _discretizationStep = step;
  // The grid needs a positive step, whichever branch gave it.
  if (!(_discretizationStep > 0.0)) {
    ZelDiag::NotSatisfied(kFn, kStem, __LINE__, "_discretizationStep > 0");
    return E_FAIL;
  }
  return S_OK;
}

// ---- split

HRESULT ZelBuildTPMSShellSurfaceFromImplicitExpression::SplitShellSurfaceByCavity(ZelBody* iBodyToSplit,
                                                                                 ZelBody* iCuttingBody,
                                                                                 ZelBody*& oResultBody) {
  // Cuts the shell by the cutting body under a journal of its own. On each failure oResultBody is
  // null, so the caller has nothing to clean up.
  static constexpr const char* kFn = "SplitShellSurfaceByCavity";
  oResultBody = nullptr;
  const std::string& dumpPath = TheSwitches().dumpPath;
  // Does nothing without a dump path or a body. The line number in the file name keeps the dumps
  // of different steps apart.
  auto dump = [&](const ZelBody* iBody, int iLine, const char* iLabel) {
    if (dumpPath.empty() || !iBody) return;
    lattice::helpers::ExportBody(
        iBody, ZelConverterStages::DumpPath(dumpPath, std::string(kStem) + "_Ln" + std::to_string(iLine) + "_" + iLabel,
                                            ".NNOX"));
  };
  dump(iBodyToSplit, __LINE__, "BodyToSplit");
  dump(iCuttingBody, __LINE__, "CuttingBody");
  if (!iBodyToSplit) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "BodyToSplit");
    return E_INVALIDARG;
  }
  if (!iCuttingBody) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "CuttingBody");
    return E_INVALIDARG;
  }
  ZelSoftwareConfiguration* config = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  ZelNoxJournalList* callerJournal = _topData ? _topData->GetJournal() : nullptr;
  // Kept apart from the caller's journal until the split has succeeded, so a failed split adds
  // none of its entries there.
  ZelShellBuilderRun::JournalHolder splitJournal(new (std::nothrow) ZelNoxJournalList(config, nullptr));
  ZelTopData splitTopData(config, splitJournal.get());
  // The cutting body comes before the body to split; swapping them would cut the volume by the
  // shell.
  ZelIPQxTopRelimitBody* splitShellOper =
      ZelPQxCreateTopRelimitBody(_factory, splitTopData, iCuttingBody, iBodyToSplit, 1);
  if (!splitShellOper) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "splitShellOper");
    return E_FAIL;
  }
  HRESULT status = E_FAIL;
  {
    NoxTkCompatCtx scope;
    // Both kinds of exception become E_FAIL here, so the operator is still released below.
    try {
      if (splitShellOper->Run() == 0) {
        oResultBody = splitShellOper->GetResult();
        dump(oResultBody, __LINE__, "oResultBody");
      }
      // A run that reports 0 but gives no body counts as a failure too.
      status = oResultBody ? S_OK : E_FAIL;
    } catch (ZelError* error) {
      error->Flush();
      status = E_FAIL;
    } catch (const std::exception&) {
      status = E_FAIL;
    }
  }
  // Released after the result has been taken and before the status is tested, so success and
  // failure share one release.
  splitShellOper->Release();
  if (status < 0) {
    // A result taken before the failure does not stay behind.
    RemoveFromContainer(oResultBody, kFn, __LINE__);
    ZelDiag::Failed(kFn, kStem, __LINE__, status);
    return status;
  }
  // release() passes the journal on to the caller's; when there is none, the holder still owns it
  // and disposes of it.
  if (callerJournal) callerJournal->InsertJournal(splitJournal.release());
  return S_OK;
}

// ---- run

HRESULT ZelBuildTPMSShellSurfaceFromImplicitExpression::Run(ZelNoxProgressBar* iProgressBar) {
  // Prepares and checks, then leaves the work to RunStages. The run object lives in this frame, so
  // it is destroyed when the stages return and also when Raise throws out of them.
  lattice::helpers::DebugChrono chrono("ZelBuildTPMSShellSurfaceFromImplicitExpression::Run",
                                       "Build temps data with ZelPQxVolumePartitionBodyToolKit");
  // Done first, because the sizing and the rendering both copy the limits mode from this context.
  if (const int mode = ForceGeometryLimitsMode(); mode >= 0)
    GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(mode));
  if (iProgressBar) iProgressBar->SetProgress(1.0, 100.0, true, nullptr);
  _effectiveAccuracyLevel = _discretizationAccuracyLevel;
  // Cleared before the checks, so a refused input does not leave an earlier step or body in place.
  _discretizationStep = -1.0;
  _result = nullptr;
  if (const HRESULT hr = ZelShellBuilderRun::CheckInputs(kStem, _factory, _body, _volume, _implicitSurface); hr < 0)
    return hr;
  ZelShellBuilderRun run(ZelShellBuilderRun::Kind::Shell, kStem, TheSwitches().dumpPath, _factory, _body, _volume,
                         _implicitSurface, _topData, iProgressBar, chrono);
  return RunStages(run);
}

HRESULT ZelBuildTPMSShellSurfaceFromImplicitExpression::RunStages(ZelShellBuilderRun& run) {
  const Switches& switches = TheSwitches();
  // The limit on neighbour volumes comes from the environment and is 0 when unset.
  HRESULT hr = run.Prepare(switches.maxNeighbors);
  if (hr < 0) return Check(run, hr, __LINE__);

  // Voxel size, grid and implicit box.
  run.chrono.StackAndReset("Voxel size and expression stuff");
  run.TakeVolumeBox();
  QxScalarFieldsContext context;
  context.SetGeometryOptions(SF::SFGeometryOptionsDefault);
  context.SetSWConfig(run.swConfig);
  context.SetLimitsMode(GetContext().GetLimitsMode());
  // At levels without the component count an unset -1 becomes 1. The member itself changes, so a
  // later run of this builder starts with 1.
  if (!GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_BuildExplicitShellSurface_UseNbConnectedCompoent) &&
      _nbConnectedComponents == -1)
    _nbConnectedComponents = 1;
  {
    // The block drops the sizing graph before the grid is built.
    std::shared_ptr<SF::SFDagNode> sizingField;
    hr = ComputeAppropriateVoxelSize(run.volumeBox, sizingField);
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      Raise("CONCAT_ERROR_ID(9342)", __LINE__);
    }
  }
  // Tells the user that the requested accuracy was not the one used, for example after a fallback
  // to level 4.
  if (_effectiveAccuracyLevel != _discretizationAccuracyLevel) AddWarning("QxSFInBuildExplicitShellSurface_ERR_9341");
  hr = run.BuildGrid(_discretizationStep);
  if (hr < 0) return Check(run, hr, __LINE__);

  // The field text and its graph.
  std::string fieldText = _implicitSurface->GetExpression().str();
  if (fieldText.empty()) {
    // With a characteristic length of 10 this is about 0.628, so one period of the gyroid spans
    // that length.
    const double period = 2.0 * ZelPI / run.characteristicLength;
    ZelUnicodeString number;
    if (ToZelUnicodeString(period, number) < 0) {
      ZelUnicodeString again;
      run.Failed(__LINE__, ToZelUnicodeString(period, again));
    }
    ZelUnicodeString filled(kGyroidTemplate);
    // The placeholder starts at the underscore, so the leading f stays: with the number 0.5,
    // "f_periodicity" becomes "f0.5".
    filled.ReplaceAll("_periodicity", number.str());
    fieldText = filled.str();
  }
  // The $ ends the expression for the parser; the default field gets it here too, as its template
  // has none.
  const std::string parsedText = fieldText + " " + " $";
  run.chrono.StackAndReset("Resolver, SFDag building");
  std::shared_ptr<SF::SFDagNode> dagwithpoly;
  run.Parse(parsedText, true, dagwithpoly);
  if (!dagwithpoly) {
    run.Null(__LINE__, "dagwithpoly.get()");
    run.Failed(__LINE__, E_FAIL);
    Raise("CONCAT_ERROR_ID(9338)", __LINE__);
  }
  run.DumpGraph(dagwithpoly, __LINE__, "ZelBuildTPMSShellSurfaceFromImplicitExpression_0", false);

  // The three queries look at the graph as parsed, before the cavity is put in. Bar graphs are
  // recognised by tag or by type, so either mark is enough to refuse the field.
  const auto barGraphs = SFDagQuery(
      dagwithpoly, [](const auto& n) { return SFIsBarGraphByTag()(n) || SFIsBarGraphByType()(n); }, 0, nullptr);
  const auto references = SFDagQuery(dagwithpoly, ZelConverterStages::IsFaceGroupReference, 0, nullptr);
  const auto cylinders = SFDagQuery(dagwithpoly, SFIsCylindricalTransform(), 0, nullptr);
  if (!barGraphs.empty()) {
    run.Line(__LINE__, "Bar Graphs nodes not supported for shell surface generation.");
    run.Failed(__LINE__, E_FAIL);
    Raise("CONCAT_ERROR_ID(9343)", __LINE__);
  }
  // Rendering covers the inflated box and not just the volume, so the surface can reach past the
  // volume and be cut back by the split at the end.
  SF::SFModelContext renderContext(run.inflatedBox, _discretizationStep, *run.tolerance,
                                   static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(_discretizationAccuracyLevel));
  renderContext.SetSFSWContext(context);
  if (!cylinders.empty()) {
    // The check options are for the clash test and go back to the default after it, before the
    // rendering.
    context.SetGeometryOptions(SF::SFGeometryOptionsChecks);
    context.SetSWConfig(run.swConfig);
    context.SetLimitsMode(GetContext().GetLimitsMode());
    // Starting from unknown matters: only an explicit NoClash lets the run continue, so a test
    // that reaches no verdict blocks it as well.
    ZelPolyBodySimpleClashOper::ClashStatus clash = ZelPolyBodySimpleClashOper::ClashUnknown;
    hr = SF::PolyBodyHelpers::IsSingularityClashingWithCavity(renderContext, dagwithpoly, run.grid,
                                                              run.cavityTree.get(), *run.tolerance, clash);
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      Raise("CONCAT_ERROR_ID(9334)", __LINE__);
    }
    if (clash != ZelPolyBodySimpleClashOper::NoClash) {
      run.Line(__LINE__,
               "As per Strutwork request, when there is a cylindrical transform shell surface in cavity generation is "
               "blocked at least for Q7rGA.");
      run.Failed(__LINE__, E_FAIL);
      Raise("CONCAT_ERROR_ID(9343)", __LINE__);
    }
    // Takes back the preparation of the graph for the clash test before the cavity is substituted
    // and the field rendered.
    hr = dagwithpoly->UnReady();
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      return hr;
    }
    context.SetGeometryOptions(SF::SFGeometryOptionsDefault);
    context.SetLimitsMode(GetContext().GetLimitsMode());
  }
  double marks[6] = {references.empty() ? 0.0 : 7.0, 0.0, 5.0, 5.0, 7.0, 15.0};
  // With references the weights add up to 39 and the marks are about 17.9, 17.9, 30.8, 43.6, 61.5
  // and 100. Without them the total is 32 and they are 0, 0, 15.625, 31.25, 53.125 and 100.
  CumulativeMarks(marks, 6);

  // Only a field that refers to face groups needs a cavity source; for others the cavity tree is
  // simply dropped.
  if (!references.empty()) {
    run.chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
    std::shared_ptr<SF::SFDagNode> cavityToSF;
    hr = run.BuildCavitySource(cavityToSF);
    if (hr >= 0) run.SetProgress(marks[0]);
    if (!cavityToSF) run.Null(__LINE__, "cavityToSF");
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      Raise("CONCAT_ERROR_ID(9338)", __LINE__);
    }
    run.chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
    hr = run.SubstituteCavity(dagwithpoly, references, cavityToSF);
    if (hr < 0) return Check(run, hr, __LINE__);
  } else {
    run.cavityTree.reset();
  }
  run.DumpGraph(dagwithpoly, __LINE__, "ZelBuildExplicitBodyFromImplicitExpression_1", false);

  // Rendering.
  run.chrono.Reset("ComputeScalars Lattice NB");
  run.SetProgress(marks[1], false);
  run.chrono.Reset("SFDagEvaluator::Render");
  renderContext.SetResolver(run.resolver);
  // hr is the code of the call and rendered that of the evaluation; E_FAIL stands until an
  // evaluation has filled it in.
  HRESULT rendered = E_FAIL;
  hr = run.Render(renderContext, context, dagwithpoly, rendered);
  if (hr < 0 || rendered < 0) {
    // A failed call takes precedence, since rendered may then still hold its starting value.
    run.Failed(__LINE__, hr < 0 ? hr : rendered);
    Raise("CONCAT_ERROR_ID(9339)", __LINE__);
  }
  run.SetProgress(marks[2]);
  run.DumpGrid(__LINE__);
  hr = run.DumpGraph(dagwithpoly, __LINE__, "dagwithpoly", true);
  if (hr < 0) return hr;

  // Iso-surface, decimation, genus.
  run.chrono.StackAndReset("PolyBodyHelpers::MeshFromScalarGrid");
  hr = run.Mesh();
  if (hr >= 0) run.SetProgress(marks[3]);
  // Dumped before hr is tested, so whatever a failed meshing left can be inspected.
  run.DumpPolyBody(run.rawIsoSurfaceAsPolyBody.get(), __LINE__, "rawIsoSurfaceAsPolyBody", true);
  if (hr < 0) {
    run.Failed(__LINE__, hr);
    Raise("CONCAT_ERROR_ID(9334)", __LINE__);
  }
  // The tolerance can be positive without the caller having set it, because the sizing fills it in
  // when SF_DECIMATE_ISOSURFACE is given.
  if (_decimationTolerance > 0.0) {
    run.chrono.Reset("ZelPolyDecimateOper");
    hr = run.Decimate(_decimationTolerance, _discretizationStep);
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      Raise("CONCAT_ERROR_ID(9334)", __LINE__);
    }
    run.DumpPolyBody(run.rawIsoSurfaceAsPolyBody.get(), __LINE__, "rawIsoSurfaceAsPolyBody", true);
  }
  // Taken from the whole surface, after decimation and before components are dropped.
  if (_enableGenusComputation) _isoSurfaceGenus = run.Genus();

  // Components.
  run.chrono.Reset("PolyBodyHelpers::ExtractLargestConnectedComponent");
  nox::SharedPtr<ZelPolyBody> components;
  const int n = _nbConnectedComponents;
  // The environment count comes first, so with 3 there and 0 in the builder three components are
  // requested. Next, 0 selects the components clashing with the cavity where the level supports
  // it, and one component elsewhere. Other values go to Components unchanged, including the -1
  // that newer levels keep.
  if (switches.componentCount > 0) {
    hr = run.Components(switches.componentCount, components);
  } else if (GetContext().IsNoxVersioningLevelSupported(
                 ZelNoxVersionLevel_BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity) &&
             n == 0) {
    ZelDiag::Write("Call ExtractConnectedComponentInClashWithCavity with nbConnectedComponents=0");
    hr = SF::PolyBodyHelpers::ExtractConnectedComponentInClashWithCavity(
        renderContext, run.rawIsoSurfaceAsPolyBody.get(), run.polyBodyFromVolume.get(), components, *run.tolerance);
  } else if (n == 0) {
    ZelDiag::Write(
        "nbConnectedComponents=0 but variable BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity not "
        "activated: default behaviour will be used");
    hr = run.Components(1, components);
  } else {
    hr = run.Components(n, components);
  }
  // The clash extraction above is the last step here to read the volume's polygon body.
  run.polyBodyFromVolume.reset();
  if (hr < 0) {
    run.Failed(__LINE__, hr);
    Raise("CONCAT_ERROR_ID(9334)", __LINE__);
  }
  run.SetProgress(marks[4]);
  // A success code can still come without a body, and the edge creator and the importer both need
  // one.
  if (!components) {
    run.Null(__LINE__, "pLargestConnectedComponentAsPolyBody");
    run.Failed(__LINE__, E_FAIL);
    Raise("CONCAT_ERROR_ID(9338)", __LINE__);
  }

  // Bounding edges and import, with one retry on a single component.
  run.chrono.Reset("ZelPolyBodyBoundingEdgesCreator");
  // The edges are put on the polygon body before it is imported, so the retry below has to repeat
  // this step for its new body.
  hr = ZelPolyBodyBoundingEdgesCreator::Run(components.get(), nullptr, nullptr);
  if (hr < 0) {
    run.Failed(__LINE__, hr);
    Raise("CONCAT_ERROR_ID(9334)", __LINE__);
  }
  run.DumpPolyBody(components.get(), __LINE__, "largestConnectedComponentAsPolyBody.get()", false);
  run.chrono.StackAndReset("ZelPQxPolyBodyImporter");
  ZelBody* shell = nullptr;
  hr = run.Import(components.get(), shell);
  // A failure that names an error id is thrown at once; only one without an id reaches the retry.
  if (hr < 0 && run.Raise()) Raise(run.Raise(), __LINE__);
  if (hr >= 0) {
    run.SetProgress(marks[5]);
  } else {
    run.Info(__LINE__,
             "Current setting has generated geometry with patologies, we will generate a TPMSShell with only one "
             "connected component to see if that solves the issue.");
    AddWarning("QxSFInBuildExplicitShellSurface_ERR_9347");
    // The importer and the bodies of the failed attempt go first, so that the later reporting
    // deals with the second import alone.
    run.importer.reset();
    run.imported.clear();
    nox::SharedPtr<ZelPolyBody> single;
    run.Components(1, single);
    run.DumpPolyBody(single.get(), __LINE__, "pLargestConnectedComponentAsPolyBody", false);
    // From here on components is the mesh that is really imported, which the journal report below
    // depends on.
    components = single;
    if (!components) {
      run.Null(__LINE__, "pLargestConnectedComponentAsPolyBody");
      run.Failed(__LINE__, E_FAIL);
      Raise("CONCAT_ERROR_ID(9338)", __LINE__);
    }
    hr = ZelPolyBodyBoundingEdgesCreator::Run(components.get(), nullptr, nullptr);
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      Raise("CONCAT_ERROR_ID(9334)", __LINE__);
    }
    run.DumpPolyBody(components.get(), __LINE__, "largestConnectedComponentAsPolyBody.get()", false);
    hr = run.Import(components.get(), shell);
    if (hr < 0 && run.Raise()) Raise(run.Raise(), __LINE__);
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      // There is no third attempt: a single component that cannot be imported ends the run.
      Raise("CONCAT_ERROR_ID(9344)", __LINE__);
    }
    run.SetProgress(marks[5]);
  }
  if (!shell) {
    run.Null(__LINE__, "largestConnectedComponentAsBodyPH");
    return E_FAIL;
  }
  run.DumpBody(shell, __LINE__, "largestConnectedComponentAsBodyPH");

  // Journal, its check, the split.
  run.chrono.StackAndReset("update the journal");
  // Reported while the importer still exists, since it links the mesh to the cells made from it.
  run.ReportImport(*components, true);
  run.importer.reset();
  if (run.localJournal) run.localJournal->Tass();
  run.DumpBody(shell, __LINE__, "resultWithoutDisconnectedVolumes");
  if (run.localJournal) run.localJournal->Tass();
  {
    // The deleter calls Release, so the checker is given back on the failing returns as well as at
    // the end of the block.
    std::unique_ptr<ZelIPQxTopCheckJournal, void (*)(ZelIPQxTopCheckJournal*)> checker(
        ZelPQxCreateTopCheckJournal(nullptr, _factory, *run.topDataWithJournal, shell),
        [](ZelIPQxTopCheckJournal* c) { c->Release(); });
    if (!checker) {
      run.Null(__LINE__, "pJournalChecker");
      return E_FAIL;
    }
    if (_body) checker->AddInputBody(_body, 32);
    // Records an exception instead of returning from the handler, so that a raised error and a bad
    // verdict share one exit below.
    bool caught = false;
    {
      NoxTkCompatCtx scope;
      try {
        checker->Run();
      } catch (ZelError* error) {
        error->Flush();
        caught = true;
      } catch (const std::exception&) {
        caught = true;
      }
    }
    // An error raised by the check is a failed check.
    if (caught || checker->GetVerdict() != 0) {
      run.Failed(__LINE__, E_FAIL);
      return E_FAIL;
    }
  }
  // Handed over before the split, which inserts its own journal afterwards: the creation of the
  // faces then comes ahead of their cutting.
  if (ZelNoxJournalList* journal = _topData->GetJournal())
    if (run.localJournal) journal->InsertJournal(run.localJournal.release());

  // The volume's body cuts the shell, and _result receives what is left.
  hr = SplitShellSurfaceByCavity(shell, run.bodyPHFromVolume.get(), _result);
  if (hr < 0) {
    run.Failed(__LINE__, hr);
    Raise("CONCAT_ERROR_ID(9345)", __LINE__);
  }
  run.DumpBody(_result, __LINE__, "_result");
  // Emptied only after the split, which still needed the imported shell.
  run.imported.clear();
  run.SetProgress(100.0);
  return hr;
}
