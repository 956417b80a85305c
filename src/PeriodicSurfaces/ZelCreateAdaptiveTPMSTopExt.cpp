#include "ZelCreateAdaptiveTPMSTopExt.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "SFTypes.h"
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
#include "ZelNoxVersionDefinition.h"
#include "ZelObjectTypes.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPolyBody.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelResultBodyGuard.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTPMSExpressionBuilder.h"
#include "ZelTolerance.h"
#include "ZelTopOpInError.h"
#include "ZelTopOpIntError.h"
#include "ZelTopTools.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateAdaptiveTPMSTopExt)

namespace {
constexpr const char* kDumpSwitch = "BuildExplicitBodyFromImplicitExpressionDumpPath";
constexpr const char* kPeriodicityKey = "#SG.Periodicity";
constexpr const char* kThicknessKey = "#SG.Thickness";
constexpr const char* kThicknessSD2Key = "#SG.ThicknessSD2";

std::string sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch);

#include "ZelRunDiagnostics.h"
#include "ZelPeriodicSurfaceSupport.h"
using namespace ZelPeriodicSurfaceSupport;

// Open faces by address; a failure stores its error; an extraction must give a body; the
// dump line names the body by its file stem.
constexpr ZelPeriodicSurfaceTopExt::ExtractionRules kExtraction{false, true, true};

}  // namespace

// Names and console texts of one adaptive parameter's checks.
struct ZelCreateAdaptiveTPMSTopExt::Texts {
  const char* name;
  const char* nameForUnavailable;
  const char* directionNull;
  const char* interpolationNotSet;
  const char* interpolationUnavailable;
  const char* tooFewPoints;
  const char* tooFewPairs;
  const char* gridExpression;
};

void ZelCreateAdaptiveTPMSTopExt::ReloadSwitchesForTest() { sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch); }

ZelCreateAdaptiveTPMSTopExt::ZelCreateAdaptiveTPMSTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                         ZelBody* iInputBody)
    : ZelPeriodicSurfaceTopExt(iFactory, iTopData, iInputBody, ZEL_FILE_STEM, "AdaptiveTPMS ") {}

ZelCreateAdaptiveTPMSTopExt::~ZelCreateAdaptiveTPMSTopExt() = default;

const ZelString* ZelCreateAdaptiveTPMSTopExt::GetOperatorId() {
  return ZelCreateAdaptiveTPMSTopOperImpl::GetDefaultOperatorId();
}

// ---- parameters

#define ZEL_DEFINE_ADAPTIVE_PARAMETER_SETTERS(Name, Suffix, member)                                             \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##Mode##Suffix(ZelAdaptiveVariableParameterMode iMode) {             \
    member.mode = iMode;                                                                                         \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##Suffix(double iValue) { member.value = iValue; }                  \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##ReferencePoint##Suffix(const ZelMathPoint& iPoint) {              \
    member.referencePoint = iPoint;                                                                              \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##ReferenceDirection##Suffix(const ZelMathVector& iDirection) {     \
    member.referenceDirection = iDirection;                                                                      \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##ReferenceLeft##Suffix(const ZelMathVector& iLeft) {               \
    member.referenceLeft = iLeft;                                                                                \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##ReferenceUp##Suffix(const ZelMathVector& iUp) {                   \
    member.referenceUp = iUp;                                                                                    \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##InterpolationMode##Suffix(SF::InterpolationMode iMode) {          \
    member.interpolationMode = iMode;                                                                            \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##ByParametricValues##Suffix(const ZelRawColldouble& iValues) {     \
    member.parametricValues = iValues;                                                                           \
  }                                                                                                              \
  void ZelCreateAdaptiveTPMSTopExt::Set##Name##ByListOfPointsAndValues##Suffix(                                  \
      const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues) {                                  \
    member.points = iPoints;                                                                                     \
    member.values = iValues;                                                                                     \
  }

ZEL_DEFINE_ADAPTIVE_PARAMETER_SETTERS(Periodicity, , _periodicityP)
ZEL_DEFINE_ADAPTIVE_PARAMETER_SETTERS(Thickness, , _thicknessP)
ZEL_DEFINE_ADAPTIVE_PARAMETER_SETTERS(Thickness, ForSubDomain2, _thicknessSD2P)

void ZelCreateAdaptiveTPMSTopExt::SetAffineTransformation(unsigned char iOn) {
  _affineTransformation = iOn;
}
void ZelCreateAdaptiveTPMSTopExt::SetAffineTransformationMatrix(const ZelMathTransformation& iMatrix) {
  _affineTransformationMatrix = iMatrix;
}
void ZelCreateAdaptiveTPMSTopExt::SetPatternLength(double iLength) {
  _periodicityP.value = 2.0 * ZelPI / iLength;
}
void ZelCreateAdaptiveTPMSTopExt::SetPatternLengthByListOfPointsAndValues(const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iLengths) {
  _periodicityP.points = iPoints;
  _periodicityP.values = ZelRawColldouble();
  for (int i = 1; i <= iLengths.Size(); ++i) _periodicityP.values.Append(2.0 * ZelPI / iLengths[i]);
}
// ---- checks

