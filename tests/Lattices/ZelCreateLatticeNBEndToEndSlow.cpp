// A lattice volume made explicit: the explicit-poly-body operator turns the bars into
// one closed body whose volume is that of the union of the capsules, sampled here.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include "LatticeNBModel.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateLatticeNBTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

double SegmentDistance(const ZelMathPoint& p, const ZelMathPoint& a, const ZelMathPoint& b) {
  const ZelMathVector ab = b - a;
  const double t = std::clamp((p - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0);
  return p.DistanceTo(a + ab * t);
}

}  // namespace

TEST(LatticeNBEndToEnd, CubicLatticeBecomesOneClosedBodyOfTheCapsulesVolume) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));
  ZelListPtrZelVolume volumes;
  box->GetVolumes(volumes);
  auto model = std::make_shared<LatticeNBModel>();
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) model->AddNode(1 + 4 * i, 1 + 4 * j, 1 + 4 * k, 0.5);
  std::vector<std::pair<ZelMathPoint, ZelMathPoint>> segments;
  for (uint32_t n = 0; n < 27; ++n)
    for (uint32_t step : {1u, 3u, 9u}) {
      const bool inRange = (step == 1 && n % 3 < 2) || (step == 3 && n / 3 % 3 < 2) || (step == 9 && n / 9 < 2);
      if (!inRange) continue;
      model->AddBeam(n, n + step, 0.5, 0.5);
      const auto& a = model->GetNodeFromId(n);
      const auto& b = model->GetNodeFromId(n + step);
      segments.push_back({{a.x, a.y, a.z}, {b.x, b.y, b.z}});
    }
  ASSERT_EQ(model->NumBeams(), 54u);

  ZelTopData topData;
  std::unique_ptr<ZelCreateLatticeNBTopOper> lattice(ZelCreateCreateLatticeNBTopOper(&factory, &topData, box));
  lattice->SetVolume(volumes[1]);
  lattice->SetLatticeNBModel(model);
  ASSERT_EQ(lattice->Run(), 0);
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> toExplicit(
      ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, lattice->GetResult()));
  ASSERT_TRUE(toExplicit);
  toExplicit->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel3);
  int code = -1;
  zeltest::StdoutCapture capture;
  try {
    code = toExplicit->Run();
  } catch (ZelError* e) {
    e->Flush();
  }
  const std::string out = capture.Text();
  ASSERT_EQ(code, 0) << out;
  ZelBody* result = toExplicit->GetResult();
  ASSERT_TRUE(result);
  ZelListPtrZelVolume explicitVolumes;
  result->GetVolumes(explicitVolumes);
  ASSERT_EQ(explicitVolumes.Size(), 1);
  EXPECT_TRUE(explicitVolumes[1]->IsClosed());
  const double meshed = explicitVolumes[1]->ComputeVolume();

  // The union of the capsules, sampled at the centres of a regular grid over its box.
  const int n = 150;
  const double lo = 0.5, hi = 9.5, h = (hi - lo) / n;
  long inside = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const ZelMathPoint p(lo + (i + 0.5) * h, lo + (j + 0.5) * h, lo + (k + 0.5) * h);
        for (const auto& [a, b] : segments)
          if (SegmentDistance(p, a, b) <= 0.5) {
            ++inside;
            break;
          }
      }
  const double sampled = static_cast<double>(inside) * h * h * h;
  EXPECT_NEAR(meshed, sampled, 0.01 * sampled);
}
