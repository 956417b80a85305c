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

// Compiles the expression of the volume's surface once and evaluates it at four points. When the
// volume has no implicit surface it returns without printing; RunTPMSShell reports that case
// itself, and only when a mesh is wanted.
void PrintValues(const ZelBody& iResult, const ZelVolume* iVolume, const std::vector<double>& iBox) {
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(iResult, iVolume);
  if (!surface) return;
  // With a null resolver the expression has to stand on its own. A null root skips the compile, so
  // both kinds of failure end in the one message below.
  const auto root = SF::SFDagFromExpression::BuildFromExpression(surface->GetExpression().str(), nullptr);
  const auto field = root ? SF::SFEvaluator::Compile(root) : nullptr;
  if (!field) {
    std::cerr << "tpms-shell: the expression cannot be evaluated without its resources" << std::endl;
    return;
  }
  // The fractions scale with the box: for the default 20,20,20 they give (0, 0, 0), (1.25, 0, 0),
  // (2, 4, 6) and (10, 5, 2.5).
  const double fractions[][3] = {{0, 0, 0}, {0.0625, 0, 0}, {0.1, 0.2, 0.3}, {0.5, 0.25, 0.125}};
  for (const auto& f : fractions) {
    const ZelMathPoint p(f[0] * iBox[0], f[1] * iBox[1], f[2] * iBox[2]);
    std::cout << "tpms-shell: field at (" << p.x << ", " << p.y << ", " << p.z << ") = " << field->Evaluate(p)
              << std::endl;
  }
}

// Sets up the operator, records it if asked, runs it, prints the field and meshes last. Each step
// needs the one before, so the first failure ends the command with a non-zero code.
int RunTPMSShell(const ZelHostArgs& iArgs) {
  ZelHostTPMSBox in(iArgs);
  auto op = in.Make<ZelCreateTPMSShellSurfaceTopOper>("tpms-shell", ZelCreateCreateTPMSShellSurfaceTopOper);
  if (!op) return 1;
  if (iArgs.Has("wrap")) {
    op->SetCylindricalTransformation(1);
    // The axis stands on the centre of the box's base, (10, 10, 0) for a 20,20,20 box, and points
    // along z.
    op->SetCylindricalTransformationAxisOrigin(ZelMathPoint(0.5 * in.box[0], 0.5 * in.box[1], 0.0));
    op->SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
  }
  // Recording comes after the wrap settings, so that the operator already holds them, and before
  // the run.
  if (ZelHostRecordOperator("tpms-shell", iArgs, *op, in.factory) != 0) return 1;
  const int code = ZelHostRunAndPrint("tpms-shell", *op);
  // A run that reports 0 but leaves no result body still counts as a failure and becomes 1.
  if (code != 0 || !op->GetResult()) return code ? code : 1;
  PrintValues(*op->GetResult(), in.volume, in.box);
  if (!iArgs.Has("mesh")) return 0;
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(*op->GetResult(), in.volume);
  if (!surface) {
    std::cerr << "tpms-shell: the result holds no implicit surface of the volume" << std::endl;
    return 1;
  }
  return ZelHostMeshVolume("tpms-shell", in.factory, *in.body, *in.volume, *surface,
                           ZelHostMeshRequestOf(iArgs, in.type, in.thickness, in.period));
}

// Constructing this object enters the command in the host's table during static initialization,
// before main parses the words; nothing needs to refer to it by name.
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
