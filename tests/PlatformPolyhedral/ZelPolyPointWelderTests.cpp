/*
 * Runs the point welder, the soup orientation and the closed-manifold check on small inputs whose
 * right answer is known. For welding, seeded random clusters go both to the welder and to a
 * quadratic reference, and the two must agree on indices and coordinates; a short hand-written
 * list covers zero tolerance and groups. For orientation and topology, two separate boxes are
 * built with outward triangles, then spoilt by swapping corners or by dropping, adding or
 * renumbering triangles. Signed volumes and the check's result code and message then tell whether
 * the outcome is right.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include "ZelPQxPolyTopology.h"
#include "ZelPolyOrientation.h"
#include "ZelPolyPointWelder.h"

namespace {

using Triangle = std::array<int, 3>;

// Points in order, each to the nearest merged point so far within the tolerance, by
// comparing with every merged point.
std::vector<int> WeldByHand(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<ZelMathPoint>& oPoints) {
  std::vector<int> index;
  oPoints.clear();
  for (const ZelMathPoint& p : iPoints) {
    int match = -1;
    // Starting at the squared tolerance with a <= test lets a point exactly at the tolerance
    // merge, and gives a tie to the later merged point.
    double best = iTolerance * iTolerance;
    for (size_t m = 0; m < oPoints.size(); ++m) {
      const ZelMathVector d = oPoints[m] - p;
      const double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (d2 <= best) {
        best = d2;
        match = static_cast<int>(m);
      }
    }
    // A merged point stays where its first member was, so the result depends on input order. With
    // tolerance 0.02, points at 0, 0.015 and 0.03 on a line give indices 0, 0, 1: the third is
    // measured from 0, not from 0.015.
    if (match < 0) {
      match = static_cast<int>(oPoints.size());
      oPoints.push_back(p);
    }
    index.push_back(match);
  }
  return index;
}

// Clusters of points a little under and over the tolerance apart, spread over iExtent.
std::vector<ZelMathPoint> Clusters(int iCount, double iExtent, double iTolerance, unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::uniform_real_distribution<double> where(0.0, iExtent), near(-1.2 * iTolerance, 1.2 * iTolerance);
  std::vector<ZelMathPoint> points;
  // The last cluster is not cut short, so up to four points more than iCount can come back.
  while (static_cast<int>(points.size()) < iCount) {
    const ZelMathPoint c(where(rng), where(rng), where(rng));
    const int members = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < members; ++k) points.emplace_back(c.x + near(rng), c.y + near(rng), c.z + near(rng));
  }
  return points;
}

TEST(ZelPolyPointWelder, MatchesWeldingOnePointAfterTheOther) {
  struct Case {
    const char* name;
    double extent, tolerance;
  };
  // The last extent spans more cells than packed keys hold.
  const Case cases[] = {{"Dense", 1.0, 0.02}, {"Sparse", 10.0, 0.01}, {"HugeExtent", 1.0e7, 1.0e-3}};
  for (const Case& c : cases) {
    const std::vector<ZelMathPoint> points = Clusters(3000, c.extent, c.tolerance, 7);
    std::vector<ZelMathPoint> expectedPoints, weldedPoints;
    const std::vector<int> expected = WeldByHand(points, c.tolerance, expectedPoints);
    std::vector<int> index;
    ZelPolyPointWelder::Weld(points, c.tolerance, weldedPoints, index);
    EXPECT_EQ(index, expected) << c.name;
    ASSERT_EQ(weldedPoints.size(), expectedPoints.size()) << c.name;
    for (size_t i = 0; i < weldedPoints.size(); ++i) ASSERT_EQ(weldedPoints[i], expectedPoints[i]) << c.name;
    // Without at least one merge the comparison above would prove little.
    EXPECT_LT(weldedPoints.size(), points.size()) << c.name;
  }
}

TEST(ZelPolyPointWelder, ExactWeldMergesEqualCoordinatesOnly) {
  const std::vector<ZelMathPoint> points = {{1, 2, 3}, {0.0, 0, 0}, {1, 2, 3}, {-0.0, 0, 0}, {1, 2, 3.0000001}, {0, 0, 0}};
  std::vector<ZelMathPoint> welded;
  std::vector<int> index;
  ZelPolyPointWelder::Weld(points, 0.0, welded, index);
  // -0.0 compares equal to 0.0, so point 3 joins point 1, while a z differing by 1e-7 keeps point
  // 4 apart.
  EXPECT_EQ(index, (std::vector<int>{0, 1, 0, 1, 2, 1}));
  ASSERT_EQ(welded.size(), 3u);
  EXPECT_EQ(welded[2], points[4]);
  // Across groups only: the second (1, 2, 3) is of the first's group and stays apart.
  ZelPolyPointWelder::WeldAcross(points, {0, 0, 0, 1, 1, 2}, welded, index);
  EXPECT_EQ(index, (std::vector<int>{0, 1, 2, 1, 3, 1}));
}

// Two boxes with outward triangles; iTurn lists triangles to turn.
void TwoBoxes(std::vector<ZelMathPoint>& oPoints, std::vector<Triangle>& oTriangles) {
  oPoints.clear();
  oTriangles.clear();
  // Each row is x low, x high, y low, y high, z low, z high, giving volumes 1 * 2 * 3 = 6 and 0.5
  // * 1 * 1 = 0.5.
  const double boxes[2][6] = {{0, 1, 0, 2, 0, 3}, {5, 5.5, 0, 1, 0, 1}};
  const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& b : boxes) {
    const int o = static_cast<int>(oPoints.size());
    // Bits 0, 1 and 2 of i choose the high x, y and z, so corner 5 is high x, low y, high z. The
    // quads above rely on this numbering to face outward.
    for (int i = 0; i < 8; ++i) oPoints.emplace_back(b[i & 1 ? 1 : 0], b[i & 2 ? 3 : 2], b[i & 4 ? 5 : 4]);
    for (const auto& f : q) {
      oTriangles.push_back({o + f[0], o + f[1], o + f[2]});
      oTriangles.push_back({o + f[0], o + f[2], o + f[3]});
    }
  }
}

double Volume(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles) {
  return ZelPQxPolyTopology::SignedVolume6(iPoints, iTriangles) / 6.0;
}

TEST(ZelPolyOrientation, TurnsEveryPieceOutward) {
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> boxes;
  TwoBoxes(points, boxes);
  std::vector<Triangle> inward = boxes, mixed = boxes;
  for (auto& t : inward) std::swap(t[1], t[2]);
  // Turning every third triangle leaves neighbours within a box disagreeing, so reversing whole
  // pieces cannot be enough.
  for (size_t t = 0; t < mixed.size(); t += 3) std::swap(mixed[t][1], mixed[t][2]);
  for (std::vector<Triangle> tris : {boxes, inward, mixed}) {
    ASSERT_TRUE(ZelOrientClosedSoupOutward(points, tris));
    EXPECT_NEAR(Volume(points, tris), 6.0 + 0.5, 1e-12);
    std::string why;
    EXPECT_EQ(ZelPQxPolyTopology::CheckClosedManifold(tris, static_cast<int>(points.size()), why), S_OK) << why;
    // Each piece alone encloses its own box.
    EXPECT_NEAR(Volume(points, std::vector<Triangle>(tris.begin(), tris.begin() + 12)), 6.0, 1e-12);
  }
  std::vector<Triangle> open(boxes.begin(), boxes.end() - 1);
  EXPECT_FALSE(ZelOrientClosedSoupOutward(points, open));
  // After the refusal, the last remaining triangle must still have its winding.
  EXPECT_EQ(open.back(), boxes[boxes.size() - 2]);
}

TEST(ZelPQxPolyTopology, ClosedManifoldCheckNamesTheFault) {
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> boxes;
  TwoBoxes(points, boxes);
  // The second box moved so that its corner 8 is the first box's corner 7: closed bars,
  // two fans at one point.
  std::vector<Triangle> pinched = boxes;
  // Only the index changes; the coordinates stay, which suffices because the check receives just
  // triangles and a point count.
  for (auto& t : pinched)
    for (int& v : t)
      if (v == 8) v = 7;
  std::vector<Triangle> flipped = boxes;
  std::swap(flipped[3][1], flipped[3][2]);
  std::vector<Triangle> tripled = boxes;
  // This repeats triangle 0, so its three bars each bound three triangles.
  tripled.push_back({0, 2, 3});
  struct Case {
    const char* name;
    std::vector<Triangle> triangles;
    HRESULT code;
    const char* why;
  };
  // The last two rows are also open, so they pin down which fault is reported first. Index 99 is
  // missing because there are 16 points.
  const Case cases[] = {
      {"Closed", boxes, S_OK, ""},
      {"Open", std::vector<Triangle>(boxes.begin() + 1, boxes.end()), E_FAIL, "open: a bar bounds one triangle"},
      {"Pinched", pinched, E_FAIL, "non-manifold point: several fans meet at one point"},
      {"Flipped", flipped, E_FAIL, "inconsistent orientation"},
      {"ThreeOnABar", tripled, E_FAIL, "non-manifold: a bar bounds more than two triangles"},
      {"Degenerate", {{0, 0, 1}}, E_FAIL, "degenerate triangle"},
      {"MissingPoint", {{0, 1, 99}}, E_INVALIDARG, "a triangle refers to a missing point"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ZelPQxPolyTopology::CheckClosedManifold(c.triangles, static_cast<int>(points.size()), why), c.code)
        << c.name;
    if (c.code != S_OK) {
      EXPECT_EQ(why, c.why) << c.name;
    }
  }
}

}  // namespace
