#include "ZelCreateTPMSShellSurfaceTopExt.h"
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "SFTypes.h"
#include "ZelBackwardCompatibleImplicitExpressionBuilder.h"
#include "ZelBodyDuplicator.h"
#include "ZelCells.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelDiagnostics.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitCanonics.h"
#include "ZelImplicitCompositionExpressionBuilder.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitResourceExpressionBuilder.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPolyBody.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelResultBodyGuard.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTPMSExpressionBuilder.h"
#include "ZelTopOpInError.h"
#include "ZelTopTools.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateTPMSShellSurfaceTopExt)

namespace {
constexpr const char* kDumpSwitch = "CreateTPMSShellSurfaceDumpPath";

std::string sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);

// The console lines of the run name the run, whichever helper writes them.
#include "ZelRunDiagnostics.h"
#include "ZelPeriodicSurfaceSupport.h"
using namespace ZelPeriodicSurfaceSupport;

// Open faces by tag; a failed or empty extraction leaves its sub-domain out without an
// error of its own; the dump line names the body by its file stem.
constexpr ZelPeriodicSurfaceTopExt::ExtractionRules kExtraction{true, false, false};

}  // namespace

void ZelCreateTPMSShellSurfaceTopExt::ReloadSwitchesForTest() { sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch); }

ZelCreateTPMSShellSurfaceTopExt::ZelCreateTPMSShellSurfaceTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                                 ZelBody* iInputBody)
    : ZelUniformPeriodicSurfaceTopExt(iFactory, iTopData, iInputBody, ZEL_FILE_STEM, "TPMS ") {}

ZelCreateTPMSShellSurfaceTopExt::~ZelCreateTPMSShellSurfaceTopExt() = default;

const ZelString* ZelCreateTPMSShellSurfaceTopExt::GetOperatorId() {
  return ZelCreateTPMSShellSurfaceTopOperImpl::GetDefaultOperatorId();
}

// ---- record, dump

ZelExtNoxReplay* ZelCreateTPMSShellSurfaceTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

void ZelCreateTPMSShellSurfaceTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  WriteUniformFields(ioStream);
  // Without it a replayed run would silently fall back to the default mode.
  ioStream.WriteLong("LimitsMode", _limitsMode);
}

void ZelCreateTPMSShellSurfaceTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateTPMSShellSurface", "ZelCreateTPMSShellSurfaceTopExt::Dump");
  DumpUniformFields(ioOut);
}

// ---- run

int ZelCreateTPMSShellSurfaceTopExt::CheckParameters() {
  if (_tpmsType == ZelTPMSTypeGyroidDefault)
    ZelDiag::Info("RunOperator", ZEL_FILE_STEM, __LINE__, "TPMS Type has not been specified.");
  if (!IsSupportedTPMSType(_tpmsType)) {
    ZEL_RUN_ERROR("TPMS Type has not been specified or is not available yet.");
    return 1;
  }

  // A value that is not a number would pass both bound tests and reach the text; the
  // limit queries themselves depend on both values.
  ZEL_RUN_RETURN_UNLESS(std::isfinite(_periodicity), 1);
  ZEL_RUN_RETURN_UNLESS(std::isfinite(_thickness), 1);

  double pMin = 0.0, pMax = 0.0;
  ZEL_RUN_RETURN_IF_FAILED(GetPeriodicityLimits(pMin, pMax), 1);
  if (pMin > _periodicity) {
    ZEL_RUN_ERROR(
        "TPMS Periodicity value is too small for explicit geometry generation because equivalent wavelength has same "
        "order of magnitud as the bounding box diameter.");
    return 1;
  }
  if (_periodicity > pMax) {
    ZEL_RUN_ERROR("TPMS Periodicity value is too big for explicit geometry generation.");
    return 1;
  }

  double tMin = 0.0, tMax = 0.0;
  ZEL_RUN_RETURN_IF_FAILED(GetThicknessLimits(tMin, tMax), 1);
  if (tMin > _thickness) {
    ZEL_RUN_ERROR("TPMS Thickness value is too small for explicit geometry generation.");
    return 1;
  }
  if (_thickness > tMax) {
    ZEL_RUN_ERROR("TPMS Thickness value is too big for explicit geometry generation.");
    return 1;
  }
  ZEL_RUN_RETURN_IF_NULL(_volume, 1);
  if (!OpenFaceListsMatch()) {
    ZEL_RUN_ERROR("One of the input lists containing open faces is empty.");
    return 1;
  }
  return 0;
}

