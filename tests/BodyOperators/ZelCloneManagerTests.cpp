// The clone engine: independent copies of topology and geometry, with the image query.
#include <gtest/gtest.h>
#include <set>
#include <unordered_set>
#include "BodyOperatorsSupport.h"
#include "ZelBodyDuplicator.h"
#include "ZelCloneManager.h"
#include "ZelNoxJournalList.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {
using namespace body_ops;

// A cell kind the engine does not know.
class StrangeCell : public ZelCell {
 public:
  using ZelCell::ZelCell;
  // Dimension 1 is what the edges report too, so this number alone does not tell the cell from a
  // kind that can be copied.
  int GetDimension() const override { return 1; }
  ZelMathBox GetBoundingBox() const override { return ZelMathBox(); }
};

// Two boxes of one body that share the face x = 20: [0,20]^3 and [20,30]x[0,20]x[0,20].
class CloneManager : public ::testing::Test {
 protected:
  // VolumeOf counts from 1 in the order of the boxes: volume 1 is the cube with edge 20, volume 2
  // the box beside it.
  void SetUp() override {
    source = MakeBoxesBody(factory, {ZelMathBox(0, 20, 0, 20, 0, 20), ZelMathBox(20, 30, 0, 20, 0, 20)});
  }
  // Queues one body, runs the engine and asks for the image. It uses EXPECT because ASSERT macros
  // need a function that returns void, so a failed step does not stop here and callers have to
  // check the result for null.
  ZelBody* Clone(ZelCloneManager& ioManager, ZelBody* iBody) {
    EXPECT_EQ(ioManager.Add(iBody, nullptr), S_OK);
    EXPECT_EQ(ioManager.Run(), S_OK);
    return ioManager.ReadImage(iBody);
  }
  // A member of the fixture, so it outlives the managers, which are locals of the test bodies and
  // hold its address.
  ZelGeoFactory factory;
  ZelBody* source = nullptr;
};

TEST_F(CloneManager, TheCopyHasNewCellsWithTheSameGeometry) {
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  ZelBody* image = Clone(manager, source);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image, source);
  EXPECT_TRUE(factory.Holds(image));
  EXPECT_EQ(image->GetNumberOfDomains(), 2);
  // 12 vertices, 20 edges, 11 faces and 2 volumes: the common side is counted once.
  for (int dim : {0, 1, 2, 3}) EXPECT_EQ(CellsOf(*image, dim).size(), CellsOf(*source, dim).size()) << dim;
  // Two separate boxes would have 16 vertices, 24 edges and 12 faces. The common side takes off 4
  // vertices, 4 edges and 1 face, which leaves 12, 20 and 11.
  EXPECT_EQ(CellsOf(*image, 0).size(), 12u);
  EXPECT_EQ(CellsOf(*image, 1).size(), 20u);
  EXPECT_EQ(CellsOf(*image, 2).size(), 11u);

  // All source tags are gathered first, so that a copy's tag is checked against the whole source
  // and not just against the cell it was made from.
  std::set<unsigned> sourceTags;
  for (ZelCell* c : CellsOf(*source)) sourceTags.insert(c->GetPersistentTag());
  for (ZelCell* c : CellsOf(*source)) {
    ZelCell* copy = manager.ReadImage(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, c);
    EXPECT_EQ(copy->GetDimension(), c->GetDimension());
    EXPECT_EQ(sourceTags.count(copy->GetPersistentTag()), 0u);
    // Together with the next line this shows that the two bodies have no cell in common, which a
    // plain duplicate would have.
    EXPECT_TRUE(image->ContainsCell(copy));
    EXPECT_FALSE(image->ContainsCell(c));
    EXPECT_EQ(copy->GetBoundingBox(), c->GetBoundingBox());
  }
  // The enclosed volume of the first box, and the second's as the source reckons it.
  EXPECT_DOUBLE_EQ(VolumeOf(*image, 1)->ComputeVolume(), 8000.0);
  EXPECT_DOUBLE_EQ(VolumeOf(*image, 2)->ComputeVolume(), VolumeOf(*source, 2)->ComputeVolume());
  EXPECT_TRUE(VolumeOf(*image, 1)->IsClosed());
}

