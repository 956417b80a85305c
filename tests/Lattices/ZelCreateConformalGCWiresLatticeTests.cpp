// The conformal GC wires lattice operator: lattices checked against enumerated grids,
// the spline refused for two sections, errors and what they leave behind, dump, record
// and replay.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ConformalGCLatticeTestSupport.h"
#include "ConformalLatticeCleaning.h"
#include "GCWiresTestSupport.h"
#include "GeneralizedCylinder.h"
#include "LatticeCallLog.h"
#include "LatticeExport.h"
#include "ZelCreateConformalGCWiresLatticeTopExt.h"
#include "ZelCreateConformalGCWiresLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelNoxOutput.h"
#include "ZelTestCapture.h"

using namespace gcrun;

namespace {

// Builds boxes with stacked rectangular sections, runs the operator on them and compares the
// lattice with an enumerated grid, or the failure with its id and console line. Make fills lists
// with the wires of the sections and collection with the addresses of those lists, so a test can
// still edit a section after Make and the run, dump or record sees the change. Failures that input
// alone cannot provoke come from test hooks and an environment switch shared by the whole process.
// TearDown resets them, and tests that loop over such cases also call it between passes.
class ConformalGCWires : public ::testing::Test {
 public:
  // Puts the library hooks, the call log and the environment switch back. The reload has to follow
  // unsetenv, because the switch values are held after being read and would otherwise outlast the
  // variable. Calling it more than once does no harm, which the loops below rely on.
  void TearDown() override {
    lattice::qx::SetFailingInterpolationMethodForTest(-1);
    lattice::qx::SetGenerationAnswersEmptyForTest(false);
    lattice::qx::SetCleaningFailsForTest(false);
    lattice::qx::SetClashFailsForTest(false);
    lattice::calllog::Enable(false);
    unsetenv("ActivateBGCavityIntersectionCheck");
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
  }
  // The box [0,X]x[0,Y]x[0,Z] and iCount sections of the rectangle [x0,x1]x[y0,y1] from
  // z0 to z1 (by default the box's own).
  std::unique_ptr<ZelCreateConformalGCWiresLatticeTopOper> Make(std::vector<double> iBox, int iCount,
                                                                std::shared_ptr<LatticeNBModel> iPattern,
                                                                double iBar = 1.0, std::vector<double> iSection = {},
                                                                bool iSetSections = true) {
    body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(0, 0, 0), ZelMathPoint(iBox[0], iBox[1], iBox[2])));
    // The order is x0, x1, y0, y1, z0, z1. Without a section given, the rectangles span the whole
    // box, so the lattice should fill it exactly.
    if (iSection.empty()) iSection = {0, iBox[0], 0, iBox[1], 0, iBox[2]};
    lists.clear();
    collection = ZelRawCollPV();
    for (int k = 0; k < iCount; ++k) {
      // Spreads the sections evenly with both ends included: three sections from 0 to 2 stand at z
      // = 0, 1 and 2. The max keeps a single section from dividing by zero and puts it at z0.
      const double z = iSection[4] + (iSection[5] - iSection[4]) * k / std::max(1, iCount - 1);
      lists.push_back(gcwires::Rectangle(factory, iSection[0], iSection[1], iSection[2], iSection[3], z));
    }
    // A second loop on purpose: push_back may move the elements of lists, so their addresses may
    // be taken only once the vector has its final size.
    for (auto& l : lists) collection.Append(&l);
    ZelTopData topData;
    std::unique_ptr<ZelCreateConformalGCWiresLatticeTopOper> op(
        ZelCreateCreateConformalGCWiresLatticeTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    op->SetVolume(body_ops::VolumeOf(*body, 1));
    op->SetBarLength(iBar);
    op->SetBarRadius(0.05);
    op->SetLatticePatternNBModel(std::move(iPattern));
    // Skipping the call gives an operator that was never handed a collection, which is a different
    // case from one given an empty collection.
    if (iSetSections) op->SetCrossSections(collection);
    return op;
  }
  static ZelCreateConformalGCWiresLatticeTopExt& Ext(ZelCreateConformalGCWiresLatticeTopOper& iOp) {
    return *static_cast<ZelCreateConformalGCWiresLatticeTopExt*>(iOp.GetImplicitExtension());
  }
  // Returns the cell counts of the first matching call in the log, in the library's argument
  // order. If the library was not reached the answer is empty and fails the comparison with three
  // expected numbers.
  static std::vector<long long> Counts() {
    for (const auto& e : lattice::calllog::Entries())
      if (e.function == "CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption")
        return {e.ints[0], e.ints[1], e.ints[2]};
    return {};
  }
  // The lattice expected for a box with one corner at the origin and n cells each way. Indices
  // arrive as doubles, so a point inside a cell can be mapped too: for n = 3 and z = 2, k = 1
  // gives 2/3 and k = 1.5 gives 1.
  static gcrun::Shape Grid(int n, bool iBcc, double x, double y, double z) {
    return gcwires::Enumerate(n, iBcc, [&](double i, double j, double k) {
      return ZelMathPoint(x * i / n, y * j / n, z * k / n);
    });
  }
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  std::vector<ZelListPtrZelWire> lists;
  ZelRawCollPV collection;
};

