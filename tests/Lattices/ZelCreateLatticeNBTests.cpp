// The LatticeNB operator: the content of its result, its refusals, its dump and record.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "LatticeOperatorTestSupport.h"
#include "LatticeNBModel.h"
#include "SFDagToExpression.h"
#include "ZelCreateLatticeNBTopExt.h"
#include "ZelCreateLatticeNBTopOperImpl.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelImplicitExpressionQuery.h"
#include "ZelNoxOutput.h"
#include "ZelQxBarGraph.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

using namespace body_ops;
using namespace lattice_op_test;

namespace {

std::shared_ptr<LatticeNBModel> CubicLattice() {
  auto model = std::make_shared<LatticeNBModel>();
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) model->AddNode(1 + 4 * i, 1 + 4 * j, 1 + 4 * k, 0.5);
  for (uint32_t n = 0; n < 27; ++n) {
    if (n % 3 < 2) model->AddBeam(n, n + 1, 0.5, 0.5);
    if (n / 3 % 3 < 2) model->AddBeam(n, n + 3, 0.5, 0.5);
    if (n / 9 < 2) model->AddBeam(n, n + 9, 0.5, 0.5);
  }
  return model;
}


class LatticeNBTest : public testing::Test {
 protected:
  void SetUp() override {
    body = MakeBoxesBody(factory, {ZelMathBox(0, 10, 0, 10, 0, 10), ZelMathBox(10, 20, 0, 10, 0, 10)});
    v1 = VolumeOf(*body, 1);
    v2 = VolumeOf(*body, 2);
  }
  std::unique_ptr<ZelCreateLatticeNBTopOper> Make(ZelBody* iBody, ZelVolume* iVolume,
                                                  std::shared_ptr<LatticeNBModel> iModel) {
    ZelTopData topData;
    std::unique_ptr<ZelCreateLatticeNBTopOper> op(ZelCreateCreateLatticeNBTopOper(&factory, &topData, iBody));
    EXPECT_TRUE(op);
    if (op) {
      op->SetVolume(iVolume);
      op->SetLatticeNBModel(std::move(iModel));
    }
    return op;
  }

  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* v1 = nullptr;
  ZelVolume* v2 = nullptr;
};

}  // namespace

TEST_F(LatticeNBTest, LatticeOnV1KeepsTheGroupOfV2AndReplacesThatOfV1) {
  ZelBody* withV2 = Attach(factory, body, v2, "X ");
  ASSERT_TRUE(withV2);
  ZelBody* withBoth = Attach(factory, withV2, v1, "Y ");
  ASSERT_TRUE(withBoth);
  ASSERT_EQ(Groups(*withBoth).size(), 2u);
  auto model = CubicLattice();
  auto op = Make(withBoth, v1, model);
  const RunResult r = RunCaptured(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  const auto groups = Groups(*r.result);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].volumes, std::vector<const ZelVolume*>{v2});
  EXPECT_EQ(groups[0].text, "X ");
  EXPECT_EQ(groups[1].volumes, std::vector<const ZelVolume*>{v1});
  // The formula is one reference to the bar graph.
  ZelImplicitExpressionQuery query(groups[1].text);
  const SF::SFExpressionPath root = query.GetRootPath();
  EXPECT_EQ(query.GetExpressionId(root), "#BG.1");
  EXPECT_EQ(query.GetType(root), SF::UNRESOLVEDREF);
  // Dependency "#BPH.1" on the result itself, resource "#BG.1" holding the very model.
  const ZelGeoImplicitSurface* surface = SurfaceOf(*r.result, 1);
  ASSERT_EQ(surface->GetDependencyCount(), 1);
  EXPECT_EQ(surface->GetDependencyName(0).str(), "#BPH.1");
  EXPECT_EQ(surface->GetDependencyObject(0), r.result);
  ASSERT_EQ(surface->GetResourceCount(), 1);
  EXPECT_EQ(surface->GetResourceName(0).str(), "#BG.1");
  const auto* barGraph = dynamic_cast<const ZelQxBarGraph*>(surface->GetResource(0));
  ASSERT_TRUE(barGraph);
  EXPECT_EQ(barGraph->GetLatticeNBModel().get(), model.get());
  EXPECT_EQ(model.use_count(), 3);  // the caller, the extension, the bar graph
}

TEST_F(LatticeNBTest, InputWithoutImplicitDataGetsExactlyOneGroupAndOneModelIsSharedByTwoResults) {
  auto model = CubicLattice();
  auto op1 = Make(body, v1, model);
  auto op2 = Make(body, v2, model);
  const RunResult r1 = RunCaptured(*op1);
  const RunResult r2 = RunCaptured(*op2);
  ASSERT_EQ(r1.code, 0);
  ASSERT_EQ(r2.code, 0);
  ASSERT_EQ(Groups(*r1.result).size(), 1u);
  ASSERT_EQ(Groups(*r2.result).size(), 1u);
  const auto* g1 = dynamic_cast<const ZelQxBarGraph*>(SurfaceOf(*r1.result, 0)->GetResource(0));
  const auto* g2 = dynamic_cast<const ZelQxBarGraph*>(SurfaceOf(*r2.result, 0)->GetResource(0));
  ASSERT_TRUE(g1 && g2);
  EXPECT_EQ(g1->GetLatticeNBModel().get(), g2->GetLatticeNBModel().get());
  EXPECT_EQ(model.use_count(), 5);
}

