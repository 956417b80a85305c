// Lattice body creation: the capsule field, its closed mesh (volumes against the exact
// solids), trimming to a volume, smoothing, components, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LatticeNBModel.h"
#include "LatticePolyBodyCreation.h"
#include "NoxSharedPtr.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

namespace pb = lattice::qx::pb;
constexpr double kPi = 3.14159265358979323846;

// A cylinder of length l plus two half balls that make one ball of radius r. For r = 1 and l = 10
// that is 31.416 + 4.189 = 35.605.
double CapsuleVolume(double r, double l) { return kPi * r * r * l + 4.0 / 3.0 * kPi * r * r * r; }

// The nodes get ids 0 and 1 in the order they are added, so a test that extends the model counts
// on from id 2. The radius and the points go in unchecked, which lets the failure tests pass a
// negative radius or an infinite coordinate through here.
LatticeNBModel Bar(ZelMathPoint a, ZelMathPoint b, double r) {
  LatticeNBModel model;
  model.AddNode(a.x, a.y, a.z, r);
  model.AddNode(b.x, b.y, b.z, r);
  model.AddBeam(0, 1, r, r);
  return model;
}

// Cubic cells of side 1 over [0, n]^3: a beam along every cell edge.
LatticeNBModel CubicLattice(int n, double r) {
  // A node's id is its position in the order of adding, so this formula must follow the loops
  // below: i runs fastest, then j, then k. For n = 2 the node (1, 0, 2) gets (2 * 3 + 0) * 3 + 1 =
  // 19. If either one changed alone, beams would join the wrong nodes.
  LatticeNBModel model;
  auto id = [n](int i, int j, int k) { return static_cast<uint32_t>((k * (n + 1) + j) * (n + 1) + i); };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) model.AddNode(i, j, k, r);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        // A node starts beams towards +x, +y and +z only, so an edge shared by several cells is
        // added once. The bounds keep a node on the far side from naming a neighbour that does not
        // exist. For n = 2 this gives 27 nodes and 54 beams.
        if (i < n) model.AddBeam(id(i, j, k), id(i + 1, j, k), r, r);
        if (j < n) model.AddBeam(id(i, j, k), id(i, j + 1, k), r, r);
        if (k < n) model.AddBeam(id(i, j, k), id(i, j, k + 1), r, r);
      }
  return model;
}

// What a build returned and what was measured on it. After a failure, or when there was nothing to
// build, check, mass and box keep their initial values, so a test has to look at status first.
struct MeshResult {
  int status = 0;
  nox::SharedPtr<ZelPolyBody> body;
  ZelPolyMeshCheckReport check;
  ZelPolyMeshMassProperties mass;
  ZelMathBox box;
};

// Builds the mesh and measures it in one step. The defaults mean no trimming, no blend, one
// component kept and a tolerance of 0, so a test names just the arguments it varies.
MeshResult Mesh(const LatticeNBModel& iModel, const ZelVolume* iTrim = nullptr,
                ZelVRepType::SmoothingMode iMode = ZelVRepType::NONE, float iAmplitude = 0.0f,
                uint32_t iComponents = 1, double iTolerance = 0.0, ZelNoxProgressBar* iBar = nullptr) {
  MeshResult out;
  ZelPolyBody* body = nullptr;
  out.status = pb::BuildLatticeMesh(iModel, iTrim, iMode, iAmplitude, iTolerance, iComponents, 4, iBar, body);
  // The body gets its owner before the status is looked at, so the early return below needs no
  // release of its own.
  out.body = nox::SharedPtr<ZelPolyBody>::Adopt(body);
  if (out.status != 0 || !body) return out;
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  // The checker and the measures work on one mesh, so the geometry is taken merged into a single
  // point list and a single triangle list. The box is built from the same points and so bounds
  // what is measured.
  body->GetMergedGeometry(points, triangles);
  for (const auto& p : points) out.box.Add(p);
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(points, triangles);
  ZelPolyMeshChecker::Run(*mesh, out.check);
  ZelPolyMeshMeasures::Compute(*mesh, out.mass);
  return out;
}