TEST_F(ConformalGCWires, CubeAndBodyCentredPatternsFillTheBoxAsEnumerated) {
  struct Case {
    bool bcc;
    size_t nodes, beams;
  };
  // Three cells each way give 4 x 4 x 4 = 64 corner nodes; the body-centred pattern adds one node
  // in each of the 27 cells, which makes 91.
  for (const Case& c : {Case{false, 64, 144}, Case{true, 91, 324}}) {
    auto op = Make({1, 1, 2}, 3, c.bcc ? BccPattern() : CubicPattern());
    const int before = factory.GetBodyCount();
    // The log has to start afresh in each pass, since Counts takes the first matching entry and
    // would otherwise report the previous case.
    lattice::calllog::Enable(true);
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Counts(), (std::vector<long long>{3, 3, 3}));
    EXPECT_EQ(factory.GetBodyCount(), before + 1);  // the result; the caller's wires stay
    const auto lattice = LatticeOf(*r.result);
    ASSERT_TRUE(lattice);
    EXPECT_EQ(lattice->NumNodes(), c.nodes);
    EXPECT_EQ(lattice->NumBeams(), c.beams);
    EXPECT_EQ(ShapeOf(*lattice), Grid(3, c.bcc, 1, 1, 2));
    // The radius comes from SetBarRadius in Make and must reach the nodes unchanged, hence the
    // exact comparison.
    for (uint32_t i = 0; i < lattice->NumNodes(); ++i) EXPECT_EQ(lattice->GetNodeFromId(i).radius, 0.05);
  }
}

TEST_F(ConformalGCWires, CountsFollowTheCylinderAndTheBarLength) {
  struct Case {
    double bar;
    std::vector<long long> counts;
  };
  // Each side of the cylinder is divided by the bar length, rounded down and raised to at least 3.
  // For the box 10 x 4.5 x 2 a bar of 1 gives 10, 4 and 2, the last becoming 3. A bar of 0 gives 3
  // everywhere without a division failing, and a bar of 20 gives 0 each way, also raised to 3.
  for (const Case& c : {Case{1.0, {10, 4, 3}}, Case{0.0, {3, 3, 3}}, Case{20.0, {3, 3, 3}}}) {
    auto op = Make({10, 4.5, 2}, 3, CubicPattern(), c.bar);
    lattice::calllog::Enable(true);
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << c.bar << r.out;
    EXPECT_EQ(Counts(), c.counts) << c.bar;
  }
}

TEST_F(ConformalGCWires, TwoSectionsFallBackOnLinearAndWarnOnlyInMode701) {
  // The run succeeds and prints the fallback line in both modes; mode 701 differs only in that the
  // extension also keeps a warning with id 9362.
  for (int mode : {0, 701}) {
    auto op = Make({1, 1, 2}, 2, CubicPattern());
    Ext(*op).SetWarningMode(mode);
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Failed to create Lattice from GCModel using NURBS interpolation, trying LINEAR interpolation "
                         "now ..."),
              std::string::npos)
        << r.out;
    // Straight walls between two equal rectangles leave linear interpolation nothing to
    // approximate, so the same even grid is expected as with three sections.
    EXPECT_EQ(ShapeOf(*LatticeOf(*r.result)), Grid(3, false, 1, 1, 2));
    const auto& warnings = Ext(*op).GetWarnings();
    ASSERT_EQ(warnings.size(), mode == 701 ? 1u : 0u);
    if (mode == 701) {
      EXPECT_EQ(warnings[0]->GetId(), "QxSFIntUnableToGenerateConformalLatticeFromGCModel_ERR_9362");
    }
  }
}

