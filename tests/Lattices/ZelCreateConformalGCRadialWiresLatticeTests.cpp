// The conformal GC radial-wires lattice operator: the swept lattice against its
// enumeration in polar coordinates, section counts, errors and what they leave behind,
// dump, record and replay.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ConformalGCLatticeTestSupport.h"
#include "GCWiresTestSupport.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopExt.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "ZelMathConstants.h"
#include "ZelNoxOutput.h"

using namespace gcrun;

namespace {

using Ext = ZelCreateConformalGCRadialWiresLatticeTopExt;

// Sweeps a small 2 x 2 section a quarter turn about Z and compares the lattice with an enumerated
// polar grid. Make builds the box body, the section wires and an operator ready to run; a test
// then changes a setting or a wire, calls gcrun::Run and checks the Outcome. The operator reads
// the fixture's section list when it runs or dumps, so edits made after Make take effect. Body
// counts taken before and after a run show what stays in the factory.
class ConformalGCRadialWires : public ::testing::Test {
 public:
  // The section [9,11] x [-1,1] of the half-plane y = 0 (its four sides), turned about
  // the Z axis from 0 to pi/2, in the box iBox.
  std::unique_ptr<ZelCreateConformalGCRadialWiresLatticeTopOper> Make(double iBar, ZelMathBox iBox) {
    body = ZelTopTools::CreateBoxBody(factory, iBox);
    // Make can be called several times in one test, so the list is emptied first; otherwise the
    // second call would leave eight wires in it.
    section = ZelListPtrZelWire();
    const ZelMathPoint a(9, 0, -1), b(11, 0, -1), c(11, 0, 1), d(9, 0, 1);
    // The pairs go round the rectangle, each wire starting where the previous one ended, and d to
    // a closes it. The list counts from 1, so section[1] is the side at z = -1 and section[3] the
    // one at z = 1.
    for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
      section.Append(gcwires::Wire(factory, {p, q}));
    ZelTopData topData;
    std::unique_ptr<ZelCreateConformalGCRadialWiresLatticeTopOper> op(
        ZelCreateCreateConformalGCRadialWiresLatticeTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    op->SetVolume(body_ops::VolumeOf(*body, 1));
    op->SetBarLength(iBar);
    op->SetBarRadius(0.05);
    op->SetLatticePatternNBModel(CubicPattern());
    op->SetRefCrossSection(section);
    op->SetRotationAxis(ZelMathVector(0, 0, 1));
    op->SetRotationStartAngle(0);
    op->SetRotationEndAngle(ZelPI / 2);
    return op;
  }
  static ZelMathBox Enclosing() { return ZelMathBox(ZelMathPoint(0, 0, -2), ZelMathPoint(12, 12, 2)); }
  static Ext& ExtOf(ZelCreateConformalGCRadialWiresLatticeTopOper& iOp) {
    return *static_cast<Ext*>(iOp.GetImplicitExtension());
  }
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  // Kept in the fixture because the operator still needs this list after Make has returned.
  ZelListPtrZelWire section;
};

TEST_F(ConformalGCRadialWires, TheSweptLatticeIsThePolarGridOfItsSections) {
  auto op = Make(5.0, Enclosing());
  // Taken after Make, so whatever the set-up created is already counted.
  const int before = factory.GetBodyCount();
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(factory.GetBodyCount(), before + 1);  // the swept wires and the cavity are gone
  const auto lattice = LatticeOf(*r.result);
  ASSERT_TRUE(lattice);
  // With 3 spans in each direction there are 4 x 4 x 4 = 64 nodes, and 3 directions x 16 lines x 3
  // bars = 144 beams. Both numbers hold only if neighbouring cells share their nodes and bars.
  EXPECT_EQ(lattice->NumNodes(), 64u);
  EXPECT_EQ(lattice->NumBeams(), 144u);
  // floor((pi / 2) 10 / 5) = 3 spans: sections at 0, 30, 60 and 90 degrees.
  const Shape expected = gcwires::Enumerate(3, false, [](double i, double j, double k) {
    const double r = 9 + 2 * i / 3, z = -1 + 2 * j / 3, t = k * ZelPI / 6;
    return ZelMathPoint(r * std::cos(t), r * std::sin(t), z);
  });
  EXPECT_EQ(ShapeOf(*lattice), expected);
}

TEST_F(ConformalGCRadialWires, ALatticeThatLeavesItsVolumeIsCutAtTheSurface) {
  // The box ends at x = 10, y = 10 and z = 0.5 while the sweep reaches radius 11 and z = 1. The
  // uncut rows stand at z = -1, -1/3, 1/3 and 1, so the upright bars between the last two cross
  // the top face.
  auto op = Make(5.0, ZelMathBox(ZelMathPoint(0, 0, -2), ZelMathPoint(10, 10, 0.5)));
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  const auto lattice = LatticeOf(*r.result);
  ASSERT_GT(lattice->NumBeams(), 0u);
  auto inside = [](double x, double y, double z) {
    constexpr double e = 1e-9;
    return x >= -e && x <= 10 + e && y >= -e && y <= 10 + e && z >= -2 - e && z <= 0.5 + e;
  };
  size_t onTop = 0;
  for (uint32_t i = 0; i < lattice->NumNodes(); ++i) {
    const auto& n = lattice->GetNodeFromId(i);
    EXPECT_TRUE(inside(n.x, n.y, n.z)) << n.x << " " << n.y << " " << n.z;
    // Adds 1 for a node on the top face. No row of the uncut grid lies at z = 0.5, so such a node
    // must come from a cut.
    onTop += std::abs(n.z - 0.5) < 1e-9;
  }
  EXPECT_GT(onTop, 0u);  // the vertical bars were cut at z = 0.5
  for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
    const auto& b = lattice->GetBeam(*it);
    const auto &p = lattice->GetNodeFromId(b.first), &q = lattice->GetNodeFromId(b.second);
    EXPECT_TRUE(inside(0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.5 * (p.z + q.z)));
  }
}

// The count is arc length over bar length, rounded down: pi x 10 / 1 = 31.4 gives 31, and a full
// turn, in either direction, gives 62. Smaller quotients are raised to 3, which is also the answer
// for a zero radius, a zero bar or a NaN radius. pi x 10 / 1e-4 is about 314159, above the cap of
// 222222, so the call answers false.
TEST(ConformalGCRadialWiresCount, SectionCountsFollowTheArcLength) {
  struct Case {
    double start, end, radius, bar;
    bool accepted;
    int count;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{0, ZelPI, 10, 1, true, 31}, Case{0, 2 * ZelPI, 10, 1, true, 62},
                        Case{2 * ZelPI, 0, 10, 1, true, 62}, Case{0, ZelPI, 0, 1, true, 3},
                        Case{0, ZelPI, 10, 0, true, 3}, Case{0, ZelPI, nan, 1, true, 3},
                        Case{0, 0.1, 10, 1, true, 3}, Case{0, ZelPI, 10, 1e-4, false, 3},
                        Case{0, ZelPI, 10, 1e-12, false, 3}}) {
    // Starts at a value no case expects, which proves that count is written even when the call
    // answers false.
    int count = -1;
    EXPECT_EQ(Ext::SectionCount(c.start, c.end, c.radius, c.bar, count), c.accepted) << c.end << " " << c.bar;
    EXPECT_EQ(count, c.count) << c.end << " " << c.bar;
  }
}

