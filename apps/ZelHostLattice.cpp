// "lattice-nb": a lattice attached to the volume of a box by the LatticeNB operator;
// "conformal-lattice": a lattice grown in a box, an L-shaped prism or a sphere by the
// conformal lattice operator, with or without a frame field. With --mesh, the result is
// made explicit by the explicit-poly-body operator and written.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "LatticeFrameFields.h"
#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateConformalLatticeTopOper.h"
#include "ZelCreateLatticeNBTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelQxBarGraph.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTriangleDistanceTree.h"

// Two host commands turn parsed options into a body, run a lattice operator on its single volume,
// then read the bar graph back from the result and print what it holds. Both follow one order:
// build the body, set the operator's inputs, record it, run it, and only then ask for its result.
// The lattice is looked up by the same volume that was given to the operator, so that pointer
// links input and output. Helpers print their own failure and hand back null or a nonzero code,
// which the run functions pass on as the exit code. Optional file outputs come last, after the
// console report.
int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

namespace {

// Triangles index into this mesh's own points, counting from 0, and their corner order decides
// which side faces outward.
struct Mesh {
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
};

// A closed body of the factory with one face per mesh; null after a line.
ZelBody* BodyOfFaces(const char* iCommand, ZelGeoFactory& ioFactory, const std::vector<Mesh>& iFaces) {
  // Each mesh keeps its own point list, so corners shared by neighbouring faces occur once per
  // face in what the importer receives.
  auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  for (const Mesh& m : iFaces) {
    auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
    mesh->SetGeometry(m.points, m.triangles);
    polyBody->MakeFace(mesh.get());
  }
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&ioFactory, nullptr, polyBody.get()));
  ZelBody* body = nullptr;
  // A missing importer, a nonzero code and a null body all end in the same message. The order
  // matters, as Run may only be called once the importer is known to exist.
  if (!importer || importer->Run(body) != 0 || !body) {
    std::cerr << iCommand << ": the volume could not be made" << std::endl;
    return nullptr;
  }
  // The body is handed out as a plain pointer and no caller here deletes it, so the factory has to
  // outlive every use of it.
  return body;
}

// The prism over [0,A]^2 without (B,A]^2 from z = 0 to H, one planar face per side.
ZelBody* LShapeBody(ZelGeoFactory& ioFactory, double a, double b, double h) {
  // The corners run counterclockwise seen from above. With A = 10 and B = 4 they are (0,0),
  // (10,0), (10,4), (4,4), (4,10), (0,10). The fourth is a reentrant corner, so the caps go
  // through a polygon triangulation instead of a simple fan.
  const std::vector<std::array<double, 2>> outline = {{0, 0}, {a, 0}, {a, b}, {b, b}, {b, a}, {0, a}};
  const size_t n = outline.size();
  std::vector<Mesh> faces;
  for (int top = 0; top < 2; ++top) {
    Mesh cap;
    for (const auto& p : outline) cap.points.push_back({p[0], p[1], top ? h : 0.0});
    // Both caps use the same triangulation. The bottom one swaps the last two corners of each
    // triangle, so that the caps face opposite ways, as a closed body needs.
    for (const auto& t : ZelTopTools::TriangulatePolygon(outline))
      cap.triangles.push_back(top ? ZelIPolyMesh::Triangle{t[0], t[1], t[2]} : ZelIPolyMesh::Triangle{t[0], t[2], t[1]});
    faces.push_back(cap);
  }
  for (size_t i = 0; i < n; ++i) {
    const auto& p = outline[i];
    // The modulo joins the last corner back to the first, which closes the ring of side faces.
    const auto& q = outline[(i + 1) % n];
    // Corners go along the outline at z = 0 and back at z = H. For the side from (0,0) to (A,0)
    // this gives a normal towards -y, out of the prism, and it stays outward only while the
    // outline is counterclockwise.
    faces.push_back({{{p[0], p[1], 0}, {q[0], q[1], 0}, {q[0], q[1], h}, {p[0], p[1], h}}, {{0, 1, 2}, {0, 2, 3}}});
  }
  return BodyOfFaces("conformal-lattice", ioFactory, faces);
}

