// Decimation within a chordal deviation, with the self-intersection guard.
#include <gtest/gtest.h>
#include <cmath>
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPolyBarCollapseOper.h"
#include "ZelPolyDecimateOper.h"
#include "ZelPolyMeshChecker.h"
#include "ZelTriangleDistanceTree.h"

using namespace zel_poly_test;

namespace {

// A mesh the checker fails on counts as not closed.
bool IsClosed(const ZelIPolyMesh& iMesh) {
  ZelPolyMeshCheckReport report;
  return ZelPolyMeshChecker::Run(iMesh, report) == S_OK && report.IsClosed();
}

// Largest distance of the points of iFrom from the surface of iTo.
double Deviation(const Mesh& iFrom, const ZelIPolyMesh& iTo) {
  std::vector<ZelTriangleDistanceTree::Triangle> tris;
  for (const auto& t : iTo.GetTriangles())
    tris.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
  const ZelTriangleDistanceTree tree(iTo.GetPoints(), tris);
  // One-sided: only the points of iFrom are measured, not the insides of its triangles, and
  // nothing is measured from iTo back to iFrom.
  double worst = 0.0;
  for (const auto& p : iFrom.points) worst = std::max(worst, tree.Distance(p));
  return worst;
}

// Tests the segment pq against the triangle abc. Touching counts as crossing, while a segment
// lying in the triangle's plane does not.
bool SegmentCrosses(const ZelMathVector& p, const ZelMathVector& q, const ZelMathVector& a, const ZelMathVector& b,
                    const ZelMathVector& c) {
  const ZelMathVector n = (b - a).Cross(c - a);
  const double dp = n.Dot(p - a), dq = n.Dot(q - a);
  // Ends strictly on one side of the plane cannot cross it. Equal distances that get past the
  // first test are both zero, and would make the division below 0 / 0.
  if (dp * dq > 0 || dp == dq) return false;
  // The distances give the share of the way from p to q: dp = 1 and dq = -3 put x at a quarter.
  const ZelMathVector x = p + (q - p) * (dp / (dp - dq));
  // x is inside when it lies on the inner side of all three edges. The normal comes from the same
  // corner order, so the signs hold for either winding.
  const double s1 = n.Dot((b - a).Cross(x - a)), s2 = n.Dot((c - b).Cross(x - b)), s3 = n.Dot((a - c).Cross(x - c));
  return s1 >= 0 && s2 >= 0 && s3 >= 0;
}

// Brute force: two triangles sharing no point that cross.
bool SelfIntersects(const ZelIPolyMesh& iMesh) {
  const auto& p = iMesh.GetPoints();
  const auto& t = iMesh.GetTriangles();
  for (size_t i = 0; i < t.size(); ++i)
    for (size_t j = i + 1; j < t.size(); ++j) {
      bool shared = false;
      for (int x : t[i])
        for (int y : t[j]) shared |= x == y;
      // Triangles with a common point always touch there, and the segment test would report that
      // as a crossing.
      if (shared) continue;
      ZelMathVector a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = p[static_cast<size_t>(t[i][static_cast<size_t>(k)])].AsVector();
        b[k] = p[static_cast<size_t>(t[j][static_cast<size_t>(k)])].AsVector();
      }
      // Both directions are needed: an edge of one triangle may pierce the other while none of the
      // other's edges pierces the first.
      for (int k = 0; k < 3; ++k)
        if (SegmentCrosses(a[k], a[(k + 1) % 3], b[0], b[1], b[2]) || SegmentCrosses(b[k], b[(k + 1) % 3], a[0], a[1], a[2]))
          return true;
    }
  return false;
}

}  // namespace

TEST(ZelPolyDecimateOper, KeepsASphereClosedWithinItsChordalDeviationWithFewerTriangles) {
  const Mesh sphere = Sphere(1.0, 5);
  for (bool guard : {false, true}) {
    SCOPED_TRACE(guard ? "guarded" : "unguarded");
    // Run changes the mesh in place, so each pass starts from a fresh copy.
    auto mesh = MakeMesh(sphere);
    ZelPolyBarCollapseOper collapse(mesh.get());
    collapse.SetCheckSelfIntersections(guard, 2 * 0.02);
    ZelPolyDecimateOper decimate(mesh.get(), &collapse);
    decimate.SetDecimationType(0);
    decimate.SetStoppingCriterion(2);
    decimate.SetChordalDeviation(0.005);
    ASSERT_EQ(decimate.Run(), S_OK);
    EXPECT_TRUE(IsClosed(*mesh));
    EXPECT_LT(mesh->GetTriangleCount(), static_cast<int>(sphere.triangles.size()) / 2);
    EXPECT_LE(Deviation(sphere, *mesh), 0.005);
    // The points must still lie on the unit sphere. A point moved to the middle of a bar would
    // fall inside it.
    for (const auto& p : mesh->GetPoints()) EXPECT_NEAR(p.AsVector().Norm(), 1.0, 1e-9);
  }
}

