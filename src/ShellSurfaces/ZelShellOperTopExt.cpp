/*
 * Runs a shell operator over the implicit volumes of one body and handles its input declaration,
 * record and dump. The run pairs each volume with its implicit surface, lets the derived class
 * build a body for it through BuildVolume, and collects the bodies in a chain that yields the
 * single result. Bodies already built belong to the chain, so an early return drops them. Accuracy
 * level, step and genus are left in members as the last built volume reported them.
 */
#include "ZelShellOperTopExt.h"

#include <memory>
#include <new>
#include <string>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"
#include "ZelShellOperatorRecord.h"
#include "ZelShellVolumeChain.h"
#include "ZelSoftwareConfiguration.h"

#include "ZelRunDiagnostics.h"

namespace {
constexpr const char* kDumpSwitch = "BuildExplicitPolyBodyDumpPath";
// Compared as a whole with each surface's expression, trailing space included; a match ends the
// run with E_FAIL.
constexpr const char* kLatticeText = "#BG.1 ";
std::string sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);

struct JournalRelease {
  // No null test is needed here, since unique_ptr calls its deleter only for a non-null pointer.
  void operator()(ZelNoxJournalList* iJournal) const { iJournal->Release(); }
};
using OwnedJournal = std::unique_ptr<ZelNoxJournalList, JournalRelease>;
}  // namespace

void ZelShellOperTopExt::ReloadSwitchesForTest() { sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch); }

ZelShellOperTopExt::ZelShellOperTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody)
    : ZelImplicitOperTopExt(iFactory, iTopData), _bodyToLattice(iBody) {}

ZelShellOperTopExt::~ZelShellOperTopExt() { ZelImplicitOperTopExt::Clear(); }

// ---- inputs, record, dump

void ZelShellOperTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_bodyToLattice, 32);
  // Null cavities are skipped here just as the record's count skips them. With A, null, B two
  // objects are declared and the count written is 2; the loader drops the cavities when the two
  // numbers differ.
  for (ZelVolume* cavity : _cavities)
    if (cavity) AddInputObject(cavity, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelShellOperTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, RecordVersion());
}

void ZelShellOperTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  // The base record comes first because ZelLoadShellOperator reads it before the shell fields.
  ZelExtGeoOperator::WriteInputExt(ioStream);
  ZelShellOperatorRecord record;
  record.smoothingMode = _smoothingMode;
  record.smoothingAmplitude = _smoothingAmplitude;
  record.accuracyLevel = _discretizationAccuracyLevel;
  WriteRecord(ioStream, record);
}

void ZelShellOperTopExt::DumpCommon(ZelNoxOutput& ioOut, const char* iName, const char* iWhere) {
  DumpFrame(ioOut, iName, iWhere);
  ioOut << "  * Body to lattice     = " << BodyLabel(_bodyToLattice) << "\n";
  ioOut << "  Smoothing mode        = " << ZelVRepType::SmoothingModeName(_smoothingMode) << "\n";
  ioOut << "  Smoothing Amplitude   = " << noxsetw(6) << _smoothingAmplitude << "\n";
  ioOut << "  Discretization Accuracy Level     = " << noxsetw(6) << _discretizationAccuracyLevel << "\n";
}

// ---- run