TEST_F(CloneManager, FacesKeepTheirTriangulationAndPlane) {
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  ASSERT_NE(Clone(manager, source), nullptr);
  for (ZelCell* c : CellsOf(*source, 2)) {
    const auto* face = static_cast<const ZelFace*>(c);
    // ReadImage answers for single cells as well as for the body, so source and copy are paired
    // directly and the order of cells in the image does not matter.
    const auto* copy = static_cast<const ZelFace*>(manager.ReadImage(c));
    ASSERT_TRUE(copy->IsATypeOf(ZelFaceType));
    EXPECT_EQ(copy->GetPoints(), face->GetPoints());
    EXPECT_EQ(copy->GetTriangles(), face->GetTriangles());
    ASSERT_TRUE(copy->IsPlanar());
    // Origin and both directions are compared one by one: the same plane in space with another
    // origin or turned axes would fail.
    EXPECT_EQ(copy->GetPlane().GetOrigin(), face->GetPlane().GetOrigin());
    EXPECT_EQ(copy->GetPlane().GetFirstDirection(), face->GetPlane().GetFirstDirection());
    EXPECT_EQ(copy->GetPlane().GetSecondDirection(), face->GetPlane().GetSecondDirection());
    EXPECT_DOUBLE_EQ(copy->GetArea(), face->GetArea());
  }
}

// What the source shares, the copy shares: the common face of the two volumes, the
// edges between faces, the vertices between edges.
TEST_F(CloneManager, SharedStructureStaysShared) {
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  ZelBody* image = Clone(manager, source);
  ASSERT_NE(image, nullptr);
  // Returns a std::set because the intersection below needs both ranges sorted, here by address.
  auto facesOf = [](const ZelVolume* iVolume) {
    ZelListPtrZelFace faces;
    iVolume->GetFaces(faces);
    return std::set<const ZelFace*>(faces.begin(), faces.end());
  };
  const auto a = facesOf(VolumeOf(*image, 1)), b = facesOf(VolumeOf(*image, 2));
  std::vector<const ZelFace*> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  // Six faces on either side but 11 in the body leave exactly one in both sets. Had the engine
  // copied the volumes independently, the intersection would be empty.
  ASSERT_EQ(common.size(), 1u);
  EXPECT_DOUBLE_EQ(common[0]->GetBoundingBox().Low().x, 20.0);
  EXPECT_DOUBLE_EQ(common[0]->GetBoundingBox().High().x, 20.0);

  // Every edge of the copy bounds as many loops as its source edge.
  std::map<const ZelEdge*, int> sourceUses, imageUses;
  // Counts for both bodies how many face loops run along an edge. An ordinary box edge bounds 2
  // faces; the 4 edges of the common side bound 3, namely that face and one more from either box.
  // That gives 16 x 2 + 4 x 3 = 44 uses, which is 11 faces of 4 edges.
  for (const auto* body : {source, image})
    for (ZelCell* c : CellsOf(*body, 2)) {
      const auto* face = static_cast<const ZelFace*>(c);
      // Loop 0 is enough, since the body has 11 loops for its 11 faces.
      for (int e = 0; e < face->GetLoop(0)->GetEdgeCount(); ++e)
        ++(body == source ? sourceUses : imageUses)[face->GetLoop(0)->GetEdge(e)];
    }
  // The sizes are compared first because the next loop walks the source edges and would miss a
  // surplus edge in the copy.
  ASSERT_EQ(imageUses.size(), sourceUses.size());
  // An edge without a counterpart in the copy makes operator[] insert a count of 0, so it shows up
  // as a mismatch.
  for (const auto& [edge, uses] : sourceUses)
    EXPECT_EQ(imageUses[static_cast<const ZelEdge*>(manager.ReadImage(edge))], uses);
  for (ZelCell* c : CellsOf(*source, 1)) {
    const auto* edge = static_cast<const ZelEdge*>(c);
    const auto* copy = static_cast<const ZelEdge*>(manager.ReadImage(c));
    // Start and end are checked separately, so an edge copied in the reverse direction fails even
    // though it joins the right vertices.
    EXPECT_EQ(copy->GetStart(), manager.ReadImage(edge->GetStart()));
    EXPECT_EQ(copy->GetEnd(), manager.ReadImage(edge->GetEnd()));
    EXPECT_EQ(copy->GetPolyline(), edge->GetPolyline());
  }
}

// The copy lives on its own: the source can go and the copy keeps its geometry.
TEST_F(CloneManager, TheCopyOutlivesItsSource) {
  // Declared outside the block so that the pointer is still there after the manager is destroyed.
  // The copy must depend neither on the manager nor on the source.
  ZelBody* image = nullptr;
  {
    ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
    image = Clone(manager, source);
  }
  ASSERT_TRUE(factory.Remove(source, 1));
  ASSERT_TRUE(factory.Holds(image));
  EXPECT_DOUBLE_EQ(VolumeOf(*image, 1)->ComputeVolume(), 8000.0);
  EXPECT_EQ(CellsOf(*image, 2).size(), 11u);
}

