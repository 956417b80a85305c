#include "ZelCreateTPMSTopExt.h"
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
#include "ZelTopOpIntError.h"
#include "ZelTopTools.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateTPMSTopExt)

// The console lines of the run name the run, whichever helper writes them.
#include "ZelRunDiagnostics.h"
#include "ZelPeriodicSurfaceSupport.h"
using namespace ZelPeriodicSurfaceSupport;

namespace {
constexpr const char* kCavityId = "#BPH.Cavity";
constexpr const char* kThicknessParam = "thicknessParam";
constexpr const char* kDumpSwitch = "BuildExplicitBodyFromImplicitExpressionDumpPath";

std::string sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);

// Open faces by address; a failure stores its error; an extraction must give a body.
constexpr ZelPeriodicSurfaceTopExt::ExtractionRules kExtraction{};

}  // namespace

void ZelCreateTPMSTopExt::ReloadSwitchesForTest() { sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch); }

ZelCreateTPMSTopExt::ZelCreateTPMSTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody)
    : ZelUniformPeriodicSurfaceTopExt(iFactory, iTopData, iInputBody, ZEL_FILE_STEM, "TPMS ") {}

ZelCreateTPMSTopExt::~ZelCreateTPMSTopExt() = default;

const ZelString* ZelCreateTPMSTopExt::GetOperatorId() { return ZelCreateTPMSTopOperImpl::GetDefaultOperatorId(); }

// ---- parameters and limit queries

void ZelCreateTPMSTopExt::SetAffineTransformation(unsigned char iOn) { _affineTransformation = iOn; }
void ZelCreateTPMSTopExt::SetAffineTransformationMatrix(const ZelMathTransformation& iMatrix) {
  _affineTransformationMatrix = iMatrix;
}

HRESULT ZelCreateTPMSTopExt::ComputeAppropriateVoxelSize(double& oVoxelSize) {
  SF::ZelQxSFDiscretizationAccuracyLevel effective = SF::ZelQxSFDiscretizationAccuracyLevel2;
  return WithLimits(true, [&](ZelCreateTPMSLimits& iLimits) {
    return iLimits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, oVoxelSize, effective);
  });
}

// ---- record, dump

ZelExtNoxReplay* ZelCreateTPMSTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

void ZelCreateTPMSTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  WriteUniformFields(ioStream);
  WriteAffine(ioStream, _affineTransformation, _affineTransformationMatrix);
  // Without it a replayed run would silently fall back to the default mode.
  ioStream.WriteLong("LimitsMode", _limitsMode);
}

void ZelCreateTPMSTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateTPMS", "ZelCreateTPMSTopExt::Dump");
  DumpUniformFields(ioOut);
  DumpAffine(ioOut, _affineTransformation, _affineTransformationMatrix);
}

// ---- run

int ZelCreateTPMSTopExt::RunOperator() {
  return RunPeriodicSurface({kExtraction, sDumpPath, [&](const RunFrame&) { return CheckParameters(MakeContext()); },
                             nullptr,
                             [&](const RunFrame& iFrame, const SubDomains& iSubDomains, SurfaceTarget& ioTarget) {
                               return CreateSurface(iFrame, iSubDomains, ioTarget);
                             }});
}

