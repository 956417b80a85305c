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

}  // namespace

void ZelCreateTPMSTopExt::ReloadSwitchesForTest() { sDumpPath = ZelMathDebug::GetEnvText(kDumpSwitch); }

ZelCreateTPMSTopExt::ZelCreateTPMSTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody)
    : ZelImplicitOperTopExt(iFactory, iTopData),
      _inputBody(iInputBody),
      _volume(nullptr),
      _tpmsType(ZelTPMSTypeGyroidDefault),
      _periodicity(0.0),
      _limitsMode(1),
      _thickness(0.0),
      _cylindricalTransformation(0),
      _cylindricalPeriodicity(0.0),
      _affineTransformation(0) {}

ZelCreateTPMSTopExt::~ZelCreateTPMSTopExt() {
  _volume = nullptr;
  ZelImplicitOperTopExt::Clear();
}

const ZelString* ZelCreateTPMSTopExt::GetOperatorId() { return ZelCreateTPMSTopOperImpl::GetDefaultOperatorId(); }

// ---- parameters

void ZelCreateTPMSTopExt::SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
void ZelCreateTPMSTopExt::SetTPMSType(ZelTPMSType iType) { _tpmsType = iType; }
void ZelCreateTPMSTopExt::SetPeriodicity(double iPeriodicity) { _periodicity = iPeriodicity; }
void ZelCreateTPMSTopExt::SetArg(int iIndex, double iValue) {
  // A huge index would pad without bound; the limit calculator refuses the same.
  if (iIndex > ZelCreateTPMSLimits::kMaxArgCount) {
    ZEL_DIAG_NOT_SATISFIED(iIndex <= ZelCreateTPMSLimits::kMaxArgCount);
    return;
  }
  while (_args.Size() < iIndex - 1) _args.Append(0.0);
  _args.Append(iValue);
}
void ZelCreateTPMSTopExt::SetThickness(double iThickness) { _thickness = iThickness; }
void ZelCreateTPMSTopExt::SetSubDomain1OpenFaces(ZelListPtrZelFace& iFaces) { _subDomain1OpenFaces = iFaces; }
void ZelCreateTPMSTopExt::SetSubDomain2OpenFaces(ZelListPtrZelFace& iFaces) { _subDomain2OpenFaces = iFaces; }
void ZelCreateTPMSTopExt::SetCylindricalTransformation(unsigned char iOn) { _cylindricalTransformation = iOn; }
void ZelCreateTPMSTopExt::SetCylindricalTransformationAxisOrigin(const ZelMathPoint& iOrigin) {
  _cylindricalAxisOrigin = iOrigin;
}
void ZelCreateTPMSTopExt::SetCylindricalTransformationAxisOrientation(const ZelMathVector& iOrientation) {
  _cylindricalAxisOrientation = iOrientation;
}
void ZelCreateTPMSTopExt::SetCylindricalTransformationPeriodicity(double iPeriodicity) {
  _cylindricalPeriodicity = iPeriodicity;
}
void ZelCreateTPMSTopExt::SetAffineTransformation(unsigned char iOn) { _affineTransformation = iOn; }
void ZelCreateTPMSTopExt::SetAffineTransformationMatrix(const ZelMathTransformation& iMatrix) {
  _affineTransformationMatrix = iMatrix;
}
void ZelCreateTPMSTopExt::SetLimitsMode(int iMode) { _limitsMode = iMode; }
void ZelCreateTPMSTopExt::SetPatternLength(double iLength) { _periodicity = 2.0 * ZelPI / iLength; }
void ZelCreateTPMSTopExt::SetNbOfAngularRepetitions(int iCount) {
  _cylindricalPeriodicity = _periodicity / static_cast<double>(iCount);
}

// ---- limit queries

SF::SFSWContext ZelCreateTPMSTopExt::MakeContext() const {
  QxScalarFieldsContext context(GetNoxLevel(GetSoftwareConfiguration(), ""));
  context.SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  return context;
}

void ZelCreateTPMSTopExt::ConfigureLimits(ZelCreateTPMSLimits& ioLimits, bool iWithPeriodicity) const {
  ioLimits.SetVolume(_volume);
  ioLimits.SetTPMSType(_tpmsType);
  ioLimits.SetThickness(_thickness);
  if (iWithPeriodicity) ioLimits.SetPeriodicity(_periodicity);
}

