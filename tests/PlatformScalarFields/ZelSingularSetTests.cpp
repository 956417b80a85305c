// The singular set of a graph: tubes around the axes of its cylindrical transforms, and
// their clash with a cavity.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include "PolyBodyHelpers.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "SFModelContext.h"
#include "SFSingularSet.h"
#include "ScalarGridFloatVec.h"
#include "ZelBVHTree.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"

namespace {

// Has period 2 pi / 1.2566, about 5, along each coordinate. The trailing space matters, since the
// cases below join more text on both sides.
const std::string kGyroid = "+ + * c * f1.2566 Y s * f1.2566 X * c * f1.2566 Z s * f1.2566 Y * c * f1.2566 X s * f1.2566 Z ";

std::shared_ptr<SF::SFDagNode> Parse(const std::string& iText) {
  return SF::SFDagFromExpression::BuildFromExpression(iText, nullptr);
}

// Gathers the axes with an empty visited set for each call, so no graph hides nodes of another.
// The field stays null, still with S_OK, when the graph holds no axis.
std::shared_ptr<SF::SFDagNode> TubeField(const std::string& iText, double iStep) {
  SF::SFDagNodeSet visited;
  std::vector<SF::SFSingularAxis> axes;
  CollectSingularAxes(Parse(iText), visited, axes);
  std::shared_ptr<SF::SFDagNode> field;
  EXPECT_EQ(SF::BuildSingularSetField(axes, iStep, field), S_OK);
  return field;
}

// The cross product with a unit direction drops the part of d along the line. For p (8, 5.2, -1),
// o (5, 5, 0) and a along z, d is (3, 0.2, -1) and the result is sqrt(9 + 0.04), about 3.007.
double DistanceToLine(const ZelMathPoint& p, const ZelMathPoint& o, const ZelMathVector& a) {
  const ZelMathVector d = p - o;
  return d.Cross(a.Normalized()).Norm();
}

// The cavity [0, 10]^3 as a closed box mesh and its tree.
std::unique_ptr<ZelBVHTree> BoxTree(double s) {
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  std::vector<ZelMathPoint> p;
  // The bits of i pick the corner: i = 5 has bits 1 and 4 set and gives (s, 0, s). The quads below
  // index corners by this numbering.
  for (int i = 0; i < 8; ++i) p.push_back({i & 1 ? s : 0.0, i & 2 ? s : 0.0, i & 4 ? s : 0.0});
  std::vector<ZelIPolyMesh::Triangle> t;
  // Corners run so that the normals of all six sides point outwards. For {0, 2, 3, 1} the edges +y
  // and then +x turn to -z, away from the box.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    t.push_back({q[0], q[1], q[2]});
    t.push_back({q[0], q[2], q[3]});
  }
  mesh->SetGeometry(p, t);
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  // The tree comes back through a raw pointer, and the unique_ptr returned below becomes its
  // owner.
  ZelBVHTree* tree = nullptr;
  EXPECT_EQ(SF::PolyBodyHelpers::PolyBody2BVHTree(body.get(), tree), S_OK);
  return std::unique_ptr<ZelBVHTree>(tree);
}

}  // namespace

