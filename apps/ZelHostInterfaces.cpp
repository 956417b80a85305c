// "interfaces": the library as a host's object model reaches it. Walks the library's
// registration table and calls its entries, gets the interface builder from the
// dictionary through the registered creation function, then for each interfaced
// operator: creates it through the builder on an input it accepts, sets its parameters
// and runs it through its interface, compares the result with that of the same operator
// made by its exported creator on the same input, releases the interface and checks that
// the operator is gone. Exit 0 only when every interface ran and matched.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>
#include "LatticeNBModel.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelBuildExplicitShellSurfaceTopOper.h"
#include "ZelBuildSingularityBoundingMeshTopOper.h"
#include "ZelCells.h"
#include "ZelCloneImplicitBodyTopOper.h"
#include "ZelCreateAdaptiveLatticeNBTopOper.h"
#include "ZelCreateAdaptiveTPMSTopOper.h"
#include "ZelCreateConformalGCLatticeTopOper.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOper.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOper.h"
#include "ZelCreateConformalGCWiresLatticeTopOper.h"
#include "ZelCreateConformalLatticeTopOper.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelCreateLatticeNBTopOper.h"
#include "ZelCreateTPMSShellSurfaceTopOper.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelError.h"
#include "ZelExtract2DSkeletonTopOper.h"
#include "ZelFillDictionary.h"
#include "ZelGCShape.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelIPQxBuildExplicitPolyBodyTopOper.h"
#include "ZelIPQxBuildExplicitShellSurfaceTopOper.h"
#include "ZelIPQxBuildSingularityBoundingMeshTopOper.h"
#include "ZelIPQxCloneImplicitBodyTopOper.h"
#include "ZelIPQxCreateAdaptiveLatticeNBTopOper.h"
#include "ZelIPQxCreateAdaptiveTPMSTopOper.h"
#include "ZelIPQxCreateConformalGCLatticeTopOper.h"
#include "ZelIPQxCreateConformalGCMultiFaceLatticeTopOper.h"
#include "ZelIPQxCreateConformalGCRadialWiresLatticeTopOper.h"
#include "ZelIPQxCreateConformalGCWiresLatticeTopOper.h"
#include "ZelIPQxCreateConformalLatticeTopOper.h"
#include "ZelIPQxCreateImplicitBodyTopOper.h"
#include "ZelIPQxCreateLatticeNBTopOper.h"
#include "ZelIPQxCreateTPMSTopOper.h"
#include "ZelIPQxExtract2DSkeletonTopOper.h"
#include "ZelIPQxQxScalarFieldsOperatorsItfBldr.h"
#include "ZelIPQxSmartDuplicateImplicitBodyTopOper.h"
#include "ZelIPQxSmartImplicitBodyFusionTopOper.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResource.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathPlane.h"
#include "ZelNoxMemoryPool.h"
#include "ZelObjectModelModules.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelQxBarGraph.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelSmartDuplicateImplicitBodyTopOper.h"
#include "ZelSmartImplicitBodyFusionTopOper.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace {

constexpr const char* kCommand = "interfaces";
constexpr int kInterfaceCount = 17;

using Builder = ZelIPQxQxScalarFieldsOperatorsItfBldr;

// A sphere of radius 2 in the 5 mm box.
const char* const kSphere = "- + + q - X f2.5 q - Y f2.5 q - Z f2.5 f4 ";

// The input of one run, made the same way for the interface and for the creator.
struct Scene {
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  ZelListPtrZelBody bodies;
  ZelFace* support = nullptr;
  ZelFace* guide = nullptr;
  ZelEdge* edges[4] = {nullptr, nullptr, nullptr, nullptr};
  ZelListPtrZelFace supports, guides;
  ZelListPtrZelEdge edgeLists[4];
  std::vector<ZelListPtrZelWire> sections;
  ZelRawCollPV collection;
  std::vector<std::unique_ptr<ZelTopOperator>> steps;  // operators that made the input
};

ZelVolume* FirstVolume(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Size() > 0 ? volumes[1] : nullptr;
}