// An icosphere of radius R about the origin, 20 x 4^4 triangles, as one face.
ZelBody* SphereBody(ZelGeoFactory& ioFactory, double iRadius) {
  // The golden ratio, which places the twelve corners of a regular icosahedron on three crossed
  // rectangles.
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  Mesh m;
  m.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  m.triangles = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                 {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  // Pushes a point out along its direction from the origin to distance 1. A point at the origin
  // has no direction, but neither the corners nor the edge midpoints used here lie there.
  auto onSphere = [](const ZelMathPoint& p) { return ZelMathPoint() + p.AsVector().Normalized(); };
  for (auto& p : m.points) p = onSphere(p);
  // Each level replaces a triangle by four, so the count goes 20, 80, 320, 1280, 5120.
  for (int level = 0; level < 4; ++level) {
    // Midpoints already made in this level, by edge. The map starts empty each time because the
    // edges of the previous level no longer exist.
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int i, int j) {
      // The smaller index comes first, so the two triangles sharing an edge find the same midpoint
      // although they walk it in opposite directions. Without this the sphere would have
      // unconnected seams.
      const auto key = std::minmax(i, j);
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      const ZelMathPoint& a = m.points[static_cast<size_t>(i)];
      const ZelMathPoint& b = m.points[static_cast<size_t>(j)];
      // The new point is computed in full before the vector grows. Growing may move the storage
      // and leave a and b dangling, so they must not be used after this line.
      m.points.push_back(onSphere(a + (b - a) * 0.5));
      return middle[key] = static_cast<int>(m.points.size()) - 1;
    };
    // The new triangles are gathered apart, as the loop is still reading the old list.
    std::vector<ZelIPolyMesh::Triangle> finer;
    for (const auto& f : m.triangles) {
      const int x = mid(f[0], f[1]), y = mid(f[1], f[2]), z = mid(f[2], f[0]);
      // Three corner triangles and the middle one, all with the winding of the parent, so the
      // orientation survives every level.
      finer.insert(finer.end(), {{f[0], x, z}, {f[1], y, x}, {f[2], z, y}, {x, y, z}});
    }
    m.triangles.swap(finer);
  }
  // The radius is applied last, so all subdivision works on the unit sphere.
  for (auto& p : m.points) p = ZelMathPoint() + p.AsVector() * iRadius;
  return BodyOfFaces("conformal-lattice", ioFactory, {m});
}

// Gives null for a null body as well as for one with no volume or several, so callers need to test
// only the volume. The list counts from 1.
ZelVolume* OnlyVolume(const ZelBody* iBody) {
  ZelListPtrZelVolume volumes;
  if (iBody) iBody->GetVolumes(volumes);
  return volumes.Size() == 1 ? volumes[1] : nullptr;
}

// The bar graph "#BG.1" of a surface, or null.
std::shared_ptr<LatticeNBModel> LatticeOf(const ZelGeoImplicitSurface* iSurface) {
  // A null surface, an absent resource and a resource of another type all come out as null, which
  // callers report as a missing bar graph.
  ZelImplicitResource* resource = nullptr;
  if (!iSurface || iSurface->GetImplicitResource(ZelUnicodeString("#BG.1"), resource) != S_OK) return nullptr;
  const auto* barGraph = dynamic_cast<const ZelQxBarGraph*>(resource);
  return barGraph ? barGraph->GetLatticeNBModel() : nullptr;
}

