/*
 * Holds the steps that turn an implicit expression over one volume of a body into a triangulated
 * iso-surface and import that surface as a new body. The steps pass data through members rather
 * than arguments, so order matters: Prepare fills the bodies, trees and empty mesh, TakeVolumeBox
 * and BuildGrid size the grid, Parse and SubstituteCavity produce the expression graph, Render
 * fills the grid, and Mesh reads it. Decimate, Genus and Components then work on the meshed
 * result, and Import and ReportImport come last. Failures travel as HRESULT codes, with _raise
 * holding an error identifier beside them for some failures of the Shell kind. Dumps are written
 * only when a dump folder was given.
 */
#include "ZelShellBuilderRun.h"
#include <atomic>

#include <fstream>
#include <iostream>
#include <new>

#include "LatticeExport.h"
#include "PolyBodyToSF.h"
#include "SFDagEvaluator.h"
#include "SFDagFromExpression.h"
#include "SFDagToGraphViz.h"
#include "SFDagUpdate.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelConverterStageSupport.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitResolver.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxToSFHelpers.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBarCollapseOper.h"
#include "ZelPolyBars.h"
#include "ZelPolyDecimateOper.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelSoftwareConfiguration.h"

namespace {
constexpr const char* kFn = "Run";
// Identifiers stored in _raise when a Shell run fails. Prepare uses 9338 for nearly all its
// failures and 9316 for the neighbor check, BuildGrid uses 9342 and SubstituteCavity 9337.
constexpr const char* k9338 = "CONCAT_ERROR_ID(9338)";
constexpr const char* k9316 = "CONCAT_ERROR_ID(9316)";
constexpr const char* k9342 = "CONCAT_ERROR_ID(9342)";
constexpr const char* k9334 = "CONCAT_ERROR_ID(9334)";
constexpr const char* k9337 = "CONCAT_ERROR_ID(9337)";
// Shared by both branches of DumpPolyBody, so that their files are written with the same content
// setting.
constexpr unsigned kPolyContent = 0x2FFFFFFF;
}  // namespace

// Reports only the first null input, tested in the order factory, body, volume, surface: with both
// body and volume null the message names "_body". The constructor tests nothing and Prepare
// dereferences the factory at once, so this check has to come before Prepare. The top data and the
// progress bar are left out because Prepare and SetProgress handle null themselves.
HRESULT ZelShellBuilderRun::CheckInputs(const char* iStem, const ZelGeoFactory* iFactory, const ZelBody* iBody,
                                        const ZelVolume* iVolume, const ZelGeoImplicitSurface* iSurface) {
  if (iFactory && iBody && iVolume && iSurface) return S_OK;
  ZelDiag::NullPtr("Run", iStem, __LINE__, !iFactory ? "_factory" : !iBody ? "_body" : !iVolume ? "_volume"
                                                                                          : "_implicitSurface");
  return E_INVALIDARG;
}

ZelShellBuilderRun::ZelShellBuilderRun(Kind iKind, const char* iStem, const std::string& iDumpFolder,
                                       ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                       ZelGeoImplicitSurface* iSurface, ZelTopData* iTopData,
                                       ZelNoxProgressBar* iProgress, lattice::helpers::DebugChrono& ioChrono)
    : kind(iKind),
      stem(iStem),
      dumpFolder(iDumpFolder),
      factory(iFactory),
      body(iBody),
      volume(iVolume),
      surface(iSurface),
      topData(iTopData),
      progress(iProgress),
      chrono(ioChrono) {}

// Defined here rather than inline because unique_ptr members such as cavityTree need the complete
// type of what they own at the point of destruction.
ZelShellBuilderRun::~ZelShellBuilderRun() = default;

// ---- console lines

