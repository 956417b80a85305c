// The watershed skeleton builder: graph conversions on small fixtures, then skeletons of
// real distance maps against medial axes computed here.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "SkeletonReference.h"
#include "SkeletonTestFaces.h"
#include "SkeletonTestGraphs.h"
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include "ZelBuild2DSkeletonFromDistanceMapAsElevation.h"
#include "ZelExtract2DBoundaries.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelPolyBasinMergerOperator.h"
#include "ZelPolyBody.h"
#include "ZelPolyLine.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyWatershedSegmentationOperator.h"
#include "ZelSkeletonBoundarySampling.h"
#include "ZelSkeletonSwitches.h"
#include "ZelTolerance.h"
#include "ZelTestCapture.h"

using namespace skeltest;
using Builder = ZelBuild2DSkeletonFromDistanceMapAsElevation;

// Tests the skeleton builder from its single steps up to whole skeletons. This struct lets a test
// call one step alone, on a hand-made graph, body or pair of basins, without Run. Terrain supplies
// height fields for the watershed and valley tests, while Skeleton leads a face through boundary
// sampling, boundary extraction, distance map and builder, in that order. The resulting polylines
// are then compared in both directions with axes derived from geometry or with a straight
// skeleton, and their graph is checked for components, cycles and valences.
struct ZelSkeletonBuilderTestAccess {
  static HRESULT Convert(Builder& b, const std::vector<ZelMathPoint>& p, const std::vector<std::pair<int, int>>& e,
                         const std::map<int, int>& m, ZelPolyBody* body) {
    return b.SkeletonToPolyBody(p, e, m, body);
  }
  static ZelPolyBody* Clean(Builder& b, ZelPolyBody* body, const std::vector<ZelMathPoint>& p) {
    return b.BorderCleaner(body, p);
  }
  static HRESULT Extract(Builder& b, ZelPolyWatershedSegmentationData_t& d, ZelIPolyMesh* mesh,
                         std::vector<ZelMathPoint>& p, std::vector<std::pair<int, int>>& e, std::map<int, int>& m) {
    return b.MergedBassinsBoundaryExtractor(d, mesh, b._skeletonPolyBody.get(), p, e, m);
  }
};

namespace {

const SF::SFSWContext kNewest;
// A context at an older level, used to check behaviour that depends on the level.
SF::SFSWContext At(short iLevel) { return SF::SFSWContext(iLevel, SF::SFSemanticLevelLatest); }

std::vector<std::vector<ZelMathPoint>> Lines(const ZelPolyBody& iBody) {
  std::vector<std::vector<ZelMathPoint>> out;
  // Edges are numbered from 1, so the count itself is the last valid number.
  for (int e = 1; e <= iBody.GetEdgeCount(); ++e) out.push_back(iBody.GetEdge(e)->GetPoints());
  return out;
}

// Sets an environment switch for the scope and reads the switches again.
struct ScopedSwitch {
  ScopedSwitch(const char* iName, const char* iValue) : name(iName) {
    // A null value means that the variable is absent for the scope, which differs from an empty or
    // zero value and lets a test see the default.
    if (iValue) setenv(iName, iValue, 1);
    else unsetenv(iName);
    ZelSkeletonSwitches::ReloadForTest();
  }
  ~ScopedSwitch() {
    unsetenv(name);
    ZelSkeletonSwitches::ReloadForTest();
  }
  const char* name;
};

// The form in which the builder's steps pass a skeleton: edges join mesh vertex numbers, map leads
// from these to skeleton numbers starting at 1, and skeleton number n has its position at points[n
// - 1].
struct Graph {
  std::vector<ZelMathPoint> points;
  std::vector<std::pair<int, int>> edges;
  std::map<int, int> map;
};
// A graph whose mesh vertex k has skeleton number k + 1 at point k.
Graph MakeGraph(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::pair<int, int>>& iEdges) {
  Graph g{iPoints, iEdges, {}};
  for (size_t k = 0; k < iPoints.size(); ++k) g.map[static_cast<int>(k)] = static_cast<int>(k) + 1;
  return g;
}

// Converts a graph into a new body with the given mode. The builder gets no mesh, as the step
// works on the graph passed in.
nox::SharedPtr<ZelPolyBody> Convert(int iMode, const Graph& iGraph, HRESULT& oCode, std::string* oOut = nullptr) {
  Builder builder(kNewest, {}, -1.0, ZelGetDefaultTolerance(), iMode);
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::NewNative(false));
  // Two channels are captured: the warnings arrive through ZelNoxOutput and go to oOut, while the
  // text on standard output is taken and dropped.
  ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
  zeltest::StdoutCapture capture2;
  oCode = ZelSkeletonBuilderTestAccess::Convert(builder, iGraph.points, iGraph.edges, iGraph.map, body.get());
  capture2.Text();
  if (oOut) *oOut = capture.Text();
  return body;
}

