// Polyhedral bodies on the platform side: the ".poly" writer, exact and grid distances,
// exact and polyhedral topology.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "PolyBodyHelpers.h"
#include "PolyBodyHelpersGrid.h"
#include "ResolverTestSupport.h"
#include "ResourceToSF.h"
#include "SFDagIntervalEvaluator.h"
#include "SFDagFromExpression.h"
#include "SFDistanceSources.h"
#include "SFEvaluator.h"
#include "SFSemiSparseGridSource.h"
#include "SFTapeCompiler.h"
#include "SFTapeTypes.h"
#include "SFTestResolver.h"
#include "ZelBodyDuplicator.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxCreateTessParamAccess.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelTopData.h"
#include "ZelTestBlocks.h"

namespace {

using resolver_test::Captured;
using resolver_test::FirstCell;
using resolver_test::UnitCubeSamples;

// Poly bodies are reference counted, so letting go of one means Release and not delete: a source
// built from the body may still hold a reference of its own. unique_ptr does not call its deleter
// for null, so iBody needs no check here.
struct PolyBodyRelease {
  void operator()(ZelPolyBody* iBody) const { iBody->Release(); }
};
using PolyBodyPtr = std::unique_ptr<ZelPolyBody, PolyBodyRelease>;

// Gets the polyhedral form of a body through the platform's adapter. The reference that
// GetPolyBody hands out goes straight into the returned pointer with no extra one taken, which is
// why the exact source test can count exactly one reference once its source is gone. The adapter
// itself ends with this call.
PolyBodyPtr PolyBodyOf(ZelBody& iBody) {
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(&iBody, nullptr));
  ZelPolyBody* polyBody = nullptr;
  EXPECT_EQ(adapter->GetPolyBody(polyBody, 0), S_OK);
  return PolyBodyPtr(polyBody);
}

// A poly body of one face: the triangle (0,0,0) (1,0,0) (0,1,0).
PolyBodyPtr OneTriangle() {
  // The local mesh pointer goes out of scope on return, so the face made from it must keep the
  // mesh or its data alive by itself.
  PolyBodyPtr body(ZelPolyBody::New());
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  body->MakeFace(mesh.get());
  return body;
}