TEST_F(ConformalGCWires, ALatticeLargerThanItsVolumeIsCutAtTheSurface) {
  // Sections of 2 x 2 around a 1 x 1 x 2 box: the bars leave the box through its sides.
  auto op = Make({1, 1, 2}, 3, BccPattern(), 0.5, {-0.5, 1.5, -0.5, 1.5, 0, 2});
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  const auto lattice = LatticeOf(*r.result);
  ASSERT_GT(lattice->NumBeams(), 0u);
  constexpr double kTol = 1e-9;
  auto inside = [&](double x, double y, double z, bool iStrictMid) {
    const double e = iStrictMid ? 0.0 : kTol;
    return x >= -e && x <= 1 + e && y >= -e && y <= 1 + e && z >= -e && z <= 2 + e;
  };
  bool cut = false;
  for (uint32_t i = 0; i < lattice->NumNodes(); ++i) {
    const auto& n = lattice->GetNodeFromId(i);
    EXPECT_TRUE(inside(n.x, n.y, n.z, false)) << n.x << " " << n.y << " " << n.z;
    // Remembers whether at least one node lies on a face across x; without it, a result that
    // stayed well inside the box would pass too.
    cut = cut || std::abs(n.x) < kTol || std::abs(n.x - 1) < kTol;
  }
  EXPECT_TRUE(cut);
  for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
    const auto& b = lattice->GetBeam(*it);
    const auto &p = lattice->GetNodeFromId(b.first), &q = lattice->GetNodeFromId(b.second);
    EXPECT_TRUE(inside(0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.5 * (p.z + q.z), false));
  }
}