int ZelCreateTPMSShellSurfaceTopExt::WrapAroundAxis(const SF::SFSWContext& iContext, std::string& ioExpression) {
  if (!IsFinite(_cylindricalAxisOrigin) || !IsFinite(_cylindricalAxisOrientation)) {
    ZEL_RUN_NOT_SATISFIED(IsFinite(_cylindricalAxisOrigin) && IsFinite(_cylindricalAxisOrientation));
    return 1;
  }
  ZEL_RUN_RETURN_UNLESS(std::isfinite(_cylindricalPeriodicity), 1);
  ZelCreateTPMSLimits limits(*_inputBody, iContext);
  ConfigureLimits(limits, true);
  double cMin = 0.0, cMax = 0.0;
  // A failed query leaves [0, 0]: a zero periodicity would then be admitted and wrapped.
  HRESULT hr = limits.GetCylindricalPeriodicityLimits(cMin, cMax);
  ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  std::string periodicityText, minText, maxText;
  for (auto [value, text] : {std::pair<double, std::string*>{_cylindricalPeriodicity, &periodicityText},
                             {cMin, &minText},
                             {cMax, &maxText}}) {
    hr = SF::ToSFString(value, *text);
    ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  }
  if (_cylindricalPeriodicity == 0.0) _cylindricalPeriodicity = cMin;
  const bool tooSmall = cMin > _cylindricalPeriodicity;
  if (tooSmall || _cylindricalPeriodicity > cMax) {
    auto* error = new ZelTopOpInError("QxSFInParameterOutOfRange_ERR_9321", kCatalogue);
    const ZelUnicodeString name("CylindricalPeriodicity"), value(periodicityText);
    error->SetNLSRequestParams({value, name});
    if (tooSmall)
      error->SetNLSDiagnosticParams({name, value, "<", "Min", ZelUnicodeString(minText)});
    else
      error->SetNLSDiagnosticParams({name, value, ">", "Max", ZelUnicodeString(maxText)});
    error->SetNLSAdviceParams({name});
    SetPendingError(error);
    ZEL_RUN_ERROR(tooSmall ? "TPMS CylindricalPeriodicity value is too small for explicit geometry generation."
                           : "TPMS CylindricalPeriodicity value is too big for explicit geometry generation.");
    return 1;
  }
  ZelImplicitExpressionBuilder builder(iContext);
  const SF::SFExpressionNodeHandle node = builder.CreateFromExistingExpression(ioExpression, nullptr);
  builder.SetRoot(builder.CreateCylindricalTransform(_cylindricalAxisOrigin, _cylindricalAxisOrientation,
                                                     _cylindricalPeriodicity, node));
  std::string wrapped;
  hr = builder.Build(wrapped);
  ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  ioExpression = wrapped;
  return 0;
}

int ZelCreateTPMSShellSurfaceTopExt::BuildSurfaceText(const SF::SFSWContext& iContext, const ZelTolerance& iTolerance,
                                                      const std::string& iPattern, ZelBody* iSubDomain1,
                                                      ZelBody* iSubDomain2, std::string& oText) {
  std::string tag1, tag2;
  HRESULT hr = SF::ToSFString(iSubDomain1 ? iSubDomain1->GetPersistentTag() : 0u, tag1);
  if (hr >= 0) hr = SF::ToSFString(iSubDomain2 ? iSubDomain2->GetPersistentTag() : 0u, tag2);
  ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  double length = 0.0;
  SF::PolyBodyHelpers::GetCharacteristicLength(_volume->GetBoundingBox(), length);

  // The pattern offset to one side by iDistance, printed.
  auto offset = [&](double iDistance, std::string& oOffset) {
    ZelImplicitExpressionBuilder builder(iContext);
    ZelBackwardCompatibleImplicitExpressionBuilder offsets(builder);
    builder.SetRoot(
        offsets.CreateOneSidedOffset(builder.CreateFromExistingExpression(iPattern, nullptr), iDistance, iTolerance));
    const HRESULT built = builder.Build(oOffset);
    if (built < 0) ZEL_RUN_FAILED(built);
    return built;
  };

  if (!iSubDomain1) {
    oText = iPattern;
    if (_thickness > 0.0 && offset(0.5 * _thickness, oText) < 0) return 1;
    ZelNoxOutput::GetQrt() << "TPMSTopOper Expression : " << oText << "\n";
    return 0;
  }
  if (iSubDomain2) {
    oText = "* f1.0 " + iPattern;
    if (_thickness > 0.0 && offset(0.5 * _thickness, oText) < 0) return 1;
    return 0;
  }
  std::string wall = iPattern;
  if (_thickness > 0.0 && offset(_thickness, wall) < 0) return 1;
  const double margin = 0.05 * length;
  ZelImplicitExpressionBuilder builder(iContext);
  ZelImplicitCompositionExpressionBuilder composition(builder);
  ZelImplicitResourceExpressionBuilder resources(builder);
  const SF::SFExpressionNodeHandle empty =
      resources.CreateEmptyBodyHandle(ZelImplicitCanonics::CreateImplicitBox(builder, _volume->GetBoundingBox()), margin);
  // The reference carries the id under which the run records the body on the surface, so
  // that the resolver finds it.
  const SF::SFExpressionNodeHandle body = resources.CreateBodyHandle("#BPH." + tag1, margin);
  const SF::SFExpressionNodeHandle surface = builder.CreateFromExistingExpression(wall, nullptr);
  builder.SetRoot(composition.CreateCavityWithOneSubdomain(empty, surface, body));
  hr = builder.Build(oText);
  ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  return 0;
}