TEST(LatticeField, IsTheDistanceToTheCapsuleSurface) {
  // The expected values are the distance to the segment minus the radius: on the axis 0 - 1 = -1,
  // beside it 3 - 1 = 2, and 2 beyond the end 2 - 1 = 1. The last point covers the round cap,
  // where the nearest axis point is the end node.
  const LatticeNBModel bar = Bar({0, 0, 0}, {10, 0, 0}, 1.0);
  EXPECT_NEAR(pb::EvaluateLatticeField(bar, ZelVRepType::NONE, 0.0f, 5, 0, 0), -1.0, 1e-12);
  EXPECT_NEAR(pb::EvaluateLatticeField(bar, ZelVRepType::NONE, 0.0f, 5, 3, 0), 2.0, 1e-12);
  EXPECT_NEAR(pb::EvaluateLatticeField(bar, ZelVRepType::NONE, 0.0f, -2, 0, 0), 1.0, 1e-12);
  // One beam alone is not changed by any blend.
  for (auto mode : {ZelVRepType::METABALL, ZelVRepType::SOFT_UNION, ZelVRepType::GAUSSIAN})
    EXPECT_NEAR(pb::EvaluateLatticeField(bar, mode, 0.5f, 5, 3, 0), 2.0, 1e-9) << mode;
  // Two beams meeting at a node: blends fill the joint (value below the plain union).
  LatticeNBModel corner = Bar({0, 0, 0}, {5, 0, 0}, 0.5);
  // This node gets id 2, so the new beam runs from the shared node 0 along y and makes a right
  // angle with the first one.
  corner.AddNode(0, 5, 0, 0.5);
  corner.AddBeam(0, 2, 0.5, 0.5);
  // The point is 0.6 from both axes, so both beams give 0.6 - 0.5 = 0.1. It lies just outside both
  // at equal distance, where a blend has two equal values to join.
  const double plain = pb::EvaluateLatticeField(corner, ZelVRepType::NONE, 0.0f, 0.6, 0.6, 0);
  EXPECT_NEAR(plain, 0.1, 1e-12);
  for (auto mode : {ZelVRepType::METABALL, ZelVRepType::SOFT_UNION, ZelVRepType::GAUSSIAN_ISO_VOLUME})
    EXPECT_LT(pb::EvaluateLatticeField(corner, mode, 0.4f, 0.6, 0.6, 0), plain) << mode;
}

// One bar of radius r and length l: a closed mesh of volume pi r^2 l + 4/3 pi r^3.
TEST(LatticeMesh, OneBarEnclosesTheCapsuleVolume) {
  struct Case {
    ZelMathPoint a, b;
    double r;
  };
  // The bars differ in direction and in slenderness: two along axes, one oblique with length
  // sqrt(45) = 6.708, and a thin diagonal one about 35 radii long. A mesher that relied on axis
  // directions or on one fixed cell size would miss the volume in some of them.
  const Case cases[] = {{{0, 0, 0}, {10, 0, 0}, 1.0},
                        {{0, 0, 0}, {0, 0, 2}, 0.25},
                        {{-1, 2, 3}, {4, 6, 1}, 0.5},
                        {{0, 0, 0}, {1, 1, 1}, 0.05}};
  for (const Case& c : cases) {
    const MeshResult m = Mesh(Bar(c.a, c.b, c.r));
    ASSERT_EQ(m.status, 0);
    EXPECT_TRUE(m.check.IsClosed());
    // A single closed surface without handles has the characteristic 2. A second piece would raise
    // it to 4 and a tunnel would lower it to 0, and IsClosed alone would notice neither.
    EXPECT_EQ(m.check.GetEulerCharacteristic(), 2);
    const double exact = CapsuleVolume(c.r, (c.b - c.a).Norm());
    EXPECT_NEAR(m.mass.volume, exact, 0.01 * exact) << c.r;
    // The volume does not change when a mesh is shifted, so the centre is checked too. The
    // allowance scales with the radius: 0.01 for r = 1, but 0.0005 for r = 0.05.
    EXPECT_NEAR(m.mass.centre.x, 0.5 * (c.a.x + c.b.x), 0.01 * c.r);
  }
}

