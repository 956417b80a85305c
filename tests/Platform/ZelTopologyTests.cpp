#include <gtest/gtest.h>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxVersionDefinition.h"
#include "ZelTopTools.h"
#include "ZelPQxPolyTopology.h"
#include "../PlatformPolyhedral/ZelPQxCreatePolyBodyImporterTestMeshes.h"

namespace {

TEST(ZelTopology, BoxBodyHasTheCellsOfABox) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 2, 0, 3));
  ASSERT_NE(box, nullptr);
  int dim = -1;
  unsigned char homogeneous = 1, manifold = 1;
  box->GetBodyDimension(dim, homogeneous, manifold, nullptr);
  EXPECT_EQ(dim, 3);
  EXPECT_TRUE(homogeneous);
  EXPECT_TRUE(manifold);
  for (auto [d, n] : {std::pair{3, 1}, {2, 6}, {1, 12}, {0, 8}}) {
    ZelListPtrZelCell cells;
    box->GetCells(cells, d);
    EXPECT_EQ(cells.Size(), n) << "dimension " << d;
  }
  auto* volume = static_cast<ZelVolume*>(box->GetDomain(0));
  EXPECT_NEAR(volume->ComputeVolume(), 6.0, 1e-12);  // outward triangles
  ZelListPtrZelFace faces;
  volume->GetFaces(faces);
  double area = 0.0;
  for (ZelFace* f : faces) {
    EXPECT_TRUE(f->IsPlanar());
    area += f->GetArea();
  }
  EXPECT_NEAR(area, 22.0, 1e-12);
  EXPECT_EQ(box->GetBoundingBox(), ZelMathBox(0, 1, 0, 2, 0, 3));
  EXPECT_EQ(ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 0, 0, 1)), nullptr);
}

TEST(ZelTopology, TagsAreUniqueAndFoundUntilRemoval) {
  ZelGeoFactory factory;
  ZelBody* a = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelBody* b = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  EXPECT_NE(a->GetPersistentTag(), b->GetPersistentTag());
  const unsigned tag = b->GetPersistentTag();
  EXPECT_EQ(factory.FindObjectFromTag(tag), b);
  EXPECT_TRUE(b->IsATypeOf(ZelBodyType));
  EXPECT_TRUE(a->GetDomain(0)->IsATypeOf(ZelVolumeType));
  EXPECT_TRUE(a->GetDomain(0)->IsATypeOf(ZelCellType));
  EXPECT_FALSE(a->GetDomain(0)->IsATypeOf(ZelFaceType));
  EXPECT_TRUE(factory.Remove(b, 1));
  EXPECT_EQ(factory.FindObjectFromTag(tag), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), 1);
  EXPECT_FALSE(factory.Remove(b, 1));
}

TEST(ZelTopology, CellsOutliveTheirFactorySafely) {
  nox::SharedPtr<ZelCell> kept;
  {
    ZelGeoFactory factory;
    ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
    kept = nox::SharedPtr<ZelCell>(box->GetDomain(0));
  }
  EXPECT_EQ(kept->GetFactory(), nullptr);
  EXPECT_EQ(kept->GetDimension(), 3);
}

TEST(ZelTopology, PlanarPolygonsAreTriangulated) {
  // A non-convex L shape of area 3.
  const std::vector<std::array<double, 2>> l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  const auto tris = ZelTopTools::TriangulatePolygon(l);
  ASSERT_EQ(tris.size(), 4u);
  double area = 0.0;
  for (const auto& t : tris) {
    const auto &a = l[static_cast<size_t>(t[0])], &b = l[static_cast<size_t>(t[1])], &c = l[static_cast<size_t>(t[2])];
    const double signedArea = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    EXPECT_GT(signedArea, 0.0);
    area += signedArea;
  }
  EXPECT_NEAR(area, 3.0, 1e-12);
  EXPECT_TRUE(ZelTopTools::TriangulatePolygon({{0, 0}, {1, 1}, {2, 2}}).empty());
  ZelGeoFactory factory;
  std::vector<ZelMathPoint> pts;
  for (const auto& p : l) pts.emplace_back(p[0], p[1], 0.0);
  ZelBody* face = ZelTopTools::CreatePlanarPolygonBody(factory, ZelMathPlane(), pts);
  ASSERT_NE(face, nullptr);
  int dim = -1;
  unsigned char h = 1, m = 1;
  face->GetBodyDimension(dim, h, m, nullptr);
  EXPECT_EQ(dim, 2);
  EXPECT_NEAR(static_cast<ZelFace*>(face->GetDomain(0))->GetArea(), 3.0, 1e-12);
}

TEST(ZelJournal, InsertedJournalsMergeAtTass) {
  ZelNoxJournalList top(nullptr, nullptr);
  top.Report(ZelNoxJournalList::Event::Created, 3u);
  auto* child = new ZelNoxJournalList(nullptr, nullptr);
  child->Report(ZelNoxJournalList::Event::Created, 3u);
  child->Report(ZelNoxJournalList::Event::Deleted, 4u);
  top.InsertJournal(child);
  EXPECT_EQ(top.GetSubJournalCount(), 1);
  top.Tass();
  EXPECT_EQ(top.GetSubJournalCount(), 0);
  ASSERT_EQ(top.GetRecords().size(), 2u);
  EXPECT_EQ(top.GetRecords()[1].tag, 4u);
}

