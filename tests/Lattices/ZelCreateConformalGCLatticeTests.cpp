// The conformal GC lattice operator: lattices of known counts and lengths, the retry,
// the clash test, errors, dumps, record and replay.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ConformalGCLatticeTestSupport.h"
#include "ConformalLatticeCleaning.h"
#include "GCTestBodies.h"
#include "GeneralizedCylinder.h"
#include "LatticeCallLog.h"
#include "ZelConformalGCLatticeRun.h"
#include "ZelCreateConformalGCLatticeTopExt.h"
#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelMathDebug.h"
#include "ZelNoxStream.h"
#include "ZelTestCapture.h"

using namespace gcrun;

namespace {

// Holds the body and end faces of the operator made last, and helpers to reach its extension and
// to count logged calls. The tests steer the run through process-wide hooks, which TearDown
// resets.
class ConformalGCLattice : public ::testing::Test {
 protected:
  void TearDown() override {
    // These hooks are global to the process; left set, they would make later tests retry or fail.
    // The reload stands last because it reads the variable and the debug override reset just
    // before.
    lattice::qx::SetFailingInterpolationMethodForTest(-1);
    lattice::qx::SetClashAnswersEmptyForTest(false);
    lattice::calllog::Enable(false);
    unsetenv("CreateConformalGCLatticeTopExtDumpPath");
    ZelNoxSetDebugAvailableForTest(-1);
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
  }
  // An operator on a body made of iShape, between its bottom and top faces.
  std::unique_ptr<ZelCreateConformalGCLatticeTopOper> Make(const gctest::Shape& iShape, double iBarLength,
                                                           std::shared_ptr<LatticeNBModel> iPattern, bool iEdges = true) {
    // Every call builds another body and points body, bottom and top at it. A test that compares
    // body counts must therefore count after Make, and one that calls Make twice loses its hold on
    // the first body's faces.
    body = gctest::MakeBody(factory, iShape);
    ZelTopData topData;
    std::unique_ptr<ZelCreateConformalGCLatticeTopOper> op(
        ZelCreateCreateConformalGCLatticeTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    // Relies on the shape having a face at height 0 and one at its own height, as front() on an
    // empty list is undefined.
    bottom = gctest::FacesAtZ(*body, 0).front();
    top = gctest::FacesAtZ(*body, iShape.z).front();
    op->SetVolume(gctest::Volume(*body));
    op->SetBarLength(iBarLength);
    op->SetBarRadius(0.3);
    op->SetLatticePatternNBModel(std::move(iPattern));
    op->SetSupportFace(bottom);
    op->SetGuideFace(top);
    // Without the edges the operator has just its two faces; the record tests use this to add a
    // single edge and see which ones are stored.
    if (iEdges) {
      op->SetSupportEdgeStart(gctest::EdgeAtY(bottom, false));
      op->SetSupportEdgeEnd(gctest::EdgeAtY(bottom, true));
      op->SetGuideEdgeStart(gctest::EdgeAtY(top, false));
      op->SetGuideEdgeEnd(gctest::EdgeAtY(top, true));
    }
    return op;
  }
  ZelCreateConformalGCLatticeTopExt& Ext(ZelCreateConformalGCLatticeTopOper& iOp) {
    // The cast is unchecked and holds for operators made with the standard extension.
    return *static_cast<ZelCreateConformalGCLatticeTopExt*>(iOp.GetImplicitExtension());
  }
  static size_t Calls(const char* iFunction) {
    size_t n = 0;
    // Each comparison adds 0 or 1. The log must be enabled before the run, or the count is 0
    // whatever was called.
    for (const auto& e : lattice::calllog::Entries()) n += e.function == iFunction;
    return n;
  }
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelFace* bottom = nullptr;
  ZelFace* top = nullptr;
};

TEST_F(ConformalGCLattice, TenCubeGetsTheGridOfItsCellsAndNothingIsLeftBehind) {
  // With a bar length of 2.5 the box of 10 gets 4 cells each way: 5 * 5 * 5 = 125 nodes and 3 * 4
  // * 5 * 5 = 300 beams.
  auto op = Make({}, 2.5, CubicPattern(7.0));  // the pattern's own size does not count
  // Taken after Make, so the input body is already counted and the run may add just one more.
  const int before = factory.GetBodyCount();
  lattice::calllog::Enable(true);
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.result);
  EXPECT_EQ(factory.GetBodyCount(), before + 1);  // the result only: no wire, no cavity
  auto lattice = LatticeOf(*r.result);
  ASSERT_TRUE(lattice);
  EXPECT_EQ(lattice->NumNodes(), 125u);
  EXPECT_EQ(lattice->NumBeams(), 300u);
  for (uint32_t i = 0; i < lattice->NumNodes(); ++i) {
    const auto& n = lattice->GetNodeFromId(i);
    // A coordinate divided by the cell size must be a whole number, so every node sits on the grid
    // without the test listing them.
    for (double c : {n.x, n.y, n.z}) EXPECT_NEAR(c / 2.5, std::round(c / 2.5), 1e-9);
    EXPECT_EQ(n.radius, 0.3);
  }
  for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
    const auto& b = lattice->GetBeam(*it);
    EXPECT_NEAR(Length(*lattice, b), 2.5, 1e-9);
    EXPECT_EQ(b.firstRadius, 0.3);
    EXPECT_EQ(b.secondRadius, 0.3);
  }
  // The counts handed on, NURBS first; no stitching face, so no clash test.
  EXPECT_EQ(Calls("GetListOfFacesInClash"), 0u);
  const auto entries = lattice::calllog::Entries();
  bool generated = false;
  for (const auto& e : entries) {
    if (e.function == "CreateGeneralyzedCylinderBetweenSurfaces") {
      EXPECT_EQ(e.ints[0], 4);
    }
    if (e.function == "CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption") {
      // The first three numbers are the cell counts. The whole list is compared, so a change in
      // the other arguments fails as well.
      EXPECT_EQ(e.ints, (std::vector<long long>{4, 4, 4, 0, 0, 0, 0, 0, 0, 0}));
      generated = true;
    }
  }
  // Without this the loop would pass if the generating call never appeared in the log.
  EXPECT_TRUE(generated);
}

