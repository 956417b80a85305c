#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelNoxLevels.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "NoxTkCompatCtx.h"
#include "QxScalarFieldsContext.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpressionGrid.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpressionVRep.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelString.h"
#include "ZelTopData.h"

namespace {
const ZelString kOperatorId("ZelComputeScalarsAtPoints");
// Line of the refused-buffer diagnostic.
constexpr int kBufferSizeLine = 206;
constexpr const char* kSourceFile = "ZelComputeScalarsAtPointsExt";
constexpr HRESULT kAbort = static_cast<HRESULT>(0x80004004u);

// Removes the journal of one run on every exit.
struct JournalRelease {
  void operator()(ZelNoxJournalList* iJournal) const {
    if (iJournal) iJournal->Release();
  }
};
}  // namespace

ZEL_DEFINE_POOLED_CLASS(ZelComputeScalarsAtPointsExt)

ZelComputeScalarsAtPointsExt::ZelComputeScalarsAtPointsExt(ZelGeoFactory& iFactory,
                                                           ZelSoftwareConfiguration& iConfiguration,
                                                           ZelBody* iBodyToAnalyze)
    : ZelImplicitOperGeoExt(iFactory, iConfiguration), _bodyToAnalyze(iBodyToAnalyze) {}

ZelComputeScalarsAtPointsExt::~ZelComputeScalarsAtPointsExt() {
  ReleaseArrays();
  _volume = nullptr;
  _bodyToAnalyze = nullptr;
}

const ZelString* ZelComputeScalarsAtPointsExt::GetDefaultOperatorId() { return &kOperatorId; }

const ZelString* ZelComputeScalarsAtPointsExt::GetOperatorId() { return &kOperatorId; }

