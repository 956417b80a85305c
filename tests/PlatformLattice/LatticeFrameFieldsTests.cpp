// Frame fields and the bar graphs grown along them, against grids computed here.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include "LatticeCallLog.h"
#include "LatticeFrameFields.h"
#include "LatticeNBModel.h"
#include "ZelMathStream.h"
#include "ZelMathTransformation.h"

using lattice::poly::LatticeFrameFields;

namespace {

// With 4 cells per axis this cube has a grid step of 2.5.
const ZelMathBox kBox(0, 10, 0, 10, 0, 10);

// Grown as the conformal operator grows it: initial graph, preconditioning, optimisation.
int Grow(LatticeFrameFields& ioField, double iCutOff, int iJacobi, LatticeNBModel& oLattice) {
  // The starting graph is only an input to the last step; on an early return the caller's lattice
  // has not been touched.
  LatticeNBModel initial;
  int rc = lattice::poly::GenerateInitialBarGraph(ioField.GetBox(), ioField.GetNx(), ioField.GetNy(), ioField.GetNz(),
                                                  1.0, initial, 0, 2.0);
  if (rc < 0) return rc;
  // Works on the field in place and must come before the optimisation, which reads the cleaned
  // frames and densities.
  rc = lattice::poly::LatticeFrameFieldsPreConditioner(ioField, 0, 0.55, 1.0);
  if (rc < 0) return rc;
  return lattice::poly::FieldOrientedBarGraphOptimization(ioField, initial, 0, iJacobi, iCutOff, 0.5, oLattice);
}

// Counter-clockwise about Z in column form: column 0 is the image of the X axis, about (0.866,
// 0.5, 0) for 30 degrees. Callers transpose it where directions are wanted as rows.
ZelMathMatrix3x3 RotationZ(double iDegrees) {
  const double a = iDegrees * 3.14159265358979323846 / 180;
  ZelMathMatrix3x3 m = ZelMathMatrix3x3::Identity();
  m(0, 0) = std::cos(a);
  m(0, 1) = -std::sin(a);
  m(1, 0) = std::sin(a);
  m(1, 1) = std::cos(a);
  return m;
}

ZelMathPoint NodeAt(const LatticeNBModel& iModel, uint32_t iId) {
  const auto& n = iModel.GetNodeFromId(iId);
  return {n.x, n.y, n.z};
}

}  // namespace

TEST(LatticeFrameFields, InitialBarGraphHasNodesAtCellCornersAndBeamsAlongEdges) {
  LatticeNBModel model;
  // Unequal cell counts give steps of 2.5, 5 and 10, so mixed-up axes cannot pass.
  ASSERT_EQ(lattice::poly::GenerateInitialBarGraph(kBox, 4, 2, 1, 0.5, model, 0, 2.0), 0);
  EXPECT_EQ(model.NumNodes(), 5u * 3u * 2u);
  // Along an axis there is one beam per cell for every corner position of the other two axes: 24 +
  // 20 + 15 = 59.
  EXPECT_EQ(model.NumBeams(), 4u * 3u * 2u + 5u * 2u * 2u + 5u * 3u * 1u);
  EXPECT_EQ(NodeAt(model, 0), ZelMathPoint(0, 0, 0));
  // Ids run fastest along x, then y, then z: id = i + 5j + 15k, so the far corner is 4 + 10 + 15 =
  // 29.
  EXPECT_EQ(NodeAt(model, 29), ZelMathPoint(10, 10, 10));
  // The node radius is the given 0.5 times the factor 2.0.
  EXPECT_EQ(model.GetNodeFromId(0).radius, 1.0);
  for (auto [it, end] = model.GetBeams(); it != end; ++it) {
    const auto& b = model.GetBeam(*it);
    // The id difference tells the direction: 1 is along x, 5 along y and 15 along z. This relies
    // on beams storing their lower id first.
    EXPECT_NEAR(NodeAt(model, b.first).DistanceTo(NodeAt(model, b.second)), b.first + 1 == b.second ? 2.5 : (b.second - b.first == 5 ? 5.0 : 10.0), 1e-12);
  }
  // Values the library does not know.
  for (auto [connectivity, factor] : {std::pair{1, 2.0}, std::pair{0, 0.5}, std::pair{0, std::nan("")}})
    EXPECT_LT(lattice::poly::GenerateInitialBarGraph(kBox, 4, 4, 4, 0.5, model, connectivity, factor), 0);
  // An axis without cells is refused, not turned into a flat graph.
  EXPECT_LT(lattice::poly::GenerateInitialBarGraph(kBox, 0, 4, 4, 0.5, model, 0, 2.0), 0);
}

