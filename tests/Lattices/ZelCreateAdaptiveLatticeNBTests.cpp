// The adaptive LatticeNB operator: radii by the interpolation formula, clamping, errors
// that leave the caller's lattice as it was, dump, record and replay.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ConformalGCLatticeTestSupport.h"
#include "ZelCreateAdaptiveLatticeNBTopExt.h"
#include "ZelCreateAdaptiveLatticeNBTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

using namespace gcrun;

namespace {

// Four columns from z = 0 to 10 through z = 5: 12 nodes, 8 beams.
std::shared_ptr<LatticeNBModel> Columns() {
  // Every node and beam end starts with radius 1, which the refusal test later uses to recognise a
  // lattice that no run has changed.
  auto m = std::make_shared<LatticeNBModel>();
  for (double x : {2.5, 7.5})
    for (double y : {2.5, 7.5}) {
      const uint32_t a = m->AddNode(x, y, 0, 1), b = m->AddNode(x, y, 5, 1), c = m->AddNode(x, y, 10, 1);
      m->AddBeam(a, b, 1, 1);
      m->AddBeam(b, c, 1, 1);
    }
  return m;
}

// The collection counts from 1 when read back, so the second number here is values[2].
ZelRawColldouble Values(std::initializer_list<double> iValues) {
  ZelRawColldouble v;
  for (double d : iValues) v.Append(d);
  return v;
}

// Holds a box from 0 to 10 on each axis and its volume, which all operators of one test share. The
// operators change the lattice they are given in place, so a test that compares radii passes a
// separate lattice wherever an earlier run would disturb the result.
class AdaptiveLatticeNB : public ::testing::Test {
 protected:
  void SetUp() override {
    body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
    ZelListPtrZelVolume volumes;
    body->GetVolumes(volumes);
    volume = volumes[1];
  }
  void TearDown() override {
    unsetenv("BuildExplicitFromAdaptiveLatticeNBDumpPath");
    // The switches are cached, so unsetting the variable has no effect on later tests without this
    // reload.
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
  }
  // Leaves the radius mode unset on purpose: an operator run straight from here is refused, and
  // each test must choose a mode first. A null lattice is accepted, which the refusal and record
  // tests use.
  std::unique_ptr<ZelCreateAdaptiveLatticeNBTopOper> Make(std::shared_ptr<LatticeNBModel> iLattice) {
    ZelTopData topData;
    std::unique_ptr<ZelCreateAdaptiveLatticeNBTopOper> op(ZelCreateCreateAdaptiveLatticeNBTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    op->SetVolume(volume);
    op->SetLatticeNBModel(std::move(iLattice));
    return op;
  }
  static ZelCreateAdaptiveLatticeNBTopExt& Ext(ZelCreateAdaptiveLatticeNBTopOper& iOp) {
    // The cast is unchecked, so the operator must carry this extension type or one derived from
    // it, such as OddRecord.
    return *static_cast<ZelCreateAdaptiveLatticeNBTopExt*>(iOp.GetImplicitExtension());
  }
  // Mode 2 along iDirection with pairs.
  void Varying(ZelCreateAdaptiveLatticeNBTopOper& ioOp, ZelMathVector iDirection, ZelRawColldouble iPairs,
               SF::InterpolationMode iMode = SF::InterpolationLinear) {
    ioOp.SetRadiusMode(ZelAdaptiveVariableParameterModeVariable);
    ioOp.SetRadiusReferencePoint(ZelMathPoint(0, 0, 0));
    ioOp.SetRadiusReferenceDirection(iDirection);
    ioOp.SetRadiusInterpolationMode(iMode);
    ioOp.SetRadiusByParametricValues(iPairs);
  }
  // Every node's radius and both ends of every beam against f(node).
  static void ExpectRadii(const LatticeNBModel& iLattice, const std::function<double(const LatticeNBModel::NodeType&)>& f,
                          double iTolerance = 1e-9) {
    // The tolerance applies to the nodes alone. Beam ends must equal their node's radius exactly,
    // as both have to hold the same number.
    for (uint32_t i = 0; i < iLattice.NumNodes(); ++i)
      EXPECT_NEAR(iLattice.GetNodeFromId(i).radius, f(iLattice.GetNodeFromId(i)), iTolerance) << i;
    for (auto [it, end] = iLattice.GetBeams(); it != end; ++it) {
      const auto& b = iLattice.GetBeam(*it);
      EXPECT_EQ(b.firstRadius, iLattice.GetNodeFromId(b.first).radius);
      EXPECT_EQ(b.secondRadius, iLattice.GetNodeFromId(b.second).radius);
    }
  }
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
};

TEST_F(AdaptiveLatticeNB, UniformRadiusWithinTheLimitsOfTheVolume) {
  auto lattice = Columns();
  auto op = Make(lattice);
  op->SetRadiusMode(ZelAdaptiveVariableParameterModeUniform);
  op->SetRadius(0.1234567);
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  // The limits come from the volume and not from the caller; the upper one equals half the box's
  // side of 10.
  EXPECT_EQ(Ext(*op).GetLastRadiusMin(), 0.0859375);
  EXPECT_EQ(Ext(*op).GetLastRadiusMax(), 5.0);
  EXPECT_EQ(LatticeOf(*r.result).get(), lattice.get());  // the caller's very lattice
  // The input 0.1234567 arrives as 0.123457. The tolerance of 1e-15 makes the unrounded value
  // fail.
  ExpectRadii(*lattice, [](const auto&) { return 0.123457; }, 1e-15);
  // The limits pass; one ulp beyond does not.
  const double rMin = 0.0859375, rMax = 5.0;
  for (double radius : {rMin, rMax}) {
    op->SetRadius(radius);
    EXPECT_EQ(gcrun::Run(*op).code, 0) << radius;
  }
  const struct {
    double radius;
    const char* relation;
    const char* kind;
    const char* bound;
  } beyond[] = {{std::nextafter(rMin, 0.0), "<", "Min", "0.0859375"}, {std::nextafter(rMax, 10.0), ">", "Max", "5"}};
  // The limit test has to see the radius before any rounding, or a value one ulp outside could be
  // rounded onto or across the limit and pass.
  for (const auto& c : beyond) {
    auto fresh = Make(Columns());
    fresh->SetRadiusMode(ZelAdaptiveVariableParameterModeUniform);
    fresh->SetRadius(c.radius);
    const int before = factory.GetBodyCount();
    const Outcome e = gcrun::Run(*fresh);
    EXPECT_EQ(e.id, "QxSFAdaptiveLatticeNBInParameterOutOfRange_ERR_9372");
    // The five entries are the name, the radius as text, the relation, the kind of limit and the
    // limit. The text of the radius is compared with nothing but the request below, so its format
    // is not fixed here.
    ASSERT_EQ(e.diagnostic.size(), 5u);
    EXPECT_EQ(e.diagnostic[0], "Radius");
    EXPECT_EQ(e.diagnostic[2], c.relation);
    EXPECT_EQ(e.diagnostic[3], c.kind);
    EXPECT_EQ(e.diagnostic[4], c.bound);
    EXPECT_EQ(e.request, (std::vector<std::string>{e.diagnostic[1], "Radius"}));
    EXPECT_EQ(factory.GetBodyCount(), before);
  }
}

TEST_F(AdaptiveLatticeNB, VaryingRadiusFollowsTheInterpolation) {
  // Linear along z: 0.3 + 0.03 z.
  auto lattice = Columns();
  auto op = Make(lattice);
  // The slope is (0.6 - 0.3) / 10 = 0.03, so the nodes at z = 0, 5 and 10 get 0.3, 0.45 and 0.6.
  Varying(*op, ZelMathVector(0, 0, 1), Values({0, 0.3, 10, 0.6}));
  ASSERT_EQ(gcrun::Run(*op).code, 0);
  ExpectRadii(*lattice, [](const auto& n) { return 0.3 + 0.03 * n.z; });
  // The same field as points with a direction of length 2 (t = 2 z): the same radii.
  auto byPoints = Columns();
  auto op2 = Make(byPoints);
  op2->SetRadiusMode(ZelAdaptiveVariableParameterModeVariable);
  // The points at z = 0 and 10 lie at t = 0 and 20. A node at z = 5 has t = 10, halfway, and gets
  // 0.45 as before; a direction scaled in just one of the two places would shift the radii.
  op2->SetRadiusReferenceDirection(ZelMathVector(0, 0, 2));
  op2->SetRadiusInterpolationMode(SF::InterpolationLinear);
  ZelListValZelMathPoint points;
  points.Append(ZelMathPoint(0, 0, 0));
  points.Append(ZelMathPoint(0, 0, 10));
  op2->SetRadiusByListOfPointsAndValues(points, Values({0.3, 0.6}));
  ASSERT_EQ(gcrun::Run(*op2).code, 0);
  ExpectRadii(*byPoints, [](const auto& n) { return 0.3 + 0.03 * n.z; });
  EXPECT_EQ(Ext(*op2).GetRadiusParametricValues().Size(), 0);  // the caller's field is left as set
  // Clamped to the limits: along x, (0, 0.2) to (10, 8).
  auto clamped = Columns();
  auto op3 = Make(clamped);
  // The slope is 0.78 per unit of x. At x = 2.5 the radius is 0.2 + 1.95 = 2.15; at x = 7.5 it
  // would be 6.05 and is cut to the upper limit of 5.
  Varying(*op3, ZelMathVector(1, 0, 0), Values({0, 0.2, 10, 8}));
  ASSERT_EQ(gcrun::Run(*op3).code, 0);
  ExpectRadii(*clamped, [](const auto& n) { return n.x < 5 ? 2.15 : 5.0; });
  // Polynomial: the cubic Hermite with centred tangents.
  auto cubic = Columns();
  auto op4 = Make(cubic);
  Varying(*op4, ZelMathVector(0, 0, 1), Values({0, 0.3, 5, 0.5, 10, 0.4}), SF::InterpolationPolynomial);
  ASSERT_EQ(gcrun::Run(*op4).code, 0);
  // All nodes lie on the given values, where a linear field would agree as well. The probe below,
  // with a node between two of them, tells the modes apart.
  ExpectRadii(*cubic, [](const auto& n) { return n.z == 0 ? 0.3 : n.z == 5 ? 0.5 : 0.4; });
  LatticeNBModel probe;
  probe.AddNode(1, 1, 2.5, 1);
  probe.AddNode(1, 1, 5, 1);
  probe.AddBeam(0, 1, 1, 1);
  auto probeLattice = std::make_shared<LatticeNBModel>(probe);
  auto op5 = Make(probeLattice);
  Varying(*op5, ZelMathVector(0, 0, 1), Values({0, 0.3, 5, 0.5, 10, 0.4}), SF::InterpolationPolynomial);
  ASSERT_EQ(gcrun::Run(*op5).code, 0);
  // On the span from 0 to 5 the end tangent is one-sided, (0.5 - 0.3) / 5 = 0.04, and the inner
  // one centred, (0.4 - 0.3) / 10 = 0.01. The midpoint is 0.4 + 5/8 * (0.04 - 0.01) = 0.41875,
  // where a linear field gives 0.4.
  EXPECT_NEAR(probeLattice->GetNodeFromId(0).radius, 0.41875, 1e-9);
  EXPECT_NEAR(probeLattice->GetNodeFromId(1).radius, 0.5, 1e-9);
}

TEST_F(AdaptiveLatticeNB, RefusalsCarryTheirParametersAndLeaveTheLatticeAsItWas) {
  // The change in set is applied to a new operator. The line is searched for in the console
  // output; an empty one is found in any output and so checks nothing.
  struct Case {
    const char* what;
    std::function<void(ZelCreateAdaptiveLatticeNBTopOper&)> set;
    std::string id;
    std::vector<std::string> diagnostic;
    std::string line;
  };
  ZelListValZelMathPoint onePoint, twoPoints;
  onePoint.Append(ZelMathPoint(0, 0, 0));
  twoPoints.Append(ZelMathPoint(0, 0, 0));
  twoPoints.Append(ZelMathPoint(0, 0, 10));
  auto varying = [this](ZelRawColldouble v, SF::InterpolationMode m = SF::InterpolationLinear,
                        ZelMathVector d = ZelMathVector(0, 0, 1)) {
    // Captures the arguments by value, because the returned function runs in the loops below,
    // after this call has ended.
    return [this, v, m, d](ZelCreateAdaptiveLatticeNBTopOper& op) { Varying(op, d, v, m); };
  };
  // In the refusals for too few points the last entry is the number of usable pairs: three numbers
  // make one full pair, and two points with one value also make one.
  const Case cases[] = {
      {"mode 0", [](auto&) {}, "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370",
       {"Radius", "Undefined", "Spatial variation Mode"}, "Bar Graph Radius spatial variation has not been setted."},
      {"no direction", varying(Values({0, 1, 10, 2}), SF::InterpolationLinear, ZelMathVector(0, 0, 0)),
       "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370", {"Radius", "Variable", "Reference Direction"},
       "reference direction is (almost) null"},
      {"short direction", varying(Values({0, 1, 10, 2}), SF::InterpolationLinear, ZelMathVector(0, 0, 1e-4)),
       "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370", {"Radius", "Variable", "Reference Direction"}, ""},
      {"interpolation 0", varying(Values({0, 1, 10, 2}), SF::InterpolationNotSet),
       "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370", {"Radius", "Variable", "Interpolation Mode"},
       "InterpolationMode was not set."},
      {"three numbers", varying(Values({0, 1, 10})), "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9371",
       {"Radius", "Variable", "1"}, "has less than 2 points."},
      {"one point",
       [&](auto& op) {
         // The empty pairs leave the points set on the next line as the only source of the field.
         Varying(op, ZelMathVector(0, 0, 1), {});
         op.SetRadiusByListOfPointsAndValues(onePoint, Values({1}));
       },
       "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9371", {"Radius", "Variable", "1"},
       "has not been defined or has less than 2 points."},
      {"fewer values than points",
       [&](auto& op) {
         Varying(op, ZelMathVector(0, 0, 1), {});
         op.SetRadiusByListOfPointsAndValues(twoPoints, Values({1}));
       },
       "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9371", {"Radius", "Variable", "1"}, "less than 2 points."},
      {"step mode by points",
       [&](auto& op) {
         // Step mode is refused for points, while the same mode given by pairs runs in the second
         // loop of this test. The name in this diagnostic ends with a space, and the comparison is
         // exact.
         Varying(op, ZelMathVector(0, 0, 1), {}, SF::InterpolationStep);
         op.SetRadiusByListOfPointsAndValues(twoPoints, Values({1, 2}));
       },
       "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370", {"Radius ", "Variable", "Interpolation Mode"},
       "Setted Bar Graph Radius InterpolationMode is currently unavailable."},
      {"no volume", [](auto& op) { op.SetVolume(nullptr); }, "QxSFAdaptiveLatticeNBInCavityVolumeNotDefined_ERR_9373",
       {}, "_volume is nullptr"},
  };
  for (const Case& c : cases) {
    // A new lattice for each case, so that the radius check at the end of the loop speaks for this
    // run alone.
    auto lattice = Columns();
    auto op = Make(lattice);
    c.set(*op);
    // Counted after Make and the change, so the comparison covers the run alone.
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.id, c.id) << c.what;
    EXPECT_EQ(r.diagnostic, c.diagnostic) << c.what;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << r.out;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
    // A refusal has to come before any radius is written, as the caller's lattice is changed in
    // place and not restored from a copy here.
    ExpectRadii(*lattice, [](const auto&) { return 1.0; });
  }
  // Five numbers pass (the unpaired last is left out); step by pairs reaches the engine.
  for (auto set : {varying(Values({0, 0.3, 10, 0.6, 7})), varying(Values({0, 0.3, 10, 0.6}), SF::InterpolationStep)}) {
    auto lattice = Columns();
    auto op = Make(lattice);
    set(*op);
    EXPECT_EQ(gcrun::Run(*op).code, 0);
  }
  // No lattice.
  auto op = Make(nullptr);
  // A missing lattice ends with code 1 and a console line but no error id, unlike the refusals
  // above.
  const Outcome r = gcrun::Run(*op);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.id.empty());
  EXPECT_NE(r.out.find("_latticeNBModel is nullptr"), std::string::npos);
}