TEST_F(LatticeNBTest, RefusalsReturnOneWithOneLineAndLeaveTheFactoryAsItWas) {
  ZelGeoFactory other;
  ZelBody* otherBody = ZelTopTools::CreateBoxBody(other, ZelMathBox(0, 1, 0, 1, 0, 1));
  struct Case {
    ZelVolume* volume;
    std::shared_ptr<LatticeNBModel> model;
    const char* line;
  };
  const Case cases[] = {{nullptr, CubicLattice(), "_volume is nullptr"},
                        {VolumeOf(*otherBody, 1), CubicLattice(), "ContainsCell(_volume) not satisfied."},
                        {v1, nullptr, "_latticeNBModel is nullptr"},
                        {v1, std::make_shared<LatticeNBModel>(), "NumNodes() > 0 not satisfied."}};
  for (const Case& c : cases) {
    const auto before = factory.GetBodies();
    auto op = Make(body, c.volume, c.model);
    const RunResult r = RunCaptured(*op);
    EXPECT_EQ(r.code, 1) << c.line;
    EXPECT_FALSE(r.threw);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error in RunOperator at ZelCreateLatticeNBTopExt:"), std::string::npos) << r.out;
    EXPECT_EQ(factory.GetBodies(), before);
  }
}

TEST_F(LatticeNBTest, FailingPrintReturnsItsOwnStatusAndLeavesNothing) {
  const auto before = factory.GetBodies();
  auto op = Make(body, v1, CubicLattice());
  SF::SFDagToExpression::SetExportFailureForTest(E_FAIL);
  const RunResult r = RunCaptured(*op);
  SF::SFDagToExpression::SetExportFailureForTest(0);
  EXPECT_EQ(r.code, E_FAIL);
  EXPECT_FALSE(r.threw);
  EXPECT_NE(r.out.find(" failed with hr: -2147467259"), std::string::npos) << r.out;
  EXPECT_EQ(factory.GetBodies(), before);
}

TEST_F(LatticeNBTest, DumpLines) {
  auto op = Make(body, nullptr, CubicLattice());
  ZelNoxOutput out;
  ZelNoxOutputCapture capture(out);
  static_cast<ZelCreateLatticeNBTopExt*>(op->GetImplicitExtension())->Dump(out);
  const std::string text = capture.Text();
  EXPECT_NE(text.find("#     ZelCreateLatticeNB         \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  * Body to lattice  = ZelBody#" + std::to_string(body->GetPersistentTag()) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Volume =      0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  BarGraph   = E_NOTIMPL\n"), std::string::npos) << text;
}

TEST_F(LatticeNBTest, RecordReplaysToTheSameLatticeAndBadRecordsAreRefused) {
  auto model = CubicLattice();
  auto op = Make(body, v1, model);
  const std::vector<uint8_t> bytes = Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  {
    ZelGeoFactory replayFactory;
    auto loaded = Load<ZelCreateLatticeNBTopOper>(replayFactory, bytes, 1, ZelLoadZelCreateLatticeNB);
    ASSERT_TRUE(loaded.op);
    EXPECT_TRUE(loaded.closed);
    const RunResult r = RunCaptured(*loaded.op);
    ASSERT_EQ(r.code, 0) << r.out;
    const auto* barGraph = dynamic_cast<const ZelQxBarGraph*>(SurfaceOf(*r.result, 0)->GetResource(0));
    ASSERT_TRUE(barGraph);
    const LatticeNBModel& read = *barGraph->GetLatticeNBModel();
    ASSERT_EQ(read.NumNodes(), 27u);
    ASSERT_EQ(read.NumBeams(), 54u);
    for (uint32_t n = 0; n < 27; ++n) {
      EXPECT_EQ(read.GetNodeFromId(n).x, model->GetNodeFromId(n).x);
      EXPECT_EQ(read.GetNodeFromId(n).z, model->GetNodeFromId(n).z);
    }
  }
  {
    ZelGeoFactory replayFactory;
    zeltest::StdoutCapture capture;
    auto loaded = Load<ZelCreateLatticeNBTopOper>(replayFactory, bytes, 2, ZelLoadZelCreateLatticeNB);
    capture.Text();
    EXPECT_FALSE(loaded.op);
    EXPECT_EQ(replayFactory.GetBodyCount(), 0);
  }
  // Every cut of the record is refused cleanly.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    ZelGeoFactory replayFactory;
    zeltest::StdoutCapture capture;
    auto loaded = Load<ZelCreateLatticeNBTopOper>(replayFactory, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), 1,
                                                  ZelLoadZelCreateLatticeNB);
    capture.Text();
    EXPECT_FALSE(loaded.op && loaded.closed) << cut;
  }
  // A record whose bar graph holds no model.
  auto empty = Make(body, v1, nullptr);
  const std::vector<uint8_t> noModel = Record(factory, *empty);
  ZelGeoFactory replayFactory;
  zeltest::StdoutCapture capture;
  auto loaded = Load<ZelCreateLatticeNBTopOper>(replayFactory, noModel, 1, ZelLoadZelCreateLatticeNB);
  const std::string out = capture.Text();
  EXPECT_FALSE(loaded.op);
  EXPECT_NE(out.find("latticeNBModel not satisfied."), std::string::npos) << out;
}