void ZelCreateAdaptiveTPMSTopExt::MakeParameterNotDefinedError(const ZelUnicodeString& iParameter,
                                                               const ZelUnicodeString& iState,
                                                               const ZelUnicodeString& iField) {
  auto* error = NewError<ZelTopOpInError>("QxSFInAdaptiveTPMSParameterNotDefined_ERR_9326");
  error->SetNLSDiagnosticParams({iParameter, iState, iField});
  error->SetNLSAdviceParams({iParameter, iField});
  SetPendingError(error);
}

void ZelCreateAdaptiveTPMSTopExt::MakeParameterNotDefinedError(const ZelUnicodeString& iParameter,
                                                               const ZelUnicodeString& iState, int iCount) {
  auto* error = NewError<ZelTopOpInError>("QxSFInAdaptiveTPMSParameterNotDefined_ERR_9326");
  error->SetNLSDiagnosticParams({iParameter, iState, ZelUnicodeString(Text(iCount))});
  error->SetNLSAdviceParams({iParameter});
  SetPendingError(error);
}

int ZelCreateAdaptiveTPMSTopExt::ValidateVariable(Parameter& ioParameter, const Texts& iTexts,
                                                  const ZelTolerance& iTolerance,
                                                  std::shared_ptr<ZelQxScalarGrid::Grid>& oGrid) {
  auto stop = [&](const char* iLine, const ZelUnicodeString& iName, const char* iField) {
    ZEL_RUN_ERROR(iLine);
    MakeParameterNotDefinedError(iName, "Variable", iField);
    return 1;
  };
  auto stopCount = [&](const char* iLine, int iCount) {
    ZEL_RUN_ERROR(iLine);
    MakeParameterNotDefinedError(iTexts.name, "Variable", iCount);
    return 1;
  };
  const ZelMathVector& d = ioParameter.referenceDirection;
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < iTolerance.EpsgForLengthTest())
    return stop(iTexts.directionNull, iTexts.name, "Reference Direction");
  if (ioParameter.interpolationMode == SF::InterpolationNotSet)
    return stop(iTexts.interpolationNotSet, iTexts.name, "Interpolation Mode");
  if (ioParameter.interpolationMode < SF::InterpolationLinear || ioParameter.interpolationMode > SF::InterpolationStep)
    return stop(iTexts.interpolationUnavailable, iTexts.nameForUnavailable, "Interpolation Mode");

  const int points = ioParameter.points.Size();
  // A record of an older version carries the samples only in their parametric form:
  // without points a complete list of pairs is taken as it stands.
  const int given = ioParameter.parametricValues.Size();
  const bool keepParametric = points == 0 && given >= 4 && given % 2 == 0;
  if (!keepParametric) {
    // Every point needs its value; a shorter value list is refused, not read past.
    const int complete = std::min(points, ioParameter.values.Size());
    if (points < 2 || complete < points) return stopCount(iTexts.tooFewPoints, complete);
    // The list is always rebuilt from scratch, whatever it held.
    ioParameter.parametricValues = ZelRawColldouble();
    const ZelMathPoint& o = ioParameter.referencePoint;
    for (int i = 1; i <= points; ++i) {
      const ZelMathPoint& p = ioParameter.points[i];
      ioParameter.parametricValues.Append((p.x - o.x) * d.x + (p.y - o.y) * d.y + (p.z - o.z) * d.z);
      ioParameter.parametricValues.Append(ioParameter.values[i]);
    }
  }
  const int values = ioParameter.parametricValues.Size();
  if (values < 4) return stopCount(iTexts.tooFewPairs, values / 2);
  // Positions must be finite and values numbers (an infinite value is clamped later).
  for (int i = 1; i + 1 <= values; i += 2) {
    const double t = ioParameter.parametricValues[i], v = ioParameter.parametricValues[i + 1];
    HRESULT hr = CheckIfParameterIsInRange(iTexts.name, -DBL_MAX, DBL_MAX, t);
    if (hr >= 0)
      hr = CheckIfParameterIsInRange(iTexts.name, -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::infinity(), v);
    ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  }

  oGrid = std::make_shared<ZelQxScalarGrid::Grid>();
  if (!oGrid.get()) {
    ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, __LINE__, iTexts.gridExpression);
    return 1;
  }
  for (int i = 1; i <= values; ++i) oGrid->_values.push_back(ioParameter.parametricValues[i]);
  return 0;
}

// ---- inputs, record, dump

short ZelCreateAdaptiveTPMSTopExt::RecordVersion() {
  ZelNoxVersionDefinition::InitOnce();
  const bool newest = ZelNoxVersion2025Fall() != nullptr &&
                      ZelNoxVersionDefinition::GetCurrent()->GetLevel() >= ZelNoxVersionLevel2025Fall;
  return newest ? kNewestRecordVersion : 1;
}

ZelExtNoxReplay* ZelCreateAdaptiveTPMSTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, RecordVersion());
}

