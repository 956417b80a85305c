// Lattice commands: "gc-lattice" and "gc-multiface-lattice" fill an exact box or
// frustum with a conformal lattice between its bottom and top faces (the multi-face one
// with those faces split into strips along x), "adaptive-lattice" attaches a given or
// cubic lattice to a box with a uniform or varying bar radius. Each prints counts and the
// factory's body count before and after, and writes the lattice (--o3p), the converted
// mesh (--mesh) and the replay record (--record).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "LatticeNBModel.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateAdaptiveLatticeNBTopOper.h"
#include "ZelCreateBarGraphLimits.h"
#include "ZelCreateConformalGCLatticeTopOper.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOper.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOper.h"
#include "ZelCreateConformalGCWiresLatticeTopOper.h"
#include "ConformalLatticeCleaning.h"
#include "LatticeCallLog.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelMathConstants.h"
#include "ZelMathTransformation.h"
#include "ZelNoxDiagnosis.h"
#include "ZelError.h"
#include "ZelGCShape.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelPolyMeshWriters.h"
#include "ZelQxBarGraph.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

// Registers five command-line commands that each build a solid in a fresh factory, give it and a
// lattice or unit cell to one top operator, run that operator and report on the result. Every
// command takes the same path: check the options, make the body, create the operator, set its
// inputs, run it through RunLattice, then pass the result to Outputs. LatticeOf is the way back
// from a result body to its node and beam model, for the printed counts as well as for the written
// file. The cross-section commands also depend on the lattice library's call log, which has to be
// on before the run and is read after it.
static ZelVolume* FirstVolume(const ZelBody& iBody) { return ZelGCShape::Volume(iBody); }

namespace {

// Gives a cell in the unit cube for the built-in names and treats any other name as the path of a
// lattice file. Null means the file could not be opened or parsed; nothing is printed here, so the
// caller words the message.
std::shared_ptr<LatticeNBModel> Pattern(const std::string& iName) {
  auto m = std::make_shared<LatticeNBModel>();
  if (iName == "cubic" || iName == "cube" || iName == "bcc") {
    // The three low bits of the index are the x, y and z of the corner, so node 6 (binary 110)
    // lies at (0, 1, 1). The beam loops below rely on this numbering.
    for (int i = 0; i < 8; ++i) m->AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.1);
    if (iName != "bcc") {
      // A beam goes from a corner whose bit is clear to the corner with that bit set, so each cube
      // edge is added once: 8 corners times 3 bits, halved, is 12. Corner 1, for example, yields
      // 1-3 and 1-5 and skips bit 1.
      for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t bit : {1u, 2u, 4u})
          if (!(a & bit)) m->AddBeam(a, a | bit, 0.1, 0.1);
    } else {
      // The centre is joined through the id AddNode returns, giving eight beams, one to each
      // corner.
      const uint32_t c = m->AddNode(0.5, 0.5, 0.5, 0.1);
      for (uint32_t a = 0; a < 8; ++a) m->AddBeam(a, c, 0.1, 0.1);
    }
    return m;
  }
  std::ifstream file(iName);
  if (!file || !lattice::ReadO3P(file, *m)) return nullptr;
  return m;
}

// Finds the lattice stored in a result body as the resource "#BG.1" of an implicit surface. Each
// stage that is absent (implicit data, volume group, surface, resource, bar graph) ends in null,
// so null covers a body of another kind as well.
std::shared_ptr<LatticeNBModel> LatticeOf(const ZelBody& iBody) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  if (!data || data->GetVolumeGroupsCount() == 0) return nullptr;
  // The last volume group is the one read. The count was tested above, because a count of zero
  // would make the index -1.
  const ZelGeoImplicitSurface* surface = data->GetVolumeGroupByIndex(data->GetVolumeGroupsCount() - 1)->GetImplicitSurface();
  ZelImplicitResource* resource = nullptr;
  if (!surface || surface->GetImplicitResource(ZelUnicodeString("#BG.1"), resource) != S_OK) return nullptr;
  // The lookup gives a general resource; the cast turns one that is not a bar graph into null.
  const auto* barGraph = dynamic_cast<const ZelQxBarGraph*>(resource);
  return barGraph ? barGraph->GetLatticeNBModel() : nullptr;
}

// Runs the operator; a thrown platform error is printed with its id and parameters.
template <class Op>
ZelBody* RunLattice(const char* iCommand, Op& ioOp, int& oCode) {
  // Platform errors are thrown as pointers, so the handler catches ZelError* and other exception
  // types pass through to the caller.
  try {
    oCode = ioOp.Run();
  } catch (ZelError* error) {
    std::cerr << iCommand << ": run threw " << error->Describe() << std::endl;
    // Flush comes last because Describe has to read the error's id and parameters first.
    error->Flush();
    // A throw skips the assignment from Run, so the failure code has to be set here.
    oCode = 1;
    return nullptr;
  }
  // The result is asked for only after a zero code, and a zero code without a result is reported
  // as a failure too. Callers can therefore test the pointer alone.
  ZelBody* result = oCode == 0 ? ioOp.GetResult() : nullptr;
  if (!result) std::cerr << iCommand << ": run returned " << oCode << ", no result" << std::endl;
  return result;
}

