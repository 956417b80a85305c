// "adaptive-tpms": a periodic-surface infill of a box whose wall thickness and period may
// grow linearly along one axis ("--thickness 0.3:1.2 --along x"). Prints the operator's
// expression line, the result, and the wall's field at a few points along the axis.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ZelCells.h"
#include "ZelCreateAdaptiveTPMSTopOper.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitResolver.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

namespace {

// "V" (uniform) or "A:B" (from A at the start of the axis to B at its end).
bool ParseRange(const std::string& iText, double& oStart, double& oEnd, bool& oVarying) {
  auto number = [](const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) && v > 0;
  };
  const size_t colon = iText.find(':');
  oVarying = colon != std::string::npos;
  if (!oVarying) return number(iText, oStart) && ((oEnd = oStart), true);
  return number(iText.substr(0, colon), oStart) && number(iText.substr(colon + 1), oEnd);
}

// The --period and --thickness check: "V" or "A:B", positive numbers.
std::function<std::string(const std::string&)> RangeCheck(const std::string& iOption) {
  return [iOption](const std::string& iText) {
    double a = 0, b = 0;
    bool varying = false;
    return ParseRange(iText, a, b, varying)
               ? std::string()
               : "--" + iOption + " takes V or A:B with positive numbers, not \"" + iText + "\"";
  };
}

// The operator holds a varying wall to the thickness limits of the volume and type: the
// wall asked at each end of the ramp, and the wall it gets.
void PrintThicknessClamp(ZelBody& iBody, ZelVolume& iVolume, ZelTPMSType iType, double iStart, double iEnd) {
  ZelCreateTPMSLimits limits(iBody, SF::SFSWContext());
  limits.SetVolume(&iVolume);
  limits.SetTPMSType(iType);
  double tMin = 0.0, tMax = 0.0;
  if (limits.GetThicknessLimits(tMin, tMax) < 0) return;
  auto clamped = [&](double t) { return std::min(std::max(t, tMin), tMax); };
  std::cout << "adaptive-tpms: thickness limits [" << tMin << ", " << tMax << "]: wall " << iStart << " -> "
            << clamped(iStart) << " at the start, " << iEnd << " -> " << clamped(iEnd) << " at the end"
            << (clamped(iStart) != iStart || clamped(iEnd) != iEnd ? " (clamped)" : "") << std::endl;
}