int ZelCreateTPMSTopExt::CheckParameters(const SF::SFSWContext& iContext) {
  if (!_volume) {
    ZEL_RUN_NULL(_volume);
    SetPendingError(NewError<ZelTopOpInError>("QxSFInCavityVolumeNotDefined_ERR_9322"));
    return 1;
  }
  if (_tpmsType == ZelTPMSTypeGyroidDefault)
    ZelDiag::Info("RunOperator", ZEL_FILE_STEM, __LINE__, "TPMS Type has not been specified.");
  if (!IsSupportedTPMSType(_tpmsType)) {
    ZEL_RUN_ERROR("TPMS Type has not been specified or is not available yet.");
    SetPendingError(NewError<ZelTopOpInError>("QxSFInTPMSPatternNotSupported_ERR_9320"));
    return 1;
  }

  double pMin = 0.0, pMax = 0.0;
  ZEL_RUN_RETURN_IF_FAILED(GetPeriodicityLimits(pMin, pMax), 1);
  // The largest periodicity gives the smallest cell.
  ZEL_RUN_RETURN_IF_FAILED(
      CheckIfParameterIsInRange("Cell Size", 2.0 * ZelPI / pMax, 2.0 * ZelPI / pMin, 2.0 * ZelPI / _periodicity), 1);
  double tMin = 0.0, tMax = 0.0;
  ZEL_RUN_RETURN_IF_FAILED(GetThicknessLimits(tMin, tMax), 1);
  ZEL_RUN_RETURN_IF_FAILED(CheckIfParameterIsInRange("Thickness", tMin, tMax, _thickness), 1);

  if (_affineTransformation && _cylindricalTransformation) {
    ZEL_RUN_ERROR("Affine and Cylindrical trnasformation should not be activated at the same time.");
    SetPendingError(NewError<ZelTopOpInError>("QxSFInIncompatibleTransformationOptions_ERR_9325"));
    return 1;
  }
  if (_cylindricalTransformation) ZEL_RUN_STEP(CheckCylindricalWrap(iContext));

  if (!OpenFaceListsMatch()) {
    ZEL_RUN_ERROR("One of the input lists containing open faces is empty.");
    SetPendingError(NewError<ZelTopOpInError>("QxSFInEmptySetOfOpenFaces_ERR_9323"));
    return 1;
  }
  return 0;
}

int ZelCreateTPMSTopExt::CheckCylindricalWrap(const SF::SFSWContext& iContext) {
  ZelCreateTPMSLimits limits(*_inputBody, iContext);
  ConfigureLimits(limits, true);
  double cMin = 0.0, cMax = 0.0;
  // A failed query would leave [0, 0] and turn into a misleading range error.
  ZEL_RUN_RETURN_IF_FAILED(limits.GetCylindricalPeriodicityLimits(cMin, cMax), 1);
  ZEL_RUN_RETURN_IF_FAILED(CheckIfParameterIsInRange("CylindricalPeriodicity", cMin, cMax, _cylindricalPeriodicity),
                           1);
  // A wrap about no direction gives a field that nothing can evaluate.
  const double axisLength = _cylindricalAxisOrientation.Norm();
  const bool axisDefined = axisLength > 0.0 && std::isfinite(axisLength) && IsFinite(_cylindricalAxisOrigin);
  ZEL_RUN_RETURN_UNLESS(axisDefined, 1);
  return 0;
}

int ZelCreateTPMSTopExt::CreateSurface(const RunFrame& iFrame, const SubDomains& iSubDomains,
                                       SurfaceTarget& ioTarget) {
  ZelUnicodeString expression;
  bool reported = false;
  const HRESULT built = BuildExpression(MakeContext(), iFrame.factory->GetTolerance(), iSubDomains.body[0],
                                        iSubDomains.body[1], expression, reported);
  if (reported) return 1;
  ZelNoxOutput::GetQrt() << "TPMSTopOper Expression : " << expression << "\n";
  ZEL_RUN_RETURN_IF_FAILED(built, 1);

  // The run holds the creation reference until the group has taken its own.
  const auto implicitSurface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      ioTarget.factory->CreateImplicitSurface(_volume, expression, 0.0));
  ZEL_RUN_RETURN_IF_NULL(implicitSurface, 1);
  ZEL_RUN_STEP(AddSubDomainDependencies(*implicitSurface, iSubDomains));
  return AttachSurface(ioTarget, *implicitSurface);
}

