// Conformal lattices grown in a cavity body, against grids enumerated here.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include "LatticeCallLog.h"
#include "LatticeConformalFromBody.h"
#include "LatticeTestBodies.h"
#include "ZelMathTransformation.h"
#include "ZelTriangleDistanceTree.h"

using namespace lattice_test;

namespace {

// Owns the outcome of one call. A null lattice with a non-zero rc means the call refused, so tests
// assert on both before they dereference.
struct Grown {
  int rc = 0;
  std::unique_ptr<LatticeNBModel> lattice;
};

// The argument order differs from the library's: this helper takes the Jacobi count first, while
// the call below takes Gauss-Seidel first. Defaults give 1000 Jacobi sweeps, no Gauss-Seidel and a
// cut-off of 0; the radius is fixed at 0.25.
Grown Grow(ZelBody& iCavity, double iBar, double iCutOff = 0.0, int iJacobi = 1000, int iGaussSeidel = 0) {
  ZelMathTransformation identity;
  LatticeNBModel* out = nullptr;
  Grown g;
  g.rc = lattice::qx::CreateConformalLatticeFromBody(1, iCavity, &identity, nullptr, nullptr, iBar, 0.25, out,
                                                     iGaussSeidel, iJacobi, iCutOff);
  // Ownership is taken whatever rc says, so a lattice is freed even when the test then fails.
  g.lattice.reset(out);
  return g;
}

}  // namespace

TEST(ConformalLatticeFromBody, BoxIsFilledByItsGridAndIsAFixedPointOfTheRelaxation) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
  ASSERT_TRUE(box);
  const Grown g = Grow(*box, 2.5);
  ASSERT_EQ(g.rc, 0);
  ASSERT_TRUE(g.lattice);
  // Bar 2.5 over a side of 10 gives 4 cells and 5 points per axis: 5 x 5 x 5 = 125 nodes, and 4 x
  // 25 = 100 beams along each of three axes.
  EXPECT_EQ(g.lattice->NumNodes(), 125u);
  EXPECT_EQ(g.lattice->NumBeams(), 300u);
  // The seeds already lie on the grid, so the 1000 sweeps have nothing to improve; drift beyond
  // rounding would mean the relaxation pulls a regular lattice out of shape.
  EXPECT_LE(MaxOffGrid(*g.lattice, 2.5), 1e-9);
  for (auto [it, end] = g.lattice->GetBeams(); it != end; ++it) {
    // Exact comparison is fine here: 0.25 has an exact binary form and should arrive unchanged.
    EXPECT_EQ(g.lattice->GetBeam(*it).firstRadius, 0.25);
    EXPECT_EQ(g.lattice->GetBeam(*it).secondRadius, 0.25);
  }
  // Gauss-Seidel sweeps keep it as well.
  const Grown gs = Grow(*box, 2.5, 0.0, 0, 50);
  ASSERT_EQ(gs.rc, 0);
  EXPECT_LE(MaxOffGrid(*gs.lattice, 2.5), 1e-9);
}

TEST(ConformalLatticeFromBody, DensityCutOffDropsTheEdgeAndCornerSeedsOfABox) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
  const Grown g = Grow(*box, 2.5, 0.3);
  ASSERT_EQ(g.rc, 0);
  // Of 125 grid points, 8 corners and 12 x 3 = 36 edge points go, leaving 27 inside and 6 x 9 = 54
  // on the faces.
  EXPECT_EQ(g.lattice->NumNodes(), 81u);
  // Per axis, 9 interior lines keep all 4 beams, 12 lines lying in a face lose both end beams and
  // keep 2, and 4 edge lines keep none: 36 + 24 = 60, times three axes.
  EXPECT_EQ(g.lattice->NumBeams(), 180u);
  // Kept: grid points with at most one coordinate on the box's boundary.
  for (const Key& k : NodeKeys(*g.lattice, 2.5)) {
    // Keys count steps of 2.5, so indices 0 and 4 are the two boundary planes and the only ones in
    // 0 to 4 that divide by 4.
    const int onBoundary = (std::get<0>(k) % 4 == 0) + (std::get<1>(k) % 4 == 0) + (std::get<2>(k) % 4 == 0);
    EXPECT_LE(onBoundary, 1);
  }
}

