#include "ZelNoxJournalList.h"
#include <algorithm>
#include <set>
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelINoxObject.h"
#include "ZelSoftwareConfiguration.h"

ZelNoxJournalItem::~ZelNoxJournalItem() = default;

void ZelNoxJournalItem::GetInputs(ZelListPtrZelINoxObject& ioList) const {
  if (_type != kCreation) return;
  for (const auto& o : _objects) ioList.Append(o.get());
}

void ZelNoxJournalItem::GetDeletedObjects(ZelListPtrZelINoxObject& ioList) const {
  if (_type != kDeletion) return;
  for (const auto& o : _objects) ioList.Append(o.get());
}

ZelNoxJournalList::ZelNoxJournalList(ZelSoftwareConfiguration* iConfig, ZelNoxJournalList* iParent)
    : _config(iConfig), _parent(iParent) {
  if (_config) _config->AddRef();
}

ZelNoxJournalList::~ZelNoxJournalList() {
  if (_config) _config->Release();
}

std::uint16_t ZelNoxJournalList::AddRef() {
  if (_refCount == 0xFFFF) {
    ZEL_DIAG_ERROR("journal reference count at its limit");
    return _refCount;
  }
  return ++_refCount;
}

std::uint16_t ZelNoxJournalList::Release() {
  if (_refCount == 0) return 0;
  const std::uint16_t left = --_refCount;
  if (left == 0) delete this;
  return left;
}

void ZelNoxJournalList::Report(Event iEvent, const ZelINoxObject* iObject) {
  if (iObject) Report(iEvent, iObject->GetPersistentTag());
}

void ZelNoxJournalList::Report(Event iEvent, unsigned iTag) { _records.push_back({iEvent, iTag}); }

int ZelNoxJournalList::ReportCreation(const ZelListPtrZelINoxObject& iInputs, ZelINoxObject* iCell,
                                      ZelNoxJournalInfo*) {
  if (!iCell) return E_INVALIDARG;
  std::unique_ptr<ZelNoxJournalItem> item(new ZelNoxJournalItem);
  item->_type = ZelNoxJournalItem::kCreation;
  for (ZelINoxObject* o : iInputs)
    if (o) item->_objects.emplace_back(o);
  item->_output = nox::SharedPtr<ZelINoxObject>(iCell);
  _items.push_back(std::move(item));
  Report(Event::Created, iCell);
  return S_OK;
}

int ZelNoxJournalList::ReportDeletion(const ZelListPtrZelINoxObject& iList, ZelNoxJournalInfo*) {
  std::unique_ptr<ZelNoxJournalItem> item(new ZelNoxJournalItem);
  item->_type = ZelNoxJournalItem::kDeletion;
  for (ZelINoxObject* o : iList)
    if (o) {
      item->_objects.emplace_back(o);
      Report(Event::Deleted, o);
    }
  if (!item->_objects.empty()) _items.push_back(std::move(item));
  return S_OK;
}

void ZelNoxJournalList::CollectCreations(std::vector<const ZelNoxJournalItem*>& ioCreations,
                                         std::vector<const ZelINoxObject*>& ioDeleted) const {
  for (const auto& item : _items) {
    if (item->IsSubList()) {
      item->_subList->CollectCreations(ioCreations, ioDeleted);
    } else if (item->_type == ZelNoxJournalItem::kCreation) {
      ioCreations.push_back(item.get());
    } else if (item->_type == ZelNoxJournalItem::kDeletion) {
      for (const auto& o : item->_objects) ioDeleted.push_back(o.get());
    }
  }
}

int ZelNoxJournalList::FindLasts(const ZelINoxObject* iObject, int iRequest, ZelListPtrZelINoxObject& ioList) const {
  if (!iObject || (iRequest != kAnyImage && iRequest != kVolumeImages)) return 0;
  std::vector<const ZelNoxJournalItem*> creations;
  std::vector<const ZelINoxObject*> deleted;
  CollectCreations(creations, deleted);
  auto imagesOf = [&](const ZelINoxObject* iFrom) {
    std::vector<ZelINoxObject*> images;
    for (const ZelNoxJournalItem* c : creations)
      for (const auto& in : c->_objects)
        if (in.get() == iFrom) {
          if (std::find(images.begin(), images.end(), c->_output.get()) == images.end())
            images.push_back(c->_output.get());
          break;
        }
    return images;
  };
  std::vector<ZelINoxObject*> lasts;
  std::set<const ZelINoxObject*> visited{iObject};
  // Depth-first in report order; an image with images of its own gives way to them.
  std::vector<ZelINoxObject*> stack;
  {
    auto first = imagesOf(iObject);
    stack.assign(first.rbegin(), first.rend());
  }
  while (!stack.empty()) {
    ZelINoxObject* o = stack.back();
    stack.pop_back();
    if (!visited.insert(o).second) continue;
    auto next = imagesOf(o);
    next.erase(std::remove_if(next.begin(), next.end(), [&](ZelINoxObject* n) { return visited.count(n) > 0; }),
               next.end());
    if (!next.empty()) {
      stack.insert(stack.end(), next.rbegin(), next.rend());
      continue;
    }
    if (std::find(deleted.begin(), deleted.end(), o) != deleted.end()) continue;
    if (iRequest == kVolumeImages && !(o->IsATypeOf(ZelCellType) && static_cast<ZelCell*>(o)->GetDimension() == 3))
      continue;
    if (std::find(lasts.begin(), lasts.end(), o) == lasts.end()) lasts.push_back(o);
  }
  for (ZelINoxObject* o : lasts) ioList.Append(o);
  return static_cast<int>(lasts.size());
}