TEST(ZelSkeletonGraphs, ImprovedChainsAndCycles) {
  HRESULT hr;
  // The path a-b-c-d: one edge of four points.
  auto path = Convert(1, MakeGraph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1}, {1, 2}, {2, 3}}), hr);
  EXPECT_EQ(hr, 0);
  ASSERT_EQ(path->GetEdgeCount(), 1);
  EXPECT_EQ(path->GetEdge(1)->GetPoints().size(), 4u);
  // Start and end are checked as well, because the edge must run in the order of the path and not
  // backwards.
  EXPECT_EQ(Poly::GetStartVertex(path->GetEdge(1))->GetPosition(), ZelMathPoint(0, 0, 0));
  EXPECT_EQ(Poly::GetEndVertex(path->GetEdge(1))->GetPosition(), ZelMathPoint(3, 0, 0));
  // A star of three chains: three edges, each walked once.
  auto star = Convert(1, MakeGraph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}, {-1, 0, 0}, {-2, 0, 0}},
                                   {{0, 1}, {1, 2}, {0, 3}, {3, 4}, {0, 5}, {5, 6}}),
                      hr);
  EXPECT_EQ(hr, 0);
  ASSERT_EQ(star->GetEdgeCount(), 3);
  // The centre has three neighbours and so ends each chain; the middle vertex of a chain has two
  // and becomes an inner point, which makes three points per edge.
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(star->GetEdge(e)->GetPoints().size(), 3u);
  // A closed run of five points from a blocking vertex: split at index 2.
  auto loop = Convert(1, MakeGraph({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}},
                                   {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}}),
                      hr);
  EXPECT_EQ(hr, 0);
  ASSERT_EQ(loop->GetEdgeCount(), 3);
  // Vertex 0 has the neighbours 1, 3 and 4 and therefore blocks. The walk 0-1-2-3-0 is cut at
  // vertex 2 into 0-1-2 and 2-3-0, three points each; the third edge, 0-4, has two.
  int closedHalves = 0;
  for (int e = 1; e <= 3; ++e)
    if (loop->GetEdge(e)->GetPoints().size() == 3) ++closedHalves;
  EXPECT_EQ(closedHalves, 2);
  // The square cycle 0-1-2-3 without blocking vertex: edges 0-1-2 and 2-3-0.
  auto square = Convert(1, MakeGraph({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}), hr);
  EXPECT_EQ(hr, 0);
  ASSERT_EQ(square->GetEdgeCount(), 2);
  // The exact lists fix where a cycle without blocking vertex starts, at 0, and which way it is
  // walked, toward 1.
  EXPECT_EQ(square->GetEdge(1)->GetPoints(),
            (std::vector<ZelMathPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
  EXPECT_EQ(square->GetEdge(2)->GetPoints(),
            (std::vector<ZelMathPoint>{{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
}

TEST(ZelSkeletonGraphs, PlainStarSharesOneVertexAndBadEndsWarn) {
  HRESULT hr;
  auto star = Convert(0, MakeGraph({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1}, {0, 2}, {0, 3}}), hr);
  EXPECT_EQ(hr, 0);
  ASSERT_EQ(star->GetEdgeCount(), 3);
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(star->GetEdge(e)->GetPoints().size(), 2u);
    // Pointers are compared, not positions: the three edges must share one vertex object.
    EXPECT_EQ(Poly::GetStartVertex(star->GetEdge(e)), Poly::GetStartVertex(star->GetEdge(1)));
  }
  // Ends without position (-1), without a key, or joined to themselves.
  for (int mode : {0, 1}) {
    Graph g = MakeGraph({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1}, {1, 7}, {2, 2}, {1, 2}});
    // Vertex 1 keeps its key but loses its position, which spoils edges 0, 1 and 3 at once; edge 1
    // also names vertex 7, which has no key.
    g.map[1] = -1;
    std::string out;
    auto body = Convert(mode, g, hr, &out);
    EXPECT_EQ(hr, 0);
    EXPECT_NE(out.find("WARNING: edge 0 has a wrong startVtx or endVtx."), std::string::npos) << mode;
    EXPECT_NE(out.find("WARNING: edge 1 has a wrong startVtx or endVtx."), std::string::npos) << mode;
    EXPECT_NE(out.find("WARNING: edge 3 has a wrong startVtx or endVtx."), std::string::npos) << mode;
    // Plain mode makes an edge for each segment, so 2-2 survives there; the chaining mode leaves
    // nothing.
    EXPECT_EQ(body->GetEdgeCount(), mode == 0 ? 1 : 0) << "only the edge 2-2 in plain mode";
  }
}

TEST(ZelSkeletonGraphs, BorderCleanerComparesExactly) {
  for (bool newest : {true, false}) {
    // One below the named level is the last one with the earlier rule, so the two passes stand on
    // either side of the change.
    Builder builder(newest ? kNewest : At(ZelNoxVersionLevel_Extract2DSkeleton_BoundaryCornersAndBorderEnds - 1), {},
                    -1.0, ZelGetDefaultTolerance(), 1);
    // These points give the bounds the edges are tested against: X from 0 to 10 and Y from 0 to 5.
    // The fifth lies inside and does not widen them.
    const std::vector<ZelMathPoint> points{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {5, 2.5, 0}};
    auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::NewNative(false));
    // Each call makes its own two vertices, so deleting one edge cannot touch the ends of another.
    auto edge = [&](std::vector<ZelMathPoint> iPts) {
      auto line = nox::SharedPtr<ZelPolyLine>::Adopt(ZelPolyLine::New(1, false, false));
      for (const auto& p : iPts) line->AddVertex(p);
      body->MakeEdge(line.get(), Poly::MakeVertex(body.get(), iPts.front()), Poly::MakeVertex(body.get(), iPts.back()));
    };
    edge({{5, 2.5, 0}, {10, 2.5, 0}});                          // ends at the maximum X: deleted
    edge({{5, 2.5, 0}, {9.999999999, 2.5, 0}});                 // off by any amount: kept
    edge({{5, 2.5, 0}, {6, 2.5, 0}, {7, 2.5, 0}, {5, 0, 0}});   // last point on the minimum Y
    ZelPolyBody* cleaned = ZelSkeletonBuilderTestAccess::Clean(builder, body.get(), points);
    // The body is cleaned in place and the same pointer comes back, so there is no second body to
    // release.
    ASSERT_EQ(cleaned, body.get());
    // Of three edges the newest level deletes the first and the third, leaving 1; the older level
    // deletes only the first, leaving 2.
    EXPECT_EQ(body->GetEdgeCount(), newest ? 1 : 2) << "the far end is tested from the mend level";
  }
}

// A grid terrain z = f(x, y) as a mesh of the distance map's checkerboard.
nox::SharedPtr<ZelIPolyMesh> Terrain(int iNx, int iNy, double iDx, double iDy, double (*iF)(double, double)) {
  std::vector<ZelMathPoint> pts;
  // The second index runs fastest, so node (i, j) is at i * iNy + j, the order in which the mesh
  // function is given its grid.
  for (int i = 0; i < iNx; ++i)
    for (int j = 0; j < iNy; ++j) pts.emplace_back(i * iDx, j * iDy, iF(i * iDx, j * iDy));
  const size_t dims[3] = {static_cast<size_t>(iNx), static_cast<size_t>(iNy), 1};
  nox::SharedPtr<ZelIPolyMesh> mesh;
  // Whatever dump path the environment held is gone while the mesh is made.
  ScopedSwitch s("Build2DDistanceMapFromBoundariesDumpPath", nullptr);
  // No boundary point: the elevations stay as given.
  CreateMeshFromGridPoints({0, 0, 0}, dims, iDx, pts, {}, {}, mesh, kNewest);
  return mesh;
}

TEST(ZelWatershed, CosineTerrainTwoBasinsMergedAboveTheirDepth) {
  // 160 intervals cover x from 0 to 4 pi. The cosine has its minima of -1 at pi and 3 pi and a
  // ridge of +1 between them at 2 pi, so each basin is 2 deep.
  auto mesh = Terrain(161, 5, 4 * M_PI / 160, 0.25, [](double x, double) { return std::cos(x); });
  std::unique_ptr<ZelPolyWatershedSegmentationOperator> op(
      ZelPolyWatershedSegmentationOperatorPriv::CreateInstancePriv(mesh.get(), ZelGetDefaultTolerance()));
  // The three preparing steps come before Run, in this order, and each has to return 0 before the
  // next is tried.
  ASSERT_EQ(op->ComputeElevations(), 0);
  ASSERT_EQ(op->ComputeAdjacency(), 0);
  ASSERT_EQ(op->ComputeMinima(), 0);
  ZelPolyWatershedSegmentationData_t data;
  ASSERT_EQ(op->Run(data), 0);
  ASSERT_EQ(data.m_Basins.size(), 2u);
  // The two basins meet on x = 2 pi.
  const auto& P = mesh->GetPoints();
  for (const auto& [b, basin] : data.m_Basins) {
    // The separate count per basin must agree with the set of triangles it describes.
    EXPECT_EQ(data.m_BasinTriangleCount.at(b), static_cast<int>(basin->m_TriangleIndxs.size()));
    for (int t : basin->m_TriangleIndxs) {
      const auto& tri = mesh->GetTriangles()[static_cast<size_t>(t)];
      const double cx = (P[tri[0]].x + P[tri[1]].x + P[tri[2]].x) / 3;
      // Triangles within 0.2 of the ridge, about two and a half cells of 0.079, may fall to either
      // basin; outside this band the side decides.
      if (std::abs(cx - 2 * M_PI) > 0.2) {
        EXPECT_EQ(b, cx < 2 * M_PI ? 1 : 2);
      }
    }
  }
  // With a depth of 2, a threshold of 1.9 keeps both basins and 2.1 merges them; -1.0 merges
  // nothing.
  for (double threshold : {-1.0, 1.9, 2.1}) {
    std::unique_ptr<ZelPolyBasinMergerOperator> merger(ZelPolyBasinMergerOperator::CreateInstance(mesh.get(), data));
    ZelPolyWatershedSegmentationData_t merged;
    ASSERT_EQ(merger->Run(merged, threshold), 0);
    EXPECT_EQ(merged.m_Basins.size(), threshold > 2 ? 1u : 2u) << threshold;
  }
}

TEST(ZelSkeletonBuilder, ValleyRuleSharedSegmentsAndObjNumbers) {
  // Two basins of a V terrain meeting on x = 1: the ridge edges at elevations below 0 are
  // valley edges, those reaching 0 stay.
  auto mesh = Terrain(5, 5, 0.5, 0.5, [](double x, double y) { return -std::abs(x - 1.0) - (y >= 1.5 ? 0.1 * y : 0.0) + (y < 0.6 ? 0.0 : -0.05); });
  for (const char* value : {static_cast<const char*>(nullptr), "0", "abc", " +1"}) {
    ScopedSwitch s("CleanupModeForBranchesOverValleysFromEnv", value);
    const int mode = ZelSkeletonSwitches::CleanupModeForBranchesOverValleys();
    // Only " +1" has a plus at index 1, so the expected mode is 1 for it and for the unset
    // variable, and 0 for "0" and for "abc", which is no number. A leading blank and a sign are
    // thus accepted.
    EXPECT_EQ(mode, (!value || value[1] == '+') ? 1 : 0) << (value ? value : "unset");
    Builder builder(kNewest, {mesh.get()}, -1.0, ZelGetDefaultTolerance(), 0);
    ZelPolyWatershedSegmentationData_t data;
    // One basin per side of the ridge.
    auto* b1 = (data.m_Basins[1] = std::make_unique<ZelPolyWatershedBasin>()).get();
    auto* b2 = (data.m_Basins[2] = std::make_unique<ZelPolyWatershedBasin>()).get();
    const auto& P = mesh->GetPoints();
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
      // A sum of x below 3 means a centroid left of x = 1. As x = 1 is a grid line, no triangle
      // straddles it and the sum is never exactly 3.
      const auto& tri = mesh->GetTriangles()[static_cast<size_t>(t)];
      (P[tri[0]].x + P[tri[1]].x + P[tri[2]].x < 3.0 ? b1 : b2)->m_TriangleIndxs.insert(t);
    }
    std::vector<ZelMathPoint> points;
    std::vector<std::pair<int, int>> edges;
    std::map<int, int> map;
    zeltest::StdoutCapture capture;
    ASSERT_GE(ZelSkeletonBuilderTestAccess::Extract(builder, data, mesh.get(), points, edges, map), 0);
    capture.Text();
    std::set<std::pair<int, int>> unique(edges.begin(), edges.end());
    EXPECT_EQ(unique.size(), edges.size()) << "a segment shared by two basins appears once";
    // Valley points are stored at height 0 although the edges they come from lie below it.
    for (const auto& q : builder._valleyPoints) EXPECT_EQ(q.z, 0.0);
    bool ridgeBelowZero = false, ridgeAtZero = false;
    for (const auto& [a, b] : edges) {
      const ZelMathPoint& pa = P[static_cast<size_t>(a)];
      const ZelMathPoint& pb = P[static_cast<size_t>(b)];
      // Comparing with 1.0 exactly works because 2 * 0.5 has no rounding. The conditional picks
      // which of the two flags is set.
      if (pa.x == 1.0 && pb.x == 1.0) (pa.z < 0 && pb.z < 0 ? ridgeBelowZero : ridgeAtZero) = true;
    }
    // With the cleanup on, the edges below 0 have left the skeleton and their points appear among
    // the valley points instead; with it off, they stay and that list is empty.
    EXPECT_EQ(ridgeBelowZero, mode == 0);
    EXPECT_TRUE(ridgeAtZero) << "an edge with one end at 0 stays";
    EXPECT_EQ(builder._valleyPoints.empty(), mode == 0);
    for (const auto& [v, n] : map) EXPECT_GE(n, 1) << "numbers start at 1";
  }
}

