#pragma once
// A box body and the interface builder, as the interface tests use them.
#include <gtest/gtest.h>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ZelGeoFactory.h"
#include "ZelIPQxQxScalarFieldsOperatorsItfBldrImpl.h"
#include "ZelNoxVirtualItf.h"
#include "ZelTopData.h"

namespace itf_test {

// Releases an interface at the end of a scope.
struct ItfReleaser {
  void operator()(ZelNoxVirtualItf* iItf) const {
    if (iItf) iItf->Release();
  }
};

class InterfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    body = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 10, 0, 10, 0, 10)});
    volume = body_ops::VolumeOf(*body, 1);
    builder = static_cast<ZelIPQxQxScalarFieldsOperatorsItfBldr*>(ConstructItfBldrImpl());
    ASSERT_TRUE(builder);
    liveInterfaces = ZelNoxVirtualItf::GetLiveCount();
  }
  void TearDown() override {
    builder->Release();
    EXPECT_EQ(ZelNoxVirtualItf::GetLiveCount(), liveInterfaces);
  }

  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  ZelIPQxQxScalarFieldsOperatorsItfBldr* builder = nullptr;
  size_t liveInterfaces = 0;
};

}  // namespace itf_test
