/*
 * Drives the assembly that turns a body and a lattice into an implicit result, once to the end and
 * once abandoned. The full path runs in a fixed order: prepare the group, create the surface from
 * the formula, add the dependency, attach the bar graph, finish. Both tests put the assembly in an
 * inner scope, so that the checks after it see what its destructor leaves.
 */
#include <gtest/gtest.h>
#include <memory>
#include "LatticeNBModel.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelLatticeResultAssembly.h"
#include "ZelQxBarGraph.h"
#include "ZelTopTools.h"

namespace {

// Returns null for a body without volumes. The list counts from 1, so index 1 is its first entry.
ZelVolume* FirstVolume(ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Size() > 0 ? volumes[1] : nullptr;
}

TEST(LatticeResultAssembly, AttachesTheVeryLatticeAsTheBarGraphOfANewGroup) {
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ASSERT_NE(body, nullptr);
  ZelVolume* volume = FirstVolume(*body);
  auto lattice = std::make_shared<LatticeNBModel>();
  lattice->AddNode(0, 0, 0, 0.1);
  lattice->AddNode(1, 1, 1, 0.1);
  lattice->AddBeam(0, 1, 0.1, 0.1);

  ZelBody* result = nullptr;
  {
    ZelLatticeResultAssembly assembly(factory, body, "Test");
    ASSERT_EQ(assembly.PrepareGroup(), 0);
    ZelUnicodeString text;
    ASSERT_EQ(ZelLatticeResultAssembly::BuildBarGraphFormula(text, "Test"), 0);
    // The formula must use the same name under which the bar graph is looked up on the surface
    // further down.
    EXPECT_NE(text.str().find("#BG.1"), std::string::npos);
    ASSERT_EQ(assembly.CreateSurface(volume, text), 0);
    ASSERT_EQ(assembly.AddDependencyOnResult(), 0);
    ASSERT_EQ(assembly.AttachBarGraph(lattice, "check"), 0);
    ASSERT_EQ(assembly.Finish(result), 0);
  }
  // The input body itself becomes the result; together with the count of 1 this shows that no
  // second body was made.
  ASSERT_EQ(result, body);
  EXPECT_EQ(factory.GetBodyCount(), 1);
  ZelImplicitBody* implicit = ZelImplicitBody::GetImplicitBody(*body);
  ASSERT_NE(implicit, nullptr);
  ZelImplicitVolumeGroup* group = implicit->FindVolumeGroup(volume);
  ASSERT_NE(group, nullptr);
  ZelGeoImplicitSurface* surface = group->GetImplicitSurface();
  ZelINoxObject* dependency = nullptr;
  ASSERT_EQ(surface->GetObject(ZelUnicodeString("#BPH.1"), dependency), S_OK);
  EXPECT_EQ(dependency, body);
  ZelImplicitResource* resource = nullptr;
  ASSERT_EQ(surface->GetImplicitResource(ZelUnicodeString("#BG.1"), resource), S_OK);
  auto* barGraph = dynamic_cast<ZelQxBarGraph*>(resource);
  ASSERT_NE(barGraph, nullptr);
  // Compares the shared pointers, so an equal copy of the lattice would fail.
  EXPECT_EQ(barGraph->GetLatticeNBModel(), lattice);
}

TEST(LatticeResultAssembly, AnUnfinishedAssemblyLeavesNothingBehind) {
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ASSERT_NE(body, nullptr);
  {
    ZelLatticeResultAssembly assembly(factory, body, "Test");
    ASSERT_EQ(assembly.PrepareGroup(), 0);
    ASSERT_EQ(assembly.CreateSurface(FirstVolume(*body), ZelUnicodeString("#BG.1 ")), 0);
    // A null volume makes no surface.
    EXPECT_EQ(assembly.CreateSurface(nullptr, ZelUnicodeString("#BG.1 ")), 1);
  }
  // The count of 0 includes the input box: an assembly destroyed before Finish also removes the
  // body it was given, so body must not be used from here on.
  EXPECT_EQ(factory.GetBodyCount(), 0);
}

}  // namespace