TEST(ZelSkeletonBuilder, WithoutMeshOrWithANullMesh) {
  // Declared outside the two blocks, so each builder is destroyed while the capture still runs and
  // what its destructor prints is in the text.
  zeltest::StdoutCapture capture;
  {
    Builder none(kNewest, {}, -1.0, ZelGetDefaultTolerance(), 0);
    EXPECT_EQ(none.Run(), E_FAIL);
    ZelPolyBody* body = nullptr;
    // After a failed run the getter fails too and leaves the caller's pointer null.
    EXPECT_EQ(none.GetSkeletonAsPolyBody(body), E_FAIL);
    EXPECT_EQ(body, nullptr);
  }
  {
    // A list with a null entry is told apart from an empty one: it gives E_INVALIDARG instead of
    // E_FAIL.
    Builder null(kNewest, {nullptr}, -1.0, ZelGetDefaultTolerance(), 0);
    EXPECT_EQ(null.Run(), E_INVALIDARG);
  }
  const std::string out = capture.Text();
  EXPECT_NE(out.find("Error in ~ZelBuild2DSkeletonFromDistanceMapAsElevation at ZelBuild2DSkeletonFromDistanceMapAsElevation:"),
            std::string::npos);
  EXPECT_NE(out.find("empty list of input meshes : _originalMesh.size() == 0"), std::string::npos);
  EXPECT_NE(out.find("meshii is nullptr"), std::string::npos);
}