namespace {
void WriteParameter(ZelNoxStream& ioStream, const std::string& iPrefix, const std::string& iSuffix,
                    const ZelCreateAdaptiveTPMSTopExt::Parameter& iP) {
  auto key = [&](const char* iField) { return iPrefix + iField + iSuffix; };
  ioStream.WriteULong(key("Mode").c_str(), static_cast<uint32_t>(iP.mode));
  ioStream.WriteDouble(key("").c_str(), iP.value);
  ioStream.WritePoint(key("ReferenceOrigin").c_str(), iP.referencePoint);
  ioStream.WriteVector(key("ReferenceDirection").c_str(), iP.referenceDirection);
  ioStream.WriteVector(key("ReferenceLeft").c_str(), iP.referenceLeft);
  ioStream.WriteVector(key("ReferenceUp").c_str(), iP.referenceUp);
  ioStream.WriteULong(key("InterpolationMode").c_str(), static_cast<uint32_t>(iP.interpolationMode));
  ioStream.WriteULong(key("ScalarGridCount").c_str(), static_cast<uint32_t>(iP.parametricValues.Size()));
  for (int i = 1; i <= iP.parametricValues.Size(); ++i)
    ioStream.WriteDouble((iPrefix + "SG" + iSuffix + Text(i)).c_str(), iP.parametricValues[i]);
}

void WriteSamples(ZelNoxStream& ioStream, const std::string& iPrefix,
                  const ZelCreateAdaptiveTPMSTopExt::Parameter& iP) {
  ioStream.WriteULong((iPrefix + "PointsCount").c_str(), static_cast<uint32_t>(iP.points.Size()));
  for (int i = 1; i <= iP.points.Size(); ++i) ioStream.WritePoint((iPrefix + "Point" + Text(i)).c_str(), iP.points[i]);
  ioStream.WriteULong((iPrefix + "ValuesCount").c_str(), static_cast<uint32_t>(iP.values.Size()));
  for (int i = 1; i <= iP.values.Size(); ++i) ioStream.WriteDouble((iPrefix + "Value" + Text(i)).c_str(), iP.values[i]);
}
}  // namespace

void ZelCreateAdaptiveTPMSTopExt::WriteInputExt(ZelNoxStream& ioStream) { WriteRecord(ioStream, RecordVersion()); }

void ZelCreateAdaptiveTPMSTopExt::WriteRecord(ZelNoxStream& ioStream, short iVersion) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  ioStream.WriteULong("TPMSType", static_cast<uint32_t>(_tpmsType));
  WriteArgs(ioStream);
  WriteParameter(ioStream, "Periodicity", "", _periodicityP);
  WriteParameter(ioStream, "Thickness", "", _thicknessP);
  if (iVersion >= 2) WriteParameter(ioStream, "Thickness", "ForSubDomain2", _thicknessSD2P);
  WriteOpenFaceCounts(ioStream);
  WriteAffine(ioStream, _affineTransformation, _affineTransformationMatrix);
  if (iVersion >= 3) {
    // Without these a replayed run falls back to limits mode 1 and, in variable mode,
    // loses its sample points.
    ioStream.WriteLong("LimitsMode", _limitsMode);
    WriteSamples(ioStream, "Periodicity", _periodicityP);
    WriteSamples(ioStream, "Thickness", _thicknessP);
    WriteSamples(ioStream, "ThicknessForSubDomain2", _thicknessSD2P);
  }
}

void ZelCreateAdaptiveTPMSTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateAdaptiveTPMS", "ZelCreateAdaptiveTPMSTopExt::Dump");
  DumpInputs(ioOut);
  DumpArgs(ioOut);
  auto parameter = [&](const std::string& iPrefix, const std::string& iSuffix, const Parameter& iP) {
    ioOut << "  " << iPrefix << "Mode" << iSuffix << "    = " << noxsetw(6) << static_cast<int>(iP.mode) << "\n";
    ioOut << "  " << iPrefix << iSuffix << "    = " << noxsetw(6) << iP.value << "\n";
    ioOut << "  " << iPrefix << "ReferenceOrigin" << iSuffix << " = " << noxsetw(6) << iP.referencePoint << "\n";
    ioOut << "  " << iPrefix << "ReferenceDirection" << iSuffix << " = " << noxsetw(6) << iP.referenceDirection
          << "\n";
    ioOut << "  " << iPrefix << "ReferenceLeft" << iSuffix << " = " << noxsetw(6) << iP.referenceLeft << "\n";
    ioOut << "  " << iPrefix << "ReferenceUp" << iSuffix << " = " << noxsetw(6) << iP.referenceUp << "\n";
    ioOut << "  " << iPrefix << "InterpolationMode" << iSuffix << "    = " << noxsetw(6)
          << static_cast<int>(iP.interpolationMode) << "\n";
    ioOut << "  " << iPrefix << "SGCount" << iSuffix << " = " << iP.parametricValues.Size() << "\n";
    for (int i = 1; i <= iP.parametricValues.Size(); ++i)
      ioOut << iPrefix << "SG" << iSuffix << Text(i) << " = " << iP.parametricValues[i] << "\n";
  };
  parameter("Periodicity", "", _periodicityP);
  parameter("Thickness", "", _thicknessP);
  if (RecordVersion() >= 2) parameter("Thickness", "ForSubDomain2", _thicknessSD2P);
  DumpOpenFaces(ioOut);
  DumpAffine(ioOut, _affineTransformation, _affineTransformationMatrix);
}

// ---- run

namespace {
const ZelCreateAdaptiveTPMSTopExt::Texts* TextsOf(int iWhich);
}

