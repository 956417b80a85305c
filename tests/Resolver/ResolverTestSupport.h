#pragma once
#include "ZelTestCapture.h"
// Bodies, surfaces and evaluation shared by the resolver tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "NoxSharedPtr.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "SFResourceResolver.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelTopTools.h"

namespace resolver_test {

// A point with the value a field must have there.
struct Sample {
  ZelMathPoint point;
  double value;
};

// Signed distances of the unit cube [0, 1]^3.
inline const std::vector<Sample>& UnitCubeSamples() {
  static const std::vector<Sample> kSamples = {{{0.5, 0.5, 0.5}, -0.5},
                                               {{0.25, 0.5, 0.5}, -0.25},
                                               {{0.5, 0.9, 0.5}, -0.1},
                                               {{0.5, 0.5, 0.0}, 0.0},
                                               {{1.0, 0.5, 0.5}, 0.0},
                                               {{0.5, 1.0, 0.25}, 0.0},
                                               {{2.0, 0.5, 0.5}, 1.0},
                                               {{0.5, -0.3, 0.5}, 0.3},
                                               {{1.5, 1.5, 0.5}, std::sqrt(0.5)},
                                               {{2.0, 2.0, 2.0}, std::sqrt(3.0)},
                                               {{-1.0, 0.5, -1.0}, std::sqrt(2.0)}};
  return kSamples;
}

inline std::string Id(const char* iTag, const ZelINoxObject& iObject) {
  return std::string(iTag) + std::to_string(iObject.GetPersistentTag());
}

// The first cell of a type in a body's cell list.
template <class T>
T* FirstCell(const ZelBody& iBody, unsigned iType) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, -1);
  for (ZelCell* c : cells)
    if (c->IsATypeOf(iType)) return static_cast<T*>(c);
  return nullptr;
}

inline ZelVolume* VolumeOf(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Size() ? volumes[1] : nullptr;
}

// A unit cube body and an implicit surface on its volume (the surface's text is not
// read by the resolver: the tests parse their own texts).
class UnitCube : public ::testing::Test {
 protected:
  void SetUp() override {
    box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
    ASSERT_NE(box, nullptr);
    surface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
        new ZelGeoImplicitSurface(factory, VolumeOf(*box), ZelUnicodeString(""), 0.0));
  }
  // Records an object under a name on the surface.
  void Depend(const std::string& iName, ZelINoxObject* iObject) {
    ASSERT_EQ(surface->AddDependency(ZelUnicodeString(iName), iObject), S_OK) << iName;
  }

  ZelGeoFactory factory;
  ZelBody* box = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;
};

// The compiled graph of a text parsed with a resolver; null when it does not parse.
inline std::shared_ptr<const SF::SFEvaluator> Compile(const std::string& iText, SF::SFResourceResolver* iResolver,
                                                      std::shared_ptr<SF::SFDagNode>* oRoot = nullptr) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, iResolver);
  if (oRoot) *oRoot = root;
  return root ? SF::SFEvaluator::Compile(root) : nullptr;
}

using zeltest::Captured;

}  // namespace resolver_test