TEST_F(ConformalGCRadialWires, ErrorsCarryTheirIdsAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(ZelCreateConformalGCRadialWiresLatticeTopOper&, ConformalGCRadialWires&)> setUp;
    const char* id;
    const char* line;
  };
  // Static, so that the lambdas can use them without a capture and the lists still exist when the
  // operator runs after setUp has returned.
  static ZelListPtrZelWire one, empty;
  const std::vector<Case> cases = {
      {"one wire",
       [](auto& op, auto& t) {
         // A single wire is refused with the same id as an empty list.
         one = ZelListPtrZelWire();
         one.Append(t.section[1]);
         op.SetRefCrossSection(one);
       },
       "QxSFInDegeneratedCrossSection_ERR_9360",
       "List of ZelWires representing the Generalized Cylinder Cross Section is empty."},
      {"no wire", [](auto& op, auto&) { op.SetRefCrossSection(empty); }, "QxSFInDegeneratedCrossSection_ERR_9360",
       "Cross Section is empty."},
      {"a zero axis", [](auto& op, auto&) { op.SetRotationAxis(ZelMathVector(0, 0, 0)); },
       "QxSFIntUnableToCreateIntermediateGCModel_ERR_9353", "Failed to create GeneralizedCylinder model from Revolution data"},
      {"a null wire", [](auto&, auto& t) { t.section[2] = nullptr; }, "QxSFIntUnableToCreateIntermediateGCModel_ERR_9353",
       " failed with hr: -2147024809"},
      {"more sections than the cap", [](auto& op, auto&) { op.SetBarLength(1e-5); },
       "QxSFInParameterOutOfRange_ERR_9321", "Bar Length asks for more sections than 222222"},
      {"more cells than the cap", [](auto& op, auto&) { op.SetBarLength(1e-2); }, "QxSFInParameterOutOfRange_ERR_9321",
       "Bar Length asks for more lattice cells than 2000000"},
  };
  // The two caps are reached separately. A bar of 1e-5 asks for 15.7 / 1e-5, about 1.57 million
  // sections, and fails on the first. A bar of 1e-2 asks for 1570 sections, which is allowed, but
  // at 200 x 200 cells each they make about 62.8 million cells, over the second cap.
  for (const Case& c : cases) {
    auto op = Make(5.0, Enclosing());
    c.setUp(*op, *this);
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.id, c.id) << c.name << r.out;
    EXPECT_EQ(r.request, std::vector<std::string>{"GCRadialWires"}) << c.name;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << r.out;
    EXPECT_NE(r.out.find("Error in RunOperator at ZelCreateConformalGCRadialWiresLatticeTopExt:"), std::string::npos);
    EXPECT_EQ(factory.GetBodyCount(), before) << c.name;  // no swept wire, cavity or result left
  }
}