// Reads a whole file into one string. A file that cannot be opened gives an empty string and no
// error, so a missing file shows up as a failed text comparison in the caller.
std::string Slurp(const std::string& iPath) {
  std::ifstream file(iPath);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class PolyhedralSources : public resolver_test::UnitCube {
 protected:
  // The running test's name is part of the path, so two tests of this fixture do not write over
  // each other's files. It can only be called while a test runs, because current_test_info is null
  // otherwise. The suffix is joined directly to the name, dot included.
  std::string Path(const char* iName) const {
    return ::testing::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + iName;
  }
};

TEST_F(PolyhedralSources, ThePolyWriterWritesEveryFaceAndPolylineAndTheMaskLeavesPartsOut) {
  PolyBodyPtr body = OneTriangle();
  // The coordinates 0.1 and 1/3 check how numbers are written: as few digits as read back to the
  // same double. A fixed 17 digits would turn 0.1 into 0.10000000000000001, while 1/3 needs
  // sixteen threes.
  body->AddPolyline({{0, 0, 1}, {0.1, 0, 1}, {1.0 / 3.0, 2, 1}});
  const std::string path = Path(".poly");
  ASSERT_EQ(ZelPolyStreamPolyBody(path, body.get(), 1, 0x2FFFFFFF, nullptr), S_OK);
  // A face line holds the index, the number of v lines and the number of t lines, here 0, 3 and 1.
  // A polyline line holds the index and the number of p lines. Indices count from zero.
  EXPECT_EQ(Slurp(path),
            "ZelPolyBody 1\n"
            "faces 1\n"
            "face 0 3 1\n"
            "v 0 0 0\n"
            "v 1 0 0\n"
            "v 0 1 0\n"
            "t 0 1 2\n"
            "polylines 1\n"
            "polyline 0 3\n"
            "p 0 0 1\n"
            "p 0.1 0 1\n"
            "p 0.3333333333333333 2 1\n"
            "end\n");
  ASSERT_EQ(ZelPolyStreamPolyBody(path, body.get(), 1, ZelPolyStreamPolylines, nullptr), S_OK);
  // The 30 characters are 14 for the first line, 8 for "faces 0" with its newline and 8 for the
  // word "polyline". A part left out by the mask keeps its count line, with zero, so a reader
  // still finds every section.
  EXPECT_EQ(Slurp(path).substr(0, 30), "ZelPolyBody 1\nfaces 0\npolyline");
  std::remove(path.c_str());
  Captured([&] {
    // Unusable arguments, such as a null body or a third argument of 2, give E_INVALIDARG. A path
    // into a folder that does not exist gives E_FAIL, so a caller can tell misuse from a file that
    // could not be written.
    EXPECT_EQ(ZelPolyStreamPolyBody(path, nullptr, 1, 0x2FFFFFFF, nullptr), E_INVALIDARG);
    EXPECT_EQ(ZelPolyStreamPolyBody(path, body.get(), 2, 0x2FFFFFFF, nullptr), E_INVALIDARG);
    EXPECT_EQ(ZelPolyStreamPolyBody("", body.get(), 1, 0x2FFFFFFF, nullptr), E_INVALIDARG);
    EXPECT_EQ(
        ZelPolyStreamPolyBody(::testing::TempDir() + "/no/such/folder/x.poly", body.get(), 1, 0x2FFFFFFF, nullptr),
        E_FAIL);
  });
}

TEST_F(PolyhedralSources, TheExactSourceIsSignedForClosedFacesAndUnsignedForOpenOnes) {
  PolyBodyPtr cube = PolyBodyOf(*box);
  SF::PolyBodyToSF* raw = nullptr;
  ASSERT_EQ(
      SF::PolyBodyHelpers::BuildPolyBodyToSF(factory.GetTolerance(), 0.05, *cube, raw,
                                             SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr, SF::ResolutionModeFull),
      S_OK);
  // The build hands its result over as a raw pointer that the caller must delete.
  std::unique_ptr<SF::PolyBodyToSF> source(raw);
  EXPECT_EQ(source->GetPolyBody(), cube.get());
  // One reference is the test's and one the source's. The source needs its own because it returns
  // this very body from GetPolyBody; destroying it must bring the count back to one.
  EXPECT_EQ(cube->GetRefCount(), 2u);
  for (const auto& s : UnitCubeSamples())
    EXPECT_NEAR(source->GetSource()->Evaluate(s.point), s.value, 1e-12) << s.point;
  source.reset();
  EXPECT_EQ(cube->GetRefCount(), 1u);

  PolyBodyPtr triangle = OneTriangle();
  // A single triangle has three edges with no neighbour, so it encloses nothing and no side can be
  // called inside.
  SF::SFMeshDistanceSource open(std::vector<ZelMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                std::vector<std::array<int, 3>>{{0, 1, 2}}, {}, 0.0);
  EXPECT_FALSE(open.IsSigned());
  // The point lies over the triangle, as 0.2 + 0.2 is below 1, so the nearest point is straight
  // above or below it and the distance is |z| = 0.5. Both sides must give the same positive value.
  EXPECT_NEAR(open.Evaluate({0.2, 0.2, -0.5}), 0.5, 1e-12);
  EXPECT_NEAR(open.Evaluate({0.2, 0.2, 0.5}), 0.5, 1e-12);
  Captured([&] {
    // The two refusals are kept apart: here the body is good and the step is zero, below the step
    // is good and the body has no faces.
    EXPECT_EQ(SF::PolyBodyHelpers::BuildPolyBodyToSF(factory.GetTolerance(), 0.0, *triangle, raw,
                                                     SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr,
                                                     SF::ResolutionModeFull),
              E_INVALIDARG);
    PolyBodyPtr empty(ZelPolyBody::New());
    EXPECT_EQ(SF::PolyBodyHelpers::BuildPolyBodyToSF(factory.GetTolerance(), 0.1, *empty, raw,
                                                     SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr,
                                                     SF::ResolutionModeFull),
              E_INVALIDARG);
  });
  // Before the refused calls raw still held the address of the source deleted above, so null here
  // shows that a refused build clears its output and does not leave a stale pointer behind.
  EXPECT_EQ(raw, nullptr);
}

TEST_F(PolyhedralSources, PointsWeldWithinTheToleranceSoThatFacesClose) {
  // The box's six faces each carry their own copies of the corners; moved by less than
  // the tolerance they still close once welded.
  PolyBodyPtr cube = PolyBodyOf(*box);
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  cube->GetMergedGeometry(points, triangles);
  // Six faces with four corners each: merging puts the faces' points one after another and does
  // not join equal ones. Welding is left to the distance source.
  ASSERT_EQ(points.size(), 24u);
  // The shift of 1e-5 lies between the two tolerances used below. At 1e-4 the moved and unmoved
  // copies of a corner become one point and the faces share edges; at 1e-6 they stay apart and the
  // edges remain open, so the sign is lost.
  for (size_t i = 0; i < points.size(); i += 2) points[i].x += 1e-5;
  SF::SFMeshDistanceSource welded(points, triangles, {}, 1e-4);
  EXPECT_TRUE(welded.IsSigned());
  EXPECT_NEAR(welded.Evaluate({0.5, 0.5, 0.5}), -0.5, 1e-4);
  SF::SFMeshDistanceSource apart(points, triangles, {}, 1e-6);
  EXPECT_FALSE(apart.IsSigned());
}

TEST_F(PolyhedralSources, TheImportedDistanceIsSignedForClosedBodiesAndUnsignedForOpenOnes) {
  PolyBodyPtr cube = PolyBodyOf(*box);
  // The last argument is the voxel step, and the grid must keep it as given. Reads inside the band
  // are interpolated, so they are compared within one step.
  auto grid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, 0.05);
  ASSERT_NE(grid, nullptr);
  EXPECT_DOUBLE_EQ(grid->GetStep(), 0.05);
  SF::SFSemiSparseGridSource closed(grid);
  EXPECT_NEAR(closed.Evaluate({0.5, 0.5, 0.5}), -0.5, 0.05);  // the interior is filled
  EXPECT_NEAR(closed.Evaluate({0.5, 0.5, 1.1}), 0.1, 0.05);
  // Beyond the band the value is the distance to the body, off the axes too (the box's
  // corner is nearest), by point and by block.
  EXPECT_NEAR(closed.Evaluate({10, 0.5, 0.5}), 9.0, 1e-9);
  EXPECT_NEAR(closed.Evaluate({20, 0.5, 0.5}), 19.0, 1e-9);
  // The offset from the corner (1,1,1) is 2 on each axis, so the distance is the root of 4 + 4 +
  // 4.
  EXPECT_NEAR(closed.Evaluate({3, 3, 3}), std::sqrt(12.0), 1e-9);
  {
    // Read by columns these are the points (3,3,3), (-2,-2,0.5) and (0.5,0.5,0.5): nearest a
    // corner, nearest the edge x = y = 0 at the root of 4 + 4, and the centre. One block thus
    // mixes outside and inside points, and each must get its own answer.
    const double x[] = {3, -2, 0.5}, y[] = {3, -2, 0.5}, z[] = {3, 0.5, 0.5};
    double v[3] = {0, 0, 0};
    closed.EvaluateBlock(3, x, y, z, v);
    EXPECT_NEAR(v[0], std::sqrt(12.0), 1e-9);
    EXPECT_NEAR(v[1], std::sqrt(8.0), 1e-9);
    EXPECT_NEAR(v[2], -0.5, 0.05);
  }

  PolyBodyPtr triangle = OneTriangle();
  auto openGrid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(triangle.get(), nullptr, 0.02);
  ASSERT_NE(openGrid, nullptr);
  SF::SFSemiSparseGridSource open(openGrid);
  // At a step of 0.02 these points lie 2.5 voxels from the triangle. Equal positive values on both
  // sides show that the grid stores no sign for an open body.
  EXPECT_NEAR(open.Evaluate({0.2, 0.2, 0.05}), 0.05, 0.02);
  EXPECT_NEAR(open.Evaluate({0.2, 0.2, -0.05}), 0.05, 0.02);
  EXPECT_NEAR(open.Evaluate({0.2, 0.2, -3.0}), 3.0, 1e-9);  // unsigned beyond the band too

  std::string out = Captured([&] {
    EXPECT_EQ(SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(nullptr, nullptr), nullptr);
    PolyBodyPtr empty(ZelPolyBody::New());
    EXPECT_EQ(SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(empty.get(), nullptr), nullptr);
  });
  EXPECT_NE(out.find("iBody is nullptr"), std::string::npos) << out;

  // Maps each distance grid to the node built for it. The pointers do not own: the build adds the
  // entry, while the node itself belongs to the caller.
  std::map<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>, const SF::SFDagNode*> table;
  SF::PolyBodyToSFGrid* source = nullptr;
  SF::ScalarGrid renderGrid;
  ASSERT_EQ(SF::PolyBodyHelpersGrid::BuildPolyBodyToSFGrid(renderGrid, grid, factory.GetTolerance(), source, table,
                                                           SF::ZelQxSFDiscretizationAccuracyLevel2),
            S_OK);
  std::unique_ptr<SF::PolyBodyToSFGrid> owned(source);
  EXPECT_EQ(table.at(grid), source);
  EXPECT_EQ(source->GetDistanceGrid(), grid);
  EXPECT_NEAR(source->GetSource()->Evaluate({0.5, 0.5, 0.5}), -0.5, 0.05);
  Captured([&] {
    // The first node is already held by owned, so source may be overwritten. A refused build must
    // set it to null, or the caller would take the earlier node for a new one.
    EXPECT_EQ(SF::PolyBodyHelpersGrid::BuildPolyBodyToSFGrid(renderGrid, nullptr, factory.GetTolerance(), source, table,
                                                             SF::ZelQxSFDiscretizationAccuracyLevel2),
              E_INVALIDARG);
  });
  EXPECT_EQ(source, nullptr);
}

