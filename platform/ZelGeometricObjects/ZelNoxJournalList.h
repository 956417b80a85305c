#pragma once
// Journal of created, modified and deleted cells of an operation.
//
// Two views of the same history:
// - tag records (Report / GetRecords): one event and a persistent tag each;
// - reports (ReportCreation / ReportDeletion, walked with Next): which objects an
//   object was made from, and which objects were deleted. FindLasts follows the
//   creation reports from an object to its last images.
// Every report also adds the matching tag records. Reports hold a reference on the
// objects they name, so the pointers they hand out stay valid while the journal lives.
//
// Life cycle: a journal made with new starts with one reference (AddRef / Release,
// 16 bits, deleted by the Release that drops the count to 0); `delete` and automatic
// storage stay valid for a journal whose reference was never shared.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelLists.h"

class ZelSoftwareConfiguration;
class ZelINoxObject;
class ZelVolume;
class ZelNoxJournalList;

// Extra information of a report; reserved (pass null; never owned by the journal).
class ZelNoxJournalInfo;

// One entry of a journal: a single report, or a sub-list (an inserted journal that
// Tass has not merged yet).
class ZelNoxJournalItem {
 public:
  // Item types of single reports.
  static constexpr int kCreation = 1;   // outputs made from inputs
  static constexpr int kDeletion = 26;  // deleted objects

  ~ZelNoxJournalItem();
  ZelNoxJournalItem(const ZelNoxJournalItem&) = delete;
  ZelNoxJournalItem& operator=(const ZelNoxJournalItem&) = delete;

  int GetItemType() const { return _type; }
  bool IsSubList() const { return _subList != nullptr; }
  // The journal of a sub-list entry (owned by the entry), null for a single report.
  ZelNoxJournalList* GetSubList() const { return _subList.get(); }
  // Creation: the objects the output was made from (may be empty). Deletion: empty.
  void GetInputs(ZelListPtrZelINoxObject& ioList) const;
  // Creation: the object made. Deletion: null.
  ZelINoxObject* GetOutput() const { return _output.get(); }
  // Deletion: appends the deleted objects in report order; creation: nothing.
  void GetDeletedObjects(ZelListPtrZelINoxObject& ioList) const;

 private:
  friend class ZelNoxJournalList;
  ZelNoxJournalItem() = default;
  int _type = 0;
  std::vector<nox::SharedPtr<ZelINoxObject>> _objects;  // inputs or deleted objects
  nox::SharedPtr<ZelINoxObject> _output;
  std::unique_ptr<ZelNoxJournalList> _subList;
};

class ZelNoxJournalList {
 public:
  enum class Event { Created = 0, Modified = 1, Deleted = 2 };
  struct Record {
    Event event;
    unsigned tag;
    bool operator==(const Record&) const = default;
  };
  // FindLasts requests.
  static constexpr int kAnyImage = 0;     // every last image
  static constexpr int kVolumeImages = 1; // last images that are volumes (cells of dimension 3)

  ZelNoxJournalList(ZelSoftwareConfiguration* iConfig, ZelNoxJournalList* iParent);
  ZelNoxJournalList(const ZelNoxJournalList&) = delete;
  ZelNoxJournalList& operator=(const ZelNoxJournalList&) = delete;
  ~ZelNoxJournalList();

  // 16-bit reference count, 1 at construction. AddRef answers the new count and
  // refuses to wrap (stays at 0xFFFF). Release answers the count left and deletes the
  // journal at 0 (the journal must then come from new).
  std::uint16_t AddRef();
  std::uint16_t Release();
  std::uint16_t GetRefCount() const { return _refCount; }

  void Report(Event iEvent, const ZelINoxObject* iObject);
  void Report(Event iEvent, unsigned iTag);

