// Implicit bodies, volume groups, surfaces, the implicit manager and body duplication.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "ZelBodyDuplicator.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitResource.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

// Checks the objects that carry implicit geometry: surfaces with named dependencies and resources,
// groups that tie a surface to volumes, and the data that holds a body's groups. It also covers
// the two ways such data reach another body, through a duplicator or through a manager that can
// leave volumes out. The fixture shares the volumes of two boxes with one body, and its helpers
// make a surface and wrap it in a group on that body. Much of the checking concerns refusals,
// which must leave counts and ownership as they were.
class CountedResource : public ZelImplicitResource {
 public:
  const char* GetResourceKind() const override { return "TestCounted"; }
};

// Copies the cells into a plain vector, so two bodies can be compared by cell address and order at
// once.
std::vector<ZelCell*> Cells(const ZelBody& iBody) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells);
  return {cells.begin(), cells.end()};
}

// A body of two boxes' volumes, and the means to give its volumes implicit surfaces.
class ImplicitObjects : public ::testing::Test {
 protected:
  // The box bodies stay in the factory, so each volume belongs to its box and to the shared body
  // at the same time.
  void SetUp() override {
    ZelBody* a = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
    ZelBody* b = ZelTopTools::CreateBoxBody(factory, ZelMathBox(2, 3, 0, 1, 0, 1));
    body = factory.CreateBody();
    // A box body has its single volume as domain 0, which is what the unchecked cast relies on.
    first = static_cast<ZelVolume*>(a->GetDomain(0));
    second = static_cast<ZelVolume*>(b->GetDomain(0));
    body->AddDomain(first);
    body->AddDomain(second);
  }

  // The flag creates the implicit factory on first use, and later calls get the same one. Adopt
  // takes over the reference returned with the surface, so the surface is released when the test's
  // pointer goes.
  nox::SharedPtr<ZelGeoImplicitSurface> Surface(ZelVolume* iVolume, const char* iText) {
    return nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
        ZelGeoImplicitFactory::GetImplicitFactory(&factory, true)->CreateImplicitSurface(iVolume, iText, 0.0));
  }

  // A group of the surface on its volume, plus the extra volumes, added to iBody's data.
  HRESULT AddGroup(ZelBody& iBody, ZelGeoImplicitSurface* iSurface, std::vector<ZelVolume*> iVolumes = {}) {
    ZelImplicitBody* data = nullptr;
    // When the body already has data, this hands back the existing object with S_FALSE. A second
    // call of the helper therefore adds to the same data, and the return code needs no check.
    ZelImplicitBody::CreateImplicitBody(iBody, data);
    auto group = std::make_unique<ZelImplicitVolumeGroup>();
    for (ZelVolume* v : iVolumes) group->AddVolume(v);
    // Setting the surface also puts the surface's own volume into the group, unless it is there
    // already. Volumes {first, second} with a surface on the first stay two.
    if (!group->SetImplicitSurface(iSurface)) return E_FAIL;
    const HRESULT hr = data->AddImplicitVolumeGroup(group.get());
    // The data take ownership of the group when they accept it. After a refusal the group still
    // belongs to the unique pointer, which deletes it here.
    if (hr == S_OK) group.release();
    return hr;
  }

  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* first = nullptr;
  ZelVolume* second = nullptr;
};

TEST_F(ImplicitObjects, ADuplicateHoldsTheInputsVeryCells) {
  ZelBody* result = ZelTopTools::CreateBodyWithTheSameTypeOf(body, &factory, 1);
  ZelBodyDuplicator* duplicator = result->CreateDuplicator(body, ZelTopData());
  ASSERT_NE(duplicator, nullptr);
  // A duplicator reports success with 1 and refusal with 0.
  EXPECT_EQ(duplicator->Run(), 1);
  duplicator->Release();
  // Equal addresses, not merely equal shapes: the duplicate refers to the input's cells.
  EXPECT_EQ(Cells(*result), Cells(*body));
  ZelListPtrZelVolume volumes;
  result->GetVolumes(volumes);
  ASSERT_EQ(volumes.Size(), 2);
  // The list counts from 1, and the two unit boxes add up to 2.
  EXPECT_DOUBLE_EQ(volumes[1]->ComputeVolume() + volumes[2]->ComputeVolume(), 2.0);
}

