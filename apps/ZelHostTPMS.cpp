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
#include "ZelImplicitResolver.h"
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
  auto* surface = const_cast<ZelGeoImplicitSurface*>(ZelHostSurfaceOf(iResult, iVolume));
  if (!surface) return;
  // The sub-domain bodies of a two-domain wall are the surface's dependencies.
  ZelImplicitResolver resolver(nullptr, surface, nullptr);
  const auto root = SF::SFDagFromExpression::BuildFromExpression(surface->GetExpression().str(), &resolver);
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

// "--sub-domains A:B": a two-domain wall whose first sub-domain opens on the two faces
// of the box across axis A, the second on those across axis B (x, y or z, distinct).
bool SubDomainAxes(const std::string& iText, int& oFirst, int& oSecond) {
  auto axis = [](char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : -1; };
  if (iText.size() != 3 || iText[1] != ':') return false;
  oFirst = axis(iText[0]);
  oSecond = axis(iText[2]);
  return oFirst >= 0 && oSecond >= 0 && oFirst != oSecond;
}

// The faces of the volume that lie across the axis (flat along it).
ZelListPtrZelFace FacesAcross(const ZelVolume& iVolume, int iAxis) {
  ZelListPtrZelFace faces, across;
  iVolume.GetFaces(faces);
  for (ZelFace* f : faces) {
    const ZelMathBox b = f->GetBoundingBox();
    const double extent = iAxis == 0 ? b.High().x - b.Low().x : iAxis == 1 ? b.High().y - b.Low().y : b.High().z - b.Low().z;
    if (extent == 0.0) across.Append(f);
  }
  return across;
}

int RunTPMS(const ZelHostArgs& iArgs) {
  ZelHostTPMSBox in(iArgs);
  auto op = in.Make<ZelCreateTPMSTopOper>("tpms", ZelCreateCreateTPMSTopOper);
  if (!op) return 1;
  ZelListPtrZelFace open1, open2;
  if (iArgs.Has("sub-domains")) {
    int a = 0, b = 0;
    SubDomainAxes(iArgs.Get("sub-domains"), a, b);
    open1 = FacesAcross(*in.volume, a);
    open2 = FacesAcross(*in.volume, b);
    op->SetSubDomain1OpenFaces(open1);
    op->SetSubDomain2OpenFaces(open2);
  }
  if (ZelHostRecordOperator("tpms", iArgs, *op, in.factory) != 0) return 1;
  const auto start = std::chrono::steady_clock::now();
  const int code = ZelHostRunAndPrint("tpms", *op);
  if (code != 0 || !op->GetResult()) return code;
  std::cout << "tpms: operator run (" << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            << " s)" << std::endl;
  PrintValues(*op->GetResult(), in.volume, in.box);
  if (!iArgs.Has("mesh")) return code;
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(*op->GetResult(), in.volume);
  if (!surface) {
    std::cerr << "tpms: the result holds no implicit surface of the volume" << std::endl;
    return 1;
  }
  return ZelHostMeshVolume("tpms", in.factory, *in.body, *in.volume, *surface,
                           ZelHostMeshRequestOf(iArgs, in.type, in.thickness, in.period));
}

const ZelHostCommand kTPMS(
    {"tpms",
     "TPMS infill of a box; with --mesh, meshed closed, measured and written",
     {ZelHostTypeOption(), ZelHostBoxOption("20,20,20"), ZelHostPeriodOption(), ZelHostThicknessOption(),
      ZelHostRecordOption(), ZelHostMeshOption(),
      ZelHostOpt::Text("sub-domains", "A:B",
                       "a two-domain wall: the first sub-domain opens on the box faces across axis A, the second "
                       "across B (x, y, z)")
          .Check([](const std::string& iText) {
            int a = 0, b = 0;
            return SubDomainAxes(iText, a, b) ? std::string()
                                              : "--sub-domains takes two distinct axes A:B of x, y, z, not \"" +
                                                    iText + "\"";
          }),
      ZelHostOpt::Number("voxel", "H", "the grid step of the mesh (mm; default: from the operator's limits)")
          .Above(0)
          .Needs("mesh"),
      ZelHostForceOption().Needs("mesh")}},
    RunTPMS);
}  // namespace
