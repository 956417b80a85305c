// Bodies written in full into a record and rebuilt in another factory.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include "ZelBodyArchive.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResource.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathStream.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

// A resource of numbers that records itself.
class NumbersResource : public ZelImplicitResource {
 public:
  // Takes the numbers by value and moves them in, so a reader can hand over its vector without a
  // copy.
  explicit NumbersResource(std::vector<double> iValues) : values(std::move(iValues)) {}
  const char* GetResourceKind() const override { return "TestNumbers"; }
  // The label "Values" must match the one in Read, because a field read under another label fails.
  HRESULT Stream(ZelMathStream& ioStream) const override {
    ioStream.WriteDoubleArray("Values", values);
    return S_OK;
  }
  // Makes a new object for the caller to hold, or returns null when the labelled array is missing.
  static ZelImplicitResource* Read(ZelMathStream& ioStream) {
    std::vector<double> v;
    return ioStream.ReadDoubleArray("Values", v) ? new NumbersResource(std::move(v)) : nullptr;
  }
  std::vector<double> values;
};

// A resource of a kind no reader knows.
class OpaqueResource : public ZelImplicitResource {
 public:
  // Overrides nothing but the kind, and the fixture registers no reader for "TestOpaque". The
  // archive therefore has to leave it out and warn.
  const char* GetResourceKind() const override { return "TestOpaque"; }
};

// The list counts from 1, so the first volume is volumes[1]; a body without volumes gives null.
ZelVolume* FirstVolume(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Size() ? volumes[1] : nullptr;
}

// Keeps the order of GetCells, so comparing two of these vectors checks the order of the cells as
// well as their tags.
std::vector<unsigned> Tags(const ZelBody& iBody) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells);
  std::vector<unsigned> tags;
  for (ZelCell* c : cells) tags.push_back(c->GetPersistentTag());
  return tags;
}

// Each call writes to a stream of its own, so the bytes hold one complete record that starts at
// position 0.
std::vector<uint8_t> Archive(const std::vector<ZelINoxObject*>& iRoots) {
  ZelMathStream out;
  EXPECT_EQ(ZelBodyArchive::Write(out, iRoots), S_OK);
  return out.GetBytes();
}

// Keeps originals in one factory and rebuilt bodies in another. Tags are unique per factory, so a
// copy can carry the tag of its original while both exist.
class BodyArchive : public ::testing::Test {
 protected:
  // Readers are registered by kind for the whole class, not per factory, so TearDown sets the
  // entry back to null to keep this reader out of other tests.
  void SetUp() override { ZelImplicitResource::RegisterReader("TestNumbers", &NumbersResource::Read); }
  void TearDown() override { ZelImplicitResource::RegisterReader("TestNumbers", nullptr); }

  // Reads bytes into the replay factory; the rebuilt bodies.
  std::vector<ZelBody*> Load(const std::vector<uint8_t>& iBytes, HRESULT iExpected = S_OK) {
    ZelMathStream in(iBytes);
    std::vector<ZelBody*> bodies;
    EXPECT_EQ(ZelBodyArchive::Read(in, replay, &bodies), iExpected);
    return bodies;
  }

  // As members of the fixture, both factories outlive the locals of a test body, including the
  // cells and surfaces that tests create in them.
  ZelGeoFactory factory;
  ZelGeoFactory replay;
};

// Checks a copied box at three levels: tags of the body and its cells, the geometry of the faces,
// and the state of the factory that rebuilt it.
TEST_F(BodyArchive, ABoxComesBackWithItsTagsGeometryAndVolume) {
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
  const auto bodies = Load(Archive({box}));
  ASSERT_EQ(bodies.size(), 1u);
  const ZelBody& copy = *bodies[0];
  EXPECT_EQ(copy.GetPersistentTag(), box->GetPersistentTag());
  EXPECT_EQ(Tags(copy), Tags(*box));
  // The side is 20, so the volume is 20 * 20 * 20 = 8000.
  EXPECT_DOUBLE_EQ(FirstVolume(copy)->ComputeVolume(), 8000.0);
  EXPECT_EQ(copy.GetBoundingBox(), box->GetBoundingBox());

  ZelListPtrZelFace before, after;
  FirstVolume(*box)->GetFaces(before);
  FirstVolume(copy)->GetFaces(after);
  ASSERT_EQ(after.Size(), 6);
  // Face lists count from 1, hence the bounds 1 to 6. Matching faces by index also requires the
  // copy to keep their order.
  for (int f = 1; f <= 6; ++f) {
    EXPECT_EQ(after[f]->GetPersistentTag(), before[f]->GetPersistentTag());
    // Points are compared exactly, without a tolerance: coordinates must come back as written, not
    // be computed again.
    EXPECT_EQ(after[f]->GetPoints(), before[f]->GetPoints());
    EXPECT_EQ(after[f]->GetTriangles(), before[f]->GetTriangles());
    ASSERT_TRUE(after[f]->IsPlanar());
    EXPECT_EQ(after[f]->GetPlane().GetNormal(), before[f]->GetPlane().GetNormal());
  }
  // The replay factory finds every cell by its recorded tag, and hands out new tags above them.
  for (unsigned tag : Tags(*box)) EXPECT_NE(replay.FindObjectFromTag(tag, 1), nullptr) << tag;
  ZelBody* later = replay.CreateBody();
  EXPECT_GT(later->GetPersistentTag(), box->GetPersistentTag());
}

