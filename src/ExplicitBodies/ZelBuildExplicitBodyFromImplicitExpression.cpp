/*
 * Turns an implicit surface attached to a volume into an explicit closed body. RunStages splits
 * the volume's surroundings into cavity, neighbour and disconnected bodies, sizes the grid,
 * composes the expression text and builds a field graph from it, meshes that and closes the mesh
 * as a body. It then optionally cuts this body by the cavity, joins it to the neighbours and puts
 * the disconnected body back. The stages share the voxel step, the face lists, one pending error
 * and a local journal that reaches the caller's journal only on success, so they must run in this
 * order.
 */
#include "ZelBuildExplicitBodyFromImplicitExpression.h"
#include "ZelConverterStageSupport.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "LatticeHelpers.h"
#include "NoxTkCompatCtx.h"
#include "ResourceToSF.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "SFTypes.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelExtGeoOperator.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelGetEnv.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitResolver.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxDiagnosis.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxToSFHelpers.h"
#include "ZelPQxCreateCloseOperator.h"
#include "ZelPQxCreateCompatible_Kernel.h"
#include "ZelPQxCreateDynBoolean.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreateTopCreateDomains.h"
#include "ZelPQxCreateTopRelimitBody.h"
#include "ZelPolyBarCollapseOper.h"
#include "ZelPolyBars.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodyHealingWithOverlay.h"
#include "ZelPolyDecimateOper.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTolerance.h"
#include "ZelTopData.h"
#include "ZelTopOpIntError.h"

