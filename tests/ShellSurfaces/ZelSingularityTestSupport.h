/*
 * Builds singularity operators for the tests and measures the bodies they make. The expression
 * text goes into a body elsewhere; the fixture turns that body into an operator it keeps, and the
 * free functions check the result through its volumes and its triangles. TearDown has to drop the
 * operator before the base fixture closes.
 */
#pragma once
// The singularity tests' fixture, fields and measures.
#include <cstdlib>
#include <functional>
#include "ZelBuildSingularityBoundingMeshFromImplicitExpression.h"
#include "ZelBuildSingularityBoundingMeshTopExt.h"
#include "ZelBuildSingularityBoundingMeshTopOper.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelNoxLevels.h"
#include "ZelShellSurfaceTestSupport.h"

namespace shells {

// Operators come before their operands: a sum of three products, with each coordinate scaled by 2
// pi / 5.
inline constexpr const char* kGyroid5 =
    "+ + * c * f1.2566370614359172 Y s * f1.2566370614359172 X * c * f1.2566370614359172 Z s * f1.2566370614359172 Y "
    "* c * f1.2566370614359172 X s * f1.2566370614359172 Z ";

// std::to_string writes six decimals, so an offset of 1e-7 becomes 0.000000.
inline std::string Wrapped(double iX, double iY) {
  return "W " + std::to_string(iX) + " " + std::to_string(iY) + " 0 0 0 1 1 " + kGyroid5;
}

class SingularityTest : public ShellSurfaceTest {
 protected:
  // The fixture owns the operator: the reference is good until the next call or TearDown.
  ZelBuildSingularityBoundingMeshTopOper& MakeSingularity(ZelBody* iBody) {
    ZelTopData topData(nullptr, &journal);
    sop.reset(ZelCreateBuildSingularityBoundingMeshTopOper(&factory, &topData, iBody));
    EXPECT_TRUE(sop);
    return *sop;
  }
  void TearDown() override {
    // The operator was built on the factory, so it goes first.
    sop.reset();
    ZelBuildSingularityBoundingMeshFromImplicitExpression::ReloadSwitchesForTest();
    ShellSurfaceTest::TearDown();
  }
  std::unique_ptr<ZelBuildSingularityBoundingMeshTopOper> sop;
};

inline double VolumeOf(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  double v = 0.0;
  for (ZelVolume* volume : volumes) v += volume->ComputeVolume();
  return v;
}

// Every vertex lies on the tube about the vertical axis through (x, y) within iSlack,
// or within iCapBand of a cap (the lowest or highest z of the mesh).
inline void ExpectTube(const ZelBody& iBody, double iX, double iY, double iRadius, double iSlack, double iCapBand) {
  const Triangles tris = TrianglesOf(iBody);
  double zmin = 1e300, zmax = -1e300;
  for (const auto& t : tris.all)
    for (const ZelMathPoint& p : t) {
      zmin = std::min(zmin, p.z);
      zmax = std::max(zmax, p.z);
    }
  // Counted per triangle corner, so a vertex shared by six triangles can add six.
  int off = 0;
  for (const auto& t : tris.all)
    for (const ZelMathPoint& p : t) {
      if (p.z - zmin < iCapBand || zmax - p.z < iCapBand) continue;
      if (std::fabs(std::hypot(p.x - iX, p.y - iY) - iRadius) > iSlack) ++off;
    }
  EXPECT_EQ(off, 0);
}

}  // namespace shells
