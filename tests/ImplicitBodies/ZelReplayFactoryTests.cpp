// The replay stream factory, its object-model identity and its registration entries.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ZelFillDictionary.h"
#include "ZelICreateInstance.h"
#include "ZelINoxStreamFactory.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelImplicitTopOpFactoryCreate.h"
#include "ZelNoxMemoryPool.h"
#include "ZelObjectModelModules.h"
#include "ZelQxScalarFieldsOperatorsModule.h"

namespace {

// The order counts: the tests compare this as a whole vector with what the factory appends.
const std::vector<std::string> kListedIds = {
    "ZelBuildExplicitPolyBody", "ZelCreateConformalGCLattice", "ZelDynImplicitMassProperties3D", "ZelCreateLatticeNB",
    "ZelCreateTPMS",            "ZelSmartDuplicateImplicitBody", "ZelSmartImplicitBodyFusion"};

// Copies the list into standard strings, so that a whole list can be compared with == and printed
// by the test framework on a mismatch.
std::vector<std::string> Texts(const ZelListValZelString& iIds) {
  std::vector<std::string> out;
  for (const ZelString& id : iIds) out.push_back(id.str());
  return out;
}

TEST(ReplayStreamFactory, ItListsSevenIdsAfterThoseAlreadyThere) {
  ZelImplicitTopOpFactory factory;
  ZelListValZelString ids;
  EXPECT_EQ(factory.ListOperatorIds(ids), 0);
  EXPECT_EQ(Texts(ids), kListedIds);
  // The factory appends and does not clear first. One id already there plus seven gives 8, and
  // because the list counts from 1, the old id stays at more[1] and the last new one is at
  // more[8].
  ZelListValZelString more;
  more.Append(ZelString("Existing"));
  factory.ListOperatorIds(more);
  ASSERT_EQ(more.Size(), 8);
  EXPECT_EQ(more[1].str(), "Existing");
  EXPECT_EQ(more[8].str(), "ZelSmartImplicitBodyFusion");
}

TEST(ReplayStreamFactory, ItNamesItsLibraryInANewBuffer) {
  ZelImplicitTopOpFactory factory;
  char* name = nullptr;
  // The buffer comes back twice, through the reference argument and as the return value, and both
  // are the same pointer. It is an array the caller owns, so it is freed once, with delete[].
  char* returned = factory.GetLibraryName(nullptr, name);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(returned, name);
  EXPECT_EQ(std::strlen(name), 23u);
  EXPECT_STREQ(name, "QxScalarFieldsOperators");
  delete[] name;
}

TEST(ReplayStreamFactory, MetaObjectsGiveTheClassIdentity) {
  ZelImplicitTopOpFactory factory;
  const ZelMetaClass* meta = factory.GetMetaObject();
  // The virtual and the static accessor must give the same object, because the checks on parents
  // and ties below compare meta objects by address.
  EXPECT_EQ(meta, ZelImplicitTopOpFactory::MetaObject());
  EXPECT_STREQ(meta->GetClassName(), "ZelImplicitTopOpFactory");
  EXPECT_EQ(meta->GetTypeOfClass(), ZelTypeOfClass_Implementation);
  EXPECT_EQ(meta->GetParent(), ZelExtNoxReplay::MetaObject());
  EXPECT_STREQ(meta->GetLateType(), "ZelNull");
  EXPECT_STREQ(meta->GetLibraryName(), "QxScalarFieldsOperators");
  EXPECT_EQ(meta->GetObjectSize(), sizeof(ZelImplicitTopOpFactory));
  EXPECT_STREQ(factory.IsA(), "ZelImplicitTopOpFactory");
  EXPECT_TRUE(factory.IsAKindOf("ZelExtNoxReplay"));
  EXPECT_TRUE(factory.IsAKindOf("ZelBaseUnknown"));
  // The creator is an extension that names the factory as its late type. It is not an ancestor, so
  // the kind check must not find it.
  EXPECT_FALSE(factory.IsAKindOf("ZelImplicitTopOpFactoryCreate"));

  const ZelMetaClass* creator = ZelImplicitTopOpFactoryCreate::MetaObject();
  EXPECT_STREQ(creator->GetClassName(), "ZelImplicitTopOpFactoryCreate");
  EXPECT_EQ(creator->GetTypeOfClass(), ZelTypeOfClass_Extension);
  EXPECT_EQ(creator->GetParent(), ZelBaseUnknown::MetaObject());
  EXPECT_STREQ(creator->GetLateType(), "ZelImplicitTopOpFactory");
  EXPECT_EQ(kvr::internal::FindMetaObject("ZelImplicitTopOpFactory"), meta);
}

TEST(ReplayStreamFactory, EveryFactoryComesFromItsPool) {
  // The pool count covers the whole process, so the test measures the change against this value
  // instead of expecting zero.
  const size_t before = ZelNoxPoolLiveBlocks("ZelImplicitTopOpFactory");
  ZelImplicitTopOpFactoryCreate creator;
  void* made = nullptr;
  EXPECT_EQ(creator.CreateInstance(&made), 0);
  ASSERT_NE(made, nullptr);
  // The cast from void* holds because the creator stores a ZelBaseUnknown pointer. The caller gets
  // one reference with it, and the single Release below returns the block to the pool.
  auto* object = static_cast<ZelBaseUnknown*>(made);
  EXPECT_STREQ(object->IsA(), "ZelImplicitTopOpFactory");
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelImplicitTopOpFactory"), before + 1);
  object->Release();
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelImplicitTopOpFactory"), before);
}

// The host walks the library's registration table between its null markers.
TEST(RegistrationSection, TheEntriesAreFoundByWalkingTheSection) {
  const ZelOMRegistrationEntry* begin = nullptr;
  const ZelOMRegistrationEntry* end = nullptr;
  ZelQxScalarFieldsOperatorsModule::GetRegistrationSection(begin, end);
  ASSERT_NE(begin, nullptr);
  // Both pointers stand on null markers. With begin at index 0 and end at index 4, the three
  // entries are at 1 to 3, which is why the copy below starts at begin + 1.
  ASSERT_EQ(end - begin, 4);
  EXPECT_EQ(*begin, nullptr);
  EXPECT_EQ(*end, nullptr);
  const std::vector<ZelOMRegistrationEntry> expected = {&RegisterInterfaceBuilder, &RegisterStreamFactory,
                                                        &RegisterStreamFactoryCreator};
  EXPECT_EQ(std::vector<ZelOMRegistrationEntry>(begin + 1, end), expected);

  // The library handed the same table to the object model when it was loaded.
  std::vector<ZelOMRegistrationEntry> walked;
  // The walk leaves out the null markers and returns the number of entries visited. An unknown
  // library gives -1, which can't be mistaken for a table with no entries.
  const int visited = ZelObjectModelModules::ForEachEntry(ZelQxScalarFieldsOperatorsModule::GetLibraryName(),
                                                          [&](ZelOMRegistrationEntry e) { walked.push_back(e); });
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(ZelObjectModelModules::ForEachEntry("NoSuchLibrary", [](ZelOMRegistrationEntry) {}), -1);
  // Each entry gives the same module.
  for (ZelOMRegistrationEntry entry : walked) EXPECT_EQ(entry(), &ZelQxScalarFieldsOperatorsModule::GetModule());
}

TEST(RegistrationSection, TheEntriesRegisterTheFactoryAndItsCreatorOnce) {
  const char* library = ZelQxScalarFieldsOperatorsModule::GetLibraryName();
  ASSERT_EQ(ZelObjectModelModules::RunRegistrationEntries(library), 3);
  // Taken after a first run, since the entries may or may not have been registered before this
  // test. The second run must then leave the size as it is.
  const size_t count = ZelFillDictionary::GetEntries().size();
  ZelObjectModelModules::RunRegistrationEntries(library);
  EXPECT_EQ(ZelFillDictionary::GetEntries().size(), count);

  // An entry is looked up by the pair of class name and interface name, and holds the function
  // that makes the tie between the two.
  const ZelFillDictionary::Entry* factory = ZelFillDictionary::Find("ZelImplicitTopOpFactory", "ZelINoxStreamFactory");
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->createTie, &CreateTIEZelINoxStreamFactoryZelImplicitTopOpFactory);
  EXPECT_EQ(factory->second, nullptr);
  EXPECT_EQ(factory->flag, 1);
  const ZelFillDictionary::Entry* creator = ZelFillDictionary::Find("ZelImplicitTopOpFactoryCreate", "ZelICreateInstance");
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->createTie, &CreateTIEZelICreateInstanceZelImplicitTopOpFactoryCreate);
  EXPECT_EQ(creator->flag, 1);
}