namespace {

constexpr const char* kFile = "ZelBuildExplicitBodyFromImplicitExpression";
constexpr const char* kCatalogue = "QxScalarFieldsOperators";

const std::string kCavityKey = "#BPH.Cavity";
const std::string kOpenFacesKey = "#BPH.OpenFaces";
const std::string kStitchingFacesKey = "#BPH.StitchingFaces";

// Switches. The environment can change production geometry through them, so they are
// read only when debugging is available (like the dump folders) and range-checked.
struct Switches {
  // Only emptiness is tested, so even the text "0" turns the option on.
  // ComputeAppropriateVoxelSize reads it when no decimation tolerance has been set.
  std::string decimateIsoSurface;  // "SF_DECIMATE_ISOSURFACE": any non-empty text
  std::string dumpPath;            // "BuildExplicitBodyFromImplicitExpressionDumpPath"
  // Used only on the progressive path of MeshIsoSurface. A text that is not an integer in the
  // accepted range gives depth 0 there.
  std::string fixTreeDepth;        // "FIX_TREE_DEPTH_TO_"
  std::string ghostFacesMode;      // "GhostFacesMode"
  // Non-zero skips the scalar grid: the mesh then comes straight from the field graph, and no
  // decimation takes place afterwards.
  int progressive = 0;             // "Progressive_SF_CPT"
  // Assigns each field again, so a second call on the same object picks up changed environment
  // values, including variables that have since been removed.
  void Load() {
    decimateIsoSurface = ZelMathDebug::GetEnvText("SF_DECIMATE_ISOSURFACE");
    dumpPath = ZelMathDebug::GetEnvText("BuildExplicitBodyFromImplicitExpressionDumpPath");
    fixTreeDepth = ZelMathDebug::GetEnvText("FIX_TREE_DEPTH_TO_");
    ghostFacesMode = ZelMathDebug::GetEnvText("GhostFacesMode");
    progressive = ZelMathDebug::GetEnvInt("Progressive_SF_CPT");
  }
};

// Returns a mutable reference to the single instance. The constant reference used by the rest of
// the code is bound to this same object, which is how ReloadSwitchesForTest can change what that
// reference shows.
Switches& LoadTimeSwitches() {
  static Switches s = [] {
    Switches v;
    v.Load();
    return v;
  }();
  return s;
}
// Built when the library is loaded.
const Switches& s_loadTimeSwitches = LoadTimeSwitches();

// Forcing switches, read at the first Run of the process.
struct ForcingSwitches {
  std::string limitsMode;    // "ForceGeometryLimitsMode"
  std::string cleanCutMode;  // "ForceCleanCutMode"
  std::string contactBlend;  // "ForceContactBlendMode"
  void Load() {
    limitsMode = ZelMathDebug::GetEnvText("ForceGeometryLimitsMode");
    cleanCutMode = ZelMathDebug::GetEnvText("ForceCleanCutMode");
    contactBlend = ZelMathDebug::GetEnvText("ForceContactBlendMode");
  }
};

// The local static is filled on the first call, which comes from RunStages or from
// ReloadSwitchesForTest. Later changes in the environment go unseen until a reload.
ForcingSwitches& FirstUseSwitches() {
  static ForcingSwitches s = [] {
    ForcingSwitches v;
    v.Load();
    return v;
  }();
  return s;
}

// The integer of a switch text within [iMin, iMax]; false for other texts.
bool SwitchInt(const std::string& iText, int iMin, int iMax, int& oValue) {
  if (iText.empty()) return false;
  char* end = nullptr;
  // strtol stops at the first character that does not belong to the number, so "1 on" reads as 1,
  // while "on" leaves end at the start and is refused. A number too large for long is clamped to
  // its limit and then fails a range such as 0 to 2. On refusal oValue keeps its former value.
  const long v = std::strtol(iText.c_str(), &end, 10);
  if (end == iText.c_str() || v < iMin || v > iMax) return false;
  oValue = static_cast<int>(v);
  return true;
}

// iLine is a label chosen by the caller, not necessarily the real position in the source. For
// example, DumpBody(_result, 565, "_result") gives a name ending in "_Ln565__result.NNOX" inside
// the dump folder. A later run with the same folder uses the same names.
std::string DumpName(int iLine, const char* iName, const char* iExtension) {
  return s_loadTimeSwitches.dumpPath + "/" + kFile + "_Ln" + std::to_string(iLine) + "_" + iName + iExtension;
}

// Does nothing without a dump folder or a body, so the stages call it unconditionally, even on a
// result they have yet to check for null.
void DumpBody(const ZelBody* iBody, int iLine, const char* iName) {
  if (s_loadTimeSwitches.dumpPath.empty() || !iBody) return;
  lattice::helpers::ExportBody(iBody, DumpName(iLine, iName, ".NNOX"));
}

void DumpPolyBody(const ZelPolyBody* iBody, int iLine, const char* iName) {
  if (s_loadTimeSwitches.dumpPath.empty() || !iBody) return;
  ZelPolyStreamPolyBody(ZelUnicodeString(DumpName(iLine, iName, ".poly")), iBody, 1, 0x2FFFFFFF, nullptr);
}

void DumpRawIsoSurface(const ZelPolyBody* iBody, int iLine) {
  if (s_loadTimeSwitches.dumpPath.empty() || !iBody) return;
  // The name is fixed and iLine appears only in the message, so both calls made while building the
  // closed body go to the same path. A failed write is reported but does not stop the conversion.
  const std::string path = s_loadTimeSwitches.dumpPath + "/" + "rawIsoSurfaceAsPolyBody" + ".poly";
  ZelDiag::Write(ZelDiag::Location("BuildClosedLargestConnectedBodyFromGrid", kFile, iLine, ZelDiagLocation::Ln) +
                 " " + " dumping PolyBody " + "rawIsoSurfaceAsPolyBody" + " to " + path);
  const HRESULT hr = ZelPolyStreamPolyBody(ZelUnicodeString(path), iBody, 1, 0x2FFFFFFF, nullptr);
  if (hr < 0) ZelDiag::Failed("BuildClosedLargestConnectedBodyFromGrid", kFile, iLine, hr);
}

void Info(const char* iFunction, int iLine, const std::string& iMessage) {
  ZelDiag::Info(iFunction, kFile, iLine, iMessage);
}

std::string ExpressionOf(const ZelGeoImplicitSurface* iSurface) {
  return iSurface ? iSurface->GetExpression().str() : std::string();
}

bool BoxHasVolume(const ZelMathBox& iBox) {
  if (iBox.IsEmpty()) return false;
  ZelMathPoint lo, hi;
  iBox.GetLimits(lo, hi);
  // A flat box such as 2 x 3 x 0 gives 0 and is refused. Infinite extents give infinity or, when
  // multiplied by zero, NaN; NaN differs from 0.0, so isfinite is what refuses it.
  const double v = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
  return v != 0.0 && std::isfinite(v);
}

bool BoxContains(const ZelMathBox& iOuter, const ZelMathBox& iInner) {
  // An empty box on either side counts as not contained. For the rest, two opposite corners are
  // enough, because a box that holds both also holds everything between them.
  if (iOuter.IsEmpty() || iInner.IsEmpty()) return false;
  ZelMathPoint lo, hi;
  iInner.GetLimits(lo, hi);
  return iOuter.Contains(lo) && iOuter.Contains(hi);
}

// Throws iError, unless another error is already pending: the thrown one is then dropped.
void KeepCaughtError(ZelError*& ioPending, ZelError* iCaught) {
  // Nothing is thrown here: the first error is kept and RunStages throws it after its clean-up. A
  // later, different error is flushed. The same pointer arriving twice is left alone, since
  // flushing it would destroy the error that is still pending.
  if (!ioPending)
    ioPending = iCaught;
  else if (iCaught && iCaught != ioPending)
    iCaught->Flush();
}

// Merges iJournal into ioTarget (taken over), or drops it when there is no target.
void MergeOrDrop(ZelNoxJournalList* ioTarget, ZelNoxJournalList*& ioJournal) {
  if (!ioJournal) return;
  if (ioTarget) {
    ioTarget->InsertJournal(ioJournal);
    ioTarget->Tass();
  } else {
    ioJournal->Release();
  }
  // Clearing the caller's pointer matters because several callers hold the journal in a guard that
  // releases whatever is left. With the pointer null, a journal that was inserted or released here
  // is not released again.
  ioJournal = nullptr;
}

// Genus of a closed triangle mesh of one or several components: the sum over the
// components of 1 - chi / 2 (chi = V - E + F of the component).
int GenusOfMesh(const std::vector<ZelMathPoint>& iPoints, const std::vector<ZelIPolyMesh::Triangle>& iTriangles) {
  const int nv = static_cast<int>(iPoints.size());
  if (iTriangles.empty() || nv == 0) return 0;
  // Union-find over the vertex indices: each vertex starts as its own root, and the corners of a
  // triangle are joined below. The number of roots among the used vertices is then the number of
  // components.
  std::vector<int> parent(static_cast<size_t>(nv));
  std::iota(parent.begin(), parent.end(), 0);
  // Returns the root of a vertex and shortens the path on the way by pointing each visited vertex
  // at its grandparent, which keeps later lookups quick on large meshes.
  auto find = [&](int a) {
    while (parent[static_cast<size_t>(a)] != a) a = parent[static_cast<size_t>(a)] = parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
    return a;
  };
  std::vector<char> used(static_cast<size_t>(nv), 0);
  for (const auto& t : iTriangles) {
    for (int c = 0; c < 3; ++c) {
      const int v = static_cast<int>(t[static_cast<size_t>(c)]);
      // An index outside the point list ends the computation with 0, which is also the genus of a
      // sphere. A result of 0 therefore does not prove that the mesh could be measured.
      if (v < 0 || v >= nv) return 0;
      // Points that no triangle uses must stay out of the vertex count. Each of them would
      // otherwise add 1 to both V and the component count and so shift the genus.
      used[static_cast<size_t>(v)] = 1;
    }
    const int a = find(static_cast<int>(t[0]));
    parent[static_cast<size_t>(find(static_cast<int>(t[1])))] = a;
    parent[static_cast<size_t>(find(static_cast<int>(t[2])))] = a;
  }
  int usedCount = 0, components = 0;
  for (int v = 0; v < nv; ++v) {
    if (!used[static_cast<size_t>(v)]) continue;
    ++usedCount;
    if (find(v) == v) ++components;
  }
  ZelPolyBars bars;
  if (ZelPolyBarsExtractor::Run(iTriangles, nv, bars) < 0) return 0;
  const int chi = usedCount - bars.GetBarCount() + static_cast<int>(iTriangles.size());
  // Summing 1 - chi / 2 over the components equals their count minus half the total chi. A
  // tetrahedron has 4 - 6 + 4 = 2, so 1 - 1 = 0; two separate ones give 2 - 4 / 2 = 0; a torus has
  // chi 0 and gives 1. A closed orientable mesh has an even chi, so the integer division loses
  // nothing.
  return components - chi / 2;
}

// Decimation type 0, stopping criterion 2, self-intersection clearance 2 x step.
long DecimateMesh(ZelIPolyMesh* ioMesh, double iVoxelStep, double iTolerance) {
  auto collapse = std::make_unique<ZelPolyBarCollapseOper>(ioMesh);
  collapse->SetCheckSelfIntersections(true, 2.0 * iVoxelStep);
  auto decimate = std::make_unique<ZelPolyDecimateOper>(ioMesh, collapse.get());
  decimate->SetDecimationType(0);
  decimate->SetStoppingCriterion(2);
  decimate->SetChordalDeviation(iTolerance);
  const long rc = decimate->Run();
  // The decimator was given the raw pointer of the collapse operator, so it is destroyed first and
  // never outlives what it points to.
  decimate.reset();
  collapse.reset();
  return rc;
}

// Heals iBody with the options; oHealed takes a reference on the result.
long HealPolyBody(const ZelPolyBodyHealingWithOverlayOptions& iOptions, ZelPolyBody* iBody,
                  nox::SharedPtr<ZelPolyBody>& oHealed) {
  // Cleared before the work starts because HealIntoClosedBody may heal twice into the same
  // pointer. A failed second attempt then cannot leave the first result looking like its own.
  oHealed = nullptr;
  ZelPolyBodyHealingWithOverlay healing(&iOptions);
  healing.SetOptions(iOptions);
  const long rc = healing.Run(iBody, nullptr);
  if (rc >= 0) oHealed = nox::SharedPtr<ZelPolyBody>(healing.GetResult());
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

ZelBuildExplicitBodyFromImplicitExpression::ZelBuildExplicitBodyFromImplicitExpression(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : SF::SFContextedObject(iContext),
      _factory(iFactory),
      _inputBody(iBody),
      _volume(iVolume),
      _implicitSurface(iImplicitSurface),
      _topData(iTopData) {
  // The SSVG/SDF composition fix is chosen by the context's level where it is used; no
  // process-wide flag is written here.
}

ZelBuildExplicitBodyFromImplicitExpression::~ZelBuildExplicitBodyFromImplicitExpression() {
  // The top data was built on the local journal, so it goes before the journal is released.
  delete _localTopDataWithJournal;
  _localTopDataWithJournal = nullptr;
  if (_localJournal) _localJournal->Release();
  _localJournal = nullptr;
  _operatorExtension = nullptr;
  // An error nobody took (a stage stored it and Run returned a code) is dropped here.
  if (_pendingError) _pendingError->Flush();
  _pendingError = nullptr;
  // Only the pointer is forgotten. The result body is not removed from its factory, so it outlives
  // the converter.
  _result = nullptr;
}

// Returns normally when nothing is pending. The nested stages use it too: what they throw is
// caught in RunStages, stored again through KeepCaughtError, and thrown a second time once the
// temporary bodies have been removed.
void ZelBuildExplicitBodyFromImplicitExpression::ThrowPendingErrorIfAny(const char* iFile, int iLine) {
  if (!_pendingError) return;
  ZelError* error = _pendingError;
  _pendingError = nullptr;  // the catcher owns it
  error->Throw(iFile, iLine);
}

// Removes the body from the factory that holds it and nulls the pointer passed in. Other copies of
// that pointer are not reset and must not be used afterwards. A body without a factory is only
// reported, and its pointer is nulled all the same.
void ZelBuildExplicitBodyFromImplicitExpression::GetRidOfIntermediaryBodyPH(ZelBody*& ioBody) {
  if (!ioBody) return;
  ZelGeoFactory* container = ioBody->GetFactory();
  if (!container)
    ZelDiag::NullPtr("GetRidOfIntermediaryBodyPH", kFile, 379, "container");
  else
    container->Remove(ioBody, 1);
  ioBody = nullptr;
}

void ZelBuildExplicitBodyFromImplicitExpression::ReloadSwitchesForTest() {
  LoadTimeSwitches().Load();
  FirstUseSwitches().Load();
}

// ---------------------------------------------------------------------------------------
// Warnings

void ZelBuildExplicitBodyFromImplicitExpression::AppendWarnings(const std::vector<const char*>& iWarningIds) {
  for (const char* id : iWarningIds) AppendWarning(id);
}

void ZelBuildExplicitBodyFromImplicitExpression::AppendWarning(const char* iWarningId) {
  // Warnings are optional output: without an operator extension, or when its warning mode is not
  // 701, they are dropped silently and the conversion goes on.
  if (!iWarningId || !_operatorExtension || _operatorExtension->GetWarningMode() != 701) return;
  _operatorExtension->AppendWarning(new ZelNoxDiagnosis(iWarningId, kCatalogue));
}

// ---------------------------------------------------------------------------------------
// Run

long ZelBuildExplicitBodyFromImplicitExpression::InitInternalData() {
  // Journals and top data are both constructed from this configuration, so nothing can start
  // without it.
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!swConfig) {
    ZelDiag::NullPtr("InitInternalData", kFile, 857, "swConfig");
    return E_FAIL;
  }
  _effectiveAccuracyLevel = _requestedAccuracyLevel;
  // A negative step cannot pass the "greater than 0" test in ComputeAppropriateVoxelSize, so the
  // step of an earlier run is never taken for a freshly computed one.
  _discretizationStep = -1.0;
  // A second Run starts from fresh journal and top data.
  delete _localTopDataWithJournal;
  _localTopDataWithJournal = nullptr;
  if (_localJournal) _localJournal->Release();
  _localJournal = nullptr;
  // A local journal exists only when the caller keeps one. When it is null, UpdateJournal returns
  // at once and MergeOrDrop releases the operators' journals instead of collecting them. The top
  // data below is created in both cases.
  if (_topData->GetJournal()) {
    _localJournal = new (std::nothrow) ZelNoxJournalList(swConfig, nullptr);
    if (!_localJournal) {
      ZelDiag::NullPtr("InitInternalData", kFile, 870, "_localJournal");
      return E_OUTOFMEMORY;
    }
  }
  _localTopDataWithJournal = new (std::nothrow) ZelTopData(swConfig, _localJournal);
  if (!_localTopDataWithJournal) {
    ZelDiag::NullPtr("InitInternalData", kFile, 877, "_localTopDataWithJournal");
    if (_localJournal) _localJournal->Release();
    _localJournal = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ZelBuildExplicitBodyFromImplicitExpression::UpdateJournal(ZelPolyBody* iPolyBody,
                                                               ZelPQxPolyBodyImporter* iImporter) {
  if (!_localJournal || !iPolyBody || !iImporter) return;
  ZelListPtrZelINoxObject inputs;
  // No single origin is tracked for a face of the iso-surface, so each imported face is reported
  // as created from the whole set of stitching and open faces.
  for (ZelFace* f : _stitchingFaces) inputs.Append(f);
  for (ZelFace* f : _openFaces) inputs.Append(f);
  for (int k = 0; k < iPolyBody->GetFaceCount(); ++k) {
    const ZelPolyFace* face = iPolyBody->GetFace(k);
    if (!face) continue;
    ZelCell* cell = iImporter->GetCellFromPolyCell(face, 0);
    if (cell) _localJournal->ReportCreation(inputs, cell, nullptr);
  }
  for (ZelFace* f : _openFaces) _deletedFaces.Append(f);
  // With clean cut on, the deletion is not reported yet. The open faces are still collected in
  // _deletedFaces, because CutByCavity compares them with its own journal to decide which
  // deletions to report.
  if (_settings.GetCleanCutMode() != 1) _localJournal->ReportDeletion(_deletedFaces, nullptr);
}

long ZelBuildExplicitBodyFromImplicitExpression::Run(ZelNoxProgressBar* iProgressBar) {
  try {
    return RunStages(iProgressBar);
  } catch (ZelError* error) {
    // An error thrown past the checks belongs to the catcher, not to this converter.
    if (error == _pendingError) _pendingError = nullptr;
    throw;
  }
}

long ZelBuildExplicitBodyFromImplicitExpression::RunStages(ZelNoxProgressBar* iProgressBar) {
  lattice::helpers::DebugChrono chrono("ZelBuildExplicitBodyFromImplicitExpression::Run",
                                       "Build temps data with ZelPQxVolumePartitionBodyToolKit");
  Info("Run", 394, std::string("Workging on volume: ") + ": " +
                       std::to_string(_volume ? _volume->GetPersistentTag() : 0u));
  ZelNoxJournalList* callerJournal = _topData ? _topData->GetJournal() : nullptr;

  // Forcing switches: read once per process, applied on every run.
  {
    const ForcingSwitches& forcing = FirstUseSwitches();
    int v = 0;
    if (SwitchInt(forcing.limitsMode, 1, 2, v)) GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(v));
    // The order of these two switches matters. Clean cut 1 first turns contact blending off, and
    // the contact blend switch below may then turn it on again: forcing clean cut 1 and contact
    // blend 2 ends with both values in force.
    if (SwitchInt(forcing.cleanCutMode, 0, 1, v)) {
      if (v == 1) _settings.SetContactBlendMode(ZelImplicitBuildOperatorsSettings::ContactBlendOff);
      _settings.SetCleanCutMode(static_cast<ZelImplicitBuildOperatorsSettings::CleanCutMode>(v));
    }
    if (SwitchInt(forcing.contactBlend, 0, 2, v))
      _settings.SetContactBlendMode(static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(v));
  }

  if (iProgressBar) iProgressBar->SetProgress(0.0, 100.0, true, nullptr);

  if (!s_loadTimeSwitches.ghostFacesMode.empty()) {
    int v = 0;
    // Unlike the forcing switches, which leave the setting alone when their text is unusable, any
    // non-empty text overrides it here: "1" gives 1, while "7" or "abc" gives 0.
    _settings.SetGhostFacesMode(SwitchInt(s_loadTimeSwitches.ghostFacesMode, 0, 1, v) ? v : 0);
  }

  long rc = InitInternalData();
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 440, static_cast<HRESULT>(rc));
    return rc;
  }

  ZelBody* cavityBody = nullptr;
  ZelBody* neighboursBody = nullptr;
  ZelBody* disconnectedBody = nullptr;
  std::shared_ptr<SF::SFDagNode> surfaceDag;
  std::shared_ptr<SF::SFDagNode> dag;
  std::string fullExpression;
  // Bodies this run made and has not handed on; removed on every failure and throw.
  ZelBody* temporary = nullptr;

  // Runs on success as well as on failure, since the three partition bodies are only inputs of the
  // stages and are not part of what is returned. The body in temporary is left to fail and
  // throwIfPending, because on success it has become the result.
  auto cleanUp = [&]() {
    dag.reset();
    surfaceDag.reset();
    fullExpression.clear();
    clear(&disconnectedBody);
    clear(&neighboursBody);
    clear(&cavityBody);
  };
  auto fail = [&](long iCode) {
    clear(&temporary);
    cleanUp();
    return iCode;
  };
  // The bodies are held by raw pointers, so unwinding the stack would leave them in the factory.
  // They are therefore removed before the pending error is thrown.
  auto throwIfPending = [&](int iLine) {
    if (!_pendingError) return;
    clear(&temporary);
    cleanUp();
    ThrowPendingErrorIfAny(__FILE__, iLine);
  };

  rc = BuildVolumePartitionGeometryStructures(cavityBody, neighboursBody, disconnectedBody);
  // A stage may store an error and also return a failure code. Testing the error first means the
  // caller receives the detailed exception rather than the bare code.
  throwIfPending(447);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 448, static_cast<HRESULT>(rc));
    return fail(rc);
  }

  chrono.StackAndReset("Voxel size and expression stuff");
  const int nS = _stitchingFaces.Size();
  const int nO = _openFaces.Size();
  ZelMathBox box;
  double characteristicLength = 0.0;
  rc = InitBoxAndGrid(box, characteristicLength, surfaceDag);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 458, static_cast<HRESULT>(rc));
    return fail(rc);
  }
  rc = BuildFullDAGExpression(fullExpression, characteristicLength);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 465, static_cast<HRESULT>(rc));
    return fail(rc);
  }

  chrono.StackAndReset("Resolver, SFDag building");
  const bool hasFaceLists = HasFaceListStructures();
  const bool barGraph = fullExpression.find("#BG.") != std::string::npos;
  const double w1 = !hasFaceLists ? 7.0 : (barGraph ? 51.0 : ((nS != 0 && nO != 0) ? 21.0 : 14.0));
  const double wLump = (neighboursBody && nO != 0) ? 20.0 : 0.0;
  const double wDisc = disconnectedBody ? 10.0 : 0.0;
  // The weights share out the progress bar. With no face lists, no open faces and no disconnected
  // body, the total is 7 + 32 = 39, so p1 is about 17.9 and p2 is 100. With both face lists, no
  // bar graph, a neighbour body and a disconnected body it is 21 + 32 + 20 + 10 = 83, giving about
  // 25.3, 63.9 and 88.0.
  const double total = w1 + 32.0 + wLump + wDisc;
  const double p1 = 100.0 * w1 / total;
  const double p2 = 100.0 * (w1 + 32.0) / total;
  const double p3 = 100.0 * (w1 + 32.0 + wLump) / total;
  const double p4 = 100.0;

  {
    std::unique_ptr<ZelNoxProgressBar> child;
    if (iProgressBar) child = std::make_unique<ZelNoxProgressBar>(iProgressBar, 0.0, p1);
    NoxTkCompatCtx scope;
    // An error is caught and stored instead of passing straight through, so that the geometry
    // structures below are released and the compatibility scope is closed before it is thrown
    // again.
    try {
      rc = BuildDAGWithReferences(child.get(), fullExpression, surfaceDag, box, dag);
    } catch (ZelError* error) {
      KeepCaughtError(_pendingError, error);
      rc = E_FAIL;
    }
    // Reached after success, a failure code or a caught error alike. The graph has been built by
    // now, and the later stages work from it without these structures.
    ReleaseGeometryStructures();
  }
  throwIfPending(498);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 499, static_cast<HRESULT>(rc));
    return fail(rc);
  }

  if (iProgressBar) iProgressBar->SetProgress(p1, 100.0, true, nullptr);
  chrono.StackAndReset("BuildLargestConnectedBodyFromGrid");
  ZelBody* closedBody = nullptr;
  {
    std::unique_ptr<ZelNoxProgressBar> child;
    if (iProgressBar) child = std::make_unique<ZelNoxProgressBar>(iProgressBar, p1, p2);
    NoxTkCompatCtx scope;
    try {
      rc = BuildClosedLargestConnectedBodyFromGrid(child.get(), dag, hasFaceLists, closedBody);
    } catch (ZelError* error) {
      KeepCaughtError(_pendingError, error);
      rc = E_FAIL;
    }
  }
  // Assigned before the checks so that fail and throwIfPending can remove the body. On failure it
  // is null, because the stage sets its output only as its last step.
  temporary = closedBody;
  throwIfPending(515);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 516, static_cast<HRESULT>(rc));
    return fail(rc);
  }
  if (iProgressBar) iProgressBar->SetProgress(p2, 100.0, true, nullptr);

  if (_settings.GetCleanCutMode() == 1) {
    ZelBody* cutBody = nullptr;
    rc = CutByCavity(closedBody, cavityBody, cutBody);
    if (rc < 0) {
      ZelDiag::Failed("Run", kFile, 523, static_cast<HRESULT>(rc));
      clear(&cutBody);
      return fail(rc);
    }
    // CutByCavity returns S_OK without a body when the cutting operator cannot be created, so the
    // return code alone does not prove that there is a result.
    if (!cutBody) {
      ZelDiag::NullPtr("Run", kFile, 524, "closedLargestComponentAsBodyPHFromCut");
      return fail(E_FAIL);
    }
    GetRidOfIntermediaryBodyPH(closedBody);
    closedBody = cutBody;
    // The uncut body has just been removed from the factory. Leaving temporary on it would make a
    // later failure remove it a second time and leave the cut body behind.
    temporary = closedBody;
  }

  if (neighboursBody) chrono.StackAndReset("BuildResultInsideLump");
  ZelBody* lumpBody = nullptr;
  rc = BuildResultInsideLump(neighboursBody, closedBody, lumpBody);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 538, static_cast<HRESULT>(rc));
    // Without neighbours, the stage hands back closedBody itself. That body is also in temporary,
    // so it is cleared here only if it is a different one; fail takes care of the other.
    if (lumpBody != closedBody) clear(&lumpBody);
    return fail(rc);
  }
  temporary = lumpBody;  // the closed body was consumed or passed through
  if (iProgressBar) iProgressBar->SetProgress(p3, 100.0, true, nullptr);

  if (disconnectedBody) chrono.StackAndReset("ReassociateDisconnectedBody");
  rc = ReassociateDisconnectedBody(disconnectedBody, lumpBody, _result);
  if (rc < 0) {
    ZelDiag::Failed("Run", kFile, 559, static_cast<HRESULT>(rc));
    // The same rule as for the lump body: a result that is merely lumpBody passed through is still
    // held by temporary and is removed once, by fail. The member is nulled so that no caller finds
    // a removed body in it.
    if (_result != lumpBody) clear(&_result);
    _result = nullptr;
    return fail(rc);
  }
  temporary = nullptr;  // now _result (the lump body was consumed or passed through)
  if (iProgressBar) iProgressBar->SetProgress(p4, 100.0, true, nullptr);

  if (!_result) {
    ZelDiag::NullPtr("Run", kFile, 561, "_result");
    return fail(E_FAIL);
  }

  DumpBody(_result, 565, "_result");

  // The only place where the caller's journal is written, so a run that fails leaves it untouched.
  // The insertion takes over the local journal, and the member is nulled to keep the destructor
  // from releasing it.
  if (callerJournal && _localJournal) {
    callerJournal->InsertJournal(_localJournal);
    callerJournal->Tass();
    _localJournal = nullptr;
  }
  // Dropped on success only. After a failure it stays in the member until the next
  // InitInternalData or the destructor deletes it.
  delete _localTopDataWithJournal;
  _localTopDataWithJournal = nullptr;
  if (iProgressBar) iProgressBar->SetProgress(100.0, 100.0, true, nullptr);

  cleanUp();
  return rc;
}

