#include "ZelTopOperator.h"
#include <algorithm>
#include <vector>
#include "ZelBody.h"
#include "ZelBodyArchive.h"
#include "ZelExtTopOperator.h"
#include "ZelGeoFactory.h"
#include "ZelNoxStream.h"
#include "ZelSoftwareConfiguration.h"

ZEL_DEFINE_METACLASS(ZelTopOperator, ZelNoxOperator::StaticMetaClass())

ZelTopOperator::ZelTopOperator(ZelGeoFactory& iFactory, const ZelTopData& iTopData, int iFreezeMode,
                               ZelExtTopOperator& iExtension)
    : ZelNoxOperator(iFactory, &iExtension),
      _topData(iTopData),
      _freezeMode(static_cast<ZelBodyFreezeMode>(iFreezeMode)),
      _topExtension(&iExtension) {}

ZelTopOperator::~ZelTopOperator() = default;

int ZelTopOperator::Run() { return ZelNoxOperator::Run(); }

ZelBody* ZelTopOperator::GetResult() { return _topExtension->GetResult(); }

ZelBody* ZelTopOperator::GetResult(ZelNoxJournalList* ioJournal) { return _topExtension->GetResult(ioJournal); }

ZelSoftwareConfiguration* ZelTopOperator::GetSoftwareConfiguration() { return _topData.GetSoftwareConfiguration(); }

void ZelTopOperator::SetSoftwareConfiguration(ZelSoftwareConfiguration* iConfig) {
  _topData.SetSoftwareConfiguration(iConfig);
  ZelTopData extensionData = _topExtension->GetTopData();
  extensionData.SetSoftwareConfiguration(iConfig);
  _topExtension->SetTopData(extensionData);
}

bool ZelTopOperator::HasConsistentResult() { return GetResultStatus() == 0 && GetResult() != nullptr; }

namespace {
void DeclareIfNone(ZelExtTopOperator& ioExtension) {
  if (ioExtension.GetInputBodies().empty() && ioExtension.GetInputObjects().empty()) ioExtension.DeclareInputs();
}
}  // namespace

HRESULT ZelTopOperator::GetInputObjectsForJournal(ZelListPtrZelINoxObject& oObjects) {
  DeclareIfNone(*_topExtension);
  for (const auto* list : {&_topExtension->GetInputBodies(), &_topExtension->GetInputObjects()})
    for (const auto& entry : *list)
      if (entry.object) oObjects.Append(entry.object);
  return S_OK;
}

HRESULT ZelTopOperator::ReadInputBodies(ZelListPtrZelBody& oBodies) {
  DeclareIfNone(*_topExtension);
  for (const auto& entry : _topExtension->GetInputBodies())
    if (entry.object && entry.object->IsATypeOf(ZelBodyType)) oBodies.Append(static_cast<ZelBody*>(entry.object));
  return S_OK;
}

void ZelTopOperator::RequireDefinitionOfInputAndOutputObjects() { _topExtension->RequireDefinitionOfInputAndOutputObjects(); }

namespace {
struct RecordEntry {
  uint32_t tag;
  short checkType;
};

bool ReadEntries(ZelNoxStream& ioStream, const char* iCountLabel, std::vector<RecordEntry>& oEntries) {
  size_t count = 0;
  if (!ioStream.ReadCount(iCountLabel, 16, count)) return false;
  oEntries.resize(count);
  for (auto& e : oEntries)
    if (!ioStream.ReadObjectTag("Object", e.tag) || !ioStream.ReadShort("CheckType", e.checkType)) return false;
  return true;
}

// The object of a recorded tag among the rebuilt bodies and their cells, or null.
ZelINoxObject* FindRebuilt(ZelGeoFactory& iFactory, const std::vector<ZelBody*>& iBodies, uint32_t iTag) {
  ZelINoxObject* object = iFactory.FindObjectFromTag(iTag, 1);
  if (!object) return nullptr;
  if (object->IsATypeOf(ZelBodyType))
    return std::find(iBodies.begin(), iBodies.end(), object) != iBodies.end() ? object : nullptr;
  if (!object->IsATypeOf(ZelCellType)) return nullptr;
  const auto* cell = static_cast<const ZelCell*>(object);
  for (const ZelBody* body : iBodies)
    if (body->ContainsCell(cell)) return object;
  return nullptr;
}

HRESULT Refuse(const char* iWhat) {
  ZelDiag::Error("LoadInOutput", "ZelTopOperator", __LINE__, iWhat);
  return E_FAIL;
}
}  // namespace