TEST_F(BodyArchive, ATiltedPlanarFaceKeepsItsExactPlane) {
  // The two directions are neither unit vectors nor perpendicular; their dot product is -0.27 +
  // 0.07 - 0.154 = -0.354. A reader that rebuilt the plane from the points could hardly hit the
  // same values.
  const ZelMathPlane tilted({0.3, -1.7, 2.9}, {0.3, 0.7, -0.2}, {-0.9, 0.1, 0.77});
  std::vector<ZelMathPoint> polygon;
  // The corners are given as (u, v) pairs and mapped through the plane, so they lie on it up to
  // rounding.
  for (auto [u, v] : {std::pair{0.0, 0.0}, {1.3, 0.1}, {1.1, 0.9}, {-0.2, 1.4}}) polygon.push_back(tilted.Evaluate(u, v));
  ZelBody* face = ZelTopTools::CreatePlanarPolygonBody(factory, tilted, polygon);
  ASSERT_NE(face, nullptr);
  const auto bodies = Load(Archive({face}));
  ASSERT_EQ(bodies.size(), 1u);
  // Domains count from 0, unlike the cell lists, which count from 1. The cast relies on the body
  // having been made from a single polygon.
  const auto* before = static_cast<const ZelFace*>(face->GetDomain(0));
  const auto* after = static_cast<const ZelFace*>(bodies[0]->GetDomain(0));
  ASSERT_TRUE(after->IsPlanar());
  // The copy is compared with the plane stored in the source face, not with the one passed in, so
  // any change made while building the face does not matter here.
  EXPECT_EQ(after->GetPlane().GetOrigin(), before->GetPlane().GetOrigin());
  EXPECT_EQ(after->GetPlane().GetFirstDirection(), before->GetPlane().GetFirstDirection());
  EXPECT_EQ(after->GetPlane().GetSecondDirection(), before->GetPlane().GetSecondDirection());
  EXPECT_EQ(after->GetPoints(), before->GetPoints());
  EXPECT_EQ(after->GetArea(), before->GetArea());
}

TEST_F(BodyArchive, CellsSharedBetweenBodiesStayShared) {
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelBody* duplicate = factory.CreateBody();
  // Adds the same volume object, not a copy, so the two bodies share every cell beneath it.
  duplicate->AddDomain(box->GetDomain(0));
  // A second volume bounded by the same shell.
  ZelVolume* first = FirstVolume(*box);
  auto second = nox::MakeShared<ZelVolume>(factory, std::vector<ZelShell*>{first->GetShell(0)});
  // The box now has two domains: the volume it shares with the duplicate, and a second volume that
  // shares only the shell of the first.
  box->AddDomain(second.get());

  const auto bodies = Load(Archive({box, duplicate}));
  ASSERT_EQ(bodies.size(), 2u);
  // Comparing pointers is the point here. Equal tags would not show that the reader built one
  // volume and used it in both bodies.
  EXPECT_EQ(bodies[0]->GetDomain(0), bodies[1]->GetDomain(0));
  auto* a = static_cast<ZelVolume*>(bodies[0]->GetDomain(0));
  auto* b = static_cast<ZelVolume*>(bodies[0]->GetDomain(1));
  EXPECT_EQ(a->GetShell(0), b->GetShell(0));
  EXPECT_EQ(b->GetPersistentTag(), second->GetPersistentTag());
}