// --o3p: the lattice as ".o3p" text through the reserved output.
int WriteO3P(const char* iCommand, const ZelHostArgs& iArgs, const LatticeNBModel& iLattice) {
  // Without the option there is nothing to do, and that counts as success.
  if (!iArgs.Has("o3p")) return 0;
  ZelHostOutput& out = iArgs.Output("o3p");
  {
    // The text goes to a temporary path first. The inner block ends the stream's life, and so
    // closes the file, before Commit is called on the output.
    std::ofstream file(out.TempPath());
    lattice::StreamO3P(file, iLattice);
    if (!file) {
      std::cerr << iCommand << ": the lattice could not be written to " << out.Path() << std::endl;
      return 1;
    }
  }
  if (!out.Commit()) return 1;
  std::cout << iCommand << ": lattice written to " << out.Path() << std::endl;
  return 0;
}

// --mesh: the result made explicit, measured and written.
int MakeExplicit(const char* iCommand, const ZelHostArgs& iArgs, ZelGeoFactory& ioFactory, ZelBody& iResult) {
  // An absent option counts as success, so callers can return this function's value directly as
  // their exit code.
  if (!iArgs.Has("mesh")) return 0;
  ZelTopData topData;
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op(ZelCreateBuildExplicitPolyBodyTopOper(&ioFactory, &topData, &iResult));
  if (!op) {
    std::cerr << iCommand << ": the explicit-poly-body creator refused the result" << std::endl;
    return 1;
  }
  if (ZelHostRunAndPrint(iCommand, *op) != 0) return 1;
  const auto mesh = ZelHostExplicitMesh(iCommand, *op->GetResult());
  if (!mesh) return 1;
  ZelPolyMeshCheckReport report;
  ZelPolyMeshMassProperties mass;
  // The check has to come first, as the measures take its report as input.
  ZelPolyMeshChecker::Run(*mesh, report);
  // A negative value means the measures failed. The volume is then left out of the line, but the
  // mesh is still written.
  const bool measured = ZelPolyMeshMeasures::Compute(*mesh, report, mass) >= 0;
  std::cout << iCommand << ": lattice body " << mesh->GetTriangleCount() << " triangles, "
            << (report.IsClosed() ? "closed" : "NOT closed");
  if (measured) std::cout << ", volume " << mass.volume;
  std::cout << std::endl;
  if (ZelHostWriteMesh(iCommand, iArgs.Output("mesh"), *mesh) != 0) return 1;
  std::cout << iCommand << ": mesh written to " << iArgs.Output("mesh").Path() << std::endl;
  // An open or unmeasured mesh ends in code 1 even though its file has been written, so the file
  // remains available for inspection.
  return report.IsClosed() && measured ? 0 : 1;
}

// ---- lattice-nb

std::shared_ptr<LatticeNBModel> CubicLattice(const std::vector<double>& iBox, long iCells, double iRadius) {
  // Nodes are added with i running fastest, then j, then k, and the beams below refer to them by
  // that position. Changing the loop order in one place without the other would connect the wrong
  // nodes.
  auto model = std::make_shared<LatticeNBModel>();
  // N cells need N + 1 nodes along an axis: 2 cells give 27 nodes and 54 beams.
  const long n = iCells + 1;
  // Spreads the nodes evenly between the radius and the side less the radius, so the bars' round
  // ends stay within the box. For a side of 10, radius 0.3 and 2 cells the positions are 0.3, 5
  // and 9.7. At least one cell is needed, or this divides by zero.
  auto at = [&](int a, long i) { return iRadius + (iBox[static_cast<size_t>(a)] - 2 * iRadius) * static_cast<double>(i) / static_cast<double>(iCells); };
  for (long k = 0; k < n; ++k)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < n; ++i) model->AddNode(at(0, i), at(1, j), at(2, k), iRadius);
  for (long k = 0; k < n; ++k)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < n; ++i) {
        // With n = 3, node (2,1,1) has the id 2 + 3 * (1 + 3 * 1) = 14. Its neighbours along the
        // axes are 1, 3 and 9 ids away.
        const auto id = static_cast<uint32_t>(i + n * (j + n * k));
        // Beams go only towards the higher neighbour, so each edge is added once, and the tests
        // stop at the last node of a row, column or layer.
        if (i + 1 < n) model->AddBeam(id, id + 1, iRadius, iRadius);
        if (j + 1 < n) model->AddBeam(id, static_cast<uint32_t>(id + n), iRadius, iRadius);
        if (k + 1 < n) model->AddBeam(id, static_cast<uint32_t>(id + n * n), iRadius, iRadius);
      }
  return model;
}