TEST_F(ConformalGCWires, ErrorsCarryTheirIdsAndLeaveNeitherCavityNorResult) {
  // Both patterns are locals captured by reference in the cases, so they must be declared before
  // the table and live until the loop has ended.
  auto nanPattern = CubicPattern();
  auto onePoint = std::make_shared<LatticeNBModel>();
  onePoint->AddNode(0, 0, 0, 0.1);
  struct Case {
    const char* name;
    // Null in the first case, where it also tells the loop to build the operator without a
    // collection.
    std::function<void(ZelCreateConformalGCWiresLatticeTopOper&, ConformalGCWires&)> setUp;
    // Read only if id is null. Such cases do not throw, and the run reports them through its
    // return value.
    int code;          // the run's return when nothing is thrown
    const char* id;    // the thrown error
    const char* line;  // a console line of the failure
  };
  const std::vector<Case> cases = {
      {"no collection", nullptr, 0, "QxSFInDegeneratedGCModel_ERR_9358",
       "List of ZelWires representing the Generalized Cylinder is empty."},
      {"an empty collection",
       [](auto& op, auto&) {
         // Static, so that the collection still exists when the operator runs after the lambda has
         // returned; the other local collections in this table are static for the same reason.
         static ZelRawCollPV empty;
         op.SetCrossSections(empty);
       },
       0, "QxSFInDegeneratedGCModel_ERR_9358", "Generalized Cylinder is empty."},
      {"one section",
       [](auto& op, auto& t) {
         static ZelRawCollPV one;
         one = ZelRawCollPV();
         one.Append(&t.lists[0]);
         op.SetCrossSections(one);
       },
       0, "QxSFInDegeneratedGCModel_ERR_9358", "Generalized Cylinder is empty."},
      {"an empty second section", [](auto&, auto& t) { t.lists[1].RemoveAll(); }, 0,
       "QxSFIntUnableToRecoverGCModel_ERR_9359", " failed with hr: -2147467259"},
      {"no pattern", [](auto& op, auto&) { op.SetLatticePatternNBModel(nullptr); }, 0,
       "QxSFInDegeneratedPatternLattice_ERR_9351", "_latticePatternNBModel is nullptr"},
      {"a one-node pattern", [&](auto& op, auto&) { op.SetLatticePatternNBModel(onePoint); }, 0,
       "QxSFInDegeneratedPatternLattice_ERR_9351", "Input Lattice Pattern is empty or degenerated"},
      {"a pattern coordinate that is not finite",
       [&](auto& op, auto&) {
         // One bad coordinate is enough to make the scaling fail, although the pattern has the
         // right number of nodes and bars.
         nanPattern->GetNodeFromId(3).x = std::numeric_limits<double>::quiet_NaN();
         op.SetLatticePatternNBModel(nanPattern);
       },
       0, "QxSFIntUnableToScaleLatticePattern_ERR_9352", "Failed to scale input Lattice Pattern"},
      {"sections that do not close",
       [](auto&, auto& t) {
         // Replaces the second side of the middle section by a wire that ends in the centre of the
         // rectangle, so it no longer meets the side that follows. The cylinder model is still
         // accepted and the failure appears when the lattice is generated.
         ZelWire* w = gcwires::Wire(t.factory, {ZelMathPoint(0, 0.5, 1), ZelMathPoint(0.5, 0.5, 1)});
         t.lists[1][2] = w;
       },
       0, "QxSFIntUnableToGenerateConformalLatticeFromGCModel_ERR_9354", "Failed to create Lattice from GCModel"},
      {"an empty generated lattice", [](auto&, auto&) { lattice::qx::SetGenerationAnswersEmptyForTest(true); }, 0,
       "QxSFIntGeneratedConformalLatticeIsDegenerated_ERR_9355", "Generated GCConformalNBLattice is empty."},
      {"a refused cleaning", [](auto&, auto&) { lattice::qx::SetCleaningFailsForTest(true); }, 0,
       "QxSFIntUnableToCleanGeneratedConformalLattice_ERR_9356", "Failed to clean generated GCConformal Lattice"},
      {"sections outside the volume",
       [](auto& op, auto& t) {
         t.lists.clear();
         // The new rectangles lie at x and y from 5 to 6, clear of the 1 x 1 x 2 box, so
         // generation works but nothing is left after the cut. As in Make, the vector is filled
         // before the addresses are taken.
         for (int k = 0; k < 3; ++k) t.lists.push_back(gcwires::Rectangle(t.factory, 5, 6, 5, 6, k));
         static ZelRawCollPV far;
         far = ZelRawCollPV();
         for (auto& l : t.lists) far.Append(&l);
         op.SetCrossSections(far);
       },
       0, "QxSFIntCleanConformalLatticeIsDegenerated_ERR_9357", "Clean-generated GCConformalNBLattice is empty."},
      {"a refused clash test",
       [](auto&, auto&) {
         // The hook needs the clash test to run at all, and the switch forces that. The status
         // E_FAIL is then returned as it is, with no error thrown.
         lattice::qx::SetClashFailsForTest(true);
         setenv("ActivateBGCavityIntersectionCheck", "0", 1);
         ZelLatticeOperatorIds::ReloadSwitchesForTest();
       },
       static_cast<int>(E_FAIL), nullptr, " failed with hr: -2147467259"},
      {"no volume", [](auto& op, auto&) { op.SetVolume(nullptr); }, 1, nullptr, "_volume is nullptr"},
      {"a volume of another body",
       [](auto& op, auto& t) {
         // A volume that belongs to another body ends with the same console line and return value
         // as no volume.
         ZelBody* other = ZelTopTools::CreateBoxBody(t.factory, ZelMathBox(ZelMathPoint(0, 0, 0), ZelMathPoint(1, 1, 1)));
         op.SetVolume(body_ops::VolumeOf(*other, 1));
       },
       1, nullptr, "_volume is nullptr"},
      {"more cells than the cap", [](auto& op, auto&) { op.SetBarLength(1e-3); }, 0,
       "QxSFInParameterOutOfRange_ERR_9321", "Bar Length asks for more lattice cells than 2000000"},
      {"a quotient beyond 32 bits", [](auto& op, auto&) { op.SetBarLength(1e-12); }, 0,
       "QxSFInParameterOutOfRange_ERR_9321", "Bar Length asks for more lattice cells"},
  };
  // The last two cases fail on the bar length in the 1 x 1 x 2 box. A bar of 1e-3 asks for 1000 x
  // 1000 x 2000 = 2e9 cells, over the cap of 2000000. A bar of 1e-12 already gives quotients of
  // 1e12 and 2e12, too large for 32 bits, and must be refused before a conversion can wrap.
  for (const Case& c : cases) {
    auto op = Make({1, 1, 2}, 3, CubicPattern(), 1.0, {}, c.setUp != nullptr);
    if (c.setUp) c.setUp(*op, *this);
    // Taken after setUp, because some cases create a wire or a body of their own that is meant to
    // stay.
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    if (c.id) {
      EXPECT_EQ(r.id, c.id) << c.name << r.out;
      EXPECT_EQ(r.request, std::vector<std::string>{"GCWires"}) << c.name;
      // Parameter errors also name the parameter at fault in the diagnostic.
      if (std::string(c.id).ends_with("9321")) {
        EXPECT_EQ(r.diagnostic, std::vector<std::string>{"BarLength"});
      }
    } else {
      EXPECT_TRUE(r.id.empty()) << c.name << " threw " << r.id;
      EXPECT_EQ(r.code, c.code) << c.name << r.out;
    }
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << r.out;
    EXPECT_NE(r.out.find("Error in RunOperator at ZelCreateConformalGCWiresLatticeTopExt:"), std::string::npos)
        << c.name;
    EXPECT_FALSE(op->GetResult()) << c.name;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.name;  // no cavity, no result left
    // Clears the hooks and the switch before the next case, which would otherwise fail for the
    // reason of this one.
    TearDown();
  }
}

