// Cross-section centroids and cylinders swept by revolution, against analytic answers.
#include <gtest/gtest.h>
#include <cmath>
#include "GeneralizedCylinderRevolution.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelTopTools.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The rectangle [r0, r1] x [z0, z1] of the half-plane y = 0 as four wires, one per side.
std::vector<ZelWire*> Rectangle(ZelGeoFactory& ioFactory, double r0, double r1, double z0, double z1) {
  // The corners run round the rectangle, so neighbours in the array share a side; the index (k +
  // 1) % 4 closes the loop, with the last wire going from c[3] back to c[0].
  const ZelMathPoint c[4] = {{r0, 0, z0}, {r1, 0, z0}, {r1, 0, z1}, {r0, 0, z1}};
  std::vector<ZelWire*> wires;
  for (int k = 0; k < 4; ++k) {
    // Each side gets a wire body of its own, so one section adds four bodies to the factory; the
    // body counts checked below build on this.
    ZelBody* body = ZelTopTools::CreateWireBody(ioFactory, {{c[k], c[(k + 1) % 4]}});
    wires.push_back(body ? static_cast<ZelWire*>(body->GetDomain(0)) : nullptr);
  }
  return wires;
}

}  // namespace

// The sides of the square are equally long, so the centroid is the mean of their midpoints (10, 0,
// -1), (11, 0, 0), (10, 0, 1) and (9, 0, 0), which is (10, 0, 0).
TEST(GeneralizedCylinderRevolution, CentroidWeighsEverySegmentByItsLength) {
  ZelGeoFactory factory;
  std::vector<ZelWire*> square = Rectangle(factory, 9, 11, -1, 1);
  ZelMathPoint c;
  ASSERT_EQ(lattice::qx::GetGCCrossSectionCentroid(&factory, nullptr, square, c), 0);
  EXPECT_NEAR(c.DistanceTo({10, 0, 0}), 0.0, 1e-12);
  // An L of a long and a short leg: (4 (2, 0, 0) + 1 (0, 0.5, 0)) / 5.
  ZelBody* l = ZelTopTools::CreateWireBody(factory, {{{4, 0, 0}, {2, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 1, 0}}});
  ASSERT_TRUE(l);
  // The long leg is split at (2, 0, 0) to make the weighting visible: an unweighted mean of the
  // three segment midpoints would give about (1.33, 0.17, 0) instead.
  std::vector<ZelWire*> legs{static_cast<ZelWire*>(l->GetDomain(0))};
  ASSERT_EQ(lattice::qx::GetGCCrossSectionCentroid(&factory, nullptr, legs, c), 0);
  EXPECT_NEAR(c.DistanceTo({1.6, 0.1, 0}), 0.0, 1e-12);
  std::vector<ZelWire*> none;
  // Without wires the total length is zero and no centroid exists, so an error is expected.
  EXPECT_LT(lattice::qx::GetGCCrossSectionCentroid(&factory, nullptr, none, c), 0);
}