TEST_F(ConformalGCLattice, CountsFollowTheBarLength) {
  struct Case {
    gctest::Shape shape;
    double bar;
    bool bcc;
    size_t nodes, beams;
    // A value of -1 marks lattices whose beams differ in length; for them the check of single
    // beams is skipped.
    double length;  // of every beam, when one length
  };
  // A bar of 3 gives 3 cells a side, as do 0, a negative number and NaN: 4 * 4 * 4 = 64 nodes. The
  // 10 x 6 x 4 box with bar 2 gets 5, 3 and 3 cells, the last raised from 2: 6 * 4 * 4 = 96 nodes
  // and 80 + 72 + 72 = 224 beams. The body-centred pattern adds 64 centres to 125 corners and has
  // 64 * 8 = 512 beams of half a cell diagonal.
  const Case cases[] = {
      {{}, 3.0, false, 64, 144, 10.0 / 3},   {{}, 0.0, false, 64, 144, 10.0 / 3},
      {{}, -1.0, false, 64, 144, 10.0 / 3},  {{}, NAN, false, 64, 144, 10.0 / 3},
      {{10, 6, 4}, 2.0, false, 96, 224, -1}, {{}, 2.5, true, 189, 512, 2.5 * std::sqrt(3.0) / 2},
      {{10, 10, 10, 6, 6}, 2.5, false, 125, 300, -1},
  };
  for (const Case& c : cases) {
    auto op = Make(c.shape, c.bar, c.bcc ? BccPattern() : CubicPattern());
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << c.bar << r.out;
    EXPECT_TRUE(r.id.empty());
    auto lattice = LatticeOf(*r.result);
    EXPECT_EQ(lattice->NumNodes(), c.nodes) << c.bar;
    EXPECT_EQ(lattice->NumBeams(), c.beams) << c.bar;
    double total = 0.0;
    for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
      const double l = Length(*lattice, lattice->GetBeam(*it));
      total += l;
      if (c.length > 0) {
        EXPECT_NEAR(l, c.length, 1e-9);
      }
    }
    // Just the tapered shape sets topX. Its five layers are 10, 9, 8, 7 and 6 wide with ten lines
    // each, 400 in all, and the 25 rising lines add about 254.93.
    if (c.shape.topX > 0) {
      EXPECT_NEAR(total, 654.93, 0.005);
    }
  }
}

