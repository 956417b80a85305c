#include "ZelImplicitOperTopExt.h"
#include "NoxTkCompatCtx.h"
#include "ZelBody.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelIPQxTopOperator.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelDiagnostics.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelBodyDuplicator.h"
#include "ZelTopTools.h"
#include <new>
#include <algorithm>

ZelImplicitOperTopExt::ZelImplicitOperTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData)
    : ZelExtTopOperator(nullptr),
      _factory(&iFactory),
      _persistencyTransactionMode(1),
      _firstSelectedCellSet(0, nullptr, nullptr),
      _secondSelectedCellSet(0, nullptr, nullptr),
      _isolatedTolerance(iFactory.GetIsolatedScaledZelTolerance(iFactory.GetScale())),
      _mathEvalToolKit(_isolatedTolerance, iTopData.GetSoftwareConfiguration()),
      _versioningHelp(iTopData.GetSoftwareConfiguration()),
      _pendingError(nullptr),
      _maxDimOfResultToConvert(-1),  // recorded by WritePolyInputs; nothing sets it
      _workingJournal(nullptr) {
  SetTopData(iTopData);
}

ZelImplicitOperTopExt::~ZelImplicitOperTopExt() {
  delete _workingJournal;
  _workingJournal = nullptr;
  if (_pendingError) _pendingError->Flush();
  _pendingError = nullptr;
}

void ZelImplicitOperTopExt::PreRun() {
  _versioningHelp.UpdateConfig(GetSoftwareConfiguration());
  ManageVersioning();
}

void ZelImplicitOperTopExt::FinalizeOperJournal() {
  ZelNoxJournalList* journal = GetJournal();
  if (journal && _workingJournal) {
    journal->InsertJournal(_workingJournal);
    journal->Tass();
    _workingJournal = nullptr;
  }
}

int ZelImplicitOperTopExt::FinalizeOutputResult() {
  if (!GetResult()) return 0;
  FinalizeOperJournal();
  return 0;
}

ZelNoxJournalList* ZelImplicitOperTopExt::GetWorkingJournal() {
  if (!_workingJournal && GetJournal()) _workingJournal = new ZelNoxJournalList(GetSoftwareConfiguration(), nullptr);
  return _workingJournal;
}

ZelError* ZelImplicitOperTopExt::CatchOutputError() {
  ZelError* error = _pendingError;
  _pendingError = nullptr;
  return error;
}

void ZelImplicitOperTopExt::SetPendingError(ZelError* iError) {
  if (_pendingError && _pendingError != iError) _pendingError->Flush();
  _pendingError = iError;
}

void ZelImplicitOperTopExt::Clear() {
  delete _workingJournal;
  _workingJournal = nullptr;
  if (_pendingError) _pendingError->Flush();
  _pendingError = nullptr;
}

void ZelImplicitOperTopExt::SetSelectedCells(ZelListPtrZelCell& iFirst, ZelListPtrZelCell& iSecond) {
  _firstSelectedCells.RemoveAll();
  for (ZelCell* c : iFirst) _firstSelectedCells.Append(c);
  _secondSelectedCells.RemoveAll();
  for (ZelCell* c : iSecond) _secondSelectedCells.Append(c);
  _firstSelectedCellSet.RemoveAll();
  for (int i = 1; i <= _firstSelectedCells.Size(); ++i) _firstSelectedCellSet.Insert(_firstSelectedCells[i]);
  _secondSelectedCellSet.RemoveAll();
  for (int i = 1; i <= _secondSelectedCells.Size(); ++i) _secondSelectedCellSet.Insert(_secondSelectedCells[i]);
}

void ZelImplicitOperTopExt::WritePolyInputs(ZelNoxStream& ioStream) {
  ioStream.WriteShort("iVersion", 1);
  ioStream.WriteShort("MaxDimOfResultToConvert", _maxDimOfResultToConvert);
}

void ZelImplicitOperTopExt::FinalizeOutputError() {
  if (ZelBody* body = GetResult()) {
    const ZelString* id = GetOperatorId();
    ZelNoxOutput::GetOut() << " Unexpected Result Body [ Tag = " << body->GetPersistentTag()
                           << " ] in ZelImplicitOperTopExt::FinalizeOutputError : Type of Implicit operator = "
                           << (id ? id->str() : std::string()) << "\n";
    SetResult(nullptr);
    if (_factory) _factory->Remove(body, 0);
  }
  ImplicitThrow();
}

void ZelImplicitOperTopExt::ImplicitThrow() {
  ZelError* error = _pendingError;
  _pendingError = nullptr;
  if (const ZelString* id = GetOperatorId()) ZelNoxOutput::GetOut() << "ZelImplicitOperTopExt::ImplicitThrow for " << id->str() << "\n";
  if (error) error->Throw("src/OperatorFramework/ZelImplicitOperTopExt.cpp", __LINE__);
}

namespace {
const char* CheckName(int iDiagnostic) {
  switch (iDiagnostic) {
    case 0: return "CheckOK";
    case 1: return "CheckWarning";
    case 2: return "CheckError";
    default: return "";
  }
}
}  // namespace

