// "shell-surface" and "singularity-mesh": the explicit shell surface of the periodic
// surface of a box's volumes (the explicit-shell-surface operator), and the closed mesh
// around the singular region of their field (the singularity-bounding-mesh operator).
// The box [0,X]x[0,Y]x[0,Z] (or N such boxes in a row along x, sharing their faces)
// gets its field on every volume; the operator runs, its result is measured and its
// faces written as a mesh on request.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "ZelBody.h"
#include "ZelBuildExplicitShellSurfaceTopOper.h"
#include "ZelBuildSingularityBoundingMeshTopOper.h"
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelCreateTPMSShellSurfaceTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"
#include "ZelTPMSExpressionBuilder.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace {

// With X = 10 and three boxes the x ranges are 0 to 10, 10 to 20 and 20 to 30. The upper bound of
// one box and the lower bound of the next come from the same product, so they are equal to the
// last bit and the faces really coincide.
ZelBody* MakeBoxes(ZelGeoFactory& ioFactory, const std::vector<double>& iBox, int iCount) {
  std::vector<ZelMathBox> boxes;
  for (int k = 0; k < iCount; ++k) boxes.emplace_back(k * iBox[0], (k + 1) * iBox[0], 0, iBox[1], 0, iBox[2]);
  return ZelTopTools::CreateBoxesBody(ioFactory, boxes);
}

// iText on every volume of the body, one after another (create-implicit-body operator).
ZelBody* AttachToEveryVolume(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody* iBody, const std::string& iText) {
  // This list only gives the number of rounds; the volumes themselves are fetched anew in each
  // round.
  ZelListPtrZelVolume volumes;
  iBody->GetVolumes(volumes);
  ZelBody* current = iBody;
  for (int v = 1; v <= volumes.Size() && current; ++v) {
    // Each run yields a body that replaces current, so a volume taken from the earlier body must
    // not be given to the next operator. The index v carries over instead, which relies on the
    // result listing its volumes in the same order.
    ZelListPtrZelVolume now;
    current->GetVolumes(now);
    // Declared before op because op receives its address, so it has to be destroyed after it.
    ZelTopData topData;
    std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&ioFactory, &topData, current));
    if (!op) break;
    op->SetVolume(now[v]);
    op->SetExpression(iText.c_str());
    // Platform errors are thrown as pointers. The id is read before Flush, and the null result
    // then ends the loop.
    try {
      current = op->Run() == 0 ? op->GetResult() : nullptr;
    } catch (ZelError* error) {
      std::cerr << iCommand << ": the field could not be attached: " << error->GetId() << std::endl;
      error->Flush();
      current = nullptr;
    }
  }
  // A thrown error has printed its id already and gets this line as well; a non-zero code from Run
  // gets this line alone.
  if (!current) std::cerr << iCommand << ": the field could not be attached to the box" << std::endl;
  return current;
}

// The TPMS shell-surface operator's field on every volume.
ZelBody* TPMSShellOnEveryVolume(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody* iBody, ZelTPMSType iType,
                                double iPeriod, double iThickness) {
  // Same walk as in AttachToEveryVolume: one operator per volume, each starting from the body that
  // the previous one returned, with the volume found again by its index.
  ZelListPtrZelVolume volumes;
  iBody->GetVolumes(volumes);
  ZelBody* current = iBody;
  for (int v = 1; v <= volumes.Size() && current; ++v) {
    ZelListPtrZelVolume now;
    current->GetVolumes(now);
    ZelTopData topData;
    std::unique_ptr<ZelCreateTPMSShellSurfaceTopOper> op(
        ZelCreateCreateTPMSShellSurfaceTopOper(&ioFactory, &topData, current));
    if (!op) break;
    op->SetVolume(now[v]);
    op->SetTPMSType(iType);
    op->SetPatternLength(iPeriod);
    op->SetThickness(iThickness);
    // A non-zero code and a thrown error both end as null, so the caller has one test to make and
    // no partly treated body is used after a failed run.
    try {
      current = op->Run() == 0 ? op->GetResult() : nullptr;
    } catch (ZelError* error) {
      std::cerr << iCommand << ": the TPMS shell could not be made: " << error->GetId() << std::endl;
      error->Flush();
      current = nullptr;
    }
  }
  if (!current) std::cerr << iCommand << ": the TPMS shell could not be made" << std::endl;
  return current;
}