void ZelShellBuilderRun::Null(int iLine, const char* iExpr) const { ZelDiag::NullPtr(kFn, stem, iLine, iExpr); }
void ZelShellBuilderRun::Failed(int iLine, HRESULT iCode) const { ZelDiag::Failed(kFn, stem, iLine, iCode); }
void ZelShellBuilderRun::Line(int iLine, const std::string& iText) const { ZelDiag::Error(kFn, stem, iLine, iText); }
void ZelShellBuilderRun::Info(int iLine, const std::string& iText) const { ZelDiag::Info(kFn, stem, iLine, iText); }

// For a Shell run a null result gives two console lines, the expression and then the code, and
// sets _raise. Other kinds give only the first line and leave _raise as it was. The code comes
// back in both cases, so callers can return the call directly.
HRESULT ZelShellBuilderRun::Missing(int iLine, const char* iExpr, HRESULT iCode, const char* iRaise) {
  Null(iLine, iExpr);
  return kind == Kind::Shell ? FailedCall(iLine, iCode, iRaise) : iCode;
}

// Logs for every kind but sets _raise only for Shell. Steps that must fail without an identifier
// call Failed and clear _raise themselves instead of going through here.
HRESULT ZelShellBuilderRun::FailedCall(int iLine, HRESULT iCode, const char* iRaise) {
  Failed(iLine, iCode);
  if (kind == Kind::Shell) _raise = iRaise;
  return iCode;
}

// The mark is on a scale that ends at 100. Runs without a progress bar are allowed and skip the
// call.
void ZelShellBuilderRun::SetProgress(double iMark, bool iFlag) const {
  if (progress) progress->SetProgress(iMark, 100.0, iFlag, nullptr);
}

// ---- dumps

void ZelShellBuilderRun::DumpBody(const ZelBody* iBody, int iLine, const std::string& iLabel) const {
  // A null body is skipped quietly, so callers may pass optional results without testing them.
  if (dumpFolder.empty() || !iBody) return;
  lattice::helpers::ExportBody(
      iBody, ZelConverterStages::DumpPath(dumpFolder, std::string(stem) + "_Ln" + std::to_string(iLine) + "_" + iLabel,
                                          ".NNOX"));
}

void ZelShellBuilderRun::DumpPolyBody(const ZelPolyBody* iBody, int iLine, const std::string& iLabel,
                                      bool iNotice) const {
  if (dumpFolder.empty() || !iBody) return;
  // Without notice the file name carries the stem and line number, so dumps from different places
  // stay apart, and the write result is dropped. With notice the name is the bare label, the path
  // is announced first and a failed write is logged. Neither form stops the run.
  if (!iNotice) {
    ZelPolyStreamPolyBody(ZelConverterStages::DumpPath(
                              dumpFolder, std::string(stem) + "_Ln" + std::to_string(iLine) + "_" + iLabel, ".poly"),
                          iBody, 1, kPolyContent, nullptr);
    return;
  }
  const std::string path = ZelConverterStages::DumpPath(dumpFolder, iLabel, ".poly");
  ZelDiag::Write(ZelDiag::Location(kFn, stem, iLine, ZelDiagLocation::Ln) + "  dumping PolyBody " + iLabel + " to " +
                 path);
  const HRESULT hr = ZelPolyStreamPolyBody(path, iBody, 1, kPolyContent, nullptr);
  if (hr < 0) Failed(iLine, hr);
}

// iNotice also decides whether an export failure counts: with it the code is logged and returned,
// without it the caller gets S_OK. An empty dump folder or a null graph is a success with nothing
// written.
HRESULT ZelShellBuilderRun::DumpGraph(const std::shared_ptr<SF::SFDagNode>& iDag, int iLine, const char* iName,
                                      bool iNotice) const {
  if (dumpFolder.empty() || !iDag) return S_OK;
  const std::string path = ZelConverterStages::DumpPath(dumpFolder, iName, ".gv");
  if (iNotice)
    ZelDiag::Write(ZelDiag::Location(kFn, stem, iLine, ZelDiagLocation::Ln) + "  dumping implicit DAG " + iName +
                   " as GraphViz graph to " + path);
  std::string text;
  const HRESULT hr = SF::SFDagToGraphViz(SF::SFSWContext()).Export(iDag, text, false);
  if (hr < 0) {
    if (iNotice) Failed(iLine, hr);
    return iNotice ? hr : S_OK;
  }
  // Replaces any earlier graph at the same path. A file that cannot be opened is passed over and
  // still gives S_OK, since a dump is only a by-product of the run.
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (out) out << text;
  return S_OK;
}