int ZelShellOperTopExt::RunOperator() {
  lattice::helpers::DebugChrono chrono("ZelShellOperTopExt::RunOperator", "start and prepare");
  Clear();
  // A result of an earlier run (the input body itself for a body without volume
  // groups) is the caller's: a failing run must not remove it.
  SetResult(nullptr);
  ZelGeoFactory* factory = _factory;
  ZEL_RUN_RETURN_IF_NULL(factory, 1);
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  ZEL_RUN_RETURN_IF_NULL(config, 1);
  ZelNoxProgressBar* progressBar = GetProgressBar();
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  ZEL_RUN_RETURN_IF_NULL(journal, 1);
  if (!sDumpPath.empty() && _bodyToLattice)
    lattice::helpers::ExportBody(_bodyToLattice, sDumpPath + "/" + std::string(ZEL_FILE_STEM) + "_Ln" +
                                                     std::to_string(__LINE__) + "_&_bodyToLattice.NNOX");

  ZelListPtrZelVolume volumes;
  ZelListPtrZelGeoImplicitSurface surfaces;
  HRESULT rc = ZelImplicitBodyQuery(_bodyToLattice).GetAssociations(volumes, surfaces);
  if (rc < 0) {
    ZelDiag::Failed("RunOperator", ZEL_FILE_STEM, __LINE__, rc);
    return 1;
  }
  // Entry i of one list belongs to entry i of the other, so unequal sizes would pair a volume with
  // a wrong or absent surface.
  if (volumes.Size() != surfaces.Size()) {
    ZelDiag::NotSatisfied("RunOperator", ZEL_FILE_STEM, __LINE__, "volumes.Size() == surfaces.Size()");
    return 1;
  }
  const int count = volumes.Size();
  // Percent of the bar per volume: with 4 volumes step is 25, and volume 2 covers 25 to 50. The
  // test avoids a division by zero for a body without volumes.
  const double step = count > 0 ? 100.0 / count : 100.0;
  ZelShellVolumeChain chain(*factory);

  for (int i = 1; i <= count; ++i) {
    chrono.Reset("Volume " + std::to_string(i) + ": prepare");
    // Every volume is found and built in the input body, which holds them all.
    ZelVolume* listed = volumes[i];
    // A null body, a null entry or an unknown tag all give null here, and the run then returns 1.
    ZelVolume* volume =
        _bodyToLattice && listed ? ZelShellVolumeChain::FindVolumeByTag(*_bodyToLattice, listed->GetPersistentTag())
                                 : nullptr;
    ZEL_RUN_RETURN_IF_NULL(volume, 1);
    ZelGeoImplicitSurface* implicitSurface = surfaces[i];
    ZEL_RUN_RETURN_IF_NULL(implicitSurface, 1);
    // Each volume writes to a journal of its own, so the entries of a volume that fails or has
    // nothing to build never reach the run's journal.
    OwnedJournal journalTemp2(new (std::nothrow) ZelNoxJournalList(config, nullptr));
    ZEL_RUN_RETURN_IF_NULL(journalTemp2, 1);
    ZelTopData volumeTopData(config, journalTemp2.get());
    if (implicitSurface->GetExpression().str() == kLatticeText) {
      ZelDiag::NotSatisfied("RunOperator", ZEL_FILE_STEM, __LINE__, "expression != rawBarGraphExpr");
      return E_FAIL;
    }
    chrono.Reset("Volume " + std::to_string(i) + ": Build from Implicit Expr");
    VolumeOutcome outcome;
    {
      // The inner scope destroys the child bar before the parent bar is advanced below.
      std::unique_ptr<ZelNoxProgressBar> child(
          progressBar ? new ZelNoxProgressBar(progressBar, (i - 1) * step, i * step) : nullptr);
      rc = BuildVolume({factory, volume, implicitSurface, &volumeTopData, config, child.get()}, outcome);
    }
    // Only operators that pass the builder's code out leave here; for the others a negative code
    // skips both branches below, ends the loop and becomes 1.
    if (rc < 0 && PassesBuilderFailure()) {
      ZelDiag::Failed("RunOperator", ZEL_FILE_STEM, __LINE__, rc);
      return rc;
    }
    const char* nothingToBuild = NothingToBuildNotice();
    // Without a notice, 1 counts as success and takes the next branch, where a built body is
    // required.
    if (rc == 1 && nothingToBuild) {
      // Not an error: this volume has nothing to build; the next one may.
      ZelDiag::Info("RunOperator", ZEL_FILE_STEM, __LINE__, nothingToBuild);
      rc = S_OK;
    } else if (rc >= 0) {
      if (!outcome.built) {
        ZEL_RUN_NULL(bodyToLattice);
        return 1;
      }
      chain.Add(outcome.built);
      // RunBuilder hands this member to the builder, so a volume built through it starts from the
      // level the previous one ended with.
      _discretizationAccuracyLevel = outcome.accuracyLevel;
      _discretizationStep = outcome.step;
      if (_enableGenusComputation) _isoSurfaceGenus = outcome.genus;
      // release() empties the holder, which would otherwise call Release on the inserted journal
      // when the iteration ends.
      journal->InsertJournal(journalTemp2.release());
    }
    // A false answer from the bar means the run is to stop. After E_ABORT the bar is not asked
    // again.
    if (progressBar && rc != E_ABORT && !progressBar->SetProgress(i * step, 100.0, false, nullptr)) rc = E_ABORT;
    if (rc < 0) break;
  }
  if (progressBar && rc != E_ABORT && !progressBar->SetProgress(100.0, 100.0, false, nullptr)) rc = E_ABORT;
  if (rc < 0) {
    ZelDiag::Failed("RunOperator", ZEL_FILE_STEM, __LINE__, rc);
    return 1;
  }
  // Reached when every volume had nothing to build: each one alone is no error, but a run without
  // a single body is.
  if (count > 0 && chain.IsEmpty()) {
    ZEL_RUN_NULL(bodyToLattice);
    return 1;
  }
  // A body without volume groups is its own result.
  ZelBody* result = count == 0 ? _bodyToLattice : chain.Gather();
  // Gather also marks the body it returns as kept; the chain's destructor removes the others.
  if (!result) {
    ZelDiag::Error("RunOperator", ZEL_FILE_STEM, __LINE__, "resultBody is null.");
    return 1;
  }
  SetResult(result);
  return 0;
}