int ZelCreateAdaptiveTPMSTopExt::BuildExpression(const SF::SFSWContext& iContext, ZelBody* iSubDomain1,
                                                 ZelBody* iSubDomain2, double iPMin, double iPMax, double iTMin,
                                                 double iTMax, std::string& oExpression) {
  ZelImplicitExpressionBuilder b(iContext);
  ZelTPMSExpressionBuilder t(b);
  ZelImplicitResourceExpressionBuilder r(b);
  ZelImplicitCompositionExpressionBuilder c(b);

  auto varying = [&](const char* iName, const Parameter& iP, const char* iKey) {
    const SF::SFExpressionNodeHandle grid = b.GetRef(iKey, nullptr);
    return b.CreateVaryingParameter(iName, iP.interpolationMode, iP.referencePoint, iP.referenceDirection,
                                    iP.referenceLeft, iP.referenceUp, grid);
  };

  SF::SFExpressionNodeHandle periodicity;
  if (_periodicityP.mode == ZelAdaptiveVariableParameterModeUniform) {
    periodicity = b.CreateParameter("periodicityParam", _periodicityP.value);
  } else if (_periodicityP.mode == ZelAdaptiveVariableParameterModeVariable) {
    periodicity = c.CreateBounded(varying("periodicityParam", _periodicityP, kPeriodicityKey), iPMin, iPMax);
  } else {
    ZEL_RUN_ERROR("Periodicity Mode has not been defined!");
    return 1;
  }
  SF::SFExpressionNodeHandle pattern = t.BuildNodeHandle(_tpmsType, periodicity);
  if (_affineTransformation) {
    double coefficients[16] = {};
    _affineTransformationMatrix.GetCoefficients(coefficients, 16);
    pattern = b.CreateAffineTransform(coefficients, 16, pattern);
  }
  const std::string key1 = ResourceId(iSubDomain1), key2 = ResourceId(iSubDomain2);
  double length = 0.0;
  SF::PolyBodyHelpers::GetCharacteristicLength(_volume->GetBoundingBox(), length);
  const double w = 0.05 * length;

  auto thicknessUndefined = [&]() {
    ZEL_RUN_ERROR("Thickness Mode has not been defined!");
    ZEL_RUN_FAILED(E_FAIL);
    return 1;
  };
  const bool uniform = _thicknessP.mode == ZelAdaptiveVariableParameterModeUniform;
  const bool variable = _thicknessP.mode == ZelAdaptiveVariableParameterModeVariable;
  SF::SFExpressionNodeHandle root;
  if (iSubDomain1 && iSubDomain2) {
    SF::SFExpressionNodeHandle a, bSide, minusOne;
    if (uniform) {
      const double t2 = _thicknessSD2P.mode == ZelAdaptiveVariableParameterModeUniform ? _thicknessSD2P.value
                                                                                       : _thicknessP.value;
      a = b.CreateOffset(0.5 * _thicknessP.value, pattern);
      bSide = b.CreateOffset(-0.5 * t2, pattern);
      minusOne = b.CreateScalar(-1.0);
    } else if (variable) {
      const SF::SFExpressionNodeHandle t1 = c.CreateBounded(varying("thicknessParam", _thicknessP, kThicknessKey), iTMin, iTMax);
      const SF::SFExpressionNodeHandle t2 =
          _thicknessSD2P.mode == ZelAdaptiveVariableParameterModeVariable
              ? c.CreateBounded(varying("thicknessSD2Param", _thicknessSD2P, kThicknessSD2Key), iTMin, iTMax)
              : t1;
      const SF::SFExpressionNodeHandle half = b.CreateScalar(0.5);
      const SF::SFExpressionNodeHandle minusHalf = b.CreateScalar(-0.5);
      minusOne = b.CreateScalar(-1.0);
      a = b.CreateVaryingOffset(pattern, b.CreateMult(half, t1));
      bSide = b.CreateVaryingOffset(pattern, b.CreateMult(minusHalf, t2));
    } else {
      return thicknessUndefined();
    }
    const SF::SFExpressionNodeHandle negated = b.CreateMult(minusOne, bSide);
    const SF::SFExpressionNodeHandle h1 = r.CreateBodyHandle(key1, w);
    const SF::SFExpressionNodeHandle h2 = r.CreateBodyHandle(key2, w);
    const SF::SFExpressionNodeHandle cavity = r.CreateEmptyBodyHandle(std::string("#BPH.") + "Cavity", w);
    root = c.CreateCavityWithTwoSubdomain(cavity, a, h1, negated, h2, w);
  } else if (iSubDomain1 || iSubDomain2) {
    ZEL_RUN_ERROR("Trying to create Heat Exchanger model with only one subdomain defined!");
    ZEL_RUN_FAILED(E_FAIL);
    return 1;
  } else if (uniform || variable) {
    // The one-domain wall is a sheet of total thickness t around the surface: the
    // offset of |f| by t / 2.
    const SF::SFExpressionNodeHandle sheet = b.CreateABS(pattern);
    if (uniform) {
      root = b.CreateOffset(0.5 * _thicknessP.value, sheet);
    } else {
      const SF::SFExpressionNodeHandle t1 = c.CreateBounded(varying("thicknessParam", _thicknessP, kThicknessKey), iTMin, iTMax);
      root = b.CreateVaryingOffset(sheet, b.CreateMult(b.CreateScalar(0.5), t1));
    }
  } else {
    return thicknessUndefined();
  }
  b.SetRoot(root);
  const HRESULT hr = b.Build(oExpression);
  ZelNoxOutput::GetQrt() << "AdaptiveTPMSTopOper Expression : " << ZelUnicodeString(oExpression) << "\n";
  ZEL_RUN_RETURN_IF_FAILED(hr, 1);
  return 0;
}

