// The smart fusion operator: creators, run, dump, record and loader.
#include <gtest/gtest.h>
#include <sstream>
#include "BodyOperatorsSupport.h"
#include "ZelNoxOutput.h"
#include "ZelSmartDuplicateImplicitBodyTopOper.h"
#include "ZelSmartImplicitBodyFusionTopExt.h"
#include "ZelSmartImplicitBodyFusionTopOperImpl.h"
#include "ZelTopOperator.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {
using namespace body_ops;

// One body of three box volumes and three implicit bodies on it: each governs one of the
// volumes ("X ", "Y ", "Z ").
class SmartFusion : public ::testing::Test {
 protected:
  // Builds the bare body first, since every part is attached to one of its volumes. A fatal
  // assertion here makes gtest skip the test body, so the tests use parts[0] to parts[2] without
  // checking them for null.
  void SetUp() override {
    bare = MakeBoxesBody(factory, {ZelMathBox(0, 20, 0, 20, 0, 20), ZelMathBox(30, 40, 0, 10, 0, 10),
                                   ZelMathBox(50, 52, 0, 2, 0, 2)});
    const char* texts[] = {"X ", "Y ", "Z "};
    for (int v = 1; v <= 3; ++v) {
      parts[v - 1] = Attach(factory, bare, VolumeOf(*bare, v), texts[v - 1]);
      ASSERT_NE(parts[v - 1], nullptr);
    }
  }
  // Hands ownership of the operator to the caller; a refusal by the creator comes back as an empty
  // pointer. The operator reads iBodies again when it runs, so the list must be a named variable
  // that outlives the operator: a temporary list would be gone by then.
  std::unique_ptr<ZelSmartImplicitBodyFusionTopOper> Make(const ZelListPtrZelBody& iBodies) {
    return std::unique_ptr<ZelSmartImplicitBodyFusionTopOper>(
        ZelCreateSmartImplicitBodyFusionTopOper(&factory, &topData, iBodies));
  }
  static ZelSmartImplicitBodyFusionTopExt& Ext(ZelSmartImplicitBodyFusionTopOper& iOp) {
    return *static_cast<ZelSmartImplicitBodyFusionTopExt*>(iOp.GetImplicitExtension());
  }
  // Appends in the order given and keeps null entries, which the null tests need. The first body
  // written is entry 1 of the list.
  static ZelListPtrZelBody List(std::initializer_list<ZelBody*> iBodies) {
    ZelListPtrZelBody list;
    for (ZelBody* b : iBodies) list.Append(b);
    return list;
  }
  // An expected group with one volume, taken from bare and not from the part or the result. A
  // match therefore also shows that the body under test refers to bare's own volumes.
  GroupView On(int iVolume, const char* iText) const { return {{VolumeOf(*bare, iVolume)}, iText}; }

  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* bare = nullptr;
  ZelBody* parts[3] = {};
};

TEST_F(SmartFusion, TheResultCarriesTheGroupsOfEveryBodyInListOrder) {
  // The order 1, 3, 2 differs from the order of the volumes, so a result sorted by volume would
  // fail the comparison below.
  const ZelListPtrZelBody bodies = List({parts[0], parts[2], parts[1]});
  auto op = Make(bodies);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(factory.Holds(result));
  EXPECT_EQ(CellsOf(*result), CellsOf(*parts[0]));
  EXPECT_EQ(Groups(*result), (std::vector<GroupView>{On(1, "X "), On(3, "Z "), On(2, "Y ")}));
  // The listed bodies keep their own groups.
  EXPECT_EQ(Groups(*parts[1]), (std::vector<GroupView>{On(2, "Y ")}));
}

