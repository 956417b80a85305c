#include "ZelDynImplicitMassProperties3DExt.h"

#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <algorithm>
#include <utility>
#include <vector>

#include "DebugChrono.h"
#include "InertiaFromSF.h"
#include "LatticeExport.h"
#include "LatticeHelpers.h"
#include "QxScalarFieldsContext.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBody.h"
#include "ZelBuildExplicitBodyFromLatticeNB.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelDynImplicitMassPropertiesFromImplicitExpression.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelString.h"
#include "ZelTolerance.h"
#include "ZelTopData.h"

namespace {
const ZelString kOperatorId("ZelDynImplicitMassProperties3D");
constexpr const char* kSourceFile = "ZelDynImplicitMassProperties3DExt";
constexpr long kNotHandled = static_cast<long>(static_cast<int32_t>(0x8000000Au));

struct JournalRelease {
  void operator()(ZelNoxJournalList* iJournal) const {
    if (iJournal) iJournal->Release();
  }
};
using JournalPtr = std::unique_ptr<ZelNoxJournalList, JournalRelease>;

// The last cell of dimension 3 of iBody whose persistent tag is iTag; null when none.
ZelVolume* CellWithTag(ZelBody* iBody, unsigned iTag) {
  if (!iBody) return nullptr;
  ZelListPtrZelCell cells;
  iBody->GetCells(cells, 3);
  ZelVolume* found = nullptr;
  for (int c = 1; c <= cells.Size(); ++c)
    if (cells[c] && cells[c]->GetPersistentTag() == iTag) found = dynamic_cast<ZelVolume*>(cells[c]);
  return found;
}

// Bodies a run made (lattice conversions), removed from their factory on every exit.
struct MadeBodies {
  std::vector<ZelBody*> bodies;
  ~MadeBodies() {
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) clear(&*it);
  }
};
}  // namespace

ZEL_DEFINE_POOLED_CLASS(ZelDynImplicitMassProperties3DExt)

ZelDynImplicitMassProperties3DExt::ZelDynImplicitMassProperties3DExt(ZelGeoFactory& iFactory,
                                                                     ZelSoftwareConfiguration& iConfiguration,
                                                                     ZelBody* iBodyToAnalyze)
    : ZelImplicitOperGeoExt(iFactory, iConfiguration), _bodyToAnalyze(iBodyToAnalyze) {}

ZelDynImplicitMassProperties3DExt::~ZelDynImplicitMassProperties3DExt() {
  Clear();
  _bodyToAnalyze = nullptr;
}

const ZelString* ZelDynImplicitMassProperties3DExt::GetDefaultOperatorId() { return &kOperatorId; }

const ZelString* ZelDynImplicitMassProperties3DExt::GetOperatorId() { return &kOperatorId; }

void ZelDynImplicitMassProperties3DExt::Clear() {
  _volumeValue = 0.0;
  _wetArea = 0.0;
  _centerOfInertia = ZelMathPoint(0.0, 0.0, 0.0);
  _inertiaMatrix = ZelMathMatrix3x3();
}

int ZelDynImplicitMassProperties3DExt::RunOperator() {
  Clear();
  int rc = 1;
  // Errors of the stages end the run here: the caller gets 1 and the factory as it was.
  try {
    rc = RunVolumes();
  } catch (ZelError* error) {
    ZelDiag::Error("RunOperator", kSourceFile, __LINE__,
                   std::string("error raised during the run: ") + (error ? error->GetId() : std::string("?")));
    if (error) error->Flush();
    rc = 1;
  } catch (const std::exception& e) {
    ZelDiag::Error("RunOperator", kSourceFile, __LINE__, std::string("exception during the run: ") + e.what());
    rc = 1;
  }
  if (rc != 0) Clear();
  return rc;
}

