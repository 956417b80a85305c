/*
 * Inserts one body into another: the inserted volume stays whole, the host loses the overlap, and
 * both use the same face cells where they meet. The type number given at creation decides which
 * operand is the host, and the result lists the host pieces first and the inserted volume last.
 * The tests compare volumes with hand-computed values and follow the input cells through the
 * journal to their images. They also cover hosts that are split, swallowed or already share faces,
 * and inputs refused at creation or by Run.
 */
#include <gtest/gtest.h>
#include "ZelPQxCreateDynBoolean.h"
#include "ZelPQxCreateTopRelimitBodyTestHelpers.h"

namespace {

using namespace zel_boolean_test;

// Faces held by both volumes of a two-volume body.
std::vector<ZelFace*> SharedFaces(const ZelBody& iBody) {
  // Faces are compared by pointer, so two faces that merely coincide are not shared. The body
  // needs at least two volumes, as at() throws otherwise; further volumes are ignored.
  const auto volumes = Volumes(iBody);
  std::vector<ZelFace*> shared;
  const auto second = Faces(*volumes.at(1));
  for (ZelFace* f : Faces(*volumes.at(0)))
    if (std::find(second.begin(), second.end(), f) != second.end()) shared.push_back(f);
  return shared;
}

double Area(const std::vector<ZelFace*>& iFaces) {
  double a = 0.0;
  for (ZelFace* f : iFaces) a += f->GetArea();
  return a;
}

TEST(ZelPQxCreateDynBoolean, InsertedBoxKeepsItsVolumeAndSharesItsContactFaces) {
  // The host loses the overlap; the union volume is exact: 8 + 8 - 1.
  struct Case {
    int type;
    // Type 3 takes the same operands in the reverse order, (inserted, host). The checks below are
    // the same for both types, so the order of the result volumes must not depend on the order of
    // the call.
    bool hostFirst;  // operand order of the call: (host, inserted) for type 1
  };
  for (const Case c : {Case{1, true}, Case{3, false}}) {
    SCOPED_TRACE(c.type);
    ZelGeoFactory factory;
    ZelBody* host = Box(factory, 0, 2, 0, 2, 0, 2);
    ZelBody* inserted = Box(factory, 1, 3, 1, 3, 1, 3);
    ZelNoxJournalList journal(nullptr, nullptr);
    ZelIPQxDynBoolean* op = c.hostFirst ? ZelPQxCreateDynBoolean(&factory, ZelTopData(nullptr, &journal), c.type, host, inserted)
                                        : ZelPQxCreateDynBoolean(&factory, ZelTopData(nullptr, &journal), c.type, inserted, host);
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->Run(), 0);
    ZelBody* result = op->GetResult();
    op->Release();
    ASSERT_NE(result, nullptr);
    const auto volumes = Volumes(*result);
    ASSERT_EQ(volumes.size(), 2u);
    // The boxes overlap in the unit cube from 1 to 2 on each axis, so the host keeps 8 - 1 = 7.
    EXPECT_NEAR(CheckedVolume(*result, 0), 7.0, 1e-12);  // host piece
    EXPECT_NEAR(CheckedVolume(*result, 1), 8.0, 1e-12);  // inserted box
    EXPECT_NEAR(CheckedVolume(*result, 0) + CheckedVolume(*result, 1), 15.0, 1e-12);
    // The three unit squares of the inserted box inside the host are shared cells.
    EXPECT_NEAR(Area(SharedFaces(*result)), 3.0, 1e-12);
    // Journal: volumes map to their images in order.
    const auto hostImages = Lasts(journal, Volumes(*host).front(), ZelNoxJournalList::kVolumeImages);
    const auto insertedImages = Lasts(journal, Volumes(*inserted).front(), ZelNoxJournalList::kVolumeImages);
    // Each input volume must have exactly one final image, and it must be the very cell found in
    // the result.
    ASSERT_EQ(hostImages.size(), 1u);
    ASSERT_EQ(insertedImages.size(), 1u);
    EXPECT_EQ(hostImages.front(), volumes[0]);
    EXPECT_EQ(insertedImages.front(), volumes[1]);
    // Every input face keeps an image (each box face has a part outside the other box).
    for (ZelBody* b : {host, inserted})
      for (ZelFace* f : Faces(*Volumes(*b).front())) EXPECT_FALSE(Lasts(journal, f, 0).empty());
  }
}

