// Reports of the journal: chains of creations, deletions, walking and removal, counts.
#include <gtest/gtest.h>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelTopTools.h"

namespace {

// Cells of two unit boxes: volumes and their faces.
struct Cells {
  // Declared before the lists and, in each test, before the journal, so it is destroyed after
  // them; a journal holds references on the cells it reports and has to let go of them first.
  ZelGeoFactory factory;
  ZelVolume* a = nullptr;
  ZelVolume* b = nullptr;
  // These lists count from 1, so facesA[1] is the first face, whereas GetDomain counts from 0.
  ZelListPtrZelFace facesA, facesB;
  Cells() {
    a = static_cast<ZelVolume*>(ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(0, 0, 0), ZelMathPoint(1, 1, 1)))->GetDomain(0));
    b = static_cast<ZelVolume*>(ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(2, 0, 0), ZelMathPoint(3, 1, 1)))->GetDomain(0));
    a->GetFaces(facesA);
    b->GetFaces(facesB);
  }
};

// Keeps the order given and passes null entries through, which the deletion test relies on.
ZelListPtrZelINoxObject List(std::initializer_list<ZelINoxObject*> iObjects) {
  ZelListPtrZelINoxObject l;
  for (ZelINoxObject* o : iObjects) l.Append(o);
  return l;
}

}  // namespace

TEST(ZelNoxJournalList, FindLastsFollowsAChainOfTwoReportsToTheLastImages) {
  Cells c;
  ZelNoxJournalList journal(nullptr, nullptr);
  // face A1 -> face A2 -> {volume a, face A3}; face B1 -> volume b.
  ASSERT_EQ(journal.ReportCreation(List({c.facesA[1]}), c.facesA[2], nullptr), 0);
  ASSERT_EQ(journal.ReportCreation(List({c.facesA[2]}), c.a, nullptr), 0);
  // Two inputs share one image here, so B1 gets A3 from this report and b from the next; that is
  // why its last images below are A3 and then b, in report order.
  ASSERT_EQ(journal.ReportCreation(List({c.facesA[2], c.facesB[1]}), c.facesA[3], nullptr), 0);
  ASSERT_EQ(journal.ReportCreation(c.facesB, c.b, nullptr), 0);

  ZelListPtrZelINoxObject lasts;
  // A2 is passed through and not returned, because it has images of its own: A1 leads to A2, and
  // A2 to a and A3, which lead nowhere further.
  EXPECT_EQ(journal.FindLasts(c.facesA[1], ZelNoxJournalList::kAnyImage, lasts), 2);
  ASSERT_EQ(lasts.Size(), 2);
  EXPECT_EQ(lasts[1], c.a);
  EXPECT_EQ(lasts[2], c.facesA[3]);
  ZelListPtrZelCell volumes;
  // The same walk as above, but the filter drops the face A3 and leaves the volume.
  EXPECT_EQ(journal.FindLasts(c.facesA[1], ZelNoxJournalList::kVolumeImages, volumes), 1);
  EXPECT_EQ(volumes[1], c.a);
  ZelListPtrZelINoxObject ofB;
  EXPECT_EQ(journal.FindLasts(c.facesB[1], ZelNoxJournalList::kAnyImage, ofB), 2);
  EXPECT_EQ(ofB[1], c.facesA[3]);
  EXPECT_EQ(ofB[2], c.b);
  ZelListPtrZelINoxObject none;
  // An object without images is not its own last image, so the count is 0; an unknown image kind
  // and a null object also find nothing rather than fail.
  EXPECT_EQ(journal.FindLasts(c.a, ZelNoxJournalList::kAnyImage, none), 0);
  EXPECT_EQ(journal.FindLasts(c.facesA[1], 7, none), 0);
  EXPECT_EQ(journal.FindLasts(nullptr, 0, none), 0);
  EXPECT_EQ(none.Size(), 0);
  EXPECT_EQ(journal.ReportCreation(List({c.facesA[1]}), nullptr, nullptr), E_INVALIDARG);
}