// ---------------------------------------------------------------------------------------
// Voxel size, thickness and decimation

long ZelBuildExplicitBodyFromImplicitExpression::ComputeAppropriateVoxelSize(const ZelMathBox& iBox,
                                                                             std::shared_ptr<SF::SFDagNode>& oDag) {
  double thickness = 0.0;
  if (!_factory) {
    ZelDiag::NullPtr("ComputeAppropriateVoxelSize", kFile, __LINE__, "_factory");
    return E_FAIL;
  }
  const ZelTolerance& tolerance = _factory->GetTolerance();
  oDag = SF::SFDagFromExpression::BuildFromExpression(ExpressionOf(_implicitSurface), nullptr,
                                                      static_cast<SF::ResolutionMode>(2));
  long rc = GetThicknessValue(iBox, oDag, thickness);
  if (rc < 0) {
    ZelDiag::Failed("ComputeAppropriateVoxelSize", kFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }
  if (!_inputBody) {
    ZelDiag::NullPtr("ComputeAppropriateVoxelSize", kFile, __LINE__, "_inputBody");
    return E_FAIL;
  }
  ZelCreateTPMSLimits limits(*_inputBody, GetContext());
  limits.SetVolume(_volume);
  limits.SetThickness(thickness);
  // Fills in both the step and the effective accuracy level. The return code is kept for the end:
  // whether to go on here depends only on the step, and the caller still receives the code.
  const long limitsRc = limits.ComputeAppropriateVoxelSize(_requestedAccuracyLevel, _discretizationStep,
                                                           _effectiveAccuracyLevel);
  // Written as a negated comparison so that NaN is refused along with zero and negative steps.
  if (!(_discretizationStep > 0)) {
    ZelDiag::NotSatisfied("ComputeAppropriateVoxelSize", kFile, __LINE__, "_discretizationStep > 0");
    return E_FAIL;
  }
  SF::ScalarFieldsOperatorsCommon common(GetContext());
  const double sag = common.GetSagFromDiscretizationAccuracyLevel(tolerance, _requestedAccuracyLevel);
  const double sixth = _discretizationStep / 6.0;
  // The smaller of a sixth of the step and the sag of the requested accuracy level. A step of 0.6
  // gives 0.1; with a sag of 0.05 the candidate is 0.05, and with a sag of 0.2 it stays 0.1.
  const double candidate = (sixth < sag) ? sixth : sag;
  // A tolerance below about 1.2e-7 counts as unset. A larger one that is already present is kept,
  // and without the switch an unset tolerance stays unset, which leaves decimation off.
  if (_decimationTolerance < 1.1920928955078125e-07 && !s_loadTimeSwitches.decimateIsoSurface.empty())
    _decimationTolerance = candidate;
  return limitsRc;
}

long ZelBuildExplicitBodyFromImplicitExpression::GetThicknessValue(const ZelMathBox& iBox,
                                                                   const std::shared_ptr<SF::SFDagNode>& iDag,
                                                                   double& ioThickness) {
  SF::SFSWContext context = GetContext();
  SF::ScalarFieldsOperatorsCommon common(context);
  ZelMathBox volumeBox = _volume ? _volume->GetBoundingBox() : ZelMathBox();
  // The given box is used only if it has a volume and encloses the volume's own box; otherwise the
  // volume's box takes its place. Evaluating over a box that misses part of the volume would leave
  // that part out of the thickness estimate.
  const ZelMathBox modelBox = (BoxHasVolume(iBox) && BoxContains(iBox, volumeBox)) ? iBox : volumeBox;
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  auto resolver = std::make_shared<ZelImplicitResolver>(swConfig, _implicitSurface, nullptr);
  SF::SFModelContext modelContext(modelBox, _discretizationStep, context);
  modelContext.SetResolver(resolver);
  long rc = 0;
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits))
    rc = common.GetThicknessValue(modelContext, iDag, ioThickness);
  else
    rc = common.GetOffSetValue(modelContext, iDag, ioThickness);
  if (rc < 0) {
    ZelDiag::Failed("GetThicknessValue", kFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_BuildExplicitPolyBody_EnforceRecommendedMinSFGridSize)) {
    // Bar graphs found in the expression can lower the thickness further, because the grid must
    // also resolve their thinnest beam. Nodes whose resource is missing or is not a bar graph are
    // skipped without an error.
    const auto barGraphNodes = SFDagQuery(iDag, SFIsBarGraphByTag(), 0, nullptr);
    if (!swConfig) {
      ZelDiag::NullPtr("GetThicknessValue", kFile, __LINE__, "swConfig");
      return E_FAIL;
    }
    for (const auto& node : barGraphNodes) {
      if (!node) continue;
      std::unique_ptr<SF::ResourceToSF> source(resolver->GetBarGraphFromExpressionId(node->GetExpressionId(), nullptr));
      auto* barGraph = dynamic_cast<SF::BarGraphToSF*>(source.get());
      if (!barGraph || !barGraph->GetBarGraph()) continue;
      const double r = common.GetMinRadius(*barGraph->GetBarGraph());
      // A lattice without beams answers the largest double: no cap from it.
      if (!std::isfinite(r) || r >= std::numeric_limits<double>::max()) continue;
      // The thickness is capped at the smallest beam diameter, 2 x r. With r = 0.5, a thickness of
      // 3 becomes 1 and 0.8 stays. A thickness of 0 means that none was found, so it takes the
      // diameter instead of staying at 0. A second graph with r = 0.2 then lowers the value to
      // 0.4.
      if (ioThickness > 2.0 * r)
        ioThickness = 2.0 * r;
      else if (ioThickness == 0.0 && r > 0.0)
        ioThickness = 2.0 * r;
    }
  }
  return rc;
}