int RunLatticeNB(const ZelHostArgs& iArgs) {
  const std::vector<double> box = iArgs.Numbers("box");
  std::shared_ptr<LatticeNBModel> model;
  // A lattice that is read in is used with its own coordinates and is not fitted to the box.
  if (iArgs.Has("o3p")) {
    model = std::make_shared<LatticeNBModel>();
    std::ifstream file(iArgs.Get("o3p"));
    if (!lattice::ReadO3P(file, *model)) {
      std::cerr << "lattice-nb: " << iArgs.Get("o3p") << " is not an .o3p lattice" << std::endl;
      return 1;
    }
  } else {
    const double radius = iArgs.Number("radius");
    // Equality is refused too, since the inset range would then shrink to a single position along
    // the shortest side and nodes would coincide.
    if (2 * radius >= std::min({box[0], box[1], box[2]})) {
      std::cerr << "lattice-nb: the inset 2 x " << radius << " leaves nothing of the box" << std::endl;
      return 1;
    }
    model = CubicLattice(box, iArgs.Integer("cells"), radius);
  }
  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelVolume* volume = OnlyVolume(body);
  ZelTopData topData;
  std::unique_ptr<ZelCreateLatticeNBTopOper> op(ZelCreateCreateLatticeNBTopOper(&factory, &topData, body));
  if (!op || !volume) {
    std::cerr << "lattice-nb: the creator refused the body" << std::endl;
    return 1;
  }
  // The volume and the model must be in place before the operator is recorded and run.
  op->SetVolume(volume);
  op->SetLatticeNBModel(model);
  if (ZelHostRecordOperator("lattice-nb", iArgs, *op, factory) != 0) return 1;
  if (ZelHostRunAndPrint("lattice-nb", *op) != 0) return 1;
  const ZelGeoImplicitSurface* surface = ZelHostSurfaceOf(*op->GetResult(), volume);
  // A null surface also gives null here, so once this test has passed the surface can be used
  // below without another check.
  const auto held = LatticeOf(surface);
  if (!held) {
    std::cerr << "lattice-nb: the result holds no bar graph \"#BG.1\"" << std::endl;
    return 1;
  }
  // Starts as null, so a failed lookup is printed as missing. This line only reports and does not
  // change the exit code.
  ZelINoxObject* dependency = nullptr;
  surface->GetObject(ZelUnicodeString("#BPH.1"), dependency);
  std::cout << "lattice-nb: expression " << surface->GetExpression().str() << std::endl;
  std::cout << "lattice-nb: dependency \"#BPH.1\" " << (dependency == op->GetResult() ? "the result body" : "missing")
            << std::endl;
  // The pointers are compared, not the contents, which shows whether the result shares the model
  // passed in or holds a different object.
  std::cout << "lattice-nb: resource \"#BG.1\" " << held->NumNodes() << " nodes, " << held->NumBeams() << " beams, "
            << (held == model ? "the caller's very model" : "another model") << std::endl;
  return MakeExplicit("lattice-nb", iArgs, factory, *op->GetResult());
}

// The limits protect CubicLattice: at least one cell avoids the division by zero, and at most 100
// keeps the ids up to 1,030,300, well within 32 bits. As the file input excludes the cell count
// and radius, those are read only when the lattice is generated.
const ZelHostCommand kLatticeNB(
    {"lattice-nb",
     "a lattice (read, or cubic) attached to the volume of a box as a bar graph; with --mesh, made explicit",
     {ZelHostBoxOption("10,10,10"),
      ZelHostOpt::Input("o3p", "the lattice, as .o3p text").Excludes("cells").Excludes("radius"),
      ZelHostOpt::Integer("cells", "N", "a cubic lattice of N x N x N cells over the box inset by the radius", "2")
          .AtLeast(1)
          .AtMost(100),
      ZelHostOpt::Number("radius", "R", "the bar radius and inset of the cubic lattice (mm)", "0.3").Above(0),
      ZelHostRecordOption(), ZelHostMeshOption()}},
    RunLatticeNB);