  // iCell was made from iInputs (null entries skipped). Adds one creation report and a
  // Created record of iCell. E_INVALIDARG (nothing recorded) for a null cell; 0 otherwise.
  int ReportCreation(const ZelListPtrZelINoxObject& iInputs, ZelINoxObject* iCell, ZelNoxJournalInfo* iInfo);
  template <class T>
  int ReportCreation(const ZelListPtr<T>& iInputs, ZelINoxObject* iCell, ZelNoxJournalInfo* iInfo) {
    return ReportCreation(ToObjects(iInputs), iCell, iInfo);
  }
  // The objects of iList were deleted (null entries skipped). Adds one deletion report
  // (none for a list without objects) and a Deleted record per object. Returns 0.
  int ReportDeletion(const ZelListPtrZelINoxObject& iList, ZelNoxJournalInfo* iInfo);
  template <class T>
  int ReportDeletion(const ZelListPtr<T>& iList, ZelNoxJournalInfo* iInfo) {
    return ReportDeletion(ToObjects(iList), iInfo);
  }

  // Appends to ioList the last images of iObject: the outputs of the creation reports
  // made from it, each replaced in turn by its own last images when it has some (chains
  // followed to the end, cycles cut), in report order, each once. An image that was
  // later reported deleted without images of its own is not a last image. iRequest
  // kAnyImage keeps every last image, kVolumeImages only volumes; other requests give
  // nothing. iObject itself is never listed. Reports of un-merged sub-lists count.
  // Returns the number of objects appended.
  int FindLasts(const ZelINoxObject* iObject, int iRequest, ZelListPtrZelINoxObject& ioList) const;
  // The same, keeping only cells.
  int FindLasts(const ZelINoxObject* iObject, int iRequest, ZelListPtrZelCell& ioList) const;
  // The volumes that stand for iVolume after the journal's run, appended to ioVolumes:
  // its last volume images, or iVolume itself when it has none (so a null one stays null).
  void AppendVolumesStandingFor(ZelVolume* iVolume, std::vector<ZelVolume*>& ioVolumes) const;
  // The same for the pairs of iPairs from index iFirst on: each volume's stand-ins,
  // paired with its second member, appended to ioPairs.
  template <class T>
  void AppendPairsStandingFor(const std::vector<std::pair<ZelVolume*, T>>& iPairs, size_t iFirst,
                              std::vector<std::pair<ZelVolume*, T>>& ioPairs) const {
    std::vector<ZelVolume*> standing;
    for (size_t j = iFirst; j < iPairs.size(); ++j) {
      standing.clear();
      AppendVolumesStandingFor(iPairs[j].first, standing);
      for (ZelVolume* volume : standing) ioPairs.emplace_back(volume, iPairs[j].second);
    }
  }

  // Walks the entries: the first call (or the first after the end was reached or after
  // ResetIteration) answers the first entry, each next call the following one, null at
  // the end. Entries added while walking are reached.
  ZelNoxJournalItem* Next();
  void ResetIteration() { _cursor = 0; _current = false; }
  // Removes iItem (null: the entry last answered by Next) with its tag records that no
  // other report keeps; the walk goes on with the entry after it. iMode and iReserved
  // are reserved (0). 0 on success; E_INVALIDARG when the entry is not in this journal
  // (or, for null, when there is no current entry).
  int RemoveReport(ZelNoxJournalItem* iItem, int iMode, void* iReserved);
  int GetReportCount() const { return static_cast<int>(_items.size()); }

  // Takes ownership of a sub-journal (an entry of its own until Tass merges it); null
  // or this journal itself are ignored.
  void InsertJournal(ZelNoxJournalList* iJournal);
  // Merges the inserted journals into this one (their reports and records appended in
  // order) and drops repeated records.
  void Tass();
  const std::vector<Record>& GetRecords() const { return _records; }
  int GetSubJournalCount() const;
  ZelNoxJournalList* GetParent() const { return _parent; }

 private:
  template <class T>
  static ZelListPtrZelINoxObject ToObjects(const ZelListPtr<T>& iList) {
    ZelListPtrZelINoxObject out;
    for (T* p : iList) out.Append(p);
    return out;
  }
  void CollectCreations(std::vector<const ZelNoxJournalItem*>& ioCreations,
                        std::vector<const ZelINoxObject*>& ioDeleted) const;

  ZelSoftwareConfiguration* _config;
  ZelNoxJournalList* _parent;
  std::vector<Record> _records;
  std::vector<std::unique_ptr<ZelNoxJournalItem>> _items;
  size_t _cursor = 0;     // index of the entry the next Next answers
  bool _current = false;  // whether _cursor - 1 is the entry last answered
  std::uint16_t _refCount = 1;
};