HRESULT ZelCreateTPMSTopExt::GetPeriodicityLimits(double& oMin, double& oMax) {
  ZelCreateTPMSLimits limits(*_inputBody, MakeContext());
  ConfigureLimits(limits, false);
  const HRESULT hr = limits.GetPeriodicityLimits(oMin, oMax);
  if (hr < 0) ZEL_DIAG_FAILED(hr);
  return hr;
}

HRESULT ZelCreateTPMSTopExt::GetThicknessLimits(double& oMin, double& oMax) {
  ZelCreateTPMSLimits limits(*_inputBody, MakeContext());
  ConfigureLimits(limits, true);
  const HRESULT hr = limits.GetThicknessLimits(oMin, oMax);
  if (hr < 0) ZEL_DIAG_FAILED(hr);
  return hr;
}

bool ZelCreateTPMSTopExt::IsSupportedTPMSType(ZelTPMSType iType) {
  ZelCreateTPMSLimits limits(*_inputBody, MakeContext());
  ConfigureLimits(limits, true);
  return limits.IsSupportedTPMSType(iType);
}

HRESULT ZelCreateTPMSTopExt::ComputeAppropriateVoxelSize(double& oVoxelSize) {
  ZelCreateTPMSLimits limits(*_inputBody, MakeContext());
  ConfigureLimits(limits, true);
  SF::ZelQxSFDiscretizationAccuracyLevel effective = SF::ZelQxSFDiscretizationAccuracyLevel2;
  return limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevel2, oVoxelSize, effective);
}

HRESULT ZelCreateTPMSTopExt::CheckIfParameterIsInRange(const ZelUnicodeString& iName, double iMin, double iMax,
                                                       double iValue) {
  const ZelUnicodeString value(Text(iValue)), min(Text(iMin)), max(Text(iMax));
  // Written as negated comparisons so that a value (or bound) that is not a number is
  // out of range rather than passing both tests.
  const bool tooSmall = !(iValue >= iMin);
  const bool tooBig = !tooSmall && !(iValue <= iMax);
  if (!tooSmall && !tooBig) return S_OK;
  auto* error = NewError<ZelTopOpInError>("QxSFInParameterOutOfRange_ERR_9321");
  error->SetNLSRequestParams({value, iName});
  if (tooSmall)
    error->SetNLSDiagnosticParams({iName, value, "<", "Min", min});
  else
    error->SetNLSDiagnosticParams({iName, value, ">", "Max", max});
  error->SetNLSAdviceParams({iName});
  SetPendingError(error);
  ZEL_DIAG_ERROR("TPMS " + iName.str() +
                 (tooSmall ? " value is too small for explicit geometry generation."
                           : " value is too big for explicit geometry generation."));
  return E_FAIL;
}

// ---- inputs, record, dump

void ZelCreateTPMSTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  AddInputObject(_volume, 32);
  for (ZelFace* face : _subDomain1OpenFaces) AddInputObject(face, 32);
  for (ZelFace* face : _subDomain2OpenFaces) AddInputObject(face, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelCreateTPMSTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  oLevel = 1;
  oVersion = kRecordVersion;
  return new ZelImplicitTopOpFactory;
}

void ZelCreateTPMSTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  size_t position = 0;
  short header = 0;
  ioStream.OpenWriteStreamHeader(position, header, 1, "");
  ioStream.WriteULong("TPMSType", static_cast<uint32_t>(_tpmsType));
  ioStream.WriteDouble("Periodicity", _periodicity);
  ioStream.WriteDouble("Thickness", _thickness);
  ioStream.WriteULong("ArgumentsCount", static_cast<uint32_t>(_args.Size()));
  for (int i = 1; i <= _args.Size(); ++i) ioStream.WriteDouble(("arg" + Text(i)).c_str(), _args[i]);
  ioStream.WriteULong("SubDomain1OpenFacesCount", static_cast<uint32_t>(_subDomain1OpenFaces.Size()));
  ioStream.WriteULong("SubDomain2OpenFacesCount", static_cast<uint32_t>(_subDomain2OpenFaces.Size()));
  ioStream.WriteBoolean("CylindricalTransformation", _cylindricalTransformation != 0);
  ioStream.WriteDouble("CylindricalPeriodicity", _cylindricalPeriodicity);
  ioStream.WritePoint("CylindricalAxisOrigin", _cylindricalAxisOrigin);
  ioStream.WriteVector("CylindricalAxisOrientation", _cylindricalAxisOrientation);
  ioStream.WriteBoolean("AffineTransformation", _affineTransformation != 0);
  ioStream.WriteTransformation("AffineTransformationMatrix", _affineTransformationMatrix);
  // Without it a replayed run would silently fall back to the default mode.
  ioStream.WriteLong("LimitsMode", _limitsMode);
  ioStream.CloseWriteStreamHeader(position, header);
}

void ZelCreateTPMSTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateTPMS", "ZelCreateTPMSTopExt::Dump");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Volume = " << noxsetw(6) << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  ZelTPMSType    = " << noxsetw(6) << static_cast<int>(_tpmsType) << "\n";
  ioOut << "  Periodicity    = " << noxsetw(6) << _periodicity << "\n";
  ioOut << "  Thickness      = " << noxsetw(6) << _thickness << "\n";
  ioOut << "  ArgumentsCount = " << _args.Size() << "\n";
  for (int i = 1; i <= _args.Size(); ++i) ioOut << "arg" << Text(i) << " = " << _args[i] << "\n";
  auto faces = [&](const char* iCountLine, const char* iPrefix, const ZelListPtrZelFace& iFaces) {
    ioOut << iCountLine << noxsetw(6) << iFaces.Size() << "\n";
    for (int i = 1; i <= iFaces.Size(); ++i)
      ioOut << iPrefix << Text(i) << " = " << (iFaces[i] ? iFaces[i]->GetPersistentTag() : 0u) << "\n";
  };
  faces("  SubDomain1OpenFacesCount = ", "SubDomain1OpenFace_", _subDomain1OpenFaces);
  faces("  SubDomain2OpenFacesCount = ", "SubDomain2OpenFace_", _subDomain2OpenFaces);
  ioOut << "  CylindricalTransformation = " << noxsetw(6) << static_cast<int>(_cylindricalTransformation) << "\n";
  ioOut << "  CylindricalPeriodicity = " << noxsetw(6) << _cylindricalPeriodicity << "\n";
  ioOut << "  CylindricalAxisOrigin = " << noxsetw(6) << _cylindricalAxisOrigin << "\n";
  ioOut << "  CylindricalAxisOrientation = " << noxsetw(6) << _cylindricalAxisOrientation << "\n";
  ioOut << "  AffineTransformation = " << noxsetw(6) << static_cast<int>(_affineTransformation) << "\n";
  double coefficients[12] = {};
  _affineTransformationMatrix.GetCoefficients(coefficients, 12);
  ioOut << "  AffineTransformationMatrix =";
  for (double c : coefficients) ioOut << " " << noxsetw(6) << c;
  ioOut << "\n";
}

// ---- run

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
  HRESULT hr = GetPeriodicityLimits(pMin, pMax);
  if (hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }
  // The largest periodicity gives the smallest cell.
  hr = CheckIfParameterIsInRange("Cell Size", 2.0 * ZelPI / pMax, 2.0 * ZelPI / pMin, 2.0 * ZelPI / _periodicity);
  if (hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }

  double tMin = 0.0, tMax = 0.0;
  hr = GetThicknessLimits(tMin, tMax);
  if (hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }
  hr = CheckIfParameterIsInRange("Thickness", tMin, tMax, _thickness);
  if (hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }

  if (_affineTransformation && _cylindricalTransformation) {
    ZEL_RUN_ERROR("Affine and Cylindrical trnasformation should not be activated at the same time.");
    SetPendingError(NewError<ZelTopOpInError>("QxSFInIncompatibleTransformationOptions_ERR_9325"));
    return 1;
  }
  if (_cylindricalTransformation) {
    ZelCreateTPMSLimits limits(*_inputBody, iContext);
    ConfigureLimits(limits, true);
    double cMin = 0.0, cMax = 0.0;
    // A failed query would leave [0, 0] and turn into a misleading range error.
    hr = limits.GetCylindricalPeriodicityLimits(cMin, cMax);
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
    hr = CheckIfParameterIsInRange("CylindricalPeriodicity", cMin, cMax, _cylindricalPeriodicity);
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
    // A wrap about no direction gives a field that nothing can evaluate.
    const double axisLength = _cylindricalAxisOrientation.Norm();
    const bool axisDefined = axisLength > 0.0 && std::isfinite(axisLength) && std::isfinite(_cylindricalAxisOrigin.x) &&
                             std::isfinite(_cylindricalAxisOrigin.y) && std::isfinite(_cylindricalAxisOrigin.z);
    if (!axisDefined) {
      ZEL_RUN_NOT_SATISFIED(axisDefined);
      return 1;
    }
  }

  if ((_subDomain1OpenFaces.Size() == 0) != (_subDomain2OpenFaces.Size() == 0)) {
    ZEL_RUN_ERROR("One of the input lists containing open faces is empty.");
    SetPendingError(NewError<ZelTopOpInError>("QxSFInEmptySetOfOpenFaces_ERR_9323"));
    return 1;
  }
  return 0;
}