// The outputs every lattice command shares: --o3p, --record, --mesh.
int Outputs(const char* iCommand, const ZelHostArgs& iArgs, ZelGeoFactory& ioFactory, ZelImplicitTopOperator& ioOp,
            ZelBody& ioResult, bool iPrintVolume) {
  // The lattice goes out before the conversion to an explicit body, so a conversion that fails
  // still leaves the requested lattice file behind.
  if (iArgs.Has("o3p")) {
    if (!ZelHostWriteResultLattice(ioResult, iArgs.Output("o3p"))) {
      std::cerr << iCommand << ": the lattice could not be written to " << iArgs.Get("o3p") << std::endl;
      return 1;
    }
    std::cout << iCommand << ": lattice written to " << iArgs.Get("o3p") << std::endl;
  }
  // A nonzero code from the recorder ends the command with that code, before any mesh is made.
  if (const int recorded = ZelHostRecordOperator(iCommand, iArgs, ioOp, ioFactory)) return recorded;
  // The conversion is run only when something needs it: a mesh file or the printed volume.
  if (!iArgs.Has("mesh") && !iPrintVolume) return 0;
  ZelTopData topData;
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> convert(ZelCreateBuildExplicitPolyBodyTopOper(&ioFactory, &topData, &ioResult));
  if (!convert) {
    std::cerr << iCommand << ": the explicit-poly-body creator refused the result" << std::endl;
    return 1;
  }
  std::cout << iCommand << ": converting to an explicit body ..." << std::endl;
  int code = 1;
  ZelBody* body = RunLattice(iCommand, *convert, code);
  if (!body) return 1;
  const auto mesh = ZelHostExplicitMesh(iCommand, *body);
  if (!mesh) return 1;
  ZelPolyMeshMassProperties mass;
  // A negative code only drops the volume line; the mesh is still written.
  if (ZelPolyMeshMeasures::Compute(*mesh, mass) >= 0) std::cout << iCommand << ": explicit volume " << mass.volume << std::endl;
  // Reached without --mesh when the caller wanted the volume alone.
  if (!iArgs.Has("mesh")) return 0;
  if (const int written = ZelHostWriteMesh(iCommand, iArgs.Output("mesh"), *mesh)) return written;
  std::cout << iCommand << ": mesh written to " << iArgs.Get("mesh") << std::endl;
  return 0;
}

// The inputs shared by gc-lattice and gc-multiface-lattice. The body is a straight box when topX
// and topY equal box[0] and box[1], and pattern is non-null once ReadGCOptions has returned true.
struct GCOptions {
  std::vector<double> box{10, 10, 10};
  double topX = 0, topY = 0;
  double barLength = 2.5, radius = 0.2;
  std::shared_ptr<LatticeNBModel> pattern;
  bool edges = true;
};

// Fills oOptions, or prints the reason and returns false, which both callers turn into exit code
// 2. iFrustum is false for the multi-face command, whose option table has no --frustum.
bool ReadGCOptions(const char* iCommand, const ZelHostArgs& iArgs, bool iFrustum, GCOptions& oOptions) {
  oOptions.box = iArgs.Numbers("box");
  // The top starts equal to the bottom, so without --frustum the shape is a box. With --frustum
  // 10,10,5,6,4 the bottom is 10 x 10, the height 5 and the top 6 x 4.
  oOptions.topX = oOptions.box[0];
  oOptions.topY = oOptions.box[1];
  if (iFrustum && iArgs.Has("frustum")) {
    const std::vector<double> f = iArgs.Numbers("frustum");
    oOptions.box = {f[0], f[1], f[2]};
    oOptions.topX = f[3];
    oOptions.topY = f[4];
  }
  // A bar length of 0, negative or not a number is the operator's to handle (3 cells).
  const std::string text = iArgs.Get("bar-length");
  char* end = nullptr;
  // strtod accepts "nan" and "-1" whole, while "2.5mm" stops at the m and is refused. Empty text
  // needs its own test because end then points at the terminator, just as it does after a good
  // number.
  oOptions.barLength = std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end) {
    std::cerr << iCommand << ": --bar-length takes a number" << std::endl;
    return false;
  }
  oOptions.radius = iArgs.Number("radius");
  oOptions.pattern = Pattern(iArgs.Get("pattern"));
  if (!oOptions.pattern) {
    std::cerr << iCommand << ": --pattern is cubic, bcc or a readable .o3p file" << std::endl;
    return false;
  }
  oOptions.edges = !iArgs.Has("no-edges");
  return true;
}

// The exact frustum of the options, bottom and top split into strips along x.
ZelGCShape ShapeOf(const GCOptions& iOptions, int iBottomStrips, int iTopStrips, bool iSecondBox) {
  ZelGCShape shape;
  shape.x = iOptions.box[0];
  shape.y = iOptions.box[1];
  shape.z = iOptions.box[2];
  shape.topX = iOptions.topX;
  shape.topY = iOptions.topY;
  shape.bottomStrips = iBottomStrips;
  shape.topStrips = iTopStrips;
  shape.secondBox = iSecondBox;
  return shape;
}

int RunGCLattice(const ZelHostArgs& iArgs) {
  const char* kCommand = "gc-lattice";
  GCOptions o;
  if (!ReadGCOptions(kCommand, iArgs, true, o)) return 2;
  ZelGeoFactory factory;
  ZelBody* body = ShapeOf(o, 1, 1, iArgs.Has("two-boxes")).Make(factory);
  if (!body) {
    std::cout << kCommand << ": the body could not be made" << std::endl;
    return 1;
  }
  // The support is a face at z = 0 and the guide one at the full height. front() needs a non-empty
  // list, and the shape was asked for one strip at each end.
  ZelFace* support = ZelGCShape::FacesAtZ(*body, 0).front();
  ZelFace* guide = ZelGCShape::FacesAtZ(*body, o.box[2]).front();
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalGCLatticeTopOper> op(ZelCreateCreateConformalGCLatticeTopOper(&factory, &topData, body));
  if (!op) {
    std::cout << kCommand << ": the creator refused the body" << std::endl;
    return 1;
  }
  op->SetVolume(FirstVolume(*body));
  op->SetBarLength(o.barLength);
  op->SetBarRadius(o.radius);
  op->SetLatticePatternNBModel(o.pattern);
  op->SetSupportFace(support);
  op->SetGuideFace(guide);
  // With --no-edges the four setters are not called at all; the multi-face command passes null
  // entries instead.
  if (o.edges) {
    // Both faces use the same flag for the start edge and the opposite one for the end edge, so
    // support and guide run in the same sense.
    op->SetSupportEdgeStart(ZelGCShape::EdgeAtY(*support, false));
    op->SetSupportEdgeEnd(ZelGCShape::EdgeAtY(*support, true));
    op->SetGuideEdgeStart(ZelGCShape::EdgeAtY(*guide, false));
    op->SetGuideEdgeEnd(ZelGCShape::EdgeAtY(*guide, true));
  }
  // Taken after the body and the operator exist, so the difference printed later is what the run
  // itself added to the factory.
  const int before = factory.GetBodyCount();
  std::cout << kCommand << ": generating the lattice ..." << std::endl;
  int code = 1;
  ZelBody* result = RunLattice(kCommand, *op, code);
  if (!result) return 1;
  const auto lattice = LatticeOf(*result);
  std::cout << kCommand << ": " << lattice->NumNodes() << " nodes, " << lattice->NumBeams() << " beams" << std::endl;
  std::cout << kCommand << ": bodies in factory before " << before << " after " << factory.GetBodyCount() << std::endl;
  return Outputs(kCommand, iArgs, factory, *op, *result, false);
}