long ZelBuildExplicitBodyFromImplicitExpression::DecimateIsoSurface(ZelIPolyMesh* ioMesh, double iVoxelStep) {
  // Without a positive tolerance the mesh is left as it is. The value 1 is not negative, so a
  // caller that tests for rc < 0 goes on as after a success.
  if (!(_decimationTolerance > 0.0)) return 1;
  return DecimateMesh(ioMesh, iVoxelStep, _decimationTolerance);
}

// ---------------------------------------------------------------------------------------
// Full expression

long ZelBuildExplicitBodyFromImplicitExpression::BuildFullDAGExpression(std::string& oFullExpression,
                                                                        double iCharacteristicLength) {
  const double L = iCharacteristicLength;
  const double h = _discretizationStep;
  const int ghost = _settings.GetGhostFacesMode();
  const int cleanCut = _settings.GetCleanCutMode();
  const int contactBlend = _settings.GetContactBlendMode();

  std::string boxText;
  HRESULT boxRc = 0;
  // With clean cut, the field is bounded by the whole grid and CutByCavity trims the body later,
  // so the grid must already exist. Otherwise the bounding box of the volume sets the limit.
  if (cleanCut == 1) {
    if (!_scalarGrid) {
      ZelDiag::NullPtr("BuildFullDAGExpression", kFile, __LINE__, "_scalarGrid");
      return E_FAIL;
    }
    boxRc = SF::PolyBodyHelpers::ImplicitBoxFromGrid(*_scalarGrid, boxText);
  } else {
    boxRc = SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(_volume ? _volume->GetBoundingBox() : ZelMathBox(), boxText);
  }
  if (boxRc < 0) {
    ZelDiag::Failed("BuildFullDAGExpression", kFile, __LINE__, boxRc);
    return boxRc;
  }

  ZelConverterStages::FullExpressionInputs in;
  in.surfaceText = ExpressionOf(_implicitSurface);
  in.boxText = boxText;
  in.characteristicLength = L;
  in.step = h;
  // The length follows the resolution of the factory and falls back on 1.0e-3 when there is no
  // factory, so the text can still be composed.
  in.ghostLength = ZelConverterStages::GhostFaceLength(_factory ? _factory->GetTolerance().GetResolution() : 1.0e-3);
  in.ghostFacesMode = ghost;
  in.cleanCutMode = cleanCut;
  in.contactBlendMode = contactBlend;
  in.hasStitchingFaces = _stitchingFaces.Size() > 0;
  in.hasOpenFaces = _openFaces.Size() > 0;
  // The tree-based stages build no face-group structures in the alternative contact
  // blend: no source would answer the face groups, so the text names none.
  if (in.contactBlendMode == ZelImplicitBuildOperatorsSettings::ContactBlendAlternative && !HasFaceListStructures())
    in.hasStitchingFaces = in.hasOpenFaces = false;
  in.newBlend = GetContext().IsNoxVersioningLevelSupported(
      ZelNoxVersionLevel_BuildExpliticFromImplicitModel_UseNewBlendThickness);
  const HRESULT rc = ZelConverterStages::ComposeFullExpression(in, kFile, oFullExpression);
  // A failure to compose the text comes first. On success the code of the box step is returned, so
  // a positive, non-error code from it is passed on and not flattened to 0.
  return rc < 0 ? rc : boxRc;
}