void ZelShellBuilderRun::DumpGrid(int iLine) const {
  if (dumpFolder.empty()) return;
  ZelConverterStages::DumpDenseGrid(dumpFolder, kFn, stem, iLine, grid, "grid");
}

// ---- preparation

HRESULT ZelShellBuilderRun::Prepare(int iMaxNeighbors) {
  const bool shell = kind == Kind::Shell;
  tolerance = &factory->GetTolerance();
  // Null top data ends up as a null swConfig, so the test below covers both and protects the
  // topData->GetJournal() call after it.
  swConfig = topData ? topData->GetSoftwareConfiguration() : nullptr;
  if (!swConfig) return Missing(__LINE__, "swConfig", shell ? E_OUTOFMEMORY : E_FAIL, k9338);
  // A local journal exists only if the caller's top data has one. Otherwise topDataWithJournal is
  // still created, but around a null journal, and ReportImport later does nothing.
  if (topData->GetJournal()) {
    localJournal.reset(new (std::nothrow) ZelNoxJournalList(swConfig, nullptr));
    if (!localJournal) return Missing(__LINE__, "localJournal", E_OUTOFMEMORY, k9338);
  }
  topDataWithJournal.reset(new (std::nothrow) ZelTopData(swConfig, localJournal.get()));
  if (!topDataWithJournal) return Missing(__LINE__, "pLocalTopDataWithJournal", E_OUTOFMEMORY, k9338);
  topDataWithoutJournal.reset(new (std::nothrow) ZelTopData(swConfig, nullptr));
  if (!topDataWithoutJournal) return Missing(__LINE__, "pLocalTopDataWithoutJournal", E_OUTOFMEMORY, k9338);

  rawIsoSurfaceAsPolyBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New(false));
  if (!rawIsoSurfaceAsPolyBody) return Missing(__LINE__, "rawIsoSurfaceAsPolyBody.get()", E_OUTOFMEMORY, k9338);
  rawIsoSurfaceMesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New(shell ? 0 : 1, false, false));
  if (!rawIsoSurfaceMesh) return Missing(__LINE__, "rawIsoSurfaceMesh.get()", E_OUTOFMEMORY, k9338);
  // Ties the mesh to the body. Mesh and Decimate work on rawIsoSurfaceMesh while Components reads
  // rawIsoSurfaceAsPolyBody, and this call is what connects the two.
  rawIsoSurfaceAsPolyBody->MakeFace(rawIsoSurfaceMesh.get());

  toolkit.reset(ZelPQxCreateVolumePartitionBodyToolKit(body, swConfig));
  if (!toolkit) return Missing(__LINE__, "partitionBodyToolkit", E_FAIL, k9338);
  ZelListPtrZelCell cavityCells;
  cavityCells.Append(volume);
  bodyPHFromVolume = toolkit->CreateBodyFromCells(cavityCells, false, nullptr);
  if (!bodyPHFromVolume) return Missing(__LINE__, "bodyPHFromVolume", E_FAIL, k9338);
  DumpBody(bodyPHFromVolume.get(), __LINE__, "~bodyPHFromVolume");

  ZelRawCollint neighborOfFace, faceCountOfNeighbor, shellIndexOfFace, faceIndexInShell;
  ZelListPtrZelShell sharedShells, exclusiveShells;
  // Fills sharedFaces and neighborVolumes, which the rest of this method uses. sharedFaces is read
  // again by OriginFaces after the import.
  toolkit->GetVolumeNeighborhood(volume, sharedFaces, neighborVolumes, neighborOfFace, faceCountOfNeighbor,
                                 sharedShells);
  if (shell) {
    if (neighborVolumes.Size() > 0) bodyFromNeighbors = toolkit->CreateBodyFromCells(neighborVolumes, false, nullptr);
    // No neighbors is a valid case: the body stays null, a notice is logged and the run goes on.
    if (!bodyFromNeighbors)
      Info(__LINE__,
           "bodyFromNeighbors is null, lattice structure will be generated without any connection to any existing "
           "geometry.");
    else
      DumpBody(bodyFromNeighbors.get(), __LINE__, "~bodyFromNeighbors");
  }
  toolkit->GetVolumeOpenFaces(volume, exclusiveFaces, shellIndexOfFace, faceIndexInShell, exclusiveShells);
  // With a positive iMaxNeighbors, all neighbor volumes must carry the same persistent tag as the
  // one taken as reference. Tags 7, 7 pass, while 7, 9 or a null entry fail with 9316. With no
  // neighbors the loop has nothing to test and the check passes.
  if (shell && iMaxNeighbors > 0) {
    const unsigned neighborVolumeTag = neighborVolumes.Size() > 0 ? neighborVolumes[1]->GetPersistentTag() : 0;
    for (ZelCell* neighbor : neighborVolumes)
      if (!neighbor || neighbor->GetPersistentTag() != neighborVolumeTag) return FailedCall(__LINE__, E_FAIL, k9316);
  }
  if (shell) {
    ZelListPtrZelCell rest;
    rest.Append(volume);
    for (ZelCell* neighbor : neighborVolumes) rest.Append(neighbor);
    disconnectedBody = toolkit->CreateBodyFromCells(rest, true, nullptr);
    // A null result is accepted here too, and is only logged.
    if (!disconnectedBody)
      ZelDiag::Write("INFO in ZelBuildRPMSShellSurfaceFromImplicitExpression, there is no disconnected body which can "
                     "be fairly normal.");
    else
      DumpBody(disconnectedBody.get(), __LINE__, "~disconnectedBody");
  }

  // The bodies of the shared and of the exclusive faces.
  auto extract = [&](const ZelListPtrZelFace& iFaces, ZelTemporaryHolder<ZelBody>& oBody, const char* iOper,
                     const char* iRunLine, const char* iBodyExpr, const char* iDumpLabel) -> HRESULT {
    // An empty face list is a success that leaves oBody null. toPoly below accepts that null, so a
    // volume without shared or without exclusive faces still gets through.
    if (iFaces.Size() == 0) return S_OK;
    ZelListPtrZelCell cells;
    for (ZelFace* f : iFaces) cells.Append(f);
    ZelIPQxExtractCellsOpe* oper = ZelPQxCreateExtractCellsOpe(factory, *topDataWithoutJournal, body, cells);
    if (!oper) return Missing(__LINE__, iOper, E_FAIL, k9338);
    // Any nonzero result is a failure. The operator is released by hand on both paths, and _raise
    // is cleared so that this failure carries no identifier even for Shell.
    if (oper->Run() != 0) {
      Line(__LINE__, iRunLine);
      oper->Release();
      _raise = nullptr;
      return E_FAIL;
    }
    // The result has to be fetched before the operator is released.
    oBody = oper->GetResult();
    oper->Release();
    if (!oBody) return Missing(__LINE__, iBodyExpr, E_FAIL, k9338);
    DumpBody(oBody.get(), __LINE__, iDumpLabel);
    return S_OK;
  };
  if (HRESULT hr = extract(sharedFaces, bodySharedFaces, "extractSharedFacesOper",
                           "extractSharedFacesOper->Run() failed.", "bodySharedFaces", "bodySharedFaces.get()");
      hr < 0)
    return hr;
  if (HRESULT hr = extract(exclusiveFaces, bodyExclusiveFaces, "extractExclusiveFacesOper",
                           "extractExclusiveFacesOper->Run() failed.", "bodyExclusiveFaces", "bodyExclusiveFaces.get()");
      hr < 0)
    return hr;

  // Their poly bodies: stitching faces and open faces.
  auto toPoly = [&](ZelBody* iBody, PolyBodyHolder& oPoly, const char* iExactLine, bool iNoBodyNotice,
                    const char* iDumpLabel) -> HRESULT {
    // Only polyhedral bodies are converted. An exact body stops the run, because its faces would
    // first have to be tessellated by the caller. A null body, or one of neither sort, leaves
    // oPoly empty and succeeds, with a notice only for the shared faces.
    if (iBody && ZelPQxTopTools::IsANoxPolyhedralTopology(iBody)) {
      ZelNoxOutput::GetQrt() << "Input Body has Polyhedric underlying geometry" << "\n";
      ZelPolyBody* poly = nullptr;
      const HRESULT hr = ZelNoxToSFHelpers::PolyBodyFromBodyPH(*swConfig, *iBody, poly);
      // Takes ownership before the code is tested, so that whatever a failed conversion left
      // behind is still freed.
      oPoly.reset(poly);
      if (hr < 0) return FailedCall(__LINE__, hr, k9338);
    } else if (iBody && ZelPQxTopTools::IsANoxExactTopology(iBody)) {
      Line(__LINE__, iExactLine);
      return FailedCall(__LINE__, E_FAIL, k9338);
    } else if (iNoBodyNotice) {
      Info(__LINE__,
           "No polyhedral shared faces, there won't be any connection between the lattice structure and any existing "
           "geometry but this might be what you want.");
    }
    if (oPoly) DumpPolyBody(oPoly.get(), __LINE__, iDumpLabel, true);
    return S_OK;
  };
  if (HRESULT hr = toPoly(bodySharedFaces.get(), stitchingFaces,
                          "Input Body has Exact underlying geometry, needs to be tesselated before calling this operator",
                          true, "stitchingFaces.get()");
      hr < 0)
    return hr;
  if (HRESULT hr = toPoly(bodyExclusiveFaces.get(), openFaces,
                          "Input Body has Exact underlying geometry, needs to be tessellated before calling this "
                          "operator",
                          false, "openFaces.get()");
      hr < 0)
    return hr;

  // The cavity as a poly body and its tree.
  {
    ZelPolyBody* poly = nullptr;
    const HRESULT hr = ZelNoxToSFHelpers::PolyBodyFromBodyPH(*swConfig, *bodyPHFromVolume.get(), poly);
    // Owned before the test for the same reason as in toPoly. Unlike there, a failing code clears
    // _raise, while a null result with a success code goes through Missing and sets it for Shell.
    polyBodyFromVolume.reset(poly);
    if (hr < 0) {
      Failed(__LINE__, hr);
      _raise = nullptr;
      return hr;
    }
    if (!polyBodyFromVolume) return Missing(__LINE__, "polyBodyFromVolume", E_FAIL, k9338);
  }
  chrono.StackAndReset("PolyBody2BVHTree");
  // Builds one search tree and hands it to oTree, again before testing the code. A failing code
  // leaves no identifier in _raise.
  auto tree = [&](ZelPolyBody* iPoly, std::unique_ptr<ZelBVHTree>& oTree, const char* iExpr) -> HRESULT {
    ZelBVHTree* raw = nullptr;
    const HRESULT hr = SF::PolyBodyHelpers::PolyBody2BVHTree(iPoly, raw);
    oTree.reset(raw);
    if (hr < 0) {
      Failed(__LINE__, hr);
      _raise = nullptr;
      return hr;
    }
    if (!oTree) return Missing(__LINE__, iExpr, E_FAIL, k9338);
    return S_OK;
  };
  if (HRESULT hr = tree(polyBodyFromVolume.get(), cavityTree, "pCavityBVHTree"); hr < 0) return hr;
  // Only this kind gets trees for the stitching and open faces, each only if the poly body exists,
  // so either tree may be null after a success. It also drops the cavity poly body here, so later
  // steps must use cavityTree and not polyBodyFromVolume.
  if (kind == Kind::Singularity) {
    if (stitchingFaces)
      if (HRESULT hr = tree(stitchingFaces.get(), stitchingFacesTree, "pStitchingFacesBVHTree"); hr < 0) return hr;
    if (openFaces)
      if (HRESULT hr = tree(openFaces.get(), openFacesTree, "pOpenFacesBVHTree"); hr < 0) return hr;
    polyBodyFromVolume.reset();
  }
  return S_OK;
}

