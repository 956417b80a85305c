// "eval": resolves the resources of an expression text against a body and prints the
// field's values at points. The body is a unit cube made in place ("box") or the first
// body of a body record file (ZelBodyArchive in a record). The text refers to the body as
// "#BPH.<tag>" and to its cells as "#VOL.<tag>", "#SHELL.<tag>", "#FACE.<tag>",
// "#EDGE.<tag>" and "#WIRE.<tag>"; the implicit resources of the body's own surfaces
// keep their names.
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ZelBodyArchive.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResolver.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathStream.h"
#include "ZelTopTools.h"

namespace {

ZelBody* LoadBody(const std::string& iSource, ZelGeoFactory& ioFactory) {
  if (iSource == "box") return ZelTopTools::CreateBoxBody(ioFactory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelMathStream stream;
  if (stream.LoadFromFile(iSource) < 0) return nullptr;
  std::vector<ZelBody*> bodies;
  if (ZelBodyArchive::Read(stream, ioFactory, &bodies) < 0 || bodies.empty()) return nullptr;
  return bodies[0];
}

const char* KindTag(const ZelCell& iCell) {
  if (iCell.IsATypeOf(ZelVolumeType)) return "#VOL.";
  if (iCell.IsATypeOf(ZelShellType)) return "#SHELL.";
  if (iCell.IsATypeOf(ZelFaceType)) return "#FACE.";
  if (iCell.IsATypeOf(ZelEdgeType)) return "#EDGE.";
  if (iCell.IsATypeOf(ZelWireType)) return "#WIRE.";
  return nullptr;
}

// Records the body and its cells on the surface under their names, and the resources
// of the body's own surfaces; the names recorded.
std::vector<std::string> RecordNames(ZelBody& iBody, ZelGeoImplicitSurface& ioSurface) {
  std::vector<std::string> names;
  auto record = [&](const std::string& iName, ZelINoxObject* iObject) {
    if (ioSurface.AddDependency(ZelUnicodeString(iName), iObject) == S_OK) names.push_back(iName);
  };
  record("#BPH." + std::to_string(iBody.GetPersistentTag()), &iBody);
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, -1);
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  for (const ZelVolume* v : volumes)
    for (int s = 0; s < v->GetShellCount(); ++s)
      if (!cells.Locate(v->GetShell(s))) cells.Append(v->GetShell(s));
  for (ZelCell* c : cells)
    if (const char* tag = KindTag(*c)) record(tag + std::to_string(c->GetPersistentTag()), c);
  if (const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody)) {
    for (int g = 0; g < data->GetVolumeGroupsCount(); ++g) {
      const ZelGeoImplicitSurface* own = data->GetVolumeGroupByIndex(g)->GetImplicitSurface();
      for (int r = 0; own && r < own->GetResourceCount(); ++r)
        if (ioSurface.AddResource(own->GetResourceName(r), own->GetResource(r)) == S_OK)
          names.push_back(own->GetResourceName(r).str());
    }
  }
  return names;
}

int RunEval(const ZelHostArgs& iArgs) {
  std::vector<ZelMathPoint> points;
  const std::vector<double> at = iArgs.Numbers("at");
  for (size_t i = 0; i + 2 < at.size(); i += 3) points.emplace_back(at[i], at[i + 1], at[i + 2]);
  ZelGeoFactory factory;
  ZelBody* body = LoadBody(iArgs.positional[0], factory);
  if (!body) {
    std::cerr << "eval: " << iArgs.positional[0] << " holds no body" << std::endl;
    return 1;
  }
  ZelListPtrZelVolume volumes;
  body->GetVolumes(volumes);
  const std::string text = iArgs.positional[1];
  auto surface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      new ZelGeoImplicitSurface(factory, volumes.Size() ? volumes[1] : nullptr, ZelUnicodeString(text), 0.0));
  const std::vector<std::string> names = RecordNames(*body, *surface);
  std::cout << "eval: body #" << body->GetPersistentTag() << ", names";
  for (const std::string& n : names) std::cout << " " << n;
  std::cout << std::endl;

  auto resolver = std::make_shared<ZelImplicitResolver>(nullptr, surface.get(), nullptr);
  std::shared_ptr<SF::SFDagNode> root =
      SF::SFDagFromExpression::BuildFromExpression(text, resolver.get(), SF::ResolutionModeFull);
  std::shared_ptr<const SF::SFEvaluator> field = root ? SF::SFEvaluator::Compile(root) : nullptr;
  if (!field) {
    std::cerr << "eval: \"" << text.substr(0, 60) << (text.size() > 60 ? "..." : "")
              << "\" cannot be evaluated against this body" << std::endl;
    return 1;
  }
  std::cout << std::setprecision(12);
  for (const ZelMathPoint& p : points)
    std::cout << "eval: f(" << p.x << ", " << p.y << ", " << p.z << ") = " << field->Evaluate(p) << std::endl;
  return 0;
}

const ZelHostCommand kEval(
    {"eval",
     "values of an expression text resolved on a body, at points",
     {ZelHostOpt::Numbers("at", 0, "x,y,z[,x,y,z...]", "the points (mm)").Group(3).Required()},
     {{"box|BODYFILE", "\"box\" (a unit cube made in place) or a body record file"},
      {"TEXT", "the expression text; the body is \"#BPH.<tag>\", its cells \"#VOL.<tag>\", \"#FACE.<tag>\"..."}}},
    RunEval);
}  // namespace
