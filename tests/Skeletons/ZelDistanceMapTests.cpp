// The distance map of a planar face against exact planar distances computed here.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <set>
#include "SkeletonTestFaces.h"
#include "ZelBVHTree.h"
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include "ZelExtract2DBoundaries.h"
#include "ZelNoxLevels.h"
#include "PolyBodyHelpers.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelSkeletonBoundarySampling.h"
#include "ZelTestCapture.h"

using namespace skeltest;

// Lets the grid tests call InitializeGridData by itself, without computing a map.
struct ZelDistanceMapTestAccess {
  static HRESULT Grid(ZelBuild2DDistanceMapFromBoundaries& iMap, const ZelBVHTree& iTree, double iStep,
                      ZelMathPoint& oOrigin, size_t* oDims, size_t& oCount) {
    size_t* dims = oDims;
    return iMap.InitializeGridData(iTree, iStep, oOrigin, oCount, dims);
  }
};

namespace {

const SF::SFSWContext kNewest;
SF::SFSWContext At(short iLevel) { return SF::SFSWContext(iLevel, SF::SFSemanticLevelLatest); }
const SF::SFSWContext kSyncOnly = At(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation);
const SF::SFSWContext kOld = At(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation - 1);

// What one run of the chain leaves behind. hr is the code of the last stage that ran; after a
// failure the members of the later stages keep their empty defaults, so mesh may be null.
struct MapRun {
  HRESULT hr = E_FAIL;
  ZelMathTransformation T;
  std::vector<ZelMathPoint> boundary;
  nox::SharedPtr<ZelIPolyMesh> mesh;
  nox::SharedPtr<ZelPolyBody> slab;
};

// The chain as the skeleton run makes it: sampling, alignment, points carried, map.
MapRun RunMap(const SF::SFSWContext& iContext, ZelGeoFactory& ioFactory, ZelBody* iBody, double iStep) {
  MapRun r;
  ZelSkeletonBoundarySampling sampling(iContext);
  r.hr = sampling.Run(iBody, &ioFactory, nullptr);
  // Each stage needs the result of the one before it, so the first failure ends the run with its
  // code.
  if (r.hr < 0) return r;
  ZelExtract2DBoundaries boundaries(iContext, iBody);
  r.hr = boundaries.Run();
  if (r.hr < 0) return r;
  r.T = boundaries.GetAppliedTransformation();
  r.slab = boundaries.GetExtrudedBoundaries().at(0);
  // The boundaries are turned into the XY plane while the sampled points are still in the body's
  // own frame. From this level on they are carried along by the same T; below it they go into the
  // map as sampled.
  if (iContext.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_TransformedBoundaryPoints) &&
      !r.T.IsIdentity())
    sampling.CarryIntoFrame(r.T);
  r.boundary = sampling.GetBoundaryPoints();
  ZelBuild2DDistanceMapFromBoundaries map(iContext, boundaries.GetExtrudedBoundaries(), iStep);
  // Both point lists have to be set before Run.
  map.SetLowPoints(sampling.GetLowPoints());
  map.SetBoundaryPoints(r.boundary);
  r.hr = map.Run();
  if (r.hr >= 0) r.mesh = map.GetDeviationMapAsElevationMesh().at(0);
  return r;
}

// Every node against the exact elevation of a polygonal face given in its own (u, v):
// inside, its distance to the boundary; outside, minus that distance and the distance to
// the nearest corner.
void ExpectExactElevations(const MapRun& iRun, const std::vector<Polygon>& iLoops, double iTolerance) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the callers check hr
  // themselves before they use the mesh.
  ASSERT_GE(iRun.hr, 0);
  ASSERT_TRUE(iRun.mesh);
  int inside = 0, outside = 0;
  for (const auto& p : iRun.mesh->GetPoints()) {
    // Takes the node's x and y as the face's (u, v), which holds only for a face made in the
    // default Frame().
    const UV q{p.x, p.y};
    const double d = BoundaryDistance(q, iLoops);
    if (d < 1e-12) {
      EXPECT_EQ(p.z, 0.0) << "on the boundary: neither raised nor lowered";
    } else if (InsideFace(q, iLoops)) {
      ++inside;
      EXPECT_NEAR(p.z, d, iTolerance) << q[0] << " " << q[1];
    } else {
      ++outside;
      // The corner term covers the corners of all loops, holes included.
      EXPECT_NEAR(p.z, -(d + NearestCorner(q, iLoops)), iTolerance) << q[0] << " " << q[1];
    }
  }
  // Without these two, a mesh whose nodes all lay on one side would pass with half of the rule
  // untested.
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
}