// ---- grid, parse, cavity, rendering

void ZelShellBuilderRun::TakeVolumeBox() {
  volumeBox = volume->GetBoundingBox();
  characteristicLength = 0.0;
  SF::PolyBodyHelpers::GetCharacteristicLength(volumeBox, characteristicLength);
}

HRESULT ZelShellBuilderRun::BuildGrid(double iStep) {
  // Starts again from volumeBox on each call, so retries with another step do not add up: steps of
  // 2 and then 1 leave the box inflated by 1, not 3.
  inflatedBox = volumeBox;
  inflatedBox.Inflate(iStep);
  HRESULT hr = SF::PolyBodyHelpers::GridFromBox(inflatedBox, iStep, 0.5 * characteristicLength, grid);
  // Each stage needs the one before it: the scalar field is sized from the grid's frame, and the
  // box text is derived from the finished grid. After a failure the remaining stages are skipped
  // and the first bad code is kept.
  if (hr >= 0) hr = SF::PolyBodyHelpers::ResizeGridScalarField(grid);
  if (hr >= 0) hr = SF::PolyBodyHelpers::ImplicitBoxFromGrid(grid, implicitBoxText);
  if (hr < 0) {
    Failed(__LINE__, hr);
    _raise = kind == Kind::Shell ? k9342 : nullptr;
  }
  return hr;
}