// Compares the built field with a plain formula: distance to the nearest axis, less the tube
// radius of 4 h.
TEST(SFSingularSet, TubesAroundCylindricalAxesCarriedThroughTheTransformsAbove) {
  const double h = 0.1;
  // No cylindrical transform: no field.
  EXPECT_EQ(TubeField(kGyroid, h), nullptr);
  struct Case {
    const char* name;
    std::string text;
    // Directions need not have unit length, since DistanceToLine normalises them; the oblique case
    // uses (1, 1, 0).
    std::vector<std::pair<ZelMathPoint, ZelMathVector>> axes;  // in model coordinates
  };
  // The affine transform moves its operand by +3 in x: the axis through (5, 5) lands on (8, 5).
  const Case cases[] = {
      {"vertical axis", "W 5 5 0 0 0 1 1 " + kGyroid, {{{5, 5, 0}, {0, 0, 1}}}},
      {"oblique axis", "W 1 2 3 1 1 0 1 " + kGyroid, {{{1, 2, 3}, {1, 1, 0}}}},
      {"under a translation", "A 1 0 0 3 0 1 0 0 0 0 1 0 W 5 5 0 0 0 1 1 " + kGyroid, {{{8, 5, 0}, {0, 0, 1}}}},
      {"two axes", "U W 5 5 0 0 0 1 1 " + kGyroid + "W 0 2 5 1 0 0 1 " + kGyroid,
       {{{5, 5, 0}, {0, 0, 1}}, {{0, 2, 5}, {1, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto field = TubeField(c.text, h);
    ASSERT_TRUE(field);
    auto eval = SF::SFEvaluator::Compile(field);
    ASSERT_TRUE(eval);
    // The points fall on both sides of the tubes. (8, 5.2, -1) lies 0.2 from the translated axis
    // at (8, 5), so with radius 0.4 the field there is -0.2.
    for (const ZelMathPoint& p : {ZelMathPoint(5.3, 4.1, 2.0), ZelMathPoint(0.2, 7.0, 9.0), ZelMathPoint(8.0, 5.2, -1),
                                  ZelMathPoint(3.0, 2.1, 5.05)}) {
      double expected = 1e300;
      // The minimum over the axes makes the union of the tubes, which is what the case with two
      // axes needs.
      for (const auto& [o, a] : c.axes) expected = std::min(expected, DistanceToLine(p, o, a) - 4 * h);
      EXPECT_NEAR(eval->Evaluate(p), expected, 1e-9);
    }
  }
  // A zero step is refused even with no axes, though an empty list with a positive step succeeds.
  std::shared_ptr<SF::SFDagNode> field;
  EXPECT_EQ(SF::BuildSingularSetField({}, 0.0, field), E_INVALIDARG);
}

TEST(SFSingularSet, ClashWithTheCavityWhenAnAxisComesWithinTheTubeRadius) {
  SF::ScalarGridFloatVec grid;
  const double h = 0.25;
  // The grid reaches 1.5 past the cavity on every side, more than the tube radius of 1, so the
  // axes at -0.9 and -1.1 lie inside it.
  ASSERT_EQ(SF::PolyBodyHelpers::GridFromBox(ZelMathBox(-1.5, 11.5, -1.5, 11.5, -1.5, 11.5), h, 5.0, grid), S_OK);
  const SF::SFModelContext context(SF::PolyBodyHelpers::BoxFromGrid(grid), h, ZelTolerance(),
                                   SF::ZelQxSFDiscretizationAccuracyLevel2);
  const auto tree = BoxTree(10.0);
  struct Case {
    const char* name;
    std::string text;
    // 2 stands for a clash and 1 for none. A graph without axes counts as having no clash, not as
    // unknown.
    int status;
  };
  // Tube radius 4 h = 1: an axis 0.9 outside a face clashes, one 1.1 outside does not.
  const Case cases[] = {{"axis across the box", "W 5 5 0 0 0 1 1 " + kGyroid, 2},
                        {"axis far away", "W -20 -20 0 0 0 1 1 " + kGyroid, 1},
                        {"axis within the radius", "W -0.9 5 0 0 0 1 1 " + kGyroid, 2},
                        {"axis beyond the radius", "W -1.1 5 0 0 0 1 1 " + kGyroid, 1},
                        {"no singular set", kGyroid, 1},
                        {"under a pattern, across", "L 20 20 20 0 0 0 W 5 5 0 0 0 1 1 " + kGyroid, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = Parse(c.text);
    ASSERT_TRUE(root);
    ZelPolyBodySimpleClashOper::ClashStatus status = ZelPolyBodySimpleClashOper::ClashUnknown;
    ASSERT_EQ(SF::PolyBodyHelpers::IsSingularityClashingWithCavity(context, root, grid, tree.get(), ZelTolerance(),
                                                                   status),
              S_OK);
    EXPECT_EQ(status, c.status);
  }
  // A null graph is refused before the status is written, so the caller's starting value survives.
  ZelPolyBodySimpleClashOper::ClashStatus status = ZelPolyBodySimpleClashOper::ClashUnknown;
  EXPECT_EQ(SF::PolyBodyHelpers::IsSingularityClashingWithCavity(context, nullptr, grid, tree.get(), ZelTolerance(),
                                                                 status),
            E_INVALIDARG);
  EXPECT_EQ(status, ZelPolyBodySimpleClashOper::ClashUnknown);
}