TEST(ConformalLatticeFromBody, LShapeGivesTheGridPointsAndBeamsOfTheL) {
  ZelGeoFactory factory;
  ZelBody* body = ImportMesh(factory, LShape(10, 5, 5));
  ASSERT_TRUE(body);
  const Grown g = Grow(*body, 2.5);
  ASSERT_EQ(g.rc, 0);
  // Enumeration: grid points of step 2.5 in the closed L, beams between grid
  // neighbours whose midpoint lies in it.
  auto inL = [](double x, double y, double z) {
    // The comparisons are closed, so points on the surface count as inside. They need no tolerance
    // because multiples of 1.25 are exact in binary. The last term cuts away the quadrant where x
    // and y both exceed 5.
    return x >= 0 && y >= 0 && z >= 0 && x <= 10 && y <= 10 && z <= 5 && (x <= 5 || y <= 5);
  };
  std::set<Key> nodes;
  std::set<std::pair<Key, Key>> beams;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j)
      for (int k = 0; k <= 2; ++k) {
        const double x = 2.5 * i, y = 2.5 * j, z = 2.5 * k;
        if (!inL(x, y, z)) continue;
        nodes.insert(GridKey(x, y, z, 2.5));
        // Only positive steps are tried, so each beam is found once, from its lower end.
        const double d[3][3] = {{2.5, 0, 0}, {0, 2.5, 0}, {0, 0, 2.5}};
        for (const auto& s : d)
          if (inL(x + s[0], y + s[1], z + s[2]) && inL(x + s[0] / 2, y + s[1] / 2, z + s[2] / 2))
            beams.insert({GridKey(x, y, z, 2.5), GridKey(x + s[0], y + s[1], z + s[2], 2.5)});
      }
  // Each layer has 25 points less the 4 with i and j both above 2, so 21, and there are 3 layers.
  EXPECT_EQ(nodes.size(), 63u);
  // A layer holds 16 beams along x and 16 along y, so 96 in three layers; 21 uprights in each of 2
  // gaps add 42.
  EXPECT_EQ(beams.size(), 138u);
  EXPECT_EQ(g.lattice->NumNodes(), 63u);
  EXPECT_EQ(g.lattice->NumBeams(), 138u);
  EXPECT_LE(MaxOffGrid(*g.lattice, 2.5), 1e-9);
  // Equal counts could still hide a misplaced node or a beam between the wrong neighbours, so the
  // sets themselves are compared.
  EXPECT_EQ(NodeKeys(*g.lattice, 2.5), nodes);
  EXPECT_EQ(BeamKeys(*g.lattice, 2.5), beams);
}