int ZelImplicitOperTopExt::CheckInputExt(ZelNoxOutput& ioOut) {
  const int diagnostic = ZelExtGeoOperator::CheckInputExt(ioOut);
  ZelNoxOutput::GetOut() << "ZelImplicitOperTopExt::CheckInputExt diagnostic " << CheckName(diagnostic) << " ("
                         << diagnostic << ")" << "\n";
  return diagnostic;
}

int ZelImplicitOperTopExt::CheckOutputExt(ZelNoxOutput& ioOut) {
  ZelNoxOutput::GetOut() << "ZelImplicitOperTopExt::CheckOutputExt" << "\n";
  if (!GetResult()) return 0;
  return ZelExtGeoOperator::CheckOutputExt(ioOut);
}

void ZelImplicitOperTopExt::WriteOutputExt(ZelNoxStream& ioStream) { ZelExtGeoOperator::WriteOutputExt(ioStream); }

void ZelImplicitOperTopExt::DumpOutputExt(ZelNoxOutput& ioOut) {
  ZelExtTopOperator::DumpOutputExt(ioOut);
  ZelBody* body = GetResult();
  if (!body) return;
  ioOut << "\n" << " " << "ZelImplicitOperTopExt::DumpOutputExt" << "\n";
  ioOut << " Tag(_Result) = " << noxsetw(8) << body->GetPersistentTag() << "\n";
  ioOut << " Number of domains = " << noxsetw(4) << body->GetNumberOfDomains() << "\n";
}

void ZelImplicitOperTopExt::DumpFrame(ZelNoxOutput& ioOut, const char* iBannerName, const char* iTag,
                                      const char* iDashes) const {
  ioOut << iDashes << "\n";
  ioOut << "#     " << iBannerName << "         " << "\n";
  ioOut << iDashes << "\n";
  ioOut << "\n";
  ioOut << "#  Contextual SoftwareConfig - NoxLevel = " << noxsetw(6) << GetNoxLevel(GetSoftwareConfiguration(), iTag)
        << "\n";
  ioOut << "\n";
}

std::string ZelImplicitOperTopExt::BodyLabel(const ZelINoxObject* iObject) {
  if (!iObject) return "nullptr!";
  return std::string(iObject->IsA()) + "#" + std::to_string(iObject->GetPersistentTag());
}

const ZelTopData& ZelImplicitOperTopExt::MakeTopDataConformToImplicitExtension(ZelTopData* iTopData, ZelTopData& ioLocal,
                                                                               short iRequestedLevel) {
  if (iTopData && iTopData->GetSoftwareConfiguration()) return *iTopData;
  if (iTopData) ioLocal = *iTopData;
  ZelSoftwareConfiguration* config = iRequestedLevel > 0
                                         ? GetNoxSoftwareConfiguration(std::min(iRequestedLevel, GetKilnNoxLevel()))
                                         : new ZelSoftwareConfiguration();
  if (config) {
    ioLocal.SetSoftwareConfiguration(config);
    config->Release();
  }
  return ioLocal;
}

int ZelImplicitOperTopExt::RunOperAndGetResult(ZelIPQxTopOperator& iOperator, ZelBody*& oBody, ZelError*& oError,
                                              ZelBodyFreezeMode iFreezeMode) {
  oBody = nullptr;
  oError = nullptr;
  int result = 1;
  NoxTkCompatCtx scope;
  try {
    iOperator.SetFreezeMode(iFreezeMode);
    if (iOperator.Run() != 0) {
      result = 1;
    } else {
      oBody = iOperator.GetResult();
      result = oBody ? 0 : 1;
    }
  } catch (ZelError* error) {
    oError = error;
    result = E_FAIL;
  }
  return result;
}

ZelNoxJournalList* ZelImplicitOperTopExt::GetRunJournal(std::unique_ptr<ZelNoxJournalList>& ioOwned) const {
  if (ZelNoxJournalList* journal = GetJournal()) return journal;
  ioOwned.reset(new (std::nothrow) ZelNoxJournalList(GetSoftwareConfiguration(), nullptr));
  return ioOwned.get();
}

ZelBody* ZelImplicitOperTopExt::DuplicateBody(ZelBody* iSource, const ZelTopData& iTopData, std::string_view iFile) {
  ZelBody* resultBody = ZelTopTools::CreateBodyWithTheSameTypeOf(iSource, _factory, 1);
  if (!resultBody) {
    ZelDiag::NullPtr("RunOperator", iFile, __LINE__, "resultBody");
    return nullptr;
  }
  ZelBodyDuplicator* duplicator = resultBody->CreateDuplicator(iSource, iTopData);
  int ok = 0;
  if (!duplicator) {
    ZelDiag::NullPtr("RunOperator", iFile, __LINE__, "duplicator");
  } else {
    duplicator->SetDuplicateAttachments(0);
    ok = duplicator->Run();
    duplicator->Release();
    if (!(ok == 1)) ZelDiag::NotSatisfied("RunOperator", iFile, __LINE__, "ok == 1");
  }
  if (ok == 1) return resultBody;
  _factory->Remove(resultBody, 1);
  return nullptr;
}
