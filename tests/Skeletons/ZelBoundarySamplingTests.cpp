// The boundary walk against the corner lists of the faces themselves.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include "SkeletonTestFaces.h"
#include "ZelNoxLevels.h"
#include "ZelSkeletonBoundarySampling.h"

using namespace skeltest;

namespace {

SF::SFSWContext At(short iLevel) { return SF::SFSWContext(iLevel, SF::SFSemanticLevelLatest); }
const SF::SFSWContext kNewest;
const SF::SFSWContext kSync = At(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation);
// One level below the synchronisation, for the behaviour before it.
const SF::SFSWContext kOld = At(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation - 1);

struct Sampled {
  std::vector<ZelMathPoint> low, boundary;
};

// Runs one sampling and copies its points out before the sampling object goes away. An empty iDump
// means no dump folder.
Sampled Sample(const SF::SFSWContext& iContext, ZelGeoFactory& ioFactory, ZelBody* iBody, const std::string& iDump = "") {
  ZelSkeletonBoundarySampling sampling(iContext);
  // EXPECT, because gtest's ASSERT can't be used in a function that returns a value.
  EXPECT_EQ(sampling.Run(iBody, &ioFactory, nullptr, iDump), 0);
  return {sampling.GetLowPoints(), sampling.GetBoundaryPoints()};
}

// Every boundary point is one of the polygon's corners, each corner at most once.
void ExpectCorners(const std::vector<ZelMathPoint>& iPoints, const Polygon& iPolygon) {
  // Hits per corner, so that a corner reported twice fails as well as a point that is no corner.
  std::vector<int> seen(iPolygon.size(), 0);
  for (const auto& p : iPoints) {
    bool found = false;
    for (size_t c = 0; c < iPolygon.size(); ++c)
      if (std::hypot(p.x - iPolygon[c][0], p.y - iPolygon[c][1]) < 1e-9) {
        ++seen[c];
        found = true;
      }
    EXPECT_TRUE(found) << p.x << " " << p.y;
  }
  for (int s : seen) EXPECT_LE(s, 1);
}

// A polygon with the number of boundary points expected at kNewest, kSync and kOld.
struct CornerCase {
  const char* name;
  Polygon polygon;
  size_t newest, syncOnly, old;
};

// The triangle and the pentagon give all their corners at the newest level only and one fewer at
// both older ones; the other shapes give the same count at all three.
TEST(ZelBoundarySampling, CornerListsByLevel) {
  const Polygon scalene{{0, 0}, {9, 0}, {2, 6}};
  const CornerCase cases[] = {
      {"square", Rect(10, 10), 4, 4, 4},           {"triangle", scalene, 3, 2, 2},
      {"pentagon", Regular(5, 5, 0.1), 5, 4, 4},   {"hexagon", Regular(6, 5), 6, 6, 6},
      {"split side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 4, 4, 4},
  };
  for (const auto& c : cases) {
    ZelGeoFactory factory;
    ZelBody* body = Face(factory, Frame(), c.polygon);
    ASSERT_TRUE(body) << c.name;
    const Sampled newest = Sample(kNewest, factory, body);
    EXPECT_EQ(newest.boundary.size(), c.newest) << c.name;
    ExpectCorners(newest.boundary, c.polygon);
    EXPECT_EQ(Sample(kSync, factory, body).boundary.size(), c.syncOnly) << c.name;
    EXPECT_EQ(Sample(kOld, factory, body).boundary.size(), c.old) << c.name;
    // Low points go by edge and not by corner: the split side case has five of them but four
    // boundary points.
    EXPECT_EQ(newest.low.size(), c.polygon.size()) << "one low point per edge";
    for (const auto& b : newest.boundary) EXPECT_EQ(b.z, 1.0) << "loop index in z";
  }
}

TEST(ZelBoundarySampling, SplitSideIsOneRun) {
  // Collinear halves of the bottom side: its ends are the corners, its middle is not.
  ZelGeoFactory factory;
  const Polygon split{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Sampled s = Sample(kNewest, factory, Face(factory, Frame(), split));
  // The list leaves out (5, 0), so a boundary point there matches no corner and fails. The count
  // of four is checked by the split side case above.
  ExpectCorners(s.boundary, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

TEST(ZelBoundarySampling, TurnsBelowHalfARadianStayInTheRun) {
  for (double turn : {0.4, 0.6}) {
    ZelGeoFactory factory;
    // The path turns by exactly turn radians at (10, 0); the other three corners turn by far more
    // than half a radian. So 0.4 leaves three boundary points and 0.6 leaves four.
    const Polygon p{{0, 0}, {10, 0}, {10 + 5 * std::cos(turn), 5 * std::sin(turn)}, {5, 10}};
    const Sampled s = Sample(kNewest, factory, Face(factory, Frame(), p));
    EXPECT_EQ(s.boundary.size(), turn < 0.5 ? 3u : 4u) << turn;
  }
}

TEST(ZelBoundarySampling, CloseCandidatesMergeAtTheSynchronisationLevel) {
  ZelGeoFactory factory;
  // Half a merge length in both x and y puts the two corners about 0.71 merge lengths apart, which
  // is still within one.
  const double half = 0.5 * factory.GetTolerance().GetPointMergeLength();
  // Two square faces in one body, a corner of one half a merge length (in x and y) from
  // a corner of the other.
  ZelBody* body = Face(factory, Frame(), {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ZelBody* other = Face(factory, Frame(), {{4 + half, 4 + half}, {8, 4 + half}, {8, 8}, {4 + half, 8}});
  // Puts the second face into the first body, so that one run sees both squares.
  body->AddDomain(other->GetDomain(0));
  // Two squares have eight corners; the close pair counts once here and twice below the
  // synchronisation level.
  EXPECT_EQ(Sample(kNewest, factory, body).boundary.size(), 7u);
  EXPECT_EQ(Sample(kOld, factory, body).boundary.size(), 8u);
}

TEST(ZelBoundarySampling, OneClosedEdgeGivesItsStartVertexFromTheMendLevel) {
  ZelGeoFactory factory;
  // Marked as a closed curve, the 64 points make one edge, hence the single low point below. Its
  // start is the polygon's first point, (5, 0).
  ZelBody* disc = Face(factory, Frame(), Circle(5, 64), {}, true);
  const Sampled s = Sample(kNewest, factory, disc);
  ASSERT_EQ(s.boundary.size(), 1u);
  EXPECT_NEAR(s.boundary[0].x, 5.0, 1e-12);
  EXPECT_NEAR(s.boundary[0].y, 0.0, 1e-12);
  EXPECT_EQ(s.low.size(), 1u);
  EXPECT_EQ(Sample(kSync, factory, disc).boundary.size(), 0u);
}

TEST(ZelBoundarySampling, HolesCarryTheirLoopIndex) {
  ZelGeoFactory factory;
  const Sampled s = Sample(kNewest, factory, Face(factory, Frame(), Rect(20, 20), {Rect(8, 8)}));
  ASSERT_EQ(s.boundary.size(), 8u);
  // The outer corners have |x| = 10 and those of the hole |x| = 4, so 5 tells the loops apart:
  // index 1 for the outer loop, 2 for the hole.
  for (const auto& b : s.boundary) EXPECT_EQ(b.z, std::abs(b.x) > 5 ? 1.0 : 2.0);
}

TEST(ZelBoundarySampling, PerimeterFileOnlyInADumpFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "zel_sampling_dump";
  // Leftovers of an earlier run would upset the test for an empty folder.
  fs::remove_all(folder);
  fs::create_directories(folder);
  ZelGeoFactory factory;
  ZelBody* body = Face(factory, Frame(), Rect(4, 2));
  const fs::path cwdFile = fs::current_path() / "InputPerimeter.xyz";
  // Without a dump folder nothing may be written to the working directory either, so an old file
  // there has to go first.
  fs::remove(cwdFile);
  Sample(kNewest, factory, body);
  EXPECT_FALSE(fs::exists(cwdFile));
  EXPECT_TRUE(fs::is_empty(folder));
  Sample(kNewest, factory, body, folder.string());
  EXPECT_TRUE(fs::exists(folder / "InputPerimeter.xyz"));
  fs::remove_all(folder);
}

TEST(ZelBoundarySampling, CarriedIntoTheAlignedFrame) {
  ZelGeoFactory factory;
  const ZelMathPlane plane = Frame({3, 4, 5}, {1, 1, 1});
  ZelBody* body = Face(factory, plane, Rect(6, 4));
  // Moves the plane's origin to zero and turns its normal onto Z: the axis (1, -1, 0) is
  // perpendicular to both (1, 1, 1) and Z, and the angle is arccos(1 / sqrt 3).
  const ZelMathTransformation T = ZelMathTransformation::Rotation({1, -1, 0}, 0.9553166181245093) *
                                  ZelMathTransformation::Translation({-3, -4, -5});
  for (bool mended : {true, false}) {
    ZelSkeletonBoundarySampling sampling(mended ? kNewest : kSync);
    ASSERT_EQ(sampling.Run(body, &factory, nullptr), 0);
    // A copy, since CarryIntoFrame changes the sampling's own points.
    const auto before = sampling.GetBoundaryPoints();
    sampling.CarryIntoFrame(T);
    const auto& after = sampling.GetBoundaryPoints();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (mended) {
        // From the mend level z stays the loop index; only the position is carried.
        EXPECT_EQ(after[i].z, 1.0);
      } else {
        // Below the mend level the whole point, loop index in z, is carried.
        const ZelMathPoint expected = T * before[i];
        EXPECT_NEAR(after[i].x, expected.x, 1e-12);
        EXPECT_NEAR(after[i].z, expected.z, 1e-12);
      }
    }
  }
}

}  // namespace
