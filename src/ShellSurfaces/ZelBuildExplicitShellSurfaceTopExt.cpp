#include "ZelBuildExplicitShellSurfaceTopExt.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "QxScalarFieldsContext.h"
#include "ZelBody.h"
#include "ZelBuildTPMSShellSurfaceFromImplicitExpression.h"
#include "ZelDiagnostics.h"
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
#include "ZelShellOperatorRecord.h"
#include "ZelShellVolumeChain.h"
#include "ZelSoftwareConfiguration.h"

ZEL_DEFINE_POOLED_CLASS(ZelBuildExplicitShellSurfaceTopExt)

#define ZEL_RUN_NULL(expr) ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, __LINE__, #expr)

namespace {
constexpr const char* kDumpSwitch = "BuildExplicitPolyBodyDumpPath";
constexpr const char* kLatticeText = "#BG.1 ";
std::string sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);

struct JournalRelease {
  void operator()(ZelNoxJournalList* iJournal) const { iJournal->Release(); }
};
using OwnedJournal = std::unique_ptr<ZelNoxJournalList, JournalRelease>;
}  // namespace

void ZelBuildExplicitShellSurfaceTopExt::ReloadSwitchesForTest() { sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch); }

ZelBuildExplicitShellSurfaceTopExt::ZelBuildExplicitShellSurfaceTopExt(ZelGeoFactory& iFactory,
                                                                       const ZelTopData& iTopData, ZelBody* iBody)
    : ZelImplicitOperTopExt(iFactory, iTopData), _bodyToLattice(iBody) {}

ZelBuildExplicitShellSurfaceTopExt::~ZelBuildExplicitShellSurfaceTopExt() { ZelImplicitOperTopExt::Clear(); }

const ZelString* ZelBuildExplicitShellSurfaceTopExt::GetOperatorId() {
  return ZelBuildExplicitShellSurfaceTopOperImpl::GetDefaultOperatorId();
}

// ---- inputs, record, dump

void ZelBuildExplicitShellSurfaceTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_bodyToLattice, 32);
  for (ZelVolume* cavity : _cavities)
    if (cavity) AddInputObject(cavity, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelBuildExplicitShellSurfaceTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  oLevel = 1;
  oVersion = kRecordVersion;
  return new ZelImplicitTopOpFactory;
}

void ZelBuildExplicitShellSurfaceTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  ZelShellOperatorRecord record;
  record.smoothingMode = _smoothingMode;
  record.smoothingAmplitude = _smoothingAmplitude;
  record.accuracyLevel = _discretizationAccuracyLevel;
  record.components = _nbConnectedComponents;
  record.Write(ioStream, _cavities, true);
}

void ZelBuildExplicitShellSurfaceTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelBuildExplicitShellSurface", "ZelBuildExplicitShellSurfaceTopExt::Dump");
  ioOut << "  * Body to lattice     = " << BodyLabel(_bodyToLattice) << "\n";
  ioOut << "  Smoothing mode        = " << ZelVRepType::SmoothingModeName(_smoothingMode) << "\n";
  ioOut << "  Smoothing Amplitude   = " << noxsetw(6) << _smoothingAmplitude << "\n";
  ioOut << "  Discretization Accuracy Level     = " << noxsetw(6) << _discretizationAccuracyLevel << "\n";
}

// ---- run

