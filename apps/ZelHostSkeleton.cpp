// "distance-map" and "skeleton-graph": the distance map of a planar face as an elevation
// mesh, and the skeleton graph that the watershed builder extracts from it. The face is a
// rectangle, a square ring, an annulus of two closed edges or a polygon, in the plane
// through --origin with normal --normal (in-plane axes u, the projection of X, or of Y when
// the normal is near X, and v = n x u).
#include <algorithm>
#include <chrono>
#include <functional>
#include <tuple>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "ZelAtomicFile.h"
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include "ZelBuild2DSkeletonFromDistanceMapAsElevation.h"
#include "ZelExtract2DBoundaries.h"
#include "ZelExtract2DSkeletonTopOper.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelDiagnostics.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshWriters.h"
#include "ZelSkeletonBoundarySampling.h"
#include "ZelTopTools.h"

namespace {

using Clock = std::chrono::steady_clock;
// Uses the steady clock, so a change of the system time during a run cannot distort a duration.
double Since(Clock::time_point iStart) { return std::chrono::duration<double>(Clock::now() - iStart).count(); }

// Copies what the library writes to where it went before and into a text, while alive.
class ConsoleTee {
 public:
  // Members are initialised in the order of their declaration, not of this list: _buf needs
  // _before and _text, and _tee needs _buf. Keep the fields in that order. The outputs are
  // switched in the body, when the whole chain exists.
  ConsoleTee() : _before(ZelNoxOutput::GetOut().Stream()), _buf(_before.rdbuf(), _text.rdbuf()), _tee(&_buf) {
    Route(&_tee);
  }
  // The destructor body runs before the members are destroyed, so the outputs let go of _tee while
  // it is still alive.
  ~ConsoleTee() { Route(&_before); }
  std::string Text() const { return _text.str(); }
  // The number that follows iLabel in the text; a negative value when it is not there.
  double After(const std::string& iLabel) const {
    // Uses the first occurrence only. With the label "time: " the text "time: 0.25 s" gives 0.25;
    // a label with no number behind it gives 0, because atof reports no error.
    const std::string text = _text.str();
    const size_t at = text.find(iLabel);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + iLabel.size());
  }

 private:
  class Buf : public std::streambuf {
   public:
    // No put area is set, so single characters arrive in overflow and blocks in xsputn, and
    // nothing is held back in this buffer.
    Buf(std::streambuf* iA, std::streambuf* iB) : _a(iA), _b(iB) {}

   protected:
    int overflow(int c) override {
      // End-of-file here means that there is no character to write. The answer must differ from
      // eof, which would signal a failure.
      if (c == traits_type::eof()) return traits_type::not_eof(c);
      if (_a) _a->sputc(static_cast<char>(c));
      _b->sputc(static_cast<char>(c));
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      if (_a) _a->sputn(s, n);
      _b->sputn(s, n);
      // Reports n whatever the two targets returned, so a target that fails does not put the tee
      // stream into an error state.
      return n;
    }
    // The single bar is intended: both buffers are flushed even if the first fails, and -1 from
    // either one makes the result -1.
    int sync() override { return (_a ? _a->pubsync() : 0) | _b->pubsync(); }

   private:
    std::streambuf *_a, *_b;  // _a is null for a stream that drops everything
  };
  static void Route(std::ostream* iTo) {
    ZelNoxOutput::GetOut().Redirect(iTo);
    ZelNoxOutput::GetQrt().Redirect(iTo);
    ZelDiag::Redirect(iTo);
  }
  std::ostream& _before;
  std::ostringstream _text;
  Buf _buf;
  std::ostream _tee;
};