int RunGCMultiFaceLattice(const ZelHostArgs& iArgs) {
  const char* kCommand = "gc-multiface-lattice";
  GCOptions o;
  if (!ReadGCOptions(kCommand, iArgs, false, o)) return 2;
  const long splitSupport = iArgs.Integer("split-support"), splitGuide = iArgs.Integer("split-guide");
  ZelGeoFactory factory;
  // The solid needs at least one bottom strip even when --split-support is 0. That value gives one
  // undivided bottom face and leaves the support lists empty, while 2 gives two strips and two
  // supports.
  ZelBody* body =
      ShapeOf(o, std::max(1, static_cast<int>(splitSupport)), static_cast<int>(splitGuide), false).Make(factory);
  if (!body) {
    std::cout << kCommand << ": the body could not be made" << std::endl;
    return 1;
  }
  ZelListPtrZelFace supports, guides;
  ZelListPtrZelEdge supportStarts, supportEnds, guideStarts, guideEnds;
  if (splitSupport > 0)
    for (ZelFace* f : ZelGCShape::FacesAtZ(*body, 0)) {
      supports.Append(f);
      // A null is appended when edges are off, so the edge lists keep the length of the face list
      // and entry i always belongs to face i.
      supportStarts.Append(o.edges ? ZelGCShape::EdgeAtY(*f, false) : nullptr);
      supportEnds.Append(o.edges ? ZelGCShape::EdgeAtY(*f, true) : nullptr);
    }
  // Guide faces are gathered unconditionally: --split-guide is at least 1, whereas the support may
  // be left out.
  for (ZelFace* f : ZelGCShape::FacesAtZ(*body, o.box[2])) {
    guides.Append(f);
    guideStarts.Append(o.edges ? ZelGCShape::EdgeAtY(*f, false) : nullptr);
    guideEnds.Append(o.edges ? ZelGCShape::EdgeAtY(*f, true) : nullptr);
  }
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalGCMultiFaceLatticeTopOper> op(
      ZelCreateCreateConformalGCMultiFaceLatticeTopOper(&factory, &topData, body));
  if (!op) {
    std::cout << kCommand << ": the creator refused the body" << std::endl;
    return 1;
  }
  op->SetVolume(FirstVolume(*body));
  op->SetBarLength(o.barLength);
  op->SetBarRadius(o.radius);
  op->SetLatticePatternNBModel(o.pattern);
  op->SetListOfSupportFace(supports);
  op->SetListOfSupportEdgeStart(supportStarts);
  op->SetListOfSupportEdgeEnd(supportEnds);
  op->SetListOfGuideFace(guides);
  op->SetListOfGuideEdgeStart(guideStarts);
  op->SetListOfGuideEdgeEnd(guideEnds);
  const int before = factory.GetBodyCount();
  std::cout << kCommand << ": generating the lattice ..." << std::endl;
  int code = 1;
  ZelBody* result = RunLattice(kCommand, *op, code);
  // Printed before the result is tested, so a failed run also shows whether it left bodies in the
  // factory.
  std::cout << kCommand << ": bodies in factory before " << before << " after " << factory.GetBodyCount() << std::endl;
  if (!result) return 1;
  const auto lattice = LatticeOf(*result);
  std::cout << kCommand << ": " << lattice->NumNodes() << " nodes, " << lattice->NumBeams() << " beams" << std::endl;
  return Outputs(kCommand, iArgs, factory, *op, *result, false);
}

// ---- the cross-section commands

// A wire of the factory along the points.
ZelWire* MakeWire(ZelGeoFactory& ioFactory, const std::vector<ZelMathPoint>& iPoints) {
  // The points form a single polyline, so the body's first domain is the wire. The wire belongs to
  // a body of the factory, which must outlive its use.
  ZelBody* body = ZelTopTools::CreateWireBody(ioFactory, {iPoints});
  return body ? static_cast<ZelWire*>(body->GetDomain(0)) : nullptr;
}

// The four sides a -> b -> c -> d -> a of a quadrilateral, one wire each, appended in order.
void AppendSides(ZelGeoFactory& ioFactory, const ZelMathPoint& a, const ZelMathPoint& b, const ZelMathPoint& c,
                 const ZelMathPoint& d, ZelListPtrZelWire& ioWires) {
  // Each side is a wire of two points, so neighbouring wires repeat their common corner, and the
  // last pair closes the loop. The order of a, b, c and d is the order the operator receives.
  for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
    ioWires.Append(MakeWire(ioFactory, {p, q}));
}

// The inputs both cross-section operators share: the body's first volume, the bar and
// the pattern.
template <class Op>
void SetSectionInputs(Op& ioOp, const ZelBody& iBody, const ZelHostArgs& iArgs,
                      const std::shared_ptr<LatticeNBModel>& iPattern) {
  ioOp.SetVolume(FirstVolume(iBody));
  // A bar length of 0 is passed on as it is; by the option's help it means 3 cells per direction.
  ioOp.SetBarLength(iArgs.Number("bar"));
  ioOp.SetBarRadius(iArgs.Number("radius"));
  ioOp.SetLatticePatternNBModel(iPattern);
}