TEST_F(ConformalGCWires, TheClashSwitchForcesTheTestWhateverItsValue) {
  // Sections well inside the box: the lattice meets none of its faces.
  for (const char* value : {"", "0"}) {
    auto op = Make({4, 4, 4}, 3, CubicPattern(), 1.0, {1, 3, 1, 3, 1, 3});
    // Without the switch a lattice that touches no face is accepted. This run is the baseline that
    // ties the later refusal to the switch and not to the input.
    ASSERT_EQ(gcrun::Run(*op).code, 0);
    setenv("ActivateBGCavityIntersectionCheck", value, 1);
    // Setting the variable has no effect until the switches are read again.
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.id, "QxSFIntDegeneratedBarGraph_ERR_9361") << r.out;
    EXPECT_NE(r.out.find("clashFaces.size() != 0 not satisfied."), std::string::npos);
    // Reaching the faces passes the test.
    auto reaching = Make({1, 1, 2}, 3, CubicPattern());
    EXPECT_EQ(gcrun::Run(*reaching).code, 0);
    TearDown();
  }
}

TEST_F(ConformalGCWires, DumpPrintsTheSectionsThatHoldWires) {
  auto op = Make({1, 1, 2}, 2, CubicPattern());
  // An emptied section gets no line in the dump, yet the one after it is still printed as number
  // 2: the number is the place in the collection, not a running count of lines.
  lists[0].RemoveAll();
  lists[1][3] = nullptr;
  ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
  Ext(*op).Dump(ZelNoxOutput::GetOut());
  const std::string text = capture.Text();
  EXPECT_NE(text.find("#     ZelCreateConformalGCWiresLattice         \n"), std::string::npos) << text;
  EXPECT_EQ(text.find("  Cross Section(1) Wires = "), std::string::npos) << text;
  std::ostringstream expected;
  expected << "  Cross Section(2) Wires = " << std::setw(6) << lists[1][1]->GetPersistentTag() << " "
           << lists[1][2]->GetPersistentTag() << " empty ZelWire " << lists[1][4]->GetPersistentTag() << " \n";
  EXPECT_NE(text.find(expected.str()), std::string::npos) << text;
  EXPECT_NE(text.find("  PatternBarGraph   = E_NOTIMPL\n"), std::string::npos) << text;
}

