// Bounding-volume trees of polyhedral bodies, the point tree of a grid, and the sources
// that sample a tree on a grid.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "ResourceToSF.h"
#include "ScalarGrid.h"
#include "Zel3DPointSetKDTree.h"
#include "ZelBVHTree.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"
#include "ZelTestCapture.h"

namespace {

// A polyhedral body of one face: the box [lo, hi]^3, outward triangles; with iOpen the
// top (z = hi) is left out.
nox::SharedPtr<ZelPolyBody> BoxPolyBody(double lo, double hi, bool iOpen = false) {
  // Corner number i + 2 j + 4 k, with a 1 for hi, so 3 is (hi, hi, lo) and 4 to 7 form the top.
  // The quads below depend on this numbering.
  std::vector<ZelMathPoint> p;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) p.emplace_back(i ? hi : lo, j ? hi : lo, k ? hi : lo);
  // Quads (outward, counter-clockwise seen from outside) split in two.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<ZelIPolyMesh::Triangle> t;
  for (int q = 0; q < 6; ++q) {
    // Quad 1 joins the corners 4, 5, 7 and 6 and so is the top.
    if (iOpen && q == 1) continue;
    t.push_back({quads[q][0], quads[q][1], quads[q][2]});
    t.push_back({quads[q][0], quads[q][2], quads[q][3]});
  }
  // The mesh and the body are adopted as they are made, so both have an owner before the calls
  // that follow.
  nox::SharedPtr<ZelIPolyMesh> mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(std::move(p), std::move(t));
  nox::SharedPtr<ZelPolyBody> body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  return body;
}

// EXPECT is used because the ASSERT macros need a function that returns void. A failure therefore
// comes back as a null tree, and the tests check for that before using it.
std::unique_ptr<ZelBVHTree> TreeOf(ZelPolyBody* iBody) {
  ZelBVHTree* raw = nullptr;
  EXPECT_EQ(S_OK, SF::PolyBodyHelpers::PolyBody2BVHTree(iBody, raw));
  return std::unique_ptr<ZelBVHTree>(raw);
}

// Exact signed distance to the box [lo, hi]^3.
double BoxDistance(const ZelMathPoint& q, double lo, double hi) {
  // On an axis d is positive outside the slab [lo, hi] and negative within it. Outside the box the
  // positive parts combine as a root of squares: for (3, 3, 1) and [0, 2] they are 1 and 1, giving
  // sqrt 2. Inside, the largest d belongs to the nearest face: (0.5, 1, 1) gives -0.5. On the
  // surface both ways give 0.
  double outside = 0.0, inside = -1e300;
  for (int a = 0; a < 3; ++a) {
    const double d = std::max(lo - q[a], q[a] - hi);
    inside = std::max(inside, d);
    if (d > 0) outside += d * d;
  }
  return outside > 0 ? std::sqrt(outside) : inside;
}

}  // namespace

TEST(ZelBVHTree, DistanceToABoxIsSignedAndExact) {
  nox::SharedPtr<ZelPolyBody> box = BoxPolyBody(0.0, 2.0);
  std::unique_ptr<ZelBVHTree> tree = TreeOf(box.get());
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->IsSigned());
  EXPECT_FALSE(tree->IsEmpty());
  EXPECT_DOUBLE_EQ(2.0, tree->GetBox().High().z);
  struct Case {
    ZelMathPoint p;
    double d;
  };
  // The points cover the ways a box can be nearest: by a face, an edge or a corner, from inside
  // and outside, and with the point on the surface, where the sign must not disturb the 0.
  const Case cases[] = {
      {{1, 1, 1}, -1.0},           {{0.5, 1, 1}, -0.5},        {{1, 1.9, 1}, -0.1},
      {{3, 1, 1}, 1.0},            {{3, 3, 1}, std::sqrt(2.0)}, {{3, 3, 3}, std::sqrt(3.0)},
      {{-0.25, 1, 1}, 0.25},       {{2, 2, 2}, 0.0},           {{1, 1, 2}, 0.0},
  };
  std::vector<ZelMathPoint> points;
  for (const Case& c : cases) {
    EXPECT_NEAR(c.d, tree->Distance(c.p), 1e-12) << c.p.x << " " << c.p.y << " " << c.p.z;
    points.push_back(c.p);
  }
  // The batch call returns floats, so it is held to 1e-6 where the single call in double is held
  // to 1e-12.
  std::vector<float> values(points.size());
  tree->Distances(points.data(), points.size(), values.data());
  for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(cases[i].d, values[i], 1e-6);
}