// Follows the whole chain from body to implicit data, volume group, surface, dependencies and
// resources, and checks that each link in the copy leads to rebuilt objects rather than to
// originals.
TEST_F(BodyArchive, ImplicitDataComesBackWithDependenciesAndResources) {
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 2, 0, 2, 0, 2));
  ZelBody* wall = ZelTopTools::CreateBoxBody(factory, ZelMathBox(5, 6, 0, 1, 0, 1));
  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(&factory, true);
  auto surface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      implicitFactory->CreateImplicitSurface(FirstVolume(*box), ZelUnicodeString("- X #BPH.7 "), 0.25));
  auto numbers = nox::SharedPtr<ZelImplicitResource>::Adopt(new NumbersResource({1.0, 2.5}));
  auto opaque = nox::SharedPtr<ZelImplicitResource>::Adopt(new OpaqueResource);
  // The wall is not among the roots given to Archive, so it can reach the record through this
  // dependency alone.
  ASSERT_EQ(surface->AddDependency("#BPH.wall", wall), S_OK);
  // The box depends on itself through its own surface. Writing has to cope with that cycle, and
  // reading has to link the name to the new box.
  ASSERT_EQ(surface->AddDependency("#BPH.self", box), S_OK);
  ASSERT_EQ(surface->AddResource("#SG.Thickness", numbers.get()), S_OK);
  ASSERT_EQ(surface->AddResource("#X.Opaque", opaque.get()), S_OK);
  ZelImplicitBody* data = nullptr;
  ASSERT_EQ(ZelImplicitBody::CreateImplicitBody(*box, data), S_OK);
  auto* group = new ZelImplicitVolumeGroup;
  ASSERT_TRUE(group->SetImplicitSurface(surface.get()));
  ASSERT_EQ(data->AddImplicitVolumeGroup(group), S_OK);

  // Starts just before the round trip, so the text holds the messages of writing and reading but
  // nothing from the setup.
  zeltest::StdoutCapture capture;
  const auto bodies = Load(Archive({box}));
  const std::string lines = capture.Text();
  // The body the surface depends on travels with it; the resource of an unknown kind does not.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(lines.find("WARNING from "), std::string::npos);
  EXPECT_NE(lines.find("TestOpaque"), std::string::npos);

  const ZelBody& copy = *bodies[0];
  const ZelImplicitBody* copyData = ZelImplicitBody::GetImplicitBody(copy);
  ASSERT_NE(copyData, nullptr);
  ASSERT_EQ(copyData->GetVolumeGroupsCount(), 1);
  // Groups count from 0 while the volumes inside a group count from 1, as the next two calls show.
  const ZelImplicitVolumeGroup* copyGroup = copyData->GetVolumeGroupByIndex(0);
  ASSERT_EQ(copyGroup->GetVolumeCount(), 1);
  EXPECT_EQ(copyGroup->GetVolume(1), FirstVolume(copy));
  const ZelGeoImplicitSurface* copySurface = copyGroup->GetImplicitSurface();
  EXPECT_EQ(copySurface->GetPersistentTag(), surface->GetPersistentTag());
  // The text is carried as it stands, trailing space included. The token #BPH.7 has no dependency
  // registered under that name, and the round trip does not object.
  EXPECT_EQ(copySurface->GetExpression().str(), "- X #BPH.7 ");
  EXPECT_EQ(copySurface->GetValue(), 0.25);
  EXPECT_EQ(copySurface->GetVolume(), FirstVolume(copy));
  ZelINoxObject* object = nullptr;
  ASSERT_EQ(copySurface->GetObject("#BPH.wall", object), S_OK);
  // The root comes first in the result and the body it pulled in comes after it, so the wall is
  // bodies[1].
  EXPECT_EQ(object, bodies[1]);
  EXPECT_EQ(object->GetPersistentTag(), wall->GetPersistentTag());
  ASSERT_EQ(copySurface->GetObject("#BPH.self", object), S_OK);
  EXPECT_EQ(object, &copy);
  ZelImplicitResource* resource = nullptr;
  ASSERT_EQ(copySurface->GetImplicitResource("#SG.Thickness", resource), S_OK);
  // The cast holds because the reader registered for "TestNumbers" creates this very class.
  EXPECT_EQ(static_cast<NumbersResource*>(resource)->values, (std::vector<double>{1.0, 2.5}));
  // A missing resource gives S_FALSE, which counts as success for a plain sign test, so callers
  // must compare the code itself.
  EXPECT_EQ(copySurface->GetImplicitResource("#X.Opaque", resource), S_FALSE);
}

// The reader hands back bodies, so a lone vertex arrives as the single domain of a carrier body,
// with its own tag kept.
TEST_F(BodyArchive, ACellThatNoBodyHoldsTravelsInABodyOfItsOwn) {
  auto vertex = nox::MakeShared<ZelVertex>(factory, ZelMathPoint(1, 2, 3));
  const auto bodies = Load(Archive({vertex.get()}));
  ASSERT_EQ(bodies.size(), 1u);
  ASSERT_EQ(bodies[0]->GetNumberOfDomains(), 1);
  auto* copy = static_cast<ZelVertex*>(bodies[0]->GetDomain(0));
  EXPECT_EQ(copy->GetPersistentTag(), vertex->GetPersistentTag());
  EXPECT_EQ(copy->GetPoint(), ZelMathPoint(1, 2, 3));
}