TEST(LatticeFrameFields, IdentityFramesGiveTheInitialGridBack) {
  // Nothing is set on the field, so the test also relies on its starting values: identity frames,
  // and full density for the radius check at the end.
  LatticeFrameFields field(kBox, 4, 4, 4);
  LatticeNBModel lattice;
  ASSERT_EQ(Grow(field, 0.5, 1000, lattice), 0);
  // Has to be an ASSERT, because the loop below looks up ids 0 to 124.
  ASSERT_EQ(lattice.NumNodes(), 125u);
  EXPECT_EQ(lattice.NumBeams(), 300u);
  for (uint32_t id = 0; id < 125; ++id) {
    // Undoes the id numbering: id 37 gives i = 2, j = 7 % 5 = 2, k = 1, so (5, 5, 2.5).
    const ZelMathPoint expected(2.5 * (id % 5), 2.5 * (id / 5 % 5), 2.5 * (id / 25));
    EXPECT_LE(NodeAt(lattice, id).DistanceTo(expected), 1e-9);
  }
  // Radius: half radius x (1 + density).
  for (auto [it, end] = lattice.GetBeams(); it != end; ++it) EXPECT_DOUBLE_EQ(lattice.GetBeam(*it).firstRadius, 1.0);
}

TEST(LatticeFrameFields, TurnedFramesTurnTheGridAboutTheBoxCentre) {
  LatticeFrameFields field(kBox, 4, 4, 4);
  // Rows are the lattice directions: the X direction turned by 30 degrees is row 0.
  for (size_t c = 0; c < field.CellCount(); ++c) field.SetFrame(c, RotationZ(30).Transposed());
  LatticeNBModel lattice;
  ASSERT_EQ(Grow(field, 0.5, 1000, lattice), 0);
  ASSERT_EQ(lattice.NumNodes(), 125u);
  const ZelMathTransformation turn(RotationZ(30), ZelMathVector());
  const ZelMathPoint centre(5, 5, 5);
  double worst = 0;
  for (uint32_t id = 0; id < 125; ++id) {
    const ZelMathPoint grid(2.5 * (id % 5), 2.5 * (id / 5 % 5), 2.5 * (id / 25));
    // The transformation turns about the origin, so the centre is taken off first and added back.
    // Node 0 has offset (-5, -5, -5) and lands at about (3.17, -1.83, 0), outside the box: turned
    // nodes are not clipped to it.
    const ZelMathPoint expected = centre + turn * (grid - centre);
    worst = std::max(worst, NodeAt(lattice, id).DistanceTo(expected));
  }
  // Looser than in the identity test because the start is the unturned grid, and the sweeps have
  // to converge to the turned one.
  EXPECT_LE(worst, 1e-6);
}