TEST(ZelBVHTree, OpenFacesGiveAnUnsignedDistanceAndBadBodiesNoTree) {
  nox::SharedPtr<ZelPolyBody> open = BoxPolyBody(0.0, 2.0, true);
  std::unique_ptr<ZelBVHTree> tree = TreeOf(open.get());
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tree->IsSigned());
  // The centre of the closed box would give -1. Without the top there is no inside, so the plain
  // distance to the nearest wall comes back.
  EXPECT_NEAR(1.0, tree->Distance({1, 1, 1}), 1e-12);
  EXPECT_NEAR(std::sqrt(1.25), tree->Distance({1, 1, 2.5}), 1e-12);  // above the missing top: its edges
  // The pointer starts with its own address, a non-null value, so the null check below shows that
  // the refused call wrote to it.
  ZelBVHTree* raw = reinterpret_cast<ZelBVHTree*>(&raw);
  zeltest::StdoutCapture capture;
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::PolyBody2BVHTree(nullptr, raw));
  capture.Text();
  EXPECT_EQ(nullptr, raw);
  nox::SharedPtr<ZelPolyBody> empty = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  // A body without faces is not an error like the null one: the status is 1 and there is still no
  // tree.
  EXPECT_EQ(1, SF::PolyBodyHelpers::PolyBody2BVHTree(empty.get(), raw));
  EXPECT_EQ(nullptr, raw);
}

TEST(Zel3DPointSetKDTree, TheGridsPointsInIndexOrder) {
  SF::ScalarGrid grid;
  // 3 * 4 * 2 = 24 points at a step of 0.5, with three different counts so that mixed-up axes
  // would show in the order.
  grid.SetFrame({-1.0, 0.0, 2.0}, 0.5, 3, 4, 2);
  ZelMathPoint* points = nullptr;
  Zel3DPointSetKDTree* raw = nullptr;
  ASSERT_EQ(S_OK, SF::PolyBodyHelpers::Grid2KDTree(grid, points, raw));
  std::unique_ptr<Zel3DPointSetKDTree> tree(raw);
  // The caller owns the point array as well as the tree. The tree refers to that very array, as
  // the pointer comparison below checks, so the array has to stay alive while the tree is
  // searched.
  std::unique_ptr<ZelMathPoint[]> owned(points);
  ASSERT_TRUE(tree);
  ASSERT_EQ(24u, tree->GetPointCount());
  EXPECT_EQ(points, tree->GetPoints());
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 3; ++i) {
        // x runs fastest, then y, then z: the last point (2, 3, 1) gets (1 * 4 + 3) * 3 + 2 = 23.
        const size_t index = (static_cast<size_t>(k) * 4 + j) * 3 + i;
        const ZelMathPoint expected = grid.GetPoint(i, j, k);
        EXPECT_EQ(expected.x, points[index].x);
        EXPECT_EQ(expected.y, points[index].y);
        EXPECT_EQ(expected.z, points[index].z);
        size_t found = 99;
        double squared = -1.0;
        // The query is moved off the grid point by less than half a step on each axis, so that
        // point stays the nearest. The squared distance is 0.01 + 0.01 + 0.0025 = 0.0225.
        ASSERT_TRUE(tree->FindNearest({expected.x + 0.1, expected.y - 0.1, expected.z + 0.05}, found, squared));
        EXPECT_EQ(index, found);
        EXPECT_NEAR(0.0225, squared, 1e-12);
      }
  SF::ScalarGrid noFrame;
  zeltest::StdoutCapture capture;
  // Both pointers still hold the results of the first call, which the smart pointers own. The
  // refused call must set them to null, and nothing is lost by that.
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::Grid2KDTree(noFrame, points, raw));
  capture.Text();
  EXPECT_EQ(nullptr, points);
  EXPECT_EQ(nullptr, raw);
}

