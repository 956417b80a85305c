// Decimation of open terrain meshes: the border stays, the surface stays within the
// deviation, the triangles keep the scale of the sampling.
#include <gtest/gtest.h>
#include <cmath>
#include "NoxSharedPtr.h"
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include "ZelPolyDecimateOper.h"
#include "ZelPolyMeshImpl.h"

namespace {

TEST(ZelTerrainDecimation, RidgeTerrainKeepsItsRidgeBorderAndScale) {
  const size_t n = 41;
  const double s = 0.25;
  std::vector<ZelMathPoint> pts;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const double x = i * s, y = j * s;
      pts.emplace_back(x, y, 5.0 - std::abs(y - 5.0));
    }
  const size_t dims[3] = {n, n, 1};
  nox::SharedPtr<ZelIPolyMesh> mesh;
  ASSERT_GE(CreateMeshFromGridPoints({0, 0, 0}, dims, s, pts, {{0, 0, 0}}, {}, mesh, SF::SFSWContext()), 0);
  const int before = mesh->GetTriangleCount();
  ZelPolyDecimateOper decimation(mesh.get(), nullptr);
  decimation.SetChordalDeviation(1e-7);
  ASSERT_EQ(decimation.Run(), 0);
  EXPECT_LT(mesh->GetTriangleCount(), before);
  const auto& P = mesh->GetPoints();
  double longest = 0;
  for (const auto& t : mesh->GetTriangles()) {
    for (int e = 0; e < 3; ++e)
      longest = std::max(longest, std::hypot(P[t[e]].x - P[t[(e + 1) % 3]].x, P[t[e]].y - P[t[(e + 1) % 3]].y));
    // Every triangle lies on one side of the ridge: on one plane.
    const double side = P[t[0]].y + P[t[1]].y + P[t[2]].y - 15.0;
    for (int v : t) EXPECT_TRUE(side >= 0 ? P[v].y >= 5.0 : P[v].y <= 5.0);
  }
  EXPECT_LE(longest, 1.5 * s * std::sqrt(2.0) + 1e-12);
  for (size_t k = 0; k < pts.size(); ++k) {
    const bool border = pts[k].x == 0 || pts[k].y == 0 || pts[k].x == 10 || pts[k].y == 10;
    const bool ridge = pts[k].y == 5.0;
    if (border || ridge) {
      EXPECT_TRUE(mesh->IsVertexInUse(static_cast<int>(k))) << pts[k].x << " " << pts[k].y;
    }
  }
}

}  // namespace