// A closed body's imported distance reads, at every point, what a grid of exact distances
// filling the whole interior reads: the trilinear mean of the cube's distance at the
// voxel corners within the band, the exact distance beyond it. An import of the same
// geometry copies the earlier grid.
TEST_F(PolyhedralSources, AnImportedDistanceReadsAsIfItsInteriorWereFilled) {
  PolyBodyPtr cube = PolyBodyOf(*box);
  // 1 / 0.047 is about 21.28, so the faces at 1 fall between voxel planes while those at 0 lie on
  // one. Both situations are then interpolated.
  const double h = 0.047;  // the far faces off the voxel lattice
  auto grid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h);
  ASSERT_NE(grid, nullptr);
  // The magnitude at which a read stops using the voxels: half a voxel short of the background
  // value.
  const double reach = grid->GetBackground() - 0.5 * h;
  // The centre is 0.5 from the faces. With a wider band no interior point would lie beyond it, and
  // the test would miss the case it is for.
  ASSERT_LT(reach, 0.45);  // the centre lies beyond the band
  // Signed distance to the unit cube in closed form. Inside, it is minus the smallest distance to
  // the six faces: (0.5, 0.5, 0.9) gives -0.1. Outside, the overshoot of each axis is squared and
  // summed: (2, 2, 0.5) gives the root of 2. For an outside point the variable inside may go
  // negative, but it is then not used.
  auto exact = [](double x, double y, double z) {
    const double p[3] = {x, y, z};
    double inside = 1.0, outside = 0.0;
    for (double c : p) {
      inside = std::min({inside, c, 1.0 - c});
      const double d = std::max({0.0, -c, c - 1.0});
      outside += d * d;
    }
    return outside > 0.0 ? std::sqrt(outside) : -inside;
  };
  auto filledRead = [&](double x, double y, double z) {
    const double u[3] = {x / h, y / h, z / h};
    double base[3], f[3];
    for (int k = 0; k < 3; ++k) {
      // floor and not a cast to integer, because coordinates can be negative: x = -0.1 is -2.13
      // voxels, which gives base -3 and fraction 0.87. Truncation would give -2 and a negative
      // weight.
      base[k] = std::floor(u[k]);
      f[k] = u[k] - base[k];
    }
    double t = 0.0;
    // Bit k of c picks the lower or upper voxel corner on axis k. For c = 5 that is upper in x and
    // z and lower in y, with weight f[0] * (1 - f[1]) * f[2]. The eight weights sum to one.
    for (int c = 0; c < 8; ++c) {
      double w = 1.0, q[3];
      for (int k = 0; k < 3; ++k) {
        const int bit = (c >> k) & 1;
        w *= bit ? f[k] : 1.0 - f[k];
        q[k] = (base[k] + bit) * h;
      }
      t += w * exact(q[0], q[1], q[2]);
    }
    // The choice rests on the interpolated value and not on the exact distance, so that points at
    // the band's edge switch at the same place as the grid source.
    return std::fabs(t) >= reach ? exact(x, y, z) : t;
  };
  SF::SFSemiSparseGridSource read(grid);
  // The list offers earlier grids that may be copied. Its null entry must be passed over, and the
  // result must be a grid of its own and not the one offered.
  auto again = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h, 0.0, {nullptr, grid});
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, grid);
  SF::SFSemiSparseGridSource copy(again);
  int beyond = 0, within = 0;
  auto compare = [&](double x, double y, double z) {
    // A point counts as beyond when the expected value equals the exact distance to the last bit.
    // The import is compared within 2e-6, but its copy must agree with it exactly.
    const double expected = filledRead(x, y, z);
    (std::fabs(expected - exact(x, y, z)) == 0.0 ? beyond : within)++;
    EXPECT_NEAR(read.Evaluate({x, y, z}), expected, 2e-6) << x << " " << y << " " << z;
    EXPECT_EQ(copy.Evaluate({x, y, z}), read.Evaluate({x, y, z}));
  };
  // x runs from -0.1 to 1.1 in steps of 0.0025, about 19 samples per voxel, so both faces and both
  // band edges are crossed.
  for (int i = -40; i <= 440; ++i) compare(i / 400.0, 0.43, 0.51);  // across the cube and its band edges
  // A slanted line from the centre to (0.7, 0.36, 0.5), which stays in the interior and follows no
  // axis.
  for (int i = 0; i <= 200; ++i) compare(0.5 + 0.001 * i, 0.5 - 0.0007 * i, 0.5);
  // These counts keep the test from passing with only one of the two kinds of read exercised.
  EXPECT_GT(beyond, 100);
  EXPECT_GT(within, 100);
}