// The count is the length divided by the bar, 4.5 giving 4, and not less than 3, so 2 becomes 3. A
// bar that is zero, negative or NaN gives 3, and so does 1e300 / 1e-300, which overflows to
// infinity.
TEST_F(ConformalGCLattice, SubdivisionCounts) {
  using Run = ZelConformalGCLatticeRun;
  EXPECT_EQ(Run::SubdivisionCount(10, 1.0), 10);
  EXPECT_EQ(Run::SubdivisionCount(4.5, 1.0), 4);
  EXPECT_EQ(Run::SubdivisionCount(2.0, 1.0), 3);
  EXPECT_EQ(Run::SubdivisionCount(7.5, 2.5), 3);
  EXPECT_EQ(Run::SubdivisionCount(10, 2.5), 4);
  EXPECT_EQ(Run::SubdivisionCount(10, 0.0), 3);
  EXPECT_EQ(Run::SubdivisionCount(10, -1.0), 3);
  EXPECT_EQ(Run::SubdivisionCount(10, NAN), 3);
  EXPECT_EQ(Run::SubdivisionCount(1e300, 1e-300), 3);
}

// With a second box attached, the run has to ask which faces clash; the single box in the first
// test skips that question. The lattice still fills one box, hence the same 125 nodes.
TEST_F(ConformalGCLattice, TwoBoxesClashThroughTheSharedFace) {
  gctest::Shape shape;
  shape.secondBox = true;
  {
    auto op = Make(shape, 2.5, CubicPattern());
    lattice::calllog::Enable(true);
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Calls("GetListOfFacesInClash"), 1u);
    EXPECT_EQ(LatticeOf(*r.result)->NumNodes(), 125u);
  }
  {
    auto op = Make(shape, 2.5, CubicPattern());
    // Makes the clash query answer with no faces. Where a shared face exists the run takes that as
    // an error, not as a free lattice. The hook stays set until TearDown.
    lattice::qx::SetClashAnswersEmptyForTest(true);
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.id, "QxSFIntDegeneratedBarGraph_ERR_9361");
    EXPECT_EQ(r.request, std::vector<std::string>{"GC"});
    EXPECT_NE(r.out.find("clashFaces.size() != 0 not satisfied."), std::string::npos) << r.out;
    // The run fails late, after geometry has been built, so this also checks that intermediate
    // bodies are removed.
    EXPECT_EQ(factory.GetBodyCount(), before);
  }
}

// The pattern is one vertical beam with no extent in x and y, so it cannot be stretched over a
// cell and is placed at the cell's centre. Its own position at (3, 3) does not count.
TEST_F(ConformalGCLattice, APatternFlatInXAndYGivesOneColumnPerCell) {
  auto column = std::make_shared<LatticeNBModel>();
  column->AddNode(3, 3, 0, 0.1);
  column->AddNode(3, 3, 5, 0.1);
  column->AddBeam(0, 1, 0.1, 0.1);
  auto op = Make({}, 2.5, column);
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  auto lattice = LatticeOf(*r.result);
  // The 16 columns run through 4 cells, with shared nodes where cells meet: 16 * 5 = 80 nodes and
  // 16 * 4 = 64 beams.
  EXPECT_EQ(lattice->NumNodes(), 80u);
  EXPECT_EQ(lattice->NumBeams(), 64u);
  std::set<std::pair<long, long>> lines;
  for (uint32_t i = 0; i < lattice->NumNodes(); ++i) {
    const auto& n = lattice->GetNodeFromId(i);
    // Hundredths as whole numbers make the set comparison exact: 1.25 becomes 125. The five nodes
    // of a column fall together into one entry.
    lines.emplace(std::lround(n.x * 100), std::lround(n.y * 100));
  }
  std::set<std::pair<long, long>> expected;
  for (long x : {125, 375, 625, 875})
    for (long y : {125, 375, 625, 875}) expected.emplace(x, y);
  EXPECT_EQ(lines, expected);
}