TEST_F(ImplicitObjects, ADuplicatorRefusesWhatItCannotDuplicate) {
  ZelGeoFactory other;
  ZelBody* foreign = ZelTopTools::CreateBoxBody(other, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelBody* filled = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelBody* empty = factory.CreateBody();
  struct Case {
    const char* what;
    ZelBody* result;
    ZelBody* source;
  };
  for (const Case c : {Case{"itself", body, body}, Case{"a result with domains", filled, body},
                       Case{"a source of another factory", empty, foreign}}) {
    const int before = c.result->GetNumberOfDomains();
    // A duplicator is handed out even for a pair that cannot be duplicated; the refusal comes from
    // Run. A null source, checked at the end, gets no duplicator at all.
    ZelBodyDuplicator* duplicator = c.result->CreateDuplicator(c.source, ZelTopData());
    ASSERT_NE(duplicator, nullptr);
    EXPECT_EQ(duplicator->Run(), 0) << c.what;
    duplicator->Release();
    // A refused run must leave the result's domains untouched, also where there were some before.
    EXPECT_EQ(c.result->GetNumberOfDomains(), before) << c.what;
  }
  EXPECT_EQ(body->CreateDuplicator(nullptr, ZelTopData()), nullptr);
}

TEST_F(ImplicitObjects, TheDuplicatorOptionDecidesWhetherImplicitDataFollow) {
  auto surface = Surface(first, "X ");
  ASSERT_EQ(AddGroup(*body, surface.get()), S_OK);
  // With option 0 the result gets no implicit data, not even an empty object. With option 1 it
  // gets data of its own.
  for (unsigned char option : {0, 1}) {
    ZelBody* result = factory.CreateBody();
    ZelBodyDuplicator* duplicator = result->CreateDuplicator(body, ZelTopData());
    duplicator->SetDuplicateAttachments(option);
    ASSERT_EQ(duplicator->Run(), 1);
    duplicator->Release();
    const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*result);
    if (!option) {
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetVolumeGroupsCount(), 1);
    // The group is a new object belonging to the result, while the surface inside it is shared
    // with the source.
    EXPECT_NE(data->GetVolumeGroupByIndex(0), ZelImplicitBody::GetImplicitBody(*body)->GetVolumeGroupByIndex(0));
    EXPECT_EQ(data->GetVolumeGroupByIndex(0)->GetImplicitSurface(), surface.get());
    EXPECT_EQ(&data->GetBody(), result);
  }
}

