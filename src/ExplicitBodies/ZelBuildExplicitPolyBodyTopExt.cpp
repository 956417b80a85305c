/*
 * Converts the volumes of a body that carry implicit surfaces into explicit geometry, one after
 * the other, and also writes, checks and loads the record of that operation. RunOperator lists the
 * pairs of volume and surface, and each step works on the body the step before it made. A lattice
 * expression goes to the lattice converter first; if that answers kNotHandled, or the expression
 * is another one, the implicit converter does the work. Each step writes to temporary journals,
 * and the one that succeeded is merged into the run's journal after the list of later volumes has
 * been renewed. The loader has to read the fields in the order in which WriteInputExt writes them.
 */
#include "ZelBuildExplicitPolyBodyTopExt.h"
#include "ZelNoxLevels.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include "DebugChrono.h"
#include "LatticeExport.h"
#include "NoxTkCompatCtx.h"
#include "QxScalarFieldsContext.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBody.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionGrid.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionVRep.h"
#include "ZelBuildExplicitBodyFromLatticeNB.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopOpInError.h"
#include "ZelTopOpIntError.h"

ZEL_DEFINE_POOLED_CLASS(ZelBuildExplicitPolyBodyTopExt)

#include "ZelRunDiagnostics.h"

namespace {
constexpr const char* kCatalogue = "QxScalarFieldsOperators";
constexpr const char* kDumpSwitch = "BuildExplicitPolyBodyDumpPath";
constexpr const char* kForceAccuracySwitch = "ForceAccuracyLevel";
// Compared with the whole expression, trailing space included. An expression that merely contains
// this text goes straight to the implicit converter.
constexpr const char* kLatticeText = "#BG.1 ";
// A lattice conversion its caller redoes on the implicit path. The converters answer
// long codes; they are read as the host's signed 32-bit codes.
constexpr HRESULT kNotHandled = static_cast<HRESULT>(0x8000000Au);
// Keeps the low 32 bits and reads them as signed. Where long has 64 bits, 0x8000000A may arrive as
// the positive 2147483658; it becomes -2147483638 and equals kNotHandled again. Without this step
// it would pass for a success.
HRESULT AsCode(long iCode) { return static_cast<HRESULT>(static_cast<uint32_t>(static_cast<unsigned long>(iCode))); }

// Both texts are read when the program or library is loaded, so a variable changed later has no
// effect until ReloadSwitchesForTest. An empty text means the switch is off.
std::string sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);
std::string sForceAccuracyLevel = ZelMathDebug::GetEnvText(kForceAccuracySwitch);

template <class Error>
Error* NewError(const char* iId) {
  return new Error(iId, kCatalogue);
}

// Dumped bodies are named folder/ZelBuildExplicitPolyBodyTopExt_Ln<line>_<name>.NNOX.
void DumpBody(const ZelBody* iBody, int iLine, const std::string& iName) {
  if (sDumpPath.empty() || !iBody) return;
  const std::string file =
      sDumpPath + "/" + std::string(ZEL_FILE_STEM) + "_Ln" + std::to_string(iLine) + "_" + iName + ".NNOX";
  ZelDiag::Write("RunOperator at " + std::string(ZEL_FILE_STEM) + " Ln" + std::to_string(iLine) + " " +
                 " dumping PolyBody " + iName + " to " + file);
  lattice::helpers::ExportBody(iBody, file);
}

// The volume of iBody with iTag; the last one when several carry it.
ZelVolume* FindVolumeByTag(const ZelBody& iBody, unsigned iTag) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 3);
  ZelVolume* found = nullptr;
  // The loop has no early exit, which is what makes the last match win. Null is returned when no
  // volume has the tag, and PrepareVolumeStep turns that into an error.
  for (ZelCell* cell : cells)
    if (cell && cell->IsATypeOf(ZelVolumeType) && cell->GetPersistentTag() == iTag) found = static_cast<ZelVolume*>(cell);
  return found;
}

// Releases a journal made with new (reference count 1) that no one took over.
struct JournalRelease {
  // The journal is reference counted, so it is released and not deleted. unique_ptr does not call
  // this for a null pointer.
  void operator()(ZelNoxJournalList* iJournal) const { iJournal->Release(); }
};
using OwnedJournal = std::unique_ptr<ZelNoxJournalList, JournalRelease>;
}  // namespace

void ZelBuildExplicitPolyBodyTopExt::ReloadSwitchesForTest() {
  sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);
  sForceAccuracyLevel = ZelMathDebug::GetEnvText(kForceAccuracySwitch);
}