// Block reads equal point reads, bit for bit: blocks of lattice points (the render's
// half leaves) inside the band, across its edges and beyond it, on the grid's lattice and
// off it, and points spread far apart; for the exact polyhedral source too.
TEST_F(PolyhedralSources, BlockReadsEqualPointReads) {
  PolyBodyPtr cube = PolyBodyOf(*box);
  PolyBodyPtr triangle = OneTriangle();
  auto closedGrid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, 0.05);
  auto openGrid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(triangle.get(), nullptr, 0.04);
  ASSERT_NE(closedGrid, nullptr);
  ASSERT_NE(openGrid, nullptr);
  const SF::SFSemiSparseGridSource closed(closedGrid), open(openGrid);
  const auto exact = SF::SFMakePolyBodyDistanceSource(*cube, 1e-9);
  // The fixed seed makes a failing block and index come up again on the next run.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.5, 2.5);
  for (const SF::SFFieldSource* source : {static_cast<const SF::SFFieldSource*>(&closed),
                                          static_cast<const SF::SFFieldSource*>(&open),
                                          static_cast<const SF::SFFieldSource*>(exact.get())})
    for (int block = 0; block < 80; ++block) {
      // Every fourth block uses the closed grid's step and a corner rounded to a multiple of it,
      // where points fall on or next to voxel corners and a difference in rounding would show.
      const double h = block % 4 == 0 ? 0.05 : 0.0317;  // on the lattice of the closed grid, or off it
      const ZelMathPoint corner = block % 4 == 0 ? ZelMathPoint(0.05 * std::round(u(rng) / 0.05), 0.05 * std::round(u(rng) / 0.05),
                                                                0.05 * std::round(u(rng) / 0.05))
                                                 : ZelMathPoint(u(rng), u(rng), u(rng));
      std::vector<double> x, y, z;
      zeltest::BlockPoints(corner, h, x, y, z);
      if (block % 10 == 3)
        for (size_t i = 0; i < x.size(); ++i) {
          // Blocks 3, 13, 23 and so on are scattered over -6 to 10, so their points share no
          // neighbourhood. These numbers are odd, so a scattered block is never one of the lattice
          // blocks.
          x[i] = 4.0 * u(rng);
          y[i] = 4.0 * u(rng);
          z[i] = 4.0 * u(rng);
        }
      std::vector<double> values(x.size());
      source->EvaluateBlock(x.size(), x.data(), y.data(), z.data(), values.data());
      for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(values[i], source->Evaluate({x[i], y[i], z[i]})) << block << " " << i;
    }
}