// ---------------------------------------------------------------------------------------
// Iso-surface extraction and closing

namespace {
constexpr const char* kBuildClosedFn = "BuildClosedLargestConnectedBodyFromGrid";

void Progress(ZelNoxProgressBar* iProgressBar, double iValue) {
  if (iProgressBar) iProgressBar->SetProgress(iValue, 100.0, true, nullptr);
}
}  // namespace

long ZelBuildExplicitBodyFromImplicitExpression::BuildClosedLargestConnectedBodyFromGrid(
    ZelNoxProgressBar* iProgressBar, std::shared_ptr<SF::SFDagNode>& ioDag, bool iHasFaceListStructures,
    ZelBody*& oClosedBody) {
  const char* kFn = kBuildClosedFn;
  oClosedBody = nullptr;
  lattice::helpers::DebugChrono chrono("ZelBuildExplicitBodyFromImplicitExpression::BuildClosedLargestConnectedBodyFromGrid",
                                       "SFDagEvaluator::Render");
  const bool progressive = s_loadTimeSwitches.progressive != 0;
  long rc = 0;

  // The usual path samples the graph into the grid before meshing. The progressive path keeps the
  // graph alive, because MeshIsoSurface evaluates it directly.
  if (!progressive) {
    rc = RenderGrid(ioDag, iHasFaceListStructures);
    if (rc < 0) {
      ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
      return rc;
    }
    // The parameter is a reference, so this also drops the pointer held by RunStages. Once the
    // grid is filled the graph is no longer needed, and its memory can go before the mesh is
    // built.
    ioDag.reset();
    Progress(iProgressBar, 15.5);
  }

  nox::SharedPtr<ZelPolyBody> rawBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New(false));
  if (!rawBody) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "rawIsoSurfaceAsPolyBody");
    return E_OUTOFMEMORY;
  }
  nox::SharedPtr<ZelIPolyMesh> mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  if (!mesh) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "rawIsoSurfaceMesh");
    return E_OUTOFMEMORY;
  }
  // The mesh is attached while it is still empty. Meshing and decimation then work on the mesh,
  // and the raw body shows the outcome when it is dumped and split into components.
  rawBody->MakeFace(mesh.get());
  if (!_factory) return E_FAIL;
  const ZelTolerance& tolerance = _factory->GetTolerance();
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!swConfig) return E_FAIL;

  chrono.StackAndReset("PolyBodyHelpers::MeshFromScalarGrid");
  rc = MeshIsoSurface(ioDag, *swConfig, tolerance, *mesh);
  // Placed before the check of rc so that a failed meshing can be inspected too, with whatever was
  // produced up to that point.
  DumpRawIsoSurface(rawBody.get(), __LINE__);
  if (rc < 0) {
    ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
    ZelDiag::Write("");
    // A more specific error that is already pending is kept. After this line one is pending in any
    // case, so the call below always throws and the code after this block runs only when meshing
    // succeeded.
    if (!_pendingError) _pendingError = new ZelTopOpIntError("CONCAT_ERROR_ID(9310)", kCatalogue);
    ThrowPendingErrorIfAny(__FILE__, __LINE__);
  }
  Progress(iProgressBar, 31.0);
  DumpRawIsoSurface(rawBody.get(), __LINE__);

  chrono.StackAndReset("ZelPolyDecimateOper");
  // Skipped on the progressive path, and also when MeshIsoSurface has already spent the tolerance
  // during meshing and set it to 0. The mesh is thus not simplified twice.
  if (!progressive && _decimationTolerance > 0.0) {
    rc = DecimateIsoSurface(mesh.get(), _discretizationStep);
    if (rc < 0) {
      ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
      return rc;
    }
  }

  chrono.StackAndReset("PolyBodyHelpers::ExtractLargestConnectedComponent");
  nox::SharedPtr<ZelPolyBody> component;
  rc = KeepComponents(*rawBody, *swConfig, tolerance, component);
  if (rc < 0) return rc;
  Progress(iProgressBar, 53.0);
  if (!component) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "largestConnectedComponentAsPolyBody");
    return E_FAIL;
  }
  DumpPolyBody(component.get(), 1133, "largestConnectedComponentAsPolyBody.get()");
  // Measures the component as it was extracted, before import or healing. If healing later changes
  // the surface, the stored genus still describes this earlier state.
  if (_enableGenusComputation) ComputeGenus(*component);

  chrono.StackAndReset("ZelPQxPolyBodyImporter");
  ZelBody* output = nullptr;
  rc = ImportClosedBody(iProgressBar, chrono, *rawBody, component, *swConfig, tolerance, output);
  if (rc < 0) return rc;
  DumpBody(output, 1288, "oClosedLargestComponentAsBodyPH");
  Progress(iProgressBar, 100.0);
  oClosedBody = output;  // handed to the caller
  return rc;
}

long ZelBuildExplicitBodyFromImplicitExpression::MeshIsoSurface(std::shared_ptr<SF::SFDagNode>& ioDag,
                                                                ZelSoftwareConfiguration& iConfig,
                                                                const ZelTolerance& iTolerance, ZelIPolyMesh& ioMesh) {
  const char* kFn = kBuildClosedFn;
  if (s_loadTimeSwitches.progressive == 0) {
    // At levels that support it, the mesher itself receives the decimation tolerance. At older
    // levels it gets 0, and the separate decimation step runs later.
    const double meshTolerance =
        GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_VRepReplacementBySSVG) ? _decimationTolerance : 0.0;
    if (!_scalarGrid) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "_scalarGrid");
      return E_FAIL;
    }
    const long rc = MeshFromScalarGrid(&iConfig, iTolerance, _isoValue, *_scalarGrid, ioMesh, meshTolerance);
    // Marks the tolerance as spent, so that the caller's test for a positive value skips the later
    // decimation. This happens whatever code the mesher returned.
    if (meshTolerance > 0.0) _decimationTolerance = 0.0;
    return rc;
  }
  if (!ioDag) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "ioDag");
    return E_FAIL;
  }
  SF::SFModelContext modelContext(SF::PolyBodyHelpers::BoxFromGrid(_referenceGrid), _referenceGrid.GetStep(),
                                  GetContext());
  // The graph is prepared for the box and step of the reference grid before it is sampled. The
  // same grid is then used for meshing, so both must describe the same region.
  const long rc = ioDag->GetReady(modelContext);
  if (rc < 0) {
    ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
    return rc;
  }
  int depth = 0;
  if (!SwitchInt(s_loadTimeSwitches.fixTreeDepth, 0, SF::ScalarFieldsOperatorsCommon::kMaxDepth, depth)) depth = 0;
  return SF::PolyBodyHelpers::MeshFromDAG(&iConfig, iTolerance, _isoValue, _referenceGrid, GetContext(), ioDag, depth,
                                          ioMesh);
}