TEST(GeneralizedCylinderRevolution, QuarterTurnInThreeStepsGivesFourSectionsAtTheirAngles) {
  ZelGeoFactory factory;
  std::vector<ZelWire*> section = Rectangle(factory, 9, 11, -1, 1);
  const int before = factory.GetBodyCount();
  lattice::qx::GCModel model;
  ASSERT_EQ(lattice::qx::CreateGeneralyzedCylinderByCrossSectionRevolution(&factory, nullptr, section, 3, {0, 0, 0},
                                                                           {0, 0, 1}, 0.0, kPi / 2, model),
            0);
  ASSERT_EQ(model.size(), 4u);
  // Four sections of four wires make 16 new bodies. The section at angle 0 is a copy too, which
  // the pointer comparison in the loop confirms.
  EXPECT_EQ(factory.GetBodyCount(), before + 16);
  for (size_t j = 0; j < 4; ++j) {
    ASSERT_EQ(model[j].size(), 4u);
    const double angle = kPi / 6 * static_cast<double>(j);
    for (size_t k = 0; k < 4; ++k) {
      const ZelWire* turned = model[j][k];
      ASSERT_TRUE(turned && turned != section[k]);
      const auto& p = turned->GetEdge(0)->GetPolyline();
      const auto& q = section[k]->GetEdge(0)->GetPolyline();
      ASSERT_EQ(p.size(), q.size());
      // The source points have y = 0, so a turn about z takes (x, 0, z) to (x cos, x sin, z). At j
      // = 1, which is 30 degrees, (9, 0, -1) goes to about (7.794, 4.5, -1).
      for (size_t i = 0; i < p.size(); ++i)
        EXPECT_NEAR(p[i].DistanceTo({q[i].x * std::cos(angle), q[i].x * std::sin(angle), q[i].z}), 0.0, 1e-12);
    }
  }
  // The centroid of the last section lies at (0, 10, 0).
  ZelMathPoint c;
  ASSERT_EQ(lattice::qx::GetGCCrossSectionCentroid(&factory, nullptr, model[3], c), 0);
  EXPECT_NEAR(c.DistanceTo({0, 10, 0}), 0.0, 1e-9);
}

TEST(GeneralizedCylinderRevolution, BadRequestsMakeNothing) {
  ZelGeoFactory factory;
  std::vector<ZelWire*> section = Rectangle(factory, 9, 11, -1, 1);
  std::vector<ZelWire*> withNull = section;
  withNull.push_back(nullptr);
  const int before = factory.GetBodyCount();
  struct Case {
    std::vector<ZelWire*>* wires;
    int count;
    ZelMathVector axis;
    double end;
  };
  // The cases are a zero axis, a zero step count, an end angle that is not a number, and a null
  // wire placed after four good ones, where bodies made for the earlier wires would show in the
  // count.
  for (const Case& c : {Case{&section, 3, {0, 0, 0}, 1.0}, Case{&section, 0, {0, 0, 1}, 1.0},
                        Case{&section, 3, {0, 0, 1}, std::nan("")}, Case{&withNull, 3, {0, 0, 1}, 1.0}}) {
    // The model starts out non-empty, so finding it empty afterwards proves that a refused call
    // clears its output.
    lattice::qx::GCModel model{{nullptr}};
    EXPECT_LT(lattice::qx::CreateGeneralyzedCylinderByCrossSectionRevolution(&factory, nullptr, *c.wires, c.count,
                                                                             {0, 0, 0}, c.axis, 0.0, c.end, model),
              0);
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(factory.GetBodyCount(), before);
  }
}

TEST(GeneralizedCylinderRevolution, WireBodiesFollowTheirPolylines) {
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateWireBody(factory, {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}}});
  ASSERT_TRUE(body);
  ASSERT_EQ(body->GetNumberOfDomains(), 1);
  const auto* wire = dynamic_cast<const ZelWire*>(body->GetDomain(0));
  ASSERT_TRUE(wire);
  ASSERT_EQ(wire->GetEdgeCount(), 2);
  // Consecutive polylines that meet at a point must share one vertex there, not hold two vertices
  // at the same place.
  EXPECT_EQ(wire->GetEdge(0)->GetEnd(), wire->GetEdge(1)->GetStart());
  EXPECT_EQ(wire->GetEdge(1)->GetPolyline().size(), 3u);
  // Refused input: no polyline, a polyline of a single point, and a coordinate that is not a
  // number.
  EXPECT_FALSE(ZelTopTools::CreateWireBody(factory, {}));
  EXPECT_FALSE(ZelTopTools::CreateWireBody(factory, {{{0, 0, 0}}}));
  EXPECT_FALSE(ZelTopTools::CreateWireBody(factory, {{{0, 0, 0}, {std::nan(""), 0, 0}}}));
}