// Distance sources bound themselves over boxes, so that a sparse render can skip blocks
// far from the surface: every value sampled in a box lies in its enclosure, which far
// away is no wider than the box's diagonal plus the grid's margin; through a resource
// node the interval evaluator gives the same bounds.
TEST_F(PolyhedralSources, DistanceSourcesEncloseTheirValuesOverBoxes) {
  PolyBodyPtr cube = PolyBodyOf(*box);
  PolyBodyPtr triangle = OneTriangle();
  const double h = 0.05;
  auto closedGrid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h);
  auto openGrid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(triangle.get(), nullptr, h);
  ASSERT_TRUE(closedGrid && openGrid);
  std::vector<ZelMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  cube->GetMergedGeometry(points, triangles);
  const SF::SFMeshDistanceSource exact(points, triangles, {}, 1e-9);
  const SF::SFSemiSparseGridSource closed(closedGrid), open(openGrid);
  struct Case {
    const SF::SFFieldSource* source;
    double margin;  // beyond the box's diagonal
  };
  const Case cases[] = {{&exact, 0.0}, {&closed, 4.0 * h}, {&open, 4.0 * h}};
  // Boxes inside, across the surface, in the band and far beyond it.
  const double corners[][3] = {{0.3, 0.3, 0.3}, {0.9, 0.4, 0.2}, {1.1, 1.05, -0.2}, {-0.7, 0.2, 0.5}, {4, 5, -3}};
  for (const Case& c : cases)
    for (const auto& lo : corners)
      for (double side : {0.05, 0.3, 1.0}) {
        const double low[3] = {lo[0], lo[1], lo[2]}, high[3] = {lo[0] + side, lo[1] + side, lo[2] + side};
        double a = 0.0, b = 0.0;
        ASSERT_TRUE(c.source->EncloseBox(low, high, a, b));
        // A distance changes by at most the length moved, so over a box it varies by no more than
        // the diagonal, the root of 3 times the side. The check allows twice that and twice the
        // margin: for side 0.3, about 1.04 for the exact source and 1.44 for a grid.
        EXPECT_LE(b - a, 2.0 * std::sqrt(3.0) * side + 2.0 * c.margin + 1e-9);
        for (int i = 0; i <= 4; ++i)
          for (int j = 0; j <= 4; ++j)
            for (int k = 0; k <= 4; ++k) {
              // Five samples per axis include both ends, so the corners and faces of the box are
              // tested, where extremes often lie. The comparison has no tolerance: an enclosure
              // must also cover rounding, or a sparse render could skip a block that holds the
              // surface.
              const ZelMathPoint p(low[0] + side * i / 4, low[1] + side * j / 4, low[2] + side * k / 4);
              const double v = c.source->Evaluate(p);
              EXPECT_GE(v, a) << p.x << " " << p.y << " " << p.z;
              EXPECT_LE(v, b) << p.x << " " << p.y << " " << p.z;
            }
      }
  // Far from the cube the bounds prove the sign of the field minus a slab's half-width.
  std::map<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>, const SF::SFDagNode*> table;
  SF::PolyBodyToSFGrid* source = nullptr;
  SF::ScalarGrid renderGrid;
  ASSERT_EQ(SF::PolyBodyHelpersGrid::BuildPolyBodyToSFGrid(renderGrid, closedGrid, factory.GetTolerance(), source,
                                                           table, SF::ZelQxSFDiscretizationAccuracyLevel2),
            S_OK);
  // Takes over the node; the table only points at it.
  std::shared_ptr<SF::SFDagNode> node(source);
  auto intervals = SF::SFDagIntervalEvaluator::Compile(node);
  ASSERT_TRUE(intervals);
  const SF::SFInterval far = intervals->Evaluate(ZelMathPoint(4, 4, 4), ZelMathPoint(4.5, 4.5, 4.5));
  // The box's nearest corner is 3 from the cube's corner on each axis, about 5.20 away, and its
  // farthest is 3.5, about 6.06. Half a unit of slack is allowed on either side.
  EXPECT_TRUE(far.IsAbove(3.0 * std::sqrt(3.0) - 0.5));
  EXPECT_LT(far.hi, 3.5 * std::sqrt(3.0) + 0.5);
  // This box reaches 0.1 to each side of the face x = 1, so the field takes both signs in it and
  // the bounds must not claim one.
  const SF::SFInterval across = intervals->Evaluate(ZelMathPoint(0.9, 0.4, 0.4), ZelMathPoint(1.1, 0.6, 0.6));
  EXPECT_LT(across.lo, 0.0);
  EXPECT_GT(across.hi, 0.0);
}