// The face of the command line (the parser has checked each value), or null after a line
// on stderr.
ZelBody* MakeFace(const char* iCommand, const ZelHostArgs& iArgs, ZelGeoFactory& ioFactory) {
  // The return type is spelled out so that "return fail(...)" can leave MakeFace directly with a
  // null body.
  auto fail = [&](const std::string& iWhy) -> ZelBody* {
    std::cerr << iCommand << ": " << iWhy << std::endl;
    return nullptr;
  };
  int shapes = 0;
  // The shapes are counted here because their options do not exclude each other: none and two or
  // more are refused alike.
  for (const char* s : {"rect", "ring", "annulus", "polygon"}) shapes += iArgs.Has(s) ? 1 : 0;
  if (shapes != 1) return fail("give exactly one of --rect W,H, --ring W,w, --annulus R,r, --polygon x1,y1,...");
  const std::vector<double> origin = iArgs.Numbers("origin"), normal = iArgs.Numbers("normal");
  const ZelMathVector n = ZelMathVector(normal[0], normal[1], normal[2]).Normalized();
  // A normalised vector has length 1, so 0.5 separates it clearly from a zero one. The negated
  // comparison also refuses a NaN, for which every comparison is false.
  if (!(n.Norm() > 0.5)) return fail("--normal must not be the zero vector");
  const long segments = iArgs.Integer("segments");
  // Near X the projection of X onto the plane would be almost zero and its direction unreliable,
  // so Y is used there. The normal (0,0,1) gives u = (1,0,0) and v = (0,1,0); the normal (1,0,0)
  // gives u = (0,1,0) and v = (0,0,1).
  const ZelMathVector axis = std::abs(n.x) > 0.9 ? ZelMathVector(0, 1, 0) : ZelMathVector(1, 0, 0);
  const ZelMathVector u = (axis - n * n.Dot(axis)).Normalized();
  const ZelMathPlane plane(ZelMathPoint(origin[0], origin[1], origin[2]), u, n.Cross(u));
  // Takes (u, v) pairs to points in space. The flag marks a loop that is one closed curve, as the
  // circles are, rather than a polygon with corners.
  auto loop = [&](const std::vector<std::array<double, 2>>& iUV, bool iCurve) {
    ZelPlanarFaceLoop l;
    for (const auto& q : iUV) l.points.push_back(plane.Evaluate(q[0], q[1]));
    l.closedCurve = iCurve;
    return l;
  };
  auto rect = [](double w, double h) {
    // Counter-clockwise about the origin: w = 4 and h = 2 give (-2,-1), (2,-1), (2,1), (-2,1).
    return std::vector<std::array<double, 2>>{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  };
  auto circle = [&](double r) {
    std::vector<std::array<double, 2>> c;
    // The start point is not repeated at the end: 4 segments give the angles 0, 90, 180 and 270
    // degrees. M_PI makes the expression floating-point before the division by the integer count.
    for (long i = 0; i < segments; ++i)
      c.push_back({r * std::cos(2 * M_PI * i / segments), r * std::sin(2 * M_PI * i / segments)});
    return c;
  };
  ZelBody* body = nullptr;
  if (iArgs.Has("rect")) {
    const std::vector<double> v = iArgs.Numbers("rect");
    body = ZelTopTools::CreatePlanarFaceBody(ioFactory, plane, loop(rect(v[0], v[1]), false), {});
  } else if (iArgs.Has("ring")) {
    const std::vector<double> v = iArgs.Numbers("ring");
    // Checked here because the option can only test each number by itself. Equal sides are refused
    // too, as they would leave no area between the loops.
    if (!(v[0] > v[1])) return fail("--ring takes sides W,w with W > w");
    body = ZelTopTools::CreatePlanarFaceBody(ioFactory, plane, loop(rect(v[0], v[0]), false), {loop(rect(v[1], v[1]), false)});
  } else if (iArgs.Has("annulus")) {
    const std::vector<double> v = iArgs.Numbers("annulus");
    if (!(v[0] > v[1])) return fail("--annulus takes radii R,r with R > r");
    body = ZelTopTools::CreatePlanarFaceBody(ioFactory, plane, loop(circle(v[0]), true), {loop(circle(v[1]), true)});
  } else {
    const std::vector<double> v = iArgs.Numbers("polygon");
    // The numbers come in pairs, so fewer than 6 means fewer than three points.
    if (v.size() < 6) return fail("--polygon takes at least three points x1,y1,x2,y2,x3,y3");
    std::vector<std::array<double, 2>> uv;
    for (size_t i = 0; i + 1 < v.size(); i += 2) uv.push_back({v[i], v[i + 1]});
    body = ZelTopTools::CreatePlanarFaceBody(ioFactory, plane, loop(uv, false), {});
  }
  if (!body) return fail("the face cannot be made (a loop crosses itself or another, or has no area)");
  return body;
}

// What the chain up to the distance map gives.
struct MapStages {
  // Starts as a failure, so a result that was never filled cannot pass for a good one. The other
  // fields may be used only when this is not negative.
  HRESULT hr = E_FAIL;
  std::vector<ZelMathPoint> boundaryPoints;
  ZelMathTransformation T;
  // Shared pointers, because the objects in RunMap that produce the slab and the mesh are
  // destroyed when it returns.
  nox::SharedPtr<ZelPolyBody> slab;
  nox::SharedPtr<ZelIPolyMesh> mesh;
};

// Sampling, alignment and extrusion, the points carried into the aligned frame, the
// distance map; each stage's time on stdout.
MapStages RunMap(const char* iCommand, const SF::SFSWContext& iContext, ZelGeoFactory& ioFactory, ZelBody* iFace,
                 double iStep) {
  // Each stage stores its code in s.hr and returns at once if it is negative, with the later
  // fields left empty. The clock is restarted after each report, so the times do not overlap.
  MapStages s;
  auto t = Clock::now();
  ZelSkeletonBoundarySampling sampling(iContext);
  if ((s.hr = sampling.Run(iFace, &ioFactory, nullptr)) < 0) return s;
  std::cout << iCommand << ": boundary sampling " << Since(t) << " s" << std::endl;
  t = Clock::now();
  ZelExtract2DBoundaries boundaries(iContext, iFace);
  if ((s.hr = boundaries.Run()) < 0) return s;
  s.T = boundaries.GetAppliedTransformation();
  s.slab = boundaries.GetExtrudedBoundaries().at(0);
  // The alignment may move the face, and the sampled points have to follow it into the frame of
  // the extruded boundaries. This must come before the points are read below, or the map would be
  // built from two different frames. Nothing is moved for an identity transformation or at a
  // versioning level that does not support the step.
  if (iContext.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_TransformedBoundaryPoints) &&
      !s.T.IsIdentity())
    sampling.CarryIntoFrame(s.T);
  s.boundaryPoints = sampling.GetBoundaryPoints();
  std::cout << iCommand << ": alignment and extrusion " << Since(t) << " s" << std::endl;
  t = Clock::now();
  ZelBuild2DDistanceMapFromBoundaries map(iContext, boundaries.GetExtrudedBoundaries(), iStep);
  map.SetLowPoints(sampling.GetLowPoints());
  map.SetBoundaryPoints(s.boundaryPoints);
  if ((s.hr = map.Run()) < 0) return s;
  // The first mesh is kept; RunMap is given a single face.
  s.mesh = map.GetDeviationMapAsElevationMesh().at(0);
  std::cout << iCommand << ": distance map " << Since(t) << " s" << std::endl;
  return s;
}

