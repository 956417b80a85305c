// The adapters of the operator interfaces: counts, ownership, forwarding by name, the
// special operations and the lattice-model setters.
#include <memory>
#include "InterfaceTestSupport.h"
#include "LatticeNBModel.h"
#include "ZelCreateLatticeNBTopExt.h"
#include "ZelCreateTPMSTopExt.h"
#include "ZelIPQxCreateLatticeNBTopOperImpl.h"
#include "ZelIPQxCreateTPMSTopOperImpl.h"
#include "ZelIPQxImplicitTopOperatorImpl.h"
#include "ZelLatticeModelOwners.h"
#include "ZelNoxDiagnosis.h"
#include "ZelNoxMemoryPool.h"
#include "ZelError.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelProbeOperator.h"
#include "ZelTestCapture.h"

using namespace itf_test;

namespace {

// Counts destructor calls. It is global, so a test that uses it sets it back to zero first.
int gModelDeaths = 0;
// The destructor overrides a virtual one, so a deletion through a LatticeNBModel pointer is
// counted as well.
struct CountedModel : LatticeNBModel {
  ~CountedModel() override { ++gModelDeaths; }
};

// The cast result is dereferenced unchecked, so the interface must stand on a TPMS operator. The
// reference is valid only as long as that operator lives.
const ZelCreateTPMSTopExt& TPMSExt(ZelIPQxTopOperator& iItf) {
  return *dynamic_cast<ZelCreateTPMSTopExt*>(iItf.GetExtensible(false));
}

// A reference cast throws std::bad_cast on the wrong kind of operator. The returned pointer shares
// ownership, so a test that kept it would delay the model's deletion; the tests here use it only
// as a temporary.
std::shared_ptr<LatticeNBModel> LatticeOf(ZelIPQxTopOperator& iItf) {
  return dynamic_cast<ZelCreateLatticeNBTopExt&>(*iItf.GetExtensible(false)).GetLatticeNBModel();
}

}  // namespace