// A null entry is skipped by the run, shown by the dump and never declared as an
// input, so the input check and the record see only the two bodies.
TEST_F(SmartFusion, ANullEntryIsSkippedShownAndNotDeclared) {
  const ZelListPtrZelBody bodies = List({parts[0], nullptr, parts[2]});
  auto op = Make(bodies);
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_EQ(Groups(*op->GetResult()), (std::vector<GroupView>{On(1, "X "), On(3, "Z ")}));

  ZelSmartImplicitBodyFusionTopExt& ext = Ext(*op);
  // The declared inputs are counted from 0 and hold two entries, while the list has three;
  // parts[2] is therefore input 1 although it is entry 3 of the list.
  ASSERT_EQ(ext.GetInputBodies().size(), 2u);
  EXPECT_EQ(ext.GetInputBodies()[0].object, parts[0]);
  EXPECT_EQ(ext.GetInputBodies()[1].object, parts[2]);
  EXPECT_EQ(ext.GetInputBodies()[1].checkType, 33);
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  EXPECT_EQ(ext.CheckInputExt(ZelNoxOutput::GetOut()), 0);
  EXPECT_EQ(trace.Text(), "ZelImplicitOperTopExt::CheckInputExt diagnostic CheckOK (0)\n");

  std::ostringstream text;
  ZelNoxOutput out(&text);
  // The dump walks the list itself and not the declared inputs, hence three lines with the null in
  // its place. The tags are read from the bodies so that the expected text does not depend on how
  // the factory numbers them.
  ext.Dump(out);
  EXPECT_EQ(text.str(), "# -------------------------------------\n"
                        "#     ZelSmartImplicitBodyFusion         \n"
                        "# -------------------------------------\n\n"
                        "#  Contextual SoftwareConfig - NoxLevel =   8711\n\n"
                        "  * Input Body  = ZelBody#" + std::to_string(parts[0]->GetPersistentTag()) + "\n"
                        "  * Input Body  = nullptr!\n"
                        "  * Input Body  = ZelBody#" + std::to_string(parts[2]->GetPersistentTag()) + "\n");

  // Its record replays on the two bodies.
  const std::vector<uint8_t> bytes = Record(factory, *op);
  // An empty factory makes the loader rebuild the bodies from the bytes; they are new objects, so
  // they are matched by persistent tag and not by address.
  ZelGeoFactory replayFactory;
  auto loaded = Load<ZelSmartImplicitBodyFusionTopOper>(replayFactory, bytes, 1, &ZelLoadZelSmartImplicitBodyFusion);
  ASSERT_NE(loaded.op, nullptr);
  const ZelListPtrZelBody& replayed = Ext(*loaded.op).GetInputBodyList();
  ASSERT_EQ(replayed.Size(), 2);
  EXPECT_EQ(replayed[2]->GetPersistentTag(), parts[2]->GetPersistentTag());
}

TEST_F(SmartFusion, OneBodyGivesWhatTheSmartDuplicateGives) {
  const ZelListPtrZelBody bodies = List({parts[1]});
  auto fusion = Make(bodies);
  ASSERT_EQ(fusion->Run(), 0);
  std::unique_ptr<ZelSmartDuplicateImplicitBodyTopOper> duplicate(
      ZelCreateSmartDuplicateImplicitBodyTopOper(&factory, &topData, parts[1]));
  ASSERT_EQ(duplicate->Run(), 0);
  EXPECT_EQ(Groups(*fusion->GetResult()), Groups(*duplicate->GetResult()));
  EXPECT_EQ(CellsOf(*fusion->GetResult()), CellsOf(*duplicate->GetResult()));
}

// A body whose groups lie on volumes the first body lacks, or on a volume an earlier
// body governs, cannot be fused: the run returns the transfer's code and leaves nothing.
TEST_F(SmartFusion, AFailedTransferReturnsItsCodeAndLeavesNoBody) {
  ZelBody* apart = ZelTopTools::CreateBoxBody(factory, ZelMathBox(90, 91, 0, 1, 0, 1));
  ZelBody* elsewhere = Attach(factory, apart, VolumeOf(*apart, 1), "W ");
  ASSERT_NE(elsewhere, nullptr);
  // Built on parts[0], it keeps "X " on volume 1 and adds "V " on volume 2. Fused after parts[1],
  // whose "Y " already sits on volume 2, the second of these groups collides.
  ZelBody* twice = Attach(factory, parts[0], VolumeOf(*bare, 2), "V ");  // governs volumes 1 and 2
  ASSERT_NE(twice, nullptr);
  struct Case {
    const char* what;
    ZelListPtrZelBody bodies;
    const char* line;
  };
  const Case cases[] = {
      {"volume outside the first body", List({parts[0], elsewhere}), "_target.ContainsCell(volume) not satisfied."},
      {"volume governed already", List({parts[1], twice}), "!existing->FindVolumeGroup(volume) not satisfied."},
  };
  for (const Case& c : cases) {
    auto op = Make(c.bodies);
    ASSERT_NE(op, nullptr) << c.what;
    // Counted after the operator is made, so the difference covers the run alone; an equal count
    // at the end means that no partly fused result stays in the factory.
    const int before = factory.GetBodyCount();
    zeltest::StdoutCapture capture;
    EXPECT_EQ(op->Run(), E_FAIL) << c.what;
    const std::string lines = capture.Text();
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << ": " << lines;
    EXPECT_NE(lines.find("Error in RunOperator at ZelSmartImplicitBodyFusionTopExt:"), std::string::npos) << lines;
    // The same code as E_FAIL, 0x80004005, printed as a signed 32-bit decimal.
    EXPECT_NE(lines.find(" failed with hr: -2147467259\n"), std::string::npos) << lines;
    EXPECT_EQ(op->GetResult(), nullptr) << c.what;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
  }
}

