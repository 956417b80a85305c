// The meshing stage of the host's TPMS commands: the field of an implicit volume, cut by
// the volume's box, rendered on a dense grid sized by the limit classes one voxel beyond
// the box, meshed into a closed surface that stays inside the box, measured and written
// as STL (or OBJ when the path ends in ".obj").
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "SFDagEvaluator.h"
#include "SFDagFromExpression.h"
#include "SFModelContext.h"
#include "ScalarGridFloatVec.h"
#include "ZelCells.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostSupport.h"
#include "ZelImplicitResolver.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelSoftwareConfiguration.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point iStart) { return std::chrono::duration<double>(Clock::now() - iStart).count(); }
}  // namespace

int ZelHostMeshVolume(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& iBody, ZelVolume& iVolume,
                      const ZelGeoImplicitSurface& iSurface, const ZelHostMeshRequest& iRequest) {
  const std::string name = iCommand;
  // The voxel size from the limit classes, unless the caller gives one.
  double voxel = iRequest.voxel;
  SF::ZelQxSFDiscretizationAccuracyLevel level = SF::ZelQxSFDiscretizationAccuracyLevelDefault;
  if (!(voxel > 0.0)) {
    ZelCreateTPMSLimits limits(iBody, SF::SFSWContext());
    limits.SetVolume(&iVolume);
    limits.SetThickness(iRequest.thickness);
    if (limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevelDefault, voxel, level) < 0 ||
        !(voxel > 0.0)) {
      std::cerr << name << ": the limits give no voxel size for this box" << std::endl;
      return 1;
    }
  }

  // A voxel the caller gives must resolve the wall; every voxel must fit in the box.
  const ZelMathBox box = iVolume.GetBoundingBox();
  const ZelMathVector size = box.Size();
  const double side = std::min({size.x, size.y, size.z});
  if (iRequest.voxel > 0.0 && iRequest.thickness > 0.0 && voxel > 0.5 * iRequest.thickness) {
    std::cerr << name << ": the voxel " << voxel << " is larger than half the wall thickness " << iRequest.thickness
              << ": the wall would not be resolved" << std::endl;
    return 2;
  }
  if (voxel > side) {
    std::cerr << name << ": the voxel " << voxel << " is larger than the box's smallest side " << side << std::endl;
    return 2;
  }

  // The size of the work before it starts.
  const bool obj = iRequest.output && iRequest.output->Extension() == ".obj";
  const ZelHostEstimate estimate = ZelHostSheetEstimate(size.x, size.y, size.z, voxel, iRequest.period, obj);
  if (!ZelHostCheckEstimate(iCommand, estimate, iRequest.output ? iRequest.output->Path() : "", iRequest.force))
    return 1;
  // Stage lines on stderr when a stage may take more than a second.
  const bool stages = estimate.points > 5e6;
  auto stage = [&](const char* iWhat) {
    if (stages) std::cerr << name << ": " << iWhat << "..." << std::endl;
  };

  // The field cut by the box, on a dense grid half a voxel beyond it: the box closes the
  // mesh on its faces, which fall between grid points.
  stage("rendering the field");
  auto start = Clock::now();
  std::string boxText;
  SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(box, boxText);
  // The surface's resources (the sub-domain bodies of a two-domain wall) resolve here.
  ZelImplicitResolver resolver(nullptr, const_cast<ZelGeoImplicitSurface*>(&iSurface), nullptr);
  const auto root =
      SF::SFDagFromExpression::BuildFromExpression("I " + iSurface.GetExpression().str() + boxText, &resolver);
  const double h = 0.5 * voxel;
  const ZelMathBox grown(box.Low().x - h, box.High().x + h, box.Low().y - h, box.High().y + h, box.Low().z - h,
                         box.High().z + h);
  SF::ScalarGridFloatVec grid;
  if (!root || SF::PolyBodyHelpers::GridFromBox(grown, voxel, 0.0, grid) < 0 ||
      SF::PolyBodyHelpers::ResizeGridScalarField(grid) < 0) {
    std::cerr << name << ": no grid of voxel " << voxel << " over the volume" << std::endl;
    return 1;
  }
  const SF::SFSWContext context;
  SF::SFDagEvaluator evaluator(context);
  const SF::SFModelContext model(grown, voxel, context);
  if (evaluator.PrepareDAGForRendering(model, grid, root, ioFactory.GetTolerance()) < 0 ||
      evaluator.Render(grid, root, ioFactory.GetTolerance(), level, nullptr) < 0) {
    std::cerr << name << ": the field could not be rendered" << std::endl;
    return 1;
  }
  std::cout << name << ": rendered " << grid.GetPointCount() << " points at voxel " << voxel << " (" << Seconds(start)
            << " s)" << std::endl;

  // The closed mesh, measured and written.
  stage("meshing");
  start = Clock::now();
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(GetKilnNoxLevel());
  // The mesher's report of closedness holds for the moved points below too.
  ZelPolyMeshCheckReport report;
  const HRESULT meshed =
      SF::PolyBodyHelpers::MeshFromScalarGrid(config, ioFactory.GetTolerance(), 0.0, grid, *mesh, 0.0, &report);
  config->Release();
  if (meshed < 0) {
    std::cerr << name << ": meshing failed" << std::endl;
    return 1;
  }
  // The mesher keeps surface points a thousandth of a voxel away from grid points: the
  // points made by the box's faces go back onto them (in place: a copy of a large mesh
  // lifted the peak by its size).
  {
    std::vector<ZelMathPoint>& points = mesh->EditPoints();
    const double near = 4e-3 * voxel;
    const double low[3] = {box.Low().x, box.Low().y, box.Low().z}, high[3] = {box.High().x, box.High().y, box.High().z};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, points.size(), 65536), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) {
        double* c[3] = {&points[i].x, &points[i].y, &points[i].z};
        for (int a = 0; a < 3; ++a) {
          if (std::fabs(*c[a] - low[a]) <= near) *c[a] = low[a];
          if (std::fabs(*c[a] - high[a]) <= near) *c[a] = high[a];
        }
      }
    });
  }
  ZelPolyMeshMassProperties mass;
  const bool measured = ZelPolyMeshMeasures::Compute(*mesh, report, mass) >= 0;
  std::cout << name << ": " << mesh->GetTriangleCount() << " triangles, " << (report.IsClosed() ? "closed" : "NOT closed")
            << " (" << Seconds(start) << " s)" << std::endl;
  if (measured) {
    const double boxVolume = size.x * size.y * size.z;
    std::cout << name << ": volume " << mass.volume << ", volume fraction " << mass.volume / boxVolume;
    double exact = 0.0;
    if (ZelHostExactSheetFraction(iRequest.type, iRequest.period, iRequest.thickness, exact))
      std::cout << " beside the exact sheet's " << exact * boxVolume << " (fraction " << exact << ")";
    ZelMathPoint low(1e300, 1e300, 1e300), high(-1e300, -1e300, -1e300);
    for (const ZelMathPoint& p : mesh->GetPoints()) {
      low = ZelMathPoint(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
      high = ZelMathPoint(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    std::cout << "\n  bounding box [" << low.x << ", " << high.x << "] x [" << low.y << ", " << high.y << "] x [" << low.z
              << ", " << high.z << "]\n  centre " << mass.centre << std::endl;
    std::cout << "  inertia about the centre:";
    for (int r = 0; r < 3; ++r)
      std::cout << "\n   " << mass.inertia(r, 0) << " " << mass.inertia(r, 1) << " " << mass.inertia(r, 2);
    std::cout << std::endl;
  }
  stage("writing the mesh");
  start = Clock::now();
  if (ZelHostWriteMesh(iCommand, *iRequest.output, *mesh) != 0) return 1;
  std::cout << name << ": mesh written to " << iRequest.output->Path() << " (" << Seconds(start) << " s)" << std::endl;
  return report.IsClosed() ? 0 : 1;
}