TEST(LatticeMesh, DecimationKeepsTheMeshClosedAndTheVolume) {
  const LatticeNBModel bar = Bar({0, 0, 0}, {10, 0, 0}, 1.0);
  const MeshResult fine = Mesh(bar);
  // The arguments before 0.02 repeat the defaults, so the tolerance is the one difference from the
  // fine mesh.
  const MeshResult coarse = Mesh(bar, nullptr, ZelVRepType::NONE, 0.0f, 1, 0.02);
  ASSERT_EQ(coarse.status, 0);
  EXPECT_TRUE(coarse.check.IsClosed());
  EXPECT_LT(coarse.check.triangleCount, fine.check.triangleCount);
  // The allowance is 1.5 % here, against 1 % for the undecimated bar, since larger flat triangles
  // follow the round surface less closely. It comes to about 0.53 of 35.6.
  EXPECT_NEAR(coarse.mass.volume, CapsuleVolume(1.0, 10.0), 0.015 * CapsuleVolume(1.0, 10.0));
}

// A cubic lattice trimmed to a box lies inside the box, and fills the bars' share of it.
TEST(LatticeMesh, CubicLatticeTrimmedToABoxStaysInsideIt) {
  ZelGeoFactory factory;
  const ZelMathBox boxShape(0.3, 1.7, 0.3, 1.7, 0.3, 1.7);
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, boxShape);
  ZelListPtrZelVolume volumes;
  // The volume list counts from 1, so volumes[1] is the first volume and here the only one.
  box->GetVolumes(volumes);
  const double r = 0.1;
  // The last argument asks for 0 components, which keeps them all, so no piece cut off by the box
  // could drop out of the volume unnoticed.
  const MeshResult m = Mesh(CubicLattice(2, r), volumes[1], ZelVRepType::NONE, 0.0f, 0);
  ASSERT_EQ(m.status, 0);
  EXPECT_TRUE(m.check.IsClosed());
  // Mesh points may pass the planes of the box by this much, one hundredth of the bar radius.
  const double slack = 1e-3;
  EXPECT_GE(m.box.Low().x, boxShape.Low().x - slack);
  EXPECT_GE(m.box.Low().y, boxShape.Low().y - slack);
  EXPECT_GE(m.box.Low().z, boxShape.Low().z - slack);
  EXPECT_LE(m.box.High().x, boxShape.High().x + slack);
  EXPECT_LE(m.box.High().y, boxShape.High().y + slack);
  EXPECT_LE(m.box.High().z, boxShape.High().z + slack);
  // Inside the box lie only the three bars through (1, 1, 1), each cut to length 1.4:
  // three orthogonal cylinders, united by inclusion-exclusion (Steinmetz solids: two
  // cylinders share 16/3 r^3, all three 8 (2 - sqrt 2) r^3).
  const double cylinders = 3.0 * kPi * r * r * 1.4;
  // With r = 0.1 the three cylinders sum to 0.13195, a pair shares 0.00533 and all three share
  // 0.00469. The bars at coordinates 0 and 2 reach just to 0.1 and 1.9, outside the range 0.3 to
  // 1.7, so they add nothing.
  const double tricylinder = 8.0 * (2.0 - std::sqrt(2.0)) * r * r * r;
  const double bicylinder = 16.0 / 3.0 * r * r * r;
  // The sum of the cylinders counts a pair's overlap twice, so it is taken off once for each of
  // the three pairs. That removes the common core once too often, and it is added back: 0.13195 -
  // 0.016 + 0.00469 = 0.12063.
  const double exact = cylinders - 3.0 * bicylinder + tricylinder;
  EXPECT_NEAR(m.mass.volume, exact, 0.02 * exact);
  factory.Remove(box, 1);
}

