/*
 * Checks the way from a solid body to a lattice: two opposite four-sided faces give a model of
 * wire sections, a pattern scaled to the unit cube is repeated in the cells between those
 * sections, and the result is cut to the body or tested for the faces it touches. Expected values
 * come from counting grid nodes and bars, from plain geometry or from a slow reference
 * computation. The sections live as wire bodies in the same factory as the solid, so body counts
 * show whether a call left anything behind. Lattices come back as raw pointers that the tests take
 * over and delete.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <fstream>
#include "ConformalLatticeCleaning.h"
#include "GCTestBodies.h"
#include "GeneralizedCylinder.h"
#include "LatticeExport.h"
#include "LatticeNBModel.h"
#include "LatticeUnitCube.h"
#include "ZelBodyArchive.h"
#include "ZelNoxStream.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"

namespace {

using namespace lattice::qx;

// Bits 0, 1 and 2 of a node's index are its x, y and z, so node 5 (binary 101) sits at (1, 0, 1).
// The beam loop and the unit cell both build on this numbering.
LatticeNBModel CubicPattern() {
  LatticeNBModel m;
  for (int i = 0; i < 8; ++i) m.AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.1);
  // A beam goes from a corner to the one with one more bit set, so each of the 12 cube edges
  // appears once: corner 0 starts three beams, corner 7 none.
  for (uint32_t a = 0; a < 8; ++a)
    for (uint32_t bit : {1u, 2u, 4u})
      if (!(a & bit)) m.AddBeam(a, a | bit, 0.1, 0.1);
  return m;
}

// Eight corners joined to the centre, with no bars between corners. Neighbouring cells share their
// corners but not their centres, so 4 x 4 x 4 cells have 125 + 64 nodes and 8 * 64 beams.
LatticeNBModel BccPattern() {
  LatticeNBModel m;
  for (int i = 0; i < 8; ++i) m.AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.1);
  const uint32_t c = m.AddNode(0.5, 0.5, 0.5, 0.1);
  for (uint32_t a = 0; a < 8; ++a) m.AddBeam(a, c, 0.1, 0.1);
  return m;
}

// Counts of a k1 x k2 x k3 cubic lattice.
size_t CubicNodes(int a, int b, int c) { return static_cast<size_t>((a + 1) * (b + 1) * (c + 1)); }
// For each direction, the bars in a row times the number of parallel rows. For 5 x 3 x 3 cells
// this is 5 * 16 + 3 * 24 + 3 * 24 = 224.
size_t CubicBeams(int a, int b, int c) {
  return static_cast<size_t>(a * (b + 1) * (c + 1) + b * (a + 1) * (c + 1) + c * (a + 1) * (b + 1));
}

double BeamLength(const LatticeNBModel& m, const LatticeNBModel::BeamType& b) {
  const auto &p = m.GetNodeFromId(b.first), &q = m.GetNodeFromId(b.second);
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

// Holds the factory and the two steps that nearly every test starts with: sections from a body,
// then a lattice from sections. The test framework builds a new fixture for each test, so body
// counts start from zero.
class GeneralizedCylinder : public ::testing::Test {
 protected:
  // The hooks are set through free functions and not through the fixture, so a setting left on
  // would reach the tests that run later.
  void TearDown() override {
    SetFailingInterpolationMethodForTest(-1);
    SetClashAnswersEmptyForTest(false);
  }
  // The cylinder of a body between its bottom and top faces, start edges at low y.
  HRESULT Cylinder(ZelBody& iBody, int iCount, GCModel& oModel, bool iEdges = true) {
    // The body has to stand on z = 0, because the bottom face is looked up there, while the top
    // face is found at the upper end of the bounding box.
    ZelFace* bottom = gctest::FacesAtZ(iBody, 0).front();
    ZelFace* top = gctest::FacesAtZ(iBody, iBody.GetBoundingBox().High().z).front();
    int count = iCount;
    // The start edge at low y runs along x, which makes x the first direction of the cylinder and
    // y the second. With iEdges false all four edges are null and the call has to choose the
    // directions itself.
    return CreateGeneralyzedCylinderBetweenSurfaces(
        &factory, nullptr, bottom, iEdges ? gctest::EdgeAtY(bottom, false) : nullptr,
        iEdges ? gctest::EdgeAtY(bottom, true) : nullptr, top, iEdges ? gctest::EdgeAtY(top, false) : nullptr,
        iEdges ? gctest::EdgeAtY(top, true) : nullptr, count, oModel);
  }
  // Scales the pattern to the unit cube, then fills k1 x k2 x k3 cells with it. The radius 0.2
  // passed here differs from the 0.1 of the patterns, so a test can see which of the two ends up
  // in the lattice.
  std::unique_ptr<LatticeNBModel> Generate(const LatticeNBModel& iPattern, int k1, int k2, int k3,
                                           const GCModel& iModel, GCInterpolationMethod iMethod = GCInterpolationLINEAR,
                                           GCEnvelopeConfig iEnvelope = {}) {
    LatticeNBModel* unit = nullptr;
    EXPECT_EQ(lattice::ScaleLatticeToUnitCube(iPattern, unit), S_OK);
    // Ownership is taken at once, so the scaled pattern is freed on return, whatever the lattice
    // call gives back.
    std::unique_ptr<LatticeNBModel> ownedUnit(unit);
    LatticeNBModel* out = nullptr;
    EXPECT_EQ(CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
                  *unit, k1, k2, k3, &factory, nullptr, iModel, out, 0.2, iEnvelope, iMethod),
              S_OK);
    return std::unique_ptr<LatticeNBModel>(out);
  }
  ZelGeoFactory factory;
};

TEST_F(GeneralizedCylinder, CubeGivesTheGridOfItsCells) {
  ZelBody* body = gctest::MakeBody(factory, {});
  GCModel model;
  ASSERT_EQ(Cylinder(*body, 4, model), S_OK);
  EXPECT_EQ(model.size(), 5u);
  EXPECT_EQ(factory.GetBodyCount(), 6);  // the body and one wire body per section
  double d1 = 0, d2 = 0, d3 = 0;
  ASSERT_EQ(GetGeneralyzedCylinderDimensions(&factory, nullptr, model, d1, d2, d3), S_OK);
  EXPECT_NEAR(d1, 10, 1e-12);
  EXPECT_NEAR(d2, 10, 1e-12);
  EXPECT_NEAR(d3, 10, 1e-12);
  // The sections of a cube lie on straight lines, so the spline and the linear interpolation must
  // place the nodes alike.
  for (GCInterpolationMethod method : {GCInterpolationNURBS, GCInterpolationLINEAR}) {
    auto lattice = Generate(CubicPattern(), 4, 4, 4, model, method);
    ASSERT_TRUE(lattice);
    EXPECT_EQ(lattice->NumNodes(), 125u);
    EXPECT_EQ(lattice->NumBeams(), 300u);
    // Nodes are entered by their rounded grid indices. 125 different entries for 125 nodes show
    // that every grid point is taken exactly once, so nodes on the walls between cells are shared
    // and not doubled.
    std::set<std::tuple<long, long, long>> grid;
    for (auto [it, end] = lattice->GetNodes(); it != end; ++it) {
      const auto& n = lattice->GetNodeFromId(static_cast<uint32_t>(*it));
      const double i = n.x / 2.5, j = n.y / 2.5, k = n.z / 2.5;
      EXPECT_NEAR(i, std::round(i), 1e-9);
      EXPECT_NEAR(j, std::round(j), 1e-9);
      EXPECT_NEAR(k, std::round(k), 1e-9);
      EXPECT_EQ(n.radius, 0.2);
      grid.emplace(std::lround(i), std::lround(j), std::lround(k));
    }
    EXPECT_EQ(grid.size(), 125u);
    for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
      const auto& b = lattice->GetBeam(*it);
      EXPECT_NEAR(BeamLength(*lattice, b), 2.5, 1e-9);
      EXPECT_EQ(b.firstRadius, 0.2);
      EXPECT_EQ(b.secondRadius, 0.2);
    }
  }
  // Removing the wires has to take the five section bodies out of the factory and empty the model,
  // which leaves the solid as the one body.
  RemoveGeneralizedCylinderWires(&factory, model);
  EXPECT_TRUE(model.empty());
  EXPECT_EQ(factory.GetBodyCount(), 1);
}

TEST_F(GeneralizedCylinder, CountsOfBoxesAndPatterns) {
  struct Case {
    gctest::Shape shape;
    int k[3];
    bool bcc;
    size_t nodes, beams;
    // The common length of all beams, or a negative value to skip the check: the 10 x 6 x 4 box
    // has cells of 2 x 2 x 4/3, so its beams differ in length.
    double length;
  };
  // In the last row a beam runs from a cell's corner to its centre, half the diagonal of a cube of
  // side 2.5, about 2.165.
  const Case cases[] = {
      {{}, {3, 3, 3}, false, 64, 144, 10.0 / 3},
      {{10, 6, 4}, {5, 3, 3}, false, 96, 224, -1},
      {{}, {4, 4, 4}, true, 189, 512, 2.5 * std::sqrt(3.0) / 2},
  };
  for (const Case& c : cases) {
    ZelGeoFactory f;
    ZelBody* body = gctest::MakeBody(f, c.shape);
    ZelFace* bottom = gctest::FacesAtZ(*body, 0).front();
    ZelFace* top = gctest::FacesAtZ(*body, c.shape.z).front();
    GCModel model;
    int count = 4;
    // Here the start edges are given and the end edges left null, a mix that must lead to the same
    // directions as naming all four.
    ASSERT_EQ(CreateGeneralyzedCylinderBetweenSurfaces(&f, nullptr, bottom, gctest::EdgeAtY(bottom, false), nullptr, top,
                                                       gctest::EdgeAtY(top, false), nullptr, count, model),
              S_OK);
    double d[3] = {};
    GetGeneralyzedCylinderDimensions(&f, nullptr, model, d[0], d[1], d[2]);
    EXPECT_NEAR(d[0], c.shape.x, 1e-12);
    EXPECT_NEAR(d[1], c.shape.y, 1e-12);
    EXPECT_NEAR(d[2], c.shape.z, 1e-12);
    auto lattice = Generate(c.bcc ? BccPattern() : CubicPattern(), c.k[0], c.k[1], c.k[2], model);
    ASSERT_TRUE(lattice);
    EXPECT_EQ(lattice->NumNodes(), c.nodes);
    EXPECT_EQ(lattice->NumBeams(), c.beams);
    // Ties the numbers written in the table to the counting formulas. The centred pattern is left
    // out, since the formulas know nothing of its centre nodes and diagonal bars.
    if (!c.bcc) {
      EXPECT_EQ(c.nodes, CubicNodes(c.k[0], c.k[1], c.k[2]));
      EXPECT_EQ(c.beams, CubicBeams(c.k[0], c.k[1], c.k[2]));
    }
    if (c.length > 0) {
      for (auto [it, end] = lattice->GetBeams(); it != end; ++it)
        EXPECT_NEAR(BeamLength(*lattice, lattice->GetBeam(*it)), c.length, 1e-9);
    }
  }
}

// The base is 10 x 10 at z = 0 and the top 6 x 6 at z = 10, centred above it, so every side leans
// inwards by 2.
TEST_F(GeneralizedCylinder, FrustumFollowsItsSlantedSides) {
  ZelBody* body = gctest::MakeBody(factory, {10, 10, 10, 6, 6});
  GCModel model;
  ASSERT_EQ(Cylinder(*body, 4, model), S_OK);
  double d[3] = {};
  GetGeneralyzedCylinderDimensions(&factory, nullptr, model, d[0], d[1], d[2]);
  EXPECT_NEAR(d[0], 10, 1e-12);
  // The third dimension follows the slanted corner line, not the height: the corner moves by (2,
  // 2, 10), and 4 + 4 + 100 = 108.
  EXPECT_NEAR(d[2], std::sqrt(108.0), 1e-12);
  auto linear = Generate(CubicPattern(), 4, 4, 4, model, GCInterpolationLINEAR);
  auto cubic = Generate(CubicPattern(), 4, 4, 4, model, GCInterpolationNURBS);
  ASSERT_TRUE(linear && cubic);
  EXPECT_EQ(linear->NumNodes(), 125u);
  EXPECT_EQ(linear->NumBeams(), 300u);
  // The length by the map: at height z the section is a square of side 10 - 0.4 z.
  double expected = 0.0;
  // Each level has 2 directions of 5 rows with 4 beams, each a quarter of the side long. The sides
  // 10, 9, 8, 7 and 6 add up to 400 in total.
  for (int k = 0; k <= 4; ++k) expected += 2 * 5 * 4 * (10 - 0.4 * 2.5 * k) / 4;  // u and v rows
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      // A line from bottom to top is straight, so its four beams add up to its full length:
      // sqrt(108) at a corner, 10 in the middle. The offsets enter squared, so their sign has no
      // effect.
      const double dx = -2 + 4.0 * i / 4, dy = -2 + 4.0 * j / 4;  // top minus bottom offset
      expected += std::sqrt(dx * dx + dy * dy + 100);
    }
  double total = 0.0;
  for (auto [it, end] = linear->GetBeams(); it != end; ++it) total += BeamLength(*linear, linear->GetBeam(*it));
  EXPECT_NEAR(total, expected, 1e-9);
  EXPECT_NEAR(total, 654.93, 0.01);
  size_t top = 0;
  // Nodes are compared id by id, so this also requires both methods to number them in the same
  // order.
  for (uint32_t i = 0; i < linear->NumNodes(); ++i) {
    const auto &a = linear->GetNodeFromId(i), &b = cubic->GetNodeFromId(i);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
    if (std::fabs(a.z - 10) < 1e-12) {
      ++top;
      // Top nodes lie at 2, 3.5, 5, 6.5 and 8. The small amount added before fmod keeps a value
      // just below a multiple of 1.5 from leaving a remainder near 1.5 instead of near 0.
      EXPECT_NEAR(std::fmod(a.x - 2 + 1e-12, 1.5), 0.0, 1e-9);
      EXPECT_NEAR(std::fmod(a.y - 2 + 1e-12, 1.5), 0.0, 1e-9);
    }
  }
  EXPECT_EQ(top, 25u);
}

TEST_F(GeneralizedCylinder, NullGuideEdgesFaceTheSupport) {
  ZelBody* body = gctest::MakeBody(factory, {10, 6, 4});
  GCModel withEdges, without;
  ASSERT_EQ(Cylinder(*body, 3, withEdges), S_OK);
  ASSERT_EQ(Cylinder(*body, 3, without, false), S_OK);
  double d[3] = {};
  GetGeneralyzedCylinderDimensions(&factory, nullptr, without, d[0], d[1], d[2]);
  // Without edges the support's first loop edge sets u, and the guide follows it.
  auto a = Generate(CubicPattern(), 5, 3, 3, withEdges);
  // The first dimension tells whether u took the side of 10 or the side of 6. The counts 5 and 3
  // are swapped to match, so the cells measure 2 x 2 either way and both lattices can coincide.
  auto b = Generate(CubicPattern(), d[0] > 8 ? 5 : 3, d[0] > 8 ? 3 : 5, 3, without);
  ASSERT_TRUE(a && b);
  // Positions are rounded to a millionth and kept in a set, because turned directions number the
  // same nodes in another order.
  auto positions = [](const LatticeNBModel& m) {
    std::set<std::tuple<long, long, long>> s;
    for (uint32_t i = 0; i < m.NumNodes(); ++i) {
      const auto& n = m.GetNodeFromId(i);
      s.emplace(std::lround(n.x * 1e6), std::lround(n.y * 1e6), std::lround(n.z * 1e6));
    }
    return s;
  };
  EXPECT_EQ(positions(*a), positions(*b));
  EXPECT_EQ(a->NumBeams(), b->NumBeams());
}

TEST_F(GeneralizedCylinder, RefusesFacesThatAreNotFourSidedAndEdgesOffTheirSide) {
  // A prism: its two triangles are not four-sided.
  const std::vector<ZelMathPoint> p = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {0, 10, 10}};
  // The triangles are the faces at z = 0 and z = 10, exactly those the helper picks as support and
  // guide.
  ZelBody* prism = ZelTopTools::CreatePolyhedronBody(
      factory, p, {{{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}});
  ASSERT_NE(prism, nullptr);
  GCModel model;
  EXPECT_LT(Cylinder(*prism, 3, model), 0);
  EXPECT_TRUE(model.empty());
  // A refused call must leave no section wires in the factory, so the prism stays the one body in
  // it.
  EXPECT_EQ(factory.GetBodyCount(), 1);

  ZelBody* box = gctest::MakeBody(factory, {});
  ZelFace* bottom = gctest::FacesAtZ(*box, 0).front();
  ZelFace* top = gctest::FacesAtZ(*box, 10).front();
  int count = 3;
  // An end edge next to the start edge, not opposite; an edge of another face.
  ZelEdge* side = nullptr;
  for (int k = 0; k < bottom->GetLoop(0)->GetEdgeCount(); ++k) {
    ZelEdge* e = bottom->GetLoop(0)->GetEdge(k);
    // An edge with the same x at both ends runs along y and therefore touches the start edge at a
    // corner. Either of the two such edges would serve; the last one found is used.
    if (e->GetStart()->GetPoint().x == e->GetEnd()->GetPoint().x) side = e;
  }
  EXPECT_LT(CreateGeneralyzedCylinderBetweenSurfaces(&factory, nullptr, bottom, gctest::EdgeAtY(bottom, false), side, top,
                                                     nullptr, nullptr, count, model),
            0);
  EXPECT_LT(CreateGeneralyzedCylinderBetweenSurfaces(&factory, nullptr, bottom, gctest::EdgeAtY(top, false), nullptr,
                                                     top, nullptr, nullptr, count, model),
            0);
  // The prism and the box, and nothing from the refused calls.
  EXPECT_EQ(factory.GetBodyCount(), 2);
  LatticeNBModel* out = nullptr;
  // The model is still empty after the refusals, and a lattice cannot be built from a model
  // without sections.
  EXPECT_LT(CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(CubicPattern(), 3, 3, 3, &factory,
                                                                                 nullptr, model, out, 0.1, {},
                                                                                 GCInterpolationLINEAR),
            0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(GeneralizedCylinder, EnvelopeClosesEachChosenSideWithCellEdges) {
  ZelBody* body = gctest::MakeBody(factory, {});
  GCModel model;
  ASSERT_EQ(Cylinder(*body, 4, model), S_OK);
  // One bar along z through the middle of the cell: one column per cell.
  LatticeNBModel column;
  // The ends lie on the lower and upper face of the cell, so stacked cells share them: 16 columns
  // with 5 nodes and 4 beams each give 80 nodes and 64 beams.
  column.AddNode(0.5, 0.5, 0, 0.1);
  column.AddNode(0.5, 0.5, 1, 0.1);
  column.AddBeam(0, 1, 0.1, 0.1);
  auto plain = Generate(column, 4, 4, 4, model);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->NumNodes(), 80u);
  EXPECT_EQ(plain->NumBeams(), 64u);
  for (uint32_t i = 0; i < plain->NumNodes(); ++i) {
    const auto& n = plain->GetNodeFromId(i);
    // Columns stand in the middle of their cells, at 1.25, 3.75, 6.25 and 8.75, and so never meet
    // a cell corner. That is why the envelope nodes below are added in full.
    EXPECT_NEAR(std::fmod(n.x - 1.25, 2.5), 0.0, 1e-9);
    EXPECT_NEAR(std::fmod(n.y - 1.25, 2.5), 0.0, 1e-9);
  }
  // The bottom side: a 4 x 4 grid of cell edges, 25 nodes and 40 bars more.
  GCEnvelopeConfig bottom;
  bottom.w0 = 1;
  auto closed = Generate(column, 4, 4, 4, model, GCInterpolationLINEAR, bottom);
  EXPECT_EQ(closed->NumNodes(), 105u);
  EXPECT_EQ(closed->NumBeams(), 104u);
  // All six sides on the cubic pattern add nothing: its cells' edges are there already.
  GCEnvelopeConfig all{1, 1, 1, 1, 1, 1};
  auto cubic = Generate(CubicPattern(), 4, 4, 4, model, GCInterpolationLINEAR, all);
  EXPECT_EQ(cubic->NumNodes(), 125u);
  EXPECT_EQ(cubic->NumBeams(), 300u);
  // All six sides on the column: the 98 surface nodes of the grid and their 192 edges.
  auto boxed = Generate(column, 4, 4, 4, model, GCInterpolationLINEAR, all);
  // Of the 125 grid points 27 are inside, which leaves 98. Six sides of 40 edges make 240, less
  // the 48 on the twelve box edges, which two sides share and which must be added once.
  EXPECT_EQ(boxed->NumNodes(), 80u + 98u);
  EXPECT_EQ(boxed->NumBeams(), 64u + 192u);
}

TEST_F(GeneralizedCylinder, CleaningKeepsWhatIsInsideAndCutsWhatLeaves) {
  ZelBody* body = gctest::MakeBody(factory, {});
  GCModel model;
  ASSERT_EQ(Cylinder(*body, 4, model), S_OK);
  auto lattice = Generate(CubicPattern(), 4, 4, 4, model);
  LatticeNBModel* cleaned = nullptr;
  // With no transformation the lattice lies in the body as it is. Many of its nodes and beams lie
  // exactly on the faces, and these must count as inside, or the counts would drop.
  ASSERT_EQ(CleanConformalLatticeFromGeneralizedCylinder(*lattice, *body, nullptr, {}, {}, cleaned, nullptr), S_OK);
  std::unique_ptr<LatticeNBModel> owned(cleaned);
  ASSERT_EQ(cleaned->NumNodes(), lattice->NumNodes());
  ASSERT_EQ(cleaned->NumBeams(), lattice->NumBeams());
  for (uint32_t i = 0; i < cleaned->NumNodes(); ++i) {
    EXPECT_EQ(cleaned->GetNodeFromId(i).x, lattice->GetNodeFromId(i).x);
    EXPECT_EQ(cleaned->GetNodeFromId(i).z, lattice->GetNodeFromId(i).z);
  }
  // Moved by 1 along x: the last layer goes, the beams that cross x = 10 are cut there.
  const ZelMathTransformation shift = ZelMathTransformation::Translation(ZelMathVector(1, 0, 0));
  LatticeNBModel* moved = nullptr;
  // The transformation moves the lattice and not the body, so the layer at x = 10 goes to 11, and
  // its y and z beams disappear completely.
  ASSERT_EQ(CleanConformalLatticeFromGeneralizedCylinder(*lattice, *body, &shift, {}, {}, moved, nullptr), S_OK);
  std::unique_ptr<LatticeNBModel> ownedMoved(moved);
  // Nodes at x = 1, 3.5, 6, 8.5 kept (100) plus 25 cut ends at x = 10.
  EXPECT_EQ(moved->NumNodes(), 125u);
  // Beams: x-rows 3 + 1 cut each of 25, y and z rows in 4 layers of 2 x 20.
  EXPECT_EQ(moved->NumBeams(), 25u * 4 + 4u * 40);
  for (uint32_t i = 0; i < moved->NumNodes(); ++i) EXPECT_LE(moved->GetNodeFromId(i).x, 10 + 1e-9);
  // Outside entirely: a valid empty lattice.
  const ZelMathTransformation away = ZelMathTransformation::Translation(ZelMathVector(100, 0, 0));
  LatticeNBModel* none = nullptr;
  // Losing every beam is not an error: the call succeeds and still hands over a lattice object
  // that has to be deleted.
  ASSERT_EQ(CleanConformalLatticeFromGeneralizedCylinder(*lattice, *body, &away, {}, {}, none, nullptr), S_OK);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->NumNodes(), 0u);
  delete none;
}

// Close nodes merged into the first of their group (chains included) and repeated beams
// kept once, the first of them, against an all-pairs merge and a set of node pairs.
TEST_F(GeneralizedCylinder, CleaningMergesCloseNodesAndKeepsTheFirstOfRepeatedBeams) {
  ZelBody* body = gctest::MakeBody(factory, {});
  const double tolerance = factory.GetTolerance().GetResolution();
  // A fixed seed makes the random lattice repeatable, so a failure can be looked at again.
  std::mt19937 random(11);
  // Points between 1 and 9 stay away from the faces, so nothing is cut and merging alone changes
  // the lattice. A nudge of at most half the tolerance per axis moves a point by at most 0.87 of
  // it, so each copy must merge.
  std::uniform_real_distribution<double> inside(1.0, 9.0), nudge(-0.5 * tolerance, 0.5 * tolerance);
  LatticeNBModel lattice;
  for (int i = 0; i < 200; ++i) {
    const double x = inside(random), y = inside(random), z = inside(random);
    lattice.AddNode(x, y, z, 0.01 * (i + 1));
    // The 40 copies carry the radius 0.5, which differs from nearly all originals, so the
    // comparison shows whether a merged node keeps the radius of the first.
    if (i % 5 == 0) lattice.AddNode(x + nudge(random), y + nudge(random), z + nudge(random), 0.5);
  }
  // Neighbours are 0.9 of the tolerance apart but the ends 3.6, so the five become one node only
  // if merging passes from link to link. They have the ids n - 6 to n - 2.
  for (int i = 0; i < 5; ++i) lattice.AddNode(5.0 + 0.9 * tolerance * i, 5.0, 5.0, 0.3);  // a chain
  lattice.AddNode(5.0, 5.0 + 1.5 * tolerance, 5.0, 0.3);                                  // beyond reach
  const uint32_t n = lattice.NumNodes();
  std::uniform_int_distribution<uint32_t> any(0, n - 1);
  for (int i = 0; i < 600; ++i) {
    // Every fourth beam goes to the next id, which may be the nudged copy of its start, so some
    // beams shrink to nothing in the merge. The minimum keeps the id in range.
    const uint32_t a = any(random), b = i % 4 == 0 ? std::min(a + 1, n - 1) : any(random);
    lattice.AddBeam(a, b, 0.1, 0.2);
    // The repeat runs backwards and has other radii, so it must be recognised without regard to
    // direction, and the radii show which of the two was kept.
    if (i % 3 == 0) lattice.AddBeam(b, a, 0.3, 0.4);
  }
  for (int i = 0; i < 40; ++i) {  // a node with many beams, some twice
    // The result lies between 1 and n - 1, so node 0 is never joined to itself.
    const uint32_t b = 1 + any(random) % (n - 1);
    lattice.AddBeam(0, b, 0.5, 0.6);
    if (i % 2 == 0) lattice.AddBeam(b, 0, 0.7, 0.8);
  }
  lattice.AddBeam(n - 6, n - 2, 0.1, 0.1);  // both ends in the chain: gone
  lattice.AddBeam(n - 6, n - 1, 0.1, 0.1);  // to the node beyond reach: kept

  // The answer: every pair, roots the smallest of their group, a set of joined pairs.
  std::vector<uint32_t> root(n);
  for (uint32_t i = 0; i < n; ++i) root[i] = i;
  auto find = [&](uint32_t i) {
    while (root[i] != i) i = root[i];
    return i;
  };
  auto at = [&](uint32_t i) {
    const auto& p = lattice.GetNodeFromId(i);
    return ZelMathPoint(p.x, p.y, p.z);
  };
  for (uint32_t k = 0; k < n; ++k)
    for (uint32_t j = 0; j < k; ++j)
      if ((at(j) - at(k)).SquareNorm() < tolerance * tolerance) {
        const uint32_t a = find(j), b = find(k);
        // Hanging the larger root under the smaller keeps the smallest id of a group as its root,
        // which is the node whose position and radius survive.
        root[std::max(a, b)] = std::min(a, b);
      }
  std::set<std::pair<uint32_t, uint32_t>> joined;
  std::vector<LatticeNBModel::BeamType> beams;
  std::vector<char> used(n, 0);
  for (auto [it, end] = lattice.GetBeams(); it != end; ++it) {
    const auto& b = lattice.GetBeam(*it);
    const uint32_t a = find(b.first), c = find(b.second);
    // A beam is dropped if its ends merged, if the surviving ends are no further apart than the
    // tolerance, or if the pair is already joined. The pair is ordered by minmax, so (7, 3)
    // repeats (3, 7), and it is entered last, by beams that passed the other tests.
    if (a == c || !((at(a) - at(c)).Norm() > tolerance) || !joined.insert(std::minmax(a, c)).second) continue;
    beams.push_back({a, c, b.firstRadius, b.secondRadius});
    used[a] = used[c] = 1;
  }
  LatticeNBModel expected;
  // Surviving nodes get new ids in the order of their old ones, and a node that no kept beam uses
  // is left out.
  std::vector<uint32_t> id(n, 0);
  for (uint32_t i = 0; i < n; ++i)
    if (used[i]) id[i] = expected.AddNode(at(i).x, at(i).y, at(i).z, lattice.GetNodeFromId(i).radius);
  for (const auto& b : beams) expected.AddBeam(id[b.first], id[b.second], b.firstRadius, b.secondRadius);
  // The 40 nudged copies and four of the five chain nodes disappear, at least 44 in all, so this
  // limit proves that the data really exercises the merge.
  ASSERT_LT(expected.NumNodes(), n - 40);  // many merges happened
  ASSERT_EQ(joined.count({n - 6, n - 1}), 1u);

  LatticeNBModel* cleaned = nullptr;
  ASSERT_EQ(CleanConformalLatticeFromGeneralizedCylinder(lattice, *body, nullptr, {}, {}, cleaned, nullptr), S_OK);
  std::unique_ptr<LatticeNBModel> owned(cleaned);
  // Comparing the written text covers numbering, positions, radii and beam order in one step, so
  // cleaning must match the reference in its order as well.
  std::stringstream got, want;
  lattice::StreamO3P(got, *cleaned);
  lattice::StreamO3P(want, expected);
  EXPECT_EQ(got.str(), want.str());
}

TEST_F(GeneralizedCylinder, ClashFindsTheFacesTheBarsTouch) {
  gctest::Shape shape;
  shape.secondBox = true;
  ZelBody* body = gctest::MakeBody(factory, shape);
  GCModel model;
  ASSERT_EQ(Cylinder(*body, 4, model), S_OK);
  auto lattice = Generate(CubicPattern(), 4, 4, 4, model);
  std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> toolkit(ZelPQxCreateVolumePartitionBodyToolKit(body, nullptr));
  ZelListPtrZelCell cells;
  cells.Append(gctest::Volume(*body));
  // The cavity is built from the volume cell of the first box alone, although the body has two
  // boxes that touch at x = 10.
  ZelBody* cavity = toolkit->CreateBodyFromCells(cells, false);
  ASSERT_NE(cavity, nullptr);
  std::list<ZelFace*> faces;
  ASSERT_EQ(GetListOfFacesInClash(&factory, nullptr, 1, *lattice, *cavity, nullptr, faces), S_OK);
  // The lattice fills the first box: all six faces of its cavity, the shared one too.
  EXPECT_EQ(faces.size(), 6u);
  bool shared = false;
  // The wall between the boxes is flat at x = 10, so both ends of its bounding box have that x; no
  // other face of the first box does.
  for (ZelFace* f : faces) shared |= f->GetBoundingBox().Low().x == 10 && f->GetBoundingBox().High().x == 10;
  EXPECT_TRUE(shared);
  SetClashAnswersEmptyForTest(true);
  // The list still holds the six faces found before, so an empty result also shows that the call
  // clears it first.
  ASSERT_EQ(GetListOfFacesInClash(&factory, nullptr, 1, *lattice, *cavity, nullptr, faces), S_OK);
  EXPECT_TRUE(faces.empty());
  // A bar far from the cavity touches nothing.
  LatticeNBModel far;
  far.AddNode(50, 50, 50, 0.1);
  far.AddNode(60, 50, 50, 0.1);
  far.AddBeam(0, 1, 0.1, 0.1);
  // The hook must be off again here, or the empty answer for the distant bar would come from the
  // hook and prove nothing about distance.
  SetClashAnswersEmptyForTest(false);
  ASSERT_EQ(GetListOfFacesInClash(&factory, nullptr, 1, far, *cavity, nullptr, faces), S_OK);
  EXPECT_TRUE(faces.empty());
}

TEST_F(GeneralizedCylinder, FailingMethodHookAndContainerDump) {
  ZelBody* body = gctest::MakeBody(factory, {});
  GCModel model;
  ASSERT_EQ(Cylinder(*body, 3, model), S_OK);
  // The failure is set for the spline method alone. The linear call below must then succeed on the
  // same model, which shows that the failed call did not damage it.
  SetFailingInterpolationMethodForTest(GCInterpolationNURBS);
  LatticeNBModel* out = nullptr;
  EXPECT_LT(CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(CubicPattern(), 3, 3, 3, &factory,
                                                                                 nullptr, model, out, 0.1, {},
                                                                                 GCInterpolationNURBS),
            0);
  EXPECT_EQ(CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(CubicPattern(), 3, 3, 3, &factory,
                                                                                 nullptr, model, out, 0.1, {},
                                                                                 GCInterpolationLINEAR),
            S_OK);
  delete out;
  // The container holds the body and the four wire bodies; another factory reads it back.
  const std::string path = ::testing::TempDir() + "gc_container.NNOX";
  {
    // Binary mode keeps the bytes free of line-end conversion, and the enclosing block closes the
    // file before it is read back.
    std::ofstream file(path, std::ios::binary);
    ASSERT_EQ(ZelSaveNoxContainer(&factory, file), S_OK);
  }
  // Reading into a fresh factory makes sure that the bodies counted come from the file and not
  // from the factory that wrote it.
  ZelGeoFactory other;
  ZelNoxStream in(&other);
  ASSERT_EQ(in.LoadFromFile(path), S_OK);
  std::vector<ZelBody*> bodies;
  ASSERT_EQ(ZelBodyArchive::Read(in, other, &bodies), S_OK);
  EXPECT_EQ(bodies.size(), 5u);
}

}  // namespace

namespace {

// Sections made of wires: four wires, one wire of four edges, one closed polyline with
// points inside its sides, or three wires, one of them turned, all read as the same four
// sides of the rectangle [0,2] x [0,1].
TEST_F(GeneralizedCylinder, SectionsOfWiresAreReadAsTheirFourSides) {
  auto wire = [&](std::vector<std::vector<ZelMathPoint>> iPolylines) {
    ZelBody* body = ZelTopTools::CreateWireBody(factory, iPolylines);
    return body ? static_cast<ZelWire*>(body->GetDomain(0)) : nullptr;
  };
  // Builds one section at height z in one of four ways. Corner a is the origin and the first side
  // runs along x, so the first dimension is 2 and the second 1 for each kind.
  auto section = [&](int iKind, double z) -> std::vector<ZelWire*> {
    const ZelMathPoint a(0, 0, z), b(2, 0, z), c(2, 1, z), d(0, 1, z);
    switch (iKind) {
      case 0:
        return {wire({{a, b}}), wire({{b, c}}), wire({{c, d}}), wire({{d, a}})};
      case 1:
        return {wire({{a, b}, {b, c}, {c, d}, {d, a}})};
      case 2:
        // The points halfway along the sides are no corners: the closed polyline has eight
        // segments but must still be read as four sides.
        return {wire({{a, ZelMathPoint(1, 0, z), b, ZelMathPoint(2, 0.5, z), c, ZelMathPoint(1, 1, z), d,
                       ZelMathPoint(0, 0.5, z), a}})};
      default:
        // The middle wire covers two sides, and the last runs from a to d, against the direction
        // of the others, so reading has to split the one and turn the other.
        return {wire({{a, b}}), wire({{b, c}, {c, d}}), wire({{a, d}})};
    }
  };
  // Coordinates in thousandths: 2 x 2 x 2 cells over a block of 2 x 1 x 2 give steps of 1, 0.5 and
  // 1, hence 27 nodes.
  std::set<std::tuple<long, long, long>> expected;
  for (long x : {0, 1000, 2000})
    for (long y : {0, 500, 1000})
      for (long z : {0, 1000, 2000}) expected.emplace(x, y, z);
  for (int kind = 0; kind < 4; ++kind) {
    GCModel model;
    // Three sections are used because the spline does not accept two, as checked further down.
    for (double z : {0.0, 1.0, 2.0}) model.push_back(section(kind, z));
    double d1 = 0, d2 = 0, d3 = 0;
    ASSERT_EQ(GetGeneralyzedCylinderDimensions(&factory, nullptr, model, d1, d2, d3), S_OK) << kind;
    EXPECT_DOUBLE_EQ(d1, 2.0);
    EXPECT_DOUBLE_EQ(d2, 1.0);
    EXPECT_DOUBLE_EQ(d3, 2.0);
    for (GCInterpolationMethod method : {GCInterpolationNURBS, GCInterpolationLINEAR}) {
      auto lattice = Generate(CubicPattern(), 2, 2, 2, model, method);
      ASSERT_TRUE(lattice) << kind;
      std::set<std::tuple<long, long, long>> nodes;
      for (uint32_t i = 0; i < lattice->NumNodes(); ++i) {
        const auto& n = lattice->GetNodeFromId(i);
        nodes.emplace(std::lround(n.x * 1000), std::lround(n.y * 1000), std::lround(n.z * 1000));
      }
      EXPECT_EQ(nodes, expected) << kind << " " << method;
      EXPECT_EQ(lattice->NumBeams(), CubicBeams(2, 2, 2));
    }
  }
  // Two sections: the spline is refused, the linear interpolation is not.
  LatticeNBModel* unit = nullptr;
  ASSERT_EQ(lattice::ScaleLatticeToUnitCube(CubicPattern(), unit), S_OK);
  std::unique_ptr<LatticeNBModel> ownedUnit(unit);
  GCModel two{section(0, 0), section(0, 1)};
  LatticeNBModel* out = nullptr;
  EXPECT_EQ(CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(*unit, 3, 3, 3, &factory, nullptr, two,
                                                                                out, 0.1, {}, GCInterpolationNURBS),
            E_INVALIDARG);
  EXPECT_FALSE(out);
  EXPECT_TRUE(Generate(CubicPattern(), 3, 3, 3, two, GCInterpolationLINEAR));
  // A section whose wires leave a gap, or that is empty, is no section.
  for (int gap = 0; gap < 2; ++gap) {
    const ZelMathPoint a(0, 0, 1), b(2, 0, 1), c(2, 1, 1), d(0, 1, 1);
    // The first section is good, so the refusal comes from the second: either its last wire ends
    // at (0, 0.5), half a unit short of the start, or it has no wires.
    GCModel broken{section(0, 0), gap ? std::vector<ZelWire*>{} : std::vector<ZelWire*>{wire({{a, b}}), wire({{b, c}}),
                                                                                         wire({{c, d}}),
                                                                                         wire({{d, ZelMathPoint(0, 0.5, 1)}})}};
    EXPECT_EQ(CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
                  *unit, 3, 3, 3, &factory, nullptr, broken, out, 0.1, {}, GCInterpolationLINEAR),
              E_INVALIDARG)
        << gap;
  }
}

}  // namespace