bool MakeBox(Scene& ioScene, double iSide = 5.0) {
  ioScene.body = ZelTopTools::CreateBoxBody(ioScene.factory, ZelMathBox(0, iSide, 0, iSide, 0, iSide));
  ioScene.volume = ioScene.body ? FirstVolume(*ioScene.body) : nullptr;
  return ioScene.volume != nullptr;
}

// The body made from iBody when its volume iVolume (1-based) carries iText (the
// create-implicit-body operator's result).
ZelBody* WithField(Scene& ioScene, ZelBody* iBody, int iVolume, const char* iText) {
  ZelListPtrZelVolume volumes;
  if (iBody) iBody->GetVolumes(volumes);
  if (iVolume > volumes.Size()) return nullptr;
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&ioScene.factory, &topData, iBody));
  if (!op) return nullptr;
  op->SetVolume(volumes[iVolume]);
  op->SetExpression(iText);
  ZelBody* result = nullptr;
  try {
    result = op->Run() == 0 ? op->GetResult() : nullptr;
  } catch (ZelError* error) {
    error->Flush();
  }
  ioScene.steps.push_back(std::move(op));
  return result;
}

bool MakeImplicitWith(Scene& ioScene, const char* iText) {
  ioScene.body = WithField(ioScene, ZelTopTools::CreateBoxBody(ioScene.factory, ZelMathBox(0, 5, 0, 5, 0, 5)), 1, iText);
  ioScene.volume = ioScene.body ? FirstVolume(*ioScene.body) : nullptr;
  return ioScene.volume != nullptr;
}

bool MakeImplicit(Scene& ioScene) { return MakeImplicitWith(ioScene, kSphere); }

// A gyroid level set of period 5 mm wrapped about the box's vertical axis, singular
// along that axis.
bool MakeGyroidLevelSet(Scene& ioScene) {
  const std::string f = std::string("f").append(std::to_string(2.0 * 3.14159265358979323846 / 5.0)).append(" ");
  const std::string text = "W 2.5 2.5 0 0 0 1 1 + + * c * " + f + "Y s * " + f + "X * c * " + f + "Z s * " + f +
                           "Y * c * " + f + "X s * " + f + "Z ";
  return MakeImplicitWith(ioScene, text.c_str());
}

// Two boxes side by side in one body, each volume with its own field in its own body.
bool MakeTwoImplicit(Scene& ioScene) {
  ZelBody* bare = ZelTopTools::CreateBoxesBody(ioScene.factory, {ZelMathBox(0, 5, 0, 5, 0, 5), ZelMathBox(5, 10, 0, 5, 0, 5)});
  ZelBody* a = WithField(ioScene, bare, 1, kSphere);
  ZelBody* b = WithField(ioScene, bare, 2, "X ");
  if (!a || !b) return false;
  ioScene.bodies.Append(a);
  ioScene.bodies.Append(b);
  ioScene.body = a;
  return true;
}

bool MakeTPMSShell(Scene& ioScene) {
  if (!MakeBox(ioScene)) return false;
  ZelTopData topData;
  std::unique_ptr<ZelCreateTPMSShellSurfaceTopOper> op(
      ZelCreateCreateTPMSShellSurfaceTopOper(&ioScene.factory, &topData, ioScene.body));
  if (!op) return false;
  op->SetVolume(ioScene.volume);
  op->SetTPMSType(ZelTPMSTypeGyroid);
  op->SetPatternLength(5.0);
  op->SetThickness(0.5);
  ZelBody* result = nullptr;
  try {
    result = op->Run() == 0 ? op->GetResult() : nullptr;
  } catch (ZelError* error) {
    error->Flush();
  }
  ioScene.steps.push_back(std::move(op));
  ioScene.body = result;
  return result != nullptr;
}