// Bodies that share cells (a body and its duplicate) have copies that share them too.
TEST_F(CloneManager, BodiesClonedTogetherShareTheirCopies) {
  ZelBody* duplicate = factory.CreateBody();
  ZelTopData topData;
  ZelBodyDuplicator* duplicator = duplicate->CreateDuplicator(source, topData);
  // The duplicator reports success with 1, unlike the HRESULT calls around it, where S_OK is 0.
  ASSERT_EQ(duplicator->Run(), 1);
  // Gives the duplicator back, so it must come after the last use of that pointer.
  duplicator->Release();
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  // Both bodies are queued before a single run, so a cell found in both can be given one image.
  ASSERT_EQ(manager.Add(source, nullptr), S_OK);
  ASSERT_EQ(manager.Add(duplicate, nullptr), S_OK);
  ASSERT_EQ(manager.Run(), S_OK);
  ZelBody* first = manager.ReadImage(source);
  ZelBody* second = manager.ReadImage(duplicate);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // Two different bodies with one and the same first domain, and that domain is not the source's.
  EXPECT_EQ(first->GetDomain(0), second->GetDomain(0));
  EXPECT_NE(first->GetDomain(0), source->GetDomain(0));
}

TEST_F(CloneManager, WiresKeepTheirPolylines) {
  auto a = nox::MakeShared<ZelVertex>(factory, ZelMathPoint(0, 0, 0));
  auto b = nox::MakeShared<ZelVertex>(factory, ZelMathPoint(2, 0, 0));
  // The middle point (1,1,0) lies off the line between the two vertices, so a polyline rebuilt
  // from the end points alone would not pass.
  auto arc = nox::MakeShared<ZelEdge>(factory, a.get(), b.get(),
                                      std::vector<ZelMathPoint>{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  // Runs from b back to a and closes the wire, with no polyline given.
  auto back = nox::MakeShared<ZelEdge>(factory, b.get(), a.get());
  ZelBody* wireBody = factory.CreateBody();
  wireBody->AddDomain(nox::MakeShared<ZelWire>(factory, std::vector<ZelEdge*>{arc.get(), back.get()}).get());
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  ZelBody* image = Clone(manager, wireBody);
  ASSERT_NE(image, nullptr);
  const auto* wire = static_cast<const ZelWire*>(image->GetDomain(0));
  ASSERT_TRUE(wire->IsATypeOf(ZelWireType));
  ASSERT_EQ(wire->GetEdgeCount(), 2);
  EXPECT_EQ(wire->GetEdge(0)->GetPolyline(), arc->GetPolyline());
  // The first edge starts where the second ends. Equal pointers show that this vertex was copied
  // once for both edges.
  EXPECT_EQ(wire->GetEdge(0)->GetStart(), wire->GetEdge(1)->GetEnd());
  EXPECT_NE(wire->GetEdge(0)->GetStart(), a.get());
}

TEST_F(CloneManager, TheReportListsWhatWasMade) {
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  ZelBody* image = Clone(manager, source);
  // Two journals, so that the records of the full report and of the bodies-only report do not mix.
  ZelNoxJournalList all(nullptr, nullptr), bodies(nullptr, nullptr);
  ASSERT_EQ(manager.WriteReport(&all, ZelCloneManager::kCreationReport, true), S_OK);
  ASSERT_EQ(manager.WriteReport(&bodies, ZelCloneManager::kCreationReport, false), S_OK);
  ASSERT_EQ(bodies.GetRecords().size(), 1u);
  EXPECT_EQ(bodies.GetRecords()[0], (ZelNoxJournalList::Record{ZelNoxJournalList::Event::Created, image->GetPersistentTag()}));
  // The body, then every cell of the copy, containers included, each once.
  std::set<unsigned> reported;
  for (const auto& r : all.GetRecords()) {
    EXPECT_EQ(r.event, ZelNoxJournalList::Event::Created);
    // insert returns false in second for a tag already present, which catches a cell reported
    // twice.
    EXPECT_TRUE(reported.insert(r.tag).second);
  }
  // This finds cells missing from the report. The total below, 59 records without a repeated tag,
  // rules out extra ones.
  for (ZelCell* c : CellsOf(*image)) EXPECT_EQ(reported.count(c->GetPersistentTag()), 1u);
  // Body, vertices, edges, loops, faces, shells, volumes.
  EXPECT_EQ(all.GetRecords().size(), 1u + 12 + 20 + 11 + 11 + 2 + 2);
  // The run before this succeeded, so the refusals come from the arguments: an unknown report kind
  // here, a null journal next.
  EXPECT_EQ(manager.WriteReport(&all, 22, true), E_INVALIDARG);
  EXPECT_EQ(manager.WriteReport(nullptr, ZelCloneManager::kCreationReport, true), E_INVALIDARG);
}

TEST_F(CloneManager, TheImageTestKnowsItsOwnCopies) {
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  ZelBody* image = Clone(manager, source);
  // The supposed image comes first and the source second. The relation has a direction, and a body
  // does not count as its own image.
  EXPECT_NE(manager.IsImageOf(image, source), 0);
  EXPECT_EQ(manager.IsImageOf(source, image), 0);
  EXPECT_EQ(manager.IsImageOf(source, source), 0);
  EXPECT_EQ(manager.IsImageOf(nullptr, source), 0);
  EXPECT_EQ(manager.IsImageOf(image, nullptr), 0);
  // A body in the same factory that was not given to the manager has no image, and neither have
  // its cells.
  ZelBody* other = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  EXPECT_EQ(manager.IsImageOf(other, source), 0);
  EXPECT_EQ(manager.ReadImage(other), nullptr);
  EXPECT_EQ(manager.ReadImage(other->GetDomain(0)), nullptr);
  // A copy that changed since it was made no longer passes.
  image->AddDomain(other->GetDomain(0));
  // The answer depends on what the image contains now and not just on the pair noted during the
  // run: a third domain is enough to change it.
  EXPECT_EQ(manager.IsImageOf(image, source), 0);
}

TEST_F(CloneManager, RefusedInputs) {
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  EXPECT_EQ(manager.Add(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(manager.Add(source->GetDomain(0), nullptr), E_INVALIDARG);
  // The body itself is refused as the second argument, while null is accepted there.
  EXPECT_EQ(manager.Add(source, source), E_INVALIDARG);
  EXPECT_EQ(manager.Add(source, nullptr), S_OK);
  // Adding a body twice is no error but is told apart: S_FALSE counts as success for SUCCEEDED, so
  // callers who care must compare the value.
  EXPECT_EQ(manager.Add(source, nullptr), S_FALSE);
  const int before = factory.GetBodyCount();
  // The constructor and Add accept a type other than kDeepCopy; it is Run that refuses it.
  ZelCloneManager otherType(&factory, 2, nullptr);
  ASSERT_EQ(otherType.Add(source, nullptr), S_OK);
  zeltest::StdoutCapture capture;
  EXPECT_EQ(otherType.Run(), E_INVALIDARG);
  EXPECT_NE(capture.Text().find("_cloneType == kDeepCopy not satisfied."), std::string::npos);
  EXPECT_EQ(otherType.ReadImage(source), nullptr);
  // A missing factory is likewise reported by Run and not by the constructor or Add.
  ZelCloneManager noFactory(nullptr, ZelCloneManager::kDeepCopy, nullptr);
  ASSERT_EQ(noFactory.Add(source, nullptr), S_OK);
  zeltest::StdoutCapture capture2;
  EXPECT_EQ(noFactory.Run(), E_INVALIDARG);
  capture2.Text();
  // The count from before both refused runs still holds, so neither left a body in the factory.
  EXPECT_EQ(factory.GetBodyCount(), before);
}

// A body the engine cannot copy makes the run fail as a whole: the copy of the body
// before it goes too, and neither has an image.
TEST_F(CloneManager, AFailedRunLeavesNothingBehind) {
  ZelBody* strange = factory.CreateBody();
  strange->AddDomain(nox::MakeShared<StrangeCell>(factory).get());
  const int before = factory.GetBodyCount();
  ZelCloneManager manager(&factory, ZelCloneManager::kDeepCopy, nullptr);
  // The order matters: with the strange body first, the run could stop before there was a copy to
  // take back.
  ASSERT_EQ(manager.Add(source, nullptr), S_OK);
  ASSERT_EQ(manager.Add(strange, nullptr), S_OK);
  zeltest::StdoutCapture capture;
  // E_FAIL, not the E_INVALIDARG of refused settings: the trouble shows up while cells are being
  // copied.
  EXPECT_EQ(manager.Run(), E_FAIL);
  const std::string lines = capture.Text();
  EXPECT_NE(lines.find("Error in CopyCell at ZelCloneManager:"), std::string::npos) << lines;
  EXPECT_EQ(factory.GetBodyCount(), before);
  EXPECT_EQ(manager.ReadImage(source), nullptr);
  EXPECT_EQ(manager.ReadImage(source->GetDomain(0)), nullptr);
  ZelNoxJournalList journal(nullptr, nullptr);
  // After a failed run a report is still a valid request. It succeeds and writes no records.
  EXPECT_EQ(manager.WriteReport(&journal, ZelCloneManager::kCreationReport, true), S_OK);
  EXPECT_TRUE(journal.GetRecords().empty());
}

}  // namespace