// Needs the grid from BuildGrid, since the expression is resolved against a domain with the same
// frame. There is no return code, so a caller learns the outcome only from oDag and resolver.
void ZelShellBuilderRun::Parse(const std::string& iText, bool iCopyFieldByField, std::shared_ptr<SF::SFDagNode>& oDag) {
  std::shared_ptr<SF::SFDomain> description;
  try {
    auto frame = std::make_shared<SF::ScalarGrid>();
    // The field-by-field form passes on only origin, step and node counts. The other form replaces
    // the new frame with a copy of the grid's whole ScalarGrid part.
    if (iCopyFieldByField)
      frame->SetFrame(grid.GetOrigin(), grid.GetStep(), grid.GetNx(), grid.GetNy(), grid.GetNz());
    else
      frame = std::make_shared<SF::ScalarGrid>(static_cast<const SF::ScalarGrid&>(grid));
    description = std::make_shared<SF::SFDomain>(frame);
    resolver = std::make_shared<ZelImplicitResolver>(swConfig, surface, description);
  } catch (const std::bad_alloc&) {
    resolver.reset();
  }
  if (!resolver) Null(__LINE__, "resolver.get()");
  oDag = SF::SFDagFromExpression::BuildFromExpression(iText, resolver.get(), SF::ResolutionModeFull);
}

