/*
 * Runs an operator on a list of bodies and checks the volumes it puts into one result body. With
 * imprint on, volumes are cut along each other and use the same face cells where they meet; with
 * it off, they are put side by side as they are. Modes are set before Run, and GetResult is read
 * after it. The operator can be released once the result is fetched, since the result body is
 * still used after that. Result volumes are compared by index, so their order, which follows the
 * input list, is part of what is checked.
 */
#include <gtest/gtest.h>
#include "ZelPQxCreateCompatible_Kernel.h"
#include "ZelPQxCreateTopRelimitBodyTestHelpers.h"
#include "ZelStatusCodes.h"

namespace {

using namespace zel_boolean_test;

TEST(ZelPQxCreateCompatible_Kernel, RemainingVolumesAreFoundInTheResultJournal) {
  ZelGeoFactory factory;
  // Disconnected volumes: a bar that the body cuts in two, and a cube it only touches.
  ZelBody* disconnected = factory.CreateBody();
  // Both boxes become domains of one body, so a single entry of the input list carries two
  // separate volumes.
  for (ZelBody* b : {Box(factory, 0, 4, 0, 1, 0, 1), Box(factory, 0, 1, 5, 6, 0, 1)})
    disconnected->AddDomain(Volumes(*b).front());
  ZelBody* body = Box(factory, 1.5, 2.5, -1, 5, -1, 2);
  ZelListPtrZelBody bodies;
  bodies.Append(disconnected);
  bodies.Append(body);
  ZelNoxJournalList opJournal(nullptr, nullptr);
  ZelIPQxCompatible_Kernel* op = ZelPQxCreateCompatible_Kernel(&factory, ZelTopData(nullptr, &opJournal), bodies, true, false);
  ASSERT_NE(op, nullptr);
  op->SetImprintMode(true);
  op->SetFuseMode(false);
  ASSERT_EQ(op->Run(), 0);
  ZelNoxJournalList resultJournal(nullptr, nullptr);
  ZelBody* result = op->GetResult(&resultJournal);
  op->Release();
  ASSERT_NE(result, nullptr);
  const auto volumes = Volumes(*result);
  ASSERT_EQ(volumes.size(), 4u);
  // The bar runs from x = 0 to 4 and loses 1.5 to 2.5, which leaves two pieces of 1.5. The cube
  // keeps 1, and the cutting body stays whole with 1 * 6 * 3 = 18.
  const double expected[] = {1.5, 1.5, 1.0, 6.0 * 3.0};
  for (size_t i = 0; i < volumes.size(); ++i) EXPECT_NEAR(CheckedVolume(*result, i), expected[i], 1e-12) << i;
  const auto inputs = Volumes(*disconnected);
  // One journal was handed over at creation and the other to GetResult. Both must lead from the
  // input volumes to the same final cells, in the same order.
  for (const ZelNoxJournalList* j : {&resultJournal, &opJournal}) {
    const auto split = Lasts(*j, inputs[0], ZelNoxJournalList::kVolumeImages);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], volumes[0]);
    EXPECT_EQ(split[1], volumes[1]);
    const auto kept = Lasts(*j, inputs[1], ZelNoxJournalList::kVolumeImages);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], volumes[2]);
  }
  // The bar's cut ends are shared with the body's volume.
  const auto last = Faces(*volumes[3]);
  // Faces are matched by pointer, so two coincident but separate faces would not count. Each bar
  // piece has one 1 x 1 cut end, which makes 2 in all.
  double sharedArea = 0.0;
  for (size_t v = 0; v < 2; ++v)
    for (ZelFace* f : Faces(*volumes[v]))
      if (std::find(last.begin(), last.end(), f) != last.end()) sharedArea += f->GetArea();
  EXPECT_NEAR(sharedArea, 2.0, 1e-12);
}

TEST(ZelPQxCreateCompatible_Kernel, ModesAndRefusedInputs) {
  ZelGeoFactory factory;
  ZelBody* a = Box(factory, 0, 2, 0, 2, 0, 2);
  ZelBody* b = Box(factory, 1, 3, 0, 2, 0, 2);
  ZelListPtrZelBody bodies;
  // An empty list and a null factory are refused at creation, with null in place of an operator.
  EXPECT_EQ(ZelPQxCreateCompatible_Kernel(&factory, ZelTopData(), bodies, true, false), nullptr);
  bodies.Append(a);
  bodies.Append(b);
  EXPECT_EQ(ZelPQxCreateCompatible_Kernel(nullptr, ZelTopData(), bodies, true, false), nullptr);

  // Without imprint the volumes are put together unchanged (they overlap).
  ZelIPQxCompatible_Kernel* op = ZelPQxCreateCompatible_Kernel(&factory, ZelTopData(), bodies, true, false);
  ASSERT_NE(op, nullptr);
  op->SetImprintMode(false);
  ASSERT_EQ(op->Run(), 0);
  ASSERT_NE(op->GetResult(), nullptr);
  EXPECT_NEAR(CheckedVolume(*op->GetResult(), 0), 8.0, 1e-12);
  EXPECT_NEAR(CheckedVolume(*op->GetResult(), 1), 8.0, 1e-12);
  // Fusing is refused; no result.
  op->SetFuseMode(true);
  // The same operator has just succeeded, so this also checks that a refused run drops the earlier
  // result and leaves no new body in the factory.
  const int before = factory.GetBodyCount();
  EXPECT_EQ(op->Run(), E_NOTIMPL);
  EXPECT_EQ(op->GetResult(), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), before);
  op->Release();

  ZelListPtrZelBody withNull;
  withNull.Append(a);
  withNull.Append(nullptr);
  // A null entry does not stop the creation; it is reported by Run.
  op = ZelPQxCreateCompatible_Kernel(&factory, ZelTopData(), withNull, true, false);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->Run(), E_INVALIDARG);
  op->Release();
}

}  // namespace

namespace {

using namespace zel_boolean_test;

// No mode is set here, so the common face has to come from the operator's starting state. The side
// of a at x = 2 measures 2 x 1, and b covers only y = 0.5 to 1.5 of it, so that side must be split
// to share an area of 1.
TEST(ZelPQxCreateCompatible_Kernel, TouchingVolumesGetACommonFace) {
  ZelGeoFactory factory;
  ZelBody* a = Box(factory, 0, 2, 0, 2, 0, 1);
  ZelBody* b = Box(factory, 2, 3, 0.5, 1.5, 0, 1);  // touches a on part of x = 2
  ZelListPtrZelBody bodies;
  bodies.Append(a);
  bodies.Append(b);
  ZelIPQxCompatible_Kernel* op = ZelPQxCreateCompatible_Kernel(&factory, ZelTopData(), bodies, true, false);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  op->Release();
  ASSERT_NE(result, nullptr);
  const auto volumes = Volumes(*result);
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_NEAR(CheckedVolume(*result, 0), 4.0, 1e-12);
  EXPECT_NEAR(CheckedVolume(*result, 1), 1.0, 1e-12);
  const auto second = Faces(*volumes[1]);
  double shared = 0.0;
  for (ZelFace* f : Faces(*volumes[0]))
    if (std::find(second.begin(), second.end(), f) != second.end()) shared += f->GetArea();
  EXPECT_NEAR(shared, 1.0, 1e-12);
}

}  // namespace
