// The conformal lattice operator: both roads, what they pass to the lattice library,
// the result, refusals, dump, record and replay.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "LatticeOperatorTestSupport.h"
#include "LatticeCallLog.h"
#include "LatticeFrameFields.h"
#include "LatticeNBModel.h"
#include "ZelCreateConformalLatticeTopExt.h"
#include "ZelCreateConformalLatticeTopOperImpl.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"
#include "ZelQxBarGraph.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

using namespace body_ops;
using namespace lattice_op_test;
using lattice::poly::LatticeFrameFields;

namespace {


// Follows a run's result from its first surface to the bar graph and lattice, answering null if
// one of these is absent, and the tests below compare that lattice or its size. The fixture holds
// a cube of side 10 and a frame field of 4 x 4 x 4 cells; Make gives an operator with nothing set
// but the volume. Without a frame field the operator fills the cube by bar length, and with one it
// goes through a chain of library calls that the call log makes visible. Body counts show that a
// run adds its result on success and nothing on failure.
const LatticeNBModel* LatticeOf(const ZelBody& iBody) {
  const ZelGeoImplicitSurface* surface = SurfaceOf(iBody, 0);
  const auto* barGraph = surface ? dynamic_cast<const ZelQxBarGraph*>(surface->GetResource(0)) : nullptr;
  return barGraph ? barGraph->GetLatticeNBModel().get() : nullptr;
}

class ConformalLatticeTest : public testing::Test {
 protected:
  // The body is made here and not in the constructor of a member, so each test starts with a
  // factory that holds exactly one body; the counts of 1 and 2 below depend on that.
  void SetUp() override {
    body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
    volume = VolumeOf(*body, 1);
  }
  // Some tests change the environment, the debug setting and the call log, all of which outlive a
  // fixture. The reload stands last so that the switches are read again after the variable is
  // gone.
  void TearDown() override {
    lattice::calllog::Enable(false);
    unsetenv("ConformalLatticeDumpPath");
    ZelNoxSetDebugAvailableForTest(-1);
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
  }
  // Sets the volume alone, which may be null, so that the remaining settings keep their defaults
  // and a test states the ones it depends on.
  std::unique_ptr<ZelCreateConformalLatticeTopOper> Make(ZelVolume* iVolume) {
    ZelTopData topData;
    std::unique_ptr<ZelCreateConformalLatticeTopOper> op(ZelCreateCreateConformalLatticeTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    if (op) op->SetVolume(iVolume);
    return op;
  }

  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  LatticeFrameFields field{ZelMathBox(0, 10, 0, 10, 0, 10), 4, 4, 4};
};

}  // namespace

TEST_F(ConformalLatticeTest, DefaultsReachTheLibraryUncheckedAndItsRefusalFailsTheRun) {
  auto op = Make(volume);
  // A copy of the body list, not a count: comparing it afterwards would also reveal a body that
  // was swapped for another.
  const auto before = factory.GetBodies();
  lattice::calllog::Enable(true);
  const RunResult r = RunCaptured(*op);
  const auto calls = lattice::calllog::Entries();
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(r.threw);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "CreateConformalLatticeFromBody");
  // With nothing set, the zero lengths reach the library as they are; 1000 is the default number
  // of Jacobi iterations. The library refuses them with -2147024809, which is E_INVALIDARG, and
  // the run turns that status into 1.
  EXPECT_EQ(calls[0].ints, (std::vector<long long>{factory.GetScale(), 0, 1000}));
  EXPECT_EQ(calls[0].reals, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_NE(r.out.find(" failed with hr: -2147024809"), std::string::npos) << r.out;
  // Neither the result nor the cavity stays behind.
  EXPECT_EQ(factory.GetBodies(), before);
}

TEST_F(ConformalLatticeTest, WithoutFrameFieldTheBoxIsFilledByItsGrid) {
  auto op = Make(volume);
  op->SetBarLength(2.5);
  op->SetBarRadius(0.25);
  const RunResult r = RunCaptured(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  const auto groups = Groups(*r.result);
  ASSERT_EQ(groups.size(), 1u);
  // The result is a single group tied to the input volume itself, hence the comparison by pointer.
  EXPECT_EQ(groups[0].volumes, std::vector<const ZelVolume*>{volume});
  const LatticeNBModel* lattice = LatticeOf(*r.result);
  ASSERT_TRUE(lattice);
  // 10 / 2.5 gives 4 cells a side, so 5 x 5 x 5 = 125 nodes and 3 directions x 25 lines x 4 bars =
  // 300 beams.
  EXPECT_EQ(lattice->NumNodes(), 125u);
  EXPECT_EQ(lattice->NumBeams(), 300u);
  // The result and the input are all that is left.
  EXPECT_EQ(factory.GetBodyCount(), 2);
}

TEST_F(ConformalLatticeTest, FrameFieldRoadPassesTheFixedValuesAndLeavesTheCallersFieldAlone) {
  field.SetDensity(0, 5.0);  // clamped and rescaled in the run's copy only
  struct Case {
    double cutOff;
    bool rescaled;
    double passedCutOff;
  };
  // A cut-off of 0 stands for unset: the densities are rescaled to the range 0 to 1 and 0.5 is
  // passed on. A positive one, here 0.3, is passed as given and the rescaling call is left out, so
  // the log has three entries and not four.
  for (const Case& c : {Case{0.0, true, 0.5}, Case{0.3, false, 0.3}}) {
    auto op = Make(volume);
    op->SetBarRadius(2.0);
    op->SetBarLength(123.0);  // not used on this road
    op->SetFrameField(&field);
    op->SetDensityCutOff(c.cutOff);
    lattice::calllog::Enable(true);
    const RunResult r = RunCaptured(*op);
    const auto calls = lattice::calllog::Entries();
    lattice::calllog::Enable(false);
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_EQ(calls.size(), c.rescaled ? 4u : 3u);
    EXPECT_EQ(calls[0].function, "GenerateInitialBarGraph");
    // The cell counts come from the field, and the bar length of 123 appears nowhere in the logged
    // values.
    EXPECT_EQ(calls[0].ints, (std::vector<long long>{4, 4, 4, 0}));
    EXPECT_EQ(calls[0].reals, (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(calls[1].function, "LatticeFrameFieldsPreConditioner");
    EXPECT_EQ(calls[1].ints, (std::vector<long long>{0}));
    EXPECT_EQ(calls[1].reals, (std::vector<double>{0.55, 1.0}));
    if (c.rescaled) {
      EXPECT_EQ(calls[2].function, "LatticeFrameFieldsRescaleDensityOverRange");
      EXPECT_EQ(calls[2].reals, (std::vector<double>{0.0, 1.0}));
    }
    // Read from the end of the log, because the optimisation is the third or the fourth call
    // depending on the rescaling.
    EXPECT_EQ(calls.back().function, "FieldOrientedBarGraphOptimization");
    EXPECT_EQ(calls.back().ints, (std::vector<long long>{0, 1000}));
    EXPECT_EQ(calls.back().reals, (std::vector<double>{c.passedCutOff, 1.0}));
    // The caller's density of 5.0 is still outside the range 0 to 1 after the run, which proves
    // that clamping was done on a copy.
    EXPECT_EQ(field.GetDensity(0), 5.0);
    ASSERT_TRUE(LatticeOf(*r.result));
    EXPECT_EQ(LatticeOf(*r.result)->NumNodes(), 125u);
  }
}

TEST_F(ConformalLatticeTest, FailuresOfTheFrameFieldRoad) {
  // A frame without full rank: the preconditioner's own status.
  LatticeFrameFields flat = field;
  flat.SetFrame(3, ZelMathMatrix3x3());
  auto op = Make(volume);
  op->SetFrameField(&flat);
  RunResult r = RunCaptured(*op);
  // This status passes through unchanged, unlike the failure of the initial graph below, which
  // ends as 1.
  EXPECT_EQ(r.code, E_INVALIDARG);
  EXPECT_FALSE(r.threw);
  // A field without cells: the initial graph fails, the run gives 1.
  LatticeFrameFields empty;
  op->SetFrameField(&empty);
  r = RunCaptured(*op);
  EXPECT_EQ(r.code, 1);
  // A cut-off that is neither 0 nor positive.
  for (double cutOff : {-0.5, std::numeric_limits<double>::quiet_NaN()}) {
    op->SetFrameField(&field);
    op->SetDensityCutOff(cutOff);
    r = RunCaptured(*op);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("_densityCutOff >= 0 not satisfied."), std::string::npos) << r.out;
  }
  // One operator has been run four times by now, and the input box is still the sole body.
  EXPECT_EQ(factory.GetBodyCount(), 1);
}

TEST_F(ConformalLatticeTest, BadInputIsRefusedAndLeavesTheFactoryAsItWas) {
  ZelGeoFactory other;
  ZelBody* otherBody = ZelTopTools::CreateBoxBody(other, ZelMathBox(0, 1, 0, 1, 0, 1));
  struct Case {
    ZelVolume* volume;
    double bar;
    const char* line;
  };
  // The second volume is valid but belongs to a body in another factory. A bar of 1e-5 would ask
  // for 10 / 1e-5 = 1000000 cells a side, and that case, like the NaN one, is refused by a failing
  // call whose status is not pinned down here.
  const Case cases[] = {{nullptr, 2.0, "_volume is nullptr"},
                        {VolumeOf(*otherBody, 1), 2.0, "ContainsCell(_volume) not satisfied."},
                        {volume, std::numeric_limits<double>::quiet_NaN(), " failed with hr: "},
                        {volume, 1e-5, " failed with hr: "}};
  for (const Case& c : cases) {
    auto op = Make(c.volume);
    op->SetBarLength(c.bar);
    const RunResult r = RunCaptured(*op);
    EXPECT_EQ(r.code, 1) << c.line;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_EQ(factory.GetBodyCount(), 1) << c.line;
  }
}

TEST_F(ConformalLatticeTest, DumpLines) {
  // The dump works without a volume and without a run; a missing volume is printed as #0.
  auto op = Make(nullptr);
  op->SetBarLength(2.5);
  ZelNoxOutput out;
  ZelNoxOutputCapture capture(out);
  auto& ext = *static_cast<ZelCreateConformalLatticeTopExt*>(op->GetImplicitExtension());
  ext.Dump(out);
  std::string text = capture.Text();
  // rfind with position 0 can match at the start alone, so this checks that the text begins with
  // the banner.
  EXPECT_EQ(text.rfind("# -----------------------------\n#     ConformalLattice         \n# -----------------------------\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("  * Volume to lattice  = #0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Bar Length               =    2.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Iterations Jacobi        =   1000\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Frame fields"), std::string::npos);
  op->SetFrameField(&field);
  // A second output with its own capture keeps the text of the first dump out of this check.
  ZelNoxOutput out2;
  ZelNoxOutputCapture capture2(out2);
  ext.Dump(out2);
  EXPECT_NE(capture2.Text().find("  Frame fields have been defined.\n"), std::string::npos);
}

TEST_F(ConformalLatticeTest, CavityDumpGoesInsideTheDumpFolder) {
  // The process id in the name keeps test processes that run side by side out of each other's
  // folder, which matters because the files in it are counted.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("conformal-dump-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  setenv("ConformalLatticeDumpPath", folder.c_str(), 1);
  ZelNoxSetDebugAvailableForTest(1);
  // The path and the debug setting are in place before the switches are read again; a reload
  // placed earlier would miss the path.
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  auto op = Make(volume);
  op->SetBarLength(5.0);
  const RunResult r = RunCaptured(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  int dumped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().rfind("ZelCreateConformalLatticeTopExt_Ln", 0), 0u);
    EXPECT_EQ(entry.path().extension(), ".NNOX");
    ++dumped;
  }
  // One run writes exactly one file.
  EXPECT_EQ(dumped, 1);
  std::filesystem::remove_all(folder);
}

TEST_F(ConformalLatticeTest, RecordsReplayToTheSameLattice) {
  // Alternates densities on both sides of the cut-off of 0.3 used below, so that the field's
  // values have a bearing on the replayed run and not just its presence.
  for (size_t c = 0; c < field.CellCount(); ++c) field.SetDensity(c, c % 2 ? 1.0 : 0.2);
  for (bool withField : {false, true}) {
    auto op = Make(volume);
    op->SetBarLength(2.5);
    op->SetBarRadius(0.5);
    // 200 and 3 differ from the defaults of 1000 and 0, so a setting lost in the record could not
    // pass unnoticed.
    op->SetNbIterationsJacobi(200);
    op->SetNbIterationsGaussSeidel(3);
    op->SetDensityCutOff(0.3);
    if (withField) op->SetFrameField(&field);
    const RunResult first = RunCaptured(*op);
    ASSERT_EQ(first.code, 0) << first.out;
    const std::vector<uint8_t> bytes = Record(factory, *op);
    ASSERT_FALSE(bytes.empty());
    ZelGeoFactory replayFactory;
    auto loaded = Load<ZelCreateConformalLatticeTopOper>(replayFactory, bytes, 1, ZelLoadZelCreateConformalLattice);
    ASSERT_TRUE(loaded.op);
    EXPECT_TRUE(loaded.closed);
    auto& ext = *static_cast<ZelCreateConformalLatticeTopExt*>(loaded.op->GetImplicitExtension());
    EXPECT_EQ(ext.GetNbIterationsJacobi(), 200);
    EXPECT_EQ(ext.GetNbIterationsGaussSeidel(), 3);
    EXPECT_EQ(ext.GetDensityCutOff(), 0.3);
    // A record made without a field must replay to a null field, not to an empty one, because its
    // presence decides which road the run takes.
    EXPECT_EQ(ext.GetFrameField() != nullptr, withField);
    const RunResult again = RunCaptured(*loaded.op);
    ASSERT_EQ(again.code, 0) << again.out;
    const LatticeNBModel* a = LatticeOf(*first.result);
    const LatticeNBModel* b = LatticeOf(*again.result);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->NumNodes(), b->NumNodes());
    ASSERT_EQ(a->NumBeams(), b->NumBeams());
    for (uint32_t n = 0; n < a->NumNodes(); ++n) {
      // Compared exactly and by node id: the replay has to repeat the same arithmetic in the same
      // order, so no tolerance is given.
      EXPECT_EQ(a->GetNodeFromId(n).x, b->GetNodeFromId(n).x);
      EXPECT_EQ(a->GetNodeFromId(n).y, b->GetNodeFromId(n).y);
      EXPECT_EQ(a->GetNodeFromId(n).z, b->GetNodeFromId(n).z);
    }
    // Version 2 and every cut of the record are refused cleanly.
    ZelGeoFactory refused;
    zeltest::StdoutCapture capture;
    EXPECT_FALSE(Load<ZelCreateConformalLatticeTopOper>(refused, bytes, 2, ZelLoadZelCreateConformalLattice).op);
    // Tries lengths 0, 5, 10 and so on, stopping short of the full record. A cut record may still
    // yield an operator, but then it must not also be reported as closed.
    for (size_t cut = 0; cut < bytes.size(); cut += 5) {
      ZelGeoFactory cutFactory;
      auto cutLoad = Load<ZelCreateConformalLatticeTopOper>(
          cutFactory, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), 1,
          ZelLoadZelCreateConformalLattice);
      EXPECT_FALSE(cutLoad.op && cutLoad.closed) << cut;
    }
    capture.Text();
  }
}