TEST_F(ConformalGCRadialWires, DumpPrintsTheRevolutionAndTheWires) {
  auto op = Make(5.0, Enclosing());
  // A null place is printed as words and not skipped, so the tags after it keep their positions in
  // the line.
  section[2] = nullptr;
  ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
  ExtOf(*op).Dump(ZelNoxOutput::GetOut());
  const std::string text = capture.Text();
  EXPECT_NE(text.find("#     ZelCreateConformalGCRadialWiresLattice         \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Rotation Axis         =      0 0 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Bar Length            =      5\n"), std::string::npos) << text;
  // setw acts on the next item alone, so the first tag is padded to six characters and the later
  // ones are not.
  std::ostringstream wires;
  wires << "  Reference Cross Section Wires = " << std::setw(6) << section[1]->GetPersistentTag() << " empty ZelWire "
        << section[3]->GetPersistentTag() << " " << section[4]->GetPersistentTag() << " \n";
  EXPECT_NE(text.find(wires.str()), std::string::npos) << text;
}

TEST_F(ConformalGCRadialWires, RecordsReplayToTheSameLattice) {
  auto op = Make(5.0, Enclosing());
  // Moves the origin off zero, so that the value read back after the replay shows it was really
  // recorded.
  op->SetRotationOrigin(ZelMathPoint(0.5, 0, 0));
  const Outcome a = gcrun::Run(*op);
  ASSERT_EQ(a.code, 0) << a.out;
  ZelGeoFactory replayFactory;
  auto loaded = body_ops::Load<ZelCreateConformalGCRadialWiresLatticeTopOper>(
      replayFactory, body_ops::Record(factory, *op), 1, ZelLoadZelCreateConformalGCRadialWiresLattice);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  const Ext& ext = ExtOf(*loaded.op);
  EXPECT_EQ(ext.GetRotationOrigin().x, 0.5);
  EXPECT_EQ(ext.GetRotationAxis().z, 1.0);
  EXPECT_EQ(ext.GetRotationEndAngle(), ZelPI / 2);
  ASSERT_EQ(ext.GetRefCrossSection()->Size(), 4);
  const Outcome b = gcrun::Run(*loaded.op);
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_EQ(ShapeOf(*LatticeOf(*a.result)), ShapeOf(*LatticeOf(*b.result)));
  // A record of an operator without wires replays into an empty list, refused at its run.
  ZelTopData topData;
  // Section, axis and angles stay unset here, so the replay has to produce an existing but empty
  // list and the default end angle of a full turn.
  std::unique_ptr<ZelCreateConformalGCRadialWiresLatticeTopOper> bare(
      ZelCreateCreateConformalGCRadialWiresLatticeTopOper(&factory, &topData, body));
  bare->SetVolume(body_ops::VolumeOf(*body, 1));
  bare->SetLatticePatternNBModel(CubicPattern());
  ZelGeoFactory bareFactory;
  auto bareLoaded = body_ops::Load<ZelCreateConformalGCRadialWiresLatticeTopOper>(
      bareFactory, body_ops::Record(factory, *bare), 1, ZelLoadZelCreateConformalGCRadialWiresLattice);
  ASSERT_TRUE(bareLoaded.op);
  EXPECT_EQ(ExtOf(*bareLoaded.op).GetRefCrossSection()->Size(), 0);
  EXPECT_EQ(ExtOf(*bareLoaded.op).GetRotationEndAngle(), 2 * ZelPI);
  EXPECT_EQ(gcrun::Run(*bareLoaded.op).id, "QxSFInDegeneratedCrossSection_ERR_9360");
}

}  // namespace