// What a cross-section run reports from the lattice library's call log and the result:
// the counts and the method of the generation that succeeded, the generated and the
// cleaned lattice, the faces of the volume the lattice meets and the warnings.
void ReportSectionRun(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& ioVolumeBody, ZelImplicitTopOperator& ioOp,
                      const ZelBody& iResult) {
  // Later log entries overwrite earlier ones, so the last logged call of each function is
  // reported. If two generations were logged with method 0 and then 1, the output says LINEAR.
  std::vector<long long> generation, cleaning;
  for (const auto& e : lattice::calllog::Entries()) {
    if (e.function == "CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption") generation = e.ints;
    if (e.function == "CleanConformalLatticeFromGeneralizedCylinder") cleaning = e.ints;
  }
  // The size tests cover a log without a matching entry: its lines are left out and nothing is
  // indexed. The first three integers are the cell counts and the fourth is the method.
  if (generation.size() >= 4)
    std::cout << iCommand << ": counts " << generation[0] << " x " << generation[1] << " x " << generation[2] << "\n"
              << iCommand << ": method " << (generation[3] == 0 ? "NURBS" : "LINEAR") << "\n";
  // The totals before cleaning come from the cleaning call's entry; those after cleaning are
  // counted on the result below.
  if (cleaning.size() >= 2)
    std::cout << iCommand << ": generated " << cleaning[0] << " nodes, " << cleaning[1] << " beams\n";
  const auto lattice = LatticeOf(iResult);
  if (lattice) {
    std::cout << iCommand << ": cleaned " << lattice->NumNodes() << " nodes, " << lattice->NumBeams() << " beams\n";
    std::list<ZelFace*> clash;
    // The lattice and the volume are compared in the same coordinates, so no movement is applied.
    const ZelMathTransformation identity;
    // A negative code leaves the clash line out, so a printed 0 means the test ran and found no
    // face.
    if (lattice::qx::GetListOfFacesInClash(&ioFactory, nullptr, ioFactory.GetScale(), *lattice, ioVolumeBody, &identity,
                                           clash) >= 0)
      std::cout << iCommand << ": faces in clash " << clash.size() << "\n";
  }
  for (const auto& warning : ioOp.GetImplicitExtension()->GetWarnings())
    std::cout << iCommand << ": warning " << warning->GetId() << "\n";
  // The lines above end in a plain newline, so this single flush sends them out before the output
  // steps begin.
  std::cout << std::flush;
}

// Runs a cross-section operator in warning mode 701 with the call log on; the result, or
// null after the lines of a failure.
template <class Op>
ZelBody* RunSections(const char* iCommand, Op& ioOp) {
  ioOp.GetImplicitExtension()->SetWarningMode(701);
  // Logging must be on before Run, since ReportSectionRun and RunGCRadial read the entries
  // afterwards. The warning mode is likewise set ahead of the run.
  lattice::calllog::Enable(true);
  std::cout << iCommand << ": generating the lattice ..." << std::endl;
  int code = 1;
  ZelBody* result = RunLattice(iCommand, ioOp, code);
  return result;
}

// Builds a box from the origin and a stack of rectangular wire sections through it, then lets the
// operator lay the pattern along them. The sections are the full outline of the box, so they lie
// on its side faces.
int RunGCWires(const ZelHostArgs& iArgs) {
  const char* kCommand = "gc-wires";
  const std::vector<double> box = iArgs.Numbers("box");
  const long sections = iArgs.Integer("sections");
  auto pattern = Pattern(iArgs.Get("pattern"));
  if (!pattern) {
    std::cerr << kCommand << ": --pattern is cube, bcc or a readable .o3p file" << std::endl;
    return 2;
  }
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(0, 0, 0), ZelMathPoint(box[0], box[1], box[2])));
  if (!body) {
    std::cerr << kCommand << ": the box could not be made" << std::endl;
    return 1;
  }
  // Section k at z = k Z / (N - 1): the box's rectangle as four wires in order.
  std::vector<ZelListPtrZelWire> lists(static_cast<size_t>(sections));
  // The collection holds plain addresses of the elements of lists. That vector is sized once and
  // must not grow afterwards, because a reallocation would leave the addresses dangling; it also
  // has to live until the run is over.
  ZelRawCollPV collection;
  for (long k = 0; k < sections; ++k) {
    // With a height of 2 and 3 sections, z is 0, 1 and 2. A single section is placed at 0, which
    // also avoids dividing by sections - 1 = 0.
    const double z = sections > 1 ? box[2] * static_cast<double>(k) / static_cast<double>(sections - 1) : 0.0;
    AppendSides(factory, ZelMathPoint(0, 0, z), ZelMathPoint(box[0], 0, z), ZelMathPoint(box[0], box[1], z),
                ZelMathPoint(0, box[1], z), lists[static_cast<size_t>(k)]);
    collection.Append(&lists[static_cast<size_t>(k)]);
  }
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalGCWiresLatticeTopOper> op(ZelCreateCreateConformalGCWiresLatticeTopOper(&factory, &topData, body));
  if (!op) {
    std::cerr << kCommand << ": the creator refused the body" << std::endl;
    return 1;
  }
  SetSectionInputs(*op, *body, iArgs, pattern);
  op->SetCrossSections(collection);
  ZelBody* result = RunSections(kCommand, *op);
  if (!result) return 1;
  ReportSectionRun(kCommand, factory, *body, *op, *result);
  return Outputs(kCommand, iArgs, factory, *op, *result, false);
}