TEST(ZelNoxJournalList, DeletedImagesAreNotLastImagesAndCyclesEnd) {
  Cells c;
  ZelNoxJournalList journal(nullptr, nullptr);
  journal.ReportCreation(List({c.facesA[1]}), c.facesA[2], nullptr);
  journal.ReportCreation(List({c.facesA[1]}), c.facesA[3], nullptr);
  // The null beside A3 must be tolerated.
  journal.ReportDeletion(List({c.facesA[3], nullptr}), nullptr);
  journal.ReportCreation(List({c.facesA[2]}), c.facesA[4], nullptr);
  journal.ReportCreation(List({c.facesA[4]}), c.facesA[2], nullptr);  // a cycle
  ZelListPtrZelINoxObject lasts;
  EXPECT_EQ(journal.FindLasts(c.facesA[1], ZelNoxJournalList::kAnyImage, lasts), 1);
  // The walk goes A1, A2, A4 and finds that A4 leads only back to A2, already visited, so A4
  // counts as the last image. A3 is left out because it was deleted.
  EXPECT_EQ(lasts[1], c.facesA[4]);
  // An empty deletion list records nothing.
  const int reports = journal.GetReportCount();
  journal.ReportDeletion(ZelListPtrZelINoxObject(), nullptr);
  EXPECT_EQ(journal.GetReportCount(), reports);
}

TEST(ZelNoxJournalList, WalkRemovesDeletionReportsAndKeepsTheRest) {
  Cells c;
  ZelNoxJournalList journal(nullptr, nullptr);
  journal.ReportDeletion(List({c.facesA[1], c.facesA[2]}), nullptr);
  journal.ReportCreation(List({c.facesA[1]}), c.a, nullptr);
  journal.ReportDeletion(List({c.facesB[1]}), nullptr);
  journal.ReportDeletion(List({c.facesB[2]}), nullptr);
  auto* child = new ZelNoxJournalList(nullptr, nullptr);
  child->ReportDeletion(List({c.facesB[3]}), nullptr);
  journal.InsertJournal(child);

  // Before Tass the inserted journal is a sub-list entry, and its reports count for FindLasts.
  int subLists = 0;
  while (ZelNoxJournalItem* item = journal.Next()) subLists += item->IsSubList() ? 1 : 0;
  EXPECT_EQ(subLists, 1);
  journal.Tass();
  EXPECT_EQ(journal.GetSubJournalCount(), 0);
  // Four reports made directly plus the one taken over from the child.
  EXPECT_EQ(journal.GetReportCount(), 5);

  // Remove the deletion reports that name none of the kept faces.
  ZelListPtrZelFace keep;
  keep.Append(c.facesA[2]);
  keep.Append(c.facesB[3]);
  while (ZelNoxJournalItem* item = journal.Next()) {
    if (item->IsSubList() || item->GetItemType() != ZelNoxJournalItem::kDeletion) continue;
    ZelListPtrZelINoxObject deleted;
    item->GetDeletedObjects(deleted);
    bool concerned = false;
    // The type test has to come before the cast. Locate gives a position counted from 1, so 0
    // means the face is not in the list.
    for (ZelINoxObject* o : deleted)
      concerned |= o->IsATypeOf(ZelFaceType) && keep.Locate(static_cast<ZelFace*>(o)) > 0;
    if (!concerned) {
      // A null first argument removes the entry the walk stands on. The reports of B1 and B2 are
      // neighbours, so removing the first must not make the walk skip the second.
      EXPECT_EQ(journal.RemoveReport(0, 0, 0), 0);
    }
  }
  std::vector<int> types;
  std::vector<ZelINoxObject*> firstObjects;
  // The previous walk ran until Next returned null, so this one starts again at the first entry
  // without ResetIteration.
  while (ZelNoxJournalItem* item = journal.Next()) {
    types.push_back(item->GetItemType());
    ZelListPtrZelINoxObject objects;
    if (item->GetItemType() == ZelNoxJournalItem::kDeletion) item->GetDeletedObjects(objects);
    else item->GetInputs(objects);
    firstObjects.push_back(objects[1]);
  }
  // The first deletion report stays whole although only A2 of its two faces is kept; the last one
  // is the child's.
  EXPECT_EQ(types, (std::vector<int>{ZelNoxJournalItem::kDeletion, ZelNoxJournalItem::kCreation, ZelNoxJournalItem::kDeletion}));
  EXPECT_EQ(firstObjects, (std::vector<ZelINoxObject*>{c.facesA[1], c.facesA[1], c.facesB[3]}));
  // The tag records of the removed reports went with them.
  const auto& records = journal.GetRecords();
  // Records are matched by event and persistent tag, not by object pointer.
  auto has = [&](ZelNoxJournalList::Event e, const ZelINoxObject* o) {
    return std::find(records.begin(), records.end(), ZelNoxJournalList::Record{e, o->GetPersistentTag()}) != records.end();
  };
  EXPECT_TRUE(has(ZelNoxJournalList::Event::Deleted, c.facesA[2]));
  EXPECT_TRUE(has(ZelNoxJournalList::Event::Created, c.a));
  EXPECT_FALSE(has(ZelNoxJournalList::Event::Deleted, c.facesB[1]));
  EXPECT_FALSE(has(ZelNoxJournalList::Event::Deleted, c.facesB[2]));
  // Nothing current after a removal or outside a walk.
  EXPECT_EQ(journal.RemoveReport(0, 0, 0), E_INVALIDARG);
}