int ZelBuildExplicitShellSurfaceTopExt::RunOperator() {
  lattice::helpers::DebugChrono chrono("ZelBuildExplicitShellSurfaceTopExt::RunOperator", "start and prepare");
  Clear();
  // A result of an earlier run (the input body itself for a body without volume
  // groups) is the caller's: a failing run must not remove it.
  SetResult(nullptr);
  ZelGeoFactory* factory = _factory;
  if (!factory) {
    ZEL_RUN_NULL(factory);
    return 1;
  }
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  if (!config) {
    ZEL_RUN_NULL(config);
    return 1;
  }
  ZelNoxProgressBar* progressBar = GetProgressBar();
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  if (!journal) {
    ZEL_RUN_NULL(journal);
    return 1;
  }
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
  if (volumes.Size() != surfaces.Size()) {
    ZelDiag::NotSatisfied("RunOperator", ZEL_FILE_STEM, __LINE__, "volumes.Size() == surfaces.Size()");
    return 1;
  }
  const int count = volumes.Size();
  const double step = count > 0 ? 100.0 / count : 100.0;
  ZelShellVolumeChain chain(*factory);

  for (int i = 1; i <= count; ++i) {
    chrono.Reset("Volume " + std::to_string(i) + ": prepare");
    // Every volume is found and built in the input body, which holds them all.
    ZelVolume* listed = volumes[i];
    ZelVolume* volume =
        _bodyToLattice && listed ? ZelShellVolumeChain::FindVolumeByTag(*_bodyToLattice, listed->GetPersistentTag())
                                 : nullptr;
    if (!volume) {
      ZEL_RUN_NULL(volume);
      return 1;
    }
    ZelGeoImplicitSurface* implicitSurface = surfaces[i];
    if (!implicitSurface) {
      ZEL_RUN_NULL(implicitSurface);
      return 1;
    }
    const std::string expression = implicitSurface->GetExpression().str();
    OwnedJournal journalTemp2(new (std::nothrow) ZelNoxJournalList(config, nullptr));
    if (!journalTemp2) {
      ZEL_RUN_NULL(journalTemp2);
      return 1;
    }
    ZelTopData volumeTopData(config, journalTemp2.get());
    const double from = (i - 1) * step, to = i * step;
    if (expression == kLatticeText) {
      ZelDiag::NotSatisfied("RunOperator", ZEL_FILE_STEM, __LINE__, "expression != rawBarGraphExpr");
      return E_FAIL;
    }
    chrono.Reset("Volume " + std::to_string(i) + ": Build from Implicit Expr");
    QxScalarFieldsContext context(GetNoxLevel(config, ""));
    context.UpgradeLimitsModeFromNoxVersionning();
    ZelBuildTPMSShellSurfaceFromImplicitExpression builder(factory, _bodyToLattice, volume, implicitSurface,
                                                           &volumeTopData, context);
    builder.SetOperatorExtension(this);
    builder.GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
    builder._smoothingMode = _smoothingMode;
    builder._smoothingAmplitude = _smoothingAmplitude;
    builder._discretizationAccuracyLevel = _discretizationAccuracyLevel;
    builder._effectiveAccuracyLevel = _discretizationAccuracyLevel;
    builder._decimationTolerance = _decimationTolerance;
    builder._nbConnectedComponents = _nbConnectedComponents;
    if (_enableGenusComputation) builder._enableGenusComputation = true;
    {
      std::unique_ptr<ZelNoxProgressBar> child(progressBar ? new ZelNoxProgressBar(progressBar, from, to) : nullptr);
      rc = builder.Run(child.get());
    }
    if (rc >= 0) {
      ZelBody* built = builder.GetResult();
      if (!built) {
        ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, __LINE__, "bodyToLattice");
        return 1;
      }
      chain.Add(built);
      _discretizationAccuracyLevel = builder._effectiveAccuracyLevel;
      _discretizationStep = builder._discretizationStep;
      if (_enableGenusComputation) _isoSurfaceGenus = builder._isoSurfaceGenus;
      journal->InsertJournal(journalTemp2.release());
    }
    if (progressBar && rc != E_ABORT && !progressBar->SetProgress(i * step, 100.0, false, nullptr)) rc = E_ABORT;
    if (rc < 0) break;
  }
  if (progressBar && rc != E_ABORT && !progressBar->SetProgress(100.0, 100.0, false, nullptr)) rc = E_ABORT;
  if (rc < 0) {
    ZelDiag::Failed("RunOperator", ZEL_FILE_STEM, __LINE__, rc);
    return 1;
  }
  // A body without volume groups is its own result.
  ZelBody* result = count == 0 ? _bodyToLattice : chain.Gather();
  if (!result) {
    ZelDiag::Error("RunOperator", ZEL_FILE_STEM, __LINE__, "resultBody is null.");
    return 1;
  }
  SetResult(result);
  return 0;
}

// ---- loader

ZelBuildExplicitShellSurfaceTopOper* ZelLoadZelBuildExplicitShellSurface(ZelNoxStream& ioStream, void*,
                                                                          short iVersion) {
  // A record version this loader does not know is refused; the host process goes on.
  if (iVersion != 1 && iVersion != 2) {
    ZEL_DIAG_NOT_SATISFIED(iVersion == 1 || iVersion == 2);
    return nullptr;
  }
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelShellOperatorRecord record;
  if (!record.Read(ioStream, load.inputObjects.Size() > 0, iVersion == 2, __func__)) return nullptr;
  ZelBody* body = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZelBuildExplicitShellSurfaceTopOper* op = ZelCreateBuildExplicitShellSurfaceTopOper(load.factory, &load.topData, body);
  if (!op) {
    ZEL_DIAG_NULL(op);
    return nullptr;
  }
  op->SetSmoothingMode(static_cast<ZelVRepType::SmoothingMode>(record.smoothingMode));
  op->SetSmoothingAmplitude(record.smoothingAmplitude);
  op->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(record.accuracyLevel));
  op->SetNbConnectedComponents(record.components);
  const ZelListPtrZelVolume cavities = record.Cavities(load.inputObjects);
  if (cavities.Size() > 0) op->SetCavities(cavities);
  load.Keep();
  return op;
}