// A volume whose faces run either way (a face shared with a neighbour is outward for
// the neighbour only) still trims: its shell is oriented first.
TEST(LatticeMesh, TrimsToAVolumeWithInwardFaces) {
  ZelGeoFactory factory;
  // The box spans x from 0 to 4 and leaves 0.5 of room around the bar in y and z, so the bar meets
  // its two end walls and none of the sides.
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 4, -1, 1, -1, 1));
  ZelListPtrZelVolume volumes;
  box->GetVolumes(volumes);
  ZelListPtrZelFace faces;
  volumes[1]->GetFaces(faces);
  // Flipped copy of the volume: same faces with reversed triangles.
  std::vector<nox::SharedPtr<ZelFace>> flipped;
  // The flipped list owns the new faces, while raw holds the plain pointers that the shell's
  // constructor takes.
  std::vector<ZelFace*> raw;
  for (ZelFace* f : faces) {
    auto triangles = f->GetTriangles();
    // Exchanging two corners reverses the order in which the triangle is run through and with it
    // the side its normal points to. The points and the loops stay those of the original face.
    for (auto& t : triangles) std::swap(t[1], t[2]);
    std::vector<ZelLoop*> loops;
    for (int i = 0; i < f->GetLoopCount(); ++i) loops.push_back(f->GetLoop(i));
    flipped.push_back(nox::MakeShared<ZelFace>(factory, loops, f->GetPoints(), triangles));
    raw.push_back(flipped.back().get());
  }
  // Half of the faces flipped only.
  for (size_t i = 0; i < raw.size(); i += 2) raw[i] = faces[static_cast<int>(i) + 1];
  // Entries 0, 2, 4 of raw are original faces again and the odd ones stay flipped, so the shell
  // mixes both directions. Reversing the whole shell at once could not put it right.
  auto shell = nox::MakeShared<ZelShell>(factory, raw);
  auto volume = nox::MakeShared<ZelVolume>(factory, std::vector<ZelShell*>{shell.get()});
  // The bar runs from x = -3 to 10 and passes through both end walls, so its round caps lie
  // outside and the trimmed part is a plain cylinder.
  const MeshResult m = Mesh(Bar({-3, 0, 0}, {10, 0, 0}, 0.5), volume.get());
  ASSERT_EQ(m.status, 0);
  // Trimmed bar: a cylinder of radius 0.5 and length 4.
  EXPECT_NEAR(m.mass.volume, kPi * 0.25 * 4.0, 0.015 * kPi * 0.25 * 4.0);
  // Both ends must lie on the walls themselves. A trim that took the inside for the outside would
  // keep the parts beyond x = 0 and x = 4 instead.
  EXPECT_NEAR(m.box.High().x, 4.0, 1e-3);
  EXPECT_NEAR(m.box.Low().x, 0.0, 1e-3);
  factory.Remove(box, 1);
}

TEST(LatticeMesh, KeepsTheLargestComponentsOnRequest) {
  LatticeNBModel two = Bar({0, 0, 0}, {4, 0, 0}, 0.5);
  // The new nodes get ids 2 and 3. The second bar runs parallel to the first at a distance of 5,
  // so 4 units of free space separate the surfaces and they form two components.
  two.AddNode(0, 5, 0, 0.5);
  two.AddNode(2, 5, 0, 0.5);
  two.AddBeam(2, 3, 0.5, 0.5);
  // The volumes are 3.665 and 2.094, far enough apart for the 1 % allowance to tell which bar was
  // kept.
  const double large = CapsuleVolume(0.5, 4.0), small = CapsuleVolume(0.5, 2.0);
  const MeshResult one = Mesh(two, nullptr, ZelVRepType::NONE, 0.0f, 1);
  ASSERT_EQ(one.status, 0);
  EXPECT_NEAR(one.mass.volume, large, 0.01 * large);
  // 0 stands for no limit, 2 is the exact number of components, and 5 asks for more than there
  // are, which is no error and gives both.
  for (uint32_t keep : {0u, 2u, 5u}) {
    const MeshResult all = Mesh(two, nullptr, ZelVRepType::NONE, 0.0f, keep);
    ASSERT_EQ(all.status, 0);
    EXPECT_NEAR(all.mass.volume, large + small, 0.01 * (large + small)) << keep;
  }
}