TEST_F(BodyArchive, ACarrierBodyNeverTakesATagInUse) {
  ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  auto vertex = nox::MakeShared<ZelVertex>(factory, ZelMathPoint(1, 2, 3));
  // The replay factory has the vertex's tag free and the next one taken.
  ZelTopTools::CreateBoxBody(replay, ZelMathBox(0, 1, 0, 1, 0, 1));
  auto placeholder = nox::MakeShared<ZelVertex>(replay, ZelMathPoint());
  // Both factories have made the same box and then one vertex, so their counters agree. Call the
  // shared tag T: the steps below free T in the replay factory while T + 1 stays in use.
  ASSERT_EQ(placeholder->GetPersistentTag(), vertex->GetPersistentTag());
  ZelBody* next = ZelTopTools::CreateBoxBody(replay, ZelMathBox(0, 1, 0, 1, 0, 1));
  // Drops the last reference, which frees tag T. This must come after the second box is made, or
  // that box could be given T.
  placeholder = nullptr;
  ZelINoxObject* holder = replay.FindObjectFromTag(vertex->GetPersistentTag() + 1, 1);
  ASSERT_NE(holder, nullptr);

  const auto bodies = Load(Archive({vertex.get()}));
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]->GetDomain(0)->GetPersistentTag(), vertex->GetPersistentTag());
  // The carrier may not simply take the tag after the vertex, since T + 1 belongs to the second
  // box. It gets one above everything in use.
  EXPECT_GT(bodies[0]->GetPersistentTag(), next->GetPersistentTag());
  EXPECT_EQ(replay.FindObjectFromTag(vertex->GetPersistentTag() + 1, 1), holder);
  EXPECT_EQ(replay.FindObjectFromTag(bodies[0]->GetPersistentTag(), 1), bodies[0]);
}

// Reads the record back into the factory that still holds the box, so its tags collide. The read
// must fail before it adds a body, and must put the stream back at 0.
TEST_F(BodyArchive, ARecordWhoseTagsAreTakenBuildsNothing) {
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  const std::vector<uint8_t> bytes = Archive({box});
  zeltest::StdoutCapture capture;
  ZelMathStream in(bytes);
  EXPECT_EQ(ZelBodyArchive::Read(in, factory), E_FAIL);
  EXPECT_NE(capture.Text().find("already used"), std::string::npos);
  EXPECT_EQ(factory.GetBodyCount(), 1);
  EXPECT_EQ(in.GetPosition(), 0u);
}

// Every cut and every flipped byte of a record either reads or fails with nothing built.
TEST_F(BodyArchive, DamagedRecordsFailCleanly) {
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(&factory, true);
  auto surface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      implicitFactory->CreateImplicitSurface(FirstVolume(*box), ZelUnicodeString("X "), 0.0));
  ZelImplicitBody* data = nullptr;
  ZelImplicitBody::CreateImplicitBody(*box, data);
  auto* group = new ZelImplicitVolumeGroup;
  group->SetImplicitSurface(surface.get());
  ASSERT_EQ(data->AddImplicitVolumeGroup(group), S_OK);
  const std::vector<uint8_t> bytes = Archive({box});

  zeltest::StdoutCapture capture;
  int refused = 0;
  // Every strict prefix has to fail, including the empty one at n = 0. Each pass adds one to
  // refused, so this loop contributes exactly bytes.size().
  for (size_t n = 0; n < bytes.size(); ++n) {
    ZelGeoFactory target;
    ZelMathStream in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    EXPECT_EQ(ZelBodyArchive::Read(in, target), E_FAIL) << "cut at " << n;
    EXPECT_EQ(target.GetBodyCount(), 0);
    ++refused;
  }
  for (size_t n = 0; n < bytes.size(); ++n) {
    // 0xFF inverts the whole byte, while 0x01 changes it by one, which is more likely to give a
    // value that still looks plausible.
    for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[n] ^= flip;
      // A new factory for each attempt keeps its tags free and makes the body count of 0
      // meaningful.
      ZelGeoFactory target;
      ZelMathStream in(damaged);
      // A changed byte may still form a readable record, for instance inside a coordinate, so
      // success is accepted and only a failure is checked further.
      if (ZelBodyArchive::Read(in, target) < 0) {
        EXPECT_EQ(target.GetBodyCount(), 0);
        ++refused;
      }
    }
  }
  capture.Text();
  // The cuts alone reach bytes.size(), so the strict comparison demands that at least one flipped
  // byte was refused too.
  EXPECT_GT(refused, static_cast<int>(bytes.size()));
}

}  // namespace
