// The singularity-bounding-mesh operator on the 10 mm cube: tubes of four steps about the
// axes of cylindrical transforms, capped by the grid's box.
#include <functional>
#include "ZelSingularityTestSupport.h"

using namespace shells;

TEST_F(SingularityTest, ATubeOfFourStepsAboutTheAxisCappedByTheGridBox) {
  struct Case {
    double x, y;
  };
  for (const Case& c : {Case{5, 5}, Case{2, 5}}) {
    SCOPED_TRACE(c.x);
    ZelBody* body = Boxes(1, Wrapped(c.x, c.y).c_str());
    MakeSingularity(body);
    sop->EnableGenusComputation(true);
    const RunOutcome run = RunCaptured(*sop);
    ASSERT_EQ(run.code, 0) << run.out;
    ASSERT_TRUE(run.result);
    const double h = sop->GetDiscretizationStep();
    ASSERT_GT(h, 0.0);
    // A capped tube is a deformed sphere, so its genus is 0; a tube with an open passage would not
    // qualify.
    EXPECT_EQ(sop->GetIsoSurfaceGenus(), 0);
    ZelListPtrZelVolume volumes;
    run.result->GetVolumes(volumes);
    ASSERT_EQ(volumes.Size(), 1);
    EXPECT_TRUE(volumes[1]->IsClosed());
    const ZelMathBox box = run.result->GetBoundingBox();
    // The height is read from the mesh, since the caps lie on the grid's box and need not lie on
    // the cube.
    const double height = box.High().z - box.Low().z;
    // Volume of a cylinder of radius 4h: π * (4h)² * height = 16π * h² * height, met within 3
    // percent.
    EXPECT_NEAR(VolumeOf(*run.result) / (M_PI * 16 * h * h * height), 1.0, 0.03);
    ExpectTube(*run.result, c.x, c.y, 4 * h, h / 2, h);
    sop.reset();
  }
}

// Walks the journal with its nested lists and counts new faces that name six inputs, as well as
// every deleted object.
TEST_F(SingularityTest, TheJournalReportsTheNewFacesAndTheExclusiveFacesDeleted) {
  ZelBody* body = Boxes(1, Wrapped(5, 5).c_str());
  MakeSingularity(body);
  const RunOutcome run = RunCaptured(*sop);
  ASSERT_EQ(run.code, 0) << run.out;
  int created = 0, deleted = 0;
  std::function<void(ZelNoxJournalList&)> walk = [&](ZelNoxJournalList& j) {
    j.ResetIteration();
    while (ZelNoxJournalItem* item = j.Next()) {
      if (item->GetSubList()) {
        walk(*item->GetSubList());
        continue;
      }
      ZelListPtrZelINoxObject objects;
      // Deletions are handled first because they list their objects instead of an output, and one
      // item may hold several.
      if (item->GetItemType() == ZelNoxJournalItem::kDeletion) {
        item->GetDeletedObjects(objects);
        deleted += objects.Size();
        continue;
      }
      item->GetInputs(objects);
      auto* cell = dynamic_cast<ZelCell*>(item->GetOutput());
      if (cell && cell->IsATypeOf(ZelFaceType) && objects.Size() == 6) ++created;
    }
  };
  walk(journal);
  EXPECT_GE(created, 1);
  // The single cube shares no face with another volume, so all six of its faces are reported as
  // deleted.
  EXPECT_EQ(deleted, 6);
}

// The first box has a plain gyroid and the second an axis through its centre (15, 5). A volume
// without a singularity prints its notice and is passed over; it does not fail the run.
TEST_F(SingularityTest, OnlyTheVolumeWithASingularityGivesATube) {
  std::vector<ZelMathBox> boxes = {ZelMathBox(0, 10, 0, 10, 0, 10), ZelMathBox(10, 20, 0, 10, 0, 10)};
  ZelBody* body = body_ops::MakeBoxesBody(factory, boxes);
  body = body_ops::Attach(factory, body, body_ops::VolumeOf(*body, 1), kGyroid5);
  body = body_ops::Attach(factory, body, body_ops::VolumeOf(*body, 2), Wrapped(15, 5).c_str());
  ASSERT_TRUE(body);
  const int before = factory.GetBodyCount();
  MakeSingularity(body);
  const RunOutcome run = RunCaptured(*sop);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("There is no singularity for this field."), std::string::npos);
  EXPECT_EQ(CountCells(*run.result, ZelVolumeType), 1);
  ExpectTube(*run.result, 15, 5, 4 * sop->GetDiscretizationStep(), sop->GetDiscretizationStep() / 2,
             sop->GetDiscretizationStep());
  // Only the result is added, nothing for the volume that was passed over.
  EXPECT_EQ(factory.GetBodyCount(), before + 1);
}

// The box is 20 high, so the tube along Z is about twice as long as the one along X through (0, 2,
// 5), which crosses only 10. With equal radii the longer one has the larger volume and is the one
// expected.
TEST_F(SingularityTest, TwoAxesKeepTheLargerTube) {
  ZelBody* body = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 10, 0, 10, 0, 20)});
  const std::string text = "U " + Wrapped(5, 5) + "W 0 2 5 1 0 0 1 " + kGyroid5;
  body = body_ops::Attach(factory, body, body_ops::VolumeOf(*body, 1), text.c_str());
  MakeSingularity(body);
  const RunOutcome run = RunCaptured(*sop);
  ASSERT_EQ(run.code, 0) << run.out;
  ExpectTube(*run.result, 5, 5, 4 * sop->GetDiscretizationStep(), sop->GetDiscretizationStep() / 2,
             sop->GetDiscretizationStep());
}

