// The run protocol of implicit operators, exercised through the probe operator.
#include <gtest/gtest.h>
#include <memory>
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelProbeOperator.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace {

class RunProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 2, 0, 3));
    op.reset(ZelCreateProbeTopOper(&factory, &topData, box));
    ASSERT_NE(op, nullptr);
  }
  ZelProbeTopExt& Ext() { return *static_cast<ZelProbeTopExt*>(op->GetImplicitExtension()); }

  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* box = nullptr;
  std::unique_ptr<ZelProbeTopOper> op;
};

TEST_F(RunProtocol, SuccessKeepsTheResultAndWritesNothing) {
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  EXPECT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(factory.Holds(result));
  EXPECT_EQ(factory.GetBodyCount(), 2);
  // The result shares the input's volume.
  EXPECT_EQ(result->GetDomain(0), box->GetDomain(0));
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(RunProtocol, FailureWithPendingErrorRemovesTheBodyAndThrows) {
  op->SetBehaviour({1, true, true});
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  ZelError* thrown = nullptr;
  try {
    op->Run();
  } catch (ZelError* e) {
    thrown = e;
  }
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->GetId(), "QxSFInParameterOutOfRange_ERR_9321");
  EXPECT_EQ(thrown->GetCatalogue(), "QxScalarFieldsOperators");
  EXPECT_NE(thrown->GetFile().find("ZelImplicitOperTopExt"), std::string::npos);
  thrown->Flush();

  EXPECT_EQ(Ext().GetPendingError(), nullptr);
  EXPECT_EQ(op->GetResult(), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), 1);
  const std::string text = trace.Text();
  const std::string unexpected = " Unexpected Result Body [ Tag = ";
  const size_t at = text.find(unexpected);
  ASSERT_EQ(at, 0u) << text;
  EXPECT_NE(text.find(" ] in ZelImplicitOperTopExt::FinalizeOutputError : Type of Implicit operator = ZelProbe\n"),
            std::string::npos);
  EXPECT_NE(text.find("ZelImplicitOperTopExt::ImplicitThrow for ZelProbe\n"), std::string::npos);
  EXPECT_LT(text.find("Unexpected"), text.find("ImplicitThrow"));
}

TEST_F(RunProtocol, FailureWithoutErrorReturnsTheCode) {
  op->SetBehaviour({1, false, false});
  {
    ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
    EXPECT_EQ(op->Run(), 1);
    EXPECT_EQ(trace.Text(), "ZelImplicitOperTopExt::ImplicitThrow for ZelProbe\n");
  }
  ZelBody* body = box;
  ZelError* error = nullptr;
  ZelNoxOutputCapture quiet(ZelNoxOutput::GetOut());
  EXPECT_EQ(op->RunAndGet(body, error), 1);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(error, nullptr);
}

TEST_F(RunProtocol, FailureWithAResultButNoErrorStillRemovesTheBody) {
  op->SetBehaviour({1, true, false});
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  EXPECT_EQ(op->Run(), 1);
  EXPECT_EQ(factory.GetBodyCount(), 1);
  EXPECT_EQ(op->GetResult(), nullptr);
}

TEST_F(RunProtocol, RunAndGetResultCatchesTheThrownError) {
  op->SetBehaviour({1, true, true});
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  ZelBody* body = nullptr;
  ZelError* error = nullptr;
  EXPECT_EQ(op->RunAndGet(body, error), static_cast<int>(0x80004005u));
  EXPECT_EQ(body, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetId(), "QxSFInParameterOutOfRange_ERR_9321");
  error->Flush();
  EXPECT_EQ(factory.GetBodyCount(), 1);
}

TEST_F(RunProtocol, RunAndGetResultGivesTheBodyOnSuccess) {
  ZelBody* body = nullptr;
  ZelError* error = nullptr;
  EXPECT_EQ(op->RunAndGet(body, error), 0);
  EXPECT_NE(body, nullptr);
  EXPECT_EQ(error, nullptr);
}

TEST_F(RunProtocol, ANewRunStartsWithoutTheEarlierError) {
  // A pending error left by a failed run is flushed by the next run's Clear.
  op->SetBehaviour({0, false, true});
  EXPECT_EQ(op->Run(), 0);  // success with a stray error: not thrown
  EXPECT_NE(Ext().GetPendingError(), nullptr);
  op->SetBehaviour({0, true, false});
  EXPECT_EQ(op->Run(), 0);
  EXPECT_EQ(Ext().GetPendingError(), nullptr);
  EXPECT_EQ(Ext().GetRunCount(), 2);
}

TEST_F(RunProtocol, ChecksAndDumpsWriteTheirLines) {
  {
    ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
    EXPECT_EQ(Ext().CheckOutputExt(ZelNoxOutput::GetOut()), 0);
    EXPECT_EQ(trace.Text(), "ZelImplicitOperTopExt::CheckOutputExt\n");
  }
  ASSERT_EQ(op->Run(), 0);
  {
    ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
    EXPECT_EQ(Ext().CheckInputExt(ZelNoxOutput::GetOut()), 0);
    EXPECT_EQ(trace.Text(), "ZelImplicitOperTopExt::CheckInputExt diagnostic CheckOK (0)\n");
  }
  std::ostringstream out;
  ZelNoxOutput sink(&out);
  Ext().DumpOutputExt(sink);
  const std::string tag = std::to_string(op->GetResult()->GetPersistentTag());
  const std::string expected = "\n ZelImplicitOperTopExt::DumpOutputExt\n Tag(_Result) = " +
                               std::string(8 - tag.size(), ' ') + tag + "\n Number of domains =    1\n";
  ASSERT_GE(out.str().size(), expected.size());
  EXPECT_EQ(out.str().substr(out.str().size() - expected.size()), expected);
}