TEST_F(ImplicitObjects, SurfacesFindTheirDependenciesAndResourcesByName) {
  auto surface = Surface(first, "- X #BG.1 ");
  auto resource = nox::SharedPtr<ZelImplicitResource>::Adopt(new CountedResource);
  ASSERT_EQ(surface->AddDependency("#BPH.1", body), S_OK);
  // The resource goes in as an untyped pointer, so the surface has to establish for itself that it
  // is one.
  ASSERT_EQ(surface->AddResource("#BG.1", static_cast<void*>(resource.get())), S_OK);
  // One reference is the test's and the other the surface's: a surface keeps its resources alive.
  EXPECT_EQ(resource->GetRefCount(), 2u);

  ZelINoxObject* object = nullptr;
  ZelImplicitResource* found = nullptr;
  EXPECT_EQ(surface->GetObject("#BPH.1", object), S_OK);
  EXPECT_EQ(object, body);
  EXPECT_EQ(surface->GetImplicitResource("#BG.1", found), S_OK);
  EXPECT_EQ(found, resource.get());
  // An unknown name is S_FALSE, not an error, and the output is reset to null although it held the
  // body from the look-up before.
  EXPECT_EQ(surface->GetObject("#BPH.2", object), S_FALSE);
  EXPECT_EQ(object, nullptr);
  // The name exists, but as a dependency, and a resource look-up does not find it.
  EXPECT_EQ(surface->GetImplicitResource("#BPH.1", found), S_FALSE);

  // A dependency whose object is gone is a failed look-up, not a dangling pointer.
  ZelBody* wall = ZelTopTools::CreateBoxBody(factory, ZelMathBox(5, 6, 5, 6, 5, 6));
  ASSERT_EQ(surface->AddDependency("#BPH.wall", wall), S_OK);
  // Unlike a resource, a dependency is not kept alive by the surface. Its record remains after the
  // removal, so the name is still known and the look-up reports E_FAIL instead of S_FALSE.
  factory.Remove(wall, 1);
  EXPECT_EQ(surface->GetObject("#BPH.wall", object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  // Index 1 is the wall, the second dependency added; the body is at 0.
  EXPECT_EQ(surface->GetDependencyObject(1), nullptr);
}

TEST_F(ImplicitObjects, SurfacesRefuseBadRecords) {
  auto surface = Surface(first, "X ");
  ASSERT_EQ(surface->AddDependency("#BPH.1", body), S_OK);
  auto resource = nox::SharedPtr<ZelImplicitResource>::Adopt(new CountedResource);
  int notAResource = 0;
  struct Case {
    const char* what;
    HRESULT code;
  };
  // The calls run in order while the table is built, and the loop afterwards compares their codes.
  // The same resource name can be tried three times because a refusal does not claim it.
  // Dependencies and resources share one set of names, so a name used for one is taken for the
  // other.
  const Case cases[] = {
      {"empty dependency name", surface->AddDependency("", body)},
      {"null object", surface->AddDependency("#BPH.2", nullptr)},
      {"name taken", surface->AddDependency("#BPH.1", first)},
      {"resource under a dependency's name", surface->AddResource("#BPH.1", static_cast<void*>(resource.get()))},
      {"not a resource", surface->AddResource("#BG.1", static_cast<void*>(&notAResource))},
      {"a body as a resource", surface->AddResource("#BG.1", static_cast<void*>(body))},
      {"null resource", surface->AddResource("#BG.1", static_cast<void*>(nullptr))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, E_INVALIDARG) << c.what;
  // The one dependency added before the table is still the sole entry, so no refused call left a
  // trace.
  EXPECT_EQ(surface->GetDependencyCount(), 1);
  EXPECT_EQ(surface->GetResourceCount(), 0);
}

TEST_F(ImplicitObjects, EachGeometryFactoryHasOneImplicitFactory) {
  ZelGeoFactory other;
  // With the flag false the call looks up without creating, so a factory that has not been asked
  // before gives null.
  EXPECT_EQ(ZelGeoImplicitFactory::GetImplicitFactory(&other, false), nullptr);
  ZelGeoImplicitFactory* mine = ZelGeoImplicitFactory::GetImplicitFactory(&factory, true);
  ZelGeoImplicitFactory* theirs = ZelGeoImplicitFactory::GetImplicitFactory(&other, true);
  EXPECT_EQ(ZelGeoImplicitFactory::GetImplicitFactory(&factory, false), mine);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(&mine->GetFactory(), &factory);
  EXPECT_EQ(ZelGeoImplicitFactory::GetImplicitFactory(nullptr, true), nullptr);
  // Surfaces are made on volumes of the factory only.
  EXPECT_EQ(mine->CreateImplicitSurface(nullptr, "X ", 0.0), nullptr);
  ZelBody* foreign = ZelTopTools::CreateBoxBody(other, ZelMathBox(0, 1, 0, 1, 0, 1));
  // The volume is valid but belongs to the other geometry factory, which is enough for a refusal.
  EXPECT_EQ(mine->CreateImplicitSurface(static_cast<ZelVolume*>(foreign->GetDomain(0)), "X ", 0.0), nullptr);
}

TEST_F(ImplicitObjects, ImplicitDataOnlyGovernTheBodysVolumesOnce) {
  ZelBody* alone = ZelTopTools::CreateBoxBody(factory, ZelMathBox(7, 8, 0, 1, 0, 1));
  auto onFirst = Surface(first, "X ");
  auto again = Surface(first, "Y ");
  auto elsewhere = Surface(static_cast<ZelVolume*>(alone->GetDomain(0)), "Z ");
  ASSERT_EQ(AddGroup(*body, onFirst.get()), S_OK);
  // The first volume already has a group, and a volume can be governed once per body.
  EXPECT_EQ(AddGroup(*body, again.get()), E_INVALIDARG);
  // This surface sits on a volume that the body does not contain.
  EXPECT_EQ(AddGroup(*body, elsewhere.get()), E_INVALIDARG);
  ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*body);
  EXPECT_EQ(data->AddImplicitVolumeGroup(nullptr), E_INVALIDARG);
  // This group can live on the stack because a refused group stays with its caller. It has a
  // volume but no surface, and that alone rules it out.
  ZelImplicitVolumeGroup withoutSurface;
  withoutSurface.AddVolume(second);
  EXPECT_EQ(data->AddImplicitVolumeGroup(&withoutSurface), E_INVALIDARG);
  // Adding a group that the data already hold is refused as well; accepting it would list one
  // owned group twice.
  EXPECT_EQ(data->AddImplicitVolumeGroup(data->GetVolumeGroupByIndex(0)), E_INVALIDARG);
  EXPECT_EQ(data->GetVolumeGroupsCount(), 1);
  EXPECT_EQ(data->FindVolumeGroup(first), data->GetVolumeGroupByIndex(0));
  EXPECT_EQ(data->FindVolumeGroup(second), nullptr);
  // Group indexes start at 0, so with one group both 1 and -1 are out of range and give null.
  EXPECT_EQ(data->GetVolumeGroupByIndex(1), nullptr);
  EXPECT_EQ(data->GetVolumeGroupByIndex(-1), nullptr);
  ZelImplicitBody* existing = nullptr;
  EXPECT_EQ(ZelImplicitBody::CreateImplicitBody(*body, existing), S_FALSE);
  EXPECT_EQ(existing, data);
}

TEST_F(ImplicitObjects, VolumeGroupsCountTheirVolumesFromOne) {
  auto surface = Surface(first, "X ");
  ZelImplicitVolumeGroup group;
  EXPECT_FALSE(group.SetImplicitSurface(nullptr));
  // The surface brings its own volume along as number 1, so adding the second volume makes two.
  EXPECT_TRUE(group.SetImplicitSurface(surface.get()));
  EXPECT_TRUE(group.AddVolume(second));
  // A volume already in the group is turned down and the count does not grow.
  EXPECT_FALSE(group.AddVolume(second));
  ASSERT_EQ(group.GetVolumeCount(), 2);
  EXPECT_EQ(group.GetVolume(1), first);
  EXPECT_EQ(group.GetVolume(2), second);
  // With two volumes the valid numbers are 1 and 2; the neighbours 0 and 3 give null.
  EXPECT_EQ(group.GetVolume(0), nullptr);
  EXPECT_EQ(group.GetVolume(3), nullptr);
}

TEST_F(ImplicitObjects, TheManagerTransfersEverythingButTheFilteredVolumes) {
  ZelBody* third = ZelTopTools::CreateBoxBody(factory, ZelMathBox(4, 5, 0, 1, 0, 1));
  auto* thirdVolume = static_cast<ZelVolume*>(third->GetDomain(0));
  body->AddDomain(thirdVolume);
  auto both = Surface(first, "A ");     // governs the first and second volumes
  auto alone = Surface(thirdVolume, "B ");
  ASSERT_EQ(AddGroup(*body, both.get(), {first, second}), S_OK);
  ASSERT_EQ(AddGroup(*body, alone.get()), S_OK);

  struct Case {
    std::vector<ZelVolume*> filtered;
    std::vector<std::vector<ZelVolume*>> groups;  // the target's groups' volumes
  };
  // Filtering the first volume shrinks the first group to {second}. Filtering the third removes
  // its group, since no volume is left in it, and the null entry beside it is ignored. Filtering
  // all three leaves no group.
  const Case cases[] = {
      {{}, {{first, second}, {thirdVolume}}},
      {{first}, {{second}, {thirdVolume}}},
      {{thirdVolume, nullptr}, {{first, second}}},
      {{first, second, thirdVolume}, {}},
  };
  for (const Case& c : cases) {
    ZelBody* target = factory.CreateBody();
    ZelBodyDuplicator* duplicator = target->CreateDuplicator(body, ZelTopData());
    // The duplicator must not bring the groups along, or the target would already have them before
    // the manager transfers its own selection.
    duplicator->SetDuplicateAttachments(0);
    ASSERT_EQ(duplicator->Run(), 1);
    duplicator->Release();
    ZelImplicitManager manager(&factory, nullptr, *body, *target, nullptr);
    ZelListPtrZelVolume filtered;
    for (ZelVolume* v : c.filtered) filtered.Append(v);
    // The filter has to be in place before the transfer, which reads it.
    ASSERT_EQ(manager.AddToVolumesToBeFilteredOut(filtered), S_OK);
    ASSERT_EQ(manager.TransferImplicits(), S_OK);
    const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*target);
    // A target that received no group may have no implicit data, so null counts as zero groups.
    const int count = data ? data->GetVolumeGroupsCount() : 0;
    ASSERT_EQ(count, static_cast<int>(c.groups.size()));
    for (int g = 0; g < count; ++g) {
      const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
      std::vector<ZelVolume*> volumes;
      for (int v = 1; v <= group->GetVolumeCount(); ++v) volumes.push_back(group->GetVolume(v));
      EXPECT_EQ(volumes, c.groups[static_cast<size_t>(g)]);
      // Comparing by the same index works because the one group that drops out in these cases is
      // the last. The surface is shared with the source, even where its own volume, the first, was
      // filtered out and the group holds just the second.
      EXPECT_EQ(group->GetImplicitSurface(), ZelImplicitBody::GetImplicitBody(*body)->GetVolumeGroupByIndex(g)->GetImplicitSurface());
    }
  }
}

TEST_F(ImplicitObjects, TheManagerRefusesTargetsItCannotFill) {
  auto surface = Surface(first, "A ");
  ZelBody* bare = ZelTopTools::CreateBoxBody(factory, ZelMathBox(9, 10, 0, 1, 0, 1));
  // The third argument is the source and the fourth the target. A source without implicit data
  // gives S_FALSE: there is nothing to transfer, and that is no error.
  ZelImplicitManager nothing(&factory, nullptr, *bare, *body, nullptr);
  EXPECT_EQ(nothing.TransferImplicits(), S_FALSE);

  ASSERT_EQ(AddGroup(*body, surface.get()), S_OK);
  ZelImplicitManager self(&factory, nullptr, *body, *body, nullptr);
  // A body cannot be both source and target.
  EXPECT_EQ(self.TransferImplicits(), E_INVALIDARG);

  zeltest::StdoutCapture capture;
  ZelImplicitManager elsewhere(&factory, nullptr, *body, *bare, nullptr);
  // The source's group governs a volume that the target does not contain, so the transfer fails
  // with a printed line.
  EXPECT_EQ(elsewhere.TransferImplicits(), E_FAIL);
  EXPECT_NE(capture.Text().find("_target.ContainsCell(volume) not satisfied."),
            std::string::npos);
  // The failed transfer must not leave an empty data object on the target.
  EXPECT_EQ(ZelImplicitBody::GetImplicitBody(*bare), nullptr);
}

}  // namespace