TEST(ZelPQxCreateDynBoolean, HostCutInTwoAndHostSwallowed) {
  ZelGeoFactory factory;
  // A bar cut in two by a slab, and a small box swallowed by it.
  ZelBody* host = factory.CreateBody();
  // The small box spans 2.2 to 2.4 in x, 3 to 3.5 in y and 0 to 1 in z, strictly inside the slab,
  // so nothing of it can remain.
  for (ZelBody* b : {Box(factory, 0, 4, 0, 1, 0, 1), Box(factory, 2.2, 2.4, 3, 3.5, 0, 1)}) host->AddDomain(Volumes(*b).front());
  ZelBody* slab = Box(factory, 1.5, 2.5, -1, 4, -1, 2);
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelIPQxDynBoolean* op = ZelPQxCreateDynBoolean(&factory, ZelTopData(nullptr, &journal), 1, host, slab);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  op->Release();
  ASSERT_NE(result, nullptr);
  // Two bar pieces, x = 0 to 1.5 and 2.5 to 4, come before the slab. The swallowed box adds no
  // volume.
  ASSERT_EQ(Volumes(*result).size(), 3u);
  EXPECT_NEAR(CheckedVolume(*result, 0), 1.5, 1e-12);
  EXPECT_NEAR(CheckedVolume(*result, 1), 1.5, 1e-12);
  EXPECT_NEAR(CheckedVolume(*result, 2), 1.0 * 5.0 * 3.0, 1e-12);
  const auto hostVolumes = Volumes(*host);
  EXPECT_EQ(Lasts(journal, hostVolumes[0], ZelNoxJournalList::kVolumeImages).size(), 2u);
  EXPECT_TRUE(Lasts(journal, hostVolumes[1], ZelNoxJournalList::kVolumeImages).empty());
  // An empty image list alone could also mean that the volume was never reported, so the journal
  // is searched for an explicit deletion of it.
  bool swallowedDeleted = false;
  // The journal keeps its own reading position. It is reset so that Next() starts at the first
  // item, and Next() ends the loop with null.
  journal.ResetIteration();
  while (ZelNoxJournalItem* item = journal.Next())
    if (item->GetItemType() == ZelNoxJournalItem::kDeletion) {
      ZelListPtrZelINoxObject deleted;
      item->GetDeletedObjects(deleted);
      swallowedDeleted = swallowedDeleted || deleted.Locate(hostVolumes[1]) > 0;
    }
  EXPECT_TRUE(swallowedDeleted);
}

TEST(ZelPQxCreateDynBoolean, RefusedInputs) {
  ZelGeoFactory factory;
  ZelBody* a = Box(factory, 0, 1, 0, 1, 0, 1);
  // Only types 1 and 3 are accepted. A wrong type, a null factory or a null operand gives no
  // operator at all.
  for (int type : {0, 2, 4, -1}) EXPECT_EQ(ZelPQxCreateDynBoolean(&factory, ZelTopData(), type, a, a), nullptr);
  EXPECT_EQ(ZelPQxCreateDynBoolean(nullptr, ZelTopData(), 1, a, a), nullptr);
  EXPECT_EQ(ZelPQxCreateDynBoolean(&factory, ZelTopData(), 1, nullptr, a), nullptr);
  EXPECT_EQ(ZelPQxCreateDynBoolean(&factory, ZelTopData(), 3, a, nullptr), nullptr);
  ZelBody* empty = factory.CreateBody();
  // A host without volumes is a valid pointer, so the creation succeeds and the refusal comes from
  // Run.
  ZelIPQxDynBoolean* op = ZelPQxCreateDynBoolean(&factory, ZelTopData(), 1, empty, a);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->Run(), E_INVALIDARG);
  EXPECT_EQ(op->GetResult(), nullptr);
  op->Release();
}

}  // namespace

namespace {

using namespace zel_boolean_test;

// A two-volume body whose volumes share faces: [0,2]^3 minus [1,3]^3, and [1,3]^3.
ZelBody* TwoVolumes(ZelGeoFactory& ioFactory) {
  // Gives null when the operator cannot be created or its run fails, so callers must test the
  // pointer before using the body.
  ZelIPQxDynBoolean* op = ZelPQxCreateDynBoolean(&ioFactory, ZelTopData(), 1, Box(ioFactory, 0, 2, 0, 2, 0, 2),
                                                 Box(ioFactory, 1, 3, 1, 3, 1, 3));
  if (!op || op->Run() != 0) return nullptr;
  ZelBody* result = op->GetResult();
  op->Release();
  return result;
}

TEST(ZelPQxCreateDynBoolean, HostsThatShareFaces) {
  ZelGeoFactory factory;
  ZelBody* host = TwoVolumes(factory);
  ASSERT_NE(host, nullptr);
  // Call the three cubes A, B and C, with C inserted. A and B together hold 15. C overlaps each of
  // them in 1.5^3 = 3.375, and the unit cube common to A and B lies inside C, so C covers 3.375 +
  // 3.375 - 1 = 5.75 of them.
  ZelBody* inserted = Box(factory, 0.5, 2.5, 0.5, 2.5, 0.5, 2.5);
  ZelIPQxDynBoolean* op = ZelPQxCreateDynBoolean(&factory, ZelTopData(), 3, inserted, host);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  op->Release();
  ASSERT_NE(result, nullptr);
  const auto volumes = Volumes(*result);
  double total = 0.0;
  for (size_t i = 0; i < volumes.size(); ++i) total += CheckedVolume(*result, i);
  EXPECT_NEAR(total, 15.0 + 8.0 - 5.75, 1e-9);  // |A u B u C|
  // The inserted volume is found as the last one, because the test does not fix how many pieces
  // the host volumes leave.
  EXPECT_NEAR(CheckedVolume(*result, volumes.size() - 1), 8.0, 1e-12);
}

}  // namespace