// The skeleton of a face at a step, through the whole chain.
struct SkeletonRun {
  // Starts as a failure, so a result that was never filled in is not mistaken for a good one.
  HRESULT hr = E_FAIL;
  nox::SharedPtr<ZelPolyBody> skeleton;
  std::vector<ZelMathPoint> valleys;
};

// Stops at the first stage that reports a negative code and returns it with a null skeleton, so
// callers check hr before they look at the lines.
SkeletonRun Skeleton(ZelGeoFactory& ioFactory, ZelBody* iBody, double iStep, int iMode, double iThreshold = -1.0) {
  SkeletonRun r;
  ZelSkeletonBoundarySampling sampling(kNewest);
  // Comes first because the sampled boundary points are handed to the distance map before that one
  // runs.
  sampling.Run(iBody, &ioFactory, nullptr);
  ZelExtract2DBoundaries boundaries(kNewest, iBody);
  if ((r.hr = boundaries.Run()) < 0) return r;
  ZelBuild2DDistanceMapFromBoundaries map(kNewest, boundaries.GetExtrudedBoundaries(), iStep);
  map.SetBoundaryPoints(sampling.GetBoundaryPoints());
  if ((r.hr = map.Run()) < 0) return r;
  // Holds the meshes while the builder works, since the builder is given only a raw pointer.
  auto meshes = map.GetDeviationMapAsElevationMesh();
  Builder builder(kNewest, {meshes[0].get()}, iThreshold, ioFactory.GetTolerance(), iMode);
  // Set directly on the member, as the constructor takes no step, and before Run.
  builder._discretizationStep = iStep;
  if ((r.hr = builder.Run()) < 0) return r;
  ZelPolyBody* body = nullptr;
  r.hr = builder.GetSkeletonAsPolyBody(body);
  // Takes over the reference the getter returned, so the body outlives the builder, which ends
  // with this function.
  r.skeleton = nox::SharedPtr<ZelPolyBody>::Adopt(body);
  // Copied for the same reason.
  r.valleys = builder._valleyPoints;
  return r;
}