int ZelCreateAdaptiveTPMSTopExt::RunOperator() {
  // The limits, once the result body is there; the ranges and grids of the checks go to
  // the surface.
  Ranges ranges;
  Grids grids;
  auto check = [&](const RunFrame& iFrame) {
    const ZelTolerance& tolerance = iFrame.factory->GetTolerance();
    ZelCreateTPMSLimits limits(*_inputBody, MakeContext());
    ZEL_RUN_STEP(CheckPattern(limits));
    ZEL_RUN_STEP(CheckThickness(limits, tolerance, ranges, grids));
    ZEL_RUN_STEP(CheckPeriodicity(limits, tolerance, ranges, grids));
    return CheckOpenFaces();
  };
  return RunPeriodicSurface({kExtraction, sDumpPath, check, nullptr,
                             [&](const RunFrame&, const SubDomains& iSubDomains, SurfaceTarget& ioTarget) {
                               return CreateSurface(iSubDomains, ranges, grids, ioTarget);
                             }});
}

int ZelCreateAdaptiveTPMSTopExt::CheckPattern(ZelCreateTPMSLimits& ioLimits) {
  if (!_volume) {
    ZEL_RUN_NULL(_volume);
    SetPendingError(NewError<ZelTopOpInError>("QxSFInCavityVolumeNotDefined_ERR_9322"));
    return 1;
  }
  ioLimits.SetVolume(_volume);
  if (_tpmsType == ZelTPMSTypeGyroidDefault)
    ZelDiag::Info("RunOperator", ZEL_FILE_STEM, __LINE__, "TPMS Type has not been specified.");
  if (!ioLimits.IsSupportedTPMSType(_tpmsType)) {
    ZEL_RUN_ERROR("TPMS Type has not been specified or is not available yet.");
    SetPendingError(NewError<ZelTopOpInError>("QxSFInTPMSPatternNotSupported_ERR_9320"));
    return 1;
  }
  ioLimits.SetTPMSType(_tpmsType);
  return 0;
}

int ZelCreateAdaptiveTPMSTopExt::CheckThickness(ZelCreateTPMSLimits& ioLimits, const ZelTolerance& iTolerance,
                                                Ranges& ioRanges, Grids& ioGrids) {
  ZEL_RUN_RETURN_IF_FAILED(ioLimits.GetThicknessLimits(ioRanges.tMin, ioRanges.tMax), 1);
  ZEL_RUN_STEP(CheckByMode(
      _thicknessP.mode, "Thickness",
      [&] {
        HRESULT hr = CheckIfParameterIsInRange("Thickness", ioRanges.tMin, ioRanges.tMax, _thicknessP.value);
        if (hr >= 0 && _thicknessSD2P.mode == ZelAdaptiveVariableParameterModeUniform)
          hr = CheckIfParameterIsInRange("ThicknessSD2", ioRanges.tMin, ioRanges.tMax, _thicknessSD2P.value);
        return hr;
      },
      [&] {
        ZEL_RUN_STEP(ValidateVariable(_thicknessP, *TextsOf(0), iTolerance, ioGrids.thickness));
        if (_thicknessSD2P.mode == ZelAdaptiveVariableParameterModeVariable)
          ZEL_RUN_STEP(ValidateVariable(_thicknessSD2P, *TextsOf(1), iTolerance, ioGrids.thicknessSD2));
        return 0;
      }));
  if (_thicknessP.value == 0.0) _thicknessP.value = ioRanges.tMin;
  if (!(_thicknessP.value != 0.0)) {
    ZEL_RUN_NOT_SATISFIED(_thickness != 0.0);
    return E_FAIL;
  }
  ioLimits.SetThickness(_thicknessP.value);
  return 0;
}

int ZelCreateAdaptiveTPMSTopExt::CheckPeriodicity(ZelCreateTPMSLimits& ioLimits, const ZelTolerance& iTolerance,
                                                  Ranges& ioRanges, Grids& ioGrids) {
  ZEL_RUN_RETURN_IF_FAILED(ioLimits.GetPeriodicityLimits(ioRanges.pMin, ioRanges.pMax), 1);
  return CheckByMode(
      _periodicityP.mode, "Periodicity",
      [&] {
        // The largest periodicity gives the smallest cell.
        return CheckIfParameterIsInRange("Cell Size", 2.0 * ZelPI / ioRanges.pMax, 2.0 * ZelPI / ioRanges.pMin,
                                         2.0 * ZelPI / _periodicityP.value);
      },
      [&] { return ValidateVariable(_periodicityP, *TextsOf(2), iTolerance, ioGrids.periodicity); });
}