HRESULT ZelCreateTPMSTopExt::BuildExpression(const SF::SFSWContext& iContext, const ZelTolerance& iTolerance,
                                             ZelBody* iSubDomain1, ZelBody* iSubDomain2,
                                             ZelUnicodeString& oExpression, bool& oStoredFailure) {
  oStoredFailure = false;
  ZelImplicitExpressionBuilder builder(iContext);
  ZelTPMSExpressionBuilder tpmsBuilder(builder);
  ZelImplicitResourceExpressionBuilder resourceBuilder(builder);
  ZelImplicitCompositionExpressionBuilder compositionBuilder(builder);

  SF::SFExpressionNodeHandle pattern = tpmsBuilder.BuildNodeHandle(_tpmsType, _periodicity);
  if (_affineTransformation && !_cylindricalTransformation) {
    double coefficients[16] = {};
    _affineTransformationMatrix.GetCoefficients(coefficients, 16);
    pattern = builder.CreateAffineTransform(coefficients, 16, pattern);
  } else if (_cylindricalTransformation && !_affineTransformation) {
    pattern = builder.CreateCylindricalTransform(_cylindricalAxisOrigin, _cylindricalAxisOrientation,
                                                 _cylindricalPeriodicity, pattern);
  }

  const std::string id1 = ResourceId(iSubDomain1), id2 = ResourceId(iSubDomain2);
  SF::SFExpressionNodeHandle wall;
  if (!iSubDomain1 && !iSubDomain2) {
    ZelBackwardCompatibleImplicitExpressionBuilder offsets(builder);
    wall = offsets.CreateTwoSidedOffset(pattern, _thickness, iTolerance);
  } else if (!iSubDomain1 || !iSubDomain2) {
    ZEL_RUN_ERROR("Trying to create Heat Exchanger model with only one subdomain defined!");
    ZEL_RUN_FAILED(E_FAIL);
    oStoredFailure = true;
    return E_FAIL;
  } else if (iContext.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits)) {
    const SF::SFExpressionNodeHandle r1 = builder.GetRef(id1, nullptr);
    const SF::SFExpressionNodeHandle r2 = builder.GetRef(id2, nullptr);
    const SF::SFExpressionNodeHandle thickness = builder.CreateParameter(kThicknessParam, _thickness);
    wall = builder.CreateOffsetWithDomains(pattern, thickness, {r1}, {r2});
  } else {
    double length = 0.0;
    SF::PolyBodyHelpers::GetCharacteristicLength(_volume->GetBoundingBox(), length);
    const double blend = 0.05 * length;
    ZelBackwardCompatibleImplicitExpressionBuilder offsets(builder);
    const SF::SFExpressionNodeHandle outerFace = offsets.CreateOneSidedOffset(pattern, 0.5 * _thickness, iTolerance);
    const SF::SFExpressionNodeHandle innerFace = offsets.CreateOneSidedOffset(pattern, -0.5 * _thickness, iTolerance);
    const SF::SFExpressionNodeHandle inner = builder.CreateMult(builder.CreateScalar(-1.0), innerFace);
    const SF::SFExpressionNodeHandle h1 = resourceBuilder.CreateBodyHandle(id1, blend);
    const SF::SFExpressionNodeHandle h2 = resourceBuilder.CreateBodyHandle(id2, blend);
    const SF::SFExpressionNodeHandle cavity = resourceBuilder.CreateEmptyBodyHandle(std::string(kCavityId), blend);
    wall = compositionBuilder.CreateCavityWithTwoSubdomain(cavity, outerFace, h1, inner, h2, blend);
  }
  builder.SetRoot(wall);
  std::string text;
  const HRESULT hr = builder.Build(text);
  oExpression = ZelUnicodeString(text);
  return hr;
}

// ---- loader

ZelCreateTPMSTopOper* ZelLoadZelCreateTPMS(ZelNoxStream& ioStream, void*, short iVersion) {
  // A version this loader does not know is refused before anything is read; the host
  // process goes on.
  ZEL_LOADER_REFUSE_UNKNOWN_VERSION(ZelCreateTPMSTopExt::kRecordVersion);
  using Uniform = ZelUniformPeriodicSurfaceTopExt;
  return Uniform::Load<ZelCreateTPMSTopOper>(ioStream, __func__, ZEL_FILE_STEM, iVersion, 3, 4,
                                             ZelCreateCreateTPMSTopOper,
                                             [](ZelCreateTPMSTopOper& ioOp, const Uniform::Record& iRecord) {
                                               ioOp.SetAffineTransformation(iRecord.affine ? 1 : 0);
                                               ioOp.SetAffineTransformationMatrix(iRecord.matrix);
                                             });
}