TEST(LatticeFrameFields, HalvesOfDensityKeepTheBeamsOfTheDenseHalf) {
  LatticeFrameFields field(kBox, 4, 4, 4);
  // Cells 0 and 1 along x, which cover x below 5, are empty; cells 2 and 3 are full.
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) field.SetDensity(field.CellIndex(i, j, k), i < 2 ? 0.0 : 1.0);
  LatticeNBModel lattice;
  ASSERT_EQ(Grow(field, 0.5, 100, lattice), 0);
  // The planes x = 5, 7.5 and 10 survive with 25 nodes each. The plane at 5 borders both halves
  // and is kept.
  EXPECT_EQ(lattice.NumNodes(), 75u);
  // Two gaps of 25 beams along x make 50, and each of the 3 planes holds 20 along y and 20 along
  // z, which adds 120.
  EXPECT_EQ(lattice.NumBeams(), 170u);
  for (auto [it, end] = lattice.GetBeams(); it != end; ++it) {
    const auto& b = lattice.GetBeam(*it);
    EXPECT_GE(NodeAt(lattice, b.first).x, 5 - 1e-9);
    EXPECT_GE(NodeAt(lattice, b.second).x, 5 - 1e-9);
  }
}

TEST(LatticeFrameFields, PreconditionerOrthonormalisesSmoothsAndClamps) {
  LatticeFrameFields field(kBox, 2, 1, 1);
  // Three times a rotation keeps its directions but not unit length. Since the other cell holds
  // the same rotation, smoothing between them must not change it, and both should end as exactly
  // this turn.
  ZelMathMatrix3x3 scaled = RotationZ(10);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) scaled(r, c) *= 3.0;
  field.SetFrame(0, scaled);
  field.SetFrame(1, RotationZ(10));
  field.SetDensity(0, 4.0);
  field.SetDensity(1, -1.0);
  ASSERT_EQ(lattice::poly::LatticeFrameFieldsPreConditioner(field, 0, 0.55, 1.0), 0);
  for (size_t c = 0; c < 2; ++c) {
    const ZelMathMatrix3x3& f = field.GetFrame(c);
    const ZelMathMatrix3x3 r = RotationZ(10);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(f(i, j), r(i, j), 1e-12);
  }
  // The densities 4 and -1 are clamped to 1 and 0. Exact values also show that neighbouring
  // densities are not blended as frames are.
  EXPECT_EQ(field.GetDensity(0), 1.0);
  EXPECT_EQ(field.GetDensity(1), 0.0);
  // A frame without full rank, and fixed values it does not know.
  field.SetFrame(1, ZelMathMatrix3x3());
  EXPECT_LT(lattice::poly::LatticeFrameFieldsPreConditioner(field, 0, 0.55, 1.0), 0);
  // A valid frame is put back first, so that the refusals below can come only from the one changed
  // argument.
  field.SetFrame(1, RotationZ(10));
  EXPECT_LT(lattice::poly::LatticeFrameFieldsPreConditioner(field, 2, 0.55, 1.0), 0);
  EXPECT_LT(lattice::poly::LatticeFrameFieldsPreConditioner(field, 0, 1.5, 1.0), 0);
  EXPECT_LT(lattice::poly::LatticeFrameFieldsPreConditioner(field, 0, 0.55, 0.0), 0);
}

TEST(LatticeFrameFields, RescaleMapsTheDensityRangeAndAConstantToTheTop) {
  LatticeFrameFields field(kBox, 3, 1, 1);
  field.SetDensity(0, 2.0);
  field.SetDensity(1, 3.0);
  field.SetDensity(2, 6.0);
  ASSERT_EQ(lattice::poly::LatticeFrameFieldsRescaleDensityOverRange(field, 0.0, 1.0), 0);
  // The range 2 to 6 maps linearly onto 0 to 1, so 3 becomes (3 - 2) / 4 = 0.25.
  EXPECT_DOUBLE_EQ(field.GetDensity(0), 0.0);
  EXPECT_DOUBLE_EQ(field.GetDensity(1), 0.25);
  EXPECT_DOUBLE_EQ(field.GetDensity(2), 1.0);
  LatticeFrameFields constant(kBox, 2, 2, 2);
  // Equal densities leave a range of width zero, which the linear formula cannot divide by; the
  // top value is expected instead.
  for (size_t c = 0; c < constant.CellCount(); ++c) constant.SetDensity(c, 0.3);
  ASSERT_EQ(lattice::poly::LatticeFrameFieldsRescaleDensityOverRange(constant, 0.0, 1.0), 0);
  EXPECT_EQ(constant.GetDensity(5), 1.0);
  // A target range with its ends reversed is an error, even for a constant field.
  EXPECT_LT(lattice::poly::LatticeFrameFieldsRescaleDensityOverRange(constant, 1.0, 0.0), 0);
}

