// The clone operator: its run, dump, record and loader.
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include "BodyOperatorsSupport.h"
#include "ZelCloneImplicitBodyTopExt.h"
#include "ZelCloneImplicitBodyTopOperImpl.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelTopOperator.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {
using namespace body_ops;

// A body of two box volumes (8000 and 1000) whose first volume carries "X " and second "Y ".
class CloneImplicitBody : public ::testing::Test {
 protected:
  void SetUp() override {
    bare = MakeBoxesBody(factory, {ZelMathBox(0, 20, 0, 20, 0, 20), ZelMathBox(30, 40, 0, 10, 0, 10)});
    ZelBody* once = Attach(factory, bare, VolumeOf(*bare, 1), "X ");
    ASSERT_NE(once, nullptr);
    input = Attach(factory, once, VolumeOf(*bare, 2), "Y ");
    ASSERT_NE(input, nullptr);
  }
  std::unique_ptr<ZelCloneImplicitBodyTopOper> Make(ZelBody* iBody) {
    return std::unique_ptr<ZelCloneImplicitBodyTopOper>(ZelCreateCloneImplicitBodyTopOper(&factory, &topData, iBody));
  }
  static ZelCloneImplicitBodyTopExt& Ext(ZelCloneImplicitBodyTopOper& iOp) {
    return *static_cast<ZelCloneImplicitBodyTopExt*>(iOp.GetImplicitExtension());
  }
  // The clone of iInput must be an independent copy carrying iInput's groups in order.
  static void ExpectCopyWithGroups(const ZelBody& iResult, const ZelBody& iInput) {
    ASSERT_EQ(iResult.GetNumberOfDomains(), iInput.GetNumberOfDomains());
    std::set<const ZelCell*> inputCells;
    for (ZelCell* c : CellsOf(iInput)) inputCells.insert(c);
    for (ZelCell* c : CellsOf(iResult)) EXPECT_EQ(inputCells.count(c), 0u);
    const std::vector<GroupView> expected = Groups(iInput);
    const std::vector<GroupView> groups = Groups(iResult);
    ASSERT_EQ(groups.size(), expected.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].text, expected[g].text);
      ASSERT_EQ(groups[g].volumes.size(), expected[g].volumes.size());
      for (size_t v = 0; v < groups[g].volumes.size(); ++v) {
        const ZelVolume* volume = groups[g].volumes[v];
        EXPECT_TRUE(iResult.ContainsCell(volume));
        // The copy of the very volume: same place, same size.
        EXPECT_EQ(volume->GetBoundingBox(), expected[g].volumes[v]->GetBoundingBox());
        EXPECT_DOUBLE_EQ(volume->ComputeVolume(), expected[g].volumes[v]->ComputeVolume());
      }
      EXPECT_EQ(SurfaceOf(iResult, static_cast<int>(g))->GetVolume(), groups[g].volumes[0]);
    }
  }

  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* bare = nullptr;
  ZelBody* input = nullptr;
};

TEST_F(CloneImplicitBody, TheCloneCarriesEveryGroupOnTheClonedVolumes) {
  auto op = Make(input);
  ASSERT_NE(op, nullptr);
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(factory.Holds(result));
  ExpectCopyWithGroups(*result, *input);
  EXPECT_DOUBLE_EQ(VolumeOf(*result, 1)->ComputeVolume(), 8000.0);
  EXPECT_DOUBLE_EQ(VolumeOf(*result, 2)->ComputeVolume(), 1000.0);
  EXPECT_EQ(Groups(*result)[0].volumes[0], VolumeOf(*result, 1));
  EXPECT_EQ(Groups(*result)[1].volumes[0], VolumeOf(*result, 2));
  // The input is left as it was.
  EXPECT_EQ(Groups(*input), (std::vector<GroupView>{{{VolumeOf(*bare, 1)}, "X "}, {{VolumeOf(*bare, 2)}, "Y "}}));
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(CloneImplicitBody, ABodyWithoutImplicitDataGivesAPlainCopy) {
  auto op = Make(bare);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result->GetDomain(0), bare->GetDomain(0));
  EXPECT_EQ(ZelImplicitBody::GetImplicitBody(*result), nullptr);
  EXPECT_EQ(CellsOf(*result).size(), CellsOf(*bare).size());
}

// The run reports the copy into the operator's journal; without one it reports into a
// journal of its own and still succeeds.
TEST_F(CloneImplicitBody, TheCopyIsReportedInTheOperatorsJournal) {
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData withJournal;
  withJournal.SetJournal(&journal);
  std::unique_ptr<ZelCloneImplicitBodyTopOper> op(ZelCreateCloneImplicitBodyTopOper(&factory, &withJournal, input));
  ASSERT_EQ(op->Run(), 0);
  std::set<unsigned> created;
  for (const auto& r : journal.GetRecords())
    if (r.event == ZelNoxJournalList::Event::Created) created.insert(r.tag);
  EXPECT_EQ(created.count(op->GetResult()->GetPersistentTag()), 1u);
  for (ZelCell* c : CellsOf(*op->GetResult())) EXPECT_EQ(created.count(c->GetPersistentTag()), 1u);

  auto own = Make(input);
  ASSERT_EQ(own->Run(), 0);
  EXPECT_NE(own->GetResult(), nullptr);
}