int RunAdaptiveTPMS(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  ZelHostParseTPMSType(iArgs.Get("type"), type);
  const std::vector<double> box = iArgs.Numbers("box");
  double p0 = 0, p1 = 0, t0 = 0, t1 = 0;
  bool pVarying = false, tVarying = false;
  ParseRange(iArgs.Get("period"), p0, p1, pVarying);
  ParseRange(iArgs.Get("thickness"), t0, t1, tVarying);
  const std::string along = iArgs.Get("along");
  const int axis = along == "x" ? 0 : along == "y" ? 1 : 2;
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  ZelTopData topData;
  std::unique_ptr<ZelCreateAdaptiveTPMSTopOper> op(ZelCreateCreateAdaptiveTPMSTopOper(&factory, &topData, body));
  if (!op || volumes.Size() != 1) {
    std::cerr << "adaptive-tpms: the creator refused the body" << std::endl;
    return 1;
  }
  ZelMathVector direction(axis == 0, axis == 1, axis == 2), left(axis == 2, axis == 0, axis == 1),
      up(axis == 1, axis == 2, axis == 0);
  ZelMathPoint end(0, 0, 0);
  (axis == 0 ? end.x : axis == 1 ? end.y : end.z) = box[static_cast<size_t>(axis)];
  ZelListValZelMathPoint points;
  points.Append(ZelMathPoint(0, 0, 0));
  points.Append(end);

  op->SetVolume(volumes[1]);
  op->SetTPMSType(type);
  if (pVarying) {
    ZelRawColldouble lengths;
    lengths.Append(p0);
    lengths.Append(p1);
    op->SetPeriodicityMode(ZelAdaptiveVariableParameterModeVariable);
    op->SetPeriodicityReferenceDirection(direction);
    op->SetPeriodicityReferenceLeft(left);
    op->SetPeriodicityReferenceUp(up);
    op->SetPeriodicityInterpolationMode(SF::InterpolationLinear);
    op->SetPatternLengthByListOfPointsAndValues(points, lengths);
  } else {
    op->SetPeriodicityMode(ZelAdaptiveVariableParameterModeUniform);
    op->SetPatternLength(p0);
  }
  if (tVarying) {
    ZelRawColldouble values;
    values.Append(t0);
    values.Append(t1);
    op->SetThicknessMode(ZelAdaptiveVariableParameterModeVariable);
    op->SetThicknessReferenceDirection(direction);
    op->SetThicknessReferenceLeft(left);
    op->SetThicknessReferenceUp(up);
    op->SetThicknessInterpolationMode(SF::InterpolationLinear);
    op->SetThicknessByListOfPointsAndValues(points, values);
  } else {
    op->SetThicknessMode(ZelAdaptiveVariableParameterModeUniform);
    op->SetThickness(t0);
  }
  ZelHostSetLimitsContext(box, std::min(p0, p1));
  if (ZelHostRecordOperator("adaptive-tpms", iArgs, *op, factory) != 0) return 1;
  const int code = ZelHostRunAndPrint("adaptive-tpms", *op);
  if (code != 0 || !op->GetResult()) return code;
  PrintThicknessClamp(*body, *volumes[1], type, t0, tVarying ? t1 : t0);
  ZelGeoImplicitSurface* surface = const_cast<ZelGeoImplicitSurface*>(ZelHostSurfaceOf(*op->GetResult(), volumes[1]));
  if (!surface) return 1;
  ZelImplicitResolver resolver(nullptr, surface, nullptr);
  const auto root = SF::SFDagFromExpression::BuildFromExpression(surface->GetExpression().str(), &resolver);
  const auto field = root ? SF::SFEvaluator::Compile(root) : nullptr;
  if (!field) {
    std::cerr << "adaptive-tpms: the expression cannot be evaluated" << std::endl;
    return 1;
  }
  // On the gyroid's zero set the sheet's field is minus half the local wall.
  for (int k = 0; k <= 4; ++k) {
    ZelMathPoint p(0, 0, 0);
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = k * box[static_cast<size_t>(axis)] / 4;
    std::cout << "adaptive-tpms: field at (" << p.x << ", " << p.y << ", " << p.z << ") = " << field->Evaluate(p)
              << std::endl;
  }
  if (!iArgs.Has("mesh")) return 0;
  return ZelHostMeshVolume("adaptive-tpms", factory, *body, *volumes[1], *surface,
                           ZelHostMeshRequestOf(iArgs, type, std::min(t0, t1), std::min(p0, p1)));
}

const ZelHostCommand kAdaptiveTPMS(
    {"adaptive-tpms",
     "TPMS infill of a box whose period and wall may grow along one axis",
     {ZelHostTypeOption(), ZelHostBoxOption("20,10,10"),
      ZelHostOpt::Text("period", "L|A:B", "the pattern length (mm), or A at the axis start to B at its end", "5")
          .Check(RangeCheck("period")),
      ZelHostOpt::Text("thickness", "T|A:B", "the total wall thickness (mm), or A to B along the axis", "0.5")
          .Check(RangeCheck("thickness")),
      ZelHostOpt::Choice("along", {"x", "y", "z"}, "the axis along which the values vary", "x"),
      ZelHostRecordOption(), ZelHostMeshOption(),
      ZelHostOpt::Number("voxel", "H", "the grid step of the mesh (mm; default: from the operator's limits)")
          .Above(0)
          .Needs("mesh"),
      ZelHostForceOption().Needs("mesh")}},
    RunAdaptiveTPMS);
}  // namespace