// The closed body swept by the rectangle [r0,r1] x [z0,z1] of the half-plane y = 0 about
// the axis through iOrigin along iAxis from iStart to iEnd, in iSteps steps: the sides
// as triangles, the two ends as the turned rectangles.
ZelBody* MakeRevolvedBody(ZelGeoFactory& ioFactory, double r0, double r1, double z0, double z1, const ZelMathPoint& iOrigin,
                          const ZelMathVector& iAxis, double iStart, double iEnd, int iSteps) {
  // The corners go round the rectangle in order: inner low, outer low, outer high, inner high. The
  // face winding below depends on this order.
  const ZelMathPoint corners[4] = {{r0, 0, z0}, {r1, 0, z0}, {r1, 0, z1}, {r0, 0, z1}};
  std::vector<ZelMathPoint> points;
  // There is one ring of four points more than there are steps, since both ends are included: 90
  // steps give 91 rings and 364 points. iSteps must be positive because it divides the angle.
  for (int s = 0; s <= iSteps; ++s) {
    // The angle range is multiplied by s before the division, so the arithmetic stays in double. A
    // quarter turn in 90 steps advances one degree per ring.
    const ZelMathTransformation turn = ZelMathTransformation::Rotation(iAxis, iStart + (iEnd - iStart) * s / iSteps);
    for (const ZelMathPoint& c : corners) points.push_back(iOrigin + turn * (c - iOrigin));
  }
  // Index of corner i in ring s. The remainder wraps the corner after the last to the first, so
  // at(2, 4) is 8, the same as at(2, 0).
  auto at = [](int s, int i) { return 4 * s + (i % 4); };
  // Faces outward for a sweep that turns the half-plane y = 0 toward +y.
  std::vector<std::vector<int>> faces;
  for (int s = 0; s < iSteps; ++s)
    for (int i = 0; i < 4; ++i) {
      // Each side piece between two rings is split along the diagonal from corner i of ring s to
      // corner i + 1 of ring s + 1. Both triangles run the same way round, so their normals agree;
      // 90 steps give 720 of them.
      faces.push_back({at(s, i), at(s + 1, i), at(s + 1, i + 1)});
      faces.push_back({at(s, i), at(s + 1, i + 1), at(s, i + 1)});
    }
  // In ring order the starting rectangle has its normal toward -y, away from a sweep that goes
  // toward +y. The end rectangle is listed backwards so that it faces the other way.
  faces.push_back({at(0, 0), at(0, 1), at(0, 2), at(0, 3)});
  faces.push_back({at(iSteps, 3), at(iSteps, 2), at(iSteps, 1), at(iSteps, 0)});
  // The turn goes toward -y when exactly one of the angle range and the axis is negative along z,
  // and every face would then point inward. Angles 0 to 1 about (0, 0, -1) give -1 and reverse the
  // faces; 1 to 0 about the same axis gives +1 and keeps them.
  const bool reversed = (iEnd - iStart) * iAxis.Dot(ZelMathVector(0, 0, 1)) < 0;
  if (reversed)
    for (auto& f : faces) std::reverse(f.begin(), f.end());
  return ZelTopTools::CreatePolyhedronBody(ioFactory, points, {faces});
}

int RunGCRadial(const ZelHostArgs& iArgs) {
  const char* kCommand = "gc-radial";
  const std::vector<double> section = iArgs.Numbers("section"), o = iArgs.Numbers("axis-origin"),
                            a = iArgs.Numbers("axis"), angles = iArgs.Numbers("angles");
  const double margin = iArgs.Number("margin");
  // Comparisons are written negated so that a NaN is refused as well. Keeping R0 - margin above
  // zero stops the grown rectangle from touching the axis.
  if (!(section[0] < section[1]) || !(section[2] < section[3]) || !(section[0] - margin > 0)) {
    std::cerr << kCommand << ": --section takes R0 < R1 and Z0 < Z1 with R0 - margin > 0" << std::endl;
    return 2;
  }
  const ZelMathPoint origin(o[0], o[1], o[2]);
  const ZelMathVector axis(a[0], a[1], a[2]);
  // A zero axis has no direction to normalise below. The angle must stay short of a full turn, as
  // the volume is closed with two separate end faces.
  if (!(axis.Norm() > 0) || !(std::abs(angles[1] - angles[0]) > 0) || !(std::abs(angles[1] - angles[0]) < 2 * ZelPI)) {
    std::cerr << kCommand << ": the volume needs an axis that is not zero and 0 < |A1 - A0| < 2 pi" << std::endl;
    return 2;
  }
  // The absolute value lets the axis point along +z or -z, and the origin may have any z.
  // MakeRevolvedBody needs this, since it starts from the half-plane y = 0 and chooses its winding
  // by the axis's z component.
  if (std::abs(axis.Normalized().Dot(ZelMathVector(0, 0, 1))) < 1 - 1e-12 || std::abs(o[0]) + std::abs(o[1]) > 0) {
    std::cerr << kCommand << ": the volume is swept about an axis along z through a point of the z axis" << std::endl;
    return 2;
  }
  auto pattern = Pattern(iArgs.Get("pattern"));
  if (!pattern) {
    std::cerr << kCommand << ": --pattern is cube, bcc or a readable .o3p file" << std::endl;
    return 2;
  }
  ZelGeoFactory factory;
  // The margin enlarges the rectangle in radius and height but not in angle. The default section
  // 9,11,-1,1 with margin 0.5 becomes [8.5, 11.5] x [-1.5, 1.5].
  ZelBody* body = MakeRevolvedBody(factory, section[0] - margin, section[1] + margin, section[2] - margin,
                                   section[3] + margin, origin, axis, angles[0], angles[1], 90);
  if (!body) {
    std::cerr << kCommand << ": the swept volume could not be made" << std::endl;
    return 1;
  }
  ZelListPtrZelWire wires;
  // The wires keep the rectangle as given, without the margin, so they lie inside the volume's
  // profile by that distance.
  AppendSides(factory, ZelMathPoint(section[0], 0, section[2]), ZelMathPoint(section[1], 0, section[2]),
              ZelMathPoint(section[1], 0, section[3]), ZelMathPoint(section[0], 0, section[3]), wires);
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalGCRadialWiresLatticeTopOper> op(
      ZelCreateCreateConformalGCRadialWiresLatticeTopOper(&factory, &topData, body));
  if (!op) {
    std::cerr << kCommand << ": the creator refused the body" << std::endl;
    return 1;
  }
  SetSectionInputs(*op, *body, iArgs, pattern);
  op->SetRefCrossSection(wires);
  // Origin, axis and both angles are the values the volume was swept with, so the lattice turns
  // through the same range as its body.
  op->SetRotationOrigin(origin);
  op->SetRotationAxis(axis);
  op->SetRotationStartAngle(angles[0]);
  op->SetRotationEndAngle(angles[1]);
  // The rectangle's perimeter has its centroid at its centre.
  const ZelMathPoint centre(0.5 * (section[0] + section[1]), 0, 0.5 * (section[2] + section[3]));
  // The distance from the centre to the axis is |axis x (centre - origin)| / |axis|, so the axis
  // need not have unit length. The default section about z gives 10.
  std::cout << kCommand << ": sweep radius " << axis.Cross(centre - origin).Norm() / axis.Norm() << std::endl;
  ZelBody* result = RunSections(kCommand, *op);
  // Read before the result is tested, so the section count is shown for a failed run too if the
  // call was logged. The count is of steps and both ends are sections, so 8 is printed as 9
  // sections.
  for (const auto& e : lattice::calllog::Entries())
    if (e.function == "CreateGeneralyzedCylinderByCrossSectionRevolution" && !e.ints.empty())
      std::cout << kCommand << ": section count " << e.ints[0] << " (" << e.ints[0] + 1 << " sections)" << std::endl;
  if (!result) return 1;
  ReportSectionRun(kCommand, factory, *body, *op, *result);
  return Outputs(kCommand, iArgs, factory, *op, *result, false);
}