// An exact 10 mm box with its bottom as support and its top as guide, each split into
// iStrips faces along x.
bool MakeGCBox(Scene& ioScene, int iStrips) {
  ZelGCShape shape;
  shape.bottomStrips = shape.topStrips = iStrips;
  ioScene.body = shape.Make(ioScene.factory);
  ioScene.volume = ioScene.body ? FirstVolume(*ioScene.body) : nullptr;
  if (!ioScene.volume) return false;
  for (ZelFace* f : ZelGCShape::FacesAtZ(*ioScene.body, 0)) {
    ioScene.supports.Append(f);
    ioScene.edgeLists[0].Append(ZelGCShape::EdgeAtY(*f, false));
    ioScene.edgeLists[1].Append(ZelGCShape::EdgeAtY(*f, true));
  }
  for (ZelFace* f : ZelGCShape::FacesAtZ(*ioScene.body, 10)) {
    ioScene.guides.Append(f);
    ioScene.edgeLists[2].Append(ZelGCShape::EdgeAtY(*f, false));
    ioScene.edgeLists[3].Append(ZelGCShape::EdgeAtY(*f, true));
  }
  if (ioScene.supports.Size() != iStrips || ioScene.guides.Size() != iStrips) return false;
  ioScene.support = ioScene.supports[1];
  ioScene.guide = ioScene.guides[1];
  for (int k = 0; k < 4; ++k) ioScene.edges[k] = ioScene.edgeLists[k][1];
  return true;
}

ZelWire* Wire(ZelGeoFactory& ioFactory, const ZelMathPoint& iFrom, const ZelMathPoint& iTo) {
  ZelBody* body = ZelTopTools::CreateWireBody(ioFactory, {{iFrom, iTo}});
  return body ? static_cast<ZelWire*>(body->GetDomain(0)) : nullptr;
}

// The four sides of a rectangle, one wire each, in order round it.
ZelListPtrZelWire Rectangle(ZelGeoFactory& ioFactory, const ZelMathPoint iCorners[4]) {
  ZelListPtrZelWire wires;
  for (int k = 0; k < 4; ++k) wires.Append(Wire(ioFactory, iCorners[k], iCorners[(k + 1) % 4]));
  return wires;
}

// A 10 mm box with three square sections at z = 0, 5, 10.
bool MakeSections(Scene& ioScene) {
  if (!MakeBox(ioScene, 10.0)) return false;
  for (double z : {0.0, 5.0, 10.0}) {
    const ZelMathPoint c[4] = {{0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z}};
    ioScene.sections.push_back(Rectangle(ioScene.factory, c));
  }
  for (auto& s : ioScene.sections) ioScene.collection.Append(&s);
  return true;
}

// The section [9,11] x [-1,1] of the half-plane y = 0, to be turned about Z.
bool MakeRadialSection(Scene& ioScene) {
  ioScene.body = ZelTopTools::CreateBoxBody(ioScene.factory, ZelMathBox(ZelMathPoint(0, 0, -2), ZelMathPoint(12, 12, 2)));
  ioScene.volume = ioScene.body ? FirstVolume(*ioScene.body) : nullptr;
  const ZelMathPoint c[4] = {{9, 0, -1}, {11, 0, -1}, {11, 0, 1}, {9, 0, 1}};
  ioScene.sections.push_back(Rectangle(ioScene.factory, c));
  return ioScene.volume != nullptr;
}

bool MakeFace(Scene& ioScene) {
  const ZelMathPlane plane(ZelMathPoint(0, 0, 0), ZelMathVector(1, 0, 0), ZelMathVector(0, 1, 0));
  ZelPlanarFaceLoop loop;
  loop.points = {{-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}};
  ioScene.body = ZelTopTools::CreatePlanarFaceBody(ioScene.factory, plane, loop, {});
  return ioScene.body != nullptr;
}

// A cubic lattice of 3 x 3 x 3 nodes in the 10 mm box.
LatticeNBModel CubicLattice() {
  LatticeNBModel m;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) m.AddNode(1 + 4 * i, 1 + 4 * j, 1 + 4 * k, 0.5);
  for (uint32_t n = 0; n < 27; ++n) {
    if (n % 3 < 2) m.AddBeam(n, n + 1, 0.5, 0.5);
    if (n / 3 % 3 < 2) m.AddBeam(n, n + 3, 0.5, 0.5);
    if (n / 9 < 2) m.AddBeam(n, n + 9, 0.5, 0.5);
  }
  return m;
}