TEST_F(SmartFusion, EmptyListsAreRefusedWithTheirLines) {
  const ZelListPtrZelBody none;
  // One capture spans both calls, so the text also shows the order of the two reports and that
  // nothing else was printed between or after them.
  zeltest::StdoutCapture capture;
  EXPECT_EQ(ZelCreateSmartImplicitBodyFusionTopOper(&factory, &topData, none), nullptr);
  EXPECT_EQ(ZelCreateSmartImplicitBodyFusionTopOperImpl(&factory, &topData, none), nullptr);
  const std::string lines = capture.Text();
  const std::string oper = "Error in ZelCreateSmartImplicitBodyFusionTopOper at ZelSmartImplicitBodyFusionTopOperImpl:";
  const std::string impl = "Error in ZelCreateSmartImplicitBodyFusionTopOperImpl at ZelSmartImplicitBodyFusionTopOperImpl:";
  ASSERT_EQ(lines.rfind(oper, 0), 0u) << lines;
  EXPECT_NE(lines.find(" iInputBodies.Size() > 0 not satisfied.\n" + impl), std::string::npos) << lines;
  EXPECT_TRUE(lines.ends_with(" iInputBodies.Size()>0 not satisfied.\n")) << lines;
}

TEST_F(SmartFusion, TheCreatorsTestTheFirstBodyOnly) {
  ZelBody* face = ZelTopTools::CreatePlanarPolygonBody(
      factory, ZelMathPlane(), {ZelMathPoint(0, 0, 0), ZelMathPoint(1, 0, 0), ZelMathPoint(1, 1, 0)});
  const ZelListPtrZelBody faceFirst = List({face, parts[0]});
  const ZelListPtrZelBody faceLater = List({parts[0], face});
  const ZelListPtrZelBody nullFirst = List({nullptr, parts[0]});
  EXPECT_EQ(Make(faceFirst), nullptr);
  EXPECT_NE(Make(faceLater), nullptr);
  EXPECT_EQ(Make(nullFirst), nullptr);
  EXPECT_EQ(ZelCreateSmartImplicitBodyFusionTopOper(nullptr, &topData, faceLater), nullptr);
  EXPECT_EQ(ZelCreateSmartImplicitBodyFusionTopOper(&factory, nullptr, faceLater), nullptr);
  // The inner creator takes the list that the outer one refused above, so the test for the kind of
  // body belongs to the outer one alone. A null first body or a null factory is refused by both.
  std::unique_ptr<ZelSmartImplicitBodyFusionTopOperImpl> impl(
      ZelCreateSmartImplicitBodyFusionTopOperImpl(&factory, &topData, faceFirst));
  EXPECT_NE(impl, nullptr);
  EXPECT_EQ(ZelCreateSmartImplicitBodyFusionTopOperImpl(&factory, &topData, nullFirst), nullptr);
  EXPECT_EQ(ZelCreateSmartImplicitBodyFusionTopOperImpl(nullptr, &topData, faceFirst), nullptr);
}