// The result's faces as one mesh.
nox::SharedPtr<ZelPolyMeshImpl> MeshOf(const ZelBody& iBody) {
  // Points are appended face by face and not welded, so a point on an edge between two faces
  // appears once for each. Area and volume sums are not affected, but the mesh does not show which
  // faces are neighbours.
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 2);
  for (ZelCell* c : cells) {
    // The type is tested before the static_cast, which checks nothing itself.
    if (!c->IsATypeOf(ZelFaceType)) continue;
    const auto* f = static_cast<const ZelFace*>(c);
    // Taken before the points are appended. If the first face has 100 points, triangle {0, 1, 2}
    // of the second becomes {100, 101, 102}.
    const int offset = static_cast<int>(points.size());
    points.insert(points.end(), f->GetPoints().begin(), f->GetPoints().end());
    for (const auto& t : f->GetTriangles()) triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  }
  // Adopt takes over the reference that New returns, so the mesh is freed with the last shared
  // pointer.
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(std::move(points), std::move(triangles));
  return mesh;
}

// Counts the body's edge cells. It does not look at how many faces meet at an edge, so the number
// means boundary edges only for a result whose edges all lie on its border.
int CountBoundaryEdges(const ZelBody& iBody) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 1);
  int n = 0;
  for (ZelCell* c : cells)
    if (c->IsATypeOf(ZelEdgeType)) ++n;
  return n;
}

// Runs the operator; a thrown platform error is printed with its id. The code, or 1.
template <class Op>
int Run(const char* iCommand, Op& ioOp) {
  // The bar lives in this function's frame, so the operator may hold its address only until the
  // function returns.
  ZelHostProgress progress(iCommand);
  ioOp.GetImplicitExtension()->SetProgressBar(&progress.Bar());
  int code = 1;
  try {
    code = ioOp.Run();
  } catch (ZelError* error) {
    std::cout << iCommand << ": the operator threw " << error->GetId() << std::endl;
    error->Flush();
    code = 1;
  }
  // Reached after a normal run and after a caught platform error alike. Without it the operator,
  // which outlives this call, would keep a pointer to a destroyed bar.
  ioOp.GetImplicitExtension()->SetProgressBar(nullptr);
  return code;
}