int ZelDynImplicitMassProperties3DExt::RunVolumes() {
  lattice::helpers::DebugChrono chrono("ZelDynImplicitMassProperties3DExt::RunOperator", "start and prepare");
  ZelGeoFactory* factory = GetFactory();
  if (!factory) {
    ZelDiag::NullPtr("RunOperator", kSourceFile, 213, "factory");
    return 1;
  }
  const ZelTolerance& tolerance = factory->GetTolerance();
  ZelSoftwareConfiguration* config = GetSoftwareConfigurationPtr();
  ZelNoxProgressBar* progressBar = GetProgressBar();

  const std::string dumpFolder = ZelMathDebug::GetEnvText("BuildExplicitPolyBodyDumpPath");
  if (!dumpFolder.empty() && _bodyToAnalyze)
    lattice::helpers::ExportBody(_bodyToAnalyze, dumpFolder + "/" + kSourceFile + "_Ln" + "237" + "_" +
                                                     "&_bodyToAnalyze" + ".NNOX");

  ZelImplicitBodyQuery query(_bodyToAnalyze);
  ZelListPtrZelVolume volumes;
  ZelListPtrZelGeoImplicitSurface surfaces;
  const HRESULT hr = query.GetAssociations(volumes, surfaces);
  if (ZelFailed(hr)) {
    ZelDiag::Failed("RunOperator", kSourceFile, 244, hr);
    return 1;
  }
  if (volumes.Size() != surfaces.Size()) {
    ZelDiag::NotSatisfied("RunOperator", kSourceFile, 245, "volumes.Size() == surfaces.Size()");
    return 1;
  }

  // Volumes and surfaces travel as pairs: a lattice conversion that rebuilds a later
  // volume (new cells) puts its images in its place, from the conversion's journal.
  std::vector<std::pair<ZelVolume*, ZelGeoImplicitSurface*>> pairs;
  for (int k = 1; k <= volumes.Size(); ++k) pairs.emplace_back(volumes[k], surfaces[k]);

  MadeBodies made;
  ZelBody* workingBody = _bodyToAnalyze;
  const int n = volumes.Size();
  const double step = n > 0 ? 100.0 / n : 100.0;
  auto integrator = std::make_shared<InertiaFromSF>();
  long status = 0;
  for (int i = 1; i <= static_cast<int>(pairs.size()) && status >= 0; ++i) {
    chrono.StackAndReset("Volume " + std::to_string(i) + ": prepare");
    ZelVolume* listed = pairs[static_cast<size_t>(i - 1)].first;
    ZelVolume* volume = listed ? CellWithTag(workingBody, listed->GetPersistentTag()) : nullptr;
    if (!workingBody || !volume) {
      ZelDiag::NullPtr("RunOperator", kSourceFile, 263, "volume");
      return 1;
    }
    ZelGeoImplicitSurface* implicitSurface = pairs[static_cast<size_t>(i - 1)].second;
    if (!implicitSurface) {
      ZelDiag::NullPtr("RunOperator", kSourceFile, 268, "implicitSurface");
      return 1;
    }
    const std::string expression = implicitSurface->GetExpression().str();

    JournalPtr journalTemp1(new (std::nothrow) ZelNoxJournalList(config, nullptr));
    if (!journalTemp1) {
      ZelDiag::NullPtr("RunOperator", kSourceFile, 276, "journalTemp1");
      return 1;
    }
    auto topData1 = std::make_unique<ZelTopData>(config, journalTemp1.get());
    status = kNotHandled;
    // Images of a split volume come after the listed ones: the bar stops at 100.
    const double p0 = std::min(100.0, (i - 1) * step), p1 = std::min(100.0, i * step);

    if (expression == "#BG.1 ") {
      chrono.StackAndReset("Volume " + std::to_string(i) + ": Build from LatticeNB");
      const double pmid = 0.5 * (p0 + p1);
      ZelBuildExplicitBodyFromLatticeNB converter(factory, workingBody, volume, implicitSurface, topData1.get());
      converter.SetSmoothingMode(_smoothingMode);
      converter.SetSmoothingAmplitude(_smoothingAmplitude);
      if (_decimationTolerance > 0.0) {
        converter.SetDecimationTolerance(_decimationTolerance);
      } else {
        const QxScalarFieldsContext context;
        converter.SetDecimationTolerance(SF::ScalarFieldsOperatorsCommon(context).GetSagFromDiscretizationAccuracyLevel(
            tolerance, _discretizationAccuracyLevel));
      }
      {
        std::unique_ptr<ZelNoxProgressBar> child;
        if (progressBar) child = std::make_unique<ZelNoxProgressBar>(progressBar, p0, pmid);
        status = converter.Run(child.get());
      }
      if (status >= 0) {
        ZelBody* bodyToLattice = converter.GetResult();
        if (!bodyToLattice) {
          ZelDiag::NullPtr("RunOperator", kSourceFile, 314, "bodyToLattice");
          return 1;
        }
        made.bodies.push_back(bodyToLattice);
        workingBody = bodyToLattice;
        std::vector<std::pair<ZelVolume*, ZelGeoImplicitSurface*>> later;
        journalTemp1->AppendPairsStandingFor(pairs, static_cast<size_t>(i), later);  // a null one is refused in its turn
        pairs.resize(static_cast<size_t>(i));
        pairs.insert(pairs.end(), later.begin(), later.end());
        _discretizationAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel0;
      }
      if (progressBar && status != E_ABORT && !progressBar->SetProgress(pmid, 100.0)) status = E_ABORT;
    }

    if (status == kNotHandled) {
      topData1.reset();
      journalTemp1.reset();
      JournalPtr journalTemp2(new (std::nothrow) ZelNoxJournalList(config, nullptr));
      if (!journalTemp2) {
        ZelDiag::NullPtr("RunOperator", kSourceFile, 333, "journalTemp2");
        return 1;
      }
      ZelTopData topData2(config, journalTemp2.get());
      chrono.StackAndReset("Volume " + std::to_string(i) + ": Build from Implicit Expr");
      const QxScalarFieldsContext context;
      ZelDynImplicitMassPropertiesFromImplicitExpression evaluator(factory, workingBody, volume, implicitSurface,
                                                                   &topData2, context);
      std::unique_ptr<ZelNoxProgressBar> child;
      if (progressBar) child = std::make_unique<ZelNoxProgressBar>(progressBar, p0, p1);
      status = evaluator.Run(integrator, child.get());
    }

    if (progressBar && status != E_ABORT && !progressBar->SetProgress(p1, 100.0)) status = E_ABORT;
  }
  // A volume that failed or an interruption leaves no total to report.
  if (status < 0) {
    ZelDiag::Failed("RunOperator", kSourceFile, __LINE__, static_cast<HRESULT>(status));
    return 1;
  }
  if (progressBar) progressBar->SetProgress(100.0, 100.0);

  const HRESULT computed = integrator->Compute();
  if (ZelFailed(computed)) {
    ZelDiag::Failed("RunOperator", kSourceFile, 360, computed);
    return 1;
  }
  _volumeValue = integrator->GetVolume();
  _centerOfInertia = integrator->GetCenterOfInertia();
  _inertiaMatrix = integrator->GetInertiaMatrix();
  return 0;
}