int ZelCreateAdaptiveTPMSTopExt::CheckByMode(ZelAdaptiveVariableParameterMode iMode, const char* iName,
                                             const std::function<HRESULT()>& iUniform,
                                             const std::function<int()>& iVariable) {
  switch (iMode) {
    case ZelAdaptiveVariableParameterModeUndefined:
      ZEL_RUN_ERROR(std::string("TPMS ") + iName + " spatial variation has not been setted.");
      MakeParameterNotDefinedError(iName, "Undefined", "Spatial variation Mode");
      return 1;
    case ZelAdaptiveVariableParameterModeUniform:
      if (const HRESULT hr = iUniform(); hr != 0) {
        ZEL_RUN_FAILED(hr);
        return 1;
      }
      return 0;
    case ZelAdaptiveVariableParameterModeVariable:
      return iVariable();
    default:
      return 0;
  }
}

int ZelCreateAdaptiveTPMSTopExt::CheckOpenFaces() {
  if (OpenFaceListsMatch()) return 0;
  ZEL_RUN_ERROR("One of the input lists containing open faces is empty.");
  SetPendingError(NewError<ZelTopOpInError>("QxSFInEmptySetOfOpenFaces_ERR_9323"));
  return 1;
}

int ZelCreateAdaptiveTPMSTopExt::CreateSurface(const SubDomains& iSubDomains, const Ranges& iRanges,
                                               const Grids& iGrids, SurfaceTarget& ioTarget) {
  std::string expression;
  ZEL_RUN_STEP(BuildExpression(MakeContext(), iSubDomains.body[0], iSubDomains.body[1], iRanges.pMin, iRanges.pMax,
                               iRanges.tMin, iRanges.tMax, expression));
  const auto implicitSurface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      ioTarget.factory->CreateImplicitSurface(_volume, ZelUnicodeString(expression), 0.0));
  ZEL_RUN_RETURN_IF_NULL(implicitSurface, 1);
  auto record = [&](const char* iKey, const std::shared_ptr<ZelQxScalarGrid::Grid>& iGrid) {
    if (!iGrid) return S_OK;
    const auto resource = nox::SharedPtr<ZelQxScalarGrid>::Adopt(new (std::nothrow) ZelQxScalarGrid(iGrid));
    if (!resource) return E_OUTOFMEMORY;
    return implicitSurface->AddResource(ZelUnicodeString(iKey), static_cast<ZelImplicitResource*>(resource.get()));
  };
  for (const auto& [key, grid] : {std::pair{kPeriodicityKey, iGrids.periodicity},
                                  std::pair{kThicknessKey, iGrids.thickness},
                                  std::pair{kThicknessSD2Key, iGrids.thicknessSD2}})
    ZEL_RUN_RETURN_IF_FAILED(record(key, grid), 1);
  ZEL_RUN_STEP(AddSubDomainDependencies(*implicitSurface, iSubDomains));
  return AttachSurface(ioTarget, *implicitSurface);
}

namespace {
const ZelCreateAdaptiveTPMSTopExt::Texts kTexts[3] = {
    {"Thickness", "Thickness ",
     "TPMS thickness was set to Variable but reference direction is (almost) null which has no sense.",
     "TPMS thickness was set to Variable but InterpolationMode was not set.",
     "Setted TPMS Thickness InterpolationMode is currently unavailable.",
     "TPMS Thickness was set to Variable but field defining its behaviour has not been defined or has less than 2 points.",
     "TPMS Thickness was set to Variable but field defining its behaviour has less than 2 points.",
     "thicknessSGPtr.get()"},
    {"Thickness for SubDomain2", "Thickness for SubDomain2",
     "TPMS thickness for SubDomain2 was set to Variable but reference direction is (almost) null which has no sense.",
     "TPMS thickness was for SubDomain2 set to Variable but InterpolationMode was not set.",
     "Setted TPMS Thickness for SubDomain2 InterpolationMode is currently unavailable.",
     "TPMS Thickness for SubDomain2 was set to Variable but field defining its behaviour has not been defined or has less than 2 points.",
     "TPMS Thickness for SubDomain2 was set to Variable but field defining its behaviour has less than 2 points.",
     "thicknessSGPtr.get()"},
    {"Periodicity", "Periodicity ",
     "TPMS Periodicity was set to Variable but reference direction is (almost) null which has no sense.",
     "TPMS Periodicity was set to Variable but InterpolationMode was not set.",
     "Setted TPMS Periodicity InterpolationMode is currently unavailable.",
     "TPMS Periodicity was set to Variable but field defining its behaviour has not been defined or has less than 2 points.",
     "TPMS Periodicity was set to Variable but field defining its behaviour has less than 2 points.",
     "periodicitySGPtr.get()"}};
const ZelCreateAdaptiveTPMSTopExt::Texts* TextsOf(int iWhich) { return &kTexts[iWhich]; }
}  // namespace

// ---- loader