// ---- conformal-lattice

// The frame field over the volume's box: "identity", "rotate:DEG" or "halves:D1,D2".
std::string CheckFrameField(const std::string& iText) {
  // An empty return means the text is accepted; otherwise it is the message for the user.
  if (iText == "identity") return "";
  char* end = nullptr;
  if (iText.rfind("rotate:", 0) == 0) {
    const double deg = std::strtod(iText.c_str() + 7, &end);
    // The number must reach the end of the text, which refuses "rotate:30x", and must have used at
    // least one character, which refuses a bare "rotate:". The finite test refuses "inf" and
    // "nan", which strtod would accept.
    return *end == '\0' && end != iText.c_str() + 7 && std::isfinite(deg) ? "" : "rotate:DEG needs a number";
  }
  if (iText.rfind("halves:", 0) == 0) {
    const double d1 = std::strtod(iText.c_str() + 7, &end);
    if (*end != ',' || !std::isfinite(d1)) return "halves:D1,D2 needs two numbers";
    const char* second = end + 1;
    const double d2 = std::strtod(second, &end);
    // The second number gets the same tests from just after the comma, so "halves:1," is refused
    // and "halves:1,0.5" accepted.
    return *end == '\0' && end != second && std::isfinite(d2) ? "" : "halves:D1,D2 needs two numbers";
  }
  return "identity, rotate:DEG or halves:D1,D2";
}

// Relies on CheckFrameField having accepted the text, since nothing is tested again here. The cell
// counts lose any fraction, so 2.7 becomes 2. For "identity" neither branch applies and the field
// stays as constructed.
std::unique_ptr<lattice::poly::LatticeFrameFields> MakeFrameField(const std::string& iText, const ZelMathBox& iBox,
                                                                  const std::vector<double>& iCells) {
  auto field = std::make_unique<lattice::poly::LatticeFrameFields>(iBox, static_cast<int>(iCells[0]),
                                                                   static_cast<int>(iCells[1]), static_cast<int>(iCells[2]));
  if (field->IsEmpty()) return nullptr;
  if (iText.rfind("rotate:", 0) == 0) {
    const double a = std::strtod(iText.c_str() + 7, nullptr) * 3.14159265358979323846 / 180.0;
    // A turn about z, so the third row stays as it is. For rotate:90 the first row becomes (0,1,0)
    // and the second (-1,0,0), up to rounding.
    ZelMathMatrix3x3 frame = ZelMathMatrix3x3::Identity();  // rows: the turned lattice directions
    frame(0, 0) = std::cos(a);
    frame(0, 1) = std::sin(a);
    frame(1, 0) = -std::sin(a);
    frame(1, 1) = std::cos(a);
    for (size_t c = 0; c < field->CellCount(); ++c) field->SetFrame(c, frame);
  } else if (iText.rfind("halves:", 0) == 0) {
    char* end = nullptr;
    const double d1 = std::strtod(iText.c_str() + 7, &end);
    // The first parse stopped at the comma, so the second starts one character later.
    const double d2 = std::strtod(end + 1, nullptr);
    // Cells whose centre lies below the middle in x get D1, the others D2. With 4 cells in x, i =
    // 0 and 1 get D1. With 3, only i = 0 does, as the centre cell fails the strict test, and with
    // a single cell D2 applies everywhere.
    for (int k = 0; k < field->GetNz(); ++k)
      for (int j = 0; j < field->GetNy(); ++j)
        for (int i = 0; i < field->GetNx(); ++i)
          field->SetDensity(field->CellIndex(i, j, k), 2 * i + 1 < field->GetNx() ? d1 : d2);
  }
  return field;
}