// The unit cubic cell.
LatticeNBModel CubicCell() {
  LatticeNBModel m;
  for (int i = 0; i < 8; ++i) m.AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.1);
  for (uint32_t a = 0; a < 8; ++a)
    for (uint32_t bit : {1u, 2u, 4u})
      if (!(a & bit)) m.AddBeam(a, a | bit, 0.1, 0.1);
  return m;
}

// A model as each side takes it: a raw model handed over to an interface, an owner for
// the operator.
template <class T>
auto Model(const LatticeNBModel& iModel) {
  if constexpr (std::is_base_of_v<ZelNoxVirtualItf, T>)
    return new LatticeNBModel(iModel);
  else
    return std::make_shared<LatticeNBModel>(iModel);
}

// What the four generalized-cylinder lattices share: volume, bar and pattern cell.
template <class T>
void SetGCHead(T& ioOperator, Scene& iScene, double iBarLength, double iBarRadius) {
  ioOperator.SetVolume(iScene.volume);
  ioOperator.SetBarLength(iBarLength);
  ioOperator.SetBarRadius(iBarRadius);
  ioOperator.SetLatticePatternNBModel(Model<T>(CubicCell()));
}

std::shared_ptr<LatticeNBModel> LatticeOf(const ZelGeoImplicitSurface& iSurface) {
  ZelImplicitResource* resource = nullptr;
  if (iSurface.GetImplicitResource(ZelUnicodeString("#BG.1"), resource) != S_OK) return nullptr;
  const auto* barGraph = dynamic_cast<const ZelQxBarGraph*>(resource);
  return barGraph ? barGraph->GetLatticeNBModel() : nullptr;
}

// What the comparison looks at: the cells by dimension; each implicit group's text and
// lattice counts; the faces' mesh (triangles, area, volume) and the edges' length.
std::string Signature(ZelBody& iBody) {
  std::ostringstream s;
  s.precision(9);
  for (int dim = 0; dim <= 3; ++dim) {
    ZelListPtrZelCell cells;
    iBody.GetCells(cells, dim);
    s << "d" << dim << "=" << cells.Size() << " ";
  }
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  const int groups = data ? data->GetVolumeGroupsCount() : 0;
  for (int g = 0; g < groups; ++g) {
    const ZelGeoImplicitSurface* surface = data->GetVolumeGroupByIndex(g)->GetImplicitSurface();
    if (!surface) continue;
    s << "[" << surface->GetExpression().str() << "]";
    if (auto lattice = LatticeOf(*surface)) s << " lattice " << lattice->NumNodes() << "/" << lattice->NumBeams();
  }
  ZelListPtrZelCell faces, edges;
  iBody.GetCells(faces, 2);
  iBody.GetCells(edges, 1);
  if (groups == 0 && faces.Size() > 0)
    if (const auto mesh = ZelHostExplicitMesh(kCommand, iBody)) {
      ZelPolyMeshMassProperties mass;
      ZelPolyMeshMeasures::Compute(*mesh, mass);
      s << " triangles " << mesh->GetTriangleCount() << " area " << mass.area << " volume " << mass.volume;
    }
  double length = 0;
  for (int k = 1; k <= edges.Size(); ++k) {
    const auto* e = dynamic_cast<const ZelEdge*>(edges[k]);
    if (!e) continue;  // wires are cells of dimension 1 too
    length += e->GetStart()->GetPoint().DistanceTo(e->GetEnd()->GetPoint());
  }
  s << " length " << length;
  return s.str();
}

struct Outcome {
  bool available = false;
  int code = -1;
  bool same = false;
  bool released = false;
};

template <class T>
ZelBody* RunAndGet(T& ioOperator, int& oCode) {
  try {
    oCode = ioOperator.Run();
  } catch (ZelError* error) {
    error->Flush();
    oCode = E_FAIL;
  }
  return oCode == 0 ? ioOperator.GetResult() : nullptr;
}

// One interfaced operator: the same scene, parameters and run through the builder's
// interface and through the exported creator.
struct Case {
  const char* name;
  const char* extension;  // the pool of the operator's extension
  std::function<Outcome(Builder&)> run;
};

