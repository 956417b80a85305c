#include <gtest/gtest.h>
#include <algorithm>
#include "GridTestFields.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelPolyMeshSimplifier.h"
#include "DecimationCheck.h"

using namespace gridtest;

namespace {

double SphereVolume(double r) { return 4.0 / 3.0 * ZelPI * r * r * r; }

// Three disjoint spheres of radii 1, 2 and 3 in one mesh.
nox::SharedPtr<ZelPolyBody> ThreeSpheres() {
  SpheresField spheres;
  spheres.Add(2.0, {0, 0, 0});
  spheres.Add(1.0, {4, 0, 0});
  spheres.Add(3.0, {0, 7, 0});
  const auto mesh = MeshOf(Kind::Sparse, ZelMathBox(-3.2, 5.2, -2.2, 10.2, -3.2, 3.2), 0.1, spheres);
  if (!mesh) return nullptr;
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  return body;
}

TEST(ExtractLargestConnectedComponent, KeepsTheLargestOfThreeSpheres) {
  const auto body = ThreeSpheres();
  ASSERT_TRUE(body);
  const struct {
    int count;
    double volume;
  } cases[] = {{1, SphereVolume(3)}, {2, SphereVolume(3) + SphereVolume(2)},
               {3, SphereVolume(3) + SphereVolume(2) + SphereVolume(1)},
               {7, SphereVolume(3) + SphereVolume(2) + SphereVolume(1)},
               {0, SphereVolume(3) + SphereVolume(2) + SphereVolume(1)},
               {-1, SphereVolume(3) + SphereVolume(2) + SphereVolume(1)}};
  for (const auto& c : cases) {
    nox::SharedPtr<ZelPolyBody> result;
    ASSERT_EQ(SF::PolyBodyHelpers::ExtractLargestConnectedComponent(body.get(), result, c.count), S_OK);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetFaceCount(), 1);
    const ZelIPolyMesh& mesh = *result->GetFace(0)->GetMesh();
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(mesh, report), S_OK);
    EXPECT_TRUE(report.IsClosed());
    EXPECT_EQ(report.unusedVertexCount, 0);
    EXPECT_EQ(report.GetEulerCharacteristic(), 2 * (c.count <= 0 ? 3 : std::min(c.count, 3)));
    EXPECT_NEAR(VolumeOf(mesh) / c.volume, 1.0, 0.01) << c.count;
  }
}

TEST(ExtractLargestConnectedComponent, RefusesBadArgumentsAndHandsBackNullForNoTriangles) {
  const auto body = ThreeSpheres();
  ASSERT_TRUE(body);
  nox::SharedPtr<ZelPolyBody> result = body;
  EXPECT_EQ(SF::PolyBodyHelpers::ExtractLargestConnectedComponent(nullptr, result, 1), E_INVALIDARG);
  EXPECT_FALSE(result);
  auto empty = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  EXPECT_EQ(SF::PolyBodyHelpers::ExtractLargestConnectedComponent(empty.get(), result, 1), S_OK);
  EXPECT_FALSE(result);
  empty->MakeFace(NewMesh().get());
  EXPECT_EQ(SF::PolyBodyHelpers::ExtractLargestConnectedComponent(empty.get(), result, 1), S_OK);
  EXPECT_FALSE(result);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Decimation,
    ::testing::Values(
        DecimationCase{"Sphere", [] { return std::make_unique<SphereField>(1.0); }, CubeBox(1.2), 0.05, 0.01},
        DecimationCase{"Torus", [] { return std::make_unique<TorusField>(2.0, 0.5); },
                       ZelMathBox(-2.7, 2.7, -2.7, 2.7, -0.7, 0.7), 0.05, 0.005},
        // Enough triangles for patches and seams.
        DecimationCase{"TorusByPatches", [] { return std::make_unique<TorusField>(2.0, 0.5); },
                       ZelMathBox(-2.6, 2.6, -2.6, 2.6, -0.6, 0.6), 0.03, 0.0075}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZelPolyMeshSimplifier, RefusesBadTolerancesAndLeavesOpenMeshesAlone) {
  const SphereField sphere(1.0);
  const auto mesh = MeshOf(Kind::Dense, CubeBox(1.2), 0.1, sphere);
  ASSERT_TRUE(mesh);
  const int triangles = mesh->GetTriangleCount();
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(ZelPolyMeshSimplifier::Run(*mesh, bad), E_INVALIDARG);
  auto open = mesh->GetTriangles();
  open.pop_back();
  mesh->SetGeometry(mesh->GetPoints(), open);
  ZelPolyMeshSimplifyReport report;
  EXPECT_EQ(ZelPolyMeshSimplifier::Run(*mesh, 0.01, &report), ZelPolyMeshSimplifier::kUnchanged);
  EXPECT_TRUE(report.keptInput);
  EXPECT_EQ(mesh->GetTriangleCount(), triangles - 1);
}

}  // namespace