int RunConformalLattice(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  if (iArgs.Has("lshape")) {
    const std::vector<double> l = iArgs.Numbers("lshape");
    // B equal to A would leave no notch and put outline corners on top of each other. Written as a
    // negation, the test also catches values that do not compare. A bad option combination returns
    // 2, failures in the work return 1.
    if (!(l[1] < l[0])) {
      std::cerr << "conformal-lattice: --lshape A,B,H needs B below A" << std::endl;
      return 2;
    }
    body = LShapeBody(factory, l[0], l[1], l[2]);
  } else if (iArgs.Has("sphere")) {
    body = SphereBody(factory, iArgs.Number("sphere"));
  } else {
    const std::vector<double> box = iArgs.Numbers("box");
    body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  }
  ZelVolume* volume = OnlyVolume(body);
  ZelTopData topData;
  std::unique_ptr<ZelCreateConformalLatticeTopOper> op(ZelCreateCreateConformalLatticeTopOper(&factory, &topData, body));
  if (!op || !volume) {
    std::cerr << "conformal-lattice: the creator refused the body" << std::endl;
    return 1;
  }
  op->SetVolume(volume);
  op->SetBarLength(iArgs.Number("bar"));
  op->SetBarRadius(iArgs.Number("radius"));
  op->SetNbIterationsGaussSeidel(static_cast<int>(iArgs.Integer("gs")));
  op->SetNbIterationsJacobi(static_cast<int>(iArgs.Integer("jacobi")));
  op->SetDensityCutOff(iArgs.Number("cutoff"));
  // The operator is given only a plain pointer to the field. The owner is therefore declared
  // outside the block below, so that the field is still there when the operator is recorded and
  // run.
  std::unique_ptr<lattice::poly::LatticeFrameFields> field;
  if (iArgs.Has("frame-field")) {
    // The field covers the bounding box of the volume, so for the L-shape it has cells in the
    // notch too, and for the sphere cells in the corners outside it.
    field = MakeFrameField(iArgs.Get("frame-field"), volume->GetBoundingBox(), iArgs.Numbers("frame-cells"));
    if (!field) {
      std::cerr << "conformal-lattice: the frame field could not be made" << std::endl;
      return 1;
    }
    op->SetFrameField(field.get());
  }
  if (ZelHostRecordOperator("conformal-lattice", iArgs, *op, factory) != 0) return 1;
  if (ZelHostRunAndPrint("conformal-lattice", *op) != 0) return 1;
  const auto lattice = LatticeOf(ZelHostSurfaceOf(*op->GetResult(), volume));
  if (!lattice) {
    std::cerr << "conformal-lattice: the result holds no bar graph \"#BG.1\"" << std::endl;
    return 1;
  }
  // Infinity and zero let the first beam set both bounds. With no beams they would be meaningless
  // and the mean would divide by zero, so the printing below is skipped then.
  double shortest = std::numeric_limits<double>::infinity(), longest = 0, sum = 0;
  // The iterator yields an id, not a beam. The beam in turn holds two node ids, and the length is
  // the straight distance between those nodes.
  for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
    const auto& b = lattice->GetBeam(*it);
    const auto& p = lattice->GetNodeFromId(b.first);
    const auto& q = lattice->GetNodeFromId(b.second);
    const double length = ZelMathPoint(p.x, p.y, p.z).DistanceTo({q.x, q.y, q.z});
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
    sum += length;
  }
  // The largest signed distance of a node to the volume's triangulation, its faces'
  // points welded where they coincide.
  std::vector<ZelMathPoint> points;
  std::vector<ZelTriangleDistanceTree::Triangle> triangles;
  // Faces bring their own point lists, so a shared corner arrives several times. The meshes built
  // for the L-shape list 36 points for 12 corners. The key is the exact coordinates, with no
  // tolerance, so points that differ in the last digit stay apart.
  std::map<std::array<double, 3>, uint32_t> welded;
  ZelListPtrZelFace faces;
  volume->GetFaces(faces);
  for (const ZelFace* f : faces) {
    // Translates this face's own point indices into the welded ones, which is why every point adds
    // an entry, new or not.
    std::vector<uint32_t> ids;
    for (const ZelMathPoint& p : f->GetPoints()) {
      // The next free index is offered. If the position is already known, emplace keeps the old
      // entry and its index is used, so map and point list stay in step.
      auto [it, added] = welded.emplace(std::array<double, 3>{p.x, p.y, p.z}, static_cast<uint32_t>(points.size()));
      if (added) points.push_back(p);
      ids.push_back(it->second);
    }
    for (const auto& t : f->GetTriangles())
      triangles.push_back({ids[static_cast<size_t>(t[0])], ids[static_cast<size_t>(t[1])], ids[static_cast<size_t>(t[2])]});
  }
  const ZelTriangleDistanceTree tree(points, triangles);
  // Starts below any distance because the values may be negative, and a start at zero would hide a
  // result where all of them are. A lattice without nodes prints minus infinity.
  double worst = -std::numeric_limits<double>::infinity();
  for (auto [it, end] = lattice->GetNodes(); it != end; ++it) {
    const auto& n = lattice->GetNodeFromId(static_cast<uint32_t>(*it));
    worst = std::max(worst, tree.SignedDistance({n.x, n.y, n.z}));
  }
  std::cout << "conformal-lattice: " << lattice->NumNodes() << " nodes, " << lattice->NumBeams() << " beams" << std::endl;
  if (lattice->NumBeams() > 0)
    std::cout << "conformal-lattice: beam length min " << shortest << ", mean " << sum / lattice->NumBeams() << ", max "
              << longest << std::endl;
  std::cout << "conformal-lattice: largest signed distance of a node to the volume " << worst << std::endl;
  // The lattice text is written before the mesh is attempted, so it is kept even if making the
  // body explicit fails.
  if (WriteO3P("conformal-lattice", iArgs, *lattice) != 0) return 1;
  return MakeExplicit("conformal-lattice", iArgs, factory, *op->GetResult());
}