TEST(LatticeFrameFields, StreamRoundTripsAndRefusesCountsThatDoNotMatchTheData) {
  // Unequal counts and an off-origin box with different sides make swapped axes or corners
  // visible, and the per-cell values below do the same for cell order.
  LatticeFrameFields field(ZelMathBox(-1, 2, 0, 3, 1, 5), 3, 2, 1);
  for (size_t c = 0; c < field.CellCount(); ++c) {
    field.SetFrame(c, RotationZ(7.0 * static_cast<double>(c)));
    field.SetDensity(c, 0.1 * static_cast<double>(c));
  }
  ZelMathStream out;
  ASSERT_EQ(LatticeFrameFields::Stream(out, field), 0);
  ZelMathStream in(out.GetBytes());
  LatticeFrameFields* read = nullptr;
  ASSERT_EQ(LatticeFrameFields::Unstream(in, read), 0);
  ASSERT_TRUE(read);
  // The raw pointer from Unstream belongs to the caller; it is wrapped before any check that could
  // end the test.
  std::unique_ptr<LatticeFrameFields> owned(read);
  EXPECT_EQ(read->GetNx(), 3);
  EXPECT_EQ(read->GetNy(), 2);
  EXPECT_EQ(read->GetNz(), 1);
  EXPECT_EQ(read->GetBox(), field.GetBox());
  for (size_t c = 0; c < field.CellCount(); ++c) {
    // Compared without tolerance: the record has to keep every bit of a double.
    EXPECT_EQ(read->GetDensity(c), field.GetDensity(c));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(read->GetFrame(c)(i, j), field.GetFrame(c)(i, j));
  }

  // Counts that ask for more cells than the data hold, or than the record could hold.
  for (const std::vector<int32_t>& counts : {std::vector<int32_t>{3, 2, 2}, std::vector<int32_t>{1000, 1000, 10},
                                             std::vector<int32_t>{-3, 2, 1}, std::vector<int32_t>{3, 2}}) {
    ZelMathStream bad;
    bad.WriteIntArray("FrameFieldCounts", counts);
    bad.WriteDoubleArray("FrameFieldBox", {0, 0, 0, 1, 1, 1});
    // Six cells of 9 frame entries make 54, and 6 densities follow, which would fit counts of 3 x
    // 2 x 1. The counts tried ask for 12 cells, for ten million, for a negative number, or lack
    // one axis.
    bad.WriteDoubleArray("FrameFieldFrames", std::vector<double>(54, 0.0));
    bad.WriteDoubleArray("FrameFieldDensities", std::vector<double>(6, 1.0));
    ZelMathStream badIn(bad.GetBytes());
    LatticeFrameFields* none = nullptr;
    EXPECT_LT(LatticeFrameFields::Unstream(badIn, none), 0);
    // A refused record must leave the pointer null, so the caller has nothing to free.
    EXPECT_EQ(none, nullptr);
  }
  // A record cut short.
  std::vector<uint8_t> bytes = out.GetBytes();
  // Half of a valid record, so reading starts well and then runs out of data.
  bytes.resize(bytes.size() / 2);
  ZelMathStream cut(bytes);
  LatticeFrameFields* none = nullptr;
  EXPECT_LT(LatticeFrameFields::Unstream(cut, none), 0);
  EXPECT_EQ(none, nullptr);
}