int ZelComputeScalarsAtPointsExt::RunOperator() {
  lattice::helpers::DebugChrono chrono("ZelComputeScalarsAtPointsExt::RunOperator", "start and prepare");
  const std::string forcedLevel = ZelMathDebug::GetEnvText("ForceAccuracyLevel");
  if (!forcedLevel.empty()) {
    // Only the levels the engine knows are taken.
    const int level = std::atoi(forcedLevel.c_str());
    if (level >= SF::ZelQxSFDiscretizationAccuracyLevel0 && level <= SF::ZelQxSFDiscretizationAccuracyLevel3)
      SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(level));
    else
      ZelDiag::NotSatisfied("RunOperator", kSourceFile, __LINE__, "ForceAccuracyLevel in [0, 3]");
  }
  ZelGeoFactory* factory = GetFactory();
  if (!factory) {
    ZelDiag::NullPtr("RunOperator", kSourceFile, 234, "factory");
    return 1;
  }
  ZelSoftwareConfiguration* config = GetSoftwareConfigurationPtr();
  if (!config) {
    ZelDiag::NullPtr("RunOperator", kSourceFile, 239, "config");
    return 1;
  }
  ZelNoxProgressBar* progressBar = GetProgressBar();
  if (progressBar && !progressBar->SetProgress(0.0, 100.0, true, nullptr)) return 1;

  std::unique_ptr<ZelNoxJournalList, JournalRelease> journal(new (std::nothrow) ZelNoxJournalList(config, nullptr));
  if (!journal) {
    ZelDiag::NullPtr("RunOperator", kSourceFile, 254, "journal");
    return 1;
  }
  ZelTopData topData(config, journal.get());

  const std::string dumpFolder = ZelMathDebug::GetEnvText("ComputeScalarsAtPointsDumpPath");
  if (!dumpFolder.empty() && _bodyToAnalyze)
    lattice::helpers::ExportBody(_bodyToAnalyze, dumpFolder + "/" + kSourceFile + "_Ln" + "259" + "_" +
                                                     "&_bodyToAnalyze" + ".NNOX");

  ZelImplicitBodyQuery query(_bodyToAnalyze);
  ZelListPtrZelVolume volumes;
  ZelListPtrZelGeoImplicitSurface surfaces;
  const HRESULT hr = query.GetAssociations(volumes, surfaces);
  if (!(ZelSucceeded(hr) && volumes.Size() == surfaces.Size())) {
    ZelDiag::NotSatisfied("RunOperator", kSourceFile, 265, "SUCCEEDED(hr) && volumes.Size() == surfaces.Size()");
    return 1;
  }
  int indexOfSpecifiedVolume = 0;
  for (int i = 1; i <= volumes.Size(); ++i)
    if (_volume && volumes[i] == _volume) indexOfSpecifiedVolume = i;
  if (!(indexOfSpecifiedVolume > 0)) {
    ZelDiag::NotSatisfied("RunOperator", kSourceFile, 271, "indexOfSpecifiedVolume>0");
    return 1;
  }
  ZelGeoImplicitSurface* implicitSurface = surfaces[indexOfSpecifiedVolume];
  if (!implicitSurface) {
    ZelDiag::NullPtr("RunOperator", kSourceFile, 274, "implicitSurface");
    return 1;
  }

  QxScalarFieldsContext context(GetNoxLevel(config, ""));
  context.SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  context.UpgradeLimitsModeFromNoxVersionning();
  // Semi-sparse grids at the newer levels, bounding-volume trees and dense grids below.
  std::unique_ptr<ZelComputeScalarsAtPointsFromImplicitExpression> evaluator;
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_VRepReplacementBySSVG))
    evaluator.reset(new (std::nothrow) ZelComputeScalarsAtPointsFromImplicitExpressionGrid(
        factory, _bodyToAnalyze, _volume, implicitSurface, &topData, context));
  else
    evaluator.reset(new (std::nothrow) ZelComputeScalarsAtPointsFromImplicitExpressionVRep(
        factory, _bodyToAnalyze, _volume, implicitSurface, &topData, context));
  if (!evaluator) {
    ZelDiag::NullPtr("RunOperator", kSourceFile, __LINE__, "evaluator");
    return 1;
  }
  evaluator->SetOperatorExtension(this);
  ZelImplicitBuildOperatorsSettings& settings = evaluator->GetSettings();
  settings.SetGhostFacesMode(static_cast<ZelImplicitBuildOperatorsSettings::GhostFacesMode>(_ghostFacesMode));
  settings.SetCleanCutMode(static_cast<ZelImplicitBuildOperatorsSettings::CleanCutMode>(_cleanCutMode));
  settings.SetContactBlendMode(static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(_contactBlendMode));
  evaluator->GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  evaluator->SetSmoothingMode(_smoothingMode);
  evaluator->SetSmoothingAmplitude(_smoothingAmplitude);
  evaluator->SetRequestedAccuracyLevel(_discretizationAccuracyLevel);

  HRESULT status = S_OK;
  {
    std::unique_ptr<ZelNoxProgressBar> child;
    if (progressBar) child = std::make_unique<ZelNoxProgressBar>(progressBar, 0.0, 0.0);
    NoxTkCompatCtx scope;
    try {
      const long rc = evaluator->Run(child.get());
      status = rc < 0 ? static_cast<HRESULT>(rc) : S_OK;
    } catch (ZelError* error) {
      // The error is ours: the run reports failure 1.
      if (error) error->Flush();
      status = E_FAIL;
    } catch (const std::exception& error) {
      // No exception leaves the geometric operator: the evaluator and the journal are
      // released on the way out.
      ZelDiag::Error("RunOperator", kSourceFile, __LINE__, std::string("evaluation failed: ") + error.what());
      status = E_FAIL;
    }
    chrono.Reset("read back");
    _discretizationAccuracyLevel = evaluator->GetEffectiveAccuracyLevel();
    _discretizationStep = evaluator->GetDiscretizationStep();
    evaluator.reset();
  }

  if (progressBar) {
    if (!progressBar->SetProgress(0.0, 100.0, true, nullptr))
      status = kAbort;
    else if (status != kAbort && !progressBar->SetProgress(100.0, 100.0, true, nullptr))
      status = kAbort;
  }
  journal.reset();
  return status < 0 ? 1 : 0;
}