TEST(ZelPolyDecimateOper, GuardedDecimationOfAThinShellNeverCrossesItself) {
  // Outer sphere and inward inner sphere 0.03 apart, decimated with a large deviation.
  Mesh shell = Sphere(1.0, 4);
  const Mesh inner = Sphere(0.97, 4);
  const int offset = static_cast<int>(shell.points.size());
  shell.points.insert(shell.points.end(), inner.points.begin(), inner.points.end());
  // The swapped corners turn the inner sphere inward, so the two surfaces bound the thin wall
  // between them.
  for (const auto& t : inner.triangles) shell.triangles.push_back({t[0] + offset, t[2] + offset, t[1] + offset});
  auto mesh = MakeMesh(shell);
  ZelPolyBarCollapseOper collapse(mesh.get());
  collapse.SetCheckSelfIntersections(true, 0.02);
  ZelPolyDecimateOper decimate(mesh.get(), &collapse);
  // The deviation is larger than the 0.03 wall, so it alone would not keep the two surfaces from
  // passing through each other.
  decimate.SetChordalDeviation(0.05);
  const HRESULT hr = decimate.Run();
  // The guard may refuse collapses, so a mesh left as it was is also a valid outcome.
  ASSERT_TRUE(hr == S_OK || hr == ZelPolyDecimateOper::kUnchanged);
  EXPECT_TRUE(IsClosed(*mesh));
  EXPECT_FALSE(SelfIntersects(*mesh));
  EXPECT_LE(Deviation(shell, *mesh), 0.05);
}

TEST(ZelPolyDecimateOper, RefusesBadSettingsAndLeavesOpenMeshesAlone) {
  const Mesh sphere = Sphere(1.0, 2);
  struct Case {
    const char* name;
    int type, criterion;
    double deviation;
  };
  // Each case spoils one setting and keeps the others valid. NaN needs its own case because every
  // ordered comparison with it is false.
  for (const Case& c : {Case{"zero deviation", 0, 2, 0.0}, Case{"nan deviation", 0, 2, std::nan("")},
                        Case{"type 1", 1, 2, 0.01}, Case{"criterion 0", 0, 0, 0.01}}) {
    SCOPED_TRACE(c.name);
    auto mesh = MakeMesh(sphere);
    ZelPolyDecimateOper decimate(mesh.get(), nullptr);
    decimate.SetDecimationType(c.type);
    decimate.SetStoppingCriterion(c.criterion);
    decimate.SetChordalDeviation(c.deviation);
    EXPECT_EQ(decimate.Run(), E_INVALIDARG);
    EXPECT_EQ(mesh->GetTriangles(), sphere.triangles);
  }
  ZelPolyDecimateOper noMesh(nullptr, nullptr);
  // A valid deviation, so that the null mesh is the only reason left to refuse.
  noMesh.SetChordalDeviation(0.01);
  EXPECT_EQ(noMesh.Run(), E_INVALIDARG);
  Mesh open = sphere;
  // One triangle less leaves three bars with a single triangle each.
  open.triangles.pop_back();
  auto mesh = MakeMesh(open);
  ZelPolyDecimateOper decimate(mesh.get(), nullptr);
  decimate.SetChordalDeviation(0.1);
  EXPECT_EQ(decimate.Run(), ZelPolyDecimateOper::kUnchanged);
  EXPECT_EQ(mesh->GetTriangles(), open.triangles);
}

TEST(ZelPolyBarCollapseOper, RefusesResultsThatCrossThemselvesOrBringFacingSheetsTooClose) {
  // Two facing squares (normals towards each other) at a gap, as before/after meshes.
  auto sheets = [](double iGap, double iTilt) {
    // The tilt lowers only the edge at x = 1: a gap of 0.5 with a tilt of 0.45 leaves 0.05 there,
    // and a tilt of 0.7 puts it at -0.2, so the upper sheet meets the lower one near x = 0.71.
    Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                {0, 0, iGap}, {1, 0, iGap - iTilt}, {1, 1, iGap - iTilt}, {0, 1, iGap}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}};
    return m;
  };
  const auto far = MakeMesh(sheets(0.5, 0.0));
  const auto near = MakeMesh(sheets(0.5, 0.45));     // 0.05 apart at one end
  const auto crossing = MakeMesh(sheets(0.5, 0.7));  // goes through the lower sheet
  // Accepts gets both meshes as arguments, so the operator needs none of its own here.
  ZelPolyBarCollapseOper collapse(nullptr);
  EXPECT_TRUE(collapse.Accepts(*far, *crossing, 0.0));  // the check is off
  collapse.SetCheckSelfIntersections(true, 0.2);
  EXPECT_TRUE(collapse.Accepts(*far, *far, 0.01));
  EXPECT_FALSE(collapse.Accepts(*far, *near, 0.01));
  EXPECT_TRUE(collapse.Accepts(*far, *near, 0.1));      // within twice the deviation
  // A generous deviation excuses a small gap but not a crossing.
  EXPECT_FALSE(collapse.Accepts(*far, *crossing, 0.5));
  // An input already that close only has to keep its own clearance.
  EXPECT_TRUE(collapse.Accepts(*near, *near, 0.0));
  // A negative distance reads back as zero.
  collapse.SetCheckSelfIntersections(true, -1.0);
  EXPECT_DOUBLE_EQ(collapse.GetSelfIntersectionDistance(), 0.0);
}