// The axis of a centred rectangle at least as wide as high. For 20 x 10 it gives a = 5, w = 10 and
// h = 5: a middle segment of length 10 and four branches of length sqrt(50) to the corners.
std::vector<Segment> RectangleAxis(double iW, double iH) {
  const double a = (iW - iH) / 2, w = iW / 2, h = iH / 2;
  return {{{-a, 0, 0}, {a, 0, 0}},  {{a, 0, 0}, {w, h, 0}},   {{a, 0, 0}, {w, -h, 0}},
          {{-a, 0, 0}, {-w, h, 0}}, {{-a, 0, 0}, {-w, -h, 0}}};
}

TEST(ZelSkeletonBuilder, RectangleIsItsMedialAxis) {
  // A threshold of 2 merges the small basins that drain to the grid's corners; without it
  // they meet the two side basins at each corner of the face and leave there two one-step
  // stubs outward.
  for (double threshold : {-1.0, 2.0})
    for (int mode : {0, 1}) {
      ZelGeoFactory factory;
      const double step = 0.25;
      zeltest::StdoutCapture capture;
      SkeletonRun r = Skeleton(factory, Face(factory, Frame(), Rect(20, 10)), step, mode, threshold);
      capture.Text();
      ASSERT_GE(r.hr, 0);
      ASSERT_TRUE(r.skeleton);
      const auto lines = Lines(*r.skeleton);
      const GraphMeasures g = Measure(lines);
      // A face without a hole must give a connected tree, so one component and no cycle.
      EXPECT_EQ(g.components, 1) << mode;
      EXPECT_EQ(g.cycles, 0) << mode;
      const auto axis = RectangleAxis(20, 10);
      EXPECT_LE(OneWay(SegmentsOf(lines), axis, step / 4), 2 * step) << mode;
      EXPECT_LE(OneWay(axis, SegmentsOf(lines), step / 4), 2 * step) << mode;
      // Straight branches: the axis' length W - H + 2 sqrt(2) H, with the stubs.
      const double length = 10 + 4 * std::sqrt(50.0), stubs = (threshold < 0 ? 8 : 4) * step;
      EXPECT_NEAR(g.length, length + stubs, 1e-6) << mode;
      if (threshold > 0) {
        // 39.284 / 38.284 is 1.026; the unmerged skeleton, at 1.052, would not pass.
        EXPECT_LE(g.length, 1.03 * length) << "within 3 % once merged";
      }
      // Plain mode has a vertex at each end of each small segment, so counting junctions and ends
      // makes sense only where chains are joined into single edges.
      if (mode == 1) {
        // Two junctions of valence 3 near (+-5, 0); every other vertex ends a branch near a
        // corner.
        int junctions = 0, ends = 0;
        for (size_t v = 0; v < g.vertexPoints.size(); ++v) {
          const ZelMathPoint& p = g.vertexPoints[v];
          if (std::hypot(std::abs(p.x) - 5, p.y) <= 2 * step) {
            EXPECT_EQ(g.vertexValence[v], 3);
            ++junctions;
          } else {
            EXPECT_LE(std::hypot(std::abs(p.x) - 10, std::abs(p.y) - 5), 2 * step);
            ends += g.vertexValence[v] == 1 ? 1 : 0;
          }
        }
        EXPECT_EQ(junctions, 2);
        // The exact counts need the merged basins; without merging, the stubs add further vertices
        // and edges near the corners.
        if (threshold > 0) {
          EXPECT_EQ(ends, 4);
          EXPECT_EQ(g.vertexPoints.size(), 6u);
          EXPECT_EQ(lines.size(), 5u);
        }
      }
      for (const auto& q : r.valleys) EXPECT_FALSE(InsideFace({q.x, q.y}, {Rect(20, 10)})) << "valley points lie outside";
    }
}