TEST_F(AdaptiveLatticeNB, OneDumpPerRunWithItsName) {
  const std::string folder = ::testing::TempDir() + "adaptivedumps";
  // Clears what an interrupted earlier run may have left, since the file count below must be
  // exact.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  auto op = Make(Columns());
  op->SetRadiusMode(ZelAdaptiveVariableParameterModeUniform);
  op->SetRadius(0.5);
  ASSERT_EQ(gcrun::Run(*op).code, 0);
  // The switch was not set for this run, so the folder must still be empty.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  setenv("BuildExplicitFromAdaptiveLatticeNBDumpPath", folder.c_str(), 1);
  // Without this the second run would still see the cached, unset switch.
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  ASSERT_EQ(gcrun::Run(*op).code, 0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // text between the prefix and the ending checked below is left open.
  EXPECT_EQ(names[0].rfind("ZelCreateAdaptiveLatticeNBTopExt_Ln", 0), 0u) << names[0];
  EXPECT_NE(names[0].find("__latticeNBModel.get().o3p"), std::string::npos) << names[0];
  std::filesystem::remove_all(folder);
  // The dump: no radius line.
  ZelNoxOutputCapture capture(ZelNoxOutput::GetQrt());
  Ext(*op).Dump(ZelNoxOutput::GetQrt());
  const std::string text = capture.Text();
  EXPECT_NE(text.find("  BarGraph   = E_NOTIMPL\n"), std::string::npos) << text;
  // Holds although a radius of 0.5 is set on this operator: the word must not occur anywhere in
  // the dump.
  EXPECT_EQ(text.find("Radius"), std::string::npos) << text;
}

// An extension whose record carries two dropped arguments, or declares a second object.
enum class RecordVariant { Arguments, TwoObjects };
// Read by the overrides of OddRecord while a record is being written, so it has to be set before
// Record is called.
RecordVariant sVariant = RecordVariant::Arguments;
// Writes records that the normal extension does not produce, to see how the loader deals with
// them. Each variant changes one override and leaves the other to the base class.
struct OddRecord : ZelCreateAdaptiveLatticeNBTopExt {
  using ZelCreateAdaptiveLatticeNBTopExt::ZelCreateAdaptiveLatticeNBTopExt;
  void RequireDefinitionOfInputAndOutputObjects() override {
    ZelCreateAdaptiveLatticeNBTopExt::RequireDefinitionOfInputAndOutputObjects();
    // The volume is declared a second time after the base class has declared its own objects. The
    // loader then finds no usable volume and refuses the record.
    if (sVariant == RecordVariant::TwoObjects) AddInputObject(GetVolume(), 32);
  }
  void WriteInputExt(ZelNoxStream& ioStream) override {
    if (sVariant != RecordVariant::Arguments) return ZelCreateAdaptiveLatticeNBTopExt::WriteInputExt(ioStream);
    // Calls the version of ZelExtGeoOperator directly, passing over the adaptive one, because the
    // adaptive part is written by hand below. The fields must keep the order in which the loader
    // reads them.
    ZelExtGeoOperator::WriteInputExt(ioStream);
    size_t position = 0;
    short header = 0;
    ioStream.OpenWriteStreamHeader(position, header, 1, "");
    // The two values have no place in the operator. The loader has to read past them, and the
    // later check of Radius = 0.5 shows that it stays in step with the stream.
    ioStream.WriteULong("ArgumentsCount", 2);
    ioStream.WriteDouble("arg1", 1.5);
    ioStream.WriteDouble("arg2", 2.5);
    ioStream.WriteULong("RadiusMode", 1);
    ioStream.WriteDouble("Radius", 0.5);
    ioStream.WritePoint("RadiusReferenceOrigin", ZelMathPoint(0, 0, 0));
    for (const char* label : {"RadiusReferenceDirection", "RadiusReferenceLeft", "RadiusReferenceUp"})
      ioStream.WriteVector(label, ZelMathVector(0, 0, 0));
    ioStream.WriteULong("RadiusInterpolationMode", 0);
    // A count of zero means that no parameter values follow, so the bar graph comes next.
    ioStream.WriteULong("RadiusScalarGridCount", 0);
    auto* barGraph = new ZelQxBarGraph(GetLatticeNBModel());
    barGraph->Stream(ioStream);
    // Gives up the reference held since the new; streaming was all it was needed for.
    barGraph->Release();
    // Needs the position and header filled in by the matching open call, so both must stay
    // unchanged in between.
    ioStream.CloseWriteStreamHeader(position, header);
  }
};

TEST_F(AdaptiveLatticeNB, RecordsReplayTheRadiusField) {
  using namespace body_ops;
  // Loads the bytes as version 1 into the given factory. The console output is captured in every
  // case and handed back when the caller passes a string.
  auto load = [&](const std::vector<uint8_t>& bytes, ZelGeoFactory& f, std::string* out = nullptr) {
    zeltest::StdoutCapture capture;
    auto loaded = Load<ZelCreateAdaptiveLatticeNBTopOper>(f, bytes, 1, ZelLoadZelCreateAdaptiveLatticeNB);
    const std::string text = capture.Text();
    if (out) *out = text;
    return loaded;
  };
  {
    // A new operator: everything zero; its replay fails on the unset mode.
    auto op = Make(Columns());
    // A factory of its own, so nothing in the replay can lean on objects of the recording one. It
    // is declared before the loaded operator and thus outlives it.
    ZelGeoFactory f;
    auto loaded = load(Record(factory, *op), f);
    ASSERT_TRUE(loaded.op);
    EXPECT_TRUE(loaded.closed);
    auto& ext = Ext(*loaded.op);
    EXPECT_EQ(ext.GetRadiusMode(), ZelAdaptiveVariableParameterModeUndefined);
    EXPECT_EQ(ext.GetRadiusParametricValues().Size(), 0);
    // The recorded state is incomplete but loads without error; the missing mode is refused at the
    // run, not by the loader.
    EXPECT_EQ(gcrun::Run(*loaded.op).id, "QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370");
  }
  {
    // Four values come back in order, and the replay writes the same radii.
    auto lattice = Columns();
    auto op = Make(lattice);
    Varying(*op, ZelMathVector(0, 0, 1), Values({0, 0.3, 10, 0.6}));
    ZelGeoFactory f;
    auto loaded = load(Record(factory, *op), f);
    ASSERT_TRUE(loaded.op);
    const auto& values = Ext(*loaded.op).GetRadiusParametricValues();
    ASSERT_EQ(values.Size(), 4);
    // Odd positions hold t and even ones the radius, so entries 2 and 4 are the two radii.
    EXPECT_EQ(values[2], 0.3);
    EXPECT_EQ(values[4], 0.6);
    const Outcome a = gcrun::Run(*op), b = gcrun::Run(*loaded.op);
    ASSERT_EQ(b.code, 0) << b.out;
    std::ostringstream ta, tb;
    // Compares the whole written lattices as text, which covers more than the radii and leaves no
    // tolerance.
    lattice::StreamO3P(ta, *LatticeOf(*a.result));
    lattice::StreamO3P(tb, *LatticeOf(*b.result));
    EXPECT_EQ(ta.str(), tb.str());
  }
  {
    // A field given by points before any run is recorded as its pairs.
    auto op = Make(Columns());
    op->SetRadiusMode(ZelAdaptiveVariableParameterModeVariable);
    op->SetRadiusReferenceDirection(ZelMathVector(0, 0, 2));
    op->SetRadiusInterpolationMode(SF::InterpolationLinear);
    ZelListValZelMathPoint points;
    points.Append(ZelMathPoint(0, 0, 0));
    points.Append(ZelMathPoint(0, 0, 10));
    op->SetRadiusByListOfPointsAndValues(points, Values({0.3, 0.6}));
    ZelGeoFactory f;
    auto loaded = load(Record(factory, *op), f);
    ASSERT_TRUE(loaded.op);
    const auto& values = Ext(*loaded.op).GetRadiusParametricValues();
    ASSERT_EQ(values.Size(), 4);
    // The second point (0, 0, 10) and the direction (0, 0, 2) give t = 20, so the record holds the
    // scaled parameter and not the height.
    EXPECT_EQ(values[3], 20.0);
    const Outcome b = gcrun::Run(*loaded.op);
    ASSERT_EQ(b.code, 0) << b.out;
    ExpectRadii(*LatticeOf(*b.result), [](const auto& n) { return 0.3 + 0.03 * n.z; });
  }
  // Both objects stay in scope as long as topData is used, because the function returns a
  // reference and takes them as its sources.
  ZelTopData given, local;
  const ZelTopData& topData = ZelImplicitOperTopExt::MakeTopDataConformToImplicitExtension(&given, local, 8711);
  for (RecordVariant variant : {RecordVariant::Arguments, RecordVariant::TwoObjects}) {
    // Must come before Record below, which triggers the overrides that read it.
    sVariant = variant;
    auto* ext = new OddRecord(factory, topData, body);
    std::unique_ptr<ZelCreateAdaptiveLatticeNBTopOperImpl> odd(ZelCreateAdaptiveLatticeNBTopOperImpl::New(factory, topData, *ext));
    odd->SetVolume(volume);
    odd->SetLatticeNBModel(Columns());
    ZelGeoFactory f;
    std::string out;
    auto loaded = load(Record(factory, *odd), f, &out);
    if (variant == RecordVariant::Arguments) {
      ASSERT_TRUE(loaded.op) << out;
      EXPECT_EQ(Ext(*loaded.op).GetRadius(), 0.5);
    } else {
      EXPECT_FALSE(loaded.op);
      EXPECT_NE(out.find("inputVolume is nullptr"), std::string::npos) << out;
    }
  }
  // Recorded before a lattice is set: refused by the loader.
  auto op = Make(nullptr);
  ZelGeoFactory f;
  std::string out;
  auto loaded = load(Record(factory, *op), f, &out);
  EXPECT_FALSE(loaded.op);
  EXPECT_NE(out.find("latticeNBModel not satisfied."), std::string::npos) << out;
  // A refused load must also remove the body it had begun to build.
  EXPECT_EQ(f.GetBodyCount(), 0);
}

}  // namespace