// The loader starts its local values with these same defaults, for fields that older records lack,
// so the two sets have to be changed together. A decimation tolerance of 0 makes ConvertLattice
// derive one from the accuracy level.
ZelBuildExplicitPolyBodyTopExt::ZelBuildExplicitPolyBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                               ZelBody* iBody)
    : ZelImplicitRunTopExt(iFactory, iTopData, ZEL_FILE_STEM),
      _bodyToLattice(iBody),
      _smoothingMode(ZelVRepType::NONE),
      _ghostFacesMode(0),
      _cleanCutMode(0),
      _contactBlendMode(1),
      _limitsMode(1),
      _smoothingAmplitude(0.0),
      _nbConnectedComponents(1),
      _discretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel2),
      _discretizationStep(-1.0),
      _decimationTolerance(0.0),
      _enableGenusComputation(false),
      _isoSurfaceGenus(0) {}

// The qualified name calls exactly this Clear, without virtual dispatch.
ZelBuildExplicitPolyBodyTopExt::~ZelBuildExplicitPolyBodyTopExt() { ZelImplicitOperTopExt::Clear(); }

const ZelString* ZelBuildExplicitPolyBodyTopExt::GetOperatorId() {
  return ZelBuildExplicitPolyBodyTopOperImpl::GetDefaultOperatorId();
}

// ---- inputs, record, dump

void ZelBuildExplicitPolyBodyTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_bodyToLattice, 33);
  // Null cavities are left out here just as WriteInputExt leaves them out of its count. The two
  // conditions must stay the same, because the loader compares the count with the number of
  // objects it got back.
  for (ZelVolume* cavity : _cavities)
    if (cavity) AddInputObject(cavity, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelBuildExplicitPolyBodyTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  oLevel = 1;
  // This is the version the loader checks and uses to decide which fields to expect. A new field
  // in WriteInputExt needs a higher version and a matching condition in the loader.
  oVersion = kRecordVersion;
  return new ZelImplicitTopOpFactory;
}

// Fields are found by their place in the sequence, so their order is part of the format. New ones
// belong at the end, since the loader reads the older ones first and adds the newer ones by
// version.
void ZelBuildExplicitPolyBodyTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  ioStream.WriteUShort("SmoothingMode", static_cast<unsigned short>(_smoothingMode));
  ioStream.WriteDouble("SmoothingAmplitude", _smoothingAmplitude);
  ioStream.WriteUShort("DiscretizationAccuracyLevel", static_cast<unsigned short>(_discretizationAccuracyLevel));
  // Only declared cavities are counted: the loader reads the count only when it got
  // cavity objects back, so null entries would put the fields out of step.
  uint64_t cavityCount = 0;
  // For example the cavities A, null, B give 2. With no declared cavity the field is left out
  // altogether, not written as 0.
  for (ZelVolume* cavity : _cavities)
    if (cavity) ++cavityCount;
  if (cavityCount != 0) ioStream.WriteULong("nbCavitiesToLattice", cavityCount);
  ioStream.WriteDouble("DecimationTolerance", _decimationTolerance);
  ioStream.WriteBoolean("EnableGenusComputation", _enableGenusComputation);
  ioStream.WriteLong("NBConnectedComponents", _nbConnectedComponents);
  ioStream.WriteLong("GhostFacesMode", _ghostFacesMode);
  ioStream.WriteLong("CleanCutMode", _cleanCutMode);
  ioStream.WriteLong("ContactBlendMode", _contactBlendMode);
  ioStream.WriteLong("LimitsMode", _limitsMode);
}

void ZelBuildExplicitPolyBodyTopExt::WriteOutputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteOutputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  ioStream.WriteLong("IsoSurfaceGenus", _isoSurfaceGenus);
}

// Compares a stored output record with the result of this run and writes a line to the report for
// each kind of mismatch. The tag of the result body only has to be readable; its value is not
// compared.
bool ZelBuildExplicitPolyBodyTopExt::ValidateOutputExt(ZelNoxStream& ioStored, ZelNoxOutput& ioReport, int iLevel) {
  // The base output record: the result body's tag under its header.
  uint32_t resultTag = 0;
  if (!ioStored.OpenReadHeader(1, "ZelExtGeoOperatorOutput") || !ioStored.ReadObjectTag("ResultBody", resultTag) ||
      !ioStored.CloseReadHeader()) {
    ioReport << "ZelBuildExplicitPolyBodyTopExt::ValidateOutputExt base output record KO" << "\n";
    return false;
  }
  // Below level 2 the base record is enough, and the genus is neither read nor compared.
  if (iLevel < 2) return true;
  size_t position = 0;
  short header = 0;
  int64_t stored = 0;
  if (ioStored.OpenReadStreamHeader(position, header, 1, "") < 0 || !ioStored.ReadLong("IsoSurfaceGenus", stored) ||
      ioStored.CloseReadStreamHeader(position, header) < 0) {
    ioReport << "ZelBuildExplicitPolyBodyTopExt::ValidateOutputExt isosurface genus unreadable" << "\n";
    return false;
  }
  // _isoSurfaceGenus changes only when an implicit conversion ran with the genus computation
  // enabled. Otherwise both sides hold the starting value.
  if (stored == _isoSurfaceGenus) return true;
  ioReport << "ZelBuildExplicitPolyBodyTopExt::ValidateOutputExt isosurface genus KO : " << stored << " => "
           << _isoSurfaceGenus << "\n";
  return false;
}

void ZelBuildExplicitPolyBodyTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelBuildExplicitPolyBody", "ZelBuildExplicitPolyBodyTopExt::Dump");
  ioOut << "  * Body to lattice     = " << BodyLabel(_bodyToLattice) << "\n";
  // This text remains when the mode is none of the listed values. That can happen, because the
  // loader casts a 16-bit number to the enumeration without a range check.
  const char* mode = "<Unkown smoothing mode>";
  switch (_smoothingMode) {
    case ZelVRepType::NONE: mode = "NONE"; break;
    case ZelVRepType::METABALL: mode = "METABALL"; break;
    case ZelVRepType::SOFT_UNION: mode = "SOFT_UNION"; break;
    case ZelVRepType::GAUSSIAN: mode = "GAUSSIAN"; break;
    case ZelVRepType::GAUSSIAN_ISO_VOLUME: mode = "GAUSSIAN_ISO_VOLUME"; break;
  }
  ioOut << "  Smoothing mode        = " << mode << "\n";
  ioOut << "  Smoothing Amplitude             = " << noxsetw(6) << _smoothingAmplitude << "\n";
  ioOut << "  Discretization Accuracy Level   = " << noxsetw(6) << static_cast<int>(_discretizationAccuracyLevel) << "\n";
  ioOut << "  Decimation Tolerance            = " << noxsetw(6) << _decimationTolerance << "\n";
  ioOut << "  NB Connected Components         = " << noxsetw(6) << _nbConnectedComponents << "\n";
  ioOut << "  Ghost Faces Mode                = " << noxsetw(6) << _ghostFacesMode << "\n";
  ioOut << "  Clen Cut Mode                   = " << noxsetw(6) << _cleanCutMode << "\n";
  ioOut << "  Contact Blend  Mode             = " << noxsetw(6) << _contactBlendMode << "\n";
  ioOut << "  Limits Mode                     = " << noxsetw(6) << _limitsMode << "\n";
}

// ---- run

struct ZelBuildExplicitPolyBodyTopExt::VolumeStep {
  // iIndex counts from 1. With four volumes a slice is 25, so volume 2 runs from 25 to 50. If a
  // split adds a fifth, it starts and ends at 100.
  VolumeStep(size_t iIndex, double iSlice)
      : index(iIndex),
        name("Volume " + std::to_string(iIndex)),
        // Split volumes lengthen the list: positions past 100 % are held at 100 %.
        start(std::min(100.0, static_cast<double>(iIndex - 1) * iSlice)),
        end(std::min(100.0, static_cast<double>(iIndex) * iSlice)) {}

  size_t index;
  std::string name;
  double start;
  double end;
  ZelVolume* volume = nullptr;
  ZelGeoImplicitSurface* surface = nullptr;
  std::string expression;
  // The first journal serves the lattice attempt and the second the implicit conversion. Whichever
  // path succeeds hands its journal to the run, and the other one is released unused.
  OwnedJournal journalTemp1;
  OwnedJournal journalTemp2;
  // The images of the later volumes, each with its volume's surface.
  VolumePairs later;
  // Says that later replaces the rest of the list even when later is empty. An empty list alone
  // could not tell "no volumes left" from "nothing converted".
  bool remapped = false;
  ZelBody* result = nullptr;
};

namespace {
// The bodies of the chain of conversions: removed at the end of the run, all but the
// result on success, all of them on failure (the later volumes of the list may live in
// them until then).
struct ChainOfBodies {
  explicit ChainOfBodies(ZelGeoFactory& iFactory) : factory(iFactory) {}
  // Acts on each way out of RunOperator after the chain is made, early returns included. While
  // keep is null, no body is spared.
  ~ChainOfBodies() {
    for (ZelBody* body : bodies)
      if (body != keep) factory.Remove(body, 0);
  }
  void Add(ZelBody* iBody, const ZelBody* iInput) {
    // The input body belongs to the caller and is never listed. A body that comes back from two
    // steps is listed once, so it is not removed twice.
    if (iBody != iInput && std::find(bodies.begin(), bodies.end(), iBody) == bodies.end()) bodies.push_back(iBody);
  }
  ZelGeoFactory& factory;
  std::vector<ZelBody*> bodies;
  ZelBody* keep = nullptr;
};

}  // namespace

