/*
 * Exercises the node-and-beam model by building small graphs, reading back their counts, radii and
 * order, and passing them through the O3P text form. The cube builder feeds both the basic checks
 * and the round trip. Bulk insertion is judged against inserting beams one at a time: both models
 * are turned into a string that also lists each node's neighbours, so a difference in order counts
 * as a failure. Node ids are assumed throughout to follow the order of insertion, starting at 0.
 */
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "LatticeNBModel.h"

namespace {

// The three bits of a node id are its x, y and z, so id 5 (binary 101) sits at (1, 0, 1). Each
// beam is twice as thick at its second end, which keeps the two radii distinguishable.
LatticeNBModel UnitCubeEdges(double iRadius) {
  LatticeNBModel m;
  for (int i = 0; i < 8; ++i) m.AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, iRadius);
  for (uint32_t a = 0; a < 8; ++a)
    for (uint32_t bit : {1u, 2u, 4u})
      if (!(a & bit)) m.AddBeam(a, a | bit, iRadius, iRadius * 2);
  return m;
}

TEST(LatticeNBModel, CubeEdgesCountsRadiiAndBox) {
  const LatticeNBModel m = UnitCubeEdges(0.1);
  EXPECT_EQ(m.NumNodes(), 8u);
  EXPECT_EQ(m.NumBeams(), 12u);
  EXPECT_DOUBLE_EQ(m.GetMinRadius(), 0.1);
  // Only the second beam ends reach 0.2, so the maximum has to take them into account.
  EXPECT_DOUBLE_EQ(m.GetMaxRadius(), 0.2);
  EXPECT_EQ(m.GetBoundingBox(), ZelMathBox(0, 1, 0, 1, 0, 1));
  // Every beam joins two nodes at distance 1, and node ids come in order.
  auto [b, end] = m.GetBeams();
  for (; b != end; ++b) {
    const auto& beam = m.GetBeam(*b);
    const auto &p = m.GetNodeFromId(beam.first), &q = m.GetNodeFromId(beam.second);
    // Corner coordinates are 0 or 1, so this sum counts the axes on which the ends differ; 1 means
    // a cube edge, not a diagonal.
    EXPECT_DOUBLE_EQ(std::abs(p.x - q.x) + std::abs(p.y - q.y) + std::abs(p.z - q.z), 1.0);
  }
  uint32_t expected = 0;
  auto [n, nEnd] = m.GetNodes();
  for (; n != nEnd; ++n) EXPECT_EQ(*n, expected++);
  LatticeNBModel bad;
  bad.AddNode(0, 0, 0, 1);
  // Beams from a node to itself, or to an id not yet added, are refused by return value.
  EXPECT_FALSE(bad.AddBeam(0, 0, 1, 1));
  EXPECT_FALSE(bad.AddBeam(0, 3, 1, 1));
  // Without radii the minimum stays at the largest double, so callers must check for an empty
  // model before using it.
  EXPECT_EQ(LatticeNBModel().GetMinRadius(), std::numeric_limits<double>::max());
}

TEST(LatticeNBModel, O3PRoundTripsExactly) {
  LatticeNBModel m = UnitCubeEdges(0.1 / 3.0);
  // Neither 1/7 nor 0.1/3 has a finite decimal form, so exact equality after reading needs 17
  // significant digits in the text.
  m.GetNodeFromId(5).x = 1.0 / 7.0;
  std::stringstream text;
  lattice::StreamO3P(text, m);
  LatticeNBModel back;
  ASSERT_TRUE(lattice::ReadO3P(text, back));
  ASSERT_EQ(back.NumNodes(), m.NumNodes());
  ASSERT_EQ(back.NumBeams(), m.NumBeams());
  EXPECT_EQ(back.GetNodeFromId(5).x, 1.0 / 7.0);
  EXPECT_EQ(back.GetMinRadius(), m.GetMinRadius());
}

TEST(LatticeNBModel, MalformedO3PIsRefused) {
  const char* texts[] = {
      "", "o3p 2\nnodes 0\nbeams 0\n", "o3p 1\nnodes 2\n0 0 0 0 1\n",              // truncated
      "o3p 1\nnodes 1\n0 0 0 0 1\nbeams 1\n0 0 5 1 1\n",                           // beam to a missing node
      "o3p 1\nnodes 99999999999\n", "o3p 1\nnodes 1\n0 nan 0 0 1\nbeams 0\n",     // huge count, non-finite
  };
  for (const char* t : texts) {
    std::stringstream s(t);
    LatticeNBModel m;
    EXPECT_FALSE(lattice::ReadO3P(s, m)) << t;
    // The model stays empty even when the fault comes late: the text with the bad beam has a valid
    // node before it, and that node must not remain.
    EXPECT_EQ(m.NumNodes(), 0u);
  }
}

// The text of a lattice and, node by node, the far ends of its beams in their order.
std::string Layout(const LatticeNBModel& iModel) {
  std::stringstream text;
  lattice::StreamO3P(text, iModel);
  const auto& g = iModel.GetGraph();
  for (auto [v, vEnd] = boost::vertices(g); v != vEnd; ++v) {
    text << *v << ":";
    // Neighbour order depends on how the graph was filled and affects any walk over it, so it is
    // compared as well as the beams themselves.
    for (auto [e, eEnd] = boost::out_edges(*v, g); e != eEnd; ++e) text << " " << boost::target(*e, g);
    text << "\n";
  }
  return text.str();
}

TEST(LatticeNBModel, BeamsAddedAtOnceMatchOneByOne) {
  // Repeated beams both ways, a beam to a missing node and one from a node to itself.
  const std::vector<LatticeNBModel::BeamType> beams = {{0, 1, 0.1, 0.2}, {1, 0, 0.3, 0.4}, {2, 3, 0.5, 0.6},
                                                       {0, 9, 1, 1},     {2, 2, 1, 1},     {3, 0, 0.7, 0.8},
                                                       {1, 2, 0.9, 1.0}, {0, 1, 1.1, 1.2}};
  // The first pass fills empty neighbour lists, the second extends lists already in use.
  for (bool withBeams : {false, true}) {
    LatticeNBModel one, all, uniform, uniformOne;
    for (LatticeNBModel* m : {&one, &all, &uniform, &uniformOne}) {
      m->ReserveNodes(4);
      for (int i = 0; i < 4; ++i) m->AddNode(i, 0, 0, 0.1);
      if (withBeams) m->AddBeam(3, 1, 2, 2);  // lists that already hold a beam grow from there
    }
    std::vector<std::pair<uint32_t, uint32_t>> ends;
    size_t accepted = 0;
    for (const auto& b : beams) {
      accepted += one.AddBeam(b.first, b.second, b.firstRadius, b.secondRadius);
      uniformOne.AddBeam(b.first, b.second, 0.25, 0.5);
      // The two bad pairs go in as well, so the bulk call has to skip them itself.
      ends.emplace_back(b.first, b.second);
    }
    // Of eight beams only 0-9 and 2-2 are turned away; repeats count as beams of their own, in
    // either direction.
    EXPECT_EQ(accepted, 6u);
    EXPECT_EQ(all.AddBeams(beams), accepted);
    EXPECT_EQ(uniform.AddBeams(ends, 0.25, 0.5), accepted);
    EXPECT_EQ(Layout(all), Layout(one));
    EXPECT_EQ(Layout(uniform), Layout(uniformOne));
  }
}

}  // namespace
