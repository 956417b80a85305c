#include "ZelPeriodicSurfaceTopExt.h"
#include <new>
#include <vector>
#include "QxScalarFieldsContext.h"
#include "ZelCells.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPeriodicSurfaceSupport.h"
#include "ZelPolyBody.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopOpInError.h"
#include "ZelTopOpIntError.h"
#include "ZelTopTools.h"

// The lines name the derived extension's file.
#define ZEL_RUN_STEM _stem
#include "ZelRunDiagnostics.h"

using namespace ZelPeriodicSurfaceSupport;

ZelPeriodicSurfaceTopExt::ZelPeriodicSurfaceTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                   ZelBody* iInputBody, std::string_view iStem,
                                                   const char* iRangeLabel)
    : ZelImplicitRunTopExt(iFactory, iTopData, iStem),
      _rangeLabel(iRangeLabel),
      _inputBody(iInputBody),
      _volume(nullptr),
      _tpmsType(ZelTPMSTypeGyroidDefault),
      _limitsMode(1) {}

ZelPeriodicSurfaceTopExt::~ZelPeriodicSurfaceTopExt() {
  _volume = nullptr;
  ZelImplicitOperTopExt::Clear();
}

// ---- parameters

void ZelPeriodicSurfaceTopExt::SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
void ZelPeriodicSurfaceTopExt::SetTPMSType(ZelTPMSType iType) { _tpmsType = iType; }
void ZelPeriodicSurfaceTopExt::SetArg(int iIndex, double iValue) {
  // A huge index would pad without bound; the limit calculator refuses the same.
  if (iIndex > ZelCreateTPMSLimits::kMaxArgCount) {
    ZelDiag::NotSatisfied("SetArg", _stem, __LINE__, "iIndex <= ZelCreateTPMSLimits::kMaxArgCount");
    return;
  }
  while (_args.Size() < iIndex - 1) _args.Append(0.0);
  _args.Append(iValue);
}
void ZelPeriodicSurfaceTopExt::SetSubDomain1OpenFaces(ZelListPtrZelFace& iFaces) { _subDomain1OpenFaces = iFaces; }
void ZelPeriodicSurfaceTopExt::SetSubDomain2OpenFaces(ZelListPtrZelFace& iFaces) { _subDomain2OpenFaces = iFaces; }
void ZelPeriodicSurfaceTopExt::SetLimitsMode(int iMode) { _limitsMode = iMode; }

SF::SFSWContext ZelPeriodicSurfaceTopExt::MakeContext() const {
  QxScalarFieldsContext context(GetNoxLevel(GetSoftwareConfiguration(), ""));
  context.SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(_limitsMode));
  return context;
}

HRESULT ZelPeriodicSurfaceTopExt::CheckIfParameterIsInRange(const ZelUnicodeString& iName, double iMin, double iMax,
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
  ZelDiag::Error("CheckIfParameterIsInRange", _stem, __LINE__,
                 _rangeLabel + iName.str() +
                     (tooSmall ? " value is too small for explicit geometry generation."
                               : " value is too big for explicit geometry generation."));
  return E_FAIL;
}

// ---- inputs, record, dump

void ZelPeriodicSurfaceTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  AddInputObject(_volume, 32);
  for (ZelFace* face : _subDomain1OpenFaces) AddInputObject(face, 32);
  for (ZelFace* face : _subDomain2OpenFaces) AddInputObject(face, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

void ZelPeriodicSurfaceTopExt::WriteArgs(ZelNoxStream& ioStream) const {
  ioStream.WriteULong("ArgumentsCount", static_cast<uint32_t>(_args.Size()));
  for (int i = 1; i <= _args.Size(); ++i) ioStream.WriteDouble(("arg" + Text(i)).c_str(), _args[i]);
}

void ZelPeriodicSurfaceTopExt::WriteOpenFaceCounts(ZelNoxStream& ioStream) const {
  ioStream.WriteULong("SubDomain1OpenFacesCount", static_cast<uint32_t>(_subDomain1OpenFaces.Size()));
  ioStream.WriteULong("SubDomain2OpenFacesCount", static_cast<uint32_t>(_subDomain2OpenFaces.Size()));
}

void ZelPeriodicSurfaceTopExt::WriteAffine(ZelNoxStream& ioStream, unsigned char iOn,
                                           const ZelMathTransformation& iMatrix) const {
  ioStream.WriteBoolean("AffineTransformation", iOn != 0);
  ioStream.WriteTransformation("AffineTransformationMatrix", iMatrix);
}

void ZelPeriodicSurfaceTopExt::DumpInputs(ZelNoxOutput& ioOut) const {
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Volume = " << noxsetw(6) << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  ZelTPMSType    = " << noxsetw(6) << static_cast<int>(_tpmsType) << "\n";
}

void ZelPeriodicSurfaceTopExt::DumpArgs(ZelNoxOutput& ioOut) const {
  ioOut << "  ArgumentsCount = " << _args.Size() << "\n";
  for (int i = 1; i <= _args.Size(); ++i) ioOut << "arg" << Text(i) << " = " << _args[i] << "\n";
}

void ZelPeriodicSurfaceTopExt::DumpOpenFaces(ZelNoxOutput& ioOut) const {
  auto faces = [&](const char* iCountLine, const char* iPrefix, const ZelListPtrZelFace& iFaces) {
    ioOut << iCountLine << noxsetw(6) << iFaces.Size() << "\n";
    for (int i = 1; i <= iFaces.Size(); ++i)
      ioOut << iPrefix << Text(i) << " = " << (iFaces[i] ? iFaces[i]->GetPersistentTag() : 0u) << "\n";
  };
  faces("  SubDomain1OpenFacesCount = ", "SubDomain1OpenFace_", _subDomain1OpenFaces);
  faces("  SubDomain2OpenFacesCount = ", "SubDomain2OpenFace_", _subDomain2OpenFaces);
}

void ZelPeriodicSurfaceTopExt::DumpAffine(ZelNoxOutput& ioOut, unsigned char iOn,
                                          const ZelMathTransformation& iMatrix) const {
  ioOut << "  AffineTransformation = " << noxsetw(6) << static_cast<int>(iOn) << "\n";
  double coefficients[12] = {};
  iMatrix.GetCoefficients(coefficients, 12);
  ioOut << "  AffineTransformationMatrix =";
  for (double c : coefficients) ioOut << " " << noxsetw(6) << c;
  ioOut << "\n";
}

// ---- run steps

void ZelPeriodicSurfaceTopExt::SubDomains::Keep() {
  for (auto& bodyGuard : guard)
    if (bodyGuard) bodyGuard->Keep();
}

int ZelPeriodicSurfaceTopExt::ExtractSubDomains(const RunFrame& iFrame, const ExtractionRules& iRules,
                                                const std::string& iDumpPath, SubDomains& oSubDomains) {
  const ZelListPtrZelFace* openFaces[2] = {&_subDomain1OpenFaces, &_subDomain2OpenFaces};
  for (int i = 0; i < 2; ++i) {
    if (openFaces[i]->Size() == 0) continue;
    if (const int failed =
            ExtractSubDomain(i + 1, *openFaces[i], *iFrame.topDataWithoutJournal, iRules, oSubDomains.body[i]))
      return failed;
    if (!oSubDomains.body[i]) continue;
    oSubDomains.guard[i] = std::make_unique<ZelResultBodyGuard>(*iFrame.factory, oSubDomains.body[i]);
    if (!iDumpPath.empty())
      if (const int failed = DumpSubDomain(i + 1, *oSubDomains.body[i], iDumpPath))
        return failed;
  }
  return 0;
}

int ZelPeriodicSurfaceTopExt::ExtractSubDomain(int iSubDomain, const ZelListPtrZelFace& iOpenFaces,
                                               const ZelTopData& iTopData, const ExtractionRules& iRules,
                                               ZelBody*& oBody) {
  oBody = nullptr;
  const std::string name = iSubDomain == 1 ? "SubDomain_1" : "SubDomain_2";
  auto fail = [&]() {
    if (iRules.storeError) {
      auto* error = NewError<ZelTopOpIntError>("QxSFIntUnableToRecoverFacesFromVolume_ERR_9324");
      error->SetNLSDiagnosticParams({ZelUnicodeString(name)});
      SetPendingError(error);
    }
    return 1;
  };
  std::vector<unsigned> openTags;
  for (ZelFace* face : iOpenFaces)
    if (face) openTags.push_back(face->GetPersistentTag());
  auto isOpen = [&](ZelCell* iCell) {
    if (!iRules.matchFacesByTag) {
      ZelFace* face = iCell->IsATypeOf(ZelFaceType) ? static_cast<ZelFace*>(iCell) : nullptr;
      return !face || iOpenFaces.Locate(face) != 0;
    }
    for (unsigned openTag : openTags)
      if (openTag == iCell->GetPersistentTag()) return true;
    return false;
  };
  std::vector<ZelCell*> faces;
  _volume->GetCells(faces, 2);
  ZelListPtrZelCell walls;
  for (ZelCell* cell : faces)
    if (cell && !isOpen(cell)) walls.Append(cell);
  if (walls.Size() == 0) {
    ZEL_RUN_ERROR(iSubDomain == 1 ? "Unable to recover subdomain1's open faces from volume."
                                  : "Unable to recover subdomain2's open faces from volume.");
    return fail();
  }
  ZelIPQxExtractCellsOpe* extractSharedFacesOper = ZelPQxCreateExtractCellsOpe(_factory, iTopData, _inputBody, walls);
  ZEL_RUN_RETURN_IF_NULL(extractSharedFacesOper, fail());
  const int ran = extractSharedFacesOper->Run();
  ZelBody* body = ran == 0 ? extractSharedFacesOper->GetResult() : nullptr;
  extractSharedFacesOper->Release();
  if (ran != 0) {
    ZEL_RUN_ERROR("extractSharedFacesOper->Run() failed.");
    return fail();
  }
  // An extraction that gives no body leaves the sub-domain without its wall: the request
  // cannot become a heat exchanger and must not pass as a one-domain infill.
  if (!body && iRules.emptyResultFails) {
    ZEL_RUN_NULL(body);
    return fail();
  }
  oBody = body;
  return 0;
}

int ZelPeriodicSurfaceTopExt::DumpSubDomain(int iSubDomain, ZelBody& iBody, const std::string& iDumpPath) {
  const int line = __LINE__;
  std::unique_ptr<ZelIPQxPolyBodyAdapter> polyBodyAdapter(
      ZelPQxCreatePolyBodyAdapter(&iBody, GetSoftwareConfiguration()));
  if (!polyBodyAdapter) {
    ZelDiag::NullPtr("RunOperator", _stem, line, "polyBodyAdapter", ZelDiagLocation::Ln);
    return E_FAIL;
  }
  ZelPolyBody* raw = nullptr;
  const HRESULT hr = polyBodyAdapter->GetPolyBody(raw, 0);
  const auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  if (hr < 0) {
    ZelDiag::Failed("RunOperator", _stem, line, hr, ZelDiagLocation::Ln);
    return hr;
  }
  if (!polyBody) {
    ZelDiag::NullPtr("RunOperator", _stem, line, "polyBody", ZelDiagLocation::Ln);
    return E_FAIL;
  }
  const std::string stem = iSubDomain == 1 ? "subDomain1Body" : "subDomain2Body";
  const std::string file = iDumpPath + "/" + stem + ".poly";
  ZelDiag::Write(std::string("RunOperator at ") + std::string(_stem) + " Ln" + std::to_string(line) + " " +
                 " dumping Body " + stem + " as PolyBody to " + file);
  ZelPolyStreamPolyBody(ZelUnicodeString(file), polyBody.get(), 1, 0x2fffffff, nullptr);
  return 0;
}

int ZelPeriodicSurfaceTopExt::TransferOtherImplicits(const RunFrame& iFrame, ZelBody& ioResult) {
  if (!ZelImplicitBody::GetImplicitBody(*_inputBody)) return 0;
  ZelImplicitManager manager(iFrame.factory, iFrame.config, *_inputBody, ioResult, iFrame.journal);
  ZelListPtrZelVolume filteredOut;
  filteredOut.Append(_volume);
  ZEL_RUN_RETURN_IF_FAILED(manager.AddToVolumesToBeFilteredOut(filteredOut), 1);
  ZEL_RUN_RETURN_IF_FAILED(manager.TransferImplicits(), 1);
  return 0;
}

ZelPeriodicSurfaceTopExt::SurfaceTarget::SurfaceTarget() = default;
ZelPeriodicSurfaceTopExt::SurfaceTarget::~SurfaceTarget() = default;

int ZelPeriodicSurfaceTopExt::PrepareSurfaceTarget(ZelGeoFactory& iFactory, ZelBody& ioResult,
                                                   SurfaceTarget& oTarget) {
  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(&iFactory, true);
  ZEL_RUN_RETURN_IF_NULL(implicitFactory, 1);
  oTarget.factory = implicitFactory;
  ZelImplicitBody* implicitBodyAttribute = ZelImplicitBody::GetImplicitBody(ioResult);
  if (!implicitBodyAttribute)
    ZEL_RUN_RETURN_IF_FAILED(ZelImplicitBody::CreateImplicitBody(ioResult, implicitBodyAttribute), 1);
  ZEL_RUN_RETURN_IF_NULL(implicitBodyAttribute, 1);
  oTarget.attribute = implicitBodyAttribute;
  std::unique_ptr<ZelImplicitVolumeGroup> volumeGroup(new ZelImplicitVolumeGroup);
  ZEL_RUN_RETURN_IF_NULL(volumeGroup, 1);
  oTarget.group = std::move(volumeGroup);
  return 0;
}

int ZelPeriodicSurfaceTopExt::AddSubDomainDependencies(ZelGeoImplicitSurface& ioSurface,
                                                       const SubDomains& iSubDomains, bool iFirstSuffices) {
  ZelBody* const* bodies = iSubDomains.body;
  if (!bodies[0] || (!bodies[1] && !iFirstSuffices)) return 0;
  for (ZelBody* body : {bodies[0], bodies[1]})
    if (body) ZEL_RUN_RETURN_IF_FAILED(ioSurface.AddDependency(ZelUnicodeString(ResourceId(body)), body), 1);
  return 0;
}

int ZelPeriodicSurfaceTopExt::AttachSurface(SurfaceTarget& ioTarget, ZelGeoImplicitSurface& iSurface) {
  const bool done = ioTarget.group->SetImplicitSurface(&iSurface);
  ZEL_RUN_RETURN_UNLESS(done, 1);
  ZEL_RUN_RETURN_IF_FAILED(ioTarget.attribute->AddImplicitVolumeGroup(ioTarget.group.get()), 1);
  ioTarget.group.release();
  return 0;
}

int ZelPeriodicSurfaceTopExt::RunPeriodicSurface(const RunSteps& iSteps) {
  Clear();
  RunFrame frame;
  ZEL_RUN_STEP(BeginRun(frame, true));
  const ZelTopData localTopData(GetTopData());
  ZelBody* resultBody = nullptr;
  if (iSteps.copyInput) {
    resultBody = ZelTopTools::CreateBodyWithTheSameTypeOf(_inputBody, frame.factory, 1);
    ZEL_RUN_RETURN_IF_NULL(resultBody, 1);
  } else {
    resultBody = DuplicateBody(_inputBody, localTopData, _stem);
    if (!resultBody) return 1;
  }
  ZelResultBodyGuard guard(*frame.factory, resultBody);
  SubDomains subDomains;
  SurfaceTarget target;

  ZEL_RUN_STEP(iSteps.check(frame));
  ZEL_RUN_STEP(ExtractSubDomains(frame, iSteps.extraction, iSteps.dumpPath, subDomains));
  if (iSteps.copyInput) ZEL_RUN_STEP(iSteps.copyInput(localTopData, *resultBody));
  ZEL_RUN_STEP(TransferOtherImplicits(frame, *resultBody));
  ZEL_RUN_STEP(PrepareSurfaceTarget(*frame.factory, *resultBody, target));
  ZEL_RUN_STEP(iSteps.createSurface(frame, subDomains, target));

  subDomains.Keep();
  SetResult(guard.Keep());
  return 0;
}