// Convex polygons: the skeleton against CGAL's interior straight skeleton, which is the
// medial axis of a convex polygon.
TEST(ZelSkeletonBuilder, ConvexPolygonsFollowTheStraightSkeleton) {
  Polygon octagon;
  for (int k = 0; k < 8; ++k) {
    // Uneven angles and two radii, 9 and 9.5, keep the octagon from being regular, so its
    // bisectors do not all meet in the centre.
    const double a = M_PI / 4 * k + 0.03 * (k % 3), r = 9 + 0.5 * (k % 2);
    octagon.push_back({r * std::cos(a), r * std::sin(a)});
  }
  for (size_t k = 0; k < octagon.size(); ++k) {  // every turn exceeds 0.5 rad
    const UV& p = octagon[k];
    const UV& q = octagon[(k + 1) % 8];
    const UV& n = octagon[(k + 2) % 8];
    // The signed angle between one side and the next, from their cross and dot product. It is
    // positive for a left turn, so the assertion also proves the polygon convex and
    // counter-clockwise.
    const double turn = std::atan2((q[0] - p[0]) * (n[1] - q[1]) - (q[1] - p[1]) * (n[0] - q[0]),
                                   (q[0] - p[0]) * (n[0] - q[0]) + (q[1] - p[1]) * (n[1] - q[1]));
    ASSERT_GT(turn, 0.5);
  }
  const std::vector<std::pair<const char*, Polygon>> polygons{
      {"scalene triangle", {{-8.1, -5.3}, {9.2, -3.9}, {-1.7, 7.15}}}, {"hexagon", Regular(6, 9)}, {"octagon", octagon}};
  const double step = 0.25;
  for (const auto& [name, polygon] : polygons) {
    ZelGeoFactory factory;
    zeltest::StdoutCapture capture;
    SkeletonRun r = Skeleton(factory, Face(factory, Frame(), polygon), step, 1);
    capture.Text();
    ASSERT_GE(r.hr, 0) << name;
    const auto lines = Lines(*r.skeleton);
    const GraphMeasures g = Measure(lines);
    EXPECT_EQ(g.components, 1) << name;
    EXPECT_EQ(g.cycles, 0) << name;
    const auto reference = InteriorStraightSkeleton(polygon);
    // With n corners, n branches start there and n - 3 join the n - 2 inner nodes, which makes 2n
    // - 3: 3 for the triangle, 9 for the hexagon, 13 for the octagon.
    ASSERT_EQ(reference.size(), 2 * polygon.size() - 3) << name;
    EXPECT_LE(OneWay(SegmentsOf(lines), reference, step / 4), 2 * step) << name;
    EXPECT_LE(OneWay(reference, SegmentsOf(lines), step / 4), 2 * step) << name;
    for (const auto& q : r.valleys) EXPECT_FALSE(InsideFace({q.x, q.y}, {polygon})) << name;
  }
}

