// The implicit manager onto a copy of its source: groups on the images of their
// volumes, each with a surface of its own.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include "BodyOperatorsSupport.h"
#include "ZelCloneManager.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitResource.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {
using namespace body_ops;

// A resource without data. Its address is what counts, to see whether a copied surface holds the
// same object.
class CountedResource : public ZelImplicitResource {
 public:
  const char* GetResourceKind() const override { return "TestCounted"; }
};

// A body of three separate boxes, its clone, and surfaces on the source's volumes.
class TransferToCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    source = MakeBoxesBody(factory, {ZelMathBox(0, 1, 0, 1, 0, 1), ZelMathBox(2, 3, 0, 1, 0, 1),
                                     ZelMathBox(4, 6, 0, 1, 0, 1)});
    // The clone is made while the source has no implicit data, so whatever the copy carries later
    // was put there by the transfer.
    ASSERT_EQ(clones.Add(source, nullptr), S_OK);
    ASSERT_EQ(clones.Run(), S_OK);
    copy = clones.ReadImage(source);
    ASSERT_NE(copy, nullptr);
  }

 public:  // the case tables reach them
  // Makes a surface on a source volume, counted from 1. Adopt takes over the reference that the
  // factory call returns, without adding another.
  nox::SharedPtr<ZelGeoImplicitSurface> Surface(int iVolume, const char* iText, double iValue = 0.0) {
    return nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(ZelGeoImplicitFactory::GetImplicitFactory(&factory, true)
                                                            ->CreateImplicitSurface(VolumeOf(*source, iVolume), iText, iValue));
  }
  // Puts a group on the source. The surface brings its own volume into the group and iMoreVolumes
  // adds to it: a surface on volume 1 with {3} gives a group of volumes 1 and 3.
  HRESULT AddGroup(ZelGeoImplicitSurface* iSurface, std::vector<int> iMoreVolumes = {}) {
    ZelImplicitBody* data = nullptr;
    // Called for every group. From the second call on it must yield the data already there, or
    // earlier groups would be lost.
    ZelImplicitBody::CreateImplicitBody(*source, data);
    auto group = std::make_unique<ZelImplicitVolumeGroup>();
    group->SetImplicitSurface(iSurface);
    for (int v : iMoreVolumes) group->AddVolume(VolumeOf(*source, v));
    const HRESULT hr = data->AddImplicitVolumeGroup(group.get());
    // On S_OK the implicit body has taken the group over, so the unique_ptr lets go of it. On
    // failure the unique_ptr still owns the group and deletes it.
    if (hr == S_OK) group.release();
    return hr;
  }
  // The manager from the source to its copy, with the clone's image query.
  std::unique_ptr<ZelImplicitManager> Manager() {
    auto manager = std::make_unique<ZelImplicitManager>(&factory, nullptr, *source, *copy, nullptr);
    // The query captures the fixture and asks the clone manager at the time of each call, so the
    // manager made here must not outlive the fixture.
    manager->SetImageQuery([this](const ZelINoxObject* iObject) { return clones.ReadImage(iObject); });
    return manager;
  }
  const ZelVolume* Image(int iVolume) { return static_cast<const ZelVolume*>(clones.ReadImage(VolumeOf(*source, iVolume))); }

  ZelGeoFactory factory;
  // Takes the factory's address and so stands after it. Members are destroyed in reverse order, so
  // this one goes before the factory.
  ZelCloneManager clones{&factory, ZelCloneManager::kDeepCopy, nullptr};
  ZelBody* source = nullptr;
  ZelBody* copy = nullptr;
};

TEST_F(TransferToCopy, GroupsGoOntoTheImagesWithSurfacesOfTheirOwn) {
  // Belongs to neither source nor copy and therefore has no image.
  ZelBody* outside = ZelTopTools::CreateBoxBody(factory, ZelMathBox(9, 10, 0, 1, 0, 1));
  auto grid = nox::SharedPtr<ZelImplicitResource>::Adopt(new CountedResource);
  auto a = Surface(1, "X ", 0.25);
  // Three kinds of dependency: the source body, a cell of the source and a foreign body. The first
  // two have an image to change to, the third has not.
  ASSERT_EQ(a->AddDependency("#BPH.self", source), S_OK);
  ASSERT_EQ(a->AddDependency("#BPH.face", VolumeOf(*source, 2)), S_OK);
  ASSERT_EQ(a->AddDependency("#BPH.outside", outside), S_OK);
  ASSERT_EQ(a->AddResource("#SG.Thickness", grid.get()), S_OK);
  ASSERT_EQ(AddGroup(a.get(), {3}), S_OK);
  auto b = Surface(2, "Y ");
  ASSERT_EQ(AddGroup(b.get()), S_OK);

  auto manager = Manager();
  ASSERT_EQ(manager->TransferImplicits(), S_OK);
  // The groups keep their order, and so do the volumes in a group: source volumes 1 and 3 become
  // their images, then 2.
  EXPECT_EQ(Groups(*copy), (std::vector<GroupView>{{{Image(1), Image(3)}, "X "}, {{Image(2)}, "Y "}}));
  const ZelGeoImplicitSurface* copied = SurfaceOf(*copy, 0);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, a.get());
  EXPECT_EQ(copied->GetVolume(), Image(1));
  EXPECT_EQ(copied->GetValue(), 0.25);
  // Dependencies on the source and its cells follow the copy; others stay.
  ASSERT_EQ(copied->GetDependencyCount(), 3);
  EXPECT_EQ(copied->GetDependencyName(0).str(), "#BPH.self");
  EXPECT_EQ(copied->GetDependencyObject(0), copy);
  EXPECT_EQ(copied->GetDependencyObject(1), Image(2));
  EXPECT_EQ(copied->GetDependencyObject(2), outside);
  ASSERT_EQ(copied->GetResourceCount(), 1);
  EXPECT_EQ(copied->GetResourceName(0).str(), "#SG.Thickness");
  // Resources are shared and not copied: both surfaces hold the same object.
  EXPECT_EQ(copied->GetResource(0), grid.get());
  EXPECT_EQ(SurfaceOf(*copy, 1)->GetVolume(), Image(2));
  // The source keeps its own.
  EXPECT_EQ(SurfaceOf(*source, 0), a.get());
  // The change to the copy's dependencies must not reach back into the source's surface.
  EXPECT_EQ(a->GetDependencyObject(0), source);
}