// Makes the boxes, puts a field on every volume, sets up and records the operator, runs it, then
// reports. Each step needs the result of the one before, and a failure returns 1 at once.
int RunShellSurface(const ZelHostArgs& iArgs) {
  static constexpr const char* kCommand = "shell-surface";
  ZelGeoFactory factory;
  ZelBody* body = MakeBoxes(factory, iArgs.Numbers("box"), static_cast<int>(iArgs.Integer("boxes")));
  if (!body) {
    std::cerr << kCommand << ": the box could not be made" << std::endl;
    return 1;
  }
  // Must come before the field is attached, since the operators that follow take this body as
  // their input.
  if (iArgs.Has("exact")) ZelPQxTopTools::SetExactTopology(*body, true);
  if (iArgs.Has("type")) {
    ZelTPMSType type = ZelTPMSTypeGyroid;
    ZelHostParseTPMSType(iArgs.Get("type"), type);
    body = TPMSShellOnEveryVolume(kCommand, factory, body, type, iArgs.Number("period"), iArgs.Number("thickness"));
  } else {
    // --default and no option at all give the empty text: the builder's gyroid.
    body = AttachToEveryVolume(kCommand, factory, body, iArgs.Has("expr") ? iArgs.Get("expr") : std::string());
  }
  if (!body) return 1;

  // The journal is handed over by address and read after the run, so it is declared before topData
  // and op and outlives both.
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData topData(nullptr, &journal);
  std::unique_ptr<ZelBuildExplicitShellSurfaceTopOper> op(ZelCreateBuildExplicitShellSurfaceTopOper(&factory, &topData, body));
  if (!op) {
    std::cerr << kCommand << ": the operator refused the body" << std::endl;
    return 1;
  }
  // A setter is called only for an option that was given; otherwise the operator keeps its own
  // default.
  if (iArgs.Has("accuracy"))
    op->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(iArgs.Integer("accuracy")));
  if (iArgs.Has("decimate")) op->SetDecimationTolerance(iArgs.Number("decimate"));
  if (iArgs.Has("components")) op->SetNbConnectedComponents(static_cast<int>(iArgs.Integer("components")));
  if (iArgs.Has("genus")) op->EnableGenusComputation(true);
  // Comes after the last setter and before the run, so the record describes exactly what is about
  // to run and is there even if the run fails.
  if (ZelHostRecordOperator(kCommand, iArgs, *op, factory) != 0) return 1;
  // Compared with the count after the run, this shows how many bodies the run leaves in the
  // factory, also when it fails.
  const int before = factory.GetBodyCount();
  // The builder's stages, numbered by volume: a new volume starts with the first stage
  // that follows a step of another timer.
  std::vector<std::string> stages;
  int code = 0;
  lattice::helpers::DebugChrono chrono("shell-surface", "operator");
  {
    // The callback holds references to these two variables, so they share the block with the
    // listener and are declared before it. The block ends right after the run, and later timer
    // steps no longer reach the callback.
    int volume = 0;
    bool inBuilder = false;
    lattice::helpers::DebugChrono::Listen listen(
        [&](const std::string& iLabel, const std::string& iStep, double iSeconds) {
          const bool builder = iLabel == "ZelBuildTPMSShellSurfaceFromImplicitExpression::Run";
          // For the labels builder, builder, other, builder the stages get volumes 1, 1, none and
          // 2. Two volumes whose builder steps followed each other directly would be counted as
          // one.
          if (builder && !inBuilder) ++volume;
          inBuilder = builder;
          if (builder)
            stages.push_back("volume " + std::to_string(volume) + " " + iStep + " " + std::to_string(iSeconds) + " s");
        });
    code = Run(kCommand, *op);
  }
  chrono.StackAndReset("report");
  const int after = factory.GetBodyCount();
  // The result is asked for only after code 0. The voxel size, level and body counts are printed
  // before the null test, so a failed run reports them too.
  ZelBody* result = code == 0 ? op->GetResult() : nullptr;
  std::cout << kCommand << ": voxel " << op->GetDiscretizationStep() << " level "
            << static_cast<int>(op->GetDiscretizationAccuracyStatus()) << std::endl;
  std::cout << kCommand << ": bodies in factory before " << before << " after " << after << std::endl;
  if (!result) {
    std::cerr << kCommand << ": status " << code << ", no result" << std::endl;
    return 1;
  }
  const auto mesh = MeshOf(*result);
  double area = 0.0;
  for (const auto& t : mesh->GetTriangles()) {
    const ZelMathPoint& a = mesh->GetPoints()[static_cast<size_t>(t[0])];
    // Half the length of the cross product of two sides: the corners (0,0,0), (3,0,0), (0,4,0)
    // give 12 / 2 = 6. The corner order does not matter, because only the length is used.
    area += 0.5 * (mesh->GetPoints()[static_cast<size_t>(t[1])] - a).Cross(mesh->GetPoints()[static_cast<size_t>(t[2])] - a).Norm();
  }
  std::cout << kCommand << ": " << mesh->GetTriangleCount() << " triangles, " << CountBoundaryEdges(*result)
            << " boundary edges, area " << area << std::endl;
  if (iArgs.Has("genus")) std::cout << kCommand << ": genus " << op->GetIsoSurfaceGenus() << std::endl;
  int faces = 0, edges = 0;
  journal.Tass();
  journal.ResetIteration();
  while (ZelNoxJournalItem* item = journal.Next()) {
    // Only creations are counted. An item whose output is not a cell gives null in the
    // dynamic_cast and is passed over, so the two sums may be less than the number of items.
    if (item->GetItemType() != ZelNoxJournalItem::kCreation) continue;
    if (auto* cell = dynamic_cast<ZelCell*>(item->GetOutput())) {
      faces += cell->IsATypeOf(ZelFaceType) ? 1 : 0;
      edges += cell->IsATypeOf(ZelEdgeType) ? 1 : 0;
    }
  }
  std::cout << kCommand << ": journal " << faces << " faces " << edges << " edges reported" << std::endl;
  for (const std::string& stage : stages) std::cout << kCommand << ": time " << stage << std::endl;
  for (const auto& [step, seconds] : chrono.GetSteps())
    std::cout << kCommand << ": time " << step << " " << seconds << " s" << std::endl;
  // The mesh is written last, so the report is complete even if the file fails, and the writer's
  // code becomes the exit code.
  if (iArgs.Has("mesh")) return ZelHostWriteMesh(kCommand, iArgs.Output("mesh"), *mesh);
  return 0;
}