// Grids that hold one import (a copy made for the same geometry) are one field: a tape
// reads them once and gives the sum of the two grids' own reads; another step, another
// import or a grid cleared since is another field, and a cleared grid is not copied.
TEST_F(PolyhedralSources, CopiesOfOneImportAreOneFieldReadOnce) {
  PolyBodyPtr cube = PolyBodyOf(*box);
  const double h = 0.05;
  auto grid = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h);
  // Same body and step with grid offered, so this is a copy. The next import is offered the same
  // grid but asks for another step, and the last is offered nothing, so neither shares its field.
  auto copy = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h, 0.0, {grid});
  auto coarser = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, 0.04, 0.0, {grid});
  auto fresh = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h);
  ASSERT_TRUE(grid && copy && coarser && fresh);
  ASSERT_NE(copy, grid);
  auto a = std::make_shared<SF::SFSemiSparseGridSource>(grid), b = std::make_shared<SF::SFSemiSparseGridSource>(copy);
  auto c = std::make_shared<SF::SFSemiSparseGridSource>(coarser), d = std::make_shared<SF::SFSemiSparseGridSource>(fresh);
  EXPECT_TRUE(a->SameField(*a));
  EXPECT_TRUE(a->SameField(*b));
  EXPECT_TRUE(b->SameField(*a));
  EXPECT_FALSE(a->SameField(*c));
  EXPECT_FALSE(a->SameField(*d));  // equal values, but nothing proves it

  sftest::MapResolver resolver;
  for (const auto& [id, source] : {std::pair{"#BPH.A", a}, std::pair{"#BPH.B", b}, std::pair{"#BPH.C", c}}) {
    auto resource = std::make_shared<SF::ResourceToSF>();
    resource->SetSource(source);
    resolver.Register(id, resource);
  }
  // The expressions put the operator before its operands. A and B hold one import and need one
  // read; A and C differ in step and need two.
  const struct {
    const char* text;
    int reads;
    const SF::SFFieldSource *first, *second;
  } cases[] = {{"- #BPH.A #BPH.B ", 1, a.get(), b.get()}, {"+ #BPH.A #BPH.C ", 2, a.get(), c.get()}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const auto root = SF::SFDagFromExpression::BuildFromExpression(k.text, &resolver, SF::ResolutionModeFull);
    ASSERT_TRUE(root);
    std::string error;
    const auto tape = SF::SFTapeCompiler::Compile(root.get(), SF::SFTapeCompiler::Mode::Values, error);
    ASSERT_TRUE(tape) << error;
    // Counts the instructions that read a source, which shows the sharing directly; equal values
    // alone would not.
    const auto reads =
        std::count_if(tape->code.begin(), tape->code.end(), [](const auto& i) { return i.op == SF::tape::OpSource; });
    EXPECT_EQ(reads, k.reads);
    const auto evaluator = SF::SFEvaluator::Compile(root);
    ASSERT_TRUE(evaluator);
    const bool minus = k.text[0] == '-';
    for (int i = -20; i <= 120; i += 3) {
      const ZelMathPoint p(i / 100.0, 0.43, 0.31);  // band, interior beyond it, outside
      const double u = k.first->Evaluate(p), v = k.second->Evaluate(p);
      // Exact equality: reading a shared field once may not change the result by a single bit. In
      // the minus case both operands are equal, so the result is zero.
      EXPECT_EQ(evaluator->Evaluate(p), minus ? u - v : u + v) << p.x;
    }
  }

  // A grid cleared since no longer holds the import: neither one field with it nor copied.
  copy->Clear();
  // The source b was made before the clearing and reads the same grid object, so SameField has to
  // look at the grid's present state and not at what it held when the source was built.
  EXPECT_FALSE(a->SameField(*b));
  auto again = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(cube.get(), nullptr, h, 0.0, {copy});
  ASSERT_TRUE(again);
  // Copying the cleared grid would give no active voxels. The full count shows that the distance
  // was computed again from the body.
  EXPECT_EQ(again->GetActiveVoxelCount(), grid->GetActiveVoxelCount());
  const SF::SFSemiSparseGridSource read(again);
  for (double x : {0.02, 0.5, 0.97}) EXPECT_EQ(read.Evaluate({x, 0.5, 0.5}), a->Evaluate({x, 0.5, 0.5})) << x;
}