TEST(LatticeMesh, SmoothingFillsTheJointsOnly) {
  LatticeNBModel corner = Bar({0, 0, 0}, {3, 0, 0}, 0.3);
  corner.AddNode(0, 3, 0, 0.3);
  corner.AddBeam(0, 2, 0.3, 0.3);
  // The reference is the mesh of the same corner without a blend, not a formula, so the meshing
  // error is much the same on both sides of the comparison.
  const double plain = Mesh(corner).mass.volume;
  for (auto mode : {ZelVRepType::METABALL, ZelVRepType::SOFT_UNION, ZelVRepType::GAUSSIAN}) {
    const MeshResult smooth = Mesh(corner, nullptr, mode, 0.3f);
    ASSERT_EQ(smooth.status, 0);
    EXPECT_TRUE(smooth.check.IsClosed());
    // The blend has to add at least 0.2 % of material, and the upper bound of 50 % catches one
    // that thickens the bars along their whole length.
    EXPECT_GT(smooth.mass.volume, plain * 1.002) << mode;
    EXPECT_LT(smooth.mass.volume, plain * 1.5) << mode;
  }
  // Without amplitude a smoothing mode changes nothing.
  EXPECT_NEAR(Mesh(corner, nullptr, ZelVRepType::METABALL, 0.0f).mass.volume, plain, 1e-9);
}