// The medial axis of the square ring 20/8: the square |x|, |y| = 7 along the sides, the
// parabolas x = 7 - (y - 4)^2 / 12 near the inner corners, the diagonals to the outer
// corners; built in one octant and mirrored.
std::vector<Segment> RingAxis() {
  // Halfway between the inner side x = 4 and the outer side x = 10 lies x = 7. Above y = 4 the
  // nearest inner point is the corner (4, 4), and (10 - x)^2 = (x - 4)^2 + (y - 4)^2 gives the
  // parabola.
  std::vector<ZelMathPoint> octant{{7, 0, 0}, {7, 4, 0}};
  // Setting x = y in the parabola gives y^2 + 4y - 68 = 0, whose positive root is sqrt(72) - 2.
  const double yEnd = 6.4852813742385695;  // the parabola meets the diagonal x = y
  for (int k = 1; k <= 40; ++k) {
    const double y = 4 + (yEnd - 4) * k / 40;
    octant.emplace_back(7 - (y - 4) * (y - 4) / 12, y, 0);
  }
  std::vector<Segment> axis;
  // Two signs for each coordinate and the exchange of x and y make the eight images of the octant.
  for (int sx : {1, -1})
    for (int sy : {1, -1})
      for (bool swap : {false, true}) {
        auto map = [&](const ZelMathPoint& p) {
          return swap ? ZelMathPoint(sx * p.y, sy * p.x, 0) : ZelMathPoint(sx * p.x, sy * p.y, 0);
        };
        for (size_t i = 1; i < octant.size(); ++i) axis.push_back({map(octant[i - 1]), map(octant[i])});
        // Both octants beside a corner add the same diagonal piece, so it is listed twice; this
        // does not change a distance to the axis.
        axis.push_back({map({yEnd, yEnd, 0}), map({10, 10, 0})});
      }
  return axis;
}