// Returns 0 with the final body set as result, or 1 on failure or when the user stops. One code,
// rc, carries the state of the loop: a negative value ends it and leads to the failure branch
// below.
int ZelBuildExplicitPolyBodyTopExt::RunOperator() {
  lattice::helpers::DebugChrono chrono("ZelBuildExplicitPolyBodyTopExt::RunOperator", "start and prepare");
  // atoi gives 0 for a text that is not a number, and that value is then used as the level.
  if (!sForceAccuracyLevel.empty())
    SetDiscretizationAccuracyLevel(
        static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(std::atoi(sForceAccuracyLevel.c_str())));
  Clear();
  RunFrame frame;
  ZEL_RUN_STEP(BeginRun(frame));
  ZelNoxProgressBar* progressBar = GetProgressBar();
  // SetProgress answers false when the run is to stop. Nothing has been built at this point, so a
  // plain return is enough.
  if (progressBar && !progressBar->SetProgress(0.0, 100.0, true, nullptr)) return 1;
  if (_bodyToLattice) DumpBody(_bodyToLattice, __LINE__, "&_bodyToLattice");
  VolumePairs pairs;
  ZEL_RUN_STEP(CollectVolumePairs(pairs));

  // The test avoids a division by zero. With no pairs the loop is skipped and the input body
  // itself becomes the result. The slice is fixed here, although the list may still grow.
  const double slice = pairs.empty() ? 100.0 : 100.0 / static_cast<double>(pairs.size());
  ZelBody* current = _bodyToLattice;
  ChainOfBodies chain(*frame.factory);
  HRESULT rc = S_OK;
  // The size is read again on each turn, because a conversion can lengthen or shorten the list
  // behind the current volume.
  for (size_t i = 1; rc >= 0 && i <= pairs.size(); ++i) {
    VolumeStep step(i, slice);
    chrono.Reset(step.name + ": prepare");
    ZEL_RUN_STEP(PrepareVolumeStep(frame, current, pairs, step));
    // Starting from kNotHandled sends each expression that is not a lattice directly to the
    // implicit branch.
    rc = kNotHandled;
    if (step.expression == kLatticeText) {
      chrono.Reset(step.name + ": Build from LatticeNB");
      ZEL_RUN_STEP(ConvertLattice(frame, current, pairs, step, rc));
    }
    // Reached by other expressions and by lattices the converter declined. Success, failure and a
    // stop by the user all give other codes and pass this branch by.
    if (rc == kNotHandled) {
      chrono.Reset(step.name + ": Build from Implicit Expr");
      // Fail leaves at once. Stop comes with a negative rc and ends in the common failure branch
      // after the loop. Next goes on with whatever code the conversion gave.
      const StepEnd ended = ConvertImplicit(frame, current, pairs, step, rc);
      if (ended == StepEnd::Fail) return 1;
      if (ended == StepEnd::Stop) break;
    }
    if (rc >= 0 && step.result) {
      chain.Add(step.result, _bodyToLattice);
      current = step.result;
    }
    // The pairs up to the current one stay and the rest is replaced. If the list is A, B, C and
    // converting A splits B into B1 and B2, the list becomes A, B1, B2, C and the loop runs four
    // times.
    if (step.remapped) {
      pairs.resize(i);
      pairs.insert(pairs.end(), step.later.begin(), step.later.end());
    }
    if (progressBar && !progressBar->SetProgress(step.end, 100.0)) rc = E_ABORT;
  }

  if (progressBar && rc != E_ABORT && !progressBar->SetProgress(100.0, 100.0)) rc = E_ABORT;
  // keep is still null here, so leaving through this branch removes the intermediate bodies and
  // the last one too.
  if (rc < 0 || !current) {
    ZelDiag::Error("RunOperator", ZEL_FILE_STEM, __LINE__, "resultBody is null.");
    return 1;
  }
  chain.keep = current;
  SetResult(current);
  return 0;
}

// Runs a converter and turns its outcome into one code. A thrown ZelError becomes the pending
// error, and a failed allocation gets an error of its own; both give E_FAIL. The callers add their
// general error only when none is pending.
HRESULT ZelBuildExplicitPolyBodyTopExt::RunGuarded(const std::function<long()>& iRun) {
  NoxTkCompatCtx scope;
  try {
    return AsCode(iRun());
  } catch (ZelError* error) {
    SetPendingError(error);
  } catch (const std::bad_alloc&) {
    SetPendingError(NewError<ZelTopOpIntError>("QxSFInImplicitBodyQuery_ERR_9316"));
  }
  return E_FAIL;
}