// Writes text into a reserved output and renames it into place; false after a line.
bool WriteText(const char* iCommand, ZelHostOutput& ioOutput, const std::string& iText) {
  ZelAtomicFile file(ioOutput.TempPath());
  // The order matters: the text is written to the temporary path, that file is committed, and only
  // then is the output committed to its place. The chain stops at the first failure, so incomplete
  // text is never passed on to the last step.
  if (!file.IsOpen() || !file.Write(iText) || !file.Commit() || !ioOutput.Commit()) {
    std::cerr << iCommand << ": cannot write " << ioOutput.Path() << std::endl;
    return false;
  }
  return true;
}

// Returns 2 when the face cannot be made from the options and 1 when a later step fails, so a
// caller can tell bad input from a failed computation.
int RunDistanceMap(const ZelHostArgs& iArgs) {
  const char* cmd = "distance-map";
  const double step = iArgs.Number("step");
  ZelGeoFactory factory;
  ZelBody* face = MakeFace(cmd, iArgs, factory);
  if (!face) return 2;
  const SF::SFSWContext context;
  MapStages s = RunMap(cmd, context, factory, face, step);
  if (s.hr < 0) {
    std::cerr << cmd << ": the distance map failed with code " << s.hr << std::endl;
    return 1;
  }
  for (const auto& b : s.boundaryPoints)
    std::cout << cmd << ": boundary point " << b.x << " " << b.y << " " << b.z << std::endl;
  const auto& P = s.mesh->GetPoints();
  // The grid size is found by counting distinct x and y values: 12 nodes in 3 columns and 4 rows
  // give 3 x 4. This needs the nodes of a column to have exactly the same x, since the sets
  // compare without tolerance.
  std::set<double> xs, ys;
  // Starting from the infinities lets the first point set both limits.
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const auto& p : P) {
    xs.insert(p.x);
    ys.insert(p.y);
    low = std::min(low, p.z);
    high = std::max(high, p.z);
  }
  std::cout << cmd << ": grid " << xs.size() << " x " << ys.size() << std::endl;
  std::cout << cmd << ": grid origin " << P.front().x << " " << P.front().y << std::endl;
  const ZelMathMatrix3x3& R = s.T.GetMatrix();
  std::cout << cmd << ": transformation rows";
  // One bracket per row: three matrix entries, then that row's component of the translation.
  for (int r = 0; r < 3; ++r) std::cout << " [" << R(r, 0) << " " << R(r, 1) << " " << R(r, 2) << " | " << s.T.GetVector()[r] << "]";
  std::cout << std::endl;
  const ZelIPolyMesh* slab = s.slab->GetFace(0)->GetMesh();
  ZelPolyMeshCheckReport report;
  ZelPolyMeshChecker::Run(*slab, report);
  // Sums the signed volumes of the tetrahedra from the origin to each triangle; the corners
  // (1,0,0), (0,1,0), (0,0,1) add 1/6. The parts outside the body cancel only when the mesh is
  // closed, so read the number with the closed or open flag printed beside it. Triangles facing
  // inwards would make it negative.
  double volume = 0;
  for (const auto& t : slab->GetTriangles()) {
    const auto& q = slab->GetPoints();
    volume += q[t[0]].AsVector().Dot(q[t[1]].AsVector().Cross(q[t[2]].AsVector())) / 6;
  }
  std::cout << cmd << ": slab " << (report.IsClosed() ? "closed" : "open") << ", volume " << volume << std::endl;
  std::cout << cmd << ": elevation range " << low << " " << high << std::endl;
  if (iArgs.Has("xyz")) {
    std::ostringstream text;
    // 17 significant digits are enough to read back the same double.
    text.precision(17);
    for (const auto& p : P) text << p.x << " " << p.y << " " << p.z << "\n";
    if (!WriteText(cmd, iArgs.Output("xyz"), text.str())) return 1;
  }
  if (iArgs.Has("mesh") && ZelHostWriteMesh(cmd, iArgs.Output("mesh"), *s.mesh) != 0) return 1;
  return 0;
}