TEST_F(ConformalGCLattice, RetriesLinearAfterNURBSAndWarnsInMode701Only) {
  // Makes the NURBS attempt fail and leaves the linear one working, so each run below succeeds by
  // way of the retry.
  lattice::qx::SetFailingInterpolationMethodForTest(lattice::qx::GCInterpolationNURBS);
  for (int mode : {0, 701}) {
    auto op = Make({}, 2.5, CubicPattern());
    Ext(*op).SetWarningMode(mode);
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Failed to create Lattice from GCModel using NURBS interpolation, trying LINEAR interpolation "
                         "now ..."),
              std::string::npos)
        << r.out;
    // The console notice appears in both modes; the warning object is recorded in mode 701 alone.
    const auto& warnings = Ext(*op).GetWarnings();
    if (mode == 701) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0]->GetId(), "QxSFIntUnableToGenerateConformalLatticeFromGCModel_ERR_9362");
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    // The linear retry must give a full lattice, not just a success code.
    EXPECT_EQ(LatticeOf(*r.result)->NumNodes(), 125u);
  }
  lattice::qx::SetFailingInterpolationMethodForTest(lattice::qx::GCInterpolationLINEAR);
  auto op = Make({}, 2.5, CubicPattern());
  // Only NURBS fails now: no notice, no retry.
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("trying LINEAR"), std::string::npos);
}

