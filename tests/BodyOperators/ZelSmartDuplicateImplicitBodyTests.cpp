// The smart duplicate operator: its run, dump, record and loader.
#include <gtest/gtest.h>
#include <sstream>
#include "BodyOperatorsSupport.h"
#include "ZelNoxOutput.h"
#include "ZelSmartDuplicateImplicitBodyTopExt.h"
#include "ZelSmartDuplicateImplicitBodyTopOperImpl.h"
#include "ZelTopOperator.h"
#include "ZelTestCapture.h"

namespace {
using namespace body_ops;

// A body of two box volumes whose first volume carries "X " and second "Y ".
class SmartDuplicate : public ::testing::Test {
 protected:
  // Attaches in two steps, the second on the result of the first, so input carries both groups
  // while bare stays without implicit data.
  void SetUp() override {
    bare = MakeBoxesBody(factory, {ZelMathBox(0, 20, 0, 20, 0, 20), ZelMathBox(30, 40, 0, 10, 0, 10)});
    ZelBody* once = Attach(factory, bare, VolumeOf(*bare, 1), "X ");
    ASSERT_NE(once, nullptr);
    // The volume is looked up in bare, which works because the attached bodies keep the same
    // cells.
    input = Attach(factory, once, VolumeOf(*bare, 2), "Y ");
    ASSERT_NE(input, nullptr);
  }
  // Without a factory argument the operator gets the fixture's factory. The unique_ptr owns the
  // operator, which must not outlive topData and the factory.
  std::unique_ptr<ZelSmartDuplicateImplicitBodyTopOper> Make(ZelBody* iBody, ZelGeoFactory* iFactory = nullptr) {
    return std::unique_ptr<ZelSmartDuplicateImplicitBodyTopOper>(
        ZelCreateSmartDuplicateImplicitBodyTopOper(iFactory ? iFactory : &factory, &topData, iBody));
  }
  // The cast is unchecked, so it may be used just on operators whose extension is of this type,
  // whether created by Make or loaded from a record.
  static ZelSmartDuplicateImplicitBodyTopExt& Ext(ZelSmartDuplicateImplicitBodyTopOper& iOp) {
    return *static_cast<ZelSmartDuplicateImplicitBodyTopExt*>(iOp.GetImplicitExtension());
  }

  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* bare = nullptr;
  ZelBody* input = nullptr;
};

TEST_F(SmartDuplicate, TheDuplicateCarriesEveryGroupOnTheSameVolumes) {
  auto op = Make(input);
  ASSERT_NE(op, nullptr);
  // Has to be in place before Run, because the last check expects a successful run to write
  // nothing to this output.
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  // Run returns 0 for success here; the failing run further down returns 1.
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result, input);
  EXPECT_TRUE(factory.Holds(result));
  // The very same cells, not copies: a duplicate shares its topology with the input, unlike a
  // clone.
  EXPECT_EQ(CellsOf(*result), CellsOf(*input));
  EXPECT_EQ(Groups(*result), Groups(*input));
  EXPECT_EQ(Groups(*result), (std::vector<GroupView>{{{VolumeOf(*bare, 1)}, "X "}, {{VolumeOf(*bare, 2)}, "Y "}}));
  // The groups are the result's own and govern with the input's surfaces.
  EXPECT_NE(ZelImplicitBody::GetImplicitBody(*result), ZelImplicitBody::GetImplicitBody(*input));
  // The group container is new, but the surfaces in it are shared by pointer.
  EXPECT_EQ(SurfaceOf(*result, 0), SurfaceOf(*input, 0));
  EXPECT_DOUBLE_EQ(VolumeOf(*result, 1)->ComputeVolume(), 8000.0);
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(SmartDuplicate, ABodyWithoutImplicitDataGivesAPlainDuplicate) {
  auto op = Make(bare);
  ASSERT_EQ(op->Run(), 0);
  ASSERT_NE(op->GetResult(), nullptr);
  // Absent data stays absent; the result does not get an empty implicit body.
  EXPECT_EQ(ZelImplicitBody::GetImplicitBody(*op->GetResult()), nullptr);
  EXPECT_EQ(CellsOf(*op->GetResult()), CellsOf(*bare));
}

// A duplicate cannot be made in another factory than its input's: the run fails with 1
// and the result body it made there is removed.
TEST_F(SmartDuplicate, AFailedRunLeavesNoBodyBehind) {
  ZelGeoFactory elsewhere;
  // Creating the operator with a foreign factory succeeds. The mismatch comes out when it runs.
  auto op = Make(input, &elsewhere);
  ASSERT_NE(op, nullptr);
  zeltest::StdoutCapture capture;
  EXPECT_EQ(op->Run(), 1);
  const std::string lines = capture.Text();
  EXPECT_NE(lines.find("Error in RunOperator at ZelSmartDuplicateImplicitBodyTopExt:"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" ok == 1 not satisfied.\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("ZelImplicitOperTopExt::ImplicitThrow for ZelSmartDuplicateImplicitBody\n"), std::string::npos);
  EXPECT_EQ(op->GetResult(), nullptr);
  // Nothing else was put into this factory, so a count of 0 proves that the half-made result was
  // taken out again.
  EXPECT_EQ(elsewhere.GetBodyCount(), 0);
}

TEST_F(SmartDuplicate, TheDumpShowsTheInputBody) {
  auto op = Make(input);
  std::ostringstream text;
  ZelNoxOutput out(&text);
  // Dump works before Run, since it shows the input and not the result.
  Ext(*op).Dump(out);
  // The whole text is compared, blanks and line ends included. The body's tag is the one part that
  // varies, so it is built from the input.
  EXPECT_EQ(text.str(), "# -------------------------------------\n"
                        "#     ZelSmartDuplicateImplicitBody         \n"
                        "# -------------------------------------\n\n"
                        "#  Contextual SoftwareConfig - NoxLevel =   8711\n\n"
                        "  * Body to lattice  = ZelBody#" + std::to_string(input->GetPersistentTag()) + "\n");
}

TEST_F(SmartDuplicate, ItsRecordIsTheBaseRecordOnly) {
  auto op = Make(input);
  ZelNoxStream written(&factory);
  // Sets up the list of input bodies, so it comes before the list is inspected and the record
  // written.
  Ext(*op).RequireDefinitionOfInputAndOutputObjects();
  ASSERT_EQ(Ext(*op).GetInputBodies().size(), 1u);
  EXPECT_EQ(Ext(*op).GetInputBodies()[0].checkType, 33);
  Ext(*op).WriteInputExt(written);
  ZelGeoFactory replayFactory;
  ZelNoxStream in(&replayFactory, written.GetBytes());
  ZelListPtrZelINoxObject bodies, objects;
  // Reads with the general operator loader alone, which knows nothing of this operator. The null
  // arguments are outputs the test does not ask for.
  ASSERT_EQ(ZelTopOperator::LoadInOutput(in, nullptr, nullptr, nullptr, &bodies, &objects, nullptr, nullptr, nullptr,
                                         nullptr),
            S_OK);
  ASSERT_EQ(bodies.Size(), 1);
  // Had the operator added data of its own after the base record, bytes would be left over here.
  EXPECT_TRUE(in.AtEnd());
}

TEST_F(SmartDuplicate, ARecordedRunReplaysInAFreshFactory) {
  auto op = Make(input);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  // An empty factory, so the input body has to come from the record and cannot be found
  // ready-made.
  ZelGeoFactory replayFactory;
  auto loaded =
      Load<ZelSmartDuplicateImplicitBodyTopOper>(replayFactory, bytes, 1, &ZelLoadZelSmartDuplicateImplicitBody);
  ASSERT_NE(loaded.op, nullptr);
  EXPECT_TRUE(loaded.closed);
  ZelBody* replayedInput = Ext(*loaded.op).GetInputBody();
  ASSERT_NE(replayedInput, nullptr);
  // The replayed body is another object with the same persistent tag, so tags link the two
  // factories where pointers cannot.
  EXPECT_EQ(replayedInput->GetPersistentTag(), input->GetPersistentTag());
  ASSERT_EQ(loaded.op->Run(), 0);
  ZelBody* result = loaded.op->GetResult();
  // Within the replay factory pointers can be compared again: the result's groups lie on the
  // replayed input's own volumes.
  EXPECT_EQ(Groups(*result), Groups(*replayedInput));
  ASSERT_EQ(Groups(*result).size(), 2u);
  EXPECT_EQ(Groups(*result)[0].volumes[0]->GetPersistentTag(), VolumeOf(*bare, 1)->GetPersistentTag());
  EXPECT_EQ(Groups(*result)[1].text, "Y ");
}

TEST_F(SmartDuplicate, AnUnknownRecordVersionIsRefusedBeforeAnythingIsRead) {
  auto op = Make(input);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ZelGeoFactory replayFactory;
  zeltest::StdoutCapture capture;
  // The bytes are a good version 1 record and just the version passed in is 2, so the refusal
  // comes from that number alone.
  auto loaded =
      Load<ZelSmartDuplicateImplicitBodyTopOper>(replayFactory, bytes, 2, &ZelLoadZelSmartDuplicateImplicitBody);
  const std::string lines = capture.Text();
  EXPECT_EQ(loaded.op, nullptr);
  EXPECT_NE(lines.find("Error in ZelLoadZelSmartDuplicateImplicitBody at ZelSmartDuplicateImplicitBodyTopExt:"),
            std::string::npos);
  EXPECT_NE(lines.find(" iVersion == 1 not satisfied.\n"), std::string::npos) << lines;
  // The loader checks the version before it reads, so not even the input body reaches the factory.
  EXPECT_EQ(replayFactory.GetBodyCount(), 0);
}

}  // namespace
