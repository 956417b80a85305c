#include <gtest/gtest.h>
#include <limits>
#include "GridTestFields.h"
#include "SFModelContext.h"
#include "ZelPolyMeshChecker.h"

using namespace gridtest;

namespace {

double SphereVolume(double r) { return 4.0 / 3.0 * ZelPI * r * r * r; }

// Volume enclosed by a closed outward mesh.
double VolumeOf(const ZelIPolyMesh& iMesh) {
  const std::vector<ZelMathPoint>& p = iMesh.GetPoints();
  double volume = 0.0;
  for (const auto& t : iMesh.GetTriangles()) {
    const ZelMathPoint& a = p[static_cast<size_t>(t[0])];
    const ZelMathPoint& b = p[static_cast<size_t>(t[1])];
    const ZelMathPoint& c = p[static_cast<size_t>(t[2])];
    volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
  }
  return volume;
}

// Spheres of radius 2 at the origin, 1 at (4, 0, 0) and 3 at (0, 7, 0), in one mesh.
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

enum class Cavity { Outward, Inward, Open };

// The surface of a box, outward, inward or missing one triangle.
nox::SharedPtr<ZelPolyBody> BoxBody(const ZelMathBox& iBox, Cavity iKind = Cavity::Outward) {
  const ZelMathPoint& l = iBox.Low();
  const ZelMathPoint& h = iBox.High();
  std::vector<ZelMathPoint> points;
  for (int k = 0; k < 8; ++k) points.emplace_back(k & 1 ? h.x : l.x, k & 2 ? h.y : l.y, k & 4 ? h.z : l.z);
  // Outward quads (corner bits x = 1, y = 2, z = 4).
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<ZelIPolyMesh::Triangle> triangles;
  for (const auto& q : quads) {
    triangles.push_back({q[0], q[1], q[2]});
    triangles.push_back({q[0], q[2], q[3]});
  }
  if (iKind == Cavity::Inward)
    for (auto& t : triangles) std::swap(t[1], t[2]);
  if (iKind == Cavity::Open) triangles.pop_back();
  auto mesh = NewMesh();
  mesh->SetGeometry(std::move(points), std::move(triangles));
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  return body;
}

struct Kept {
  int components = 0;
  double volume = 0.0;
};

Kept Measure(const ZelPolyBody& iBody) {
  const ZelIPolyMesh& mesh = *iBody.GetFace(0)->GetMesh();
  ZelPolyMeshCheckReport report;
  EXPECT_EQ(ZelPolyMeshChecker::Run(mesh, report), S_OK);
  EXPECT_TRUE(report.IsClosed());
  EXPECT_EQ(report.unusedVertexCount, 0);
  return {report.GetEulerCharacteristic() / 2, VolumeOf(mesh)};
}

class ExtractConnectedComponentInClashWithCavity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto spheres = ThreeSpheres();
    s_spheres = spheres.get();
    if (s_spheres) s_spheres->AddRef();
  }
  static void TearDownTestSuite() {
    if (s_spheres) s_spheres->Release();
    s_spheres = nullptr;
  }
  HRESULT Extract(ZelPolyBody* iCavity, nox::SharedPtr<ZelPolyBody>& oResult, ZelPolyBody* iBody = s_spheres) {
    return SF::PolyBodyHelpers::ExtractConnectedComponentInClashWithCavity(context, iBody, iCavity, oResult,
                                                                          tolerance);
  }
  static ZelPolyBody* s_spheres;
  SF::SFModelContext context;
  ZelTolerance tolerance;
};
ZelPolyBody* ExtractConnectedComponentInClashWithCavity::s_spheres = nullptr;