// Runs the same stages as RunDistanceMap and feeds their mesh to the skeleton builder. It then
// measures the builder's raw edges directly, without the operator that RunSkeleton uses.
int RunSkeletonGraph(const ZelHostArgs& iArgs) {
  const char* cmd = "skeleton-graph";
  const double step = iArgs.Number("step"), threshold = iArgs.Number("threshold");
  const long mode = iArgs.Integer("mode");
  ZelGeoFactory factory;
  ZelBody* face = MakeFace(cmd, iArgs, factory);
  if (!face) return 2;
  const SF::SFSWContext context;
  MapStages s = RunMap(cmd, context, factory, face, step);
  if (s.hr < 0) {
    std::cerr << cmd << ": the distance map failed with code " << s.hr << std::endl;
    return 1;
  }
  const auto t = Clock::now();
  ZelBuild2DSkeletonFromDistanceMapAsElevation builder(context, {s.mesh.get()}, threshold, factory.GetTolerance(),
                                                       static_cast<int>(mode));
  // The step is not a constructor argument, so it is set on the field, and before Run.
  builder._discretizationStep = step;
  HRESULT hr = builder.Run();
  ZelPolyBody* raw = nullptr;
  if (hr >= 0) hr = builder.GetSkeletonAsPolyBody(raw);
  // Adopt takes over the reference received through raw. If a call failed, raw may still be null,
  // which the next test covers.
  auto skeleton = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  if (hr < 0 || !skeleton) {
    std::cerr << cmd << ": the skeleton builder failed with code " << hr << std::endl;
    return 1;
  }
  std::cout << cmd << ": skeleton builder " << Since(t) << " s" << std::endl;
  // The graph with equal points welded.
  std::map<std::tuple<double, double, double>, int> vertexOf;
  // Both vectors are indexed by vertex number and grow together. For the edges A-B and B-C the
  // numbers are 0, 1, 2 and the valences 1, 2, 1.
  std::vector<int> valence, parent;
  double length = 0;
  auto vertex = [&](const ZelMathPoint& p) {
    // A new point gets the current vertex count as its number; for a known one emplace changes
    // nothing and returns the existing entry. Only exactly equal coordinates are welded, so points
    // a rounding error apart stay separate and raise the component count.
    auto [it, added] = vertexOf.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(valence.size()));
    if (added) {
      valence.push_back(0);
      parent.push_back(it->second);
    }
    return it->second;
  };
  // Returns the root of x's group and links each vertex on the way directly to it, which keeps
  // later searches short. A root is its own parent.
  std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };
  // Edges are numbered from 1. Inner points add to the length, but only the two ends become
  // vertices. An edge that closes on itself adds 2 to the valence of its single vertex and joins
  // nothing new.
  for (int e = 1; e <= skeleton->GetEdgeCount(); ++e) {
    const auto& pts = skeleton->GetEdge(e)->GetPoints();
    for (size_t i = 1; i < pts.size(); ++i) length += pts[i].DistanceTo(pts[i - 1]);
    const int a = vertex(pts.front()), b = vertex(pts.back());
    ++valence[a];
    ++valence[b];
    parent[find(a)] = find(b);
  }
  int components = 0;
  std::map<int, int> valences;
  for (size_t v = 0; v < valence.size(); ++v) {
    // Each connected part has exactly one root, so counting roots counts the parts.
    if (find(static_cast<int>(v)) == static_cast<int>(v)) ++components;
    ++valences[valence[v]];
  }
  std::cout << cmd << ": " << skeleton->GetEdgeCount() << " edges, " << valence.size() << " vertices, valences";
  for (const auto& [k, count] : valences) std::cout << " " << k << ":" << count;
  // Independent cycles are edges - vertices + components: a triangle gives 3 - 3 + 1 = 1, two
  // separate segments give 2 - 4 + 2 = 0.
  std::cout << ", cycles " << skeleton->GetEdgeCount() - static_cast<int>(valence.size()) + components << ", length "
            << length << ", valley points " << builder._valleyPoints.size() << std::endl;
  if (iArgs.Has("obj")) {
    std::ostringstream text;
    text.precision(17);
    // OBJ numbers vertices from 1 through the whole file. If the first edge has 3 points its line
    // is "l 1 2 3", and the next edge starts at 4.
    int next = 1;
    for (int e = 1; e <= skeleton->GetEdgeCount(); ++e) {
      const auto& pts = skeleton->GetEdge(e)->GetPoints();
      for (const auto& p : pts) text << "v " << p.x << " " << p.y << " " << p.z << "\n";
      text << "l";
      for (size_t i = 0; i < pts.size(); ++i) text << " " << next + static_cast<int>(i);
      text << "\n";
      next += static_cast<int>(pts.size());
    }
    if (!WriteText(cmd, iArgs.Output("obj"), text.str())) return 1;
  }
  return 0;
}

}  // namespace

