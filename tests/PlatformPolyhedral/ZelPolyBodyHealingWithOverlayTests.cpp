// Healing of polyhedral soups into closed bodies.
#include <gtest/gtest.h>
#include "ZelBody.h"
#include <set>
#include "ZelGeoFactory.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPolyBodyHealingWithOverlay.h"
#include "ZelPolyMeshChecker.h"

using namespace zel_poly_test;

namespace {

// The tolerance pointer goes into the options as given, so each test keeps its ZelTolerance in the
// same scope as the healing that uses it.
ZelPolyBodyHealingWithOverlayOptions Options(const ZelTolerance* iTolerance) {
  ZelPolyBodyHealingWithOverlayOptions o;
  o.tolerance = iTolerance;
  o.contactMode = 0;
  o.buildExternalHullVolumes = true;
  o.allowOpenExternalHull = false;
  o.fillHoles = true;
  o.inflateRemainingNonManifoldBars = true;
  return o;
}

Mesh Merged(const ZelPolyBody& iBody) {
  Mesh m;
  iBody.GetMergedGeometry(m.points, m.triangles);
  return m;
}

// True only when the importer succeeds and the body has exactly one volume. A failed import, a
// null body and an open surface all give false, so a false result doesn't tell which of them
// happened.
bool ImportsClosed(ZelPolyBody* iBody) {
  ZelGeoFactory factory;
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, iBody));
  ZelBody* body = nullptr;
  if (!importer || importer->Run(body) != 0 || !body) return false;
  ZelListPtrZelVolume volumes;  // an open surface imports as a face body
  body->GetVolumes(volumes);
  return volumes.Size() == 1;
}

}  // namespace

TEST(ZelPolyBodyHealingWithOverlay, ClosesASphereWithAHoleAndADuplicatedSheet) {
  const Mesh sphere = Sphere(1.0, 3);
  // Hole: the triangles around point 0 removed. Sheet: a patch repeated inward in a face of its own.
  Mesh holed;
  holed.points = sphere.points;
  // The sheet carries the full point list of the sphere, so the sphere's indices hold in it
  // unchanged. Being a face of its own, it shares no points with the holed sphere except by
  // position.
  Mesh sheet{sphere.points, {}};
  for (const auto& t : sphere.triangles) {
    if (t[0] == 0 || t[1] == 0 || t[2] == 0) continue;
    holed.triangles.push_back(t);
    // Swapping the last two corners turns the copied triangle inward, so the patch lies exactly on
    // the surface but faces the other way. The original stays in the holed face.
    if (sphere.points[static_cast<size_t>(t[0])].z < -0.8) sheet.triangles.push_back({t[0], t[2], t[1]});
  }
  // With an empty patch the test would only cover the hole.
  ASSERT_FALSE(sheet.triangles.empty());
  auto soup = MakePolyBody({holed, sheet});
  ASSERT_FALSE(ImportsClosed(soup.get()));
  ZelTolerance tolerance;
  const ZelPolyBodyHealingWithOverlayOptions options = Options(&tolerance);
  ZelPolyBodyHealingWithOverlay healing(&options);
  healing.SetOptions(options);
  ASSERT_EQ(healing.Run(soup.get(), nullptr), S_OK);
  ZelPolyBody* healed = healing.GetResult();
  ASSERT_NE(healed, nullptr);
  EXPECT_NE(healed, soup.get());
  const Mesh m = Merged(*healed);
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(m.triangles, static_cast<int>(m.points.size()), report), S_OK);
  EXPECT_TRUE(report.IsClosed());
  // One percent leaves room for the filling of the hole to differ from the triangles that were
  // removed.
  EXPECT_NEAR(Volume(m), Volume(sphere), 0.01 * Volume(sphere));
  EXPECT_TRUE(ImportsClosed(healed));
  EXPECT_EQ(soup->GetFaceCount(), 2);  // the input is left as it was
}