TEST_F(PolyhedralSources, TheVoxelOfASourceIsTheDomainsStepOrAHundredAndTwentyEighthOfTheBox) {
  // Hides the fixture's body of the same name within this test.
  ZelMathBox box(0, 2, 0, 1, 0, 1);
  double half = 0.0, voxel = 0.0;
  EXPECT_EQ(SF::PolyBodyHelpers::DataFromScalarGridHelper(nullptr, box, half, voxel), S_OK);
  EXPECT_DOUBLE_EQ(voxel, 2.0 / 128.0);
  // Half the diagonal of a 2 by 1 by 1 box: the root of 4 + 1 + 1, halved. The voxel above comes
  // from the longest side, 2.
  EXPECT_DOUBLE_EQ(half, std::sqrt(6.0) / 2.0);
  auto grid = std::make_shared<SF::ScalarGrid>();
  grid->SetFrame(ZelMathPoint(0, 0, 0), 0.25, 3, 3, 3);
  const SF::SFDomain domain = grid;
  EXPECT_EQ(SF::PolyBodyHelpers::DataFromScalarGridHelper(&domain, box, half, voxel), S_OK);
  // With a domain given its step wins over the box, which alone would give 0.015625.
  EXPECT_DOUBLE_EQ(voxel, 0.25);
  ZelMathBox empty;
  voxel = -1.0;
  // A box without extent has no side to divide. The call fails and leaves voxel at the marker set
  // just before.
  EXPECT_NE(SF::PolyBodyHelpers::DataFromScalarGridHelper(nullptr, empty, half, voxel), S_OK);
  EXPECT_EQ(voxel, -1.0);
}