// Runs the operator and prints "skeleton: W wires, E edges, V vertices, valences ...,
// cycles C, length L, journal N creations" (N: what the run journals as created, every
// edge and every vertex that ends a wire); ioObj, when given, receives the wires as OBJ
// polylines in the face's position.
int ZelHostRunSkeletonAndPrint(const char* iCommand, ZelExtract2DSkeletonTopOper& ioOperator, ZelHostOutput* ioObj) {
  const auto t = Clock::now();
  int code = 0;
  // Negative means that no time was found, and then the line about the stages is left out.
  double map = -1.0, builder = -1.0;
  {
    // The tee lives only for the run and the two lookups, so the outputs are restored before the
    // results are printed. The labels must match the library's wording character for character, or
    // the lookup gives -1.
    ConsoleTee console;
    code = ioOperator.Run();
    map = console.After("DistanceMapAsElevationElapsedTime: ");
    builder = console.After("Watershed segmentation elaps timer = : ");
  }
  const double whole = Since(t);
  if (code != 0) {
    std::cerr << iCommand << ": the operator failed (" << code << ")" << std::endl;
    return 1;
  }
  std::cout << iCommand << ": operator run succeeded (0) in " << whole << " s" << std::endl;
  if (map >= 0 && builder >= 0) {
    // The two stage times are read from printed text and may be rounded, so their sum could
    // slightly exceed the whole; the limit at 0 prevents a negative rest.
    const double rest = std::max(0.0, whole - map - builder);
    std::cout << iCommand << ": stages: distance map " << map << " s, skeleton builder " << builder
              << " s, the other steps (sampling, alignment, import, cleanup, way back, smoothing, journal) " << rest
              << " s (" << 100 * rest / whole << " %)" << std::endl;
  }
  ZelBody* result = ioOperator.GetResult();
  if (!result) return 1;
  ZelListPtrZelDomain wires;
  result->GetDomains(1, 3, wires);
  ZelListPtrZelCell edges, vertices;
  result->GetAllCells(edges, 1);
  result->GetAllCells(vertices, 0);
  std::map<int, int> valences;
  for (ZelCell* v : vertices) {
    // The valence is the number of steps the neighbourhood iterator makes within this body. The
    // iterator belongs to the caller, hence the unique_ptr; a null one leaves the valence at 0.
    std::unique_ptr<ZelCellIterator> it(static_cast<ZelVertex*>(v)->CreateNeighbourhoodIterator(result, nullptr));
    int n = 0;
    while (it && it->Next()) ++n;
    ++valences[n];
  }
  std::map<const ZelCell*, const ZelCell*> parent;
  std::function<const ZelCell*(const ZelCell*)> find = [&](const ZelCell* c) -> const ZelCell* {
    auto it = parent.find(c);
    // A cell seen for the first time is entered as its own root, so nothing has to be filled in
    // beforehand. Iterators and references into a std::map survive insertions, which the recursion
    // below and the joining of edge ends rely on.
    if (it == parent.end() || it->second == c) return parent[c] = c;
    return it->second = find(it->second);
  };
  double length = 0;
  for (ZelCell* c : edges) {
    const auto* e = static_cast<const ZelEdge*>(c);
    parent[find(e->GetStart())] = find(e->GetEnd());
    const auto& pts = e->GetPolyline();
    for (size_t i = 1; i < pts.size(); ++i) length += pts[i].DistanceTo(pts[i - 1]);
  }
  int components = 0;
  // A vertex that no edge touches becomes its own root here and counts as a component.
  for (ZelCell* v : vertices)
    if (find(v) == v) ++components;
  // Every edge counts, and so does every vertex of valence 0 or 1. An open chain of 3 edges gives
  // 3 + 2 = 5; a closed loop of 4 edges gives 4. The number is derived from the result and not
  // read from a journal.
  int creations = edges.Size();
  for (const auto& [k, n] : valences)
    if (k <= 1) creations += n;
  std::cout << "skeleton: " << wires.Size() << " wires, " << edges.Size() << " edges, " << vertices.Size()
            << " vertices, valences";
  for (const auto& [k, n] : valences) std::cout << " " << k << ":" << n;
  std::cout << ", cycles " << edges.Size() - vertices.Size() + components << ", length " << length << ", journal "
            << creations << " creations" << std::endl;
  if (ioObj) {
    std::ostringstream text;
    text.precision(17);
    int next = 1;
    for (int w = 1; w <= wires.Size(); ++w) {
      const auto* wire = static_cast<const ZelWire*>(wires[w]);
      std::vector<ZelMathPoint> pts;
      for (int e = 0; e < wire->GetEdgeCount(); ++e) {
        std::vector<ZelMathPoint> edge = wire->GetEdge(e)->GetPolyline();
        // Edges of a wire may be stored against its direction. If the points so far end at B and
        // the edge runs from C to B, it is turned to run from B to C. The first edge has nothing
        // to be compared with and keeps its direction.
        if (!pts.empty() && !edge.empty() && edge.back() == pts.back()) std::reverse(edge.begin(), edge.end());
        // From the second edge on the first point is skipped, because it repeats the last point
        // already there.
        pts.insert(pts.end(), edge.begin() + (pts.empty() ? 0 : 1), edge.end());
      }
      for (const auto& p : pts) text << "v " << p.x << " " << p.y << " " << p.z << "\n";
      text << "l";
      for (size_t i = 0; i < pts.size(); ++i) text << " " << next + static_cast<int>(i);
      text << "\n";
      next += static_cast<int>(pts.size());
    }
    if (!WriteText(iCommand, *ioObj, text.str())) return 1;
  }
  return 0;
}

