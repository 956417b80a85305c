// "explicit": a periodic-surface infill of a box made explicit. The TPMS operator puts
// the infill on the box, the explicit-poly-body operator converts it into a closed body,
// and the result's mesh is measured: triangle count, closedness, volume and volume
// fraction of the box; "--mesh FILE" writes it (".obj", else STL).
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelPolyMeshWriters.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point iStart) { return std::chrono::duration<double>(Clock::now() - iStart).count(); }

bool EndsWith(const std::string& iText, const std::string& iEnd) {
  return iText.size() >= iEnd.size() && iText.compare(iText.size() - iEnd.size(), iEnd.size(), iEnd) == 0;
}

// The explicit body's faces as one mesh; null after a line.
nox::SharedPtr<ZelPolyMeshImpl> MeshOf(ZelBody& iBody) {
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(GetKilnNoxLevel());
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(&iBody, config));
  ZelPolyBody* raw = nullptr;
  const HRESULT hr = adapter ? adapter->GetPolyBody(raw, 0) : E_FAIL;
  const auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  adapter.reset();
  if (config) config->Release();
  if (hr < 0 || !polyBody) {
    std::cout << "explicit: the result has no polyhedral geometry" << std::endl;
    return nullptr;
  }
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  polyBody->GetMergedGeometry(points, triangles);
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(std::move(points), std::move(triangles));
  return mesh;
}

int RunExplicit(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  if (!ZelHostParseTPMSType(iArgs.Get("type", "gyroid"), type)) {
    std::cerr << "explicit: --type is one of gyroid, neovius, lidinoid, iwp, fisherkochs, diamond, schwarzp" << std::endl;
    return 2;
  }
  std::vector<double> box{10, 10, 10};
  double period = 5.0, thickness = 0.5;
  if ((iArgs.Has("box") && !iArgs.GetNumbers("box", 3, box)) || (iArgs.Has("period") && !iArgs.GetNumber("period", period)) ||
      (iArgs.Has("thickness") && !iArgs.GetNumber("thickness", thickness))) {
    std::cerr << "explicit: --box X,Y,Z, --period L and --thickness T take finite numbers" << std::endl;
    return 2;
  }
  if (!(box[0] > 0 && box[1] > 0 && box[2] > 0 && period > 0)) {
    std::cerr << "explicit: the box sides and the period must be positive" << std::endl;
    return 2;
  }
  if (iArgs.Has("mesh") && iArgs.Get("mesh").empty()) {
    std::cerr << "explicit: --mesh takes a file name" << std::endl;
    return 2;
  }

  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  ZelTopData topData;
  std::unique_ptr<ZelCreateTPMSTopOper> tpms(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
  if (!tpms || volumes.Size() != 1) {
    std::cout << "explicit: the creator refused the body" << std::endl;
    return 1;
  }
  tpms->SetVolume(volumes[1]);
  tpms->SetTPMSType(type);
  tpms->SetPatternLength(period);
  tpms->SetThickness(thickness);
  int code = ZelHostRunAndPrint("explicit", *tpms);
  if (code != 0 || !tpms->GetResult()) return code ? code : 1;

  auto start = Clock::now();
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op(
      ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, tpms->GetResult()));
  if (!op) {
    std::cout << "explicit: the explicit-poly-body creator refused the infill" << std::endl;
    return 1;
  }
  code = ZelHostRunAndPrint("explicit", *op);
  ZelBody* result = code == 0 ? op->GetResult() : nullptr;
  if (!result) return code ? code : 1;
  std::cout << "explicit: converted at voxel " << op->GetDiscretizationStep() << ", accuracy level "
            << static_cast<int>(op->GetDiscretizationAccuracyStatus()) << " (" << Seconds(start) << " s)" << std::endl;

  const auto mesh = MeshOf(*result);
  if (!mesh) return 1;
  ZelPolyMeshCheckReport report;
  ZelPolyMeshMassProperties mass;
  ZelPolyMeshChecker::Run(*mesh, report);
  const bool measured = ZelPolyMeshMeasures::Compute(*mesh, mass) >= 0;
  std::cout << "explicit: " << mesh->GetTriangleCount() << " triangles, "
            << (report.IsClosed() ? "closed" : "NOT closed") << std::endl;
  if (measured) {
    const double boxVolume = box[0] * box[1] * box[2];
    // Faces of the box that no other volume shares keep the infill 0.06 L off them
    // (L the box's smallest side).
    const double inset = 0.06 * std::min({box[0], box[1], box[2]});
    const double inner = (box[0] - 2 * inset) * (box[1] - 2 * inset) * (box[2] - 2 * inset);
    std::cout << "explicit: volume " << mass.volume << ", volume fraction " << mass.volume / boxVolume
              << " of the box, " << mass.volume / inner << " of the infill region (0.06 L inside its faces)"
              << std::endl;
  }
  if (iArgs.Has("mesh")) {
    const std::string path = iArgs.Get("mesh");
    const HRESULT written =
        EndsWith(path, ".obj") ? ZelPolyMeshWriters::WriteObj(path, *mesh) : ZelPolyMeshWriters::WriteStl(path, *mesh);
    if (written < 0) {
      std::cout << "explicit: the mesh could not be written to " << path << std::endl;
      return 1;
    }
    std::cout << "explicit: mesh written to " << path << std::endl;
  }
  return report.IsClosed() && measured ? 0 : 1;
}

const ZelHostCommand kExplicit("explicit",
                               "[--type NAME] [--box X,Y,Z] [--period L] [--thickness T] [--mesh FILE]   TPMS infill of a box made explicit: triangles, closedness, volume fraction",
                               RunExplicit);
}  // namespace
