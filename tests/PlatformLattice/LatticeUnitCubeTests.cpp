/*
 * Checks two operations on a lattice model: scaling a pattern so that its extent on each axis
 * becomes [0, 1], and carrying a model through a math stream and back. The stream test writes a
 * full record and then an empty one, and reads them in that order into a single object. In both
 * operations a failure shows as a negative status and leaves the caller without a model.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "LatticeNBModel.h"
#include "LatticeUnitCube.h"
#include "ZelMathStream.h"
#include "ZelQxBarGraph.h"

namespace {

TEST(ScaleLatticeToUnitCube, MapsEachAxisOntoTheUnitInterval) {
  LatticeNBModel pattern;
  pattern.AddNode(-1, 2, 10, 0.3);
  pattern.AddNode(3, 4, 10, 0.4);
  pattern.AddNode(1, 3, 10, 0.5);
  pattern.AddBeam(0, 1, 0.3, 0.4);
  // This beam's radii differ from those of its nodes, so the maximum of 0.8 expected below can
  // come from the beam alone.
  pattern.AddBeam(1, 2, 0.7, 0.8);
  LatticeNBModel* out = nullptr;
  ASSERT_EQ(lattice::ScaleLatticeToUnitCube(pattern, out), S_OK);
  std::unique_ptr<LatticeNBModel> owned(out);
  ASSERT_EQ(out->NumNodes(), 3u);
  ASSERT_EQ(out->NumBeams(), 2u);
  // x over [-1, 3], y over [2, 4]; z is flat and goes to the middle.
  const double expected[3][3] = {{0, 0, 0.5}, {1, 1, 0.5}, {0.5, 0.5, 0.5}};
  for (uint32_t i = 0; i < 3; ++i) {
    const auto& n = out->GetNodeFromId(i);
    EXPECT_DOUBLE_EQ(n.x, expected[i][0]);
    EXPECT_DOUBLE_EQ(n.y, expected[i][1]);
    EXPECT_DOUBLE_EQ(n.z, expected[i][2]);
    // Radii are not scaled with the positions, although x shrinks by 4 and y by 2.
    EXPECT_EQ(n.radius, pattern.GetNodeFromId(i).radius);
  }
  EXPECT_DOUBLE_EQ(out->GetMinRadius(), 0.3);
  EXPECT_DOUBLE_EQ(out->GetMaxRadius(), 0.8);
}

TEST(ScaleLatticeToUnitCube, RefusesEmptyAndNonFinitePatterns) {
  // A non-null start value, so the null check after the failed call proves that the pointer was
  // written.
  LatticeNBModel* out = reinterpret_cast<LatticeNBModel*>(1);
  EXPECT_LT(lattice::ScaleLatticeToUnitCube(LatticeNBModel(), out), 0);
  EXPECT_EQ(out, nullptr);
  LatticeNBModel bad;
  bad.AddNode(0, 0, 0, 1);
  bad.AddNode(NAN, 1, 1, 1);
  EXPECT_LT(lattice::ScaleLatticeToUnitCube(bad, out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ZelQxBarGraph, UnStreamReadsWhatStreamWroteAndAnEmptyRecordGivesNoModel) {
  auto model = std::make_shared<LatticeNBModel>();
  model->AddNode(0, 0, 0, 0.25);
  model->AddNode(1.0 / 3.0, 2, 3, 0.5);
  model->AddBeam(0, 1, 0.25, 0.5);
  ZelMathStream out;
  auto* written = new ZelQxBarGraph(model);
  ASSERT_EQ(written->Stream(out), S_OK);
  written->Release();
  auto* empty = new ZelQxBarGraph(std::shared_ptr<LatticeNBModel>());
  ASSERT_EQ(empty->Stream(out), S_OK);
  empty->Release();

  ZelMathStream in(out.GetBytes());
  auto* read = new ZelQxBarGraph(ImplicitResourceOwnershipResource);
  ASSERT_EQ(read->UnStream(in), S_OK);
  ASSERT_TRUE(read->GetLatticeNBModel());
  const LatticeNBModel& back = *read->GetLatticeNBModel();
  EXPECT_EQ(back.NumNodes(), 2u);
  EXPECT_EQ(back.NumBeams(), 1u);
  // Compared exactly: 1/3 has no finite binary form, so a value shortened on its way through the
  // stream would differ.
  EXPECT_EQ(back.GetNodeFromId(1).x, 1.0 / 3.0);
  // The second record is the empty one. Reading it succeeds and must also drop the model left from
  // the first read.
  EXPECT_EQ(read->UnStream(in), S_OK);
  EXPECT_FALSE(read->GetLatticeNBModel());
  // Past the end of the record: a failure, and no model.
  EXPECT_LT(read->UnStream(in), 0);
  EXPECT_FALSE(read->GetLatticeNBModel());
  read->Release();
}

}  // namespace