nox::SharedPtr<ZelGeoImplicitSurface> ZelCreateTPMSShellSurfaceTopExt::CreateShellSurface(const std::string& iPattern,
                                                                                          ZelBody* iSubDomain1,
                                                                                          ZelBody* iSubDomain2) {
  ZelGeoImplicitFactory* implicitFactory =
      _factory ? ZelGeoImplicitFactory::GetImplicitFactory(_factory, true) : nullptr;
  ZEL_RUN_RETURN_IF_NULL(implicitFactory, {});
  ZEL_RUN_RETURN_IF_NULL(_volume, {});
  std::string text;
  if (BuildSurfaceText(MakeContext(), _factory->GetTolerance(), iPattern, iSubDomain1, iSubDomain2, text)) return {};

  // The run holds the creation reference until the group has taken its own.
  auto implicitSurface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      implicitFactory->CreateImplicitSurface(_volume, ZelUnicodeString(text), 0.0));
  ZEL_RUN_RETURN_IF_NULL(implicitSurface, {});
  // With both bodies the text names neither, and both are recorded; with the first only,
  // it is recorded under the id of the text's reference.
  SubDomains subDomains;
  subDomains.body[0] = iSubDomain1;
  subDomains.body[1] = iSubDomain2;
  if (AddSubDomainDependencies(*implicitSurface, subDomains, true)) return {};
  return implicitSurface;
}

int ZelCreateTPMSShellSurfaceTopExt::RunOperator() {
  return RunPeriodicSurface({kExtraction, sDumpPath, [&](const RunFrame&) { return CheckParameters(); },
                             [&](const ZelTopData& iTopData, ZelBody& ioResult) {
                               return CopyInputTopology(iTopData, ioResult);
                             },
                             [&](const RunFrame&, const SubDomains& iSubDomains, SurfaceTarget& ioTarget) {
                               return CreateSurface(iSubDomains, ioTarget);
                             }});
}

int ZelCreateTPMSShellSurfaceTopExt::CopyInputTopology(const ZelTopData& iTopData, ZelBody& ioResult) {
  ZelBodyDuplicator* duplicator = ioResult.CreateDuplicator(_inputBody, iTopData);
  ZEL_RUN_RETURN_IF_NULL(duplicator, 1);
  duplicator->SetDuplicateAttachments(0);
  const int ok = duplicator->Run();
  duplicator->Release();
  ZEL_RUN_RETURN_UNLESS(ok == 1, 1);
  return 0;
}

int ZelCreateTPMSShellSurfaceTopExt::CreateSurface(const SubDomains& iSubDomains, SurfaceTarget& ioTarget) {
  std::string pattern;
  {
    ZelImplicitExpressionBuilder builder(MakeContext());
    ZelTPMSExpressionBuilder tpmsBuilder(builder);
    ZEL_RUN_RETURN_IF_FAILED(
        tpmsBuilder.Build(_tpmsType, builder.CreateParameter("periodicityParam", _periodicity), pattern), 1);
  }
  if (_cylindricalTransformation) ZEL_RUN_STEP(WrapAroundAxis(MakeContext(), pattern));
  const nox::SharedPtr<ZelGeoImplicitSurface> implicitSurface =
      CreateShellSurface(pattern, iSubDomains.body[0], iSubDomains.body[1]);
  if (!implicitSurface) return 1;
  return AttachSurface(ioTarget, *implicitSurface);
}

// ---- loader

namespace {
constexpr const char* kLoader = "ZelLoadZelCreateTPMSShellSurface";
}  // namespace

ZelCreateTPMSShellSurfaceTopOper* ZelLoadZelCreateTPMSShellSurface(ZelNoxStream& ioStream, void*, short iVersion) {
  // A version this loader does not know is refused before anything is read; the host
  // process goes on.
  ZEL_LOADER_REFUSE_UNKNOWN_VERSION(ZelCreateTPMSShellSurfaceTopExt::kRecordVersion);
  return ZelUniformPeriodicSurfaceTopExt::Load<ZelCreateTPMSShellSurfaceTopOper>(
      ioStream, kLoader, ZEL_FILE_STEM, iVersion, 0, 3, ZelCreateCreateTPMSShellSurfaceTopOper,
      [](ZelCreateTPMSShellSurfaceTopOper&, const ZelUniformPeriodicSurfaceTopExt::Record&) {});
}