void ZelDynImplicitMassProperties3DExt::Dump(ZelNoxOutput& ioOut) {
  ioOut << "# -------------------------------------------" << "\n";
  ioOut << "#     ZelDynImplicitMassProperties3D         " << "\n";
  ioOut << "# -------------------------------------------" << "\n";
  ioOut << "\n";
  ioOut << "#  Contextual SoftwareConfig - NoxLevel = " << noxsetw(6)
        << GetNoxLevel(GetSoftwareConfigurationPtr(), "ZelDynImplicitMassProperties3DExt::Dump") << "\n";
  ioOut << "\n";
  ioOut << "  * Body to analyze     = "
        << (_bodyToAnalyze ? std::string(_bodyToAnalyze->IsA()) + "#" + std::to_string(_bodyToAnalyze->GetPersistentTag())
                           : std::string("nullptr!"))
        << "\n";
}

void ZelDynImplicitMassProperties3DExt::DeclareInputs() {
  if (_bodyToAnalyze) AddInputBodyEntry(_bodyToAnalyze, 32);
}

ZelExtNoxReplay* ZelDynImplicitMassProperties3DExt::IsRecordableExt(short& oLevel, short& oVersion) {
  oLevel = 1;
  oVersion = 1;
  return new ZelImplicitTopOpFactory;
}