template <class Itf, class Op, class Make, class ViaBuilder, class ViaCreator, class Set>
Case MakeCase(const char* iName, const char* iExtension, Make iMake, ViaBuilder iViaBuilder, ViaCreator iViaCreator,
              Set iSet) {
  return {iName, iExtension, [=](Builder& ioBuilder) {
            Outcome out;
            std::string viaInterface, viaCreator;
            const size_t before = ZelNoxPoolLiveBlocks(iExtension);
            {
              Scene scene;
              if (!iMake(scene)) return out;
              ZelTopData topData;
              Itf* itf = iViaBuilder(ioBuilder, scene, topData);
              if (!itf) return out;
              out.available = true;
              iSet(*itf, scene);
              if (ZelBody* result = RunAndGet(*itf, out.code)) viaInterface = Signature(*result);
              itf->Release();
              out.released = ZelNoxPoolLiveBlocks(iExtension) == before;
            }
            {
              Scene scene;
              if (!iMake(scene)) return out;
              ZelTopData topData;
              std::unique_ptr<Op> op(iViaCreator(scene, topData));
              if (!op) return out;
              iSet(*op, scene);
              int code = -1;
              if (ZelBody* result = RunAndGet(*op, code)) viaCreator = Signature(*result);
              out.same = out.code == 0 && code == 0 && viaInterface == viaCreator;
            }
            return out;
          }};
}

#define ZEL_VIA(Method, Creator)                                                                         \
  [](Builder& b, Scene& s, ZelTopData& t) { return b.Method(&s.factory, &t, s.body); },                  \
      [](Scene& s, ZelTopData& t) { return Creator(&s.factory, &t, s.body); }