int ZelNoxJournalList::FindLasts(const ZelINoxObject* iObject, int iRequest, ZelListPtrZelCell& ioList) const {
  ZelListPtrZelINoxObject all;
  FindLasts(iObject, iRequest, all);
  int n = 0;
  for (ZelINoxObject* o : all)
    if (o->IsATypeOf(ZelCellType)) {
      ioList.Append(static_cast<ZelCell*>(o));
      ++n;
    }
  return n;
}

void ZelNoxJournalList::AppendVolumesStandingFor(ZelVolume* iVolume, std::vector<ZelVolume*>& ioVolumes) const {
  ZelListPtrZelINoxObject images;
  if (iVolume) FindLasts(iVolume, kVolumeImages, images);
  if (images.Size() == 0) ioVolumes.push_back(iVolume);
  for (ZelINoxObject* image : images) ioVolumes.push_back(static_cast<ZelVolume*>(image));
}

ZelNoxJournalItem* ZelNoxJournalList::Next() {
  if (_cursor >= _items.size()) {
    ResetIteration();
    return nullptr;
  }
  _current = true;
  return _items[_cursor++].get();
}

int ZelNoxJournalList::RemoveReport(ZelNoxJournalItem* iItem, int, void*) {
  size_t index = _items.size();
  if (!iItem) {
    if (!_current || _cursor == 0) return E_INVALIDARG;
    index = _cursor - 1;
  } else {
    for (size_t i = 0; i < _items.size(); ++i)
      if (_items[i].get() == iItem) index = i;
    if (index == _items.size()) return E_INVALIDARG;
  }
  const bool wasCurrent = _current && index + 1 == _cursor;
  std::unique_ptr<ZelNoxJournalItem> removed = std::move(_items[index]);
  _items.erase(_items.begin() + static_cast<long>(index));
  if (index < _cursor) --_cursor;
  if (wasCurrent) _current = false;
  // Drop the tag records of the removed report that no remaining report keeps.
  if (!removed->IsSubList()) {
    auto kept = [&](Event iEvent, const ZelINoxObject* iObject) {
      for (const auto& item : _items) {
        if (item->IsSubList()) continue;
        if (iEvent == Event::Created && item->_type == ZelNoxJournalItem::kCreation && item->_output.get() == iObject)
          return true;
        if (iEvent == Event::Deleted && item->_type == ZelNoxJournalItem::kDeletion)
          for (const auto& o : item->_objects)
            if (o.get() == iObject) return true;
      }
      return false;
    };
    auto drop = [&](Event iEvent, const ZelINoxObject* iObject) {
      if (kept(iEvent, iObject)) return;
      const Record r{iEvent, iObject->GetPersistentTag()};
      auto it = std::find(_records.begin(), _records.end(), r);
      if (it != _records.end()) _records.erase(it);
    };
    if (removed->_type == ZelNoxJournalItem::kCreation) drop(Event::Created, removed->_output.get());
    else
      for (const auto& o : removed->_objects) drop(Event::Deleted, o.get());
  }
  return S_OK;
}

void ZelNoxJournalList::InsertJournal(ZelNoxJournalList* iJournal) {
  if (!iJournal || iJournal == this) return;
  std::unique_ptr<ZelNoxJournalItem> item(new ZelNoxJournalItem);
  item->_subList.reset(iJournal);
  _items.push_back(std::move(item));
}

int ZelNoxJournalList::GetSubJournalCount() const {
  return static_cast<int>(std::count_if(_items.begin(), _items.end(), [](const auto& i) { return i->IsSubList(); }));
}

void ZelNoxJournalList::Tass() {
  std::vector<std::unique_ptr<ZelNoxJournalItem>> merged;
  for (auto& item : _items) {
    if (!item->IsSubList()) {
      merged.push_back(std::move(item));
      continue;
    }
    ZelNoxJournalList& child = *item->_subList;
    child.Tass();
    _records.insert(_records.end(), child._records.begin(), child._records.end());
    for (auto& sub : child._items) merged.push_back(std::move(sub));
  }
  _items = std::move(merged);
  ResetIteration();
  std::vector<Record> unique;
  for (const Record& r : _records)
    if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
  _records = std::move(unique);
}
