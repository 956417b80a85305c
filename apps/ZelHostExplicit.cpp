// "explicit": a periodic-surface infill of a box made explicit. The TPMS operator puts
// the infill on the box, the explicit-poly-body operator converts it into a closed body,
// and the result's mesh is measured: triangle count, closedness, volume and volume
// fraction of the box; "--mesh FILE" writes it (".obj", else STL).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

bool ZelHostExplicitWantsBodies(const ZelHostArgs& iArgs);
int ZelHostRunExplicitBodies(const ZelHostArgs& iArgs);
std::vector<ZelHostOption> ZelHostExplicitBodiesOptions();

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point iStart) { return std::chrono::duration<double>(Clock::now() - iStart).count(); }

int RunExplicit(const ZelHostArgs& iArgs) {
  if (ZelHostExplicitWantsBodies(iArgs)) return ZelHostRunExplicitBodies(iArgs);
  ZelHostTPMSBox in(iArgs);
  auto tpms = in.Make<ZelCreateTPMSTopOper>("explicit", ZelCreateCreateTPMSTopOper);
  if (!tpms) return 1;
  int code = ZelHostRunAndPrint("explicit", *tpms);
  if (code != 0 || !tpms->GetResult()) return code ? code : 1;

  // The size of the conversion's grid before it starts, at the voxel the limits give.
  {
    ZelListPtrZelVolume infill;
    tpms->GetResult()->GetVolumes(infill);
    ZelCreateTPMSLimits limits(*tpms->GetResult(), SF::SFSWContext());
    if (infill.Size() > 0) limits.SetVolume(infill[1]);
    limits.SetThickness(in.thickness);
    double voxel = 0.0;
    SF::ZelQxSFDiscretizationAccuracyLevel level = SF::ZelQxSFDiscretizationAccuracyLevelDefault;
    if (limits.ComputeAppropriateVoxelSize(SF::ZelQxSFDiscretizationAccuracyLevelDefault, voxel, level) >= 0 &&
        voxel > 0.0) {
      const bool obj = iArgs.Has("mesh") && iArgs.Output("mesh").Extension() == ".obj";
      const ZelHostEstimate estimate = ZelHostSheetEstimate(in.box[0], in.box[1], in.box[2], voxel, in.period, obj);
      if (!ZelHostCheckEstimate("explicit", estimate, iArgs.Has("mesh") ? iArgs.Output("mesh").Path() : "",
                                iArgs.Has("force"), "use a thicker --thickness or a smaller --box"))
        return 1;
    }
  }

  auto start = Clock::now();
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op(
      ZelCreateBuildExplicitPolyBodyTopOper(&in.factory, &in.topData, tpms->GetResult()));
  if (!op) {
    std::cerr << "explicit: the explicit-poly-body creator refused the infill" << std::endl;
    return 1;
  }
  if (iArgs.Number("decimate") > 0.0) op->SetDecimationTolerance(iArgs.Number("decimate"));
  ZelHostProgress progress("explicit");
  op->GetImplicitExtension()->SetProgressBar(&progress.Bar());
  code = ZelHostRunAndPrint("explicit", *op);
  op->GetImplicitExtension()->SetProgressBar(nullptr);
  ZelBody* result = code == 0 ? op->GetResult() : nullptr;
  if (!result) return code ? code : 1;
  std::cout << "explicit: converted at voxel " << op->GetDiscretizationStep() << ", accuracy level "
            << static_cast<int>(op->GetDiscretizationAccuracyStatus()) << " (" << Seconds(start) << " s)" << std::endl;

  const auto mesh = ZelHostExplicitMesh("explicit", *result);
  if (!mesh) return 1;
  ZelPolyMeshCheckReport report;
  ZelPolyMeshMassProperties mass;
  // The check the body's faces were built with, handed on with their mesh.
  ZelPolyMeshChecker::KeptOrRun(*mesh, report);
  const bool measured = ZelPolyMeshMeasures::Compute(*mesh, report, mass) >= 0;
  std::cout << "explicit: " << mesh->GetTriangleCount() << " triangles, "
            << (report.IsClosed() ? "closed" : "NOT closed") << std::endl;
  if (measured) {
    const double boxVolume = in.box[0] * in.box[1] * in.box[2];
    // Faces of the box that no other volume shares keep the infill 0.06 L off them
    // (L the box's smallest side).
    const double inset = 0.06 * std::min({in.box[0], in.box[1], in.box[2]});
    const double inner = (in.box[0] - 2 * inset) * (in.box[1] - 2 * inset) * (in.box[2] - 2 * inset);
    std::cout << "explicit: volume " << mass.volume << ", volume fraction " << mass.volume / boxVolume
              << " of the box, " << mass.volume / inner << " of the infill region (0.06 L inside its faces)"
              << std::endl;
    double exact = 0.0;
    if (ZelHostExactSheetFraction(in.type, in.period, in.thickness, exact)) {
      const double off = 100.0 * (mass.volume / inner / exact - 1.0);
      std::cout << "explicit: the exact sheet fills " << exact << " of the infill region: " << off << " %"
                << (std::abs(off) <= 0.5 ? ", within 0.5 % of the exact sheet" : "") << std::endl;
    }
  }
  if (iArgs.Has("mesh")) {
    if (ZelHostWriteMesh("explicit", iArgs.Output("mesh"), *mesh) != 0) return 1;
    std::cout << "explicit: mesh written to " << iArgs.Output("mesh").Path() << std::endl;
  }
  return report.IsClosed() && measured ? 0 : 1;
}

std::vector<ZelHostOption> ExplicitOptions() {
  std::vector<ZelHostOption> options{ZelHostTypeOption(), ZelHostBoxOption("10,10,10"), ZelHostPeriodOption(),
                                     ZelHostThicknessOption(), ZelHostMeshOption(),
                                     ZelHostOpt::Number("decimate", "TOL",
                                                        "decimate the body within TOL (mm) of its iso-surface (0: not)", "0")
                                         .AtLeast(0),
                                     ZelHostForceOption()};
  for (ZelHostOption& o : ZelHostExplicitBodiesOptions()) options.push_back(std::move(o));
  return options;
}

const ZelHostCommand kExplicit(
    {"explicit",
     "TPMS infill of a box made an explicit closed body: triangles, closedness, volume fraction; or, with --expr, "
     "--lattice or --boxes, a field on a body of touching boxes made explicit, every volume printed",
     ExplicitOptions()},
    RunExplicit);
}  // namespace