// Gives the reference back instead of deleting the object. It needs no null check, because
// unique_ptr does not call its deleter for a null pointer.
struct Releaser {
  void operator()(ZelBaseUnknown* iObject) const { iObject->Release(); }
};

TEST(RegistrationSection, TheHostReachesTheFactoryThroughItsInterface) {
  ZelObjectModelModules::RunRegistrationEntries(ZelQxScalarFieldsOperatorsModule::GetLibraryName());
  const size_t before = ZelNoxPoolLiveBlocks("ZelImplicitTopOpFactory");
  {
    // This scope ends before the pool is counted again. The tie is declared last and so is
    // released first, then the reference from the instantiation goes.
    void* made = nullptr;
    ASSERT_EQ(ZelFillDictionary::InstantiateLateType("ZelImplicitTopOpFactory", &made), S_OK);
    std::unique_ptr<ZelBaseUnknown, Releaser> object(static_cast<ZelBaseUnknown*>(made));
    // The factory does not carry the interface itself: the query answers with a separate tie
    // object, which has its own class name and its own reference.
    std::unique_ptr<ZelINoxStreamFactory, Releaser> streams(ZelQueryInterface<ZelINoxStreamFactory>(object.get()));
    ASSERT_NE(streams, nullptr);
    EXPECT_STREQ(streams->IsA(), "TIEZelINoxStreamFactoryZelImplicitTopOpFactory");
    const ZelMetaClass* tie = streams->GetMetaObject();
    EXPECT_EQ(tie->GetTypeOfClass(), ZelTypeOfClass_Tie);
    EXPECT_EQ(tie->GetInterface(), ZelINoxStreamFactory::MetaObject());
    EXPECT_EQ(tie->GetImplementation(), ZelImplicitTopOpFactory::MetaObject());
    ZelListValZelString ids;
    EXPECT_EQ(streams->ListOperatorIds(ids), 0);
    EXPECT_EQ(Texts(ids), kListedIds);
    // From the tie the host can get back to the implementation, and it is the very object that was
    // instantiated.
    EXPECT_EQ(streams->GetNoxExtension(), object.get());
    // The tie answers its own interface and hands others to the implementation.
    void* again = nullptr;
    ASSERT_EQ(streams->QueryInterface(ZelINoxStreamFactory::IID(), &again), S_OK);
    EXPECT_EQ(again, streams.get());
    // The repeated query added a reference to the tie. Without this release the tie would outlive
    // its unique_ptr and the pool count below would be one too high.
    streams->Release();
    void* none = nullptr;
    EXPECT_EQ(streams->QueryInterface(ZelICreateInstance::IID(), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  // The last release of the tie released the factory.
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelImplicitTopOpFactory"), before);
  void* made = nullptr;
  EXPECT_EQ(ZelFillDictionary::InstantiateLateType("NoSuchType", &made), E_FAIL);
  EXPECT_EQ(made, nullptr);
}

TEST(RegistrationSection, TieFunctionsRefuseObjectsOfAnotherClass) {
  ZelImplicitTopOpFactoryCreate creator;
  // The creator is a ZelBaseUnknown too, so the call compiles. The class is checked at run time,
  // and a foreign object gives null instead of a tie.
  EXPECT_EQ(CreateTIEZelINoxStreamFactoryZelImplicitTopOpFactory(&creator), nullptr);
  // A registration without a class name is turned down, even though its other arguments are valid.
  EXPECT_EQ(ZelFillDictionary::Register(nullptr, ZelINoxStreamFactory::MetaObject(),
                                        &CreateTIEZelINoxStreamFactoryZelImplicitTopOpFactory, nullptr, 1),
            E_INVALIDARG);
}

}  // namespace
