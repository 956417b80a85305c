#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include "ZelMathConstants.h"
#include "ZelTriangleDistanceTree.h"
#include "ZelTestBlocks.h"

namespace {

// Unit cube [0,1]^3 with outward triangles.
ZelTriangleDistanceTree UnitCube() {
  std::vector<ZelMathPoint> p;
  for (int i = 0; i < 8; ++i) p.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  const uint32_t q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<ZelTriangleDistanceTree::Triangle> t;
  for (const auto& f : q) {
    t.push_back({f[0], f[1], f[2]});
    t.push_back({f[0], f[2], f[3]});
  }
  return ZelTriangleDistanceTree(p, t);
}

// Exact signed distance of the unit cube.
double CubeDistance(const ZelMathPoint& p) {
  double outside = 0.0, inside = -1e9;
  for (int k = 0; k < 3; ++k) {
    const double d = std::max(-p[k], p[k] - 1.0);
    outside += std::max(d, 0.0) * std::max(d, 0.0);
    inside = std::max(inside, d);
  }
  return outside > 0 ? std::sqrt(outside) : inside;
}

// A UV sphere of radius 1, nu points per ring, nv - 1 rings and the poles, outward.
void UvSphere(int nu, int nv, std::vector<ZelMathPoint>& p, std::vector<ZelTriangleDistanceTree::Triangle>& t) {
  p.emplace_back(0, 0, 1);
  for (int j = 1; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double th = ZelPI * j / nv, ph = 2 * ZelPI * i / nu;
      p.emplace_back(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th));
    }
  p.emplace_back(0, 0, -1);
  auto id = [&](int j, int i) { return static_cast<uint32_t>(1 + (j - 1) * nu + (i % nu)); };
  for (int i = 0; i < nu; ++i) t.push_back({0, id(1, i), id(1, i + 1)});
  for (int j = 1; j < nv - 1; ++j)
    for (int i = 0; i < nu; ++i) {
      t.push_back({id(j, i), id(j + 1, i), id(j + 1, i + 1)});
      t.push_back({id(j, i), id(j + 1, i + 1), id(j, i + 1)});
    }
  const uint32_t south = static_cast<uint32_t>(p.size() - 1);
  for (int i = 0; i < nu; ++i) t.push_back({south, id(nv - 1, i + 1), id(nv - 1, i)});
}

TEST(ZelTriangleDistanceTree, CubeSignedDistanceIsExact) {
  const ZelTriangleDistanceTree cube = UnitCube();
  ASSERT_TRUE(cube.IsClosed());
  EXPECT_NEAR(cube.SignedDistance({0.5, 0.5, 0.5}), -0.5, 1e-12);
  EXPECT_NEAR(cube.SignedDistance({1.0, 0.5, 0.5}), 0.0, 1e-12);
  EXPECT_NEAR(cube.SignedDistance({2.0, 2.0, 2.0}), std::sqrt(3.0), 1e-12);  // nearest a vertex
  EXPECT_NEAR(cube.SignedDistance({-1.0, -1.0, 0.5}), std::sqrt(2.0), 1e-12);  // nearest an edge
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 2.0);
  std::vector<ZelMathPoint> pts;
  for (int i = 0; i < 2000; ++i) pts.emplace_back(u(rng), u(rng), u(rng));
  std::vector<double> values;
  cube.SignedDistances(pts, values);
  for (size_t i = 0; i < pts.size(); ++i) ASSERT_NEAR(values[i], CubeDistance(pts[i]), 1e-9) << i;
}

TEST(ZelTriangleDistanceTree, OpenMeshesGiveUnsignedDistance) {
  // One square face in z = 0.
  const ZelTriangleDistanceTree square({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
  EXPECT_FALSE(square.IsClosed());
  EXPECT_NEAR(square.Distance({0.5, 0.5, -2.0}), 2.0, 1e-12);
  EXPECT_NEAR(square.Distance({2.0, 0.5, 0.0}), 1.0, 1e-12);
  // Degenerate and out-of-range triangles are ignored.
  const ZelTriangleDistanceTree junk({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 1}, {0, 1, 9}});
  EXPECT_TRUE(junk.IsEmpty());
  EXPECT_TRUE(std::isinf(junk.Distance({0, 0, 0})));
}

TEST(ZelTriangleDistanceTree, TessellatedSphereDistanceConverges) {
  // UV sphere of radius 1; the sign must hold at points near every vertex kind.
  std::vector<ZelMathPoint> p;
  std::vector<ZelTriangleDistanceTree::Triangle> t;
  UvSphere(64, 32, p, t);
  const ZelTriangleDistanceTree sphere(p, t);
  ASSERT_TRUE(sphere.IsClosed());
  for (const double r : {0.0, 0.5, 0.9, 1.1, 3.0})
    for (const ZelMathPoint dir : {ZelMathPoint(0, 0, 1), ZelMathPoint(0.6, 0.0, 0.8), ZelMathPoint(0, -1, 0)}) {
      const ZelMathPoint q(dir.x * r, dir.y * r, dir.z * r);
      EXPECT_NEAR(sphere.SignedDistance(q), r - 1.0, 5e-3) << r;  // chordal error of the tessellation
    }
}

}  // namespace