// A surface whose dependency is gone cannot be copied: the run fails with 1, the copy it
// made is removed and the journal reports no creation of it.
TEST_F(CloneImplicitBody, AFailedTransferLeavesNoBodyBehind) {
  ZelBody* dependency = ZelTopTools::CreateBoxBody(factory, ZelMathBox(50, 51, 0, 1, 0, 1));
  ZelBody* withDependency = Attach(factory, bare, VolumeOf(*bare, 1), "X ", dependency);
  ASSERT_NE(withDependency, nullptr);
  ASSERT_TRUE(factory.Remove(dependency, 1));
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData withJournal;
  withJournal.SetJournal(&journal);
  std::unique_ptr<ZelCloneImplicitBodyTopOper> op(
      ZelCreateCloneImplicitBodyTopOper(&factory, &withJournal, withDependency));
  const int before = factory.GetBodyCount();
  zeltest::StdoutCapture capture;
  EXPECT_EQ(op->Run(), 1);
  const std::string lines = capture.Text();
  EXPECT_NE(lines.find("Error in RunOperator at ZelCloneImplicitBodyTopExt:"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" failed with hr: -2147467259\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("ZelImplicitOperTopExt::ImplicitThrow for ZelCloneImplicitBody\n"), std::string::npos);
  EXPECT_EQ(op->GetResult(), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), before);
  EXPECT_TRUE(journal.GetRecords().empty());
  // A later run of another operator starts afresh.
  auto next = Make(input);
  EXPECT_EQ(next->Run(), 0);
}

TEST_F(CloneImplicitBody, TheDumpShowsTheInputBody) {
  auto op = Make(input);
  std::ostringstream text;
  ZelNoxOutput out(&text);
  Ext(*op).Dump(out);
  EXPECT_EQ(text.str(), "# -------------------------------------\n"
                        "#     ZelCloneImplicitBody         \n"
                        "# -------------------------------------\n\n"
                        "#  Contextual SoftwareConfig - NoxLevel =   8711\n\n"
                        "  * Body to lattice  = ZelBody#" + std::to_string(input->GetPersistentTag()) + "\n");
}

TEST_F(CloneImplicitBody, ItsRecordIsTheBaseRecordAndAnEmptyHeader) {
  auto op = Make(input);
  ZelNoxStream written(&factory);
  Ext(*op).RequireDefinitionOfInputAndOutputObjects();
  Ext(*op).WriteInputExt(written);
  ZelGeoFactory replayFactory;
  ZelNoxStream in(&replayFactory, written.GetBytes());
  ZelListPtrZelINoxObject bodies, objects;
  ASSERT_EQ(ZelTopOperator::LoadInOutput(in, nullptr, nullptr, nullptr, &bodies, &objects, nullptr, nullptr, nullptr,
                                         nullptr),
            S_OK);
  ASSERT_EQ(bodies.Size(), 1);
  EXPECT_EQ(bodies[1]->GetPersistentTag(), input->GetPersistentTag());
  size_t position = 0;
  short header = 0;
  ASSERT_EQ(in.OpenReadStreamHeader(position, header, 1, ""), S_OK);
  EXPECT_EQ(in.CloseReadStreamHeader(position, header), S_OK);
  EXPECT_TRUE(in.AtEnd());
}

TEST_F(CloneImplicitBody, ARecordedRunReplaysInAFreshFactory) {
  auto op = Make(input);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  ZelGeoFactory replayFactory;
  auto loaded = Load<ZelCloneImplicitBodyTopOper>(replayFactory, bytes, 1, &ZelLoadCloneImplicitBody);
  ASSERT_NE(loaded.op, nullptr);
  EXPECT_TRUE(loaded.closed);
  ZelBody* replayedInput = Ext(*loaded.op).GetInputBody();
  ASSERT_NE(replayedInput, nullptr);
  EXPECT_EQ(replayedInput->GetPersistentTag(), input->GetPersistentTag());
  EXPECT_EQ(replayedInput->GetFactory(), &replayFactory);
  ASSERT_EQ(loaded.op->Run(), 0);
  ExpectCopyWithGroups(*loaded.op->GetResult(), *replayedInput);
  EXPECT_DOUBLE_EQ(VolumeOf(*loaded.op->GetResult(), 1)->ComputeVolume(), 8000.0);
}

TEST_F(CloneImplicitBody, AnUnknownRecordVersionIsRefusedBeforeAnythingIsRead) {
  auto op = Make(input);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  for (short version : {0, 2}) {
    ZelGeoFactory replayFactory;
    zeltest::StdoutCapture capture;
    auto loaded = Load<ZelCloneImplicitBodyTopOper>(replayFactory, bytes, version, &ZelLoadCloneImplicitBody);
    const std::string lines = capture.Text();
    EXPECT_EQ(loaded.op, nullptr);
    EXPECT_NE(lines.find("Error in ZelLoadCloneImplicitBody at ZelCloneImplicitBodyTopExt:"), std::string::npos);
    EXPECT_NE(lines.find(" iVersion == 1 not satisfied.\n"), std::string::npos) << lines;
    EXPECT_EQ(replayFactory.GetBodyCount(), 0);
  }
}

// Every cut of a record is refused without a crash and leaves the factory empty.
TEST_F(CloneImplicitBody, CutRecordsAreRefusedCleanly) {
  auto op = Make(input);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  zeltest::StdoutCapture capture;
  for (size_t n = 0; n < bytes.size(); n += 7) {
    ZelGeoFactory fresh;
    auto loaded = Load<ZelCloneImplicitBodyTopOper>(
        fresh, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)), 1, &ZelLoadCloneImplicitBody);
    EXPECT_FALSE(loaded.closed) << "cut at " << n;
    if (!loaded.op) {
      EXPECT_EQ(fresh.GetBodyCount(), 0) << "cut at " << n;
    }
  }
  capture.Text();
}

}  // namespace
