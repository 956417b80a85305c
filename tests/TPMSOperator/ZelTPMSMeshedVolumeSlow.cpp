// The meshed sheet of each of the seven surfaces fills the volume of the true-distance
// sheet. The infill of a 20 mm box is meshed as the host meshes it (the volume's field
// cut by the box, rendered at the limits' voxel, iso-surface, volume of the closed mesh);
// the answer comes from the formula alone: the points of a cell within t / 2 of dense
// zero crossings (the nearest one through the KD-tree, then a local search over the
// tangent plane), and for the gyroid also the exact parallel-surface volume.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include "NoxSharedPtr.h"
#include "PeriodicSurfaceReference.h"
#include "PolyBodyHelpers.h"
#include "SFDagEvaluator.h"
#include "SFModelContext.h"
#include "ScalarGridFloatVec.h"
#include "TPMSOperatorTestSupport.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelSoftwareConfiguration.h"

namespace tpmstest {
namespace {

// The volume of the points of the cell [0, L]^3 within t / 2 of the zero set of f: a
// grid of n^3 cell centres, each weighted by a ramp one step wide across t / 2, so that
// a face between two centres counts in proportion.
double TrueSheetVolumePerCell(ZelTPMSType iType, double L, double t, int n) {
  const surfref::Formula f = surfref::SurfaceFormula(iType, 2 * ZelPI / L);
  const surfref::NearestPoint reference(f, L, 0.5 * t + 2 * L / n);
  const double h = L / n, half = 0.5 * t, spacing = reference.Spacing();
  const double share = tbb::parallel_reduce(
      tbb::blocked_range<int>(0, n), 0.0,
      [&](const tbb::blocked_range<int>& r, double sum) {
        for (int k = r.begin(); k != r.end(); ++k)
          for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
              const ZelMathPoint p((i + 0.5) * h, (j + 0.5) * h, (k + 0.5) * h);
              ZelMathPoint sample;
              double d = reference.SampleDistance(p, sample);
              // The sample's distance is at most about a spacing too long.
              if (d > half - 0.5 * h && d < half + 0.5 * h + spacing) d = reference.LocalDistance(p, sample);
              sum += std::clamp(0.5 + (half - d) / h, 0.0, 1.0);
            }
        return sum;
      },
      [](double a, double b) { return a + b; });
  return share * h * h * h;
}

struct MeshedCase {
  const char* name;
  ZelTPMSType type;
  double L;  // the least pattern length of 5, 10, 20 the limits accept for the box
};

// The demo's wall of 0.5 on every surface.
constexpr double kMeshedWall = 0.5;
const MeshedCase kMeshedCases[] = {
    {"Gyroid", ZelTPMSTypeGyroid, 5},         {"IWP", ZelTPMSTypeIWP, 5},           {"Diamond", ZelTPMSTypeDiamond, 5},
    {"SchwarzP", ZelTPMSTypeSchwarzP, 5},     {"FisherKochS", ZelTPMSTypeFisherKochS, 10},
    {"Neovius", ZelTPMSTypeNeovius, 20},      {"Lidinoid", ZelTPMSTypeLidinoid, 10},
};

TEST_F(TPMSOperatorTest, EachSurfacesMeshedSheetHasTheVolumeOfTheTrueDistanceSheet) {
  for (const MeshedCase& c : kMeshedCases) {
    SCOPED_TRACE(c.name);
    ZelCreateTPMSTopOper& o = MakeOperator();
    o.SetTPMSType(c.type);
    o.SetPeriodicity(PeriodicityOf(c.L));
    o.SetThickness(kMeshedWall);
    const RunOutcome run = RunCaptured(o);
    ASSERT_EQ(0, run.code) << run.qrt;
    const std::string expression = ExpressionOn(*run.result, volume);
    ASSERT_FALSE(expression.empty());

    // The host's voxel and its meshing of the field cut by the box.
    ZelCreateTPMSLimits limits(*body, SF::SFSWContext());
    limits.SetVolume(volume);
    limits.SetThickness(kMeshedWall);
    double voxel = 0.0;
    SF::ZelQxSFDiscretizationAccuracyLevel level = SF::ZelQxSFDiscretizationAccuracyLevelDefault;
    ASSERT_GE(limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevelDefault, voxel, level), 0);
    ASSERT_GT(voxel, 0.0);
    const ZelMathBox box(0, kSide, 0, kSide, 0, kSide);
    std::string boxText;
    SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(box, boxText);
    const auto root = SF::SFDagFromExpression::BuildFromExpression("I " + expression + boxText, nullptr);
    ASSERT_TRUE(root);
    const double g = 0.5 * voxel;
    const ZelMathBox grown(-g, kSide + g, -g, kSide + g, -g, kSide + g);
    SF::ScalarGridFloatVec grid;
    ASSERT_EQ(S_OK, SF::PolyBodyHelpers::GridFromBox(grown, voxel, 0.0, grid));
    ASSERT_EQ(S_OK, SF::PolyBodyHelpers::ResizeGridScalarField(grid));
    const SF::SFSWContext context;
    SF::SFDagEvaluator evaluator(context);
    const SF::SFModelContext model(grown, voxel, context);
    ASSERT_GE(evaluator.PrepareDAGForRendering(model, grid, root, factory.GetTolerance()), 0);
    ASSERT_GE(evaluator.Render(grid, root, factory.GetTolerance(), level, nullptr), 0);
    auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
    ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(GetKilnNoxLevel());
    const HRESULT meshed = SF::PolyBodyHelpers::MeshFromScalarGrid(config, factory.GetTolerance(), 0.0, grid, *mesh, 0.0);
    config->Release();
    ASSERT_GE(meshed, 0);
    ZelPolyMeshMassProperties mass;
    ASSERT_GE(ZelPolyMeshMeasures::Compute(*mesh, mass), 0);

    const double cells = std::pow(kSide / c.L, 3);
    const double truth = cells * TrueSheetVolumePerCell(c.type, c.L, kMeshedWall, 64);
    if (c.type == ZelTPMSTypeGyroid) {
      // The reference itself against the exact parallel-surface volume.
      const double exact = cells * SheetFraction(c.L, kMeshedWall) * c.L * c.L * c.L;
      EXPECT_NEAR(exact, truth, 2e-3 * exact);
      EXPECT_NEAR(exact, mass.volume, 5e-3 * exact) << "voxel " << voxel;
    }
    EXPECT_NEAR(truth, mass.volume, 5e-3 * truth) << "voxel " << voxel;
    RecordProperty(std::string(c.name) + "_gap", std::to_string(mass.volume / truth - 1.0));
  }
}

}  // namespace
}  // namespace tpmstest