int ZelBuildExplicitPolyBodyTopExt::CollectVolumePairs(VolumePairs& oPairs) {
  ZelListPtrZelVolume volumes;
  ZelListPtrZelGeoImplicitSurface surfaces;
  const ZelImplicitBodyQuery query(_bodyToLattice);
  const HRESULT rc = query.GetAssociations(volumes, surfaces);
  // Volumes and surfaces belong together by position, so lists of different lengths cannot be
  // paired.
  if (rc < 0 || volumes.Size() != surfaces.Size()) {
    SetPendingError(NewError<ZelTopOpInError>("QxSFInImplicitBodyQuery_ERR_9300"));
    return 1;
  }
  // The lists count from 1 and the vector from 0. Null entries are let through here and refused in
  // PrepareVolumeStep when their turn comes.
  for (int k = 1; k <= volumes.Size(); ++k) oPairs.emplace_back(volumes[k], surfaces[k]);
  return 0;
}

int ZelBuildExplicitPolyBodyTopExt::PrepareVolumeStep(const RunFrame& iFrame, ZelBody* iCurrent,
                                                      const VolumePairs& iPairs, VolumeStep& ioStep) {
  ZelVolume* listed = iPairs[ioStep.index - 1].first;
  // The listed pointer may belong to an earlier body of the chain, so the volume is looked up
  // again in the current body by its persistent tag. A tag that is not found there stops the run.
  ioStep.volume = iCurrent && listed ? FindVolumeByTag(*iCurrent, listed->GetPersistentTag()) : nullptr;
  if (!ioStep.volume) {
    SetPendingError(NewError<ZelTopOpIntError>("QxSFInBuildExplicitBody_ERR_9301"));
    return 1;
  }
  ioStep.surface = iPairs[ioStep.index - 1].second;
  if (!ioStep.surface) {
    SetPendingError(NewError<ZelTopOpInError>("QxSFInBuildExplicitBody_ERR_9302"));
    return 1;
  }
  ioStep.expression = ioStep.surface->GetExpression().str();
  OwnedJournal journalTemp1(new (std::nothrow) ZelNoxJournalList(iFrame.config, nullptr));
  ZEL_RUN_RETURN_IF_NULL(journalTemp1, 1);
  OwnedJournal journalTemp2(new (std::nothrow) ZelNoxJournalList(iFrame.config, nullptr));
  ZEL_RUN_RETURN_IF_NULL(journalTemp2, 1);
  // The step receives its journals only when both could be made. If the second fails, the local
  // owner releases the first.
  ioStep.journalTemp1 = std::move(journalTemp1);
  ioStep.journalTemp2 = std::move(journalTemp2);
  return 0;
}

int ZelBuildExplicitPolyBodyTopExt::ConvertLattice(const RunFrame& iFrame, ZelBody* iCurrent,
                                                   const VolumePairs& iPairs, VolumeStep& ioStep, HRESULT& ioCode) {
  ZelNoxProgressBar* progressBar = GetProgressBar();
  // The lattice attempt gets the first half of the step's progress range. For a step from 0 to 50
  // it runs from 0 to 25.
  const double middle = 0.5 * (ioStep.start + ioStep.end);
  ZelTopData topData1(iFrame.config, ioStep.journalTemp1.get());
  ZelBuildExplicitBodyFromLatticeNB converter(iFrame.factory, iCurrent, ioStep.volume, ioStep.surface, &topData1);
  converter._smoothingMode = _smoothingMode;
  converter._smoothingAmplitude = _smoothingAmplitude;
  // A positive tolerance given by the caller wins. Otherwise it is computed from the factory's
  // tolerance and the accuracy level, under the limits mode set in the context.
  if (_decimationTolerance > 0.0) {
    converter._decimationTolerance = _decimationTolerance;
  } else {
    QxScalarFieldsContext context(GetNoxLevel(iFrame.config, ""));
    context.SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
    const SF::ScalarFieldsOperatorsCommon common(context);
    converter._decimationTolerance =
        common.GetSagFromDiscretizationAccuracyLevel(iFrame.factory->GetTolerance(), _discretizationAccuracyLevel);
  }
  converter._nbConnectedComponents = static_cast<uint32_t>(_nbConnectedComponents);
  // The modes go in unchanged (the enumeration setters store what they get); the
  // contact blend comes last, after the clean cut has had its say.
  converter._settings.SetGhostFacesMode(static_cast<ZelImplicitBuildOperatorsSettings::GhostFacesMode>(_ghostFacesMode));
  converter._settings.SetCleanCutMode(static_cast<ZelImplicitBuildOperatorsSettings::CleanCutMode>(_cleanCutMode));
  converter._settings.SetContactBlendMode(
      static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(_contactBlendMode));
  std::unique_ptr<ZelNoxProgressBar> child(progressBar ? new ZelNoxProgressBar(progressBar, ioStep.start, middle)
                                                       : nullptr);
  // The lattice path is guarded like the implicit one: no exception leaves the run.
  ioCode = RunGuarded([&] { return converter.Run(child.get()); });
  // kNotHandled is negative as well but is no error, so it is excepted. An error that RunGuarded
  // has already recorded is more precise and is not replaced.
  if (ioCode < 0 && ioCode != kNotHandled && !GetPendingError())
    SetPendingError(NewError<ZelTopOpIntError>("QxSFInImplicitBodyQuery_ERR_9303"));
  child.reset();
  if (ioCode >= 0) {
    ioStep.result = converter.GetResult();
    DumpBody(ioStep.result, __LINE__, "bodyToLattice_" + std::to_string(ioStep.index));
    // The journal of the conversion tells which volumes now stand for the later ones. It has to be
    // asked before release() below, which leaves journalTemp1 empty.
    ioStep.journalTemp1->AppendPairsStandingFor(iPairs, ioStep.index, ioStep.later);
    ioStep.remapped = true;
    if (!ioStep.result) {
      ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, __LINE__, "bodyToLattice");
      return 1;
    }
    // These members report what the run used, but both converters also take their accuracy level
    // from the first one. What is stored here is therefore the level at which the next volume
    // starts.
    _discretizationAccuracyLevel = static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(8);
    _discretizationStep = -1.0;
    // release() gives up ownership so that the journal is not released a second time when the step
    // ends. The merge comes only after the result was found not to be null.
    iFrame.journal->InsertJournal(ioStep.journalTemp1.release());
    iFrame.journal->Tass();
    ioStep.journalTemp2.reset();
  }
  // A stop by the user replaces even kNotHandled, so the implicit conversion is not started
  // afterwards.
  if (progressBar && ioCode != E_ABORT && !progressBar->SetProgress(middle, 100.0)) ioCode = E_ABORT;
  return 0;
}

