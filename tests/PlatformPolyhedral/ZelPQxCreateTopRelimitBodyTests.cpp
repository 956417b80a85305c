#include <gtest/gtest.h>
#include "ZelPQxCreateTopRelimitBody.h"
#include "ZelPQxCreateTopRelimitBodyTestHelpers.h"
#include "ZelStatusCodes.h"

namespace {

using namespace zel_boolean_test;

// Volume of the unit sphere part with z below (iBelow) or above iPlane.
double CappedSphere(double iPlane, bool iBelow) {
  const double h = 1.0 - iPlane;                       // height of the cap above the plane
  const double cap = kPi * h * h * (3.0 - h) / 3.0;  // radius 1
  return iBelow ? 4.0 / 3.0 * kPi - cap : cap;
}

TEST(ZelPQxCreateTopRelimitBody, SphereCutByBoxKeepsTheCappedSphere) {
  struct Case {
    double z0, z1;     // box heights
    double plane;      // the box face that cuts
    bool below;        // the kept part lies below that plane
    bool lowerKept;    // the lower hemisphere face keeps a piece
  };
  for (const Case c : {Case{-2, 0.5, 0.5, true, true}, Case{0.2, 2, 0.2, false, false}, Case{-2, -0.3, -0.3, true, true}}) {
    SCOPED_TRACE(c.plane);
    ZelGeoFactory factory;
    ZelBody* sphere = BodyFromMesh(factory, Sphere(1.0, 4));
    ZelBody* box = Box(factory, -2, 2, -2, 2, c.z0, c.z1);
    ASSERT_NE(sphere, nullptr);
    const std::vector<ZelFace*> sphereFaces = Faces(*Volumes(*sphere).front());
    ASSERT_EQ(sphereFaces.size(), 2u);  // upper and lower hemisphere
    ZelNoxJournalList journal(nullptr, nullptr);
    ZelIPQxTopRelimitBody* op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(nullptr, &journal), box, sphere, 1);
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->Run(), 0);
    ZelBody* result = op->GetResult();
    ASSERT_NE(result, nullptr);
    op->Release();
    ASSERT_EQ(Volumes(*result).size(), 1u);
    int dim = -1;
    unsigned char homogeneous = 1, manifold = 1;
    result->GetBodyDimension(dim, homogeneous, manifold, nullptr);
    EXPECT_EQ(dim, 3);
    EXPECT_TRUE(manifold);
    const double volume = CheckedVolume(*result, 0);
    EXPECT_NEAR(volume, CappedSphere(c.plane, c.below), 0.01 * CappedSphere(c.plane, c.below));
    EXPECT_LT(volume, CappedSphere(c.plane, c.below));  // an inscribed mesh
    // The cutting face of the box makes the flat cap; the other box faces are unused.
    std::vector<ZelFace*> boxFaces = Faces(*Volumes(*box).front());
    int boxFacesUsed = 0;
    for (ZelFace* f : boxFaces) boxFacesUsed += Lasts(journal, f, 0).empty() ? 0 : 1;
    EXPECT_EQ(boxFacesUsed, 1);
    EXPECT_FALSE(Lasts(journal, sphereFaces[0], 0).empty() && Lasts(journal, sphereFaces[1], 0).empty());
    // The input volume became the result volume.
    const auto images = Lasts(journal, Volumes(*sphere).front(), ZelNoxJournalList::kVolumeImages);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.front(), Volumes(*result).front());
    // A hemisphere that vanishes is reported deleted (and only then).
    ZelFace* lower = sphereFaces[0]->GetBoundingBox().Low().z < sphereFaces[1]->GetBoundingBox().Low().z ? sphereFaces[0] : sphereFaces[1];
    EXPECT_EQ(Lasts(journal, lower, 0).empty(), !c.lowerKept);
    bool lowerDeleted = false;
    journal.ResetIteration();
    while (ZelNoxJournalItem* item = journal.Next())
      if (item->GetItemType() == ZelNoxJournalItem::kDeletion) {
        ZelListPtrZelINoxObject deleted;
        item->GetDeletedObjects(deleted);
        lowerDeleted = lowerDeleted || deleted.Locate(lower) > 0;
        for (ZelINoxObject* d : deleted) EXPECT_EQ(std::find(boxFaces.begin(), boxFaces.end(), d), boxFaces.end());  // only cells of the body to cut
      }
    EXPECT_EQ(lowerDeleted, !c.lowerKept);
    // Inputs unchanged.
    EXPECT_TRUE(factory.Holds(sphere));
    EXPECT_TRUE(factory.Holds(box));
  }
}

TEST(ZelPQxCreateTopRelimitBody, OverlappingBoxesGiveTheExactIntersection) {
  ZelGeoFactory factory;
  ZelBody* a = Box(factory, 0, 2, 0, 2, 0, 2);
  ZelBody* b = Box(factory, 1, 3, 1, 3, -1, 1.5);
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelIPQxTopRelimitBody* op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(nullptr, &journal), b, a, 1);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  op->Release();
  ASSERT_NE(result, nullptr);
  EXPECT_NEAR(CheckedVolume(*result, 0), 1.0 * 1.0 * 1.5, 1e-12);
  // Every result face names the input face it lies in, from one of the two boxes.
  std::vector<ZelFace*> inputs = Faces(*Volumes(*a).front());
  for (ZelFace* f : Faces(*Volumes(*b).front())) inputs.push_back(f);
  int named = 0;
  for (ZelFace* f : inputs) named += static_cast<int>(Lasts(journal, f, 0).size());
  EXPECT_EQ(named, static_cast<int>(Faces(*Volumes(*result).front()).size()));
  // ... and lies in the plane of that face (each box face has one constant coordinate).
  for (ZelFace* f : inputs) {
    const ZelMathBox box = f->GetBoundingBox();
    const int axis = box.High().x == box.Low().x ? 0 : (box.High().y == box.Low().y ? 1 : 2);
    for (ZelINoxObject* image : Lasts(journal, f, 0)) {
      ASSERT_TRUE(image->IsATypeOf(ZelFaceType));
      for (const ZelMathPoint& q : static_cast<ZelFace*>(image)->GetPoints()) EXPECT_EQ(q[axis], box.Low()[axis]);
    }
  }
  // The faces of a at x = 0, y = 0 and z = 0 lie outside b: deleted, no image.
  int deletedFaces = 0;
  for (ZelFace* f : Faces(*Volumes(*a).front())) deletedFaces += Lasts(journal, f, 0).empty() ? 1 : 0;
  EXPECT_EQ(deletedFaces, 3);
}