// The grid that the map builds over a box face of dx x dy.
struct GridCase {
  double dx, dy, step;
  bool newest;
  size_t nx, ny;
};

TEST(ZelDistanceMapGrid, CountsMarginAndCentre) {
  // The newest counts follow floor((1.05 dx + 0.05 dy) / step) + 4, rounded up to an even number:
  // 10 x 6 at step 1 gives 10 + 4 = 14 by 6 + 4 = 10, and 10 x 10 gives 15, raised to 16. The old
  // ones follow floor(1.1 dx / step) + 4 with the same rounding: 20 x 10 at 0.25 gives 92 by 48.
  const GridCase cases[] = {{10, 6, 1, true, 14, 10},   {10, 6, 1, false, 16, 10}, {20, 10, 0.25, true, 90, 50},
                            {20, 10, 0.25, false, 92, 48}, {10, 10, 1, true, 16, 16}, {10, 10, 1, false, 16, 16},
                            {20, 10, 0.5, true, 48, 28},  {20, 10, 0.5, false, 48, 26}};
  for (const auto& c : cases) {
    ZelGeoFactory factory;
    const SF::SFSWContext& ctx = c.newest ? kNewest : kOld;
    // A face away from the origin, so that a grid centred on zero instead of on the box would fail
    // below.
    ZelBody* body = Face(factory, Frame({3, -2, 0}), Rect(c.dx, c.dy));
    ZelExtract2DBoundaries boundaries(ctx, body);
    ASSERT_GE(boundaries.Run(), 0);
    ZelBVHTree* tree = nullptr;
    ASSERT_EQ(SF::PolyBodyHelpers::PolyBody2BVHTree(boundaries.GetExtrudedBoundaries()[0].get(), tree), 0);
    // The tree comes back as a raw pointer; from here on it is deleted on every way out, a failed
    // ASSERT included.
    std::unique_ptr<ZelBVHTree> owned(tree);
    ZelBuild2DDistanceMapFromBoundaries map(ctx, boundaries.GetExtrudedBoundaries(), c.step);
    ZelMathPoint origin;
    size_t dims[3] = {0, 0, 0}, count = 0;
    ASSERT_GE(ZelDistanceMapTestAccess::Grid(map, *tree, c.step, origin, dims, count), 0);
    EXPECT_EQ(dims[0], c.nx) << c.dx << "x" << c.dy << " at " << c.step << (c.newest ? " newest" : " old");
    EXPECT_EQ(dims[1], c.ny);
    EXPECT_EQ(dims[2], 1u);
    EXPECT_EQ(count, c.nx * c.ny);
    // Centred on the box: origin = centre - n s / 2.
    EXPECT_NEAR(origin.x, 3 - c.nx * c.step / 2, 1e-9);
    // For 10 x 6 at step 1 and the newest level the origin is (3 - 7, -2 - 5) = (-4, -7).
    EXPECT_NEAR(origin.y, -2 - c.ny * c.step / 2, 1e-9);
    EXPECT_NEAR(origin.z, 0.0, 1e-9);
  }
}

