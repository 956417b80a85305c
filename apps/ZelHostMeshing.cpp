// The meshing stage of the host's TPMS commands: the field of an implicit volume rendered
// on a dense grid sized by the limit classes, meshed into a closed surface, measured and
// written as STL (or OBJ when the path ends in ".obj").
#include <chrono>
#include <iostream>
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
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelPolyMeshWriters.h"
#include "ZelSoftwareConfiguration.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point iStart) { return std::chrono::duration<double>(Clock::now() - iStart).count(); }
bool EndsWith(const std::string& iText, const std::string& iEnd) {
  return iText.size() >= iEnd.size() && iText.compare(iText.size() - iEnd.size(), iEnd.size(), iEnd) == 0;
}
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
      std::cout << name << ": the limit classes give no voxel size" << std::endl;
      return 1;
    }
  }

  // The field on a dense grid.
  auto start = Clock::now();
  const auto root = SF::SFDagFromExpression::BuildFromExpression(iSurface.GetExpression().str(), nullptr);
  const ZelMathBox box = iVolume.GetBoundingBox();
  SF::ScalarGridFloatVec grid;
  if (!root || SF::PolyBodyHelpers::GridFromBox(box, voxel, 0.0, grid) < 0 ||
      SF::PolyBodyHelpers::ResizeGridScalarField(grid) < 0) {
    std::cout << name << ": no grid of voxel " << voxel << " over the volume" << std::endl;
    return 1;
  }
  const SF::SFSWContext context;
  SF::SFDagEvaluator evaluator(context);
  const SF::SFModelContext model(box, voxel, context);
  if (evaluator.PrepareDAGForRendering(model, grid, root, ioFactory.GetTolerance()) < 0 ||
      evaluator.Render(grid, root, ioFactory.GetTolerance(), level, nullptr) < 0) {
    std::cout << name << ": the field could not be rendered" << std::endl;
    return 1;
  }
  std::cout << name << ": rendered " << grid.GetPointCount() << " points at voxel " << voxel << " (" << Seconds(start)
            << " s)" << std::endl;

  // The closed mesh, measured and written.
  start = Clock::now();
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(GetKilnNoxLevel());
  const HRESULT meshed = SF::PolyBodyHelpers::MeshFromScalarGrid(config, ioFactory.GetTolerance(), 0.0, grid, *mesh, 0.0);
  config->Release();
  if (meshed < 0) {
    std::cout << name << ": meshing failed" << std::endl;
    return 1;
  }
  ZelPolyMeshCheckReport report;
  ZelPolyMeshMassProperties mass;
  ZelPolyMeshChecker::Run(*mesh, report);
  const bool measured = ZelPolyMeshMeasures::Compute(*mesh, mass) >= 0;
  std::cout << name << ": " << mesh->GetTriangleCount() << " triangles, " << (report.IsClosed() ? "closed" : "NOT closed")
            << " (" << Seconds(start) << " s)" << std::endl;
  if (measured) {
    const ZelMathVector size = box.Size();
    const double boxVolume = size.x * size.y * size.z;
    std::cout << name << ": volume " << mass.volume << ", volume fraction " << mass.volume / boxVolume
              << " beside 3.09 t/L = " << 3.0919 * iRequest.thickness / iRequest.period << "\n  centre " << mass.centre
              << std::endl;
    std::cout << "  inertia about the centre:";
    for (int r = 0; r < 3; ++r)
      std::cout << "\n   " << mass.inertia(r, 0) << " " << mass.inertia(r, 1) << " " << mass.inertia(r, 2);
    std::cout << std::endl;
  }
  start = Clock::now();
  const bool obj = EndsWith(iRequest.path, ".obj");
  const HRESULT written =
      obj ? ZelPolyMeshWriters::WriteObj(iRequest.path, *mesh) : ZelPolyMeshWriters::WriteStl(iRequest.path, *mesh);
  if (written < 0) {
    std::cout << name << ": the mesh could not be written to " << iRequest.path << std::endl;
    return 1;
  }
  std::cout << name << ": mesh written to " << iRequest.path << " (" << Seconds(start) << " s)" << std::endl;
  return report.IsClosed() ? 0 : 1;
}