void ZelComputeScalarsAtPointsExt::Dump(ZelNoxOutput& ioOut) {
  ioOut << "# -------------------------------------------" << "\n";
  ioOut << "#     ZelComputeScalarsAtPoints         " << "\n";
  ioOut << "# -------------------------------------------" << "\n";
  ioOut << "\n";
  ioOut << "#  Contextual SoftwareConfig - NoxLevel = " << noxsetw(6)
        << GetNoxLevel(GetSoftwareConfigurationPtr(), "ZelComputeScalarsAtPointsExt::Dump") << "\n";
  ioOut << "\n";
  ioOut << "  * Body to analyze     = "
        << (_bodyToAnalyze ? std::string(_bodyToAnalyze->IsA()) + "#" + std::to_string(_bodyToAnalyze->GetPersistentTag())
                           : std::string("nullptr!"))
        << "\n";
}

void ZelComputeScalarsAtPointsExt::DeclareInputs() {
  if (_bodyToAnalyze) AddInputBodyEntry(_bodyToAnalyze, 32);
  if (_volume) AddInputObject(_volume, 0);
}

ZelExtNoxReplay* ZelComputeScalarsAtPointsExt::IsRecordableExt(short& oLevel, short& oVersion) {
  oLevel = 1;
  oVersion = 1;
  return new ZelImplicitTopOpFactory;
}

void ZelComputeScalarsAtPointsExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  size_t position = 0;
  short header = 0;
  if (ioStream.OpenWriteStreamHeader(position, header, 1, "ZelComputeScalarsAtPoints") < 0) return;
  const int count = _points ? _pointCount : 0;
  ioStream.WriteLong("PointCount", count);
  ioStream.WriteDoubleArray("Points", count > 0 ? std::vector<double>(_points, _points + 3 * static_cast<size_t>(count))
                                                : std::vector<double>());
  ioStream.CloseWriteStreamHeader(position, header);
}

void ZelComputeScalarsAtPointsExt::WriteOutputExt(ZelNoxStream&) {}

bool ZelComputeScalarsAtPointsExt::ValidateOutputExt(ZelNoxStream&, ZelNoxOutput& ioOut, int) {
  ioOut << "#######################################################\n";
  ioOut << "#  ZelComputeScalarsAtPointsExt::ValidateOutput  #\n";
  ioOut << "#######################################################\n";
  return true;
}

void ZelComputeScalarsAtPointsExt::ReleaseArrays() {
  if (_freePointsAndScalarsWhenDone) {
    if (_scalars && _scalars != _points) std::free(_scalars);
    std::free(_points);
  }
  _points = nullptr;
  _scalars = nullptr;
  _scalarsByteSize = 0;
}

void ZelComputeScalarsAtPointsExt::Clear() {
  _volume = nullptr;
  _pointCount = 0;
  ReleaseArrays();
}

int ZelComputeScalarsAtPointsExt::SetVolume(ZelVolume* iVolume) {
  _volume = iVolume;
  return 0;
}

int ZelComputeScalarsAtPointsExt::SetPoints(int iPointCount, double* iPoints) {
  if (iPointCount < 0) {
    ZelDiag::NotSatisfied("SetPoints", ZEL_FILE_STEM, __LINE__, "iPointCount >= 0");
    return E_INVALIDARG;
  }
  // A buffer accepted for other points could be written beyond its end: drop it.
  if (iPointCount != _pointCount || iPoints != _points) {
    _scalars = nullptr;
    _scalarsByteSize = 0;
  }
  _pointCount = iPointCount;
  _points = iPoints;
  return 0;
}

int ZelComputeScalarsAtPointsExt::SetOutputBufferForScalars(int64_t iBufferSize, double* iBuffer) {
  if (iBufferSize != static_cast<int64_t>(_pointCount) * static_cast<int64_t>(sizeof(double))) {
    ZelDiag::NotSatisfied("SetOutputBufferForScalars", "ZelComputeScalarsAtPointsExt", kBufferSizeLine,
                          "iBufferSize == _pointCount * sizeof(double)");
    return E_FAIL;
  }
  if (!iBuffer && iBufferSize > 0) {
    ZelDiag::NullPtr("SetOutputBufferForScalars", ZEL_FILE_STEM, __LINE__, "iBuffer");
    return E_FAIL;
  }
  _scalars = iBuffer;
  _scalarsByteSize = iBufferSize;
  return 0;
}

void ZelComputeScalarsAtPointsExt::FreePointsAndScalarsWhenDone(int iFree) { _freePointsAndScalarsWhenDone = iFree; }