TEST(ZelDistanceMapGrid, TwentyMillionNodesAcceptedOneEvenCountMoreRefused) {
  // With the margin rule floor(1.05 dx + 0.05 dy) + 4 = nx at step 1.
  auto side = [](double iFloor, double iOther) { return (iFloor + 0.5 - 0.05 * iOther) / 1.05; };
  // Solves the margin rule for ny = 3996 + 4 = 4000; 4587.7272727 is the dx of the first case. The
  // extra 0.5 here and in side keeps the floor's argument half way between two integers, out of
  // reach of rounding.
  const double dy = (3996.5 - 0.05 * 4587.7272727) / 1.05;
  struct Case {
    double dx;
    // nx is 4996 + 4 = 5000 in the first case and 5002 in the second: 5000 x 4000 is exactly
    // 20000000 nodes, 5002 x 4000 is 20008000.
    HRESULT expected;
  } cases[] = {{side(4996, dy), S_OK}, {side(4998, dy), E_FAIL}};
  for (const auto& c : cases) {
    ZelGeoFactory factory;
    ZelBody* body = Face(factory, Frame(), Rect(c.dx, dy));
    ZelExtract2DBoundaries boundaries(kNewest, body);
    ASSERT_GE(boundaries.Run(), 0);
    ZelBVHTree* tree = nullptr;
    ASSERT_EQ(SF::PolyBodyHelpers::PolyBody2BVHTree(boundaries.GetExtrudedBoundaries()[0].get(), tree), 0);
    std::unique_ptr<ZelBVHTree> owned(tree);
    ZelBuild2DDistanceMapFromBoundaries map(kNewest, boundaries.GetExtrudedBoundaries(), 1.0);
    ZelMathPoint origin;
    size_t dims[3] = {0, 0, 0}, count = 0;
    // Started before the call, since the failure is reported on standard output.
    zeltest::StdoutCapture capture;
    const HRESULT hr = ZelDistanceMapTestAccess::Grid(map, *tree, 1.0, origin, dims, count);
    const std::string out = capture.Text();
    EXPECT_EQ(hr < 0 ? E_FAIL : S_OK, c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(count, 20000000u);
      EXPECT_EQ(out.find("Grid Data Initialization Failed"), std::string::npos);
    } else {
      // The counts are filled in even when the grid is refused.
      EXPECT_EQ(dims[0] * dims[1], 20008000u);
      EXPECT_NE(out.find("Grid Data Initialization Failed , Voxel Size too high"), std::string::npos);
      EXPECT_NE(out.find("Grid Size  = "), std::string::npos);
      // E_FAIL, 0x80004005, printed as a signed decimal.
      EXPECT_NE(out.find("failed with hr: -2147467259"), std::string::npos);
    }
  }
}

TEST(ZelDistanceMapElevations, RectangleNodesHoldExactDistances) {
  ZelGeoFactory factory;
  const auto rect = Rect(20, 10);
  MapRun r = RunMap(kNewest, factory, Face(factory, Frame(), rect), 0.25);
  ASSERT_GE(r.hr, 0);
  // The margin rule gives 86 + 4 by 46 + 4 at this step.
  EXPECT_EQ(r.mesh->GetVertexCount(), 90 * 50);
  EXPECT_EQ(r.boundary.size(), 4u);
  ExpectExactElevations(r, {rect}, 1e-9);
}

TEST(ZelDistanceMapElevations, SquareRingNodesHoldExactDistances) {
  ZelGeoFactory factory;
  const auto outer = Rect(20, 20), inner = Rect(8, 8);
  MapRun r = RunMap(kNewest, factory, Face(factory, Frame(), outer, {inner}), 0.25);
  ASSERT_GE(r.hr, 0);
  ASSERT_EQ(r.boundary.size(), 8u);
  for (const auto& b : r.boundary) {
    // Outer corners have |x| = 10, inner ones 4; the points carry loop index 1 or 2 in z.
    const bool outerCorner = std::abs(std::abs(b.x) - 10) < 1e-12;
    EXPECT_EQ(b.z, outerCorner ? 1.0 : 2.0);
  }
  ExpectExactElevations(r, {outer, inner}, 1e-9);
}

TEST(ZelDistanceMapElevations, AnnulusInsideWithinTheSagitta) {
  ZelGeoFactory factory;
  const int n = 256;
  const double R = 10, rr = 5;
  MapRun r = RunMap(kNewest, factory, Face(factory, Frame(), Circle(R, n), {Circle(rr, n)}, true), 0.25);
  ASSERT_GE(r.hr, 0) << "a face of closed curves gets a map";
  // The greatest gap between a chord of the outer 256-gon and its circle, about 0.00075; the inner
  // circle has half of it. Elevations measured from the chords can differ from those of the true
  // circles by that much.
  const double sagitta = R * (1 - std::cos(M_PI / n));
  int inside = 0;
  for (const auto& p : r.mesh->GetPoints()) {
    const double rho = std::hypot(p.x, p.y);
    // Nodes this close to a circle may lie on either side of the polygon, so they are left out.
    if (rho < rr + sagitta || rho > R - sagitta) continue;
    ++inside;
    EXPECT_NEAR(p.z, std::min(R - rho, rho - rr), sagitta + 1e-9);
  }
  // Shows that the filter above left enough nodes to compare.
  EXPECT_GT(inside, 1000);
}