TEST(ZelPolyBodyHealingWithOverlay, RebuildsNonManifoldSoupsAsOneClosedHull) {
  // Two boxes sharing one bar (its two points shared): four triangles on that bar.
  Mesh soup = Box({0, 0, 0}, {1, 1, 1});
  const Mesh second = Box({1, 1, 0}, {2, 2, 1});
  // Keyed by exact coordinates, with no tolerance. This finds the shared points because both boxes
  // are given the same whole-number corners.
  std::map<std::array<double, 3>, int> index;
  for (size_t i = 0; i < soup.points.size(); ++i)
    index[{soup.points[i].x, soup.points[i].y, soup.points[i].z}] = static_cast<int>(i);
  std::vector<int> remap;
  for (const auto& p : second.points) {
    // The size is read before the push, so it is the index a new point is about to take. If the
    // position is already known, emplace leaves the entry alone and it->second is the first box's
    // index.
    auto [it, added] = index.emplace(std::array<double, 3>{p.x, p.y, p.z}, static_cast<int>(soup.points.size()));
    if (added) soup.points.push_back(p);
    remap.push_back(it->second);
  }
  // 8 + 8 corners less the two at (1, 1, 0) and (1, 1, 1), which both boxes use.
  ASSERT_EQ(soup.points.size(), 14u);
  for (const auto& t : second.triangles)
    soup.triangles.push_back({remap[static_cast<size_t>(t[0])], remap[static_cast<size_t>(t[1])], remap[static_cast<size_t>(t[2])]});
  auto body = MakePolyBody({soup});
  ASSERT_FALSE(ImportsClosed(body.get()));
  ZelTolerance tolerance;
  const ZelPolyBodyHealingWithOverlayOptions options = Options(&tolerance);
  ZelPolyBodyHealingWithOverlay healing(&options);
  ASSERT_EQ(healing.Run(body.get(), nullptr), S_OK);
  const Mesh m = Merged(*healing.GetResult());
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(m.triangles, static_cast<int>(m.points.size()), report), S_OK);
  EXPECT_TRUE(report.IsClosed());
  // The hull of both boxes, inflated by about one voxel (2/64 here) all round.
  EXPECT_GT(Volume(m), 2.0);
  // Offsetting by 1/32 gives a cross-section of about 2 + 8/32 = 2.25 and a height of 1 + 2/32, so
  // a volume near 2.39. The bound of 2.7 leaves slack for the voxels but rejects a hull much
  // thicker than that.
  EXPECT_LT(Volume(m), 2.0 * 1.35);
  EXPECT_TRUE(ImportsClosed(healing.GetResult()));
}

TEST(ZelPolyBodyHealingWithOverlay, SeparatesSurfacesTouchingAtAPointWithoutRevoxelising) {
  // Two boxes touching at one corner, and every triangle with points of its own.
  Mesh pinched = Box({0, 0, 0}, {1, 1, 1});
  const Mesh other = Box({1, 1, 1}, {2, 2, 2});
  // Taken before the insert, while it is still the index where the second box's points will begin.
  const int offset = static_cast<int>(pinched.points.size());
  pinched.points.insert(pinched.points.end(), other.points.begin(), other.points.end());
  for (const auto& t : other.triangles) pinched.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  Mesh soup;
  // Each of the 24 triangles gets three points of its own, 72 in all, so no bar is shared and the
  // boxes can only be put together again by position.
  for (const auto& t : pinched.triangles) {
    const int n = static_cast<int>(soup.points.size());
    for (int v : t) soup.points.push_back(pinched.points[static_cast<size_t>(v)]);
    soup.triangles.push_back({n, n + 1, n + 2});
  }
  auto body = MakePolyBody({soup});
  ASSERT_FALSE(ImportsClosed(body.get()));
  ZelTolerance tolerance;
  const ZelPolyBodyHealingWithOverlayOptions options = Options(&tolerance);
  ZelPolyBodyHealingWithOverlay healing(&options);
  ASSERT_EQ(healing.Run(body.get(), nullptr), S_OK);
  const Mesh m = Merged(*healing.GetResult());
  // The 12 triangles of each box come back and the volume stays 2 to rounding, which a rebuilt and
  // inflated hull would not give.
  EXPECT_EQ(m.triangles.size(), 24u);
  // 8 for each box. Merging by position alone would give 15 and leave the two surfaces pinched at
  // (1, 1, 1).
  EXPECT_EQ(m.points.size(), 16u);  // the shared corner twice
  EXPECT_NEAR(Volume(m), 2.0, 1e-12);
  EXPECT_TRUE(ImportsClosed(healing.GetResult()));
}

TEST(ZelPolyBodyHealingWithOverlay, RefusesBodiesWithoutTriangles) {
  ZelPolyBodyHealingWithOverlay healing;
  EXPECT_EQ(healing.Run(nullptr, nullptr), E_INVALIDARG);
  auto empty = MakePolyBody({Mesh{}});
  EXPECT_EQ(healing.Run(empty.get(), nullptr), E_INVALIDARG);
  Mesh bad = Box({0, 0, 0}, {1, 1, 1});
  // A box has 8 points, so corner 99 lies outside the point list.
  bad.triangles[0][0] = 99;
  auto badBody = MakePolyBody({bad});
  EXPECT_EQ(healing.Run(badBody.get(), nullptr), E_INVALIDARG);
  // The same healing object took all three refused bodies, and none of them left a result behind.
  EXPECT_EQ(healing.GetResult(), nullptr);
}