// Builds the volume from its implicit expression, either as the normal path or after the lattice
// converter declined. On failure it still returns Next: the negative ioCode ends the loop, and the
// pending error gives the reason.
ZelBuildExplicitPolyBodyTopExt::StepEnd ZelBuildExplicitPolyBodyTopExt::ConvertImplicit(const RunFrame& iFrame,
                                                                                       ZelBody* iCurrent,
                                                                                       const VolumePairs& iPairs,
                                                                                       VolumeStep& ioStep,
                                                                                       HRESULT& ioCode) {
  ZelNoxProgressBar* progressBar = GetProgressBar();
  // Drops whatever a declined lattice attempt wrote, so only the second journal can reach the
  // run's journal.
  ioStep.journalTemp1.reset();
  ZelTopData topData2(iFrame.config, ioStep.journalTemp2.get());
  QxScalarFieldsContext context(GetNoxLevel(iFrame.config, ""));
  context.SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  std::unique_ptr<ZelBuildExplicitBodyFromImplicitExpression> converter;
  // The versioning level of the configuration chooses the algorithm. Both converters share one
  // base class, so the set-up below is the same for either.
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_VRepReplacementBySSVG)) {
    converter.reset(new (std::nothrow) ZelBuildExplicitBodyFromImplicitExpressionGrid(
        iFrame.factory, iCurrent, ioStep.volume, ioStep.surface, &topData2, context));
  } else {
    converter.reset(new (std::nothrow) ZelBuildExplicitBodyFromImplicitExpressionVRep(
        iFrame.factory, iCurrent, ioStep.volume, ioStep.surface, &topData2, context));
  }
  if (!converter) {
    ZEL_RUN_NULL(converter);
    SetPendingError(NewError<ZelTopOpIntError>("QxSFInImplicitBodyQuery_ERR_9316"));
    ioCode = E_OUTOFMEMORY;
    return StepEnd::Stop;
  }
  converter->SetOperatorExtension(this);
  ZelImplicitBuildOperatorsSettings& settings = converter->GetSettings();
  settings.SetGhostFacesMode(static_cast<ZelImplicitBuildOperatorsSettings::GhostFacesMode>(_ghostFacesMode));
  // Clean cut 1 turns the contact blend off; the contact blend given is set after it.
  settings.SetCleanCutMode(static_cast<ZelImplicitBuildOperatorsSettings::CleanCutMode>(_cleanCutMode));
  settings.SetContactBlendMode(static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(_contactBlendMode));
  converter->SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  converter->SetSmoothingMode(_smoothingMode);
  converter->SetSmoothingAmplitude(_smoothingAmplitude);
  // Requested and effective level start out equal. The effective one is read back after the run,
  // because the converter may have settled on another.
  converter->SetRequestedAccuracyLevel(_discretizationAccuracyLevel);
  converter->SetEffectiveAccuracyLevel(_discretizationAccuracyLevel);
  converter->SetDecimationTolerance(_decimationTolerance);
  converter->SetNbConnectedComponents(_nbConnectedComponents);
  if (_enableGenusComputation) converter->SetEnableGenusComputation(true);
  ZelListPtrZelVolume remainingVolumes;
  // j counts from 1 like the step index. At index 2 of 4 it takes j = 3 and 4, which are iPairs[2]
  // and iPairs[3].
  for (size_t j = ioStep.index + 1; j <= iPairs.size(); ++j) remainingVolumes.Append(iPairs[j - 1].first);
  if (remainingVolumes.Size() > 0) converter->SetRemainingVolumes(remainingVolumes);
  std::unique_ptr<ZelNoxProgressBar> child(progressBar ? new ZelNoxProgressBar(progressBar, ioStep.start, ioStep.end)
                                                       : nullptr);
  ioCode = RunGuarded([&] { return converter->Run(child.get()); });
  // An error the converter stored without throwing is the reason of its failure.
  if (ioCode < 0 && !GetPendingError())
    if (ZelError* own = converter->TakePendingError()) SetPendingError(own);
  // The last of three sources. An error that was thrown comes first, then one the converter
  // stored, and this general one only if both are missing.
  if (ioCode < 0 && !GetPendingError())
    SetPendingError(NewError<ZelTopOpIntError>("QxSFInImplicitBodyQuery_ERR_9304"));
  child.reset();
  // The journal is discarded with the failed conversion, so the run's journal records nothing of
  // it.
  if (ioCode < 0) {
    ioStep.journalTemp2.reset();
    return StepEnd::Next;
  }
  ioStep.result = converter->GetResult();
  if (!ioStep.result) {
    ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, __LINE__, "bodyToLattice");
    return StepEnd::Fail;
  }
  const ZelListPtrZelVolume& inResult = converter->GetRemainingVolumesInResult();
  const int remaining = remainingVolumes.Size();
  // The short way applies only when the count is unchanged. At index 1 of 3 two volumes remain: k
  // = 1 takes the surface of iPairs[1] and k = 2 that of iPairs[2]. Each image keeps the surface
  // of the volume it came from.
  if (inResult.Size() == remaining) {
    // One image per later volume, in order.
    for (int k = 1; k <= remaining; ++k) ioStep.later.emplace_back(inResult[k], iPairs[ioStep.index + k - 1].second);
  } else {
    // Some later volume was split or lost: each one's images come from the journal.
    ioStep.journalTemp2->AppendPairsStandingFor(iPairs, ioStep.index, ioStep.later);
  }
  ioStep.remapped = true;
  DumpBody(ioStep.result, __LINE__, "bodyToLattice_" + std::to_string(ioStep.index));
  _discretizationAccuracyLevel = converter->GetEffectiveAccuracyLevel();
  _discretizationStep = converter->GetDiscretizationStep();
  if (_enableGenusComputation) _isoSurfaceGenus = converter->GetIsoSurfaceGenus();
  // Comes after the branch above, which may still need this journal to find the images. After
  // release() the step no longer owns it.
  iFrame.journal->InsertJournal(ioStep.journalTemp2.release());
  iFrame.journal->Tass();
  return StepEnd::Next;
}