TEST_F(ConformalGCLattice, ErrorsCarryTheirParametersAndLeaveNothingBehind) {
  lattice::qx::SetFailingInterpolationMethodForTest(-1);
  // The two patterns are too small in different ways: one has a single node, the other two nodes
  // but no beam.
  auto onePoint = std::make_shared<LatticeNBModel>();
  onePoint->AddNode(0, 0, 0, 0.1);
  auto noBeam = std::make_shared<LatticeNBModel>();
  noBeam->AddNode(0, 0, 0, 0.1);
  noBeam->AddNode(1, 1, 1, 0.1);
  // The change is applied to a complete, valid operator, so each case differs from a working one
  // in that point alone. An empty id marks a case with no fixed outcome.
  struct Case {
    const char* what;
    std::function<void(ZelCreateConformalGCLatticeTopOper&)> change;
    std::string id;
    std::vector<std::string> diagnostic;
    std::string line;
  };
  gctest::Shape polyhedral;
  // The faces of this body exist, but their geometry is not exact. The operator refuses them with
  // the same error as a missing face.
  polyhedral.exact = false;
  const Case cases[] = {
      {"no support", [](auto& op) { op.SetSupportFace(nullptr); }, "QxSFInFaceNotSupported_ERR_9350", {"Support"},
       "Input Support Face underlying geometry is not exact"},
      {"no faces", [](auto& op) { op.SetSupportFace(nullptr); op.SetGuideFace(nullptr); },
       "QxSFInFaceNotSupported_ERR_9350", {"Support"}, "Input Support Face"},
      {"no guide", [](auto& op) { op.SetGuideFace(nullptr); }, "QxSFInFaceNotSupported_ERR_9350", {"Guide"},
       "Input Guide Face underlying geometry is not exact"},
      {"one node", [&](auto& op) { op.SetLatticePatternNBModel(onePoint); }, "QxSFInDegeneratedPatternLattice_ERR_9351",
       {}, "Input Lattice Pattern is empty or degenerated"},
      {"no beam", [&](auto& op) { op.SetLatticePatternNBModel(noBeam); }, "QxSFInDegeneratedPatternLattice_ERR_9351",
       {}, "Input Lattice Pattern is empty or degenerated"},
      {"no pattern", [&](auto& op) { op.SetLatticePatternNBModel(nullptr); },
       "QxSFInDegeneratedPatternLattice_ERR_9351", {}, "Input Lattice Pattern is empty or degenerated"},
      {"guide is a side face", [&](auto& op) {
         ZelListPtrZelFace faces;
         gctest::Volume(*body)->GetFaces(faces);
         // Finds the side face at y = 0 as the one whose bounding box has no depth in y.
         for (ZelFace* f : faces)
           if (f->GetBoundingBox().Low().y == 0 && f->GetBoundingBox().High().y == 0) op.SetGuideFace(f);
       }, "", {}, ""},
  };
  for (const Case& c : cases) {
    auto op = Make({}, 2.5, CubicPattern());
    c.change(*op);
    lattice::calllog::Enable(true);
    // Counted after the change, since Make has added a body for this case.
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
    // The body count has been checked above, before this jump, so it holds for this case too.
    if (c.id.empty()) continue;  // a side face as guide gives some lattice or an error; nothing left behind
    EXPECT_EQ(r.code, -1) << c.what;
    EXPECT_EQ(r.id, c.id) << c.what;
    EXPECT_EQ(r.request, std::vector<std::string>{"GC"}) << c.what;
    EXPECT_EQ(r.diagnostic, c.diagnostic) << c.what;
    EXPECT_NE(r.out.find("Error in RunOperator at ZelCreateConformalGCLatticeTopExt:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << r.out;
    // The support is tested before the guide and ends the run, so when both are missing just the
    // support is reported.
    if (c.diagnostic == std::vector<std::string>{"Support"}) {
      EXPECT_EQ(r.out.find("Input Guide Face"), std::string::npos) << c.what;
    }
    // Bad input has to be refused before the costly geometry is begun.
    EXPECT_EQ(Calls("CreateGeneralyzedCylinderBetweenSurfaces"), 0u) << c.what;
  }
  // A support face of a polyhedral body.
  auto op = Make(polyhedral, 2.5, CubicPattern());
  const Outcome r = gcrun::Run(*op);
  EXPECT_EQ(r.id, "QxSFInFaceNotSupported_ERR_9350");
  EXPECT_EQ(r.diagnostic, std::vector<std::string>{"Support"});
}

// The body is a prism on a triangle, so each end face has three sides where the generalized
// cylinder needs four.
TEST_F(ConformalGCLattice, ATriangleIsNotAFourSidedPatch) {
  const std::vector<ZelMathPoint> p = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 0, 10}, {0, 10, 10}};
  body = ZelTopTools::CreatePolyhedronBody(factory, p, {{{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}});
  // Marks the topology as exact. Without it the run would be refused earlier for an unsupported
  // face and not reach the step under test.
  ZelPQxTopTools::SetExactTopology(*body, true);
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalGCLatticeTopOper> op(ZelCreateCreateConformalGCLatticeTopOper(&factory, &topData, body));
  op->SetVolume(gctest::Volume(*body));
  op->SetBarLength(2.5);
  op->SetLatticePatternNBModel(CubicPattern());
  op->SetSupportFace(gctest::FacesAtZ(*body, 0).front());
  op->SetGuideFace(gctest::FacesAtZ(*body, 10).front());
  const int before = factory.GetBodyCount();
  const Outcome r = gcrun::Run(*op);
  EXPECT_EQ(r.id, "QxSFIntUnableToCreateIntermediateGCModel_ERR_9353");
  EXPECT_NE(r.out.find("Failed to create GeneralizedCylinder model from support/guide Faces and Edges"),
            std::string::npos);
  // This number is 0x80070057, the Windows code E_INVALIDARG, written as a signed 32-bit value.
  EXPECT_NE(r.out.find(" failed with hr: -2147024809"), std::string::npos) << r.out;
  EXPECT_EQ(factory.GetBodyCount(), before);
}

TEST_F(ConformalGCLattice, ANullVolumeIsRefusedBeforeAnythingIsMade) {
  auto op = Make({}, 2.5, CubicPattern());
  op->SetVolume(nullptr);
  const int before = factory.GetBodyCount();
  const Outcome r = gcrun::Run(*op);
  // Code 1 and no error id, where the refusals with an id in the test above return -1.
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.id.empty());
  EXPECT_NE(r.out.find("_volume is nullptr"), std::string::npos) << r.out;
  EXPECT_EQ(factory.GetBodyCount(), before);
}

