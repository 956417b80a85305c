// "tpms": a periodic-surface infill of a box through the TPMS operator. Prints the
// operator's expression line, the result, and the field's value at a few points of the
// box; "--record FILE" also writes the operator's replay record, "--mesh FILE" renders
// the field, meshes it closed, measures it and writes the mesh.
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

namespace {

// The values of the volume's expression at the box's corner and at a few points given
// as fractions of its sides.
void PrintValues(const ZelBody& iResult, const ZelVolume* iVolume, const std::vector<double>& iBox) {
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(iResult, iVolume);
  if (!surface) return;
  const auto root = SF::SFDagFromExpression::BuildFromExpression(surface->GetExpression().str(), nullptr);
  const auto field = root ? SF::SFEvaluator::Compile(root) : nullptr;
  if (!field) {
    std::cerr << "tpms: the expression cannot be evaluated without its resources" << std::endl;
    return;
  }
  const double fractions[][3] = {{0, 0, 0}, {0.0625, 0, 0}, {0.1, 0.2, 0.3}, {0.5, 0.25, 0.125}};
  for (const auto& f : fractions) {
    const ZelMathPoint p(f[0] * iBox[0], f[1] * iBox[1], f[2] * iBox[2]);
    std::cout << "tpms: field at (" << p.x << ", " << p.y << ", " << p.z << ") = " << field->Evaluate(p) << std::endl;
  }
}

int RunTPMS(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  ZelHostParseTPMSType(iArgs.Get("type"), type);
  const std::vector<double> box = iArgs.Numbers("box");
  const double period = iArgs.Number("period"), thickness = iArgs.Number("thickness");
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  ZelTopData topData;
  std::unique_ptr<ZelCreateTPMSTopOper> op(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
  if (!op || volumes.Size() != 1) {
    std::cerr << "tpms: the creator refused the body" << std::endl;
    return 1;
  }
  ZelHostSetLimitsContext(box, period);
  op->SetVolume(volumes[1]);
  op->SetTPMSType(type);
  op->SetPatternLength(period);
  op->SetThickness(thickness);
  if (ZelHostRecordOperator("tpms", iArgs, *op, factory) != 0) return 1;
  const auto start = std::chrono::steady_clock::now();
  const int code = ZelHostRunAndPrint("tpms", *op);
  if (code != 0 || !op->GetResult()) return code;
  std::cout << "tpms: operator run (" << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            << " s)" << std::endl;
  PrintValues(*op->GetResult(), volumes[1], box);
  if (!iArgs.Has("mesh")) return code;
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(*op->GetResult(), volumes[1]);
  if (!surface) {
    std::cerr << "tpms: the result holds no implicit surface of the volume" << std::endl;
    return 1;
  }
  return ZelHostMeshVolume("tpms", factory, *body, *volumes[1], *surface,
                           ZelHostMeshRequestOf(iArgs, type, thickness, period));
}

const ZelHostCommand kTPMS(
    {"tpms",
     "TPMS infill of a box; with --mesh, meshed closed, measured and written",
     {ZelHostTypeOption(), ZelHostBoxOption("20,20,20"), ZelHostPeriodOption(), ZelHostThicknessOption(),
      ZelHostRecordOption(), ZelHostMeshOption(),
      ZelHostOpt::Number("voxel", "H", "the grid step of the mesh (mm; default: from the operator's limits)")
          .Above(0)
          .Needs("mesh"),
      ZelHostForceOption().Needs("mesh")}},
    RunTPMS);
}  // namespace