TEST(LatticeMesh, RefusesBadInputAndReportsNothingToBuild) {
  const LatticeNBModel bar = Bar({0, 0, 0}, {1, 0, 0}, 0.2);
  LatticeNBModel negative = Bar({0, 0, 0}, {1, 0, 0}, -0.2);
  LatticeNBModel infinite = Bar({0, 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0}, 0.2);
  LatticeNBModel nodesOnly;
  // A node with a radius but no beam: the model is not empty, yet it holds nothing to mesh.
  nodesOnly.AddNode(0, 0, 0, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Refused calls may print messages. They are captured here, and the text is read and dropped at
  // the end of the checks.
  zeltest::StdoutCapture capture;
  EXPECT_EQ(Mesh(negative).status, E_INVALIDARG);
  EXPECT_EQ(Mesh(infinite).status, E_INVALIDARG);
  // 9 is cast in to stand for a mode outside the enumeration. It comes with a valid amplitude, so
  // the mode is the one thing to refuse.
  EXPECT_EQ(Mesh(bar, nullptr, static_cast<ZelVRepType::SmoothingMode>(9), 0.1f).status, E_INVALIDARG);
  EXPECT_EQ(Mesh(bar, nullptr, ZelVRepType::METABALL, -0.1f).status, E_INVALIDARG);
  // NaN compares false with every number, so a test for amplitude < 0 alone would let it pass. The
  // tolerance gets the same pair of cases below, a negative value and NaN.
  EXPECT_EQ(Mesh(bar, nullptr, ZelVRepType::METABALL, static_cast<float>(nan)).status, E_INVALIDARG);
  EXPECT_EQ(Mesh(bar, nullptr, ZelVRepType::NONE, 0.0f, 1, -1.0).status, E_INVALIDARG);
  EXPECT_EQ(Mesh(bar, nullptr, ZelVRepType::NONE, 0.0f, 1, nan).status, E_INVALIDARG);
  // No beam, or a volume the lattice misses: nothing to build.
  EXPECT_EQ(Mesh(LatticeNBModel()).status, 1);
  // Status 1 is positive, unlike the negative error codes: the input is valid and merely gives no
  // mesh.
  EXPECT_EQ(Mesh(nodesOnly).status, 1);
  ZelGeoFactory factory;
  // The bar ends at x = 1.2 with its cap and the box starts at 10, so trimming leaves nothing.
  ZelBody* far = ZelTopTools::CreateBoxBody(factory, ZelMathBox(10, 11, 10, 11, 10, 11));
  ZelListPtrZelVolume volumes;
  far->GetVolumes(volumes);
  EXPECT_EQ(Mesh(bar, volumes[1]).status, 1);
  capture.Text();
  factory.Remove(far, 1);
}

TEST(LatticeMesh, StopsWhenTheProgressBarRefuses) {
  // The refusal starts at the first, second or third call, so the build has to stop at different
  // stages and not just on entry.
  for (int refuse : {1, 2, 3}) {
    ZelNoxProgressBar root;
    root.RefuseFromCallForTest(refuse);
    // The build gets the child while the refusal is set on the root, so it has to travel up the
    // chain to be noticed.
    ZelNoxProgressBar child(&root, 0, 100);
    const MeshResult m = Mesh(Bar({0, 0, 0}, {1, 0, 0}, 0.2), nullptr, ZelVRepType::NONE, 0.0f, 1, 0.0, &child);
    EXPECT_EQ(m.status, E_ABORT) << refuse;
    EXPECT_EQ(m.body, nullptr);
  }
}

// The body creations: a closed body in the factory, or a failure leaving nothing.
class LatticeBodyCreation : public ::testing::Test {
 protected:
  // The test framework makes a new fixture for each test, so the factory starts without bodies and
  // the body counts below cover just what the test itself created.
  ZelGeoFactory factory;
  ZelTopData topData;
};

TEST_F(LatticeBodyCreation, CreateBodyMakesAClosedBodyOfTheCapsuleVolume) {
  ZelBody* input = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelListPtrZelVolume volumes;
  input->GetVolumes(volumes);
  ZelBody* result = nullptr;
  zeltest::StdoutCapture capture;
  // The capsule is 10 long and the input box measures 1, yet the full capsule volume is expected
  // below: this creation does not trim to the volume it is given.
  const int status = pb::CreateBody(factory.GetScale(), Bar({0, 0, 0}, {10, 0, 0}, 1.0), *input, volumes[1],
                                    ZelVRepType::NONE, 0.0f, 0.0, &factory, result, &topData, 1, 2, nullptr);
  const std::string out = capture.Text();
  ASSERT_EQ(status, 0) << out;
  ASSERT_NE(result, nullptr);
  // The input box and the new body. The creation adds its result and leaves the input in the
  // factory.
  EXPECT_EQ(factory.GetBodyCount(), 2);
  ZelListPtrZelVolume made;
  result->GetVolumes(made);
  ASSERT_EQ(made.Size(), 1);
  EXPECT_TRUE(made[1]->IsClosed());
  EXPECT_NEAR(made[1]->ComputeVolume(), CapsuleVolume(1.0, 10.0), 0.01 * CapsuleVolume(1.0, 10.0));
}

TEST_F(LatticeBodyCreation, CreateTrimmedBodyStaysInTheVolume) {
  const ZelMathBox shape(0.3, 1.7, 0.3, 1.7, 0.3, 1.7);
  ZelBody* input = ZelTopTools::CreateBoxBody(factory, shape);
  ZelBody* result = nullptr;
  zeltest::StdoutCapture capture;
  // No volume is named here, and the lattice is still expected to end at the walls of the input
  // body.
  const int status = pb::CreateTrimmedBody(factory.GetScale(), CubicLattice(2, 0.1), *input, nullptr,
                                           ZelVRepType::NONE, 0.0f, 0.0, &factory, result, &topData, 1, 0, nullptr);
  const std::string out = capture.Text();
  ASSERT_EQ(status, 0) << out;
  ASSERT_NE(result, nullptr);
  const ZelMathBox made = result->GetBoundingBox();
  EXPECT_GE(made.Low().x, shape.Low().x - 1e-3);
  EXPECT_LE(made.High().z, shape.High().z + 1e-3);
}

TEST_F(LatticeBodyCreation, FailuresLeaveNothingInTheFactory) {
  ZelBody* input = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  // The second box supplies a volume that is valid in itself but belongs to another body, which
  // the calls below must refuse.
  ZelBody* other = ZelTopTools::CreateBoxBody(factory, ZelMathBox(5, 6, 0, 1, 0, 1));
  ZelListPtrZelVolume foreign;
  other->GetVolumes(foreign);
  const LatticeNBModel bar = Bar({0, 0, 0}, {1, 0, 0}, 0.2);
  ZelBody* result = reinterpret_cast<ZelBody*>(&factory);  // overwritten on every exit
  zeltest::StdoutCapture capture;
  // The factory is null here, so there is nowhere to put a body. The result pointer held a
  // non-null value until now, so the check after the call proves that it was written.
  EXPECT_EQ(pb::CreateBody(1, bar, *input, nullptr, ZelVRepType::NONE, 0.0f, 0.0, nullptr, result, &topData, 1, 1,
                           nullptr),
            E_INVALIDARG);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(pb::CreateTrimmedBody(1, bar, *input, foreign[1], ZelVRepType::NONE, 0.0f, 0.0, &factory, result,
                                  &topData, 1, 1, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(pb::CreateUnionedBodyStitching(1, bar, *input, *foreign[1], ZelVRepType::NONE, 0.0f, 0.0, &factory,
                                           result, &topData, 0, lattice::qx::StitchingToFaces, nullptr),
            E_INVALIDARG);
  ZelListPtrZelVolume own;
  input->GetVolumes(own);
  // The volume now belongs to the input body, so the mode 7, which is cast in, is what remains to
  // be refused.
  EXPECT_EQ(pb::CreateUnionedBodyStitching(1, bar, *input, *own[1], ZelVRepType::NONE, 0.0f, 0.0, &factory, result,
                                           &topData, 0, static_cast<lattice::qx::EStitchingMode>(7), nullptr),
            E_INVALIDARG);
  // An empty model gives status 1, as in the mesh build, and must leave no body behind either.
  EXPECT_EQ(pb::CreateBody(1, LatticeNBModel(), *input, nullptr, ZelVRepType::NONE, 0.0f, 0.0, &factory, result,
                           &topData, 1, 1, nullptr),
            1);
  capture.Text();
  EXPECT_EQ(result, nullptr);
  // The two boxes made above and nothing more, after five calls that built nothing.
  EXPECT_EQ(factory.GetBodyCount(), 2);
}

// The stitched creation unites the lattice with the volumes next to it: a bar that stays
// in its box leaves the neighbour the very cell; one that reaches into the neighbour
// takes that part from it, both share the faces where they meet, and the neighbour is
// rebuilt as a new cell with a tag of its own, unique in the factory (the journal gives
// it as the image of the old one). Volumes against the capsule's analytic parts.
TEST_F(LatticeBodyCreation, TheStitchedCreationUnitesTheLatticeWithItsNeighbours) {
  const double r = 0.5;
  struct Case {
    double end;      // x of the bar's second node; the boxes meet at x = 12
    double carved;   // what the neighbour loses
  };
  // A bar ending at 10 reaches x = 10.5 and stays clear of the plane at 12. One ending at 14 puts
  // 2 units of cylinder and one half ball into the neighbour: 1.5708 + 0.2618 = 1.8326.
  const Case cases[] = {{10.0, 0.0}, {14.0, kPi * r * r * 2.0 + 2.0 / 3.0 * kPi * r * r * r}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bar end " << c.end);
    ZelBody* input =
        ZelTopTools::CreateBoxesBody(factory, {ZelMathBox(0, 12, 0, 12, 0, 12), ZelMathBox(12, 24, 0, 12, 0, 12)});
    ASSERT_NE(input, nullptr);
    ZelListPtrZelVolume volumes;
    input->GetVolumes(volumes);
    ASSERT_EQ(volumes.Size(), 2);
    // The second box, from x = 12 to 24. The first one is handed to the creation as the volume
    // that holds the lattice.
    ZelVolume* neighbour = volumes[2];
    ZelNoxJournalList journal(nullptr, nullptr);
    ZelTopData local(nullptr, &journal);
    ZelBody* result = nullptr;
    zeltest::StdoutCapture capture;
    const int status = pb::CreateUnionedBodyStitching(factory.GetScale(), Bar({2, 6, 6}, {c.end, 6, 6}, r), *input,
                                                      *volumes[1], ZelVRepType::NONE, 0.0f, 0.0, &factory, result,
                                                      &local, 0, lattice::qx::StitchingToFaces, nullptr);
    const std::string out = capture.Text();
    ASSERT_EQ(status, 0) << out;
    ASSERT_NE(result, nullptr);
    ZelListPtrZelVolume made;
    result->GetVolumes(made);
    // The bar and the neighbour. The box that was passed in as the volume is not part of the
    // result.
    ASSERT_EQ(made.Size(), 2);
    ZelVolume *bar = nullptr, *box = nullptr;
    // The order of the volumes is not relied on. The bar is 2 * 0.5 = 1 wide in y and a box is 12,
    // so a limit of 2 separates them, and the conditional picks which pointer is assigned.
    for (ZelVolume* v : made) (v->GetBoundingBox().Size().y < 2.0 ? bar : box) = v;
    ASSERT_TRUE(bar && box);
    // This compares addresses: an untouched neighbour must be the same object, not an equal copy,
    // and a carved one must be a different object.
    EXPECT_EQ(box == neighbour, c.carved == 0.0);
    if (c.carved > 0.0) {
      EXPECT_NE(box->GetPersistentTag(), neighbour->GetPersistentTag());
    }
    // The old neighbour must still be found under its own tag after the carving, since the input
    // body keeps it. Two volumes with one tag would fail here, as a tag leads to one object.
    for (ZelVolume* v : {bar, box, neighbour}) EXPECT_EQ(factory.FindObjectFromTag(v->GetPersistentTag()), v);
    // The bar keeps its full length across the plane at x = 12, so its volume is that of the whole
    // capsule in both cases.
    EXPECT_NEAR(bar->ComputeVolume(), CapsuleVolume(r, c.end - 2.0), 0.01 * CapsuleVolume(r, c.end - 2.0));
    // 1728 is 12^3, the volume of an uncarved box. The allowance is taken from a capsule of length
    // 2, about 0.042, because a share of the carved volume would be 0 in the first case.
    EXPECT_NEAR(1728.0 - box->ComputeVolume(), c.carved, 0.02 * CapsuleVolume(r, 2.0));
    // The faces where they meet: the carved part's side and cap.
    ZelListPtrZelFace barFaces, boxFaces;
    bar->GetFaces(barFaces);
    box->GetFaces(boxFaces);
    // Sums the area of the faces that both volumes hold as the same object. Two coincident but
    // separate faces would count as 0.
    double shared = 0.0;
    for (ZelFace* f : barFaces)
      if (std::find(boxFaces.begin(), boxFaces.end(), f) != boxFaces.end()) shared += f->GetArea();
    // For the long bar the side gives 2 pi * 0.5 * 2 = 6.283 and the half ball 2 pi * 0.25 =
    // 1.571, together 7.854. The 1.0 added in the allowance below keeps it above 0 when there is
    // no contact.
    const double contact = c.carved == 0.0 ? 0.0 : 2.0 * kPi * r * 2.0 + 2.0 * kPi * r * r;
    EXPECT_NEAR(shared, contact, 0.02 * (contact + 1.0));
    ZelListPtrZelINoxObject images;
    journal.FindLasts(neighbour, ZelNoxJournalList::kVolumeImages, images);
    if (c.carved > 0.0) {
      ASSERT_EQ(images.Size(), 1);
      EXPECT_EQ(images[1], box);
    }
  }
}

}  // namespace