// Needs cavityTree from Prepare and the frame from BuildGrid, because the source is discretized on
// the same nodes as the grid it will be rendered into.
HRESULT ZelShellBuilderRun::BuildCavitySource(std::shared_ptr<SF::SFDagNode>& oSource) {
  oSource = nullptr;
  SF::PolyBodyToSF* source = nullptr;
  const HRESULT hr = SF::PolyBodyHelpers::BuildPolyBodyToSF(grid.GetNx(), grid.GetNy(), grid.GetNz(), grid.GetStep(),
                                                            grid.GetOrigin(), cavityTree.get(), *tolerance, source,
                                                            SF::ZelQxSFDiscretizationAccuracyLevel2);
  // Wrapped even when the code is a failure, so the object is freed in any case. A non-null
  // oSource therefore does not prove success, and the returned code has to be tested.
  if (source) oSource = std::shared_ptr<SF::SFDagNode>(source);
  return hr;
}

// Puts iSource in place of the nodes in iNodes whose expression id is "#BPH.Cavity", so several
// occurrences share one source. Null nodes are skipped, and a null iSource leaves the graph
// unchanged and returns S_OK.
HRESULT ZelShellBuilderRun::SubstituteCavity(std::shared_ptr<SF::SFDagNode>& ioDag,
                                             const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes,
                                             const std::shared_ptr<SF::SFDagNode>& iSource) {
  for (const auto& node : iNodes) {
    if (!node || node->GetExpressionId() != "#BPH.Cavity" || !iSource) continue;
    HRESULT hr = SFDagUpdate(ioDag, node, iSource);
    // When the replaced node is the root itself, as with an expression made of the cavity alone,
    // the source becomes the whole graph. This is a normal outcome, so its special code is turned
    // into S_OK.
    if (hr == SFDagUpdateRootReplaced) {
      ioDag = iSource;
      hr = S_OK;
    }
    if (hr < 0) return FailedCall(__LINE__, hr, k9337);
  }
  return S_OK;
}