TEST_F(RunProtocol, DumpFrameCarriesTheBannerAndLevel) {
  std::ostringstream out;
  ZelNoxOutput sink(&out);
  Ext().Dump(sink);
  EXPECT_EQ(out.str(),
            "# -------------------------------------\n"
            "#     ZelProbe         \n"
            "# -------------------------------------\n"
            "\n"
            "#  Contextual SoftwareConfig - NoxLevel =   8711\n"
            "\n"
            "  * Input Body  = ZelBody#" + std::to_string(box->GetPersistentTag()) + "\n");
}

TEST_F(RunProtocol, InputsAreDeclaredAtEachRun) {
  ASSERT_EQ(op->Run(), 0);
  ASSERT_EQ(op->Run(), 0);
  ASSERT_EQ(Ext().GetInputBodies().size(), 1u);
  EXPECT_EQ(Ext().GetInputBodies()[0].object, box);
  EXPECT_EQ(Ext().GetInputBodies()[0].checkType, 33);
}

}  // namespace

namespace {

// The probe's extension with the framework's protected services opened.
class OpenProbeExt : public ZelProbeTopExt {
 public:
  using ZelProbeTopExt::ZelProbeTopExt;
  using ZelImplicitOperTopExt::GetWorkingJournal;
  using ZelImplicitOperTopExt::WritePolyInputs;
  using ZelExtTopOperator::SetResult;
  const ZelListPtrZelCell& First() const { return _firstSelectedCells; }
  const ZelListPtrZelCell& Second() const { return _secondSelectedCells; }
  const ZelSetOfPtr& FirstSet() const { return _firstSelectedCellSet; }
  const ZelSetOfPtr& SecondSet() const { return _secondSelectedCellSet; }
};

}  // namespace

TEST(ImplicitExtensionServices, PolyInputsRecordVersionOneAndNoDimensionLimit) {
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  OpenProbeExt ext(factory, topData, box);
  ZelNoxStream out(&factory);
  ext.WritePolyInputs(out);
  ZelNoxStream in(&factory, out.GetBytes());
  short version = 0, maxDim = 0;
  ASSERT_TRUE(in.ReadShort("iVersion", version));
  ASSERT_TRUE(in.ReadShort("MaxDimOfResultToConvert", maxDim));
  EXPECT_EQ(version, 1);
  EXPECT_EQ(maxDim, -1);
}

TEST(ImplicitExtensionServices, WorkingJournalJoinsTheOperatorsJournalOnlyWithAResult) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  {
    ZelTopData noJournal;
    OpenProbeExt ext(factory, noJournal, box);
    EXPECT_EQ(ext.GetWorkingJournal(), nullptr);
  }
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData topData(nullptr, &journal);
  OpenProbeExt ext(factory, topData, box);
  ZelNoxJournalList* working = ext.GetWorkingJournal();
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(ext.GetWorkingJournal(), working);
  ZelListPtrZelINoxObject from;
  from.Append(box->GetDomain(0));
  working->ReportCreation(from, box, nullptr);

  // No result: the working journal stays apart.
  EXPECT_EQ(ext.FinalizeOutputResult(), 0);
  EXPECT_EQ(journal.GetReportCount(), 0);
  EXPECT_EQ(ext.GetWorkingJournal(), working);

  // With a result its reports are merged and a later call starts a new one.
  ext.SetResult(box);
  EXPECT_EQ(ext.FinalizeOutputResult(), 0);
  EXPECT_EQ(journal.GetReportCount(), 1);
  EXPECT_EQ(journal.GetSubJournalCount(), 0);
  ZelNoxJournalList* next = ext.GetWorkingJournal();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetReportCount(), 0);
  ext.SetResult(nullptr);
}

TEST(ImplicitExtensionServices, SelectedCellsReplaceTheEarlierSelection) {
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelListPtrZelCell faces;
  box->GetCells(faces, 2);
  ASSERT_EQ(faces.Size(), 6);
  OpenProbeExt ext(factory, topData, box);
  ZelListPtrZelCell none, two;
  two.Append(faces[1]);
  two.Append(faces[2]);
  ext.SetSelectedCells(faces, two);
  EXPECT_EQ(ext.First().Size(), 6);
  EXPECT_EQ(ext.Second().Size(), 2);
  for (ZelCell* f : faces) EXPECT_TRUE(ext.FirstSet().Contains(f));
  EXPECT_TRUE(ext.SecondSet().Contains(faces[2]));
  EXPECT_FALSE(ext.SecondSet().Contains(faces[3]));
  // The caller's lists are copied, not kept.
  two.RemoveAll();
  EXPECT_EQ(ext.Second().Size(), 2);

  ext.SetSelectedCells(none, faces);
  EXPECT_EQ(ext.First().Size(), 0);
  EXPECT_FALSE(ext.FirstSet().Contains(faces[1]));
  EXPECT_EQ(ext.Second().Size(), 6);
  EXPECT_TRUE(ext.SecondSet().Contains(faces[3]));
}
