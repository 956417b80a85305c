/*
 * Meshes the region around the singular set of an implicit field and turns it into a closed body.
 * Run parses the field, puts a cavity field in place of its face-group references, takes the
 * graph's singularity bounding field, joins that with the implicit box as text and parses the
 * result anew. The new graph is rendered on a grid, meshed, optionally decimated, reduced to one
 * component, imported and closed. ZelShellBuilderRun carries the temporaries from stage to stage,
 * so the stages depend on their order.
 */
#include "ZelBuildSingularityBoundingMeshFromImplicitExpression.h"

#include <memory>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "SFDagToExpression.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelConverterStageSupport.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelGetEnv.h"
#include "ZelNoxOutput.h"
#include "ZelPQxCreateCloseOperator.h"
#include "ZelPtrListCursor.h"
#include "ZelImplicitResolver.h"
#include "ZelShellBuilderRun.h"

namespace {

// Used as the source name in diagnostics and handed to the run helper.
constexpr const char* kStem = "ZelBuildSingularityBoundingMeshFromImplicitExpression";

// Environment settings gathered in one object, so that a run does not query the environment
// itself.
struct Switches {
  std::string dumpPath;
  std::string fixTreeDepthText;
  int fixTreeDepth = 0;  // 0: not set (or refused)
};

Switches ReadSwitches() {
  Switches s;
  s.dumpPath = ZelGetEnvText("DumpPath");
  s.fixTreeDepthText = ZelGetEnvText("FIX_TREE_DEPTH_TO_");
  // Accepts 1 to 20. A text such as 25 leaves the depth at the fallback 0, so nothing is forced,
  // while fixTreeDepthText still holds the text.
  if (!s.fixTreeDepthText.empty()) s.fixTreeDepth = ZelGetEnvIntInRange("FIX_TREE_DEPTH_TO_", 1, 20, 0);
  return s;
}

// The local static is built on first use, so it is ready whatever order the translation units
// initialise in. The reference is not const because the test reload assigns through it.
Switches& TheSwitches() {
  static Switches s = ReadSwitches();
  return s;
}
// Makes the read happen at load time; a later change of the environment has no effect until a
// reload.
const Switches& sLoadTimeSwitches = TheSwitches();

// Deleter for unique_ptr: the close operator is given back by Release on each way out of its
// scope.
struct CloseRelease {
  void operator()(ZelIPQxCloseOperator* iOper) const { iOper->Release(); }
};

}  // namespace

// Overwrites the shared object in place, so a reference already held sees the new values. It must
// not overlap a run that is reading them.
void ZelBuildSingularityBoundingMeshFromImplicitExpression::ReloadSwitchesForTest() { TheSwitches() = ReadSwitches(); }

// Only stores the pointers. Run has CheckInputs test the first four; iTopData must be non-null,
// since Run dereferences it.
ZelBuildSingularityBoundingMeshFromImplicitExpression::ZelBuildSingularityBoundingMeshFromImplicitExpression(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData)
    : _factory(iFactory), _body(iBody), _volume(iVolume), _implicitSurface(iImplicitSurface), _topData(iTopData) {}

ZelBuildSingularityBoundingMeshFromImplicitExpression::~ZelBuildSingularityBoundingMeshFromImplicitExpression() =
    default;

// With box text B and singularity text S this gives "I B S $": a prefix operator, its two operands
// and the $ that ends the text.
std::string ZelBuildSingularityBoundingMeshFromImplicitExpression::FinalText(const std::string& iBoxText,
                                                                            const std::string& iSingularityText) {
  return "I " + iBoxText + " " + iSingularityText + " $";
}

// Turns ten stage weights into cumulative percentages in the same array: a switch that is off
// removes a stage's weight, and switches 4 and 5 add the last two stages.
void ZelBuildSingularityBoundingMeshFromImplicitExpression::ComputeProgressSteps(double ioSteps[10],
                                                                                const bool iSwitches[6]) {
  // Switch 0 governs the first three stages together; when it is off, switches 1 and 2 no longer
  // matter.
  if (!iSwitches[0]) {
    ioSteps[0] = ioSteps[1] = ioSteps[2] = 0.0;
  } else {
    if (!iSwitches[1]) ioSteps[1] = 0.0;
    if (!iSwitches[2]) ioSteps[2] = 0.0;
  }
  if (!iSwitches[3]) ioSteps[3] = 0.0;
  if (iSwitches[4]) ioSteps[8] = 20.0;
  if (iSwitches[5]) ioSteps[9] = 10.0;
  double total = 0.0;
  for (int k = 0; k < 10; ++k) total += ioSteps[k];
  double sum = 0.0;
  for (int k = 0; k < 10; ++k) {
    sum += ioSteps[k];
    // If no stage has any weight, each mark is 100, which also avoids dividing by zero.
    ioSteps[k] = total > 0.0 ? 100.0 * sum / total : 100.0;
  }
}