// "x,y,z,r;x,y,z,r;..." into points and values.
bool ParsePoints(const std::string& iText, ZelListValZelMathPoint& oPoints, ZelRawColldouble& oValues) {
  // "0,0,0,0.2;10,0,0,0.5" gives two points with the values 0.2 and 0.5. Parsing stops at the
  // first bad group, when the output lists may already hold earlier ones, so they are usable only
  // after a true return.
  std::stringstream groups(iText);
  std::string group;
  while (std::getline(groups, group, ';')) {
    std::vector<double> v;
    std::stringstream numbers(group);
    std::string item;
    while (std::getline(numbers, item, ',')) {
      char* end = nullptr;
      const double d = std::strtod(item.c_str(), &end);
      // Refuses an empty item, text after the number, and infinite or NaN values.
      if (item.empty() || !end || *end || !std::isfinite(d)) return false;
      v.push_back(d);
    }
    if (v.size() != 4) return false;
    oPoints.Append(ZelMathPoint(v[0], v[1], v[2]));
    oValues.Append(v[3]);
  }
  // Empty text has no groups and so passes the loop; this test turns it into a failure.
  return oPoints.Size() > 0;
}

int RunAdaptiveLattice(const ZelHostArgs& iArgs) {
  const char* kCommand = "adaptive-lattice";
  const std::vector<double> box = iArgs.Numbers("box");
  std::shared_ptr<LatticeNBModel> lattice;
  // Pattern serves here as the file reader, and the model is attached as a complete lattice rather
  // than repeated as a cell.
  if (iArgs.Has("lattice")) {
    lattice = Pattern(iArgs.Get("lattice"));
    if (!lattice) {
      std::cerr << kCommand << ": --lattice takes a readable .o3p file" << std::endl;
      return 1;
    }
  } else {
    const std::vector<double> n = iArgs.Numbers("cubic");
    // At least two nodes are needed per direction because the spacing divides by the count minus
    // one. The floor test refuses 2.5, and a NaN fails the first comparison. Even 400 cubed,
    // 64,000,000, fits the integer ids.
    for (double c : n)
      if (!(c >= 2 && c <= 400 && c == std::floor(c))) {
        std::cerr << kCommand << ": --cubic NX,NY,NZ takes node counts from 2 to 400" << std::endl;
        return 2;
      }
    lattice = std::make_shared<LatticeNBModel>();
    const int nx = static_cast<int>(n[0]), ny = static_cast<int>(n[1]), nz = static_cast<int>(n[2]);
    // Matches the order in which the nodes are added below: i fastest, then j, then k. In a 5 x 5
    // x 5 grid, id(1, 2, 3) is (3 * 5 + 2) * 5 + 1 = 86. Changing the loop nesting would join the
    // wrong nodes.
    auto id = [&](int i, int j, int k) { return static_cast<uint32_t>((k * ny + j) * nx + i); };
    // All nodes are added before the beams, since a beam refers to a neighbour with a higher id. A
    // side of 10 with 5 nodes is spaced at 2.5, and the last node lies on the box face.
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          lattice->AddNode(box[0] * i / (nx - 1), box[1] * j / (ny - 1), box[2] * k / (nz - 1), 0.1);
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          // Each node is joined only to its next neighbour in x, y and z, so no beam is added
          // twice. A 5 x 5 x 5 grid has 3 * 4 * 25 = 300 beams.
          if (i + 1 < nx) lattice->AddBeam(id(i, j, k), id(i + 1, j, k), 0.1, 0.1);
          if (j + 1 < ny) lattice->AddBeam(id(i, j, k), id(i, j + 1, k), 0.1, 0.1);
          if (k + 1 < nz) lattice->AddBeam(id(i, j, k), id(i, j, k + 1), 0.1, 0.1);
        }
  }
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelTopData topData;
  std::unique_ptr<ZelCreateAdaptiveLatticeNBTopOper> op(ZelCreateCreateAdaptiveLatticeNBTopOper(&factory, &topData, body));
  if (!op) {
    std::cout << kCommand << ": the creator refused the body" << std::endl;
    return 1;
  }
  op->SetVolume(FirstVolume(*body));
  // The same shared model is read again after the run for the range of node radii, so the pointer
  // has to be kept here.
  op->SetLatticeNBModel(lattice);
  // A single radius selects the uniform mode, and pairs or points the variable mode. With none of
  // the three options, the operator keeps its own radius settings.
  if (iArgs.Has("radius")) {
    op->SetRadiusMode(ZelAdaptiveVariableParameterModeUniform);
    op->SetRadius(iArgs.Number("radius"));
  } else if (iArgs.Has("radius-pairs") || iArgs.Has("radius-points")) {
    op->SetRadiusMode(ZelAdaptiveVariableParameterModeVariable);
    const std::vector<double> origin = iArgs.Numbers("origin"), direction = iArgs.Numbers("direction"),
                              left = iArgs.Numbers("left"), up = iArgs.Numbers("up");
    op->SetRadiusReferencePoint(ZelMathPoint(origin[0], origin[1], origin[2]));
    op->SetRadiusReferenceDirection(ZelMathVector(direction[0], direction[1], direction[2]));
    op->SetRadiusReferenceLeft(ZelMathVector(left[0], left[1], left[2]));
    op->SetRadiusReferenceUp(ZelMathVector(up[0], up[1], up[2]));
    const std::string interp = iArgs.Get("interp");
    // The two names stand for modes 1 and 2; -1 means the text is not a name and is then tried as
    // a number.
    int mode = interp == "linear" ? 1 : interp == "poly" ? 2 : -1;
    if (mode < 0) {
      char* end = nullptr;
      const long m = std::strtol(interp.c_str(), &end, 10);
      // The whole text has to be an integer from 0 to 3, so "2x" is refused and the cast to the
      // enumeration stays within that range.
      if (interp.empty() || *end || m < 0 || m > 3) {
        std::cerr << kCommand << ": --interp is linear, poly or a mode 0 to 3" << std::endl;
        return 2;
      }
      mode = static_cast<int>(m);
    }
    op->SetRadiusInterpolationMode(static_cast<SF::InterpolationMode>(mode));
    if (iArgs.Has("radius-pairs")) {
      ZelRawColldouble values;
      // Position and radius stay interleaved in one flat list: 0,0.2,1,0.5 is passed on as those
      // four values.
      for (double d : iArgs.Numbers("radius-pairs")) values.Append(d);
      op->SetRadiusByParametricValues(values);
    } else {
      ZelListValZelMathPoint points;
      ZelRawColldouble values;
      if (!ParsePoints(iArgs.Get("radius-points"), points, values)) {
        std::cerr << kCommand << ": --radius-points takes x,y,z,r;x,y,z,r;..." << std::endl;
        return 2;
      }
      op->SetRadiusByListOfPointsAndValues(points, values);
    }
  }
  {
    // The radii the volume admits, measured on the lattice as given (the run rewrites them).
    ZelCreateBarGraphLimits limits(*body, *lattice, SF::SFSWContext());
    // The block ends the life of limits before the run begins. The range is only printed, and the
    // requested radius is not compared with it.
    limits.SetVolume(FirstVolume(*body));
    double rMin = 0.0, rMax = 0.0;
    if (limits.GetRadiusLimits(rMin, rMax) >= 0)
      std::cout << kCommand << ": radius limits " << rMin << " " << rMax << std::endl;
  }
  const int before = factory.GetBodyCount();
  int code = 1;
  ZelBody* result = RunLattice(kCommand, *op, code);
  std::cout << kCommand << ": bodies in factory before " << before << " after " << factory.GetBodyCount() << std::endl;
  if (!result) return 1;
  // The infinities let the first node set both ends of the range.
  double lo = INFINITY, hi = -INFINITY;
  for (uint32_t i = 0; i < lattice->NumNodes(); ++i) {
    lo = std::min(lo, lattice->GetNodeFromId(i).radius);
    hi = std::max(hi, lattice->GetNodeFromId(i).radius);
  }
  std::cout << kCommand << ": " << lattice->NumNodes() << " nodes, node radius from " << lo << " to " << hi << std::endl;
  // Passing true makes Outputs convert the result and print its volume even without --mesh.
  return Outputs(kCommand, iArgs, factory, *op, *result, true);
}