TEST(ZelSkeletonBuilder, SquareRingHasOneCycleOnItsMedialAxis) {
  ZelGeoFactory factory;
  const double step = 0.25;
  zeltest::StdoutCapture capture;
  SkeletonRun r = Skeleton(factory, Face(factory, Frame(), Rect(20, 20), {Rect(8, 8)}), step, 1);
  capture.Text();
  ASSERT_GE(r.hr, 0);
  const auto lines = Lines(*r.skeleton);
  const GraphMeasures g = Measure(lines);
  // The hole accounts for the one cycle; the branches to the outer corners add none.
  EXPECT_EQ(g.cycles, 1);
  const auto axis = RingAxis();
  EXPECT_LE(OneWay(SegmentsOf(lines), axis, step / 4), 2 * step);
  // The axis comes closest to an inner corner at (7, 4), 3 away from (4, 4), so the limit of 2 in
  // the loop below leaves room for the allowed deviation of 0.5 and still catches a branch running
  // toward the corner.
  EXPECT_LE(OneWay(axis, SegmentsOf(lines), step / 4), 2 * step);
  // No branch toward an inner corner: nothing within 2 of (+-4, +-4).
  for (const auto& s : SegmentsOf(lines))
    for (const ZelMathPoint& p : {s.a, s.b}) EXPECT_GT(std::hypot(std::abs(p.x) - 4, std::abs(p.y) - 4), 2.0);
}

}  // namespace