std::vector<Case> Cases() {
  std::vector<Case> c;
  c.push_back(MakeCase<ZelIPQxBuildExplicitPolyBodyTopOper, ZelBuildExplicitPolyBodyTopOper>(
      "ZelIPQxBuildExplicitPolyBodyTopOper", "ZelBuildExplicitPolyBodyTopExt", MakeImplicit,
      ZEL_VIA(CreateBuildExplicitPolyBodyTopOper, ZelCreateBuildExplicitPolyBodyTopOper),
      [](auto& o, Scene&) { o.SetNbConnectedComponents(1); }));
  c.push_back(MakeCase<ZelIPQxCreateLatticeNBTopOper, ZelCreateLatticeNBTopOper>(
      "ZelIPQxCreateLatticeNBTopOper", "ZelCreateLatticeNBTopExt", [](Scene& s) { return MakeBox(s, 10.0); },
      ZEL_VIA(CreateCreateLatticeNBTopOper, ZelCreateCreateLatticeNBTopOper), [](auto& o, Scene& s) {
        o.SetVolume(s.volume);
        o.SetLatticeNBModel(Model<std::remove_reference_t<decltype(o)>>(CubicLattice()));
      }));
  c.push_back(MakeCase<ZelIPQxCreateAdaptiveLatticeNBTopOper, ZelCreateAdaptiveLatticeNBTopOper>(
      "ZelIPQxCreateAdaptiveLatticeNBTopOper", "ZelCreateAdaptiveLatticeNBTopExt", [](Scene& s) { return MakeBox(s, 10.0); },
      ZEL_VIA(CreateCreateAdaptiveLatticeNBTopOper, ZelCreateCreateAdaptiveLatticeNBTopOper), [](auto& o, Scene& s) {
        o.SetVolume(s.volume);
        o.SetLatticeNBModel(Model<std::remove_reference_t<decltype(o)>>(CubicLattice()));
        o.SetRadiusMode(ZelAdaptiveVariableParameterModeUniform);
        o.SetRadius(0.4);
      }));
  c.push_back(MakeCase<ZelIPQxCloneImplicitBodyTopOper, ZelCloneImplicitBodyTopOper>(
      "ZelIPQxCloneImplicitBodyTopOper", "ZelCloneImplicitBodyTopExt", MakeImplicit,
      ZEL_VIA(CreateCloneImplicitBodyTopOper, ZelCreateCloneImplicitBodyTopOper), [](auto&, Scene&) {}));
  c.push_back(MakeCase<ZelIPQxCreateConformalGCLatticeTopOper, ZelCreateConformalGCLatticeTopOper>(
      "ZelIPQxCreateConformalGCLatticeTopOper", "ZelCreateConformalGCLatticeTopExt", [](Scene& s) { return MakeGCBox(s, 1); },
      ZEL_VIA(CreateCreateConformalGCLatticeTopOper, ZelCreateCreateConformalGCLatticeTopOper), [](auto& o, Scene& s) {
        SetGCHead(o, s, 2.5, 0.2);
        o.SetSupportFace(s.support);
        o.SetSupportEdgeStart(s.edges[0]);
        o.SetSupportEdgeEnd(s.edges[1]);
        o.SetGuideFace(s.guide);
        o.SetGuideEdgeStart(s.edges[2]);
        o.SetGuideEdgeEnd(s.edges[3]);
      }));
  c.push_back(MakeCase<ZelIPQxCreateConformalLatticeTopOper, ZelCreateConformalLatticeTopOper>(
      "ZelIPQxCreateConformalLatticeTopOper", "ZelCreateConformalLatticeTopExt", [](Scene& s) { return MakeBox(s, 10.0); },
      ZEL_VIA(CreateCreateConformalLatticeTopOper, ZelCreateCreateConformalLatticeTopOper), [](auto& o, Scene& s) {
        o.SetVolume(s.volume);
        o.SetBarLength(2.5);
        o.SetBarRadius(0.2);
      }));
  c.push_back(MakeCase<ZelIPQxCreateImplicitBodyTopOper, ZelCreateImplicitBodyTopOper>(
      "ZelIPQxCreateImplicitBodyTopOper", "ZelCreateImplicitBodyTopExt", [](Scene& s) { return MakeBox(s); },
      ZEL_VIA(CreateCreateImplicitBodyTopOper, ZelCreateCreateImplicitBodyTopOper), [](auto& o, Scene& s) {
        o.SetVolume(s.volume);
        o.SetExpression(ZelUnicodeString(kSphere));
      }));
  c.push_back(MakeCase<ZelIPQxCreateTPMSTopOper, ZelCreateTPMSTopOper>(
      "ZelIPQxCreateTPMSTopOper", "ZelCreateTPMSTopExt", [](Scene& s) { return MakeBox(s); },
      ZEL_VIA(CreateCreateTPMSTopOper, ZelCreateCreateTPMSTopOper), [](auto& o, Scene& s) {
        o.SetVolume(s.volume);
        o.SetTPMSType(ZelTPMSTypeGyroid);
        o.SetPatternLength(5.0);
        o.SetThickness(0.5);
      }));
  c.push_back(MakeCase<ZelIPQxSmartDuplicateImplicitBodyTopOper, ZelSmartDuplicateImplicitBodyTopOper>(
      "ZelIPQxSmartDuplicateImplicitBodyTopOper", "ZelSmartDuplicateImplicitBodyTopExt", MakeImplicit,
      ZEL_VIA(CreateSmartDuplicateImplicitBodyTopOper, ZelCreateSmartDuplicateImplicitBodyTopOper),
      [](auto&, Scene&) {}));
  c.push_back(MakeCase<ZelIPQxBuildExplicitShellSurfaceTopOper, ZelBuildExplicitShellSurfaceTopOper>(
      "ZelIPQxBuildExplicitShellSurfaceTopOper", "ZelBuildExplicitShellSurfaceTopExt", MakeTPMSShell,
      ZEL_VIA(CreateBuildExplicitShellSurfaceTopOper, ZelCreateBuildExplicitShellSurfaceTopOper),
      [](auto&, Scene&) {}));
  c.push_back(MakeCase<ZelIPQxBuildSingularityBoundingMeshTopOper, ZelBuildSingularityBoundingMeshTopOper>(
      "ZelIPQxBuildSingularityBoundingMeshTopOper", "ZelBuildSingularityBoundingMeshTopExt", MakeGyroidLevelSet,
      ZEL_VIA(CreateBuildSingularityBoundingMeshTopOper, ZelCreateBuildSingularityBoundingMeshTopOper),
      [](auto&, Scene&) {}));
  c.push_back(MakeCase<ZelIPQxSmartImplicitBodyFusionTopOper, ZelSmartImplicitBodyFusionTopOper>(
      "ZelIPQxSmartImplicitBodyFusionTopOper", "ZelSmartImplicitBodyFusionTopExt", MakeTwoImplicit,
      [](Builder& b, Scene& s, ZelTopData& t) { return b.CreateSmartImplicitBodyFusionTopOper(&s.factory, &t, s.bodies); },
      [](Scene& s, ZelTopData& t) { return ZelCreateSmartImplicitBodyFusionTopOper(&s.factory, &t, s.bodies); },
      [](auto&, Scene&) {}));
  c.push_back(MakeCase<ZelIPQxCreateConformalGCWiresLatticeTopOper, ZelCreateConformalGCWiresLatticeTopOper>(
      "ZelIPQxCreateConformalGCWiresLatticeTopOper", "ZelCreateConformalGCWiresLatticeTopExt", MakeSections,
      ZEL_VIA(CreateCreateConformalGCWiresLatticeTopOper, ZelCreateCreateConformalGCWiresLatticeTopOper),
      [](auto& o, Scene& s) {
        SetGCHead(o, s, 2.5, 0.1);
        o.SetCrossSections(s.collection);
      }));
  c.push_back(MakeCase<ZelIPQxCreateConformalGCRadialWiresLatticeTopOper, ZelCreateConformalGCRadialWiresLatticeTopOper>(
      "ZelIPQxCreateConformalGCRadialWiresLatticeTopOper", "ZelCreateConformalGCRadialWiresLatticeTopExt",
      MakeRadialSection,
      ZEL_VIA(CreateCreateConformalGCRadialWiresLatticeTopOper, ZelCreateCreateConformalGCRadialWiresLatticeTopOper),
      [](auto& o, Scene& s) {
        SetGCHead(o, s, 1.0, 0.05);
        o.SetRefCrossSection(s.sections[0]);
        o.SetRotationOrigin(ZelMathPoint(0, 0, 0));
        o.SetRotationAxis(ZelMathVector(0, 0, 1));
        o.SetRotationStartAngle(0);
        o.SetRotationEndAngle(0.5 * 3.14159265358979323846);
      }));
  c.push_back(MakeCase<ZelIPQxCreateAdaptiveTPMSTopOper, ZelCreateAdaptiveTPMSTopOper>(
      "ZelIPQxCreateAdaptiveTPMSTopOper", "ZelCreateAdaptiveTPMSTopExt", [](Scene& s) { return MakeBox(s); },
      ZEL_VIA(CreateCreateAdaptiveTPMSTopOper, ZelCreateCreateAdaptiveTPMSTopOper), [](auto& o, Scene& s) {
        o.SetVolume(s.volume);
        o.SetTPMSType(ZelTPMSTypeGyroid);
        o.SetPeriodicityMode(ZelAdaptiveVariableParameterModeUniform);
        o.SetPatternLength(5.0);
        o.SetThicknessMode(ZelAdaptiveVariableParameterModeUniform);
        o.SetThickness(0.5);
      }));
  c.push_back(MakeCase<ZelIPQxExtract2DSkeletonTopOper, ZelExtract2DSkeletonTopOper>(
      "ZelIPQxExtract2DSkeletonTopOper", "ZelExtract2DSkeletonTopExt", MakeFace,
      ZEL_VIA(CreateExtract2DSkeletonTopOper, ZelCreateExtract2DSkeletonTopOper), [](auto& o, Scene&) {
        o.SetRegularizationThreshold(-1);
        o.SetDiscretizationStep(0.25);
        o.SetSimplifierAndSmootherModes(1);
        o.Set2DSkeletonBuilderMode(0);
      }));
  c.push_back(MakeCase<ZelIPQxCreateConformalGCMultiFaceLatticeTopOper, ZelCreateConformalGCMultiFaceLatticeTopOper>(
      "ZelIPQxCreateConformalGCMultiFaceLatticeTopOper", "ZelCreateConformalGCMultiFaceLatticeTopExt",
      [](Scene& s) { return MakeGCBox(s, 2); },
      ZEL_VIA(CreateCreateConformalGCMultiFaceLatticeTopOper, ZelCreateCreateConformalGCMultiFaceLatticeTopOper),
      [](auto& o, Scene& s) {
        SetGCHead(o, s, 2.5, 0.2);
        o.SetListOfSupportFace(s.supports);
        o.SetListOfSupportEdgeStart(s.edgeLists[0]);
        o.SetListOfSupportEdgeEnd(s.edgeLists[1]);
        o.SetListOfGuideFace(s.guides);
        o.SetListOfGuideEdgeStart(s.edgeLists[2]);
        o.SetListOfGuideEdgeEnd(s.edgeLists[3]);
      }));
  return c;
}