// The list is borrowed: a list emptied, or whose first entry went null, after creation
// ends the run with 1 and its line.
TEST_F(SmartFusion, AListChangedAfterCreationEndsTheRun) {
  struct Case {
    const char* what;
    void (*change)(ZelListPtrZelBody&);
    const char* line;
  };
  const Case cases[] = {
      {"emptied", [](ZelListPtrZelBody& l) { l.RemoveAll(); }, " _inputBodies.Size() > 0 not satisfied.\n"},
      {"first gone", [](ZelListPtrZelBody& l) { l[1] = nullptr; }, " firstBody is nullptr\n"},
  };
  for (const Case& c : cases) {
    // Not const: the operator refers to this very object, so the change made after creation is
    // what Run sees.
    ZelListPtrZelBody bodies = List({parts[0], parts[1]});
    auto op = Make(bodies);
    ASSERT_NE(op, nullptr);
    c.change(bodies);
    const int before = factory.GetBodyCount();
    zeltest::StdoutCapture capture;
    // The code 1 is not negative, so a caller that tests only for rc < 0 would take this run for a
    // success; the exact value is checked.
    EXPECT_EQ(op->Run(), 1) << c.what;
    const std::string lines = capture.Text();
    EXPECT_NE(lines.find("Error in RunOperator at ZelSmartImplicitBodyFusionTopExt:"), std::string::npos) << lines;
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << ": " << lines;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
  }
}

TEST_F(SmartFusion, ARecordedRunReplaysInAFreshFactory) {
  const ZelListPtrZelBody bodies = List({parts[0], parts[1], parts[2]});
  auto op = Make(bodies);
  // The operator is recorded without having run: the record needs its inputs and no result.
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  ZelGeoFactory replayFactory;
  std::unique_ptr<ZelSmartImplicitBodyFusionTopOper> replayed;
  {
    auto loaded = Load<ZelSmartImplicitBodyFusionTopOper>(replayFactory, bytes, 1, &ZelLoadZelSmartImplicitBodyFusion);
    ASSERT_NE(loaded.op, nullptr);
    EXPECT_TRUE(loaded.closed);
    // Only the operator leaves the block; whatever else the load holds is destroyed at the closing
    // brace, before the list is read and the operator is run.
    replayed = std::move(loaded.op);
  }
  // The operator owns the list the loader made: it outlives the load.
  const ZelListPtrZelBody& list = Ext(*replayed).GetInputBodyList();
  ASSERT_EQ(list.Size(), 3);
  for (int i = 1; i <= 3; ++i) {
    // The list counts from 1 and parts from 0. Equal tags with another factory show a rebuilt body
    // that kept its identity.
    EXPECT_EQ(list[i]->GetPersistentTag(), parts[i - 1]->GetPersistentTag());
    EXPECT_EQ(list[i]->GetFactory(), &replayFactory);
  }
  ASSERT_EQ(replayed->Run(), 0);
  const std::vector<GroupView> groups = Groups(*replayed->GetResult());
  ASSERT_EQ(groups.size(), 3u);
  for (int g = 0; g < 3; ++g) {
    // Each part has one group on one volume, so index 0 suffices. For g = 1 the replayed text must
    // be "Y " and its volume must carry the tag of volume 2.
    EXPECT_EQ(groups[static_cast<size_t>(g)].text, Groups(*parts[g])[0].text);
    EXPECT_EQ(groups[static_cast<size_t>(g)].volumes[0]->GetPersistentTag(), VolumeOf(*bare, g + 1)->GetPersistentTag());
  }
}

TEST_F(SmartFusion, AnUnknownRecordVersionIsRefusedBeforeAnythingIsRead) {
  const ZelListPtrZelBody bodies = List({parts[0]});
  auto op = Make(bodies);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ZelGeoFactory replayFactory;
  zeltest::StdoutCapture capture;
  // The bytes come from the same recording step as in the replay test; only the version passed
  // beside them differs, so the refusal is due to the version alone.
  auto loaded = Load<ZelSmartImplicitBodyFusionTopOper>(replayFactory, bytes, 3, &ZelLoadZelSmartImplicitBodyFusion);
  const std::string lines = capture.Text();
  EXPECT_EQ(loaded.op, nullptr);
  EXPECT_NE(lines.find("Error in ZelLoadZelSmartImplicitBodyFusion at ZelSmartImplicitBodyFusionTopExt:"),
            std::string::npos);
  EXPECT_NE(lines.find(" iVersion == 1 not satisfied.\n"), std::string::npos) << lines;
  // A loader that read the body before testing the version would leave it in this factory.
  EXPECT_EQ(replayFactory.GetBodyCount(), 0);
}

}  // namespace
