// "tpms-shell": a periodic shell surface in a box through the TPMS shell-surface
// operator. Prints the operator's expression line, the result, and the field's value at
// a few points of the box; "--wrap" wraps the pattern around the box's vertical axis
// (at the lower admissible angular periodicity), "--record FILE" also writes the
// operator's replay record.
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ZelCells.h"
#include "ZelCreateTPMSShellSurfaceTopOper.h"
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

void PrintValues(const ZelBody& iResult, const ZelVolume* iVolume, const std::vector<double>& iBox) {
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(iResult, iVolume);
  if (!surface) return;
  const auto root = SF::SFDagFromExpression::BuildFromExpression(surface->GetExpression().str(), nullptr);
  const auto field = root ? SF::SFEvaluator::Compile(root) : nullptr;
  if (!field) {
    std::cerr << "tpms-shell: the expression cannot be evaluated without its resources" << std::endl;
    return;
  }
  const double fractions[][3] = {{0, 0, 0}, {0.0625, 0, 0}, {0.1, 0.2, 0.3}, {0.5, 0.25, 0.125}};
  for (const auto& f : fractions) {
    const ZelMathPoint p(f[0] * iBox[0], f[1] * iBox[1], f[2] * iBox[2]);
    std::cout << "tpms-shell: field at (" << p.x << ", " << p.y << ", " << p.z << ") = " << field->Evaluate(p)
              << std::endl;
  }
}

int RunTPMSShell(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  ZelHostParseTPMSType(iArgs.Get("type"), type);
  const std::vector<double> box = iArgs.Numbers("box");
  const double period = iArgs.Number("period"), thickness = iArgs.Number("thickness");
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  ZelTopData topData;
  std::unique_ptr<ZelCreateTPMSShellSurfaceTopOper> op(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, body));
  if (!op || volumes.Size() != 1) {
    std::cerr << "tpms-shell: the creator refused the body" << std::endl;
    return 1;
  }
  ZelHostSetLimitsContext(box, period);
  op->SetVolume(volumes[1]);
  op->SetTPMSType(type);
  op->SetPatternLength(period);
  op->SetThickness(thickness);
  if (iArgs.Has("wrap")) {
    op->SetCylindricalTransformation(1);
    op->SetCylindricalTransformationAxisOrigin(ZelMathPoint(0.5 * box[0], 0.5 * box[1], 0.0));
    op->SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
  }
  if (ZelHostRecordOperator("tpms-shell", iArgs, *op, factory) != 0) return 1;
  const int code = ZelHostRunAndPrint("tpms-shell", *op);
  if (code != 0 || !op->GetResult()) return code ? code : 1;
  PrintValues(*op->GetResult(), volumes[1], box);
  if (!iArgs.Has("mesh")) return 0;
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(*op->GetResult(), volumes[1]);
  if (!surface) {
    std::cerr << "tpms-shell: the result holds no implicit surface of the volume" << std::endl;
    return 1;
  }
  return ZelHostMeshVolume("tpms-shell", factory, *body, *volumes[1], *surface,
                           ZelHostMeshRequestOf(iArgs, type, thickness, period));
}

const ZelHostCommand kTPMSShell(
    {"tpms-shell",
     "TPMS shell surface in a box",
     {ZelHostTypeOption(), ZelHostBoxOption("20,20,20"), ZelHostPeriodOption(), ZelHostThicknessOption("0.4"),
      ZelHostOpt::Flag("wrap", "wrap the pattern around the box's vertical axis"), ZelHostRecordOption(),
      ZelHostMeshOption(),
      ZelHostOpt::Number("voxel", "H", "the grid step of the mesh (mm; default: from the operator's limits)")
          .Above(0)
          .Needs("mesh"),
      ZelHostForceOption().Needs("mesh")}},
    RunTPMSShell);
}  // namespace