namespace {

// Inside tests and exits against the cube's own formulas, at random points and along
// the lattice lines (which run through its edges and vertices).
TEST(ZelTriangleDistanceTree, SidesAndExitsOfTheCubeAreExact) {
  const ZelTriangleDistanceTree cube = UnitCube();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-0.5, 1.5);
  std::vector<ZelMathPoint> points;
  for (int i = 0; i < 2000; ++i) points.emplace_back(u(rng), u(rng), u(rng));
  for (int i = -2; i <= 6; ++i)
    for (int j = -2; j <= 6; ++j)
      for (int k = -2; k <= 6; ++k) points.emplace_back(0.25 * i, 0.25 * j, 0.25 * k);
  for (const ZelMathPoint& p : points) {
    const double exact = CubeDistance(p), side = cube.SignedDistanceWithin(p, 0.01);
    if (std::abs(exact) <= 0.01)
      EXPECT_NEAR(side, exact, 1e-12) << p;
    else
      EXPECT_EQ(side < 0, exact < 0) << p;
  }
  // From inside points toward others: the first exit is where the segment leaves [0,1]^3.
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    const ZelMathPoint p = points[i], q = points[i + 1];
    if (!(CubeDistance(p) < -1e-9)) continue;
    const ZelMathVector d = q - p;
    double exit = 2.0;
    for (int k = 0; k < 3; ++k) {
      if (d[k] > 0) exit = std::min(exit, (1.0 - p[k]) / d[k]);
      if (d[k] < 0) exit = std::min(exit, -p[k] / d[k]);
    }
    const double t = cube.FirstExit(p, q, 0.0);
    if (exit <= 1.0)
      EXPECT_NEAR(t, exit, 1e-12) << p << " to " << q;
    else
      EXPECT_EQ(t, -1.0) << p << " to " << q;
  }
}

}  // namespace

namespace {

// Points searched together give each point's own distance: the magnitude equals the
// least distance over every triangle (a brute-force scan), the sign the side of the
// sphere; blocks of lattice points near and far from a tessellated sphere, across its
// surface, and points spread over the whole box (searched one by one).
TEST(ZelTriangleDistanceTree, NearbyPointsGetTheirOwnDistances) {
  std::vector<ZelMathPoint> p;
  std::vector<ZelTriangleDistanceTree::Triangle> t;
  UvSphere(24, 12, p, t);
  const ZelTriangleDistanceTree sphere(p, t);
  const ZelTriangleDistanceTree unsignedSphere(p, t, false);
  ASSERT_TRUE(sphere.IsClosed());
  auto bruteForce = [&](const ZelMathPoint& q) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& f : t) {
      ZelTriangleFeature feature;
      best = std::min(best, (q - ZelClosestOnTriangle(q, p[f[0]], p[f[1]], p[f[2]], feature)).SquareNorm());
    }
    return std::sqrt(best);
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  int inside = 0, outside = 0;
  for (int block = 0; block < 60; ++block) {
    std::vector<double> x, y, z;
    const double h = block % 3 == 0 ? 0.02 : 0.1;
    // Every third block starts inside the sphere.
    const double scale = block % 3 == 1 ? 0.2 : 1.0;
    const ZelMathPoint corner(scale * u(rng), scale * u(rng), scale * u(rng));
    zeltest::BlockPoints(corner, h, x, y, z);
    if (block % 10 == 9)  // spread over the whole box
      for (size_t i = 0; i < x.size(); ++i) {
        x[i] = u(rng);
        y[i] = u(rng);
        z[i] = u(rng);
      }
    std::vector<double> signedValues(x.size()), unsignedValues(x.size());
    sphere.NearbyDistances(x.size(), x.data(), y.data(), z.data(), true, signedValues.data());
    unsignedSphere.NearbyDistances(x.size(), x.data(), y.data(), z.data(), true, unsignedValues.data());
    for (size_t i = 0; i < x.size(); ++i) {
      const ZelMathPoint q(x[i], y[i], z[i]);
      const double d = bruteForce(q);
      ASSERT_EQ(std::fabs(signedValues[i]), d) << block << " " << i;
      ASSERT_EQ(unsignedValues[i], d) << block << " " << i;
      const double r = q.AsVector().Norm();
      // The tessellation lies within 0.035 inside the unit sphere.
      if (r < 0.95) {
        ASSERT_LT(signedValues[i], 0.0) << block << " " << i;
        ++inside;
      } else if (r > 1.0) {
        ASSERT_GT(signedValues[i], 0.0) << block << " " << i;
        ++outside;
      }
    }
  }
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 1000);
  double one = 0.0;
  const double x0 = 0.2, y0 = 0.1, z0 = 5.0;
  sphere.NearbyDistances(1, &x0, &y0, &z0, true, &one);
  EXPECT_EQ(one, bruteForce({x0, y0, z0}));
  // Points on the surface, alone and several at one place.
  const double xs[3] = {1.0, 1.0, 1.0}, zs[3] = {0.0, 0.0, 0.0};
  double onSurface[3] = {1, 1, 1};
  sphere.NearbyDistances(3, xs, zs, zs, true, onSurface);
  for (double v : onSurface) EXPECT_EQ(v, 0.0);
  sphere.NearbyDistances(1, xs, zs, zs, true, onSurface);
  EXPECT_EQ(onSurface[0], 0.0);
  const ZelTriangleDistanceTree empty({}, {});
  empty.NearbyDistances(1, &x0, &y0, &z0, true, &one);
  EXPECT_TRUE(std::isinf(one));
}

}  // namespace