HRESULT ZelTopOperator::LoadInOutput(ZelNoxStream& ioStream, ZelGeoFactory** ioFactory, ZelTopData* ioTopData,
                                     ZelBodyFreezeMode* oFreezeMode, ZelListPtrZelINoxObject* oInputBodies,
                                     ZelListPtrZelINoxObject* oInputObjects, ZelBody** oResultBody, void*,
                                     ZelNoxQrtScaleManager* iScaleManager, void*) {
  if (oResultBody) *oResultBody = nullptr;
  ZelGeoFactory* factory = ioFactory && *ioFactory ? *ioFactory : ioStream.GetFactory();
  if (!factory) {
    ZelDiag::NullPtr("LoadInOutput", "ZelTopOperator", __LINE__, "factory");
    return E_INVALIDARG;
  }
  const size_t start = ioStream.GetPosition();
  size_t position = 0;
  short header = 0;
  short level = -1, freeze = 0;
  int64_t scale = 1;
  if (ioStream.OpenReadStreamHeader(position, header, 1, "ZelExtGeoOperator") < 0 ||
      !ioStream.ReadShort("NoxLevel", level) || !ioStream.ReadShort("FreezeMode", freeze) ||
      !ioStream.ReadLong("FactoryScale", scale) || (freeze != ZelBodyFreezeOff && freeze != ZelBodyFreezeOn) ||
      scale < 1) {
    ioStream.Seek(start);
    return Refuse("malformed record: no base record");
  }
  std::vector<ZelBody*> bodies;
  if (ZelBodyArchive::Read(ioStream, *factory, &bodies) < 0) {
    ioStream.Seek(start);
    return E_FAIL;
  }
  std::vector<RecordEntry> inputBodies, inputObjects;
  std::vector<ZelINoxObject*> firstList, secondList;
  bool ok = ReadEntries(ioStream, "NbInputBodies", inputBodies) && ReadEntries(ioStream, "NbInputObjects", inputObjects) &&
            ioStream.CloseReadStreamHeader(position, header) >= 0;
  for (const auto* entries : {&inputBodies, &inputObjects}) {
    auto& list = entries == &inputBodies ? firstList : secondList;
    for (const RecordEntry& e : *entries) {
      ZelINoxObject* object = e.tag ? FindRebuilt(*factory, bodies, e.tag) : nullptr;
      ok = ok && (object || e.tag == 0);
      list.push_back(object);
    }
  }
  if (!ok) {
    for (ZelBody* body : bodies) factory->Remove(body, 1);
    ioStream.Seek(start);
    return Refuse("malformed record: bad input declarations");
  }

  if (ioFactory) *ioFactory = factory;
  if (oFreezeMode) *oFreezeMode = static_cast<ZelBodyFreezeMode>(freeze);
  if (ioTopData && level >= 0 && !ioTopData->GetSoftwareConfiguration()) {
    if (ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(std::min(level, GetKilnNoxLevel()))) {
      ioTopData->SetSoftwareConfiguration(config);
      config->Release();
    }
  }
  if (iScaleManager) iScaleManager->SetScale(static_cast<double>(scale) / static_cast<double>(std::max(1, factory->GetScale())));
  if (oInputBodies)
    for (ZelINoxObject* o : firstList) oInputBodies->Append(o);
  if (oInputObjects)
    for (ZelINoxObject* o : secondList) oInputObjects->Append(o);
  return S_OK;
}