void ZelDynImplicitMassProperties3DExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
}

void ZelDynImplicitMassProperties3DExt::WriteOutputExt(ZelNoxStream& ioStream) {
  ioStream.WriteDouble("Volume", _volumeValue);
  ioStream.WriteDouble("WetArea", _wetArea);
  ioStream.WritePoint("CenterOfInertia", _centerOfInertia);
  std::vector<double> matrix(9);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[static_cast<size_t>(3 * r + c)] = _inertiaMatrix(r, c);
  ioStream.WriteDoubleArray("InertiaMatrix", matrix);
}

bool ZelDynImplicitMassProperties3DExt::ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput& ioOut, int) {
  ioOut << "#######################################################\n";
  ioOut << "#  ZelDynImplicitMassProperties3DExt::ValidateOutput  #\n";
  ioOut << "#######################################################\n";
  const ZelTolerance fallback;
  const ZelTolerance& tolerance = GetFactory() ? GetFactory()->GetTolerance() : fallback;
  const double threshold = tolerance.GetResolution();

  double volume = 0.0, wetArea = 0.0;
  ZelMathPoint center;
  std::vector<double> matrix;
  if (!ioStream.ReadDouble("Volume", volume) || !ioStream.ReadDouble("WetArea", wetArea) ||
      !ioStream.ReadPoint("CenterOfInertia", center) || !ioStream.ReadDoubleArray("InertiaMatrix", matrix) ||
      matrix.size() != 9) {
    ioOut << "Output record cannot be read.\n";
    return false;
  }
  auto ref = [&](int r, int c) { return matrix[static_cast<size_t>(3 * r + c)]; };
  struct Check {
    const char* name;
    double reference;
    double value;
  };
  const Check checks[] = {
      {"Volume values do not match.", volume, _volumeValue},
      {"CenterOfInertia.GetX() values do not match.", center.x, _centerOfInertia.x},
      {"CenterOfInertia.GetY() values do not match.", center.y, _centerOfInertia.y},
      {"CenterOfInertia.GetZ() values do not match.", center.z, _centerOfInertia.z},
      {"InertiaMatrix.GetFirstColumn().GetX() values do not match.", ref(0, 0), _inertiaMatrix(0, 0)},
      {"InertiaMatrix.GetSecondColumn().GetY() values do not match.", ref(1, 1), _inertiaMatrix(1, 1)},
      {"InertiaMatrix.GetThirdColumn().GetZ() values do not match.", ref(2, 2), _inertiaMatrix(2, 2)},
      {"InertiaMatrix.GetSecondColumn().GetX() values do not match.", ref(0, 1), _inertiaMatrix(0, 1)},
      {"InertiaMatrix.GetThirdColumn().GetX() values do not match.", ref(0, 2), _inertiaMatrix(0, 2)},
      {"InertiaMatrix.GetThirdColumn().GetY() values do not match.", ref(1, 2), _inertiaMatrix(1, 2)},
  };
  for (const Check& c : checks) {
    // A NaN on either side is a mismatch too.
    if (!(std::abs(c.reference - c.value) <= threshold)) {
      ioOut << c.name << "\n";
      ioOut << "  Reference: " << c.reference << "\n";
      ioOut << "  Value:     " << c.value << "\n";
      return false;
    }
  }
  return true;
}