TEST_F(PolyhedralSources, ExactnessIsABodysAndReachesItsCellsAndItsDuplicates) {
  ZelFace* face = FirstCell<ZelFace>(*box, ZelFaceType);
  EXPECT_TRUE(ZelPQxTopTools::IsANoxPolyhedralTopology(box));
  // The face has no setting of its own here: it answers for the body it belongs to, so changing
  // the body below changes the face's answer both ways.
  EXPECT_TRUE(ZelPQxTopTools::IsANoxPolyhedralTopology(face));
  EXPECT_FALSE(ZelPQxTopTools::IsANoxPolyhedralTopology(nullptr));
  EXPECT_FALSE(ZelPQxTopTools::IsANoxPolyhedralTopology(surface.get()));
  ZelPQxTopTools::SetExactTopology(*box, true);
  EXPECT_FALSE(ZelPQxTopTools::IsANoxPolyhedralTopology(box));
  EXPECT_FALSE(ZelPQxTopTools::IsANoxPolyhedralTopology(face));
  ZelBody* sameKind = ZelPQxTopTools::CreateBodyWithTheSameTypeOf(face, nullptr, 1);
  ASSERT_NE(sameKind, nullptr);
  EXPECT_TRUE(factory.Holds(sameKind));
  EXPECT_TRUE(ZelPQxTopTools::IsExactTopology(*sameKind));
  // A surface is geometry and not topology, so there is no body whose kind could be taken over.
  EXPECT_EQ(ZelPQxTopTools::CreateBodyWithTheSameTypeOf(surface.get(), nullptr, 1), nullptr);
  ZelBody* duplicate = factory.CreateBody();
  ZelBodyDuplicator* duplicator = duplicate->CreateDuplicator(box, ZelTopData());
  // Nobody sets exactness on the duplicate; it must arrive with the copied topology. The
  // duplicator is released once it has run, and the result stays in the duplicate.
  ASSERT_EQ(duplicator->Run(), 1);
  duplicator->Release();
  EXPECT_TRUE(ZelPQxTopTools::IsExactTopology(*duplicate));
  ZelPQxTopTools::SetExactTopology(*box, false);
  ZelPQxTopTools::SetExactTopology(*duplicate, false);
  EXPECT_TRUE(ZelPQxTopTools::IsANoxPolyhedralTopology(face));
}

TEST(TessParamAccess, BringsTheSagIntoTheFactorysRange) {
  ZelGeoFactory factory(0.001);
  std::unique_ptr<ZelIPQxTessParamAccess> access(ZelPQxCreateTessParamAccess(&factory, nullptr));
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(ZelPQxCreateTessParamAccess(nullptr, nullptr), nullptr);
  struct Case {
    double in, out;
  };
  // The lower limit equals the 0.001 the factory was made with and the upper one is 1e4. Values
  // outside, negative ones included, move to the nearer limit.
  for (const Case& c : {Case{0.1, 0.1}, Case{1e-9, 0.001}, Case{-3.0, 0.001}, Case{1e12, 1e4}}) {
    double value = c.in;
    // The value is passed by reference and corrected in place, still with S_OK, so a caller must
    // read it back to learn which sag is in force.
    EXPECT_EQ(access->SetParameter(ZelIPQxTessParamAccess::kSag, value), S_OK);
    EXPECT_DOUBLE_EQ(value, c.out) << c.in;
  }
  // NaN compares false with both limits, so it cannot be moved into the range and has to be
  // refused. The other refusal is about the parameter number, as 0.1 is a good value.
  double value = std::nan("");
  Captured([&] {
    EXPECT_EQ(access->SetParameter(ZelIPQxTessParamAccess::kSag, value), E_INVALIDARG);
    double other = 0.1;
    EXPECT_EQ(access->SetParameter(1, other), E_INVALIDARG);
  });
}

}  // namespace