TEST_F(ConformalGCWires, RecordsCountWiresPerSectionAndReplayToTheSameLattice) {
  auto op = Make({1, 1, 2}, 3, CubicPattern());
  // Lists of 2, 0 and 3 wires, the first with an empty place: it is dropped on replay and
  // every later wire keeps its own section.
  lists[0].RemovePosition(4);
  lists[0].RemovePosition(3);
  lists[1].RemoveAll();
  lists[2].RemovePosition(4);
  lists[0][1] = nullptr;
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  // Labels are stored as plain characters in the record, so a byte search finds them. The absent
  // fourth label shows that one wire count is written per section.
  auto has = [&](const std::string& iText) {
    return std::search(bytes.begin(), bytes.end(), iText.begin(), iText.end()) != bytes.end();
  };
  for (const char* label : {"NbNoxCSInputs", "NbWiresInCS1", "NbWiresInCS2", "NbWiresInCS3"}) EXPECT_TRUE(has(label));
  EXPECT_FALSE(has("NbWiresInCS4"));
  std::vector<std::vector<uint32_t>> tags;
  {
    // The replay factory ends with this block, so plain tag numbers are kept and not pointers to
    // its wires.
    ZelGeoFactory replayFactory;
    auto loaded = body_ops::Load<ZelCreateConformalGCWiresLatticeTopOper>(replayFactory, bytes, 1,
                                                                           ZelLoadZelCreateConformalGCWiresLattice);
    ASSERT_TRUE(loaded.op);
    EXPECT_TRUE(loaded.closed);
    const ZelRawCollPV* sections = Ext(*loaded.op).GetCrossSections();
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->Size(), 3);
    for (int i = 1; i <= 3; ++i) {
      tags.emplace_back();
      // The collection holds untyped pointers, hence the cast back to the list type. Wires are
      // used without a null test because empty places are expected to be dropped on replay.
      for (ZelWire* w : *static_cast<const ZelListPtrZelWire*>((*sections)[i])) tags.back().push_back(w->GetPersistentTag());
    }
  }
  // Expected from the edited lists: 1, 0 and 3 tags. The empty middle entry matters, for without
  // it a replay that moved wires from the third section into the second could not be told apart.
  std::vector<std::vector<uint32_t>> expected;
  for (const auto& l : lists) {
    expected.emplace_back();
    for (ZelWire* w : l)
      if (w) expected.back().push_back(w->GetPersistentTag());
  }
  EXPECT_EQ(tags, expected);

  // A full record replays, after its loader has returned, to the same lattice.
  auto full = Make({1, 1, 2}, 3, BccPattern());
  // The original runs before it is recorded, which also shows that a finished run leaves the
  // operator fit for recording.
  const Outcome a = gcrun::Run(*full);
  ASSERT_EQ(a.code, 0) << a.out;
  ZelGeoFactory replayFactory;
  auto loaded = body_ops::Load<ZelCreateConformalGCWiresLatticeTopOper>(replayFactory, body_ops::Record(factory, *full),
                                                                         1, ZelLoadZelCreateConformalGCWiresLattice);
  ASSERT_TRUE(loaded.op);
  const Outcome b = gcrun::Run(*loaded.op);
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_EQ(ShapeOf(*LatticeOf(*a.result)), ShapeOf(*LatticeOf(*b.result)));

  // Without a collection: no section, and the replay fails with 9358.
  auto none = Make({1, 1, 2}, 3, CubicPattern(), 1.0, {}, false);
  ZelGeoFactory emptyFactory;
  auto empty = body_ops::Load<ZelCreateConformalGCWiresLatticeTopOper>(emptyFactory, body_ops::Record(factory, *none), 1,
                                                                        ZelLoadZelCreateConformalGCWiresLattice);
  ASSERT_TRUE(empty.op);
  // The replayed operator has a collection of size 0 where the recorded one had none, and both are
  // refused with the same id.
  EXPECT_EQ(Ext(*empty.op).GetCrossSections()->Size(), 0);
  EXPECT_EQ(gcrun::Run(*empty.op).id, "QxSFInDegeneratedGCModel_ERR_9358");
  // Another version is refused.
  ZelGeoFactory otherFactory;
  // Keeps what the loader prints about the refusal out of the test output.
  zeltest::StdoutCapture capture;
  auto refused = body_ops::Load<ZelCreateConformalGCWiresLatticeTopOper>(otherFactory, body_ops::Record(factory, *full),
                                                                          2, ZelLoadZelCreateConformalGCWiresLattice);
  capture.Text();
  EXPECT_FALSE(refused.op);
}

}  // namespace