// Gives two results: the return value is the code of the preparation, and oRender that of the
// rendering. A success code returned together with a failing oRender means the graph was prepared
// but the grid was not filled properly, so callers must test both.
HRESULT ZelShellBuilderRun::Render(const SF::SFModelContext& iModelContext, const SF::SFSWContext& iContext,
                                   const std::shared_ptr<SF::SFDagNode>& iField, HRESULT& oRender) {
  SF::SFDagEvaluator evaluator(iContext);
  // Preset so that a failed preparation, which returns before rendering, also reads as a failed
  // rendering.
  oRender = E_FAIL;
  const HRESULT hr = evaluator.PrepareDAGForRendering(iModelContext, grid, iField, *tolerance);
  if (hr < 0) return hr;
  oRender = evaluator.Render(grid, iField, *tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
  return hr;
}

// ---- iso-surface, components, import

HRESULT ZelShellBuilderRun::Mesh() {
  HRESULT hr = SF::PolyBodyHelpers::MeshFromScalarGrid(swConfig, *tolerance, 0.0, grid, *rawIsoSurfaceMesh, 0.0);
  // A shell is the zero set alone: open where it leaves the grid.
  if (hr >= 0 && kind == Kind::Shell) hr = SF::PolyBodyHelpers::OpenAtGridBorder(grid, *rawIsoSurfaceMesh);
  return hr;
}

// Works directly on rawIsoSurfaceMesh, so it belongs after Mesh. The self-intersection check is
// given twice the grid step, for example 1.0 for a step of 0.5, which ties it to the grid's
// resolution, while iTolerance limits the chordal deviation.
HRESULT ZelShellBuilderRun::Decimate(double iTolerance, double iStep) {
  ZelPolyBarCollapseOper collapse(rawIsoSurfaceMesh.get());
  collapse.SetCheckSelfIntersections(true, 2.0 * iStep);
  // The decimation is given a pointer to collapse, so collapse must be declared first and is
  // thereby destroyed last.
  ZelPolyDecimateOper decimate(rawIsoSurfaceMesh.get(), &collapse);
  decimate.SetDecimationType(0);
  decimate.SetStoppingCriterion(2);
  decimate.SetChordalDeviation(iTolerance);
  return decimate.Run();
}

// Derives the genus from the Euler characteristic, v - e + t = 2 - 2g. A tetrahedron has 4 - 6 + 4
// = 2, giving 0, and a closed torus has 0, giving 1. The formula assumes one closed surface: two
// separate spheres sum to 4 and give -1.
int ZelShellBuilderRun::Genus() {
  ZelDiag::Write("Implicit surface Genus computation was enabled ");
  ZelPolyBars bars;
  ZelPolyBarsExtractor::Run(*rawIsoSurfaceMesh, bars);
  const int v = rawIsoSurfaceMesh->GetVertexCount(), t = rawIsoSurfaceMesh->GetTriangleCount();
  const int e = bars.GetBarCount();
  return 1 - (v - e + t) / 2;
}

HRESULT ZelShellBuilderRun::Components(int iCount, nox::SharedPtr<ZelPolyBody>& oComponents) {
  return SF::PolyBodyHelpers::ExtractLargestConnectedComponent(rawIsoSurfaceAsPolyBody.get(), oComponents, iCount);
}

namespace {
// Number of Import calls still to be failed on purpose, set by SetFailingImportsForTest. It is
// shared by all runs in the process, and atomic because runs may be on different threads.
std::atomic<int> sFailingImports{0};
}  // namespace

void ZelShellBuilderRun::SetFailingImportsForTest(int iCount) { sFailingImports = iCount; }

HRESULT ZelShellBuilderRun::Import(ZelPolyBody* iComponents, ZelBody*& oBody) {
  oBody = nullptr;
  // Returns before the importer is created. After setting 2, the next two calls give E_FAIL with a
  // null oBody, and importer and imported keep their earlier values.
  if (sFailingImports > 0) {
    --sFailingImports;
    return E_FAIL;
  }
  // Kept as a member because ReportImport later asks it which cell was made from a given poly face
  // or edge.
  importer.reset(ZelPQxCreatePolyBodyImporter(factory, swConfig, iComponents));
  if (!importer) return Missing(__LINE__, "polyBodyImporter", E_FAIL, k9338);
  const HRESULT hr = importer->Run(oBody);
  // Recorded whatever the code says, so a non-null imported is no proof that the import succeeded.
  imported = oBody;
  return hr;
}

// Shared faces come first, then exclusive ones. Both lists are filled by Prepare and either may be
// empty.
ZelListPtrZelFace ZelShellBuilderRun::OriginFaces() const {
  ZelListPtrZelFace origins;
  for (ZelFace* f : sharedFaces) origins.Append(f);
  for (ZelFace* f : exclusiveFaces) origins.Append(f);
  return origins;
}

// Writes to the local journal which cells the import created, so it must follow Import and be
// given the same poly body. Without a journal or an importer it returns quietly.
void ZelShellBuilderRun::ReportImport(ZelPolyBody& iComponents, bool iEdges) {
  if (!localJournal || !importer) return;
  // The import gives no link from a new face back to a single old one, so each reported face names
  // the full list of the volume's faces as its origin.
  const ZelListPtrZelFace origins = OriginFaces();
  for (int i = 1; i <= iComponents.GetFaceCount(); ++i)
    if (const ZelPolyFace* face = iComponents.GetFace(i - 1))
      if (ZelCell* made = importer->GetCellFromPolyCell(face, 0)) localJournal->ReportCreation(origins, made, nullptr);
  // Edges are optional and are reported with an empty origin list, as created from nothing. Poly
  // edges for which the importer has no cell are skipped.
  if (!iEdges) return;
  for (int i = 1; i <= iComponents.GetEdgeCount(); ++i)
    if (const ZelPolyEdge* edge = iComponents.GetEdge(i))
      if (ZelCell* made = importer->GetCellFromPolyCell(edge, 0))
        localJournal->ReportCreation(ZelListPtrZelCell(), made, nullptr);
}