int ZelCreateTPMSTopExt::ExtractSubDomain(int iSubDomain, const ZelListPtrZelFace& iOpenFaces,
                                          const ZelTopData& iTopData, ZelBody*& oBody) {
  oBody = nullptr;
  const std::string name = iSubDomain == 1 ? "SubDomain_1" : "SubDomain_2";
  auto fail = [&]() {
    auto* error = NewError<ZelTopOpIntError>("QxSFIntUnableToRecoverFacesFromVolume_ERR_9324");
    error->SetNLSDiagnosticParams({ZelUnicodeString(name)});
    SetPendingError(error);
    return 1;
  };
  std::vector<ZelCell*> faces;
  _volume->GetCells(faces, 2);
  ZelListPtrZelCell walls;
  for (ZelCell* cell : faces) {
    ZelFace* face = cell->IsATypeOf(ZelFaceType) ? static_cast<ZelFace*>(cell) : nullptr;
    if (face && iOpenFaces.Locate(face) == 0) walls.Append(face);
  }
  if (walls.Size() == 0) {
    ZEL_RUN_ERROR(iSubDomain == 1 ? "Unable to recover subdomain1's open faces from volume."
                                  : "Unable to recover subdomain2's open faces from volume.");
    return fail();
  }
  ZelIPQxExtractCellsOpe* extractSharedFacesOper = ZelPQxCreateExtractCellsOpe(_factory, iTopData, _inputBody, walls);
  if (!extractSharedFacesOper) {
    ZEL_RUN_NULL(extractSharedFacesOper);
    return fail();
  }
  const int ran = extractSharedFacesOper->Run();
  ZelBody* body = ran == 0 ? extractSharedFacesOper->GetResult() : nullptr;
  extractSharedFacesOper->Release();
  if (ran != 0) {
    ZEL_RUN_ERROR("extractSharedFacesOper->Run() failed.");
    return fail();
  }
  // An extraction that gives no body leaves the sub-domain without its wall: the request
  // cannot become a heat exchanger and must not pass as a one-domain infill.
  if (!body) {
    ZEL_RUN_NULL(body);
    return fail();
  }
  oBody = body;
  return 0;
}

int ZelCreateTPMSTopExt::DumpSubDomain(int iSubDomain, ZelBody& iBody) {
  const int line = __LINE__;
  std::unique_ptr<ZelIPQxPolyBodyAdapter> polyBodyAdapter(ZelPQxCreatePolyBodyAdapter(&iBody, GetSoftwareConfiguration()));
  if (!polyBodyAdapter) {
    ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, line, "polyBodyAdapter", ZelDiagLocation::Ln);
    return E_FAIL;
  }
  ZelPolyBody* raw = nullptr;
  const HRESULT hr = polyBodyAdapter->GetPolyBody(raw, 0);
  const auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  if (hr < 0) {
    ZelDiag::Failed("RunOperator", ZEL_FILE_STEM, line, hr, ZelDiagLocation::Ln);
    return hr;
  }
  if (!polyBody) {
    ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, line, "polyBody", ZelDiagLocation::Ln);
    return E_FAIL;
  }
  const std::string file = sDumpPath + "/" + (iSubDomain == 1 ? "subDomain1Body" : "subDomain2Body") + ".poly";
  ZelDiag::Write(std::string("RunOperator at ") + std::string(ZEL_FILE_STEM) + " Ln" + std::to_string(line) + " " +
                 " dumping Body " + BodyLabel(&iBody) + " as PolyBody to " + file);
  ZelPolyStreamPolyBody(ZelUnicodeString(file), polyBody.get(), 1, 0x2fffffff, nullptr);
  return 0;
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