namespace {
constexpr const char* kLoader = "ZelLoadZelCreateAdaptiveTPMS";

bool Failed(const std::string& iLabel) {
  ZelDiag::Error(kLoader, ZEL_FILE_STEM, __LINE__, "cannot read \"" + iLabel + "\"");
  return false;
}

bool ReadUInt32(ZelNoxStream& ioStream, const std::string& iLabel, uint32_t& oValue) {
  uint64_t value = 0;
  if (!ioStream.ReadULong(iLabel.c_str(), value) || value > UINT32_MAX) return Failed(iLabel);
  oValue = static_cast<uint32_t>(value);
  return true;
}

// A count of items that each take at least iBytes of what remains of the record.
bool ReadCount(ZelNoxStream& ioStream, const std::string& iLabel, size_t iBytes, int& oCount) {
  size_t count = 0;
  if (!ioStream.ReadCount(iLabel.c_str(), iBytes, count) || count > static_cast<size_t>(INT32_MAX))
    return Failed(iLabel);
  oCount = static_cast<int>(count);
  return true;
}

bool ReadParameter(ZelNoxStream& ioStream, const std::string& iPrefix, const std::string& iSuffix,
                   ZelCreateAdaptiveTPMSTopExt::Parameter& oP) {
  auto key = [&](const char* iField) { return iPrefix + iField + iSuffix; };
  uint32_t mode = 0, interpolation = 0;
  int count = 0;
  if (!ReadUInt32(ioStream, key("Mode"), mode)) return false;
  if (!ioStream.ReadDouble(key("").c_str(), oP.value)) return Failed(key(""));
  if (!ioStream.ReadPoint(key("ReferenceOrigin").c_str(), oP.referencePoint)) return Failed(key("ReferenceOrigin"));
  for (auto [field, vector] : {std::pair{"ReferenceDirection", &oP.referenceDirection},
                               std::pair{"ReferenceLeft", &oP.referenceLeft}, std::pair{"ReferenceUp", &oP.referenceUp}})
    if (!ioStream.ReadVector(key(field).c_str(), *vector)) return Failed(key(field));
  if (!ReadUInt32(ioStream, key("InterpolationMode"), interpolation)) return false;
  if (!ReadCount(ioStream, key("ScalarGridCount"), 8, count)) return false;
  for (int i = 1; i <= count; ++i) {
    const std::string k = iPrefix + "SG" + iSuffix + Text(i);
    double v = 0.0;
    if (!ioStream.ReadDouble(k.c_str(), v)) return Failed(k);
    oP.parametricValues.Append(v);
  }
  // Modes outside their enumerations are damaged records.
  if (mode > ZelAdaptiveVariableParameterModeVariable) {
    ZEL_DIAG_NOT_SATISFIED(mode <= ZelAdaptiveVariableParameterModeVariable);
    return false;
  }
  if (interpolation > 3) {
    ZEL_DIAG_NOT_SATISFIED(interpolation <= 3);
    return false;
  }
  oP.mode = static_cast<ZelAdaptiveVariableParameterMode>(static_cast<int32_t>(mode));
  oP.interpolationMode = static_cast<SF::InterpolationMode>(static_cast<int32_t>(interpolation));
  return true;
}

bool ReadSamples(ZelNoxStream& ioStream, const std::string& iPrefix, ZelCreateAdaptiveTPMSTopExt::Parameter& oP) {
  int count = 0;
  if (!ReadCount(ioStream, iPrefix + "PointsCount", 24, count)) return false;
  for (int i = 1; i <= count; ++i) {
    const std::string k = iPrefix + "Point" + Text(i);
    ZelMathPoint p;
    if (!ioStream.ReadPoint(k.c_str(), p)) return Failed(k);
    oP.points.Append(p);
  }
  if (!ReadCount(ioStream, iPrefix + "ValuesCount", 8, count)) return false;
  for (int i = 1; i <= count; ++i) {
    const std::string k = iPrefix + "Value" + Text(i);
    double v = 0.0;
    if (!ioStream.ReadDouble(k.c_str(), v)) return Failed(k);
    oP.values.Append(v);
  }
  return true;
}

void ApplyParameter(const ZelCreateAdaptiveTPMSTopExt::Parameter& iP, bool iSubDomain2,
                    ZelCreateAdaptiveTPMSTopOper& ioOp) {
  if (iSubDomain2) {
    ioOp.SetThicknessModeForSubDomain2(iP.mode);
    ioOp.SetThicknessForSubDomain2(iP.value);
    ioOp.SetThicknessReferencePointForSubDomain2(iP.referencePoint);
    ioOp.SetThicknessReferenceDirectionForSubDomain2(iP.referenceDirection);
    ioOp.SetThicknessReferenceLeftForSubDomain2(iP.referenceLeft);
    ioOp.SetThicknessReferenceUpForSubDomain2(iP.referenceUp);
    ioOp.SetThicknessInterpolationModeForSubDomain2(iP.interpolationMode);
    ioOp.SetThicknessByParametricValuesForSubDomain2(iP.parametricValues);
  } else {
    ioOp.SetThicknessMode(iP.mode);
    ioOp.SetThickness(iP.value);
    ioOp.SetThicknessReferencePoint(iP.referencePoint);
    ioOp.SetThicknessReferenceDirection(iP.referenceDirection);
    ioOp.SetThicknessReferenceLeft(iP.referenceLeft);
    ioOp.SetThicknessReferenceUp(iP.referenceUp);
    ioOp.SetThicknessInterpolationMode(iP.interpolationMode);
    ioOp.SetThicknessByParametricValues(iP.parametricValues);
  }
}
}  // namespace

