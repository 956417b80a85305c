// Orientation of closed soups whose pieces nest: the walls of a cavity face into it, matter
// inside a cavity faces out again; checked against volumes known by construction.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPQxPolyTopology.h"
#include "ZelPolyOrientation.h"
#include "ZelPolyPieces.h"

using namespace zel_poly_test;

namespace {

using Triangles = std::vector<ZelIPolyMesh::Triangle>;

// One mesh of several solids, each wound outward, and the sign each must end with.
struct Nest {
  Mesh mesh;
  std::vector<int> pieceOf;      // the solid of each triangle
  std::vector<double> volumes;   // each solid's volume, outward
  std::vector<int> signs;        // +1 matter, -1 a cavity's wall
};

void Add(Nest& ioNest, const Mesh& iSolid, int iSign) {
  const int offset = static_cast<int>(ioNest.mesh.points.size());
  ioNest.mesh.points.insert(ioNest.mesh.points.end(), iSolid.points.begin(), iSolid.points.end());
  for (const auto& t : iSolid.triangles) {
    ioNest.mesh.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    ioNest.pieceOf.push_back(static_cast<int>(ioNest.volumes.size()));
  }
  ioNest.volumes.push_back(Volume(iSolid));
  ioNest.signs.push_back(iSign);
}

Mesh Cube(double lo, double hi, int iN = 2) { return GridBox({lo, lo, lo}, {hi, hi, hi}, iN, false); }

// The cube [0, 4]^3 whose side x = 4 is a fan about the point where the ray from iFrom
// along iDirection leaves the cube: the ray passes through a corner of the mesh.
Mesh CubeWithCornerOnRay(const ZelMathPoint& iFrom, const double iDirection[3]) {
  Mesh m = Box({0, 0, 0}, {4, 4, 4});
  const double n = std::sqrt(iDirection[0] * iDirection[0] + iDirection[1] * iDirection[1] + iDirection[2] * iDirection[2]);
  const double t = (4.0 - iFrom.x) / (iDirection[0] / n);
  m.points.push_back({4.0, iFrom.y + t * iDirection[1] / n, iFrom.z + t * iDirection[2] / n});
  const int h = 8;
  Triangles kept;
  for (const auto& tri : m.triangles)
    if (!(m.points[static_cast<size_t>(tri[0])].x == 4.0 && m.points[static_cast<size_t>(tri[1])].x == 4.0 &&
          m.points[static_cast<size_t>(tri[2])].x == 4.0))
      kept.push_back(tri);
  for (const auto& e : {std::array<int, 2>{1, 3}, {3, 7}, {7, 5}, {5, 1}}) kept.push_back({h, e[0], e[1]});
  m.triangles = kept;
  return m;
}

// The mesh with its triangles shuffled and, when iRandomWinding, half of them turned.
Nest Scrambled(const Nest& iNest, bool iRandomWinding, unsigned iSeed) {
  Nest out = iNest;
  std::mt19937 random(iSeed);
  std::vector<size_t> order(iNest.mesh.triangles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (size_t i = 0; i < order.size(); ++i) {
    out.mesh.triangles[i] = iNest.mesh.triangles[order[i]];
    out.pieceOf[i] = iNest.pieceOf[order[i]];
    if (iRandomWinding && random() % 2) std::swap(out.mesh.triangles[i][1], out.mesh.triangles[i][2]);
  }
  return out;
}

// Each solid's volume after orientation, summed over its own triangles by hand.
std::vector<double> SolidVolumes(const Nest& iNest, const Triangles& iTriangles) {
  std::vector<double> v(iNest.volumes.size(), 0.0);
  for (size_t t = 0; t < iTriangles.size(); ++t) {
    const ZelMathVector a = iNest.mesh.points[static_cast<size_t>(iTriangles[t][0])].AsVector();
    const ZelMathVector b = iNest.mesh.points[static_cast<size_t>(iTriangles[t][1])].AsVector();
    const ZelMathVector c = iNest.mesh.points[static_cast<size_t>(iTriangles[t][2])].AsVector();
    v[static_cast<size_t>(iNest.pieceOf[t])] += a.Dot(b.Cross(c)) / 6.0;
  }
  return v;
}

}  // namespace

TEST(ZelPolyOrientation, NestedPiecesFaceOutOfTheSolid) {
  struct Case {
    std::string name;
    Nest nest;
    double total;  // the solid's volume
  };
  std::vector<Case> cases;
  {
    Nest n;  // the cavity first, so that the first triangle lies on it
    Add(n, Cube(1, 2.5), -1);
    Add(n, Cube(0, 4, 3), 1);
    cases.push_back({"cube with a cubic cavity", n, 64.0 - 3.375});
  }
  {
    Nest n;
    Add(n, Cube(0, 6), 1);
    Add(n, Cube(1, 2), -1);
    Add(n, GridBox({3, 1, 2}, {5, 3, 5}, 2, false), -1);
    cases.push_back({"box with two cavities", n, 216.0 - 1.0 - 12.0});
  }
  {
    Nest n;
    Add(n, Cube(2, 4), 1);
    Add(n, Cube(0, 6), 1);
    Add(n, Cube(1, 5), -1);
    cases.push_back({"matter inside a cavity", n, 216.0 - 64.0 + 8.0});
  }
  {
    Nest n;
    Add(n, Cube(0, 1), 1);
    Add(n, GridBox({5, 0, 0}, {5.5, 1, 1}, 1, false), 1);
    cases.push_back({"two disjoint boxes", n, 1.5});
  }
  {
    Nest n;  // the frame's box holds the block, the frame does not
    Add(n, Frame(), 1);
    Add(n, GridBox({2, 2, 0.25}, {3, 3, 0.75}, 1, false), 1);
    cases.push_back({"a block in the hole of a frame", n, 16.0 + 0.5});
  }
  {
    Nest n;  // the first ray from the cavity (from its first triangle's centre, along the
             // first direction tried) passes through a corner of the cube's mesh
    const Mesh cavity = Box({1, 1, 1}, {2, 2, 2});
    const auto& first = cavity.triangles[0];
    ZelMathPoint centre(0, 0, 0);
    for (int v : first) {
      const ZelMathPoint& p = cavity.points[static_cast<size_t>(v)];
      centre = ZelMathPoint(centre.x + p.x / 3.0, centre.y + p.y / 3.0, centre.z + p.z / 3.0);
    }
    const double direction[3] = {0.8660254037844386, 0.4109730585431018, 0.2846049894151541};
    Add(n, cavity, -1);
    Add(n, CubeWithCornerOnRay(centre, direction), 1);
    cases.push_back({"a ray through a corner", n, 63.0});
  }
  {
    Nest n;  // more pieces than the box filter compares pairwise, in rows of cavities
    Add(n, Cube(0, 43, 1), 1);
    for (int k = 0; k < 21; ++k)
      for (int j = 0; j < 21; ++j)
        for (int i = 0; i < 21; ++i) Add(n, Box({1.0 + 2 * i, 1.0 + 2 * j, 1.0 + 2 * k}, {2.0 + 2 * i, 2.0 + 2 * j, 2.0 + 2 * k}), -1);
    cases.push_back({"9261 cavities", n, 79507.0 - 9261.0});
  }
  {
    Nest n;  // a few hundred pieces: one piece per cell of the rays' grid
    Add(n, Cube(0, 15, 1), 1);
    for (int k = 0; k < 7; ++k)
      for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) Add(n, Box({1.0 + 2 * i, 1.0 + 2 * j, 1.0 + 2 * k}, {2.0 + 2 * i, 2.0 + 2 * j, 2.0 + 2 * k}), -1);
    cases.push_back({"343 cavities", n, 3375.0 - 343.0});
  }
  for (const Case& c : cases)
    for (int variant = 0; variant < 3; ++variant) {
      // Outward as given, shuffled, shuffled and randomly wound.
      const Nest nest = variant == 0 ? c.nest : Scrambled(c.nest, variant == 2, 11u + static_cast<unsigned>(variant));
      SCOPED_TRACE(c.name + " variant " + std::to_string(variant));
      Triangles triangles = nest.mesh.triangles;
      ASSERT_TRUE(ZelOrientClosedSoupOutward(nest.mesh.points, triangles));
      const std::vector<double> got = SolidVolumes(nest, triangles);
      double total = 0.0;
      for (size_t s = 0; s < got.size(); ++s) {
        ASSERT_NEAR(got[s], nest.signs[s] * nest.volumes[s], 1e-9) << "solid " << s;
        total += got[s];
      }
      EXPECT_NEAR(total, c.total, 1e-9);
      std::string why;
      EXPECT_EQ(ZelPQxPolyTopology::CheckClosedManifold(triangles, static_cast<int>(nest.mesh.points.size()), why), S_OK)
          << why;
    }
}