int ZelCreateTPMSTopExt::RunOperator() {
  Clear();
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
  const SF::SFSWContext context = MakeContext();
  const ZelTolerance& tolerance = factory->GetTolerance();
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  if (!journal) {
    ZEL_RUN_NULL(journal);
    return 1;
  }
  std::unique_ptr<ZelTopData> pLocalTopDataWithoutJournal(new (std::nothrow) ZelTopData(config, nullptr));
  if (!pLocalTopDataWithoutJournal) {
    ZEL_RUN_NULL(pLocalTopDataWithoutJournal);
    return 1;
  }
  const ZelTopData localTopData(GetTopData());

  ZelBody* resultBody = DuplicateBody(_inputBody, localTopData, ZEL_FILE_STEM);
  if (!resultBody) return 1;
  ZelResultBodyGuard guard(*factory, resultBody);

  if (const int failed = CheckParameters(context)) return failed;

  // The sub-domain bodies stay only with a successful run, whose surface depends on them.
  ZelBody* subDomain1 = nullptr;
  ZelBody* subDomain2 = nullptr;
  std::unique_ptr<ZelResultBodyGuard> guard1, guard2;
  if (_subDomain1OpenFaces.Size() > 0) {
    if (const int failed = ExtractSubDomain(1, _subDomain1OpenFaces, *pLocalTopDataWithoutJournal, subDomain1))
      return failed;
    guard1 = std::make_unique<ZelResultBodyGuard>(*factory, subDomain1);
    if (!sDumpPath.empty())
      if (const int failed = DumpSubDomain(1, *subDomain1)) return failed;
  }
  if (_subDomain2OpenFaces.Size() > 0) {
    if (const int failed = ExtractSubDomain(2, _subDomain2OpenFaces, *pLocalTopDataWithoutJournal, subDomain2))
      return failed;
    guard2 = std::make_unique<ZelResultBodyGuard>(*factory, subDomain2);
    if (!sDumpPath.empty())
      if (const int failed = DumpSubDomain(2, *subDomain2)) return failed;
  }

  if (ZelImplicitBody::GetImplicitBody(*_inputBody)) {
    ZelImplicitManager manager(factory, config, *_inputBody, *resultBody, journal);
    ZelListPtrZelVolume filteredOut;
    filteredOut.Append(_volume);
    HRESULT hr = manager.AddToVolumesToBeFilteredOut(filteredOut);
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
    hr = manager.TransferImplicits();
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
  }

  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(factory, true);
  if (!implicitFactory) {
    ZEL_RUN_NULL(implicitFactory);
    return 1;
  }
  ZelImplicitBody* implicitBodyAttribute = ZelImplicitBody::GetImplicitBody(*resultBody);
  if (!implicitBodyAttribute) {
    const HRESULT hr = ZelImplicitBody::CreateImplicitBody(*resultBody, implicitBodyAttribute);
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
  }
  if (!implicitBodyAttribute) {
    ZEL_RUN_NULL(implicitBodyAttribute);
    return 1;
  }
  std::unique_ptr<ZelImplicitVolumeGroup> volumeGroup(new ZelImplicitVolumeGroup);
  if (!volumeGroup) {
    ZEL_RUN_NULL(volumeGroup);
    return 1;
  }

  ZelUnicodeString expression;
  bool reported = false;
  const HRESULT built = BuildExpression(context, tolerance, subDomain1, subDomain2, expression, reported);
  if (reported) return 1;
  ZelNoxOutput::GetQrt() << "TPMSTopOper Expression : " << expression << "\n";
  if (built < 0) {
    ZEL_RUN_FAILED(built);
    return 1;
  }

  // The run holds the creation reference until the group has taken its own.
  const auto implicitSurface =
      nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(implicitFactory->CreateImplicitSurface(_volume, expression, 0.0));
  if (!implicitSurface) {
    ZEL_RUN_NULL(implicitSurface);
    return 1;
  }
  if (subDomain1 && subDomain2) {
    HRESULT hr = implicitSurface->AddDependency(ZelUnicodeString(ResourceId(subDomain1)), subDomain1);
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
    hr = implicitSurface->AddDependency(ZelUnicodeString(ResourceId(subDomain2)), subDomain2);
    if (hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
  }

  const bool done = volumeGroup->SetImplicitSurface(implicitSurface.get());
  if (!done) {
    ZEL_RUN_NOT_SATISFIED(done);
    return 1;
  }
  const HRESULT hr = implicitBodyAttribute->AddImplicitVolumeGroup(volumeGroup.get());
  if (hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }
  volumeGroup.release();

  if (guard1) guard1->Keep();
  if (guard2) guard2->Keep();
  SetResult(guard.Keep());
  return 0;
}

// ---- loader

namespace {
// Reads a field of a record, with a diagnostic line naming the field when it fails.
template <class Read>
bool ReadField(const char* iLabel, Read&& iRead) {
  if (iRead()) return true;
  ZelDiag::Error("ZelLoadZelCreateTPMS", ZEL_FILE_STEM, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ReadUInt32(ZelNoxStream& ioStream, const char* iLabel, uint32_t& oValue) {
  uint64_t value = 0;
  if (!ReadField(iLabel, [&] { return ioStream.ReadULong(iLabel, value); })) return false;
  if (value > UINT32_MAX) {
    ZelDiag::NotSatisfied("ZelLoadZelCreateTPMS", ZEL_FILE_STEM, __LINE__, "value <= UINT32_MAX");
    return false;
  }
  oValue = static_cast<uint32_t>(value);
  return true;
}
}  // namespace

ZelCreateTPMSTopOper* ZelLoadZelCreateTPMS(ZelNoxStream& ioStream, void*, short iVersion) {
  // A version this loader does not know is refused before anything is read; the host
  // process goes on.
  if (!(iVersion >= 1 && iVersion <= ZelCreateTPMSTopExt::kRecordVersion)) {
    ZEL_DIAG_NOT_SATISFIED(iVersion >= 1 && iVersion <= ZelCreateTPMSTopExt::kRecordVersion);
    return nullptr;
  }
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;

  size_t position = 0;
  short header = 0;
  if (ioStream.OpenReadStreamHeader(position, header, 1, "") < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.OpenReadStreamHeader(position, header, 1, "") >= 0);
    return nullptr;
  }
  uint32_t type = 0, argCount = 0, count1 = 0, count2 = 0;
  double periodicity = 0.0, thickness = 0.0;
  if (!ReadUInt32(ioStream, "TPMSType", type)) return nullptr;
  if (!ReadField("Periodicity", [&] { return ioStream.ReadDouble("Periodicity", periodicity); })) return nullptr;
  if (!ReadField("Thickness", [&] { return ioStream.ReadDouble("Thickness", thickness); })) return nullptr;
  if (!ReadUInt32(ioStream, "ArgumentsCount", argCount)) return nullptr;
  // Each argument takes at least a label and a double: a count beyond the rest of the
  // record is refused before any loop.
  if (argCount > static_cast<uint32_t>(ZelCreateTPMSLimits::kMaxArgCount)) {
    ZEL_DIAG_NOT_SATISFIED(argCount <= ZelCreateTPMSLimits::kMaxArgCount);
    return nullptr;
  }
  std::vector<double> args;
  for (uint32_t i = 1; i <= argCount; ++i) {
    const std::string key = "arg" + Text(static_cast<int>(i));
    double value = 0.0;
    if (!ReadField(key.c_str(), [&] { return ioStream.ReadDouble(key.c_str(), value); })) return nullptr;
    args.push_back(value);
  }
  if (!ReadUInt32(ioStream, "SubDomain1OpenFacesCount", count1)) return nullptr;
  if (!ReadUInt32(ioStream, "SubDomain2OpenFacesCount", count2)) return nullptr;

  bool cylindrical = false, affine = false;
  double cylindricalPeriodicity = 0.0;
  ZelMathPoint origin;
  ZelMathVector orientation;
  ZelMathTransformation matrix;
  int64_t limitsMode = 1;
  if (iVersion >= 2) {
    if (!ReadField("CylindricalTransformation",
                   [&] { return ioStream.ReadBoolean("CylindricalTransformation", cylindrical); }) ||
        !ReadField("CylindricalPeriodicity",
                   [&] { return ioStream.ReadDouble("CylindricalPeriodicity", cylindricalPeriodicity); }) ||
        !ReadField("CylindricalAxisOrigin", [&] { return ioStream.ReadPoint("CylindricalAxisOrigin", origin); }) ||
        !ReadField("CylindricalAxisOrientation",
                   [&] { return ioStream.ReadVector("CylindricalAxisOrientation", orientation); }))
      return nullptr;
  }
  if (iVersion >= 3) {
    if (!ReadField("AffineTransformation", [&] { return ioStream.ReadBoolean("AffineTransformation", affine); }) ||
        !ReadField("AffineTransformationMatrix",
                   [&] { return ioStream.ReadTransformation("AffineTransformationMatrix", matrix); }))
      return nullptr;
  }
  if (iVersion >= 4) {
    if (!ReadField("LimitsMode", [&] { return ioStream.ReadLong("LimitsMode", limitsMode); })) return nullptr;
    if (limitsMode < INT32_MIN || limitsMode > INT32_MAX) {
      ZEL_DIAG_NOT_SATISFIED(limitsMode >= INT32_MIN && limitsMode <= INT32_MAX);
      return nullptr;
    }
  }
  if (ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.CloseReadStreamHeader(position, header) >= 0);
    return nullptr;
  }

  const ZelListPtrZelINoxObject& objects = load.inputObjects;
  ZelVolume* volume = objects.Size() > 0 && objects[1] && objects[1]->IsATypeOf(ZelVolumeType)
                          ? static_cast<ZelVolume*>(objects[1])
                          : nullptr;
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  if (!inputBody) {
    ZEL_DIAG_NULL(inputBody);
    return nullptr;
  }
  if (!volume) {
    ZEL_DIAG_NULL(volume);
    return nullptr;
  }
  ZelListPtrZelFace faces1, faces2;
  // Summed in 64 bits: two counts near 2^32 must not wrap onto the list's size.
  if (static_cast<uint64_t>(objects.Size()) == uint64_t{1} + count1 + count2) {
    auto collect = [&](int iFirst, int iLast, ZelListPtrZelFace& oFaces) {
      for (int i = iFirst; i <= iLast; ++i)
        if (objects[i] && objects[i]->IsATypeOf(ZelFaceType)) oFaces.Append(static_cast<ZelFace*>(objects[i]));
    };
    collect(2, static_cast<int>(count1) + 1, faces1);
    collect(static_cast<int>(count1) + 2, static_cast<int>(count1 + count2) + 1, faces2);
  }

  ZelCreateTPMSTopOper* op = ZelCreateCreateTPMSTopOper(load.factory, &load.topData, inputBody);
  if (!op) return nullptr;
  op->SetVolume(volume);
  op->SetTPMSType(static_cast<ZelTPMSType>(static_cast<int32_t>(type)));
  op->SetPeriodicity(periodicity);
  op->SetThickness(thickness);
  if (faces1.Size() > 0) op->SetSubDomain1OpenFaces(faces1);
  if (faces2.Size() > 0) op->SetSubDomain2OpenFaces(faces2);
  op->SetCylindricalTransformation(cylindrical ? 1 : 0);
  op->SetCylindricalTransformationAxisOrientation(orientation);
  op->SetCylindricalTransformationAxisOrigin(origin);
  op->SetCylindricalTransformationPeriodicity(cylindricalPeriodicity);
  op->SetAffineTransformation(affine ? 1 : 0);
  op->SetAffineTransformationMatrix(matrix);
  op->SetLimitsMode(static_cast<int>(limitsMode));
  for (size_t i = 0; i < args.size(); ++i) op->SetArg(static_cast<int>(i) + 1, args[i]);
  load.Keep();
  return op;
}