namespace {

// Sets up the operator completely, records it, and leaves the run and the report to
// ZelHostRunSkeletonAndPrint. As in the other commands here, 2 means that the face could not be
// made.
int RunSkeleton(const ZelHostArgs& iArgs) {
  const char* cmd = "skeleton";
  ZelGeoFactory factory;
  ZelBody* face = MakeFace(cmd, iArgs, factory);
  if (!face) return 2;
  ZelTopData topData;
  std::unique_ptr<ZelExtract2DSkeletonTopOper> op(ZelCreateExtract2DSkeletonTopOper(&factory, &topData, face));
  if (!op) {
    std::cerr << cmd << ": the operator cannot be made" << std::endl;
    return 1;
  }
  op->SetRegularizationThreshold(iArgs.Number("threshold"));
  op->SetDiscretizationStep(iArgs.Number("step"));
  op->SetSimplifierAndSmootherModes(static_cast<int>(iArgs.Integer("mode")));
  op->Set2DSkeletonBuilderMode(static_cast<int>(iArgs.Integer("builder-mode")));
  if (ZelHostRecordOperator(cmd, iArgs, *op, factory) != 0) return 1;
  // Without the option a null pointer is passed, and no OBJ text is built.
  return ZelHostRunSkeletonAndPrint(cmd, *op, iArgs.Has("obj") ? &iArgs.Output("obj") : nullptr);
}

// The face options every skeleton command takes.
std::vector<ZelHostOption> FaceOptions(std::vector<ZelHostOption> iMore) {
  // The shapes are all optional here, since which one is used is settled in MakeFace. The step has
  // no default and must be given. The lower limit of 3 segments is the fewest that enclose an
  // area.
  std::vector<ZelHostOption> o{
      ZelHostOpt::Numbers("rect", 2, "W,H", "a rectangle of sides W along u and H along v, centred").Above(0),
      ZelHostOpt::Numbers("ring", 2, "W,w", "the square of side W with a concentric square hole of side w").Above(0),
      ZelHostOpt::Numbers("annulus", 2, "R,r", "the circle of radius R with a hole of radius r, closed edges")
          .Above(0),
      ZelHostOpt::Numbers("polygon", 0, "x1,y1,...", "a simple counter-clockwise polygon in (u, v)").Group(2),
      ZelHostOpt::Numbers("origin", 3, "x,y,z", "a point of the face's plane", "0,0,0"),
      ZelHostOpt::Numbers("normal", 3, "x,y,z", "the face's normal", "0,0,1"),
      ZelHostOpt::Integer("segments", "N", "segments of a circle", "256").AtLeast(3).AtMost(100000),
      ZelHostOpt::Number("step", "S", "the grid step of the distance map").Above(0).Required()};
  // The command's own options follow the shared ones.
  o.insert(o.end(), iMore.begin(), iMore.end());
  return o;
}

const ZelHostCommand kDistanceMap(
    {"distance-map", "the distance map of a planar face as an elevation mesh",
     FaceOptions({ZelHostOpt::Output("xyz", {".xyz"}, "the elevation mesh's vertices as lines x y z, in node order"),
                  ZelHostOpt::Output("mesh", {".obj"}, "the elevation mesh as OBJ")})},
    RunDistanceMap);
// The mode stops at 1 here, while the operator's command also accepts 2, which adds smoothing in
// the face's plane.
const ZelHostCommand kSkeletonGraph(
    {"skeleton-graph", "the watershed skeleton graph of a planar face's distance map",
     FaceOptions({ZelHostOpt::Number("threshold", "T", "the basin-merging threshold (-1: none)", "-1"),
                  ZelHostOpt::Integer("mode", "0|1", "1: segments chained into long edges", "0").AtLeast(0).AtMost(1),
                  ZelHostOpt::Output("obj", {".obj"}, "the skeleton's edges as OBJ polylines")})},
    RunSkeletonGraph);
// The threshold and mode default to the same values as in skeleton-graph, so both commands start
// from the same settings for these. Only this one can write a replay record, since only it has an
// operator to record.
const ZelHostCommand kSkeleton(
    {"skeleton", "the skeleton of a planar face as a wire body, through the Extract2DSkeleton operator",
     FaceOptions({ZelHostOpt::Number("threshold", "T", "the basin-merging threshold (-1: none)", "-1"),
                  ZelHostOpt::Integer("mode", "0|1|2", "1: long edges; 2: also smoothed in the face's plane", "0")
                      .AtLeast(0)
                      .AtMost(2),
                  ZelHostOpt::Integer("builder-mode", "M", "the skeleton-builder mode", "0"),
                  ZelHostOpt::Output("obj", {".obj"}, "the wires as OBJ polylines in the face's position"),
                  ZelHostRecordOption()})},
    RunSkeleton);

}  // namespace