TEST(ZelNoxJournalList, RemovingAGivenEntryKeepsTheWalkInStep) {
  Cells c;
  ZelNoxJournalList journal(nullptr, nullptr);
  for (int f = 1; f <= 4; ++f) journal.ReportDeletion(List({c.facesA[f]}), nullptr);
  auto firstDeleted = [](ZelNoxJournalItem* iItem) {
    ZelListPtrZelINoxObject l;
    iItem->GetDeletedObjects(l);
    return l[1];
  };
  ZelNoxJournalItem* first = journal.Next();
  ZelNoxJournalItem* second = journal.Next();
  ASSERT_NE(second, nullptr);
  // Puts the walk back before the first entry; Next then returns the same item pointer as before,
  // so second is still valid for the removal.
  journal.ResetIteration();
  EXPECT_EQ(journal.Next(), first);
  // Removing the entry just ahead of the walk leaves the current one removable.
  EXPECT_EQ(journal.RemoveReport(second, 0, nullptr), 0);
  EXPECT_EQ(journal.RemoveReport(nullptr, 0, nullptr), 0);  // first
  ZelNoxJournalItem* next = journal.Next();
  ASSERT_NE(next, nullptr);
  // With entries 1 and 2 gone, the walk goes on at the third and neither repeats nor skips one.
  EXPECT_EQ(firstDeleted(next), c.facesA[3]);
  next = journal.Next();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(firstDeleted(next), c.facesA[4]);
  EXPECT_EQ(journal.Next(), nullptr);
  EXPECT_EQ(journal.GetReportCount(), 2);
  ZelNoxJournalList other(nullptr, nullptr);
  other.ReportDeletion(List({c.facesB[1]}), nullptr);
  // An entry of another journal is refused.
  EXPECT_EQ(journal.RemoveReport(other.Next(), 0, nullptr), E_INVALIDARG);
}

TEST(ZelNoxJournalList, SixteenBitReferenceCountDeletesAtZeroAndDoesNotWrap) {
  Cells c;
  // Allocated with new because the last Release deletes the object; a journal on the stack must
  // not be released to zero.
  auto* journal = new ZelNoxJournalList(nullptr, nullptr);
  journal->ReportCreation(List({c.facesA[1]}), c.a, nullptr);
  // Read after the report, so it includes the journal's own reference; the count must be one lower
  // once the journal is deleted.
  const unsigned long cellRefs = c.a->GetRefCount();
  EXPECT_EQ(journal->GetRefCount(), 1);
  EXPECT_EQ(journal->AddRef(), 2);
  EXPECT_EQ(journal->Release(), 1);
  EXPECT_EQ(journal->Release(), 0);  // deleted: its reference on the cell is gone
  EXPECT_EQ(c.a->GetRefCount(), cellRefs - 1);

  ZelNoxJournalList held(nullptr, nullptr);
  // The count starts at 1 and the loop adds 65534, which gives 65535, the largest 16-bit value.
  // One more AddRef must stay there, since wrapping to 0 would make a held journal look
  // unreferenced.
  for (int i = 1; i < 0xFFFF; ++i) held.AddRef();
  EXPECT_EQ(held.GetRefCount(), 0xFFFF);
  EXPECT_EQ(held.AddRef(), 0xFFFF);
  EXPECT_EQ(held.GetRefCount(), 0xFFFF);
}