// Walks the table between its null markers and calls each entry; false when the table
// is not the one expected.
bool RunRegistration() {
  const ZelOMModule* module = ZelObjectModelModules::GetModule(ZelQxScalarFieldsOperatorsModule::GetLibraryName());
  if (!module) {
    std::cerr << kCommand << ": the library's module is not known to the object model" << std::endl;
    return false;
  }
  const ZelOMModuleInfo& info = module->GetInfo();
  if (!info.start || !info.end || *info.start || *info.end) {
    std::cerr << kCommand << ": the registration table has no null markers" << std::endl;
    return false;
  }
  int index = 0;
  for (const ZelOMRegistrationEntry* p = info.start + 1; p < info.end; ++p) {
    if (!*p) continue;
    const ZelOMModule* answer = (*p)();
    const ZelMetaClass* registered = ZelFillDictionary::GetLastRegisteredClass();
    std::cout << "registration entry " << ++index << ": " << (registered ? registered->GetClassName() : "(none)")
              << (answer == module ? "" : ", another module") << std::endl;
    if (answer != module) return false;
  }
  return index == 3;
}

int RunInterfaces(const ZelHostArgs& iArgs) {
  if (!RunRegistration()) return 1;
  void* made = nullptr;
  if (ZelFillDictionary::CreateObject("ZelIPQxQxScalarFieldsOperatorsItfBldrImpl", IID_ZelIPQxQxScalarFieldsOperatorsItfBldr,
                                      &made) != S_OK ||
      !made) {
    std::cerr << kCommand << ": the interface builder is not registered" << std::endl;
    return 1;
  }
  auto* builder = static_cast<Builder*>(static_cast<ZelBaseUnknown*>(made));
  const std::string only = iArgs.Has("only") ? iArgs.Get("only") : std::string();
  const std::vector<Case> cases = Cases();
  int ran = 0, same = 0, released = 0, selected = 0;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.name) continue;
    ++selected;
    const Outcome o = c.run(*builder);
    if (!o.available) {
      std::cout << "interface " << c.name << ": not available" << std::endl;
      continue;
    }
    ran += o.code == 0 ? 1 : 0;
    same += o.same ? 1 : 0;
    released += o.released ? 1 : 0;
    std::cout << "interface " << c.name << ": run " << o.code << ", result " << (o.same ? "same" : "differs") << ", "
              << (o.released ? "released" : "operator still alive") << std::endl;
  }
  builder->Release();
  const int total = only.empty() ? kInterfaceCount : selected;
  std::cout << "interfaces: " << ran << " of " << total << " ran, " << same << " results the same" << std::endl;
  return ran == total && same == total && released == total ? 0 : 1;
}

// "" when iName is one of the interfaces, else why not.
std::string CheckInterfaceName(const std::string& iName) {
  for (const Case& c : Cases())
    if (iName == c.name) return "";
  return "no interface named " + iName + " (the names are ZelIPQx<Op>TopOper, as the command prints them)";
}

const ZelHostCommand kInterfaces(
    {"interfaces",
     "runs every interfaced operator through the interface builder and compares it with the operator made by its "
     "creator",
     {ZelHostOpt::Text("only", "NAME", "only the interface NAME, for example ZelIPQxCreateTPMSTopOper")
          .Check(CheckInterfaceName)},
     {}},
    RunInterfaces);

}  // namespace