// Defined above the tables because objects at this level are initialised from top to bottom, and
// GCOptionsTable reads it while the commands below are being constructed.
const std::string kPatternHelp = "the cell pattern: cubic (the 12 edges of a cube), bcc (centre to corners) or an .o3p file";

// Builds the common options and then adds those of one command: frustum and second box when
// iTwoFaces is true, strip counts otherwise. The names must match the ones the run functions look
// up.
std::vector<ZelHostOption> GCOptionsTable(bool iTwoFaces) {
  std::vector<ZelHostOption> options = {
      ZelHostBoxOption("10,10,10"),
      ZelHostOpt::Text("bar-length", "B", "the target bar length (0, negative or nan: 3 cells per direction)", "2.5"),
      ZelHostOpt::Number("radius", "R", "the bar radius", "0.2").Above(0),
      ZelHostOpt::Text("pattern", "cubic|bcc|FILE.o3p", kPatternHelp, "cubic"),
      ZelHostOpt::Flag("no-edges", "no start and end edges: the faces' own boundaries choose the sides"),
      ZelHostOpt::Output("o3p", {".o3p"}, "write the result's lattice"),
      ZelHostMeshOption(),
      ZelHostRecordOption()};
  if (iTwoFaces) {
    // The five numbers already include the bottom size and height, hence the exclusion of --box.
    options.push_back(ZelHostOpt::Numbers("frustum", 5, "X,Y,Z,TX,TY", "a frustum: the box's bottom, a TX x TY top at Z")
                          .Above(0)
                          .Excludes("box"));
    options.push_back(ZelHostOpt::Flag("two-boxes", "a second box beyond x = X shares the face x = X"));
  } else {
    // The bottom may have 0 strips, meaning no support face, while the top needs at least 1. The
    // upper bound keeps the later cast to int within range.
    options.push_back(ZelHostOpt::Integer("split-support", "N", "bottom strips along x (0: no support face)", "2").AtLeast(0).AtMost(64));
    options.push_back(ZelHostOpt::Integer("split-guide", "M", "top strips along x", "1").AtLeast(1).AtMost(64));
  }
  return options;
}