ZelCreateAdaptiveTPMSTopOper* ZelLoadZelCreateAdaptiveTPMS(ZelNoxStream& ioStream, void*, short iVersion) {
  // A version this loader does not know is refused before anything is read; the host
  // process goes on.
  ZEL_LOADER_REFUSE_UNKNOWN_VERSION(ZelCreateAdaptiveTPMSTopExt::kNewestRecordVersion);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(kLoader) < 0) return nullptr;
  size_t position = 0;
  short header = 0;
  if (!ZelImplicitRecordLoad::OpenHeader(ioStream, position, header, kLoader, ZEL_FILE_STEM)) return nullptr;
  uint32_t type = 0, count1 = 0, count2 = 0;
  int argCount = 0;
  std::vector<double> args;
  ZelCreateAdaptiveTPMSTopExt::Parameter periodicity, thickness, thicknessSD2;
  bool affine = false;
  ZelMathTransformation matrix;
  int64_t limitsMode = 1;
  if (!ReadUInt32(ioStream, "TPMSType", type) || !ReadCount(ioStream, "ArgumentsCount", 8, argCount)) return nullptr;
  for (int i = 1; i <= argCount; ++i) {
    const std::string k = "arg" + Text(i);
    double v = 0.0;
    if (!ioStream.ReadDouble(k.c_str(), v)) return Failed(k), nullptr;
    args.push_back(v);
  }
  if (!ReadParameter(ioStream, "Periodicity", "", periodicity) || !ReadParameter(ioStream, "Thickness", "", thickness))
    return nullptr;
  if (iVersion >= 2 && !ReadParameter(ioStream, "Thickness", "ForSubDomain2", thicknessSD2)) return nullptr;
  if (!ReadUInt32(ioStream, "SubDomain1OpenFacesCount", count1) ||
      !ReadUInt32(ioStream, "SubDomain2OpenFacesCount", count2))
    return nullptr;
  if (!ioStream.ReadBoolean("AffineTransformation", affine)) return Failed("AffineTransformation"), nullptr;
  if (!ioStream.ReadTransformation("AffineTransformationMatrix", matrix))
    return Failed("AffineTransformationMatrix"), nullptr;
  if (iVersion >= 3) {
    if (!ioStream.ReadLong("LimitsMode", limitsMode) || limitsMode < INT32_MIN || limitsMode > INT32_MAX)
      return Failed("LimitsMode"), nullptr;
    if (!ReadSamples(ioStream, "Periodicity", periodicity) || !ReadSamples(ioStream, "Thickness", thickness) ||
        !ReadSamples(ioStream, "ThicknessForSubDomain2", thicknessSD2))
      return nullptr;
  }
  if (ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.CloseReadStreamHeader(position, header) >= 0);
    return nullptr;
  }

  const ZelListPtrZelINoxObject& objects = load.inputObjects;
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, nullptr);
  ZelVolume* volume = objects.Size() > 0 && objects[1] && objects[1]->IsATypeOf(ZelVolumeType)
                          ? static_cast<ZelVolume*>(objects[1])
                          : nullptr;
  ZEL_DIAG_RETURN_IF_NULL(volume, nullptr);
  ZelListPtrZelFace faces1, faces2;
  if (static_cast<uint64_t>(objects.Size()) == 1u + static_cast<uint64_t>(count1) + count2) {
    auto collect = [&](int iFirst, int iLast, ZelListPtrZelFace& oFaces) {
      for (int i = iFirst; i <= iLast; ++i)
        if (objects[i] && objects[i]->IsATypeOf(ZelFaceType)) oFaces.Append(static_cast<ZelFace*>(objects[i]));
    };
    collect(2, static_cast<int>(count1) + 1, faces1);
    collect(static_cast<int>(count1) + 2, static_cast<int>(count1 + count2) + 1, faces2);
  }

  ZelCreateAdaptiveTPMSTopOper* op = ZelCreateCreateAdaptiveTPMSTopOper(load.factory, &load.topData, inputBody);
  if (!op) return nullptr;
  op->SetVolume(volume);
  op->SetTPMSType(static_cast<ZelTPMSType>(static_cast<int32_t>(type)));
  for (int i = 1; i <= argCount; ++i) op->SetArg(i, args[static_cast<size_t>(i - 1)]);
  op->SetPeriodicityMode(periodicity.mode);
  op->SetPeriodicity(periodicity.value);
  op->SetPeriodicityReferencePoint(periodicity.referencePoint);
  op->SetPeriodicityReferenceDirection(periodicity.referenceDirection);
  op->SetPeriodicityReferenceLeft(periodicity.referenceLeft);
  op->SetPeriodicityReferenceUp(periodicity.referenceUp);
  op->SetPeriodicityInterpolationMode(periodicity.interpolationMode);
  op->SetPeriodicityByParametricValues(periodicity.parametricValues);
  ApplyParameter(thickness, false, *op);
  if (iVersion >= 2) ApplyParameter(thicknessSD2, true, *op);
  if (faces1.Size() > 0) op->SetSubDomain1OpenFaces(faces1);
  if (faces2.Size() > 0) op->SetSubDomain2OpenFaces(faces2);
  op->SetAffineTransformation(affine ? 1 : 0);
  op->SetAffineTransformationMatrix(matrix);
  if (iVersion >= 3) {
    op->SetLimitsMode(static_cast<int>(limitsMode));
    op->SetPeriodicityByListOfPointsAndValues(periodicity.points, periodicity.values);
    op->SetThicknessByListOfPointsAndValues(thickness.points, thickness.values);
    op->SetThicknessByListOfPointsAndValuesForSubDomain2(thicknessSD2.points, thicknessSD2.values);
  }
  load.Keep();
  return op;
}