TEST(ZelBVHTree, SampledSourcesMatchTheTreeOnTheLatticeAndInterpolateBetween) {
  nox::SharedPtr<ZelPolyBody> box = BoxPolyBody(0.0, 2.0);
  std::unique_ptr<ZelBVHTree> tree = TreeOf(box.get());
  ASSERT_TRUE(tree);
  SF::ScalarGrid grid;
  // The lattice runs from -0.5 to -0.5 + 12 * 0.25 = 2.5 on each axis. The walls at 0 and 2 fall
  // on lattice planes 2 and 10, so no cell has a wall running through it, which the exact values
  // between the points below depend on.
  grid.SetFrame({-0.5, -0.5, -0.5}, 0.25, 13, 13, 13);
  const ZelTolerance tolerance;

  ZelMathPoint* points = nullptr;
  Zel3DPointSetKDTree* rawPointTree = nullptr;
  ASSERT_EQ(S_OK, SF::PolyBodyHelpers::Grid2KDTree(grid, points, rawPointTree));
  std::unique_ptr<Zel3DPointSetKDTree> pointTree(rawPointTree);
  std::unique_ptr<ZelMathPoint[]> owned(points);

  SF::PolyBodyToSF* raw = nullptr;
  // The first source takes its positions from the point tree, the second from the counts, step and
  // origin of the same grid. Both must give the same values.
  ASSERT_EQ(S_OK, SF::PolyBodyHelpers::BuildPolyBodyToSF(grid, pointTree.get(), tree.get(), tolerance, raw,
                                                         SF::ZelQxSFDiscretizationAccuracyLevel2));
  std::unique_ptr<SF::PolyBodyToSF> viaPoints(raw);
  ASSERT_EQ(S_OK, SF::PolyBodyHelpers::BuildPolyBodyToSF(grid.GetNx(), grid.GetNy(), grid.GetNz(), grid.GetStep(),
                                                         grid.GetOrigin(), tree.get(), tolerance, raw,
                                                         SF::ZelQxSFDiscretizationAccuracyLevel2));
  std::unique_ptr<SF::PolyBodyToSF> onLattice(raw);
  // The sources keep no reference to the tree.
  tree.reset();
  for (const SF::PolyBodyToSF* source : {viaPoints.get(), onLattice.get()}) {
    ASSERT_TRUE(source->GetSource());
    // The steps of 3 and 2 thin out the check to 5 * 7 * 13 = 455 points, which still include both
    // ends of each axis.
    for (int k = 0; k < 13; k += 3)
      for (int j = 0; j < 13; j += 2)
        for (int i = 0; i < 13; ++i) {
          const ZelMathPoint q = grid.GetPoint(i, j, k);
          EXPECT_NEAR(BoxDistance(q, 0.0, 2.0), source->GetSource()->Evaluate(q), 1e-6);
        }
    // Between lattice points, within a face's slab, the distance is linear: exact.
    EXPECT_NEAR(-0.3, source->GetSource()->Evaluate({0.3, 1.0, 1.0}), 1e-6);
    // x = 2.1 lies between the lattice values 0 at 2.0 and 0.25 at 2.25, and 0.4 of the way along
    // gives 0.1.
    EXPECT_NEAR(0.1, source->GetSource()->Evaluate({2.1, 1.0, 1.0}), 1e-6);
    // Outside the lattice: a positive bound that grows with the distance.
    EXPECT_NEAR(2.0, source->GetSource()->Evaluate({1.0, 1.0, 4.0}), 1e-6);
  }
}

TEST(ZelBVHTree, SampledSourcesRejectBadInput) {
  nox::SharedPtr<ZelPolyBody> box = BoxPolyBody(0.0, 1.0);
  std::unique_ptr<ZelBVHTree> tree = TreeOf(box.get());
  SF::ScalarGrid grid;
  grid.SetFrame({0, 0, 0}, 0.5, 3, 3, 3);
  SF::ScalarGrid other;
  // 8 points against the 27 of the first grid, so the point tree built from this one does not fit
  // that grid.
  other.SetFrame({0, 0, 0}, 0.5, 2, 2, 2);
  ZelMathPoint* points = nullptr;
  Zel3DPointSetKDTree* rawPointTree = nullptr;
  ASSERT_EQ(S_OK, SF::PolyBodyHelpers::Grid2KDTree(other, points, rawPointTree));
  std::unique_ptr<Zel3DPointSetKDTree> otherPoints(rawPointTree);
  std::unique_ptr<ZelMathPoint[]> owned(points);
  const ZelTolerance tolerance;
  const auto level = SF::ZelQxSFDiscretizationAccuracyLevel2;
  zeltest::StdoutCapture capture;
  SF::PolyBodyToSF* raw = nullptr;
  // Each call from here on spoils one argument and keeps the others valid: a point tree of another
  // grid, no point tree, no body tree, a count of 0, a step that is NaN.
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::BuildPolyBodyToSF(grid, otherPoints.get(), tree.get(), tolerance,
                                                                 raw, level));
  EXPECT_EQ(nullptr, raw);
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::BuildPolyBodyToSF(grid, nullptr, tree.get(), tolerance, raw, level));
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::BuildPolyBodyToSF(2, 2, 2, 0.5, {0, 0, 0}, nullptr, tolerance, raw,
                                                                 level));
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::BuildPolyBodyToSF(0, 2, 2, 0.5, {0, 0, 0}, tree.get(), tolerance, raw,
                                                                 level));
  EXPECT_EQ(E_INVALIDARG, SF::PolyBodyHelpers::BuildPolyBodyToSF(2, 2, 2, std::nan(""), {0, 0, 0}, tree.get(),
                                                                 tolerance, raw, level));
  // 2^36 samples, 256 GiB as floats. The product is a multiple of 2^32, so a count kept in 32 bits
  // would wrap to 0 and look harmless. The call has to answer with a status and not with an
  // exception.
  EXPECT_EQ(E_OUTOFMEMORY, SF::PolyBodyHelpers::BuildPolyBodyToSF(1 << 12, 1 << 12, 1 << 12, 0.5, {0, 0, 0},
                                                                  tree.get(), tolerance, raw, level));
  EXPECT_EQ(nullptr, raw);
  capture.Text();
}