TEST(ConformalLatticeFromBody, SphereLatticeStaysInsideWithBeamsNearTheBarLength) {
  ZelGeoFactory factory;
  const Mesh sphere = zel_poly_test::Sphere(10.0, 3);
  ZelBody* body = ImportMesh(factory, sphere);
  ASSERT_TRUE(body);
  const Grown g = Grow(*body, 2.0);
  ASSERT_EQ(g.rc, 0);
  ASSERT_GT(g.lattice->NumNodes(), 400u);
  std::vector<ZelTriangleDistanceTree::Triangle> triangles;
  for (const auto& t : sphere.triangles)
    triangles.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
  // Built from the same facets as the body, so distances refer to the mesh and not to the ideal
  // sphere, whose surface bulges beyond the facets.
  const ZelTriangleDistanceTree tree(sphere.points, triangles);
  int onSurface = 0;
  for (auto [it, end] = g.lattice->GetNodes(); it != end; ++it) {
    const auto& n = g.lattice->GetNodeFromId(static_cast<uint32_t>(*it));
    const double d = tree.SignedDistance({n.x, n.y, n.z});
    // Distances are negative inside. Nodes drawn onto the surface may overshoot by up to 1e-3.
    EXPECT_LE(d, 1e-3);
    if (std::abs(d) <= 1e-3) ++onSurface;
  }
  // Guards against a lattice that passes the inside check merely by keeping clear of the surface.
  EXPECT_GT(onSurface, 100);
  for (auto [it, end] = g.lattice->GetBeams(); it != end; ++it) {
    const auto& b = g.lattice->GetBeam(*it);
    const auto& p = g.lattice->GetNodeFromId(b.first);
    const auto& q = g.lattice->GetNodeFromId(b.second);
    const ZelMathPoint mid((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2);
    // In a convex body the midpoint of two inside points is inside too, so this bound can be far
    // tighter than the one for nodes.
    EXPECT_LE(tree.SignedDistance(mid), 1e-9);
    const double length = ZelMathPoint(p.x, p.y, p.z).DistanceTo({q.x, q.y, q.z});
    // Relaxed beams may stretch or shrink: with bar 2.0 the accepted lengths run from 0.8 to 3.2.
    EXPECT_GE(length, 0.4 * 2.0);
    EXPECT_LE(length, 1.6 * 2.0);
  }
}

TEST(ConformalLatticeFromBody, BadParametersAreRefusedWithoutALattice) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
  // Comparisons with NaN are false, so a plain "less than zero" test would let it through; each
  // real parameter gets a NaN case.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double bar, radius, cutOff;
  };
  // Each case spoils one parameter and keeps the others usable, so a refusal can be traced to that
  // value.
  for (const Case& c : {Case{0.0, 0.1, 0}, Case{nan, 0.1, 0}, Case{-1, 0.1, 0}, Case{2.0, -0.1, 0}, Case{2.0, nan, 0},
                        Case{2.0, 0.1, nan}, Case{2.0, 0.1, -0.5},
                        // 5000^3 seeds
                        Case{0.002, 0.1, 0}}) {
    // Called directly instead of through Grow, which fixes the radius and hides the raw output
    // pointer.
    ZelMathTransformation identity;
    LatticeNBModel* out = nullptr;
    const int rc = lattice::qx::CreateConformalLatticeFromBody(1, *box, &identity, nullptr, nullptr, c.bar, c.radius, out,
                                                               0, 10, c.cutOff);
    EXPECT_LT(rc, 0) << c.bar << " " << c.radius << " " << c.cutOff;
    EXPECT_EQ(out, nullptr);
    // Does nothing on null; it matters only if the expectation above failed, since EXPECT lets the
    // loop go on.
    delete out;
  }
}

TEST(ConformalLatticeFromBody, CallLogRecordsTheArgumentsOnlyWhenOn) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
  Grow(*box, 5.0);
  // The log is shared state, so this also requires that no earlier test in the process left
  // entries behind.
  EXPECT_TRUE(lattice::calllog::Entries().empty());
  lattice::calllog::Enable(true);
  Grow(*box, 5.0, 0.0, 7, 3);
  // Kept as a copy, with logging switched off before the asserts: a failed ASSERT leaves the test
  // at once and would otherwise leave the log on for later tests.
  const auto entries = lattice::calllog::Entries();
  lattice::calllog::Enable(false);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].function, "CreateConformalLatticeFromBody");
  // Gauss-Seidel 3 comes before Jacobi 7, as in the library call. The two counts differ so that a
  // swap would show.
  EXPECT_EQ(entries[0].ints, (std::vector<long long>{1, 3, 7}));
  EXPECT_EQ(entries[0].reals, (std::vector<double>{5.0, 0.25, 0.0}));
}