TEST(ZelVersions, NamedDefinitionsAndHooks) {
  EXPECT_GE(ZelNoxVersionDefinition::GetCurrent()->GetLevel(), 1726);
  ASSERT_NE(ZelNoxVersion2022Fall(), nullptr);
  ASSERT_NE(ZelNoxVersion2023Fall(), nullptr);
  ASSERT_NE(ZelNoxVersion2025Fall(), nullptr);
  ZelNoxVersionSetDefinedForTest("2023Fall", false);
  ZelNoxVersionSetCurrentLevelForTest(1720);
  EXPECT_EQ(ZelNoxVersion2023Fall(), nullptr);
  EXPECT_EQ(ZelNoxVersionDefinition::GetCurrent()->GetLevel(), 1720);
  ZelNoxVersionResetForTest();
  EXPECT_NE(ZelNoxVersion2023Fall(), nullptr);
}

}  // namespace

// A face shared by two volumes is stored outward of the first one only; each volume
// still reads its own volume (boxes sized so that no sum of signs can give it).
TEST(ZelTopology, VolumesOfBoxesSharingFacesReadTheirOwnVolume) {
  struct Case {
    const char* name;
    std::vector<ZelMathBox> boxes;
  };
  std::vector<ZelMathBox> grid;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) grid.emplace_back(4.0 * i, 4.0 * i + 4, 4.0 * j, 4.0 * j + 4, 4.0 * k, 4.0 * k + 4);
  const Case cases[] = {
      {"two touching boxes", {ZelMathBox(0, 3.7, 0, 3.1, 0, 4.09), ZelMathBox(3.7, 5.0, 0, 3.1, 0, 4.09)}},
      {"27 boxes", grid},
      {"box beside a smaller box", {ZelMathBox(0, 2, 0, 2, 0, 2), ZelMathBox(2, 3, 0.5, 1.5, 0.5, 1.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    ZelBody* body = ZelTopTools::CreateBoxesBody(factory, c.boxes);
    ASSERT_NE(body, nullptr);
    ZelListPtrZelVolume volumes;
    body->GetVolumes(volumes);
    ASSERT_EQ(volumes.Size(), static_cast<int>(c.boxes.size()));
    for (int i = 1; i <= volumes.Size(); ++i) {
      const ZelMathVector s = c.boxes[static_cast<size_t>(i - 1)].Size();
      EXPECT_NEAR(volumes[i]->ComputeVolume(), s.x * s.y * s.z, 1e-9) << "volume " << i;
    }
  }
  ZelGeoFactory factory;
  EXPECT_EQ(ZelTopTools::CreateBoxesBody(factory, {ZelMathBox(0, 1, 0, 0, 0, 1)}), nullptr);
}

// A volume with a cavity: the inner shell counts negative whatever its faces' sense.
TEST(ZelTopology, CavityShellCountsNegative) {
  ZelGeoFactory factory;
  ZelBody* outer = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 4, 0, 4, 0, 4));
  ZelBody* inner = ZelTopTools::CreateBoxBody(factory, ZelMathBox(1, 2, 1, 2, 1, 3));
  ASSERT_TRUE(outer && inner);
  auto* a = static_cast<ZelVolume*>(outer->GetDomain(0));
  auto* b = static_cast<ZelVolume*>(inner->GetDomain(0));
  auto hollow = nox::MakeShared<ZelVolume>(factory, std::vector<ZelShell*>{a->GetShell(0), b->GetShell(0)});
  EXPECT_NEAR(hollow->ComputeVolume(), 64.0 - 2.0, 1e-12);
  // A box of matter inside the cavity counts again.
  ZelBody* core = ZelTopTools::CreateBoxBody(factory, ZelMathBox(1.25, 1.75, 1.25, 1.75, 1.5, 2.5));
  auto* c = static_cast<ZelVolume*>(core->GetDomain(0));
  auto nested =
      nox::MakeShared<ZelVolume>(factory, std::vector<ZelShell*>{c->GetShell(0), a->GetShell(0), b->GetShell(0)});
  EXPECT_NEAR(nested->ComputeVolume(), 64.0 - 2.0 + 0.25, 1e-12);
  // A block in the hole of a frame: the frame's box holds it, the frame does not.
  std::vector<ZelShell*> shells;
  for (const zel_poly_test::Mesh& m : {zel_poly_test::Frame(), zel_poly_test::Box({2, 2, 0.25}, {3, 3, 0.75})}) {
    std::vector<nox::SharedPtr<ZelFace>> made;
    nox::SharedPtr<ZelVolume> volume;
    ZelBody* body = ZelPQxPolyTopology::BuildVolumeBody(factory, m.points, {m.triangles}, made, volume);
    ASSERT_TRUE(body);
    shells.push_back(volume->GetShell(0));
  }
  auto apart = nox::MakeShared<ZelVolume>(factory, shells);
  EXPECT_NEAR(apart->ComputeVolume(), 16.0 + 0.5, 1e-12);
}