TEST_F(InterfaceTest, CountsMoveByOneAndTheLastReleaseDestroysTheAdapterButNotABorrowedOperator) {
  std::unique_ptr<ZelCreateTPMSTopOper> op(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
  ASSERT_TRUE(op);
  // The adapter starts with one reference, as the following calls show: AddRef gives 2, then the
  // releases give 1 and 0. The operator stays with its unique_ptr, so the adapter must be told to
  // keep it.
  ZelNoxVirtualItf* itf = ZelIPQxCreateTPMSTopOperImpl::CreateItfOnObject(*op, ZelNoxItfDestrKeepObject);
  ASSERT_TRUE(itf);
  EXPECT_EQ(ZelNoxVirtualItf::GetLiveCount(), liveInterfaces + 1);
  EXPECT_EQ(itf->AddRef(), 2u);
  EXPECT_EQ(itf->Release(), 1u);
  EXPECT_EQ(itf->Release(), 0u);
  EXPECT_EQ(ZelNoxVirtualItf::GetLiveCount(), liveInterfaces);
  // Reading the id after the adapter has gone shows that the operator was left alive.
  EXPECT_STREQ(op->GetOperatorId()->str().c_str(), "ZelCreateTPMS");
  // Not an operator of the adapter's class: no adapter.
  std::unique_ptr<ZelProbeTopOper> probe(ZelCreateProbeTopOper(&factory, &topData, body));
  EXPECT_EQ(ZelIPQxCreateTPMSTopOperImpl::CreateItfOnObject(*probe, ZelNoxItfDestrKeepObject), nullptr);
}

TEST_F(InterfaceTest, AnAdapterOfTheBuilderDeletesItsOperatorWithItsLastReference) {
  // The pool holds the operator's extension, which goes when the operator is deleted, so its block
  // count tells whether the operator still exists.
  const size_t live = ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt");
  ZelIPQxCreateTPMSTopOper* itf = builder->CreateCreateTPMSTopOper(&factory, &topData, body);
  ASSERT_TRUE(itf);
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt"), live + 1);
  itf->AddRef();
  // This only takes back the AddRef above. The count falls from 2 to 1, and the operator has to
  // survive it.
  itf->Release();
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt"), live + 1);
  itf->Release();
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt"), live);
}

TEST_F(InterfaceTest, TheSpecialOperationsAnswerWithTheInterfaceAndTheExtension) {
  std::unique_ptr<ZelIPQxCreateTPMSTopOper, ItfReleaser> itf(builder->CreateCreateTPMSTopOper(&factory, &topData, body));
  ASSERT_TRUE(itf);
  // The answer is the interface itself and not the operator behind it, so a caller stays on the
  // interface side.
  EXPECT_EQ(itf->IsTopological(), itf.get());
  ZelExtGeoOperator* ext = itf->GetExtensible(false);
  ASSERT_TRUE(dynamic_cast<ZelCreateTPMSTopExt*>(ext));
  // Both methods, and both values of the flag, give the one extension of the operator; none of
  // these calls makes a second one.
  EXPECT_EQ(itf->GetExtensibleAgain(false), ext);
  EXPECT_EQ(itf->GetExtensible(true), ext);
  EXPECT_EQ(itf->GetFactory(), &factory);
  EXPECT_EQ(itf->DefineFactory(&factory), S_OK);
  // The factory is fixed when the operator is created. Naming the same one again succeeds, while a
  // different one is refused.
  ZelGeoFactory other;
  EXPECT_EQ(itf->DefineFactory(&other), E_INVALIDARG);

  ZelString id("MyTPMS");
  itf->SetOperatorId(id);
  // The setter takes the id without emptying the caller's string.
  EXPECT_EQ(id, ZelString("MyTPMS"));
  EXPECT_EQ(*itf->GetOperatorId(), ZelString("MyTPMS"));
}

TEST_F(InterfaceTest, OwnOperationsGoToTheOperatorMethodOfTheSameName) {
  std::unique_ptr<ZelIPQxCreateTPMSTopOper, ItfReleaser> itf(builder->CreateCreateTPMSTopOper(&factory, &topData, body));
  ASSERT_TRUE(itf);
  // The last own slot of the interface is the operator's sixth method.
  itf->SetLimitsMode(0);
  EXPECT_EQ(TPMSExt(*itf).GetLimitsMode(), 0);
  itf->SetThickness(0.75);
  itf->SetPatternLength(5.0);
  itf->SetVolume(volume);
  // Exact comparison works here because 0.75 has an exact binary form and is passed through
  // without arithmetic.
  EXPECT_EQ(TPMSExt(*itf).GetThickness(), 0.75);
  EXPECT_EQ(TPMSExt(*itf).GetVolume(), volume);
  EXPECT_TRUE(itf->IsSupportedTPMSType(ZelTPMSTypeGyroid));
  double low = 0, high = 0;
  EXPECT_EQ(itf->GetThicknessLimits(low, high), S_OK);
  EXPECT_LT(low, high);
}

TEST_F(InterfaceTest, TheCommonOperationsRunAndReportThroughTheInterface) {
  std::unique_ptr<ZelIPQxCreateTPMSTopOper, ItfReleaser> itf(builder->CreateCreateTPMSTopOper(&factory, &topData, body));
  ASSERT_TRUE(itf);
  itf->SetVolume(volume);
  itf->SetPatternLength(5.0);
  itf->SetThickness(0.5);
  itf->SetFreezeMode(ZelBodyFreezeOff);
  EXPECT_EQ(itf->GetFreezeMode(), ZelBodyFreezeOff);
  ASSERT_EQ(itf->Run(), 0);
  EXPECT_EQ(itf->GetResultStatus(), 0);
  ZelBody* result = itf->GetResult();
  ASSERT_TRUE(result);
  // The run makes a new body and does not hand back the input one.
  EXPECT_NE(result, body);
  EXPECT_EQ(itf->GetResult(nullptr), result);
  EXPECT_TRUE(itf->HasConsistentResult());
  EXPECT_TRUE(itf->GivesBodyAsResult());
  ZelListPtrZelBody inputs;
  EXPECT_EQ(itf->ReadInputBodies(inputs), S_OK);
  ASSERT_EQ(inputs.Size(), 1);
  EXPECT_EQ(inputs[1], body);
  EXPECT_TRUE(itf->GetSoftwareConfiguration());

  itf->SetWarningMode(ZelNoxWarningModeKeep);
  EXPECT_EQ(itf->GetWarningMode(), ZelNoxWarningModeKeep);
  // The test gives the warning away and does not delete it. Warnings are counted from 0, unlike
  // the lists, whose first element is at 1.
  itf->AppendWarning(new ZelNoxDiagnosis("Id", "a warning"));
  ASSERT_TRUE(itf->GetWarning(0));
  EXPECT_EQ(itf->GetWarning(0)->GetMessage(), "a warning");
  itf->RemoveAllWarning();
  EXPECT_EQ(itf->GetWarning(0), nullptr);

  // What the platform does not carry answers neutrally.
  EXPECT_EQ(itf->CreateManifolds(), E_NOTIMPL);
  EXPECT_EQ(itf->GetLiveResult(), nullptr);
  EXPECT_FALSE(itf->IsCellTrackerEnable());
  EXPECT_EQ(itf->GetFailsafeDiagnosis(), nullptr);
}

TEST_F(InterfaceTest, QueriesGiveTheSameAdapterOrANewOneOnTheSameOperator) {
  const size_t live = ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt");
  // A plain pointer is used because the test counts the references by hand.
  ZelIPQxCreateTPMSTopOper* itf = builder->CreateCreateTPMSTopOper(&factory, &topData, body);
  ASSERT_TRUE(itf);
  void* out = nullptr;
  ASSERT_EQ(itf->QueryInterface(IID_ZelIPQxImplicitTopOperator, &out), S_OK);
  EXPECT_EQ(out, static_cast<ZelNoxVirtualItf*>(itf));
  // The successful query added a reference to the same adapter, so this release leaves the first
  // one.
  EXPECT_EQ(itf->Release(), 1u);
  // Here out still holds the adapter's address from the query before, so the null check below
  // proves that a failed query clears it.
  EXPECT_EQ(itf->QueryInterface(IID_ZelIPQxCreateLatticeNBTopOper, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // An interface made from another shares the operator; the last one deletes it.
  ZelNoxVirtualItf* common = ZelIPQxImplicitTopOperatorImpl::CreateItfFromItf(*itf);
  ASSERT_TRUE(common);
  EXPECT_EQ(common->GetInternalData()->_linkedObject, itf->GetInternalData()->_linkedObject);
  // This destroys the first adapter. The operator stays because the second adapter still refers to
  // it, and only the release of common empties the pool.
  itf->Release();
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt"), live + 1);
  EXPECT_EQ(static_cast<ZelIPQxImplicitTopOperator*>(common)->IsTopological(), common);
  common->Release();
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelCreateTPMSTopExt"), live);
}

TEST_F(InterfaceTest, AModelHandedOverTwiceHasOneOwnerAndIsDeletedOnce) {
  gModelDeaths = 0;
  std::unique_ptr<ZelIPQxCreateLatticeNBTopOper, ItfReleaser> first(
      builder->CreateCreateLatticeNBTopOper(&factory, &topData, body));
  std::unique_ptr<ZelIPQxCreateLatticeNBTopOper, ItfReleaser> second(
      builder->CreateCreateLatticeNBTopOper(&factory, &topData, body));
  ASSERT_TRUE(first && second);
  // A null model is accepted and leaves the operator without one.
  first->SetLatticeNBModel(nullptr);
  EXPECT_EQ(LatticeOf(*first), nullptr);

  const size_t owned = ZelLatticeModelOwners::GetLiveCount();
  auto* model = new CountedModel;
  // The same raw pointer is handed over three times, to two operators. If each call made a shared
  // pointer of its own, the model would be deleted more than once; the owners table gives all of
  // them one shared owner, so its count rises by just 1.
  first->SetLatticeNBModel(model);
  first->SetLatticeNBModel(model);
  second->SetLatticeNBModel(model);
  EXPECT_EQ(LatticeOf(*first).get(), model);
  EXPECT_EQ(LatticeOf(*first), LatticeOf(*second));
  EXPECT_EQ(ZelLatticeModelOwners::GetLiveCount(), owned + 1);
  // The second operator still holds the model, so the first death may come only after the next
  // reset.
  first.reset();
  EXPECT_EQ(gModelDeaths, 0);
  second.reset();
  EXPECT_EQ(gModelDeaths, 1);
  EXPECT_EQ(ZelLatticeModelOwners::GetLiveCount(), owned);
}

TEST_F(InterfaceTest, EveryInterfaceMetaClassNamesTheCommonOneAsItsParent) {
  const ZelNoxItfMetaClass& common = ZelIPQxImplicitTopOperatorImpl::MetaClassStatic;
  EXPECT_EQ(common.GetParent(), ZelIPQxTopOperatorImpl::ZelIPQxTopOperator_MetaClass());
  EXPECT_EQ(common.GetObjectClass(), ZelImplicitTopOperator::StaticMetaClass());
  EXPECT_EQ(ZelIPQxCreateTPMSTopOperImpl::MetaClassStatic.GetParent(), &common);
  EXPECT_EQ(ZelIPQxCreateTPMSTopOperImpl::MetaClassStatic.GetObjectClass(), ZelCreateTPMSTopOper::StaticMetaClass());
  // The kind check climbs two steps, from the TPMS interface over the common implicit one to the
  // general operator interface.
  EXPECT_TRUE(ZelIPQxCreateTPMSTopOperImpl::MetaClassStatic.IsAKindOf(IID_ZelIPQxTopOperator));
  EXPECT_EQ(ZelNoxItfMetaClass::Find(IID_ZelIPQxCreateLatticeNBTopOper),
            &ZelIPQxCreateLatticeNBTopOperImpl::MetaClassStatic);
}

// An operator that names another object as the topological one.
class OddProbe : public ZelProbeTopOperImpl {
 public:
  OddProbe(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelProbeTopExt& iExtension)
      : ZelProbeTopOperImpl(iFactory, iTopData, iExtension) {}
  // The answer is never the object that the adapter wraps, which is the mismatch the death test
  // needs.
  ZelNoxVirtual* IsTopological() override { return &_other; }

 private:
  ZelNoxVirtual _other;
};

using InterfaceDeathTest = InterfaceTest;

TEST_F(InterfaceDeathTest, ADetachedAdapterOrAMismatchedTopologicalObjectStopsTheProcess) {
  // In this style the test program is started afresh for each death check, instead of going on
  // from a bare fork.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  ZelIPQxCreateTPMSTopOper* itf = builder->CreateCreateTPMSTopOper(&factory, &topData, body);
  ASSERT_TRUE(itf);
  ZelNoxVirtual* handedBack = nullptr;
  // Remove parts the adapter from its operator and hands the operator back, so from here the test
  // must delete it.
  EXPECT_EQ(itf->GetInternalData()->Remove(itf, handedBack), S_OK);
  std::unique_ptr<ZelNoxVirtual> op(handedBack);
  ASSERT_TRUE(op);
  EXPECT_DEATH(itf->Run(), "ZelNoxnull");
  EXPECT_DEATH(itf->SetThickness(1.0), "ZelNoxnull");
  // The deaths happened in child processes. In this process the adapter still exists and its
  // reference has to be given back.
  itf->Release();

  auto* ext = new ZelProbeTopExt(factory, topData, body);
  OddProbe odd(factory, topData, *ext);
  // The operator is on the stack, so the adapter must keep it and not delete it. The adapter is
  // declared later and is therefore released before the operator goes out of scope.
  std::unique_ptr<ZelNoxVirtualItf, ItfReleaser> common(
      ZelIPQxImplicitTopOperatorImpl::CreateItfOnObject(odd, ZelNoxItfDestrKeepObject));
  ASSERT_TRUE(common);
  EXPECT_DEATH(static_cast<ZelIPQxImplicitTopOperator*>(common.get())->IsTopological(), "ZelNoxnull");
}

// The framework's run helper over an operator reached through its interface.
struct RunHelper : ZelImplicitOperTopExt {
  using ZelImplicitOperTopExt::RunOperAndGetResult;
};

TEST_F(InterfaceTest, TheFrameworksRunHelperRunsAnOperatorThroughItsInterface) {
  std::unique_ptr<ZelIPQxCreateTPMSTopOper, ItfReleaser> itf(builder->CreateCreateTPMSTopOper(&factory, &topData, body));
  ASSERT_TRUE(itf);
  itf->SetVolume(volume);
  itf->SetPatternLength(5.0);
  itf->SetThickness(0.5);
  ZelBody* result = nullptr;
  ZelError* error = nullptr;
  // The helper sets the freeze mode on the operator before it runs, and passes the body and the
  // error out through the two references.
  EXPECT_EQ(RunHelper::RunOperAndGetResult(*itf, result, error, ZelBodyFreezeOn), 0);
  EXPECT_EQ(itf->GetFreezeMode(), ZelBodyFreezeOn);
  EXPECT_TRUE(result);
  EXPECT_EQ(result, itf->GetResult());
  EXPECT_EQ(error, nullptr);

  // A thickness beyond the limits: the error the run throws comes back, no body.
  itf->SetThickness(100.0);
  // Keeps what the failing run prints out of the test log. The captured text is fetched and
  // dropped.
  zeltest::StdoutCapture capture;
  EXPECT_EQ(RunHelper::RunOperAndGetResult(*itf, result, error, ZelBodyFreezeOff), E_FAIL);
  capture.Text();
  // Before this call result still pointed to the body of the first run, so the helper must have
  // cleared it.
  EXPECT_EQ(result, nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetId(), "QxSFInParameterOutOfRange_ERR_9321");
  // The caller receives the error and gives it up with Flush, not with delete.
  error->Flush();
}