TEST_F(TransferToCopy, GroupsThatSharedASurfaceShareItsCopy) {
  auto shared = Surface(1, "Z ");
  ASSERT_EQ(AddGroup(shared.get()), S_OK);
  // A second group on the third volume under the same surface.
  ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*source);
  auto group = std::make_unique<ZelImplicitVolumeGroup>();
  // AddGroup would bring in volume 1 through the surface on an empty group. Here volume 3 goes in
  // before the surface is set.
  group->AddVolume(VolumeOf(*source, 3));
  ASSERT_TRUE(group->SetImplicitSurface(shared.get()));
  ASSERT_EQ(data->AddImplicitVolumeGroup(group.get()), S_OK);
  // Reached only if the group was accepted and has a new owner; a failed ASSERT above returns
  // while the unique_ptr can still delete it.
  group.release();

  auto manager = Manager();
  ASSERT_EQ(manager->TransferImplicits(), S_OK);
  ASSERT_EQ(Groups(*copy).size(), 2u);
  // One surface copy per source surface, not one per group.
  EXPECT_EQ(SurfaceOf(*copy, 0), SurfaceOf(*copy, 1));
  EXPECT_NE(SurfaceOf(*copy, 0), shared.get());
}

TEST_F(TransferToCopy, FilteredVolumesAreTheSources) {
  auto a = Surface(1, "X ");
  ASSERT_EQ(AddGroup(a.get(), {2}), S_OK);
  auto manager = Manager();
  ZelListPtrZelVolume filtered;
  // The filter names the source volume, not its image, and has to be set before the transfer runs.
  filtered.Append(VolumeOf(*source, 1));
  ASSERT_EQ(manager->AddToVolumesToBeFilteredOut(filtered), S_OK);
  ASSERT_EQ(manager->TransferImplicits(), S_OK);
  // The surface's own volume is filtered out: the copy lies on the group's first volume.
  EXPECT_EQ(Groups(*copy), (std::vector<GroupView>{{{Image(2)}, "X "}}));
  EXPECT_EQ(SurfaceOf(*copy, 0)->GetVolume(), Image(2));
}

// Each refusal leaves the copy without implicit data.
TEST_F(TransferToCopy, WhatCannotBeCopiedIsRefusedWhole) {
  // A case changes the source through make; line is a piece of the message expected on standard
  // output.
  struct Case {
    const char* what;
    std::function<void(TransferToCopy&)> make;
    const char* line;
  };
  const Case cases[] = {
      {"a volume without image",
       [](TransferToCopy& t) {
         // A volume added to the source after the clone has no image.
         ZelBody* late = ZelTopTools::CreateBoxBody(t.factory, ZelMathBox(7, 8, 0, 1, 0, 1));
         // The late volume becomes number 4. It stays in the source for the next case, whose group
         // is on volume 1 and does not touch it.
         t.source->AddDomain(late->GetDomain(0));
         auto s = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(ZelGeoImplicitFactory::GetImplicitFactory(&t.factory, true)
                                                                   ->CreateImplicitSurface(VolumeOf(*t.source, 4), "Q ", 0.0));
         // The group that can be copied comes first, so the refusal of the second must also drop
         // what was done for the first.
         t.AddGroup(t.Surface(1, "X ").get());
         t.AddGroup(s.get());
       },
       " volume is nullptr"},
      {"a dependency that is gone",
       [](TransferToCopy& t) {
         auto s = t.Surface(1, "X ");
         ZelBody* gone = ZelTopTools::CreateBoxBody(t.factory, ZelMathBox(9, 10, 0, 1, 0, 1));
         // The dependency is noted while the body exists and the body is removed afterwards, so
         // the surface is left with a name whose object is gone.
         s->AddDependency("#BPH.gone", gone);
         t.factory.Remove(gone, 1);
         t.AddGroup(s.get());
       },
       "dependency \"#BPH.gone\" of surface #"},
  };
  for (const Case& c : cases) {
    // Drops the groups of the case before. Otherwise the volume without an image would fail the
    // second case too, with the wrong message.
    source->SetAttachment(ZelImplicitBody::kAttachmentKey, nullptr);
    c.make(*this);
    auto manager = Manager();
    zeltest::StdoutCapture capture;
    EXPECT_EQ(manager->TransferImplicits(), E_FAIL) << c.what;
    const std::string lines = capture.Text();
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << ": " << lines;
    // Both cases use the same copy, so data left by the first would show up in the second as well.
    EXPECT_EQ(ZelImplicitBody::GetImplicitBody(*copy), nullptr) << c.what;
  }
}

}  // namespace