// Constructing the object ties the name, help and options to the run function. This happens during
// static initialisation, so no other code here calls RunGCLattice.
const ZelHostCommand kGCLattice({"gc-lattice", "a conformal lattice between the bottom and top faces of a box or frustum",
                                 GCOptionsTable(true)},
                                RunGCLattice);
const ZelHostCommand kGCMultiFaceLattice({"gc-multiface-lattice",
                                          "the conformal lattice between a bottom and a top split into strips",
                                          GCOptionsTable(false)},
                                         RunGCMultiFaceLattice);
// Shared by gc-wires and gc-radial, and placed before both because their initialisers copy it
// through SectionOptions.
const std::vector<ZelHostOption> kSectionOptions = {
    ZelHostOpt::Text("pattern", "cube|bcc|FILE.o3p", "the cell pattern: cube (the 12 edges of a cube), bcc (centre to corners) or an .o3p file", "cube"),
    ZelHostOpt::Number("bar", "L", "the target bar length (0: 3 cells per direction)", "1"),
    ZelHostOpt::Number("radius", "R", "the bar radius", "0.05").AtLeast(0),
    ZelHostOpt::Output("o3p", {".o3p"}, "write the result's lattice"),
    ZelHostMeshOption(),
    ZelHostRecordOption()};

// The command's own options come first and the shared ones after them. The parameter is taken by
// value, so the append changes only this copy.
std::vector<ZelHostOption> SectionOptions(std::vector<ZelHostOption> iOwn) {
  iOwn.insert(iOwn.end(), kSectionOptions.begin(), kSectionOptions.end());
  return iOwn;
}

const ZelHostCommand kGCWires(
    {"gc-wires", "a conformal lattice along cross-sections of wires through a box",
     SectionOptions({ZelHostBoxOption("1,1,2"),
                     ZelHostOpt::Integer("sections", "N", "cross-sections at z = k Z / (N - 1), each the box's rectangle as 4 wires", "3")
                         .AtLeast(1)
                         .AtMost(10000)})},
    RunGCWires);
// The table bounds only the margin. Relations between numbers, such as R0 < R1 or a turn of less
// than 2 pi, are checked in RunGCRadial.
const ZelHostCommand kGCRadial(
    {"gc-radial", "a conformal lattice swept by turning a cross-section of wires about an axis",
     SectionOptions({ZelHostOpt::Numbers("section", 4, "R0,R1,Z0,Z1", "the rectangle [R0,R1] x [Z0,Z1] of the half-plane y = 0", "9,11,-1,1"),
                     ZelHostOpt::Number("margin", "M", "the volume: the rectangle grown by M, swept in 90 steps", "0.5").AtLeast(0),
                     ZelHostOpt::Numbers("axis-origin", 3, "x,y,z", "a point of the axis", "0,0,0"),
                     ZelHostOpt::Numbers("axis", 3, "x,y,z", "the axis direction", "0,0,1"),
                     ZelHostOpt::Numbers("angles", 2, "A0,A1", "start and end angle (radians)", "0,1.5707963267948966")})},
    RunGCRadial);
// The three ways of giving a radius exclude one another, so the order of the tests in
// RunAdaptiveLattice does not matter. The grid of 5 nodes per direction is the default when no
// lattice file is given.
const ZelHostCommand kAdaptiveLattice(
    {"adaptive-lattice",
     "a lattice attached to a box with a uniform or varying bar radius",
     {ZelHostBoxOption("10,10,10"),
      ZelHostOpt::Input("lattice", "the lattice, an .o3p file").Excludes("cubic"),
      ZelHostOpt::Numbers("cubic", 3, "NX,NY,NZ", "a cubic grid of nodes and beams filling the box", "5,5,5"),
      ZelHostOpt::Number("radius", "R", "one bar radius").Excludes("radius-pairs").Excludes("radius-points"),
      ZelHostOpt::Numbers("radius-pairs", 0, "t1,r1,t2,r2,...", "the radius along the direction").Group(1)
          .Excludes("radius-points"),
      ZelHostOpt::Text("radius-points", "x,y,z,r;...", "the radius at points"),
      ZelHostOpt::Numbers("origin", 3, "X,Y,Z", "origin of the variation", "0,0,0"),
      ZelHostOpt::Numbers("direction", 3, "X,Y,Z", "direction of the variation (not normalised)", "1,0,0"),
      ZelHostOpt::Numbers("left", 3, "X,Y,Z", "second axis of the frame", "0,1,0"),
      ZelHostOpt::Numbers("up", 3, "X,Y,Z", "third axis of the frame", "0,0,1"),
      ZelHostOpt::Text("interp", "linear|poly|N", "interpolation of the varying radius", "linear"),
      ZelHostOpt::Output("o3p", {".o3p"}, "write the result's lattice"),
      ZelHostMeshOption(),
      ZelHostRecordOption()}},
    RunAdaptiveLattice);

}  // namespace

// Writes to the output's temporary path and commits only after a good write, so a failure returns
// false without committing. A body that holds no lattice returns false before any file is opened.
bool ZelHostWriteResultLattice(const ZelBody& iBody, ZelHostOutput& ioOutput) {
  const auto lattice = LatticeOf(iBody);
  if (!lattice) return false;
  {
    // The inner block closes the stream before Commit is called, so buffered text has left the
    // stream by then.
    std::ofstream file(ioOutput.TempPath(), std::ios::trunc);
    if (file) lattice::StreamO3P(file, *lattice);
    // One test covers both a file that did not open and a write that failed, as either leaves the
    // stream in a failed state.
    if (!file) return false;
  }
  return ioOutput.Commit();
}