long ZelBuildExplicitBodyFromImplicitExpression::KeepComponents(ZelPolyBody& iRawBody,
                                                                ZelSoftwareConfiguration& iConfig,
                                                                const ZelTolerance& iTolerance,
                                                                nox::SharedPtr<ZelPolyBody>& oComponent) {
  const char* kFn = kBuildClosedFn;
  long rc = 0;
  if (GetContext().IsNoxVersioningLevelSupported(
          ZelNoxVersionLevel_BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity) &&
      _nbConnectedComponents == 0) {
    // Every component that clashes with the volume's cavity is kept.
    ZelBody* cavityBody = nullptr;
    ZelBody* neighboursBody = nullptr;
    ZelBody* disconnectedBody = nullptr;
    // Holds references to the pointers, not copies, and is set up while they are still null. It
    // therefore removes whatever the partition creates, on each return below and also when the
    // pending error is thrown.
    struct PartitionRemover {
      ZelBody*& cavity;
      ZelBody*& neighbours;
      ZelBody*& disconnected;
      ~PartitionRemover() {
        clear(&disconnected);
        clear(&neighbours);
        clear(&cavity);
      }
    } removePartition{cavityBody, neighboursBody, disconnectedBody};
    // The partition is built again because the bodies of RunStages are not passed down to this
    // stage; only the cavity is used here.
    rc = BuildVolumePartitionGeometryStructures(cavityBody, neighboursBody, disconnectedBody);
    ThrowPendingErrorIfAny(__FILE__, __LINE__);
    if (rc < 0) {
      ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
      return rc;
    }
    if (!cavityBody) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "cavityBody");
      return E_FAIL;
    }
    ZelPolyBody* cavityPolyBodyRaw = nullptr;
    rc = ZelNoxToSFHelpers::PolyBodyFromBodyPH(iConfig, *cavityBody, cavityPolyBodyRaw);
    // Adopted before rc is tested, so that a body created by a conversion that then failed is
    // still released.
    const nox::SharedPtr<ZelPolyBody> cavityPolyBody = nox::SharedPtr<ZelPolyBody>::Adopt(cavityPolyBodyRaw);
    if (rc < 0) {
      ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
      return rc;
    }
    if (!cavityPolyBody) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "polyBodyFromVolume");
      return E_FAIL;
    }
    QxScalarFieldsContext context(GetContext());
    context.SetNoxLevel(SF::SFSWContext(&iConfig).GetNoxLevel());
    _modelContext.SetSFSWContext(context);
    ZelDiag::Write("Call ExtractConnectedComponentInClashWithCavity with nbConnectedComponents=0");
    rc = SF::PolyBodyHelpers::ExtractConnectedComponentInClashWithCavity(_modelContext, &iRawBody,
                                                                        cavityPolyBody.get(), oComponent, iTolerance);
  } else {
    int n = _nbConnectedComponents;
    if (n == 0) {
      ZelDiag::Write(
          "nbConnectedComponents=0 but variable BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity "
          "not activated: default behavior will be used");
      // At a level without the cavity test, a count of 0 means the single largest component. Only
      // the local copy changes, so the member keeps the requested 0.
      n = 1;
    }
    rc = SF::PolyBodyHelpers::ExtractLargestConnectedComponent(&iRawBody, oComponent, n);
  }
  if (rc < 0) ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
  return rc;
}

// Genus of the kept components (each closed component counts 1 - chi / 2).
void ZelBuildExplicitBodyFromImplicitExpression::ComputeGenus(ZelPolyBody& iComponent) {
  Info("ComputeGenus", __LINE__, "Implicit surface Genus computation was enabled ");
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  // GenusOfMesh finds edges and components through shared vertex indices, so it needs one index
  // list for all faces. Points that merely coincide, under different indices, would cut the
  // surface apart and falsify the count.
  iComponent.GetMergedGeometry(points, triangles);
  _isoSurfaceGenus = GenusOfMesh(points, triangles);
}

long ZelBuildExplicitBodyFromImplicitExpression::ImportClosedBody(ZelNoxProgressBar* iProgressBar,
                                                                  lattice::helpers::DebugChrono& ioChrono,
                                                                  ZelPolyBody& iRawBody,
                                                                  nox::SharedPtr<ZelPolyBody>& ioComponent,
                                                                  ZelSoftwareConfiguration& iConfig,
                                                                  const ZelTolerance& iTolerance, ZelBody*& oOutput) {
  const char* kFn = kBuildClosedFn;
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(_factory, &iConfig, ioComponent.get()));
  if (!importer) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "polyBodyImporter");
    return E_FAIL;
  }
  ZelBody* importedBody = nullptr;  // ~largestConnectedComponentAsBodyPH
  long rc = importer->Run(importedBody);
  // An open surface imports as a face body: here it goes to the healing as before.
  if (rc >= 0 && importedBody) {
    ZelListPtrZelVolume importedVolumes;
    importedBody->GetVolumes(importedVolumes);
    // A body without volumes is not an error to report. It is removed and the code is set to
    // E_FAIL only to steer the flow into the healing branch below.
    if (importedVolumes.Size() == 0) {
      clear(&importedBody);
      rc = E_FAIL;
    }
  }
  // The output body while it is not handed to the caller; removed on every early exit.
  ZelBody* output = nullptr;
  struct Remover {
    ZelBody*& body;
    ~Remover() { clear(&body); }
  };
  // The imported body is removed on success too, since the output is a separate body made from it.
  // The two guards read their pointers when they are destroyed, so a pointer that was nulled
  // earlier is left alone.
  Remover removeImported{importedBody};
  Remover removeOutput{output};

  if (rc >= 0) {
    if (!importedBody) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "~largestConnectedComponentAsBodyPH");
      return E_FAIL;
    }
    DumpBody(importedBody, 1238, "~largestConnectedComponentAsBodyPH");
    ioChrono.StackAndReset("Update the journal");
    // Must come before the importer is destroyed, because the journal asks it which cell was made
    // from each mesh face.
    UpdateJournal(ioComponent.get(), importer.get());
    importer.reset();
    Progress(iProgressBar, 99.8);
    ioChrono.StackAndReset("ZelIPQxCloseOperator");
    const long closed = CloseImportedBody(importedBody, iConfig, iTolerance, output);
    // Healing is the answer to a failed import only. When the import worked but closing failed,
    // the code goes back to the caller without a second attempt.
    if (closed < 0) return closed;
  } else {
    Info(kFn, __LINE__,
         "Issue importing poly body. We are probably at the limit of what we can represent with thy voxel size which "
         "might impacts dual contouring");
    importer.reset();
    rc = HealIntoClosedBody(iRawBody, ioComponent, iConfig, iTolerance, importedBody, output);
    if (rc < 0) return rc;
    Progress(iProgressBar, 99.8);
    if (!output) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "oClosedLargestComponentAsBodyPH");
      return E_FAIL;
    }
  }
  oOutput = output;
  // Disarms the guard. Otherwise the body just handed to the caller would be removed from the
  // factory on return.
  output = nullptr;
  return rc;
}

long ZelBuildExplicitBodyFromImplicitExpression::CloseImportedBody(ZelBody* iImported,
                                                                   ZelSoftwareConfiguration& iConfig,
                                                                   const ZelTolerance& iTolerance, ZelBody*& oOutput) {
  const char* kFn = kBuildClosedFn;
  ZelNoxJournalList* closeJournal = new (std::nothrow) ZelNoxJournalList(&iConfig, nullptr);
  ZelTopData closeTopData(&iConfig, closeJournal);
  std::unique_ptr<ZelIPQxCloseOperator> closeOper(ZelPQxCreateCloseOperator(_factory, closeTopData, iImported));
  // Destroys the operator before releasing the journal that its top data was built on. The release
  // is guarded because the journal is allocated without throwing and may be null.
  auto fail = [&]() {
    closeOper.reset();
    if (closeJournal) closeJournal->Release();
    return E_FAIL;
  };
  if (!closeOper) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "closeOper");
    return fail();
  }
  // Gaps are closed up to the resolution of the factory, the same tolerance that
  // BuildResultInsideLump uses for its own closing step.
  closeOper->SetCloseTolerance(iTolerance.GetResolution());
  const bool failed = closeOper->Run() != 0;
  if (failed) {
    ZelDiag::NotSatisfied(kFn, kFile, __LINE__, "!failed");
    return fail();
  }
  oOutput = closeOper->GetResult();
  if (!oOutput) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "oClosedLargestComponentAsBodyPH");
    return fail();
  }
  closeOper.reset();
  MergeOrDrop(_localJournal, closeJournal);
  return 0;
}