TEST(ZelDistanceMapElevations, SquareOfTenAtStepOne) {
  ZelGeoFactory factory;
  MapRun r = RunMap(kNewest, factory, Face(factory, Frame(), Rect(10, 10)), 1.0);
  ASSERT_GE(r.hr, 0);
  // Record that the two nodes exist; without them a grid that missed both would pass.
  bool centre = false, left = false;
  for (const auto& p : r.mesh->GetPoints()) {
    // Exact comparison works here: 16 nodes a side at step 1 start at -8, so the coordinates are
    // whole numbers.
    if (p.x == 0 && p.y == 0) {
      centre = true;
      EXPECT_NEAR(p.z, 5.0, 1e-12);
    }
    if (p.x == -8 && p.y == 0) {
      left = true;
      // The node is 3 from the left side, and its nearest corners (-5, 5) and (-5, -5) are
      // hypot(3, 5) = sqrt 34 away.
      EXPECT_NEAR(p.z, -(3 + std::sqrt(34.0)), 1e-9);
      EXPECT_NEAR(p.z, -8.8310, 1e-4);
    }
  }
  EXPECT_TRUE(centre && left);
}

TEST(ZelDistanceMapElevations, NodeListOfTheWrongLengthFails) {
  const size_t dims[3] = {4, 4, 1};
  std::vector<ZelMathPoint> points;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) points.emplace_back(i, j, 1.0);
  // Leaves 15 points where the 4 x 4 x 1 grid needs 16.
  points.pop_back();
  nox::SharedPtr<ZelIPolyMesh> mesh;
  zeltest::StdoutCapture capture;
  EXPECT_EQ(CreateMeshFromGridPoints({0, 0, 0}, dims, 1.0, points, {}, {}, mesh, kNewest), E_FAIL);
  EXPECT_NE(capture.Text().find("not satisfied."), std::string::npos);
  EXPECT_TRUE(!mesh || mesh->GetTriangleCount() == 0);
}

// Triangles of an n x n grid of positive elevations, by level.
struct TriangleCase {
  size_t n;
  bool newest;
  int triangles;
};

TEST(ZelDistanceMapMesh, TrianglesByLevelCounterClockwise) {
  // At the newest level all (n - 1)^2 cells get two triangles: 2 x 9 = 18 and 2 x 225 = 450. The
  // old counts are those of (n - 2)^2 cells: 2 x 4 = 8 and 2 x 196 = 392.
  for (const TriangleCase c : {TriangleCase{4, true, 18}, TriangleCase{4, false, 8}, TriangleCase{16, true, 450},
                               TriangleCase{16, false, 392}}) {
    const size_t dims[3] = {c.n, c.n, 1};
    std::vector<ZelMathPoint> points;
    // j runs fastest, so node (i, j) has index i n + j.
    for (size_t i = 0; i < c.n; ++i)
      for (size_t j = 0; j < c.n; ++j) points.emplace_back(0.5 * i, 0.5 * j, 1.0 + i + j);
    nox::SharedPtr<ZelIPolyMesh> mesh;
    ASSERT_GE(CreateMeshFromGridPoints({0, 0, 0}, dims, 0.5, points, {}, {}, mesh, c.newest ? kNewest : kOld), 0);
    EXPECT_EQ(mesh->GetTriangleCount(), c.triangles);
    const auto& pts = mesh->GetPoints();
    for (size_t k = 0; k < points.size(); ++k) EXPECT_EQ(pts[k], points[k]) << "vertices in node order";
    for (const auto& t : mesh->GetTriangles()) {
      const ZelMathVector n = (pts[t[1]] - pts[t[0]]).Cross(pts[t[2]] - pts[t[0]]);
      // A positive z of the normal means counter-clockwise seen from above.
      EXPECT_GT(n.z, 0.0);
    }
    if (c.n == 4 && c.newest) {
      // Cell (0, 0) split from (1, 0) to (0, 1); cell (0, 1) from (0, 1) to (1, 2).
      const auto& t = mesh->GetTriangles();
      // With n = 4, node 4 is (1, 0), 5 is (1, 1), 1 is (0, 1) and 6 is (1, 2). Sets are compared
      // because a triangle may start at any of its corners.
      EXPECT_EQ(std::set<int>(t[1].begin(), t[1].end()), (std::set<int>{4, 5, 1}));
      EXPECT_EQ(std::set<int>(t[2].begin(), t[2].end()), (std::set<int>{1, 5, 6}));
    }
  }
}