// Returns S_OK with _result set, 1 when the field has no singularity, or a negative code. On each
// return but the last _result is null, because it is cleared at the start and set only after the
// body has been closed.
HRESULT ZelBuildSingularityBoundingMeshFromImplicitExpression::Run(ZelNoxProgressBar* iProgressBar) {
  lattice::helpers::DebugChrono chrono("ZelBuildSingularityBoundingMeshFromImplicitExpression::Run",
                                       "Build temps data with ZelPQxVolumePartitionBodyToolKit");
  double marks[10] = {7, 7, 7, 30, 5, 5, 7, 15, 0, 0};
  // Outcomes are reset before the first check, so a failed run does not show the level, step or
  // body of an earlier one; -1 marks a step not yet computed.
  _effectiveAccuracyLevel = _discretizationAccuracyLevel;
  _discretizationStep = -1.0;
  _result = nullptr;
  if (const HRESULT hr = ZelShellBuilderRun::CheckInputs(kStem, _factory, _body, _volume, _implicitSurface); hr < 0)
    return hr;
  const Switches& switches = TheSwitches();
  ZelShellBuilderRun run(ZelShellBuilderRun::Kind::Singularity, kStem, switches.dumpPath, _factory, _body, _volume,
                         _implicitSurface, _topData, iProgressBar, chrono);
  HRESULT hr = run.Prepare(0);
  if (hr < 0) return hr;

  // Context, voxel size and grid.
  run.chrono.StackAndReset("Voxel size and expression stuff");
  // The voxel size, the fallback size and the forced depth all work from this box, so it comes
  // first.
  run.TakeVolumeBox();
  QxScalarFieldsContext context(run.swConfig);
  context.SetGeometryOptions(SF::SFGeometryOptionsChecks);
  const SF::ScalarFieldsOperatorsCommon common(context);
  const auto requested = static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(_discretizationAccuracyLevel);
  SF::ZelQxSFDiscretizationAccuracyLevel effective = requested;
  double realisticVoxelSize =
      common.GetRealisticVoxelSize(run.volumeBox, _maxCurvature, *run.tolerance, requested, &effective);
  _effectiveAccuracyLevel = effective;
  // A negative size means the first estimate gave none, and level 4 asks for this branch directly.
  // Either way the reported level becomes 4, even if 7 was requested.
  if (realisticVoxelSize < 0.0 || _discretizationAccuracyLevel == 4) {
    hr = SF::PolyBodyHelpers::SuggestRealisticVoxelSize(run.volumeBox, 128, realisticVoxelSize);
    _effectiveAccuracyLevel = 4;
    if (hr < 0) {
      run.Failed(__LINE__, hr);
      return hr;
    }
  }
  // A forced depth wins over both sizes above and reports level 7.
  if (switches.fixTreeDepth > 0) {
    realisticVoxelSize = common.GetVoxelSizeFromExpectedDepth(run.volumeBox, switches.fixTreeDepth);
    _effectiveAccuracyLevel = 7;
    ZelNoxOutput::GetQrt() << "VRep Tree depths forced via FIX_TREE_DEPTH_TO_ environment variable to: "
                           << switches.fixTreeDepthText << "\n";
    ZelNoxOutput::GetQrt() << "voxelSize has been forced to : " << realisticVoxelSize << "\n";
  }
  // Written as a negated comparison so that a NaN is refused as well as zero and negative sizes.
  if (!(realisticVoxelSize > 0.0)) {
    ZelDiag::NotSatisfied("Run", kStem, __LINE__, "realisticVoxelSize > 0");
    return E_FAIL;
  }
  _discretizationStep = realisticVoxelSize;
  hr = run.BuildGrid(_discretizationStep);
  if (hr < 0) return hr;

  // The field, its cavity source and the field of its singular set.
  const std::string fieldText = _implicitSurface->GetExpression().str();
  run.chrono.StackAndReset("Resolver, SFDag building");
  std::shared_ptr<SF::SFDagNode> dagwithpoly;
  run.Parse(fieldText, false, dagwithpoly);
  if (!dagwithpoly) {
    run.Null(__LINE__, "dagwithpoly.get()");
    return E_FAIL;
  }
  if (hr = run.DumpGraph(dagwithpoly, __LINE__, "dagwithpoly", true); hr < 0) return hr;
  const bool switchesOfRun[6] = {false, run.stitchingFacesTree != nullptr, run.openFacesTree != nullptr,
                                 false, false, false};
  // Switches 0 and 3 are off here, so only 5, 5, 7 and 15 keep their weight, 32 in total. Marks 0
  // to 3 are 0, then come 15.625, 31.25 and 53.125, and the last three are 100.
  ComputeProgressSteps(marks, switchesOfRun);
  // Collected before the substitution, which needs to know the nodes to replace.
  const auto references = SFDagQuery(dagwithpoly, ZelConverterStages::IsFaceGroupReference, 0, nullptr);
  run.chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
  std::shared_ptr<SF::SFDagNode> cavityToSF;
  hr = run.BuildCavitySource(cavityToSF);
  if (hr < 0) {
    run.Failed(__LINE__, hr);
    return hr;
  }
  run.SetProgress(marks[0]);
  // A success code without a cavity source still ends the run, as there would be nothing to
  // substitute.
  if (!cavityToSF) {
    run.Null(__LINE__, "cavityToSF");
    run.Line(__LINE__, "");
    return E_OUTOFMEMORY;
  }
  run.chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
  if (hr = run.SubstituteCavity(dagwithpoly, references, cavityToSF); hr < 0) return hr;
  if (hr = run.DumpGraph(dagwithpoly, __LINE__, "dagwithpoly", true); hr < 0) return hr;
  // The switches and the cavity source were the last things here to need these trees, so they go
  // before the rendering.
  run.stitchingFacesTree.reset();
  run.openFacesTree.reset();

  // Derived from the run's grid, so the singularity field is prepared for the same sampling that
  // is rendered later.
  SF::SFModelContext renderContext = SF::PolyBodyHelpers::ModelContextFromScalarGrid(run.grid);
  renderContext.SetSFSWContext(context);
  renderContext.SetResolver(run.resolver);
  // The graph is made ready before its bounding field is built, with the same context;
  // GetSingularityBoundingField then fetches what the second call produced.
  if (hr = dagwithpoly->GetReady(renderContext); hr < 0) {
    run.Failed(__LINE__, hr);
    return hr;
  }
  SF::SFDagNode::VisitedSet visited;
  if (hr = dagwithpoly->BuildSingularityBoundingField(renderContext, visited); hr < 0) {
    run.Failed(__LINE__, hr);
    return hr;
  }
  const std::shared_ptr<SF::SFDagNode> singularityDAG = dagwithpoly->GetSingularityBoundingField();
  // 1 is not negative, so callers testing for failure see a success, yet can tell it from S_OK.
  // The extension has a notice for this case.
  if (!singularityDAG) return 1;
  if (hr = run.DumpGraph(singularityDAG, __LINE__, "singularityDAG", true); hr < 0) return hr;
  std::string singularityText;
  SF::SFDagToExpression(context).Export(singularityDAG, singularityText, false, false);
  // Going through text lets the box and the field be joined as one expression, which is then
  // parsed into a graph of its own.
  const std::string finalText = FinalText(run.implicitBoxText, singularityText);
  const std::shared_ptr<SF::SFDagNode> finalSingularityDAG =
      SF::SFDagFromExpression::BuildFromExpression(finalText, nullptr, SF::ResolutionModeFull);
  // A final text that does not parse is not rendered.
  if (!finalSingularityDAG) {
    run.Null(__LINE__, "finalSingularityDAG.get()");
    return E_FAIL;
  }
  if (hr = run.DumpGraph(finalSingularityDAG, __LINE__, "finalSingularityDAG", true); hr < 0) return hr;

  // Rendering.
  run.chrono.Reset("SFDagEvaluator::Render");
  // Two codes come back: hr for the call and rendered for the evaluation. Starting at E_FAIL makes
  // an outcome that was never filled in count as a failure.
  HRESULT rendered = E_FAIL;
  hr = run.Render(renderContext, context, finalSingularityDAG, rendered);
  if (hr < 0) {
    run.Failed(__LINE__, hr);
    return hr;
  }
  if (rendered >= 0) run.SetProgress(marks[4]);
  // Dumped before rendered is tested, so the grid of a failed rendering can be inspected.
  run.DumpGrid(__LINE__);
  if (hr = run.DumpGraph(singularityDAG, __LINE__, "singularityDAG", true); hr < 0) return hr;
  if (rendered < 0) {
    run.Failed(__LINE__, rendered);
    return rendered;
  }

  // Iso-surface, one component, import and close.
  run.chrono.StackAndReset("PolyBodyHelpers::MeshFromScalarGrid");
  if (hr = run.Mesh(); hr < 0) {
    run.Failed(__LINE__, hr);
    return hr;
  }
  run.SetProgress(marks[5]);
  run.DumpPolyBody(run.rawIsoSurfaceAsPolyBody.get(), __LINE__, "rawIsoSurfaceAsPolyBody", true);
  // Decimation replaces the raw surface, so the genus and the component below are taken from the
  // decimated mesh.
  if (_decimationTolerance > 0.0) {
    run.chrono.Reset("ZelPolyDecimateOper");
    if (hr = run.Decimate(_decimationTolerance, _discretizationStep); hr < 0) {
      run.Failed(__LINE__, hr);
      return hr;
    }
    run.DumpPolyBody(run.rawIsoSurfaceAsPolyBody.get(), __LINE__, "rawIsoSurfaceAsPolyBody", true);
  }
  // Computed before the components are separated, so it describes the whole surface and not just
  // the part that is kept.
  if (_enableGenusComputation) _isoSurfaceGenus = run.Genus();
  run.chrono.Reset("PolyBodyHelpers::ExtractLargestConnectedComponent");
  nox::SharedPtr<ZelPolyBody> components;
  if (hr = run.Components(1, components); hr < 0) {
    run.Failed(__LINE__, hr);
    return hr;
  }
  run.SetProgress(marks[6]);
  if (!components) {
    run.Null(__LINE__, "pLargestConnectedComponentAsPolyBody");
    return E_FAIL;
  }
  run.DumpPolyBody(components.get(), __LINE__, "largestConnectedComponentAsPolyBody.get()", false);
  run.chrono.StackAndReset("ZelPQxPolyBodyImporter");
  ZelBody* imported = nullptr;
  hr = run.Import(components.get(), imported);
  if (hr < 0) {
    // The failure line is written here only when an importer exists; otherwise the code is just
    // passed on.
    if (run.importer) run.Failed(__LINE__, hr);
    return hr;
  }
  run.SetProgress(marks[7]);
  if (!imported) {
    run.Null(__LINE__, "~largestConnectedComponentAsBodyPH");
    return E_FAIL;
  }
  run.DumpBody(imported, __LINE__, "~largestConnectedComponentAsBodyPH");
  run.chrono.StackAndReset("ZelIPQxCloseOperator");
  // Keeps the closed body until release() hands it to _result. The inner scope ends the close
  // operator's life as soon as its result has been taken.
  ZelTemporaryHolder<ZelBody> closed;
  {
    std::unique_ptr<ZelIPQxCloseOperator, CloseRelease> closeOper(
        ZelPQxCreateCloseOperator(_factory, *_topData, imported));
    if (!closeOper) {
      run.Null(__LINE__, "closeOper");
      return E_FAIL;
    }
    closeOper->SetCloseTolerance(run.tolerance->GetResolution());
    // This operator reports success as 0, so any other value is a failure, unlike the tests for
    // negative codes elsewhere in this method.
    if (closeOper->Run() != 0) {
      ZelDiag::NotSatisfied("Run", kStem, __LINE__, "!failed");
      return E_FAIL;
    }
    closed = closeOper->GetResult();
    if (!closed) {
      run.Null(__LINE__, "closedLargestComponentAsBodyPH");
      return E_FAIL;
    }
  }

  // Journal: new faces from the volume's faces, the exclusive faces deleted.
  run.chrono.StackAndReset("update the journal");
  // Each polygon face that became a cell is reported as created from the origin faces. The
  // importer holds that link, so the loop must come before importer.reset().
  if (run.localJournal) {
    const ZelListPtrZelFace origins = run.OriginFaces();
    for (ZelPtrListCursor cursor(components.get()); !cursor.IsAtEnd(); cursor.Next())
      if (const ZelPolyFace* face = cursor.Current())
        if (ZelCell* made = run.importer->GetCellFromPolyCell(face, 0))
          run.localJournal->ReportCreation(origins, made, nullptr);
  }
  ZelListPtrZelFace deleted;
  for (ZelFace* f : run.exclusiveFaces) deleted.Append(f);
  run.importer.reset();
  if (run.localJournal) {
    run.localJournal->ReportDeletion(deleted, nullptr);
    run.localJournal->Tass();
  }
  run.DumpBody(closed.get(), __LINE__, "closedLargestComponentAsBodyPH");
  _result = closed.release();
  run.DumpBody(_result, __LINE__, "_result");
  if (run.localJournal) run.localJournal->Tass();
  // The local journal is inserted only once the result is set, and release() passes the pointer
  // on. The earlier returns therefore never insert it.
  if (ZelNoxJournalList* journal = _topData->GetJournal())
    if (run.localJournal) journal->InsertJournal(run.localJournal.release());
  run.SetProgress(100.0);
  return S_OK;
}