long ZelBuildExplicitBodyFromImplicitExpression::HealIntoClosedBody(ZelPolyBody& iRawBody,
                                                                    nox::SharedPtr<ZelPolyBody>& ioComponent,
                                                                    ZelSoftwareConfiguration& iConfig,
                                                                    const ZelTolerance& iTolerance,
                                                                    ZelBody*& ioImported, ZelBody*& ioOutput) {
  const char* kFn = kBuildClosedFn;
  ZelPolyBodyHealingWithOverlayOptions options;
  options.softwareConfiguration = &iConfig;
  options.tolerance = &iTolerance;
  options.contactMode = 0;
  options.buildExternalHullVolumes = true;
  // The options ask for filled holes and a closed hull, but the outcome is not taken on trust:
  // isClosed checks the imported body after each attempt.
  options.allowOpenExternalHull = false;
  options.fillHoles = true;
  options.inflateRemainingNonManifoldBars = true;

  // Never returns: it makes sure that an error is pending, removes both bodies, then throws. The
  // code after a call can therefore rely on the step having succeeded. The guards of the caller
  // find null pointers and have nothing left to remove.
  auto raise9314 = [&](long iCode, int iLine) {
    ZelDiag::Failed(kFn, kFile, iLine, static_cast<HRESULT>(iCode));
    ZelDiag::Write("");
    if (!_pendingError) _pendingError = new ZelTopOpIntError("CONCAT_ERROR_ID(9314)", kCatalogue);
    clear(&ioOutput);
    clear(&ioImported);
    ThrowPendingErrorIfAny(__FILE__, iLine);
  };
  // Closed means that the body reaches dimension 3 and is manifold. An open shell has dimension 2
  // and fails, and so does a solid whose query clears the manifold flag.
  auto isClosed = [](ZelBody* iBody) {
    int dim = 0;
    unsigned char homogeneous = 1, manifold = 1;  // cleared by the query
    iBody->GetBodyDimension(dim, homogeneous, manifold, nullptr);
    return dim >= 3 && manifold != 0;
  };
  // Heals iComponent and imports it into ioOutput; the healed body and its importer are
  // kept for the journal.
  nox::SharedPtr<ZelPolyBody> healed;
  std::unique_ptr<ZelPQxPolyBodyImporter> healedImporter;
  auto healAndImport = [&](ZelPolyBody* iComponent, int iHealedLine, int iBodyLine) -> long {
    long hr = HealPolyBody(options, iComponent, healed);
    if (hr < 0) raise9314(hr, __LINE__);
    DumpPolyBody(healed.get(), iHealedLine, "healedLargestConnectedComponentAsPolyBody.get()");
    healedImporter.reset(ZelPQxCreatePolyBodyImporter(_factory, &iConfig, healed.get()));
    if (!healedImporter) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "polyBodyImporterFromHealed");
      return E_FAIL;
    }
    hr = healedImporter->Run(ioOutput);
    if (hr < 0) raise9314(hr, __LINE__);
    if (!ioOutput) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "oClosedLargestComponentAsBodyPH");
      return E_FAIL;
    }
    DumpBody(ioOutput, iBodyLine, "oClosedLargestComponentAsBodyPH");
    return hr;
  };

  long rc = healAndImport(ioComponent.get(), 1167, 1175);
  if (rc < 0) return rc;
  if (!isClosed(ioOutput)) {
    // The second attempt writes into the same pointer, so the open body of the first one has to be
    // removed now or it would stay in the factory with nothing pointing to it.
    clear(&ioOutput);
    Info(kFn, __LINE__,
         "Still open, let's extract only the largest connected component which offer better garanties of being "
         "closed surface.");
    nox::SharedPtr<ZelPolyBody> single;
    // Starts again from the raw body, not from the component already tried, because that one may
    // hold several components. Asking for exactly one drops the smaller pieces that could have
    // left the result open.
    const long hr = SF::PolyBodyHelpers::ExtractLargestConnectedComponent(&iRawBody, single, 1);
    if (hr < 0) {
      ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(hr));
      return hr;
    }
    if (!single) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "largestConnectedComponentAsPolyBody");
      return E_FAIL;
    }
    ioComponent = single;
    rc = healAndImport(ioComponent.get(), 1204, 1212);
    if (rc < 0) return rc;
    if (!isClosed(ioOutput)) {
      Info(kFn, __LINE__, "Not able to produce closed surfaces from rawIsoSurface");
      raise9314(E_FAIL, __LINE__);
    }
  }
  // Done once, after the checks, with the importer of the accepted attempt. Faces of a rejected
  // first attempt therefore never enter the journal.
  UpdateJournal(healed.get(), healedImporter.get());
  return rc;
}

// ---------------------------------------------------------------------------------------
// Cavity cut, inside-lump result and reassociation

long ZelBuildExplicitBodyFromImplicitExpression::CutByCavity(ZelBody* iBodyToCut, ZelBody* iCuttingBody,
                                                             ZelBody*& oResult) {
  static const char* kFn = "CutByCavity";
  oResult = nullptr;
  if (!iBodyToCut) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "bodyToCut");
    return E_INVALIDARG;
  }
  if (!iCuttingBody) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "cuttingBody");
    return static_cast<long>(static_cast<HRESULT>(0x8000FFFFu));
  }
  DumpBody(iBodyToCut, 1344, "bodyToCut");
  DumpBody(iCuttingBody, 1345, "cuttingBody");
  ZelSoftwareConfiguration* config = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!config) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "config");
    return static_cast<long>(static_cast<HRESULT>(0x8000FFFFu));
  }
  ZelNoxJournalList* cutJournal = new (std::nothrow) ZelNoxJournalList(config, nullptr);
  // Here the journal is required, unlike in the other stages that use one for a single operator,
  // because the code below reads and edits it after the cut.
  if (!cutJournal) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "cutJournal");
    return E_OUTOFMEMORY;
  }
  ZelTopData cutTopData(config, cutJournal);
  std::unique_ptr<ZelIPQxTopRelimitBody> cutOper(
      ZelPQxCreateTopRelimitBody(_factory, cutTopData, iCuttingBody, iBodyToCut, 1));
  if (!cutOper) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "cutOper");
    cutJournal->Release();
    Info(kFn, __LINE__, "Dumping -localJournal from CutByCavity");
    return S_OK;
  }
  long rc = E_FAIL;
  {
    NoxTkCompatCtx scope;
    if (cutOper->Run() == 0) {
      oResult = cutOper->GetResult();
      DumpBody(oResult, 1372, "oResultBodyFromCut");
      rc = oResult ? S_OK : E_FAIL;
    }
  }
  if (rc < 0) {
    ZelDiag::Failed(kFn, kFile, __LINE__, static_cast<HRESULT>(rc));
    cutOper.reset();
    cutJournal->Release();
    return rc;
  }
  Info(kFn, __LINE__, "Dumping CutJournal");
  if (_settings.GetContactBlendMode() == 1) {
    ZelListPtrZelINoxObject vanished;
    // A collected face with no image in the cut journal did not survive the cut and is added to
    // the deletion report. A face that still has an image is left out, since it lives on in the
    // result.
    for (ZelINoxObject* face : _deletedFaces) {
      ZelListPtrZelINoxObject lasts;
      if (cutJournal->FindLasts(face, ZelNoxJournalList::kAnyImage, lasts) == 0) vanished.Append(face);
    }
    cutJournal->ReportDeletion(vanished, nullptr);
  } else {
    cutJournal->Tass();
    cutJournal->ResetIteration();
    // Walks through the cut journal and drops the deletions that have nothing to do with the
    // collected faces. A record that lists faces A and B stays whole if only B is among them; one
    // that lists neither is removed.
    for (ZelNoxJournalItem* item = cutJournal->Next(); item; item = cutJournal->Next()) {
      if (item->IsSubList() || item->GetItemType() != ZelNoxJournalItem::kDeletion) continue;
      ZelListPtrZelINoxObject deleted;
      item->GetDeletedObjects(deleted);
      bool concerned = false;
      for (ZelINoxObject* object : deleted)
        if (_deletedFaces.Locate(object)) concerned = true;
      if (!concerned) cutJournal->RemoveReport(nullptr, 0, nullptr);
    }
  }
  Info(kFn, __LINE__, "Dumping CutJournal After Update withing CutByCavity");
  // The insertion takes over the cut journal. When there is no local journal to receive it, it
  // must be released here.
  if (oResult && _localJournal) {
    _localJournal->InsertJournal(cutJournal);
    _localJournal->Tass();
  } else {
    cutJournal->Release();
  }
  cutOper.reset();
  Info(kFn, __LINE__, "Dumping -localJournal from CutByCavity");
  return S_OK;
}