TEST(ZelPQxCreateTopRelimitBody, RefusedInputs) {
  ZelGeoFactory factory;
  ZelBody* a = Box(factory, 0, 1, 0, 1, 0, 1);
  ZelBody* far = Box(factory, 5, 6, 0, 1, 0, 1);
  EXPECT_EQ(ZelPQxCreateTopRelimitBody(nullptr, ZelTopData(), a, a, 1), nullptr);
  EXPECT_EQ(ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), nullptr, a, 1), nullptr);
  EXPECT_EQ(ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), a, nullptr, 1), nullptr);
  EXPECT_EQ(ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), a, far, 0), nullptr);

  // Nothing inside: no result.
  ZelIPQxTopRelimitBody* op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), far, a, 1);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->Run(), S_FALSE);
  EXPECT_EQ(op->GetResult(), nullptr);
  op->Release();

  // A body without volume, and an open volume.
  ZelBody* flat = ZelTopTools::CreatePlanarPolygonBody(factory, ZelMathPlane(ZelMathPoint(0, 0, 0), ZelMathVector(1, 0, 0), ZelMathVector(0, 1, 0)),
                                                       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  ASSERT_NE(flat, nullptr);
  ZelMeshBoolean::Mesh open = Sphere(1.0, 2);
  open.triangles.pop_back();
  open.origins.pop_back();
  ZelBody* holed = BodyFromMesh(factory, open);
  // A closed tetrahedron face with a point that is not a number.
  auto nanFace = nox::MakeShared<ZelFace>(factory, std::vector<ZelLoop*>{},
                                          std::vector<ZelMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}, {0, 0, 1}},
                                          std::vector<std::array<int, 3>>{{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
  auto nanShell = nox::MakeShared<ZelShell>(factory, std::vector<ZelFace*>{nanFace.get()});
  auto nanVolume = nox::MakeShared<ZelVolume>(factory, std::vector<ZelShell*>{nanShell.get()});
  ZelBody* notANumber = factory.CreateBody();
  notANumber->AddDomain(nanVolume.get());
  // A face body is clipped (see the open-shell tests); it cannot cut.
  op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), flat, a, 1);
  EXPECT_LT(op->Run(), 0);
  EXPECT_EQ(op->GetResult(), nullptr);
  op->Release();
  for (ZelBody* bad : {holed, notANumber}) {
    const int before = factory.GetBodyCount();
    op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), a, bad, 1);
    ASSERT_NE(op, nullptr);
    EXPECT_LT(op->Run(), 0);
    EXPECT_EQ(op->GetResult(), nullptr);
    EXPECT_EQ(factory.GetBodyCount(), before);
    op->Release();
    op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), bad, a, 1);  // as the cutting body
    ASSERT_NE(op, nullptr);
    EXPECT_LT(op->Run(), 0);
    EXPECT_EQ(op->GetResult(), nullptr);
    op->Release();
  }
}

}  // namespace

namespace {

using namespace zel_boolean_test;

TEST(ZelPQxCreateTopRelimitBody, CuttingVolumesThatShareFacesActAsTheirUnion) {
  ZelGeoFactory factory;
  // [0,2]^3 minus [1,3]^3 beside [1,3]^3, built as two volumes sharing three faces.
  ZelBooleanBodies::FaceTable faces;
  std::vector<ZelBooleanBodies::VolumeMesh> hosts, inserted;
  std::string error;
  ASSERT_EQ(ZelBooleanBodies::CollectVolumes(*Box(factory, 0, 2, 0, 2, 0, 2), faces, hosts, error), S_OK);
  ASSERT_EQ(ZelBooleanBodies::CollectVolumes(*Box(factory, 1, 3, 1, 3, 1, 3), faces, inserted, error), S_OK);
  ASSERT_TRUE(ZelBooleanBodies::Insert(hosts, inserted, error)) << error;
  hosts.push_back(inserted.front());
  ZelBooleanBodies::Reports reports;
  ZelBody* cutting = ZelBooleanBodies::BuildBody(factory, hosts, faces, {}, reports);
  ASSERT_NE(cutting, nullptr);
  ASSERT_EQ(Volumes(*cutting).size(), 2u);
  ZelBody* toCut = Box(factory, 0.5, 2.5, 0.5, 2.5, 0.5, 2.5);
  ZelIPQxTopRelimitBody* op = ZelPQxCreateTopRelimitBody(&factory, ZelTopData(), cutting, toCut, 1);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ASSERT_NE(op->GetResult(), nullptr);
  EXPECT_NEAR(CheckedVolume(*op->GetResult(), 0), 2 * 1.5 * 1.5 * 1.5 - 1.0, 1e-12);
  op->Release();
}

}  // namespace