TEST_F(ConformalGCLattice, DumpsGoToTheSwitchFolder) {
  const std::string folder = ::testing::TempDir() + "gcdumps";
  // Files left by an interrupted run would spoil the comparison of the whole set below.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  setenv("CreateConformalGCLatticeTopExtDumpPath", folder.c_str(), 1);
  // The dump switch needs all three steps: the variable, debugging turned on, and the reload that
  // reads both.
  ZelNoxSetDebugAvailableForTest(1);
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  auto files = [&]() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  };
  {
    auto op = Make({}, 2.5, CubicPattern());
    ASSERT_EQ(gcrun::Run(*op).code, 0);
    // The set is compared as a whole, so an extra dump fails as well as a missing one. The number
    // in the cavity body's name is part of the comparison.
    EXPECT_EQ(files(), (std::set<std::string>{"ZelCreateConformalGCLatticeTopExt_Ln256_~cavityBody.NNOX",
                                              "conformalGC_inputGeometry.NNOX", "conformalGC_initalLattice.o3p",
                                              "conformalGC_cleanLattice.o3p"}));
    // Reads the file back, so the test covers its content and not merely its name.
    std::ifstream clean(folder + "/conformalGC_cleanLattice.o3p");
    LatticeNBModel read;
    ASSERT_TRUE(lattice::ReadO3P(clean, read));
    EXPECT_EQ(read.NumNodes(), 125u);
  }
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    auto op = Make({}, 2.5, nullptr);
    gcrun::Run(*op);
    // The run fails for want of a pattern, yet the cavity body is written, since that dump comes
    // before the pattern is checked. The input geometry and lattice dumps come after it.
    EXPECT_EQ(files(), std::set<std::string>{"ZelCreateConformalGCLatticeTopExt_Ln256_~cavityBody.NNOX"});
  }
  // Without debugging the switch is not read.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The variable is still set here, so the empty folder below results from debugging being off.
  ZelNoxSetDebugAvailableForTest(0);
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  auto op = Make({}, 2.5, CubicPattern());
  ASSERT_EQ(gcrun::Run(*op).code, 0);
  EXPECT_TRUE(files().empty());
  std::filesystem::remove_all(folder);
}

TEST_F(ConformalGCLattice, DumpOfANewOperator) {
  body = gctest::MakeBody(factory, {});
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalGCLatticeTopOper> op(ZelCreateCreateConformalGCLatticeTopOper(&factory, &topData, body));
  ZelNoxOutputCapture capture(ZelNoxOutput::GetQrt());
  Ext(*op).Dump(ZelNoxOutput::GetQrt());
  const std::string text = capture.Text();
  EXPECT_NE(text.find("#     ZelCreateConformalGCLattice         \n"), std::string::npos) << text;
  for (const char* line : {"  Volume = ", "  SupportFace = ", "  SupportEdgeStart = ", "  SupportEdgeEnd = ",
                           "  GuideFace = ", "  GuideEdgeStart = ", "  GuideEdgeEnd = ", "  Bar Length            = ",
                           "  Bar Radius            = "}) {
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    // Seven characters take in the padding, the 0 and the line end, so a longer number or any text
    // after the 0 fails.
    EXPECT_EQ(text.substr(at + std::string(line).size(), 7), "     0\n") << line;
  }
  EXPECT_NE(text.find("  PatternBarGraph   = E_NOTIMPL\n"), std::string::npos) << text;
  // Creators refuse null arguments and bodies that are not solids.
  EXPECT_EQ(ZelCreateCreateConformalGCLatticeTopOper(nullptr, &topData, body), nullptr);
  EXPECT_EQ(ZelCreateCreateConformalGCLatticeTopOper(&factory, nullptr, body), nullptr);
  EXPECT_EQ(ZelCreateCreateConformalGCLatticeTopOper(&factory, &topData, nullptr), nullptr);
  // A body without volumes is refused by this creator, while the one for the implementation class
  // below accepts it. Callers of the latter have to check the body themselves.
  ZelBody* empty = factory.CreateBody();
  EXPECT_EQ(ZelCreateCreateConformalGCLatticeTopOper(&factory, &topData, empty), nullptr);
  std::unique_ptr<ZelCreateConformalGCLatticeTopOperImpl> impl(
      ZelCreateCreateConformalGCLatticeTopOperImpl(&factory, &topData, empty));
  EXPECT_TRUE(impl);
  EXPECT_EQ(impl->GetOperatorId(), ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId());
}