long ZelBuildExplicitBodyFromImplicitExpression::BuildResultInsideLump(ZelBody* iNeighboursBody, ZelBody* iBody,
                                                                       ZelBody*& oResult) {
  static const char* kFn = "BuildResultInsideLump";
  oResult = nullptr;
  if (!iBody) return E_FAIL;
  if (!iNeighboursBody) {
    // The same body is passed through, not a copy. RunStages compares the two pointers to avoid
    // removing it twice.
    oResult = iBody;
    return S_OK;
  }
  lattice::helpers::DebugChrono chrono("ZelBuildExplicitBodyFromImplicitExpression::BuildResultInsideLump", "Start");
  ZelSoftwareConfiguration* config = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!config) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "config");
    return E_FAIL;
  }
  // Each platform operator gets a top data of its own with a new journal.
  struct OwnedJournal {
    // Releases the journal on each early return. After a successful step, MergeOrDrop nulls this
    // pointer, and the destructor then does nothing.
    ZelNoxJournalList* journal = nullptr;
    ~OwnedJournal() {
      if (journal) journal->Release();
    }
  };

  if (_openFaces.Size() > 0) {
    chrono.StackAndReset("ZelIPQxDynBoolean");
    // Declared before the top data and the operator. Locals are destroyed in reverse order, so on
    // an early return the journal is released only after both of them are gone.
    OwnedJournal j{new (std::nothrow) ZelNoxJournalList(config, nullptr)};
    ZelTopData topData(config, j.journal);
    // The operation code and the order of the operands change together: ghost mode 1 uses code 3
    // with the new body first, other modes use code 1 with the neighbours first. Changing one
    // without the other would describe a different operation.
    std::unique_ptr<ZelIPQxDynBoolean> booleanPolyOper(
        _settings.GetGhostFacesMode() == 1 ? ZelPQxCreateDynBoolean(_factory, topData, 3, iBody, iNeighboursBody)
                                           : ZelPQxCreateDynBoolean(_factory, topData, 1, iNeighboursBody, iBody));
    if (!booleanPolyOper) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "booleanPolyOper");
      return E_FAIL;
    }
    const bool failed = booleanPolyOper->Run() != 0;
    if (failed) {
      ZelDiag::NotSatisfied(kFn, kFile, __LINE__, "!failed");
      return E_FAIL;
    }
    ZelBody* result = booleanPolyOper->GetResult();
    if (!result) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "oResult");
      return E_FAIL;
    }
    DumpBody(result, 1508, "oResult");
    MergeOrDrop(_localJournal, j.journal);
    booleanPolyOper.reset();
    // Removal nulls only this local copy, and the caller's pointer to the body is stale from here
    // on. That is why RunStages replaces temporary as soon as this stage succeeds. It happens only
    // once the result exists, so a failing stage leaves the input to the caller.
    ZelBody* consumed = iBody;
    GetRidOfIntermediaryBodyPH(consumed);
    oResult = result;
    return S_OK;
  }

  chrono.StackAndReset("ZelIPQxTopToolsCreateDomains");
  ZelListPtrZelCell cells;
  // Only domains of dimension 3 or more are passed on, so faces or wires lying beside the volumes
  // do not become new domains.
  for (int d = 0; d < iBody->GetNumberOfDomains(); ++d) {
    ZelCell* domain = iBody->GetDomain(d);
    if (domain && domain->GetDimension() >= 3) cells.Append(domain);
  }
  ZelBody* before = nullptr;  // resultWithoutDisconnectedVolumesBeforeFaceRemoval
  ZelBody* open = nullptr;    // resultWithoutDisconnectedVolumesOpen
  struct Remover {
    ZelBody*& body;
    ~Remover() { clear(&body); }
  };
  Remover removeBefore{before};
  Remover removeOpen{open};
  {
    OwnedJournal j{new (std::nothrow) ZelNoxJournalList(config, nullptr)};
    ZelTopData topData(config, j.journal);
    ZelRawCollint options;
    ZelListPtrZelCell domains;
    std::unique_ptr<ZelIPQxTopCreateDomains> createDomains(
        ZelPQxCreateTopCreateDomains(iNeighboursBody, cells, options, domains, topData));
    if (!createDomains) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "createDomains");
      return E_FAIL;
    }
    // An operator that reports success but adds no domain counts as a failure too, since the new
    // volumes would then be missing from the result.
    if (createDomains->Run() != 0 || domains.Size() == 0) return E_FAIL;
    before = createDomains->GetResult();
    createDomains.reset();
    if (!before) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "resultWithoutDisconnectedVolumesBeforeFaceRemoval");
      return E_FAIL;
    }
    DumpBody(before, 1568, "resultWithoutDisconnectedVolumesBeforeFaceRemoval");
    MergeOrDrop(_localJournal, j.journal);
  }
  // The domains are imprinted on the faces they touch: when none of the stitching faces
  // is left, the volumes already close each other and the body is the result.
  bool stitchingLeft = false;
  for (ZelFace* f : _stitchingFaces) stitchingLeft = stitchingLeft || before->ContainsCell(f);
  if (!stitchingLeft) {
    ZelBody* consumed = iBody;
    GetRidOfIntermediaryBodyPH(consumed);
    oResult = before;
    // Disarms the guard so that the body now returned is not removed when the function ends.
    before = nullptr;
    return S_OK;
  }
  chrono.StackAndReset("ZelIPQxExtractCellsOpe, ZelIPQxCloseOperator");
  {
    OwnedJournal j{new (std::nothrow) ZelNoxJournalList(config, nullptr)};
    ZelTopData topData(config, j.journal);
    ZelListPtrZelCell faceCells;
    for (ZelFace* f : _stitchingFaces) faceCells.Append(f);
    std::unique_ptr<ZelIPQxExtractCellsOpe> extractSharedFacesComplOper(
        ZelPQxCreateExtractCellsOpe(_factory, topData, before, faceCells));
    if (!extractSharedFacesComplOper) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "extractSharedFacesComplOper");
      return E_FAIL;
    }
    // The stitching faces are listed as cells, and the complementary mode keeps everything except
    // them. The body is then open where they were, and the close operator below joins the borders
    // again.
    extractSharedFacesComplOper->SetComplementaryMode(true);
    const int rc = extractSharedFacesComplOper->Run();
    if (rc != 0) {
      ZelDiag::NotSatisfied(kFn, kFile, __LINE__, "rc == 0");
      return E_FAIL;
    }
    open = extractSharedFacesComplOper->GetResult();
    if (!open) {
      ZelDiag::NullPtr(kFn, kFile, __LINE__, "resultWithoutDisconnectedVolumesOpen");
      return E_FAIL;
    }
    MergeOrDrop(_localJournal, j.journal);
    extractSharedFacesComplOper.reset();
    DumpBody(open, 1632, "resultWithoutDisconnectedVolumesOpen");
  }
  OwnedJournal j{new (std::nothrow) ZelNoxJournalList(config, nullptr)};
  ZelTopData topData(config, j.journal);
  std::unique_ptr<ZelIPQxCloseOperator> closeOper(ZelPQxCreateCloseOperator(_factory, topData, open));
  if (!closeOper) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "closeOper");
    return E_FAIL;
  }
  closeOper->SetCloseTolerance(_factory->GetTolerance().GetResolution());
  const bool failed = closeOper->Run() != 0;
  if (failed) {
    ZelDiag::NotSatisfied(kFn, kFile, __LINE__, "!failed");
    return E_FAIL;
  }
  ZelBody* result = closeOper->GetResult();
  if (!result) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "oResult");
    return E_FAIL;
  }
  MergeOrDrop(_localJournal, j.journal);
  closeOper.reset();
  // open and before are removed by their guards; the consumed input goes too.
  ZelBody* consumed = iBody;
  GetRidOfIntermediaryBodyPH(consumed);
  oResult = result;
  return S_OK;
}

long ZelBuildExplicitBodyFromImplicitExpression::ReassociateDisconnectedBody(ZelBody* iDisconnectedBody,
                                                                             ZelBody* iBody, ZelBody*& oResult) {
  static const char* kFn = "ReassociateDisconnectedBody";
  oResult = nullptr;
  if (!iDisconnectedBody) {
    oResult = iBody;
    return S_OK;
  }
  ZelSoftwareConfiguration* config = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!config || !iBody) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, config ? "iBody" : "config");
    return E_FAIL;
  }
  ZelNoxJournalList* operJournal = new (std::nothrow) ZelNoxJournalList(config, nullptr);
  ZelTopData topData(config, operJournal);
  ZelListPtrZelBody bodies;
  bodies.Append(iDisconnectedBody);
  bodies.Append(iBody);
  std::unique_ptr<ZelIPQxCompatible_Kernel> booleanPolyOper(
      ZelPQxCreateCompatible_Kernel(_factory, topData, bodies, true, false));
  // Nulls the pointer after the release, so calling it again does no harm.
  auto dropOperJournal = [&] {
    if (operJournal) operJournal->Release();
    operJournal = nullptr;
  };
  if (!booleanPolyOper) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "booleanPolyOper");
    dropOperJournal();
    return E_FAIL;
  }
  booleanPolyOper->SetImprintMode(true);
  booleanPolyOper->SetFuseMode(false);
  bool failed = true;
  {
    NoxTkCompatCtx scope;
    failed = booleanPolyOper->Run() != 0;
  }
  if (failed) {
    ZelDiag::NotSatisfied(kFn, kFile, __LINE__, "!failed");
    booleanPolyOper.reset();
    dropOperJournal();
    return E_FAIL;
  }
  // Without the result journal the images of the remaining volumes cannot be found.
  ZelNoxJournalList* pMonoResultJournal = new (std::nothrow) ZelNoxJournalList(config, nullptr);
  if (!pMonoResultJournal) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "pMonoResultJournal");
    booleanPolyOper.reset();
    dropOperJournal();
    return E_OUTOFMEMORY;
  }
  // Two journals are in play. The operator's own is dropped on every path, while this one receives
  // the history of the result; it is used below to follow the remaining volumes and then goes into
  // the local journal.
  ZelBody* result = booleanPolyOper->GetResult(pMonoResultJournal);
  if (!result) {
    ZelDiag::NullPtr(kFn, kFile, __LINE__, "oResult");
    pMonoResultJournal->Release();
    booleanPolyOper.reset();
    dropOperJournal();
    return E_FAIL;
  }
  // Records where each remaining volume ended up. If the operation split a volume in two, both
  // pieces are added; images that are not volumes are ignored.
  for (ZelVolume* volume : _remainingVolumes) {
    ZelListPtrZelINoxObject images;
    pMonoResultJournal->FindLasts(volume, ZelNoxJournalList::kVolumeImages, images);
    int appended = 0;
    for (ZelINoxObject* image : images) {
      if (auto* v = dynamic_cast<ZelVolume*>(image)) {
        _remainingVolumesInResult.Append(v);
        ++appended;
      }
    }
    // A volume without a volume image is taken as unchanged and listed itself, so each remaining
    // volume has at least one entry.
    if (appended == 0) _remainingVolumesInResult.Append(volume);
  }
  if (_localJournal) {
    _localJournal->InsertJournal(pMonoResultJournal);
    _localJournal->Tass();
  } else {
    pMonoResultJournal->Release();
  }
  booleanPolyOper.reset();
  dropOperJournal();
  ZelBody* consumed = iBody;
  // Only the lump body is removed here. The disconnected body still belongs to RunStages, which
  // removes it in its clean-up.
  GetRidOfIntermediaryBodyPH(consumed);
  oResult = result;
  return S_OK;
}
