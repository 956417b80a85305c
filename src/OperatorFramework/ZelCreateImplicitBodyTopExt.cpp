#include "ZelCreateImplicitBodyTopExt.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include "NoxSharedPtr.h"
#include "ZelBodyDuplicator.h"
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopOperImpl.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxQrtScaleManager.h"
#include "ZelNoxStream.h"
#include "ZelTopOperator.h"
#include "ZelTopTools.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateImplicitBodyTopExt)

ZelCreateImplicitBodyTopExt::ZelCreateImplicitBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                         ZelBody* iInputBody)
    : ZelImplicitOperTopExt(iFactory, iTopData), _inputBody(iInputBody), _volume(nullptr) {}

ZelCreateImplicitBodyTopExt::~ZelCreateImplicitBodyTopExt() {
  _volume = nullptr;
  ZelImplicitOperTopExt::Clear();
}

const ZelString* ZelCreateImplicitBodyTopExt::GetOperatorId() {
  return ZelCreateImplicitBodyTopOperImpl::GetDefaultOperatorId();
}

void ZelCreateImplicitBodyTopExt::SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
void ZelCreateImplicitBodyTopExt::SetExpression(const ZelUnicodeString& iExpression) { _expression = iExpression; }
void ZelCreateImplicitBodyTopExt::SetDependency(const ZelUnicodeString& iName, ZelINoxObject* iObject) {
  _dependencyNames.push_back(iName);
  _dependencyObjects.Append(iObject);
}
void ZelCreateImplicitBodyTopExt::SetResource(const ZelUnicodeString& iName, void* iResource) {
  _resourceNames.push_back(iName);
  _resourcePointers.push_back(iResource);
}

void ZelCreateImplicitBodyTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelCreateImplicitBodyTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, 1);
}

namespace {
// Removes the run's result body from the factory unless the run keeps it.
class ResultBodyGuard {
 public:
  ResultBodyGuard(ZelGeoFactory& iFactory, ZelBody* iBody) : _factory(iFactory), _body(iBody) {}
  ~ResultBodyGuard() {
    if (_body) _factory.Remove(_body, 1);
  }
  ResultBodyGuard(const ResultBodyGuard&) = delete;
  ResultBodyGuard& operator=(const ResultBodyGuard&) = delete;
  ZelBody* Keep() { return std::exchange(_body, nullptr); }

 private:
  ZelGeoFactory& _factory;
  ZelBody* _body;
};
}  // namespace

int ZelCreateImplicitBodyTopExt::RunOperator() {
  Clear();
  ZelGeoFactory* factory = _factory;
  ZEL_DIAG_RETURN_IF_NULL(factory, 1);
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  ZEL_DIAG_RETURN_IF_NULL(config, 1);
  // Without a volume the surface has nothing to govern and the record could not be
  // replayed: refuse before anything is made.
  ZEL_DIAG_RETURN_IF_NULL(_volume, 1);

  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  ZEL_DIAG_RETURN_IF_NULL(journal, 1);

  ZelTopData topData(GetTopData());
  ZelBody* resultBody = DuplicateBody(_inputBody, topData, ZEL_FILE_STEM);
  if (!resultBody) return 1;
  ResultBodyGuard guard(*factory, resultBody);

  if (ZelImplicitBody::GetImplicitBody(*_inputBody)) {
    ZelImplicitManager manager(factory, config, *_inputBody, *resultBody, journal);
    ZelListPtrZelVolume filteredOut;
    filteredOut.Append(_volume);
    HRESULT hr = manager.AddToVolumesToBeFilteredOut(filteredOut);
    ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
    hr = manager.TransferImplicits();
    ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
  }

  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(factory, true);
  ZEL_DIAG_RETURN_IF_NULL(implicitFactory, 1);

  ZelImplicitBody* implicitBodyAttribute = ZelImplicitBody::GetImplicitBody(*resultBody);
  if (!implicitBodyAttribute) {
    const HRESULT hr = ZelImplicitBody::CreateImplicitBody(*resultBody, implicitBodyAttribute);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  }
  ZEL_DIAG_RETURN_IF_NULL(implicitBodyAttribute, E_FAIL);

  std::unique_ptr<ZelImplicitVolumeGroup> volumeGroup(new ZelImplicitVolumeGroup);
  ZEL_DIAG_RETURN_IF_NULL(volumeGroup, E_FAIL);

  // The run holds the creation reference until the group has taken its own.
  const auto implicitSurface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      implicitFactory->CreateImplicitSurface(_volume, _expression, 0.0));
  ZEL_DIAG_RETURN_IF_NULL(implicitSurface, 1);

  for (int i = 1; i <= _dependencyObjects.Size(); ++i) {
    const HRESULT hr = implicitSurface->AddDependency(_dependencyNames[static_cast<size_t>(i - 1)], _dependencyObjects[i]);
    ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
  }
  for (size_t i = 0; i < _resourcePointers.size(); ++i) {
    const HRESULT hr = implicitSurface->AddResource(_resourceNames[i], _resourcePointers[i]);
    ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
  }

  const bool done = volumeGroup->SetImplicitSurface(implicitSurface.get());
  ZEL_DIAG_RETURN_UNLESS(done, E_FAIL);
  const HRESULT hr = implicitBodyAttribute->AddImplicitVolumeGroup(volumeGroup.get());
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  volumeGroup.release();

  SetResult(guard.Keep());
  return 0;
}

void ZelCreateImplicitBodyTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateImplicitBody", "ZelCreateImplicitBodyTopExt::Dump");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Volume = " << noxsetw(6) << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  Expression   = " << noxsetw(6) << _expression << "\n";
}

void ZelCreateImplicitBodyTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  ioStream.WriteULong("Volume", _volume ? _volume->GetPersistentTag() : 0u);
  ioStream.WriteString("Expression", _expression);
}

namespace {
// Removes from the factory the bodies that a failed load added to it.
void RemoveBodiesAddedSince(ZelGeoFactory* iFactory, const std::vector<ZelBody*>& iBefore) {
  if (!iFactory) return;
  for (ZelBody* body : iFactory->GetBodies())
    if (std::find(iBefore.begin(), iBefore.end(), body) == iBefore.end()) iFactory->Remove(body, 1);
}

ZelBody* SingleBody(const ZelListPtrZelINoxObject& iList) {
  if (iList.Size() != 1 || !iList[1] || !iList[1]->IsATypeOf(ZelBodyType)) return nullptr;
  return static_cast<ZelBody*>(iList[1]);
}
}  // namespace

ZelCreateImplicitBodyTopOper* ZelLoadCreateImplicitBody(ZelNoxStream& ioStream, void*, short iVersion) {
  // A record version this loader does not know is refused before anything is read.
  ZEL_DIAG_RETURN_UNLESS(iVersion == 1, nullptr);
  ZelTopData topData;
  ZelListPtrZelINoxObject inputBodies;
  ZelListPtrZelINoxObject inputObjects;
  ZelGeoFactory* factory = nullptr;
  ZelBodyFreezeMode freezeMode = ZelBodyFreezeOn;
  ZelBody* resultBody = nullptr;
  const std::unique_ptr<ZelNoxQrtScaleManager> scaleManager(new ZelNoxQrtScaleManager);
  const std::vector<ZelBody*> before = ioStream.GetFactory() ? ioStream.GetFactory()->GetBodies() : std::vector<ZelBody*>();
  const HRESULT loaded = ZelTopOperator::LoadInOutput(ioStream, &factory, &topData, &freezeMode, &inputBodies,
                                                      &inputObjects, &resultBody, nullptr, scaleManager.get(), nullptr);
  ZEL_DIAG_RETURN_IF_FAILED(loaded, nullptr);
  auto fail = [&]() -> ZelCreateImplicitBodyTopOper* {
    RemoveBodiesAddedSince(factory, before);
    return nullptr;
  };

  size_t position = 0;
  short header = 0;
  if (ioStream.OpenReadStreamHeader(position, header, 1, "") < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.OpenReadStreamHeader(position, header, 1, "") >= 0);
    return fail();
  }
  uint64_t volumeTag = 0;
  if (!ioStream.ReadULong("Volume", volumeTag) || volumeTag > std::numeric_limits<unsigned>::max()) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.ReadULong("Volume", volumeTag));
    return fail();
  }
  ZelUnicodeString text;
  const ZelUnicodeString* expression = ioStream.ReadString("Expression", text) ? &text : nullptr;
  ZEL_DIAG_RETURN_IF_NULL(expression, fail());
  if (ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.CloseReadStreamHeader(position, header) >= 0);
    return fail();
  }

  ZelBody* inputBody = SingleBody(inputObjects);
  if (!inputBody) inputBody = SingleBody(inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, fail());

  ZelINoxObject* obj = volumeTag != 0 && factory ? factory->FindObjectFromTag(static_cast<unsigned>(volumeTag), 1) : nullptr;
  ZEL_DIAG_RETURN_IF_NULL(obj, fail());
  if (!obj->IsATypeOf(ZelCellType)) return fail();
  const auto* unstreamedCell = static_cast<const ZelCell*>(obj);
  auto* volume = dynamic_cast<ZelVolume*>(obj);
  if (!(unstreamedCell->GetDimension() == 3) || !volume) {
    ZEL_DIAG_NOT_SATISFIED(unstreamedCell->GetDimension() == 3);
    return fail();
  }

  ZelCreateImplicitBodyTopOper* op = ZelCreateCreateImplicitBodyTopOper(factory, &topData, inputBody);
  if (!op) return fail();
  op->SetExpression(*expression);
  op->SetVolume(volume);
  return op;
}