// Follows the same course as RunShellSurface, but the field comes from a text in both cases: a
// type is first turned into its level-set expression here.
int RunSingularityMesh(const ZelHostArgs& iArgs) {
  static constexpr const char* kCommand = "singularity-mesh";
  std::string text = iArgs.Get("expr");
  if (iArgs.Has("type")) {
    ZelTPMSType type = ZelTPMSTypeGyroid;
    ZelHostParseTPMSType(iArgs.Get("type"), type);
    // Scales a length to an angle, so that one period is a full turn: a period of 10 gives
    // 0.628319, since to_string keeps six decimals.
    const double w = 2.0 * 3.14159265358979323846 / iArgs.Number("period");
    // The text is in prefix form, each operator before its operands, with a space after each
    // token. With w for the number, the Schwarz P text reads cos(wX) + cos(wY) + cos(wZ), and the
    // other cos(wY)sin(wX) + cos(wZ)sin(wY) + cos(wX)sin(wZ). The space at the end of f is needed,
    // or the number would run into the variable.
    const std::string f = std::string("f").append(std::to_string(w)).append(" ");
    // The level set of that period: Schwarz P's nodal surface, the gyroid for every other name.
    text = type == ZelTPMSTypeSchwarzP ? "+ + c * " + f + "X c * " + f + "Y c * " + f + "Z "
                                       : "+ + * c * " + f + "Y s * " + f + "X * c * " + f + "Z s * " + f + "Y * c * " +
                                             f + "X s * " + f + "Z ";
    // W goes in front of the finished text, so it applies to the whole level set and not to its
    // first term. An axis of 5,5 gives a text that starts with "W 5.000000 5.000000 0 0 0 1 1 +
    // +".
    if (iArgs.Has("axis")) {
      const std::vector<double> axis = iArgs.Numbers("axis");
      text = "W " + std::to_string(axis[0]) + " " + std::to_string(axis[1]) + " 0 0 0 1 1 " + text;
    }
  }
  ZelGeoFactory factory;
  ZelBody* body = MakeBoxes(factory, iArgs.Numbers("box"), static_cast<int>(iArgs.Integer("boxes")));
  if (body) body = AttachToEveryVolume(kCommand, factory, body, text);
  if (!body) return 1;
  ZelNoxJournalList journal(nullptr, nullptr);
  ZelTopData topData(nullptr, &journal);
  std::unique_ptr<ZelBuildSingularityBoundingMeshTopOper> op(
      ZelCreateBuildSingularityBoundingMeshTopOper(&factory, &topData, body));
  if (!op) {
    std::cerr << kCommand << ": the operator refused the body" << std::endl;
    return 1;
  }
  if (iArgs.Has("genus")) op->EnableGenusComputation(true);
  if (ZelHostRecordOperator(kCommand, iArgs, *op, factory) != 0) return 1;
  const int before = factory.GetBodyCount();
  const int code = Run(kCommand, *op);
  const int after = factory.GetBodyCount();
  ZelBody* result = code == 0 ? op->GetResult() : nullptr;
  std::cout << kCommand << ": voxel " << op->GetDiscretizationStep() << " level "
            << static_cast<int>(op->GetDiscretizationAccuracyStatus()) << std::endl;
  std::cout << kCommand << ": bodies in factory before " << before << " after " << after << std::endl;
  if (!result) {
    std::cerr << kCommand << ": status " << code << ", no result" << std::endl;
    return 1;
  }
  ZelListPtrZelVolume volumes;
  result->GetVolumes(volumes);
  double enclosed = 0.0;
  // Starts false for a body without volumes, so an empty result is reported as not closed. One
  // open volume is enough for "no", although its volume is still in the sum.
  bool closed = volumes.Size() > 0;
  for (ZelVolume* v : volumes) {
    enclosed += v->ComputeVolume();
    closed = closed && v->IsClosed();
  }
  const auto mesh = MeshOf(*result);
  std::cout << kCommand << ": " << mesh->GetTriangleCount() << " triangles, closed " << (closed ? "yes" : "no")
            << ", volume " << enclosed << std::endl;
  if (iArgs.Has("genus")) std::cout << kCommand << ": genus " << op->GetIsoSurfaceGenus() << std::endl;
  if (iArgs.Has("mesh")) return ZelHostWriteMesh(kCommand, iArgs.Output("mesh"), *mesh);
  return 0;
}