TEST(ZelDistanceMapAlignment, FaceInAPlaneOfConstantZ) {
  ZelGeoFactory factory;
  ZelBody* body = Face(factory, Frame({0, 0, 5}), Rect(10, 6));
  const int before = factory.GetBodyCount();
  ZelExtract2DBoundaries boundaries(kNewest, body);
  ASSERT_GE(boundaries.Run(), 0);
  const ZelMathTransformation& T = boundaries.GetAppliedTransformation();
  EXPECT_EQ(T.GetMatrix(), ZelMathMatrix3x3::Identity());
  // The plane is already parallel to XY, so the alignment is a pure shift down by 5, with no
  // turned body made.
  EXPECT_EQ(T.GetVector(), ZelMathVector(0, 0, -5));
  EXPECT_EQ(boundaries.GetLastTurnedBody(), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), before);
}

TEST(ZelDistanceMapAlignment, NormalDownGivesTheSameElevations) {
  ZelGeoFactory factory;
  const auto rect = Rect(20, 10);
  // The rectangle is symmetric about its centre, so flipping v leaves the same outline and the two
  // maps can be compared node by node.
  MapRun up = RunMap(kNewest, factory, Face(factory, Frame(), rect), 0.5);
  // The same face with its normal along -Z: u = X, v = -Y.
  MapRun down = RunMap(kNewest, factory, Face(factory, Frame({0, 0, 0}, {0, 0, -1}), rect), 0.5);
  ASSERT_GE(up.hr, 0);
  ASSERT_GE(down.hr, 0);
  ASSERT_EQ(up.mesh->GetVertexCount(), down.mesh->GetVertexCount());
  for (int k = 0; k < up.mesh->GetVertexCount(); ++k) {
    const ZelMathPoint& a = up.mesh->GetPoints()[static_cast<size_t>(k)];
    const ZelMathPoint& b = down.mesh->GetPoints()[static_cast<size_t>(k)];
    // Z and -Z have a zero cross product; an axis normalized from it would be NaN and could spread
    // into the elevations. ASSERT stops at the first such node.
    ASSERT_FALSE(std::isnan(b.z));
    EXPECT_NEAR(a.z, b.z, 1e-9);
  }
}

TEST(ZelDistanceMapAlignment, TiltedFaceCarriedIntoTheXYPlane) {
  ZelGeoFactory factory;
  const ZelMathPlane plane = Frame({3, 4, 5}, {1, 1, 1});
  const auto rect = Rect(20, 10);
  ZelBody* body = Face(factory, plane, rect);
  // Taken after the face was made, so any increase would come from the run.
  const int before = factory.GetBodyCount();
  MapRun r = RunMap(kNewest, factory, body, 0.25);
  ASSERT_GE(r.hr, 0);
  EXPECT_EQ(factory.GetBodyCount(), before) << "the turned body leaves the factory";
  // The face's corners carried by T lie in z = 0; the map is measured against them.
  Polygon carried;
  for (const auto& q : rect) {
    // The expected outline is carried by the run's own T. Its z is checked separately, since the
    // distances below use only x and y.
    const ZelMathPoint p = r.T * plane.Evaluate(q[0], q[1]);
    EXPECT_NEAR(p.z, 0.0, 1e-9);
    carried.push_back({p.x, p.y});
  }
  for (const auto& b : r.boundary) {
    EXPECT_EQ(b.z, 1.0);
    EXPECT_NEAR(NearestCorner({b.x, b.y}, {carried}), 0.0, 1e-9) << "true corners carried";
  }
  int inside = 0;
  for (const auto& p : r.mesh->GetPoints()) {
    // Only nodes inside the outline are compared; the outside rule is covered by the unturned
    // faces.
    if (!InsidePolygon({p.x, p.y}, carried)) continue;
    ++inside;
    EXPECT_NEAR(p.z, BoundaryDistance({p.x, p.y}, {carried}), 1e-9);
  }
  // The area 200 at 0.25 x 0.25 per node leaves about 3200 nodes inside, well over this floor.
  EXPECT_GT(inside, 2000);
}

