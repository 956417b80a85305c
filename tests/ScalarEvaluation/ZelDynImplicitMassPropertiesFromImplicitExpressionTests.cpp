// The mass-properties evaluator: its voxel rule, and the volume, centre and inertia it
// adds to the integrator for fields that fill their volume or half of it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "InertiaFromSF.h"
#include "NoxSharedPtr.h"
#include "ZelDynImplicitMassPropertiesFromImplicitExpression.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelMathConstants.h"
#include "ZelNoxProgressBar.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"

namespace {

// Runs the evaluator on one volume of a box body whose field is given as a prefix expression, and
// checks what it adds to an InertiaFromSF integrator. A Scene owns the factory, body, volume and
// surface, and Make gives a new evaluator that works on them, so the Scene must outlive it. Run
// feeds the integrator, and the tests call the integrator's own Compute before they read volume,
// centre and inertia. The subclass only makes _localJournal public, so that a test can see it is
// null after a run.
class Evaluator : public ZelDynImplicitMassPropertiesFromImplicitExpression {
 public:
  using ZelDynImplicitMassPropertiesFromImplicitExpression::ZelDynImplicitMassPropertiesFromImplicitExpression;
  using ZelDynImplicitMassPropertiesFromImplicitExpression::_localJournal;
};

struct Scene {
  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(8711);
  std::unique_ptr<ZelTopData> topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;