TEST_F(ExtractConnectedComponentInClashWithCavity, KeepsTheComponentsInsideOrCrossingTheCavity) {
  ASSERT_TRUE(s_spheres);
  // The box holds the radius-2 sphere and cuts the radius-1 one at x = 4.5; the
  // radius-3 sphere lies outside. A thin bar pierces the top of the radius-3 sphere
  // without holding any of its points; one inside it touches nothing.
  const ZelMathBox cavityBox(-2.5, 4.5, -2.5, 2.5, -2.5, 2.5);
  const ZelMathBox needle(0.013, 0.031, 7.017, 7.034, 2.5, 3.5);
  const ZelMathBox enclosed(0.013, 0.031, 7.017, 7.034, -0.5, 0.5);
  const struct {
    const char* name;
    ZelMathBox box;
    Cavity kind;
    int components;
    double volume;
  } cases[] = {
      {"outward box", cavityBox, Cavity::Outward, 2, SphereVolume(2) + SphereVolume(1)},
      {"inward box", cavityBox, Cavity::Inward, 2, SphereVolume(2) + SphereVolume(1)},
      {"open box", cavityBox, Cavity::Open, 2, SphereVolume(2) + SphereVolume(1)},
      {"piercing bar", needle, Cavity::Outward, 1, SphereVolume(3)},
      {"box around all", ZelMathBox(-4, 6, -3, 11, -4, 4), Cavity::Outward, 3,
       SphereVolume(1) + SphereVolume(2) + SphereVolume(3)},
      {"bar inside a sphere", enclosed, Cavity::Outward, 0, 0.0},
      {"box away from all", ZelMathBox(10, 12, 10, 12, 10, 12), Cavity::Outward, 0, 0.0},
      {"open box away from all", ZelMathBox(10, 12, 10, 12, 10, 12), Cavity::Open, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cavity = BoxBody(c.box, c.kind);
    nox::SharedPtr<ZelPolyBody> result = cavity;
    const HRESULT hr = Extract(cavity.get(), result);
    if (c.components == 0) {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetFaceCount(), 1);
    const Kept kept = Measure(*result);
    EXPECT_EQ(kept.components, c.components);
    EXPECT_NEAR(kept.volume / c.volume, 1.0, 0.01);
  }
}

TEST_F(ExtractConnectedComponentInClashWithCavity, KeepsAComponentTouchingTheCavityWithinTheTolerance) {
  ASSERT_TRUE(s_spheres);
  // The radius-1 sphere's points reach x = 5 (within the meshing error): a box whose
  // face lies at the sphere's farthest point, from outside.
  const ZelIPolyMesh& mesh = *s_spheres->GetFace(0)->GetMesh();
  double xMax = -1e9;
  for (const ZelMathPoint& p : mesh.GetPoints()) xMax = std::max(xMax, p.x);
  const auto touching = BoxBody(ZelMathBox(xMax + 0.5 * tolerance.GetResolution(), xMax + 1, -1, 1, -1, 1));
  nox::SharedPtr<ZelPolyBody> result;
  ASSERT_EQ(Extract(touching.get(), result), S_OK);
  ASSERT_TRUE(result);
  EXPECT_NEAR(Measure(*result).volume / SphereVolume(1), 1.0, 0.02);
  const auto apart = BoxBody(ZelMathBox(xMax + 10 * tolerance.GetResolution(), xMax + 1, -1, 1, -1, 1));
  EXPECT_EQ(Extract(apart.get(), result), E_FAIL);
}

// Matter between spheres of radius 2 and 3: it meets a box of half side 1.5 (corners at
// 2.6) only through its inner sphere; the outer one bounds the same piece and is kept.
// A small ball in its hollow, outside the box, is dropped.
class HollowBall : public PointField {
 public:
  double At(double x, double y, double z) const override {
    const double r = std::sqrt(x * x + y * y + z * z);
    const double ball = std::sqrt((x - 1.75) * (x - 1.75) + y * y + z * z) - 0.15;
    return std::min(std::max(r - 3.0, 2.0 - r), ball);
  }
  double GetLipschitzBound() const override { return 1.0; }
};

TEST_F(ExtractConnectedComponentInClashWithCavity, KeepsTheOuterBoundaryOfAPieceMetThroughItsHole) {
  const HollowBall field;
  const auto mesh = MeshOf(Kind::Sparse, ZelMathBox(-3.3, 3.3, -3.3, 3.3, -3.3, 3.3), 0.05, field);
  ASSERT_TRUE(mesh);
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  const double shell = SphereVolume(3) - SphereVolume(2);
  const struct {
    const char* name;
    ZelMathBox box;
    int components;
    double volume;
  } cases[] = {
      {"box through the hole", ZelMathBox(-1.5, 1.5, -1.5, 1.5, -1.5, 1.5), 2, shell},
      {"box inside the hole", ZelMathBox(-1, 1, -1, 1, -1, 1), 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cavity = BoxBody(c.box);
    nox::SharedPtr<ZelPolyBody> result;
    const HRESULT hr = Extract(cavity.get(), result, body.get());
    if (c.components == 0) {
      EXPECT_EQ(hr, E_FAIL);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(result);
    const Kept kept = Measure(*result);
    EXPECT_EQ(kept.components, c.components);
    EXPECT_NEAR(kept.volume / c.volume, 1.0, 0.01);
  }
}

TEST_F(ExtractConnectedComponentInClashWithCavity, RefusesBadInput) {
  ASSERT_TRUE(s_spheres);
  const auto cavity = BoxBody(ZelMathBox(-2.5, 4.5, -2.5, 2.5, -2.5, 2.5));
  nox::SharedPtr<ZelPolyBody> result = cavity;
  EXPECT_EQ(Extract(nullptr, result), E_INVALIDARG);
  EXPECT_FALSE(result);
  EXPECT_EQ(Extract(cavity.get(), result, nullptr), E_INVALIDARG);

  auto empty = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  EXPECT_EQ(Extract(empty.get(), result), E_INVALIDARG);
  EXPECT_EQ(Extract(cavity.get(), result, empty.get()), E_FAIL);
  EXPECT_FALSE(result);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const bool inCavity : {true, false}) {
    auto bad = NewMesh();
    bad->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}, {{0, 1, 2}});
    auto badBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
    badBody->MakeFace(bad.get());
    EXPECT_EQ(inCavity ? Extract(badBody.get(), result) : Extract(cavity.get(), result, badBody.get()),
              E_INVALIDARG);
    auto dangling = NewMesh();
    dangling->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}});
    auto danglingBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
    danglingBody->MakeFace(dangling.get());
    EXPECT_EQ(inCavity ? Extract(danglingBody.get(), result) : Extract(cavity.get(), result, danglingBody.get()),
              E_INVALIDARG);
    EXPECT_FALSE(result);
  }
}

}  // namespace