TEST_F(ConformalGCLattice, RecordMaskObjectsAndReplay) {
  using namespace body_ops;
  // Made without edges, and then just the guide's end edge is added, so the record has gaps that
  // the loader must put back in the right places.
  auto op = Make({}, 2.5, CubicPattern(), false);
  op->SetGuideEdgeEnd(gctest::EdgeAtY(top, true));
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  // Faces first in the object list, then the edges: volume, support face, guide face,
  // guide end edge; the mask is 1 + 2 + 32.
  ZelGeoFactory replayFactory;
  auto loaded = Load<ZelCreateConformalGCLatticeTopOper>(replayFactory, bytes, 1, ZelLoadZelCreateConformalGCLattice);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  auto& ext = *static_cast<ZelCreateConformalGCLatticeTopExt*>(loaded.op->GetImplicitExtension());
  EXPECT_EQ(ext.GetBarLength(), 2.5);
  EXPECT_EQ(ext.GetBarRadius(), 0.3);
  ASSERT_TRUE(ext.GetSupportFace());
  ASSERT_TRUE(ext.GetGuideFace());
  // The loaded faces belong to another factory, so pointers cannot be compared; the persistent
  // tags identify them.
  EXPECT_EQ(ext.GetSupportFace()->GetPersistentTag(), bottom->GetPersistentTag());
  EXPECT_EQ(ext.GetGuideFace()->GetPersistentTag(), top->GetPersistentTag());
  // Edges that were not recorded must stay null and must not shift the end edge into their place.
  EXPECT_FALSE(ext.GetSupportEdgeStart());
  EXPECT_FALSE(ext.GetGuideEdgeStart());
  ASSERT_TRUE(ext.GetGuideEdgeEnd());
  EXPECT_EQ(ext.GetGuideEdgeEnd()->GetPersistentTag(), gctest::EdgeAtY(top, true)->GetPersistentTag());
  // The replayed run writes the same lattice.
  const Outcome original = gcrun::Run(*op), replayed = gcrun::Run(*loaded.op);
  ASSERT_EQ(original.code, 0);
  ASSERT_EQ(replayed.code, 0) << replayed.out;
  std::ostringstream a, b;
  lattice::StreamO3P(a, *LatticeOf(*original.result));
  lattice::StreamO3P(b, *LatticeOf(*replayed.result));
  EXPECT_EQ(a.str(), b.str());
}

// An extension that declares an edge where its guide face goes.
ZelEdge* sEdgeForGuide = nullptr;
// Declares its objects itself to produce a record whose object types do not match what the loader
// expects.
struct EdgeForGuide : ZelCreateConformalGCLatticeTopExt {
  using ZelCreateConformalGCLatticeTopExt::ZelCreateConformalGCLatticeTopExt;
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(GetInputBody(), 33);
    AddInputObject(GetVolume(), 32);
    // Stands where the guide face would be declared. The end edge follows it, so that the test can
    // tell whether the loader keeps its count of positions.
    AddInputObject(sEdgeForGuide, 32);
    AddInputObject(GetGuideEdgeEnd(), 32);
    // Goes to ZelExtTopOperator directly. The immediate base class would declare its own objects,
    // among them the real guide face.
    ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
  }
};