// ---- loader

namespace {
template <class Read>
bool ReadField(const char* iLabel, Read&& iRead) {
  // The reader is passed as a callable, so each field type shares the same failure message with
  // its label.
  if (iRead()) return true;
  ZelDiag::Error("ZelLoadZelBuildExplicitPolyBody", ZEL_FILE_STEM, __LINE__,
                 std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ReadInt(ZelNoxStream& ioStream, const char* iLabel, int& oValue) {
  int64_t value = 0;
  if (!ReadField(iLabel, [&] { return ioStream.ReadLong(iLabel, value); })) return false;
  // The record holds 64-bit numbers. The check comes before the cast, so that 2147483648, for
  // example, is refused instead of turning into a negative number.
  if (value < INT32_MIN || value > INT32_MAX) {
    ZelDiag::NotSatisfied("ZelLoadZelBuildExplicitPolyBody", ZEL_FILE_STEM, __LINE__,
                          "value >= INT32_MIN && value <= INT32_MAX");
    return false;
  }
  oValue = static_cast<int>(value);
  return true;
}
}  // namespace

// Reads the whole record into local values first and creates the operator only when all of them
// could be read and the modes are in range. A null return therefore leaves no half-configured
// operator behind.
ZelBuildExplicitPolyBodyTopOper* ZelLoadZelBuildExplicitPolyBody(ZelNoxStream& ioStream, void*, short iVersion) {
  // A record version this loader does not know is refused; the host process goes on.
  ZEL_LOADER_REFUSE_UNKNOWN_VERSION(ZelBuildExplicitPolyBodyTopExt::kRecordVersion);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;

  size_t position = 0;
  short header = 0;
  if (!ZelImplicitRecordLoad::OpenHeader(ioStream, position, header, __func__, ZEL_FILE_STEM)) return nullptr;
  unsigned short smoothingMode = 0, accuracyLevel = 2;
  double amplitude = 0.0, decimationTolerance = 0.0;
  uint64_t cavityCount = 0;
  bool genus = false;
  int components = 1, ghostFaces = 0, cleanCut = 0, contactBlend = 1, limitsMode = 1;
  if (!ReadField("SmoothingMode", [&] { return ioStream.ReadUShort("SmoothingMode", smoothingMode); }) ||
      !ReadField("SmoothingAmplitude", [&] { return ioStream.ReadDouble("SmoothingAmplitude", amplitude); }) ||
      !ReadField("DiscretizationAccuracyLevel",
                 [&] { return ioStream.ReadUShort("DiscretizationAccuracyLevel", accuracyLevel); }))
    return nullptr;
  // Mirrors the writer, which writes the count only when at least one cavity was declared. Reading
  // it without objects would consume the next field.
  if (load.inputObjects.Size() > 0 &&
      !ReadField("nbCavitiesToLattice", [&] { return ioStream.ReadULong("nbCavitiesToLattice", cavityCount); }))
    return nullptr;
  // The conditions add up: a version 3 record has the tolerance, the genus flag and the number of
  // components but no modes. Fields a record lacks keep the starting values above.
  if (iVersion >= 2 &&
      (!ReadField("DecimationTolerance", [&] { return ioStream.ReadDouble("DecimationTolerance", decimationTolerance); }) ||
       !ReadField("EnableGenusComputation", [&] { return ioStream.ReadBoolean("EnableGenusComputation", genus); })))
    return nullptr;
  if (iVersion >= 3 && !ReadInt(ioStream, "NBConnectedComponents", components)) return nullptr;
  if (iVersion >= 4 && (!ReadInt(ioStream, "GhostFacesMode", ghostFaces) || !ReadInt(ioStream, "CleanCutMode", cleanCut) ||
                        !ReadInt(ioStream, "ContactBlendMode", contactBlend) ||
                        !ReadInt(ioStream, "LimitsMode", limitsMode)))
    return nullptr;
  if (ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.CloseReadStreamHeader(position, header) >= 0);
    return nullptr;
  }
  // Modes outside their enumerations are damaged records, refused before any operator is
  // made. The smoothing mode travels as a 16-bit value whatever the caller set, and the
  // run judges it.
  if (ghostFaces < 0 || ghostFaces > 1 || cleanCut < 0 || cleanCut > 1 || contactBlend < 0 || contactBlend > 2) {
    ZEL_DIAG_NOT_SATISFIED(ghostFaces >= 0 && ghostFaces <= 1 && cleanCut >= 0 && cleanCut <= 1 && contactBlend >= 0 &&
                           contactBlend <= 2);
    return nullptr;
  }

  ZelBody* body = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZelBuildExplicitPolyBodyTopOper* op = ZelCreateBuildExplicitPolyBodyTopOper(load.factory, &load.topData, body);
  if (!op) {
    ZEL_DIAG_NULL(op);
    return nullptr;
  }
  op->SetSmoothingMode(static_cast<ZelVRepType::SmoothingMode>(smoothingMode));
  op->SetSmoothingAmplitude(amplitude);
  op->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(accuracyLevel));
  op->SetDecimationTolerance(decimationTolerance);
  op->EnableGenusComputation(genus);
  op->SetNbConnectedComponents(components);
  const ZelListPtrZelINoxObject& objects = load.inputObjects;
  // The cavities are set only when the count matches the objects that came back and all of these
  // are volumes. With three objects of which one is no volume, the list has 2 entries and the
  // operator is left without cavities.
  if (cavityCount != 0 && cavityCount == static_cast<uint64_t>(objects.Size())) {
    ZelListPtrZelVolume cavities;
    for (ZelINoxObject* object : objects)
      if (object && object->IsATypeOf(ZelVolumeType)) cavities.Append(static_cast<ZelVolume*>(object));
    if (cavities.Size() == objects.Size()) op->SetCavities(cavities);
  }
  // For older records the setters are not called, so the operator keeps the modes it was created
  // with.
  if (iVersion >= 4) {
    op->SetGhostFacesMode(ghostFaces);
    op->SetCleanCutMode(cleanCut);
    op->SetContactBlendMode(contactBlend);
    op->SetLimitsMode(limitsMode);
  }
  // Called only on the success path, after the operator has received its values; the refusals
  // above return without it.
  load.Keep();
  return op;
}