// Three nested balls: the middle one's wall faces inward, whatever the order and winding
// of the triangles; the sum is the volume of the outer shell plus the inner ball.
TEST(ZelPolyOrientation, ThreeNestedBallsAlternate) {
  Nest n;
  Add(n, Sphere(1.0, 3, {0.1, -0.05, 0.2}), 1);
  Add(n, Sphere(3.0, 3), 1);
  Add(n, Sphere(2.0, 3, {-0.2, 0.1, 0.0}), -1);
  for (bool winding : {false, true}) {
    const Nest nest = Scrambled(n, winding, 5);
    Triangles triangles = nest.mesh.triangles;
    ASSERT_TRUE(ZelOrientClosedSoupOutward(nest.mesh.points, triangles));
    const std::vector<double> got = SolidVolumes(nest, triangles);
    for (size_t s = 0; s < got.size(); ++s) EXPECT_NEAR(got[s], nest.signs[s] * nest.volumes[s], 1e-9) << s;
    // Against the balls' exact volumes, within what the facets lose.
    const double exact = 4.0 / 3.0 * kPi * (27.0 - 8.0 + 1.0);
    EXPECT_NEAR(got[0] + got[1] + got[2], exact, 0.02 * exact);
  }
}

// The rule for pieces already consistent: a turn per piece, none for a lone piece that
// already encloses a positive volume.
TEST(ZelPolyOrientation, PiecesToTurnFollowTheirDepth) {
  Nest n;
  Add(n, Cube(0, 4), 1);
  Add(n, Cube(1, 3), -1);
  Triangles triangles = n.mesh.triangles;  // both outward: the cavity must turn
  std::vector<int> piece;
  ASSERT_EQ(ZelPolyPieces::OfTriangles(n.mesh.points.size(), triangles, piece), 2);
  EXPECT_EQ(ZelPolyPiecesToTurn(n.mesh.points, triangles, piece, 2), (std::vector<uint8_t>{0, 1}));
  for (auto& t : triangles) std::swap(t[1], t[2]);
  EXPECT_EQ(ZelPolyPiecesToTurn(n.mesh.points, triangles, piece, 2), (std::vector<uint8_t>{1, 0}));
  const Mesh lone = Cube(0, 1);
  std::vector<int> one(lone.triangles.size(), 0);
  EXPECT_EQ(ZelPolyPiecesToTurn(lone.points, lone.triangles, one, 1), (std::vector<uint8_t>{0}));
  EXPECT_TRUE(ZelPolyPiecesToTurn(lone.points, {}, {}, 0).empty());
}