// The frame field and its cell counts each require the other, so the run function can read the
// counts whenever a field is given. The three shapes exclude one another, and the box with its
// default applies when neither of the others is chosen. Unlike in the other command, a bar radius
// of zero is accepted.
const ZelHostCommand kConformalLattice(
    {"conformal-lattice",
     "a lattice grown in a box, an L-shaped prism or a sphere, or along a frame field over its box",
     {ZelHostBoxOption("10,10,10").Excludes("lshape").Excludes("sphere"),
      ZelHostOpt::Numbers("lshape", 3, "A,B,H", "the prism over [0,A]^2 without [B,A]^2, of height H (mm)")
          .Above(0)
          .Excludes("sphere"),
      ZelHostOpt::Number("sphere", "R", "a sphere of radius R about the origin (mm)").Above(0),
      ZelHostOpt::Number("bar", "L", "the bar length (mm)", "2.5").Above(0),
      ZelHostOpt::Number("radius", "R", "the bar radius (mm)", "0.25").AtLeast(0),
      ZelHostOpt::Integer("gs", "N", "Gauss-Seidel sweeps", "0").AtLeast(0).AtMost(100000),
      ZelHostOpt::Integer("jacobi", "N", "Jacobi sweeps", "1000").AtLeast(0).AtMost(100000),
      ZelHostOpt::Number("cutoff", "C", "the density cut-off", "0").AtLeast(0),
      ZelHostOpt::Text("frame-field", "identity|rotate:DEG|halves:D1,D2", "grow the lattice along a frame field")
          .Check(CheckFrameField)
          .Needs("frame-cells"),
      ZelHostOpt::Numbers("frame-cells", 3, "NX,NY,NZ", "the frame field's cells").AtLeast(1).AtMost(200).Needs("frame-field"),
      ZelHostOpt::Output("o3p", {".o3p"}, "write the lattice of the result's \"#BG.1\""), ZelHostRecordOption(),
      ZelHostMeshOption()}},
    RunConformalLattice);

}  // namespace