  Scene(const ZelMathBox& iBox, const std::string& iExpression) {
    topData = std::make_unique<ZelTopData>(config, nullptr);
    body = body_ops::MakeBoxesBody(factory, {iBox});
    volume = body_ops::VolumeOf(*body, 1);
    surface = nox::MakeShared<ZelGeoImplicitSurface>(factory, volume, ZelUnicodeString(iExpression), 0.0);
  }
  ~Scene() {
    // The top data was built on config, so it is destroyed here by hand; left to the member
    // destructors it would go only after this body had released config.
    topData.reset();
    if (config) config->Release();
  }
  std::unique_ptr<Evaluator> Make() {
    return std::make_unique<Evaluator>(&factory, body, volume, surface.get(), topData.get(), SF::SFSWContext());
  }
  size_t BodyCount() const { return factory.GetBodies().size(); }
};

// Gyroid of angular frequency 1 (cell 2 pi).
const std::string kGyroid = "+ + * s X c Y * s Y c Z * s Z c X ";
// Negative everywhere in the test boxes: the field fills the volume.
const std::string kFull = "- X f1000 ";

struct StepCase {
  ZelMathBox box;
  double step;
  long code;
};

TEST(ZelDynImplicitMassPropertiesFromImplicitExpression, VoxelStepIsAFixedFractionOfTheBox) {
  Scene scene(ZelMathBox(0, 1, 0, 1, 0, 1), kFull);
  // The step is 0.004 of the longest side: sides 2, 1 and 0.5 give 0.008, and sides 3, 3 and 1
  // give 0.012. Boxes without extent return E_FAIL and leave the step at 0.
  const StepCase cases[] = {
      {ZelMathBox(0, 2, 0, 1, 0, 0.5), 0.008, 0},
      {ZelMathBox(-1, 2, 0, 3, 0, 1), 0.012, 0},
      {ZelMathBox(1, 1, 0, 0, 2, 2), 0.0, E_FAIL},  // no extent: no grid can follow
      {ZelMathBox(), 0.0, E_FAIL},                  // empty box
  };
  for (const StepCase& c : cases) {
    // Each case needs a new evaluator, because the call under test moves both accuracy levels from
    // 0 to 1.
    auto evaluator = scene.Make();
    EXPECT_EQ(evaluator->GetRequestedAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel0);
    EXPECT_EQ(evaluator->GetEffectiveAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel0);
    std::shared_ptr<SF::SFDagNode> dag;
    EXPECT_EQ(evaluator->ComputeAppropriateVoxelSize(c.box, dag), c.code);
    EXPECT_NEAR(evaluator->GetDiscretizationStep(), c.step, 1e-12);
    // The levels move to 1 in the failing cases too, so they say nothing about success; only the
    // return code does.
    EXPECT_EQ(evaluator->GetRequestedAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel1);
    EXPECT_EQ(evaluator->GetEffectiveAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel1);
    EXPECT_FALSE(dag);
  }
}

// A field that fills a 2 x 1 x 0.5 box gives the box's values: the grid margin outside
// the volume is not counted.
TEST(ZelDynImplicitMassPropertiesFromImplicitExpression, FullFieldGivesTheBoxValues) {
  Scene scene(ZelMathBox(1, 3, -1, 0, 0, 0.5), kFull);
  const size_t bodiesBefore = scene.BodyCount();
  auto integrator = std::make_shared<InertiaFromSF>();
  auto evaluator = scene.Make();
  ZelNoxProgressBar bar;
  ASSERT_EQ(evaluator->Run(integrator, &bar), 0);
  EXPECT_EQ(evaluator->_localJournal, nullptr);
  EXPECT_EQ(scene.BodyCount(), bodiesBefore);  // partition bodies removed
  // The evaluator is still alive here, so a count of 1 shows that it keeps no reference to the
  // integrator after Run.
  EXPECT_EQ(integrator.use_count(), 1);
  EXPECT_DOUBLE_EQ(bar.GetRootPosition(), 100.0);
  ASSERT_EQ(integrator->Compute(), 0);
  EXPECT_NEAR(integrator->GetVolume(), 1.0, 0.01);
  EXPECT_NEAR(integrator->GetCenterOfInertia().x, 2.0, 1e-3);
  EXPECT_NEAR(integrator->GetCenterOfInertia().y, -0.5, 1e-3);
  EXPECT_NEAR(integrator->GetCenterOfInertia().z, 0.25, 1e-3);
  const ZelMathMatrix3x3& I = integrator->GetInertiaMatrix();
  // Mass equals volume, here 2 x 1 x 0.5 = 1, and the moments are taken about the centre of the
  // box: (1 + 0.25) / 12 about x, (4 + 0.25) / 12 about y, (4 + 1) / 12 about z. Taken about the
  // origin, the x moment would be larger by 0.5² + 0.25² = 0.3125.
  EXPECT_NEAR(I(0, 0), 1.25 / 12, 0.01 * 1.25 / 12);
  EXPECT_NEAR(I(1, 1), 4.25 / 12, 0.01 * 4.25 / 12);
  EXPECT_NEAR(I(2, 2), 5.0 / 12, 0.01 * 5.0 / 12);
  EXPECT_NEAR(I(0, 1), 0.0, 1e-4);
}

// Over one whole cell the gyroid solid fills half of the cube, centred on it.
TEST(ZelDynImplicitMassPropertiesFromImplicitExpression, GyroidFillsHalfOfAWholeCell) {
  // The side must be a whole period. Mirroring a point through the origin flips the sign of this
  // field, so over full periods the negative and positive parts have equal volume; a cut cell
  // would not ensure one half.
  const double a = 2.0 * ZelPI;
  Scene scene(ZelMathBox(0, a, 0, a, 0, a), kGyroid);
  auto integrator = std::make_shared<InertiaFromSF>();
  ASSERT_EQ(scene.Make()->Run(integrator, nullptr), 0);
  ASSERT_EQ(integrator->Compute(), 0);
  EXPECT_NEAR(integrator->GetVolume() / (a * a * a), 0.5, 0.005);
  EXPECT_NEAR(integrator->GetCenterOfInertia().DistanceTo(ZelMathPoint(a / 2, a / 2, a / 2)), 0.0, 0.01 * a);
}

TEST(ZelDynImplicitMassPropertiesFromImplicitExpression, MissingIntegratorIsRefused) {
  Scene scene(ZelMathBox(0, 1, 0, 1, 0, 1), kFull);
  const size_t bodiesBefore = scene.BodyCount();
  // The cast through int32_t keeps the code negative (-2147418113) where long has 64 bits; a
  // direct cast would give 2147549183 there.
  EXPECT_EQ(scene.Make()->Run(nullptr, nullptr), static_cast<long>(static_cast<int32_t>(0x8000FFFFu)));
  EXPECT_EQ(scene.BodyCount(), bodiesBefore);
}

}  // namespace