TEST_F(ConformalGCLattice, RecordOfGuideFaceAndEndEdgeAndAnEdgeWhereAFaceIsExpected) {
  using namespace body_ops;
  auto op = Make({}, 2.5, CubicPattern(), false);
  // With no support face the guide face moves up one position in the record, and the loader must
  // not take it for the support.
  op->SetSupportFace(nullptr);
  op->SetGuideEdgeEnd(gctest::EdgeAtY(top, true));
  std::vector<uint8_t> bytes = Record(factory, *op);
  {
    ZelGeoFactory replayFactory;
    auto loaded = Load<ZelCreateConformalGCLatticeTopOper>(replayFactory, bytes, 1, ZelLoadZelCreateConformalGCLattice);
    ASSERT_TRUE(loaded.op);
    auto& ext = *static_cast<ZelCreateConformalGCLatticeTopExt*>(loaded.op->GetImplicitExtension());
    EXPECT_FALSE(ext.GetSupportFace());
    ASSERT_TRUE(ext.GetGuideFace());
    EXPECT_EQ(ext.GetGuideFace()->GetPersistentTag(), top->GetPersistentTag());
    ASSERT_TRUE(ext.GetGuideEdgeEnd());
  }
  // An edge where the guide face is expected: the guide loads as null and the end edge
  // still comes from the next position.
  ZelTopData given, local;
  const ZelTopData& topData = ZelImplicitOperTopExt::MakeTopDataConformToImplicitExtension(&given, local, 8711);
  auto* ext = new EdgeForGuide(factory, topData, body);
  std::unique_ptr<ZelCreateConformalGCLatticeTopOperImpl> odd(ZelCreateConformalGCLatticeTopOperImpl::New(factory, topData, *ext));
  // Has to be set before Record below, which is when the override reads it.
  sEdgeForGuide = gctest::EdgeAtY(bottom, false);
  odd->SetVolume(gctest::Volume(*body));
  odd->SetLatticePatternNBModel(CubicPattern());
  // The operator does hold a guide face, but the extension declares the edge in its stead.
  odd->SetGuideFace(top);
  odd->SetGuideEdgeEnd(gctest::EdgeAtY(top, true));
  bytes = Record(factory, *odd);
  ZelGeoFactory replayFactory;
  auto loaded = Load<ZelCreateConformalGCLatticeTopOper>(replayFactory, bytes, 1, ZelLoadZelCreateConformalGCLattice);
  ASSERT_TRUE(loaded.op);
  auto& read = *static_cast<ZelCreateConformalGCLatticeTopExt*>(loaded.op->GetImplicitExtension());
  // The wrong type gives a null guide and does not make the whole load fail.
  EXPECT_FALSE(read.GetGuideFace());
  ASSERT_TRUE(read.GetGuideEdgeEnd());
  EXPECT_EQ(read.GetGuideEdgeEnd()->GetPersistentTag(), gctest::EdgeAtY(top, true)->GetPersistentTag());
}

TEST_F(ConformalGCLattice, RecordsWithoutPatternOrOfAnotherVersionAreRefused) {
  using namespace body_ops;
  auto op = Make({}, 2.5, nullptr);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  // The same bytes are loaded twice. Version 1 gets as far as the missing pattern; version 2 is
  // turned away by the version check, so each gives its own message.
  for (short version : {short{1}, short{2}}) {
    ZelGeoFactory replayFactory;
    zeltest::StdoutCapture capture;
    auto loaded = Load<ZelCreateConformalGCLatticeTopOper>(replayFactory, bytes, version,
                                                           ZelLoadZelCreateConformalGCLattice);
    const std::string out = capture.Text();
    EXPECT_FALSE(loaded.op);
    EXPECT_NE(out.find(version == 1 ? "latticePatternNBModel not satisfied." : "iVersion == 1 not satisfied."),
              std::string::npos)
        << out;
    // The factory must be empty after either refusal, including the body that a load may have
    // begun.
    EXPECT_EQ(replayFactory.GetBodyCount(), 0);
  }
}

}  // namespace