TEST(ZelDistanceMapAlignment, SlabHeightByLevelAndClosedSlab) {
  for (bool newest : {false, true}) {
    ZelGeoFactory factory;
    const double L = 10;
    // A 10 x 20 box: h is 10 below the level, 20 from it.
    ZelExtract2DBoundaries tall(newest ? kNewest : kOld, Face(factory, Frame(), Rect(10, 20)));
    ASSERT_GE(tall.Run(), 0);
    std::vector<ZelMathPoint> pts;
    std::vector<ZelIPolyMesh::Triangle> tris;
    tall.GetExtrudedBoundaries()[0]->GetMergedGeometry(pts, tris);
    ZelMathBox box;
    for (const auto& p : pts) box.Add(p);
    // The slab is 4 h high: 80 from the level on, 40 below it.
    EXPECT_NEAR(box.Size().z, 4 * (newest ? 20.0 : 10.0), 1e-9);

    // With equal sides h is 10 at both levels, so the checks from here on expect the same slab in
    // both rounds.
    ZelExtract2DBoundaries square(newest ? kNewest : kOld, Face(factory, Frame(), Rect(L, L)));
    ASSERT_GE(square.Run(), 0);
    const ZelIPolyMesh* slab = square.GetExtrudedBoundaries()[0]->GetFace(0)->GetMesh();
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(*slab, report), 0);
    EXPECT_TRUE(report.IsClosed());
    double volume = 0;
    for (const auto& t : slab->GetTriangles()) {
      const auto& p = slab->GetPoints();
      // Signed volume of the tetrahedron from the origin to the triangle. The sum is the slab's
      // volume only for a closed mesh, and positive only when the triangles face outwards.
      volume += p[t[0]].AsVector().Dot(p[t[1]].AsVector().Cross(p[t[2]].AsVector())) / 6;
    }
    // Base 10 x 10 times height 40 is 4000, or 4 L^3.
    EXPECT_NEAR(volume, 4 * L * L * L, 1e-6);
  }
}

TEST(ZelDistanceMapBadInput, ClearCodesAndTheFactoryAsBefore) {
  ZelGeoFactory factory;
  // A small face: even so, step 1e-4 asks for about 43000 x 23000 nodes, far over the limit.
  ZelBody* good = Face(factory, Frame(), Rect(4, 2));
  const int before = factory.GetBodyCount();
  zeltest::StdoutCapture capture;
  // A step that is not positive.
  EXPECT_EQ(RunMap(kNewest, factory, good, 0.0).hr, E_FAIL);
  EXPECT_EQ(RunMap(kNewest, factory, good, -1.0).hr, E_FAIL);
  // A grid over 2e7 nodes.
  EXPECT_EQ(RunMap(kNewest, factory, good, 1e-4).hr, E_FAIL);
  // A body without face.
  ZelBody* empty = factory.CreateBody();
  // Fails although the step is good: there is no face to sample.
  EXPECT_EQ(RunMap(kNewest, factory, empty, 0.5).hr, E_FAIL);
  // A face without polyhedral support.
  auto bare = nox::MakeShared<ZelFace>(factory, std::vector<ZelLoop*>{}, std::vector<ZelMathPoint>{},
                                       std::vector<std::array<int, 3>>{});
  ZelBody* bareBody = factory.CreateBody();
  // The body gets a plain pointer; the shared pointer bare keeps the face alive during the run.
  bareBody->AddDomain(bare.get());
  EXPECT_EQ(RunMap(kNewest, factory, bareBody, 0.5).hr, E_FAIL);
  // An empty boundary list.
  std::vector<nox::SharedPtr<ZelPolyBody>> none;
  ZelBuild2DDistanceMapFromBoundaries map(kNewest, none, 0.5);
  // Run on the map directly, since RunMap always hands over the boundaries of a body.
  EXPECT_EQ(map.Run(), E_FAIL);
  // Read after all the runs, so the messages below may come from any of them.
  const std::string out = capture.Text();
  EXPECT_NE(out.find("iVoxelSize > 0.0 not satisfied."), std::string::npos);
  EXPECT_NE(out.find("rotBody is nullptr"), std::string::npos);
  // The two are empty and bareBody; a failed run must leave no body of its own behind.
  EXPECT_EQ(factory.GetBodyCount(), before + 2) << "only the two bodies made here";
}

}  // namespace