// The lower bound of 1 on the boxes means MakeBoxes has at least one box to make. As a check on
// the genus formula, a tetrahedron has V = 4, E = 6, T = 4 and gives 1 - 2 / 2 = 0, while a torus
// has V - E + T = 0 and gives 1.
const ZelHostCommand kShellSurface(
    {"shell-surface",
     "explicit shell surface of the periodic surface of a box's volumes, cut by each volume",
     {ZelHostOpt::Flag("default", "the builder's gyroid of the box's length (the default)").Excludes("expr").Excludes("type"),
      ZelHostOpt::Text("expr", "TEXT", "the field's expression text").Check(ZelHostCheckExpression).Excludes("type"),
      ZelHostOpt::Choice("type", ZelHostTPMSTypeNames(), "a TPMS shell of this type (one-sided offset by T/2)"),
      ZelHostPeriodOption(), ZelHostThicknessOption(), ZelHostBoxOption("10,10,10"),
      ZelHostOpt::Integer("boxes", "N", "N boxes in a row along x, sharing their faces", "1").AtLeast(1).AtMost(64),
      ZelHostOpt::Integer("accuracy", "N", "the discretisation accuracy level").AtLeast(0).AtMost(4),
      ZelHostOpt::Number("decimate", "TOL", "chordal tolerance of the decimation").AtLeast(0),
      ZelHostOpt::Integer("components", "N", "components kept: -1 all, 0 those in clash with the volume, N the largest")
          .AtLeast(-1).AtMost(1000000),
      ZelHostOpt::Flag("genus", "print the genus 1 - (V - E + T) / 2 of the iso-surface"),
      ZelHostOpt::Flag("exact", "mark the box body exact (refused: shells need polyhedral faces)"),
      ZelHostMeshOption(), ZelHostRecordOption()}},
    RunShellSurface);
// The axis needs a type because RunSingularityMesh reads it only while building the level-set
// text; an expression has to contain its own wrapping.
const ZelHostCommand kSingularityMesh(
    {"singularity-mesh",
     "closed mesh around the singular region of the field of a box's volumes",
     {ZelHostOpt::Text("expr", "TEXT", "the field's expression text").Check(ZelHostCheckExpression).Excludes("type"),
      ZelHostOpt::Choice("type", ZelHostTPMSTypeNames(), "the TPMS level set of this type"), ZelHostPeriodOption(),
      ZelHostOpt::Numbers("axis", 2, "AX,AY", "wrap the field about the vertical axis through (AX, AY)").Needs("type"),
      ZelHostBoxOption("10,10,10"),
      ZelHostOpt::Integer("boxes", "N", "N boxes in a row along x, sharing their faces", "1").AtLeast(1).AtMost(64),
      ZelHostOpt::Flag("genus", "print the genus 1 - (V - E + T) / 2 of the iso-surface"), ZelHostMeshOption(),
      ZelHostRecordOption()}},
    RunSingularityMesh);

}  // namespace
