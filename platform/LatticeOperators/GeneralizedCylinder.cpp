/*
 * Builds four-sided wire sections between a support patch and a guide patch, measures such a
 * series, and fills it with a repeated lattice pattern. To build, face boundaries are chained,
 * split at four corners, matched as frames and blended, each wire getting its own body in the
 * factory. To fill, the wires are read back into sections, pattern nodes become integer keys on a
 * (u, v, w) grid, and the keys give ids, beams and positions. A GCModel holds bare wire pointers,
 * so it is usable only while those wires live.
 */
#include "GeneralizedCylinder.h"
#include <Eigen/Sparse>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include "LatticeCallLog.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"

namespace lattice::qx {

namespace {

std::atomic<int> sFailingMethod{-1};
std::atomic<bool> sGenerationAnswersEmpty{false};

// ---- polylines by normalised arc length

struct Polyline {
  std::vector<ZelMathPoint> points;
  std::vector<double> params;  // normalised cumulative length, 0 .. 1
  double length = 0.0;

  // Must run again whenever points changes, since At reads params and length. The last param is
  // set to exactly 1, so rounding cannot leave it just below and let At search past the end.
  // Points at 0, 3 and 4 on a line give 0, 0.75 and 1.
  void Finish() {
    params.assign(points.size(), 0.0);
    length = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
      length += (points[i] - points[i - 1]).Norm();
      params[i] = length;
    }
    for (double& p : params) p = length > 0.0 ? p / length : 0.0;
    if (!params.empty()) params.back() = 1.0;
  }
  ZelMathPoint At(double iT) const {
    if (points.size() < 2 || !(length > 0.0)) return points.front();
    if (iT <= 0.0) return points.front();
    if (iT >= 1.0) return points.back();
    // The first param above iT ends the segment that holds it: with params 0, 0.25, 1 and iT 0.5,
    // hi is 2 and t is 0.25 / 0.75, a third along the second segment. Repeated points share a
    // param and are passed over.
    const size_t hi = static_cast<size_t>(std::upper_bound(params.begin(), params.end(), iT) - params.begin());
    const size_t i = std::min(hi, points.size() - 1);
    const double span = params[i] - params[i - 1];
    const double t = span > 0.0 ? (iT - params[i - 1]) / span : 0.0;
    return points[i - 1] + (points[i] - points[i - 1]) * t;
  }
  const ZelMathPoint& Front() const { return points.front(); }
  const ZelMathPoint& Back() const { return points.back(); }
};

Polyline MakePolyline(std::vector<ZelMathPoint> iPoints) {
  Polyline p;
  p.points = std::move(iPoints);
  p.Finish();
  return p;
}

Polyline Reversed(const Polyline& iLine) {
  std::vector<ZelMathPoint> points(iLine.points.rbegin(), iLine.points.rend());
  return MakePolyline(std::move(points));
}

// ---- the boundary of a patch

struct OrientedEdge {
  ZelEdge* edge = nullptr;
  bool forward = true;  // the loop runs from the edge's start to its end
  ZelVertex* from = nullptr;
  ZelVertex* to = nullptr;
  std::vector<ZelMathPoint> points;  // in the loop's direction
};

// Vertices are swapped and points reversed together, so both run the same way. An edge without a
// usable polyline counts as the straight segment between its vertices, which must be non-null;
// OrientLoop checks that first.
OrientedEdge Orient(ZelEdge* iEdge, bool iForward) {
  OrientedEdge o;
  o.edge = iEdge;
  o.forward = iForward;
  o.from = iForward ? iEdge->GetStart() : iEdge->GetEnd();
  o.to = iForward ? iEdge->GetEnd() : iEdge->GetStart();
  o.points = iEdge->GetPolyline();
  if (o.points.size() < 2) o.points = {iEdge->GetStart()->GetPoint(), iEdge->GetEnd()->GetPoint()};
  if (!iForward) std::reverse(o.points.begin(), o.points.end());
  return o;
}

// The edges of a loop, each in the loop's direction; false when they do not chain.
bool OrientLoop(const ZelLoop& iLoop, std::vector<OrientedEdge>& oEdges) {
  oEdges.clear();
  const int n = iLoop.GetEdgeCount();
  if (n < 1) return false;
  for (int k = 0; k < n; ++k)
    if (!iLoop.GetEdge(k) || !iLoop.GetEdge(k)->GetStart() || !iLoop.GetEdge(k)->GetEnd()) return false;
  ZelEdge* first = iLoop.GetEdge(0);
  // The first edge has no predecessor, so the second decides: it runs forward when its end vertex
  // belongs to that edge, else backward. If both ends touch, as in a loop of two edges, forward
  // wins. A lone edge passes the last test only if it starts and ends at one vertex.
  bool forward = true;
  if (n > 1) {
    ZelEdge* next = iLoop.GetEdge(1);
    const bool endTouches = first->GetEnd() == next->GetStart() || first->GetEnd() == next->GetEnd();
    forward = endTouches;
  }
  oEdges.push_back(Orient(first, forward));
  for (int k = 1; k < n; ++k) {
    ZelEdge* e = iLoop.GetEdge(k);
    if (e->GetStart() == oEdges.back().to)
      oEdges.push_back(Orient(e, true));
    else if (e->GetEnd() == oEdges.back().to)
      oEdges.push_back(Orient(e, false));
    else
      return false;
  }
  return oEdges.back().to == oEdges.front().from;
}

// A corner between two consecutive edges: their polylines turn where they meet.
bool IsCorner(const OrientedEdge& iIn, const OrientedEdge& iOut) {
  const ZelMathVector a = iIn.points.back() - iIn.points[iIn.points.size() - 2];
  const ZelMathVector b = iOut.points[1] - iOut.points.front();
  const double la = a.Norm(), lb = b.Norm();
  if (!(la > 0.0) || !(lb > 0.0)) return true;
  // The sine is 0 both for going straight on and for turning back, so the dot product catches the
  // full reversal. The limit of 1e-6 lets a turn of about 0.00006 degrees count as straight,
  // nothing sharper.
  const double sine = a.Cross(b).Norm() / (la * lb);
  return sine > 1.0e-6 || a.Dot(b) < 0.0;
}

// The four sides of a patch, in the loop's direction; each side a run of edges.
struct Patch {
  std::vector<std::vector<OrientedEdge>> sides;
  // Side index and loop direction of an edge of the boundary.
  bool Find(const ZelEdge* iEdge, int& oSide, bool& oForward) const {
    for (size_t s = 0; s < sides.size(); ++s)
      for (const OrientedEdge& e : sides[s])
        if (e.edge == iEdge) {
          oSide = static_cast<int>(s);
          oForward = e.forward;
          return true;
        }
    return false;
  }
};

// Splits a closed chain of edges into its sides; false unless there are four.
bool SplitIntoSides(const std::vector<OrientedEdge>& iChain, size_t iFirstEdge, Patch& oPatch) {
  // cornerBefore[k] tells whether edge k begins a new side; edge 0 is compared with the last edge,
  // as the chain is closed. With five edges, corners before 0, 1, 2 and 4 and iFirstEdge 3, the
  // walk back stops at 2 and the sides are {2, 3}, {4}, {0}, {1}.
  const size_t n = iChain.size();
  std::vector<bool> cornerBefore(n);
  size_t corners = 0;
  for (size_t k = 0; k < n; ++k) {
    cornerBefore[k] = IsCorner(iChain[(k + n - 1) % n], iChain[k]);
    if (cornerBefore[k]) ++corners;
  }
  if (corners != 4) return false;
  // Sides in loop order, the first being the one that holds iFirstEdge.
  size_t start = iFirstEdge;
  while (!cornerBefore[start]) start = (start + n - 1) % n;
  oPatch.sides.clear();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (start + k) % n;
    if (cornerBefore[i]) oPatch.sides.emplace_back();
    oPatch.sides.back().push_back(iChain[i]);
  }
  return oPatch.sides.size() == 4;
}

// The outer boundary of a set of faces glued along shared edges: the edges of their
// outer loops that bound one face only, chained into one closed loop.
bool BoundaryOfFaces(const std::vector<ZelFace*>& iFaces, std::vector<OrientedEdge>& oChain) {
  std::vector<OrientedEdge> all;
  // An edge met once is on the rim; one shared by two faces is met twice and drops out. Two
  // four-edged faces with one common edge give 8 entries, of which 6 remain. Only loop 0 of each
  // face is read, so holes are not seen.
  std::map<const ZelEdge*, int> uses;
  for (ZelFace* face : iFaces) {
    if (!face || face->GetLoopCount() < 1 || !face->GetLoop(0)) return false;
    std::vector<OrientedEdge> loop;
    if (!OrientLoop(*face->GetLoop(0), loop)) return false;
    for (OrientedEdge& e : loop) {
      ++uses[e.edge];
      all.push_back(std::move(e));
    }
  }
  std::vector<OrientedEdge> boundary;
  for (OrientedEdge& e : all)
    if (uses[e.edge] == 1) boundary.push_back(std::move(e));
  if (boundary.empty()) return false;
  // Indexes each rim edge by its start vertex. Two edges leaving one vertex mean that the rim
  // touches itself or that the faces' loops run in different senses, and the walk below would have
  // no single way on.
  std::map<const ZelVertex*, size_t> outgoing;
  for (size_t i = 0; i < boundary.size(); ++i)
    if (!outgoing.emplace(boundary[i].from, i).second) return false;  // not a disc
  oChain.clear();
  size_t current = 0;
  for (size_t k = 0; k < boundary.size(); ++k) {
    oChain.push_back(boundary[current]);
    auto next = outgoing.find(boundary[current].to);
    if (next == outgoing.end()) return false;
    current = next->second;
    if (current == 0) break;
  }
  // Returning to edge 0 too early, as with a ring of faces that has an inner and an outer rim,
  // leaves edges unvisited; the size test refuses that.
  return current == 0 && oChain.size() == boundary.size();
}

// The four sides of a patch as curves of growing parameter: v = 0 and v = 1 in u,
// u = 0 and u = 1 in v.
struct Frame {
  Polyline v0, u1, v1, u0;
  // The order goes round the loop: (0,0), (1,0), (1,1), (0,1) in (u, v). Section::corners uses
  // another order, so the two must not be mixed.
  std::array<ZelMathPoint, 4> Corners() const { return {v0.Front(), v0.Back(), v1.Back(), v1.Front()}; }
};

Polyline Concat(const std::vector<OrientedEdge>& iSide) {
  std::vector<ZelMathPoint> points;
  for (const OrientedEdge& e : iSide)
    for (size_t i = points.empty() ? 0 : 1; i < e.points.size(); ++i) points.push_back(e.points[i]);
  return MakePolyline(std::move(points));
}

// Lays (u, v) on the loop so that side iStartSide becomes v = 0. Forward, u runs with the loop,
// and the two last sides, which the loop follows backward, are reversed. Otherwise u runs against
// the loop: side 0 is reversed, and since the loop leaves it at u = 0, the next side is u0 and not
// u1.
Frame MakeFrame(const Patch& iPatch, int iStartSide, bool iForward) {
  auto side = [&](int k) { return Concat(iPatch.sides[static_cast<size_t>((iStartSide + k) % 4)]); };
  Frame f;
  if (iForward) {
    f.v0 = side(0);
    f.u1 = side(1);
    f.v1 = Reversed(side(2));
    f.u0 = Reversed(side(3));
  } else {
    f.v0 = Reversed(side(0));
    f.u0 = side(1);
    f.v1 = side(2);
    f.u1 = Reversed(side(3));
  }
  return f;
}

struct Choice {
  int side = -1;
  bool forward = true;
  bool free = false;  // no edge fixed the choice
};

// The side and direction the edges ask for. False when an edge is not on the boundary,
// the start edges lie on different sides, or the end edges not on the opposite side.
bool ChooseStart(const Patch& iPatch, const std::vector<ZelEdge*>& iStarts, const std::vector<ZelEdge*>& iEnds,
                 Choice& oChoice) {
  oChoice = Choice();
  for (ZelEdge* e : iStarts) {
    if (!e) continue;
    int s = -1;
    bool forward = true;
    if (!iPatch.Find(e, s, forward)) return false;
    // The first non-null start edge sets the direction; later ones need only lie on the same side.
    // Through MakeFrame, u then grows along that edge from its start vertex to its end vertex,
    // whichever way the loop runs.
    if (oChoice.side < 0) {
      oChoice.side = s;
      oChoice.forward = forward;
    } else if (s != oChoice.side) {
      return false;
    }
  }
  int endSide = -1;
  for (ZelEdge* e : iEnds) {
    if (!e) continue;
    int s = -1;
    bool forward = true;
    if (!iPatch.Find(e, s, forward)) return false;
    if (endSide < 0)
      endSide = s;
    else if (s != endSide)
      return false;
  }
  // Opposite sides are two apart among four: start side 3 asks for end side (3 + 2) % 4 = 1. Start
  // edges without end edges are enough.
  if (oChoice.side >= 0) return endSide < 0 || endSide == (oChoice.side + 2) % 4;
  oChoice.free = true;
  // With end edges alone, the start is the side across from them. With none, side 0 is taken;
  // CreateCylinder keeps it for the support and tries the other sides too for the guide.
  oChoice.side = endSide >= 0 ? (endSide + 2) % 4 : 0;
  oChoice.forward = true;
  return true;
}

double CornerMismatch(const Frame& iA, const Frame& iB) {
  const auto a = iA.Corners(), b = iB.Corners();
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += (a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]).Norm();
  return sum;
}

bool MakePatch(const std::vector<ZelFace*>& iFaces, Patch& oPatch) {
  std::vector<OrientedEdge> chain;
  if (!BoundaryOfFaces(iFaces, chain)) return false;
  // The sides are numbered from the one that holds the first face's first loop edge.
  size_t first = 0;
  // The faces and their first loops are non-null here, since BoundaryOfFaces refuses others. If
  // this edge is shared by two faces it is not on the rim, and the side of the chain's first edge
  // comes first instead.
  const ZelEdge* firstEdge = iFaces.front()->GetLoop(0)->GetEdge(0);
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i].edge == firstEdge) {
      first = i;
      break;
    }
  return SplitIntoSides(chain, first, oPatch);
}

// One side of the ruled interpolation between two matched sides.
std::vector<ZelMathPoint> Interpolate(const Polyline& iA, const Polyline& iB, double iW) {
  // Uses the params of both lines, so no bend of either is lost: 0, 0.5, 1 and 0, 0.25, 1 give
  // points at 0, 0.25, 0.5 and 1. Points are paired by share of length, not by index.
  std::vector<double> params(iA.params);
  params.insert(params.end(), iB.params.begin(), iB.params.end());
  std::sort(params.begin(), params.end());
  params.erase(std::unique(params.begin(), params.end()), params.end());
  std::vector<ZelMathPoint> points;
  points.reserve(params.size());
  for (double t : params) {
    const ZelMathPoint a = iA.At(t), b = iB.At(t);
    points.push_back(a + (b - a) * iW);
  }
  return points;
}

ZelMathPoint Mix(const ZelMathPoint& iA, const ZelMathPoint& iB, double iW) { return iA + (iB - iA) * iW; }

// Makes iCount + 1 sections, the first on the support and the last on the guide; iCount 2 gives w
// = 0, 0.5 and 1. On failure the sections made so far stay in oModel, and CreateCylinder removes
// them.
HRESULT MakeSections(ZelGeoFactory& ioFactory, const Frame& iSupport, const Frame& iGuide, int iCount,
                     GCModel& oModel) {
  for (int j = 0; j <= iCount; ++j) {
    const double w = static_cast<double>(j) / iCount;
    const auto cs = iSupport.Corners(), cg = iGuide.Corners();
    std::array<nox::SharedPtr<ZelVertex>, 4> v;
    for (size_t c = 0; c < 4; ++c) v[c] = nox::MakeShared<ZelVertex>(ioFactory, Mix(cs[c], cg[c], w));
    std::vector<ZelMathPoint> side[4] = {Interpolate(iSupport.v0, iGuide.v0, w), Interpolate(iSupport.u1, iGuide.u1, w),
                                         Interpolate(iSupport.v1, iGuide.v1, w), Interpolate(iSupport.u0, iGuide.u0, w)};
    // A frame's v1 and u0 run with growing u and v, but the wire has to go round: v0, u1, then
    // these two backward. ReadSections undoes this.
    std::reverse(side[2].begin(), side[2].end());
    std::reverse(side[3].begin(), side[3].end());
    std::array<nox::SharedPtr<ZelEdge>, 4> e;
    for (size_t k = 0; k < 4; ++k) {
      // The ends take the vertices' own coordinates, so neighbouring edges meet exactly and not
      // just up to rounding.
      side[k].front() = v[k]->GetPoint();
      side[k].back() = v[(k + 1) % 4]->GetPoint();
      e[k] = nox::MakeShared<ZelEdge>(ioFactory, v[k].get(), v[(k + 1) % 4].get(), side[k]);
    }
    auto wire = nox::MakeShared<ZelWire>(ioFactory, std::vector<ZelEdge*>{e[0].get(), e[1].get(), e[2].get(), e[3].get()});
    // One body per wire, with the wire as its sole domain: RemoveGeneralizedCylinderWires relies
    // on this to find the body from the wire.
    ZelBody* body = ioFactory.CreateBody();
    if (!body) return E_OUTOFMEMORY;
    body->AddDomain(wire.get());
    oModel.push_back({wire.get()});
  }
  return S_OK;
}

HRESULT CreateCylinder(ZelGeoFactory* iFactory, const std::vector<ZelFace*>& iSupports,
                       const std::vector<ZelEdge*>& iSupportStarts, const std::vector<ZelEdge*>& iSupportEnds,
                       const std::vector<ZelFace*>& iGuides, const std::vector<ZelEdge*>& iGuideStarts,
                       const std::vector<ZelEdge*>& iGuideEnds, int iSupportCount, GCModel& ioModel) {
  // Clearing forgets the wires of an earlier call without removing their bodies, so a caller who
  // reuses a model has to call RemoveGeneralizedCylinderWires first.
  ioModel.clear();
  if (!iFactory || iSupports.empty() || iGuides.empty() || iSupportCount < 1) return E_INVALIDARG;
  Patch support, guide;
  if (!MakePatch(iSupports, support) || !MakePatch(iGuides, guide)) return E_INVALIDARG;
  Choice sc, gc;
  if (!ChooseStart(support, iSupportStarts, iSupportEnds, sc) || !ChooseStart(guide, iGuideStarts, iGuideEnds, gc))
    return E_INVALIDARG;
  const Frame supportFrame = MakeFrame(support, sc.side, sc.forward);
  Frame guideFrame = MakeFrame(guide, gc.side, gc.forward);
  if (gc.free) {
    // Null guide edges: the side and direction that face the support best.
    double best = std::numeric_limits<double>::infinity();
    // Eight frames are tried, four sides in two directions, or just two when an end edge has fixed
    // the side. The strict comparison keeps the first of equal scores.
    const bool endFixed = std::any_of(iGuideEnds.begin(), iGuideEnds.end(), [](ZelEdge* e) { return e != nullptr; });
    for (int s = 0; s < 4; ++s) {
      if (endFixed && s != gc.side) continue;
      for (bool forward : {true, false}) {
        Frame candidate = MakeFrame(guide, s, forward);
        const double mismatch = CornerMismatch(supportFrame, candidate);
        if (mismatch < best) {
          best = mismatch;
          guideFrame = std::move(candidate);
        }
      }
    }
  }
  const HRESULT hr = MakeSections(*iFactory, supportFrame, guideFrame, iSupportCount, ioModel);
  if (hr < 0) RemoveGeneralizedCylinderWires(iFactory, ioModel);
  return hr;
}

template <class T>
std::vector<T*> Items(const ZelListPtr<T>& iList) {
  return std::vector<T*>(iList.begin(), iList.end());
}

// ---- reading a model back

struct Section {
  Frame frame;
  std::array<ZelMathPoint, 4> corners;  // (0,0), (1,0), (0,1), (1,1)
  // Coons patch: the blend of v0 and v1 plus the blend of u0 and u1 counts the corners twice, so
  // their bilinear blend is taken off once. At iV = 0 the u0, u1 and corner terms cancel and
  // v0.At(iU) is left, provided the sides meet at the corners.
  ZelMathPoint At(double iU, double iV) const {
    const ZelMathPoint c0 = frame.v0.At(iU), c1 = frame.v1.At(iU), d0 = frame.u0.At(iV), d1 = frame.u1.At(iV);
    const double a = 1.0 - iU, b = 1.0 - iV;
    const ZelMathVector p = c0.AsVector() * b + c1.AsVector() * iV + d0.AsVector() * a + d1.AsVector() * iU -
                            (corners[0].AsVector() * (a * b) + corners[1].AsVector() * (iU * b) +
                             corners[2].AsVector() * (a * iV) + corners[3].AsVector() * (iU * iV));
    return ZelMathPoint() + p;
  }
};

bool IsFinitePoint(const ZelMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The polyline of an edge, from its start vertex to its end vertex.
std::vector<ZelMathPoint> EdgePoints(const ZelEdge* iEdge) {
  std::vector<ZelMathPoint> points = iEdge->GetPolyline();
  if (points.size() < 2 && iEdge->GetStart() && iEdge->GetEnd())
    points = {iEdge->GetStart()->GetPoint(), iEdge->GetEnd()->GetPoint()};
  return points;
}

// Turns the pieces so that each starts where the one before ends (within iTolerance)
// and the last ends where the first starts. False when they do not chain so.
bool ChainPieces(std::vector<std::vector<ZelMathPoint>>& ioPieces, double iTolerance) {
  auto meets = [&](const ZelMathPoint& a, const ZelMathPoint& b) { return (a - b).Norm() <= iTolerance; };
  const size_t n = ioPieces.size();
  if (n >= 2) {
    const auto& next = ioPieces[1];
    auto& first = ioPieces[0];
    if (!meets(first.back(), next.front()) && !meets(first.back(), next.back()))
      std::reverse(first.begin(), first.end());
  }
  for (size_t k = 1; k < n; ++k) {
    auto& piece = ioPieces[k];
    const ZelMathPoint& end = ioPieces[k - 1].back();
    if (!meets(end, piece.front())) {
      if (!meets(end, piece.back())) return false;
      std::reverse(piece.begin(), piece.end());
    }
    // Snapping to the previous end closes gaps below the tolerance, so the joint has one position
    // and joining the pieces can drop the repeated point.
    piece.front() = end;
  }
  // Also covers a lone piece, which has to close on itself. The last point then takes the first
  // one's coordinates, so the ring closes exactly.
  if (!meets(ioPieces.back().back(), ioPieces.front().front())) return false;
  ioPieces.back().back() = ioPieces.front().front();
  return true;
}

// The four sides of a closed polyline (first point repeated last), split at its four
// sharpest turns; the sides follow the polyline from the first of those corners met
// after its start.
bool SplitAtSharpestCorners(const std::vector<ZelMathPoint>& iClosed, std::array<std::vector<ZelMathPoint>, 4>& oSides) {
  std::vector<ZelMathPoint> ring;  // distinct consecutive points, not closed
  // Repeated points would give a zero vector, and with it a division by zero in the cosine below,
  // so they are left out.
  for (size_t i = 0; i + 1 < iClosed.size(); ++i)
    if (ring.empty() || (iClosed[i] - ring.back()).Norm() > 0.0) ring.push_back(iClosed[i]);
  while (ring.size() > 1 && (ring.back() - ring.front()).Norm() == 0.0) ring.pop_back();
  const size_t n = ring.size();
  if (n < 4) return false;
  std::vector<std::pair<double, size_t>> turns;
  for (size_t i = 0; i < n; ++i) {
    const ZelMathVector a = ring[i] - ring[(i + n - 1) % n], b = ring[(i + 1) % n] - ring[i];
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. Going
    // straight on gives 0, a square corner about 1.57.
    const double cosine = a.Dot(b) / (a.Norm() * b.Norm());
    turns.emplace_back(std::acos(std::clamp(cosine, -1.0, 1.0)), i);
  }
  // Sharpest first, ties staying in ring order so that the choice is repeatable. The four chosen
  // are then sorted by position, as the sides have to follow the ring: turns picked at 6, 0, 4, 2
  // become corners 0, 2, 4, 6.
  std::stable_sort(turns.begin(), turns.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::array<size_t, 4> corners;
  for (size_t c = 0; c < 4; ++c) corners[c] = turns[c].second;
  std::sort(corners.begin(), corners.end());
  for (size_t c = 0; c < 4; ++c) {
    auto& side = oSides[c];
    side.clear();
    const size_t from = corners[c], to = corners[(c + 1) % 4];
    // Both corners belong to the side, so neighbouring sides share a point. The index wraps
    // because the last side runs through the end of the ring: with n = 8 and corners 0, 2, 4, 6 it
    // takes 6, 7, 0.
    for (size_t i = from;; i = (i + 1) % n) {
      side.push_back(ring[i]);
      if (i == to && side.size() > 1) break;
    }
  }
  return true;
}

// The four sides of a cross-section, in order (v = 0 from u = 0 to 1, u = 1, v = 1 from
// u = 1 to 0, u = 0): one wire of four edges, or four wires, are the sides themselves;
// other wires and edges are chained into one closed polyline that is split at its four
// sharpest corners. Null wires are left out. False for a section whose wires do not
// close, or with a point that is not finite.
bool SectionSides(const std::vector<ZelWire*>& iWires, std::array<std::vector<ZelMathPoint>, 4>& oSides) {
  std::vector<const ZelWire*> wires;
  for (const ZelWire* w : iWires)
    if (w && w->GetEdgeCount() > 0) wires.push_back(w);
  if (wires.empty()) return false;
  double scale = 0.0;
  auto pointsOf = [&](const ZelEdge* e, std::vector<ZelMathPoint>& oPoints) {
    if (!e) return false;
    oPoints = EdgePoints(e);
    if (oPoints.size() < 2) return false;
    for (const ZelMathPoint& p : oPoints) {
      if (!IsFinitePoint(p)) return false;
      scale = std::max({scale, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    }
    return true;
  };
  // Pieces: the edges of a lone wire, else one chained polyline per wire.
  std::vector<std::vector<ZelMathPoint>> pieces;
  std::vector<std::vector<std::vector<ZelMathPoint>>> edgesOfWire;
  for (const ZelWire* w : wires) {
    std::vector<std::vector<ZelMathPoint>> edges;
    for (int k = 0; k < w->GetEdgeCount(); ++k) {
      std::vector<ZelMathPoint> points;
      if (!pointsOf(w->GetEdge(k), points)) return false;
      edges.push_back(std::move(points));
    }
    edgesOfWire.push_back(std::move(edges));
  }
  // Computed after all wires are read, as scale grows with each point. It is 1e-9 for coordinates
  // up to 1 and 5e-7 when they reach 500.
  const double tolerance = 1.0e-9 * std::max(1.0, scale);
  if (wires.size() == 1) {
    pieces = std::move(edgesOfWire.front());
  } else {
    for (auto& edges : edgesOfWire) {
      // A wire's own edges chain without closing.
      for (size_t k = 1; k < edges.size(); ++k) {
        const ZelMathPoint& end = edges[k - 1].back();
        if ((end - edges[k].front()).Norm() > tolerance) {
          if ((end - edges[k].back()).Norm() > tolerance) return false;
          std::reverse(edges[k].begin(), edges[k].end());
        }
      }
      std::vector<ZelMathPoint> line;
      for (const auto& e : edges)
        for (size_t i = line.empty() ? 0 : 1; i < e.size(); ++i) line.push_back(e[i]);
      pieces.push_back(std::move(line));
    }
  }
  if (!ChainPieces(pieces, tolerance)) return false;
  // Four pieces are taken as the sides even if one of them bends; other counts go through the
  // corner search.
  if (pieces.size() == 4) {
    for (size_t k = 0; k < 4; ++k) oSides[k] = pieces[k];
    return true;
  }
  std::vector<ZelMathPoint> closed;
  for (const auto& piece : pieces)
    for (size_t i = closed.empty() ? 0 : 1; i < piece.size(); ++i) closed.push_back(piece[i]);
  return SplitAtSharpestCorners(closed, oSides);
}

bool ReadSections(const GCModel& iModel, std::vector<Section>& oSections) {
  oSections.clear();
  if (iModel.size() < 2) return false;
  for (const auto& wires : iModel) {
    std::array<std::vector<ZelMathPoint>, 4> polys;
    if (!SectionSides(wires, polys)) return false;
    Section s;
    s.frame.v0 = MakePolyline(polys[0]);
    s.frame.u1 = MakePolyline(polys[1]);
    // Sides 2 and 3 come in loop order, so they are reversed to make v1 grow with u and u0 with v,
    // as in the frames MakeSections started from.
    s.frame.v1 = Reversed(MakePolyline(polys[2]));
    s.frame.u0 = Reversed(MakePolyline(polys[3]));
    s.corners = {s.frame.v0.Front(), s.frame.v0.Back(), s.frame.v1.Front(), s.frame.v1.Back()};
    oSections.push_back(std::move(s));
  }
  return true;
}

// ---- keys of the lattice nodes

// The distinct values of one pattern coordinate in [0, 1) (0 always among them); a
// node at 1 is the node at 0 of the next cell.
struct AxisKeys {
  std::vector<double> values;
  int cells = 1;
  int Stride() const { return static_cast<int>(values.size()); }
  // One key per value and cell, plus one for the far end: values 0 and 0.5 over 3 cells give keys
  // 0 to 6.
  int64_t Count() const { return static_cast<int64_t>(cells) * Stride() + 1; }
  // -1 for the value 1.
  int Code(double iValue) const {
    // Only values handed to MakeAxisKeys may be asked for; another would get the code of its upper
    // neighbour.
    if (iValue == 1.0) return -1;
    return static_cast<int>(std::lower_bound(values.begin(), values.end(), iValue) - values.begin());
  }
  // The far side of a cell and the near side of the next share one key, which joins neighbouring
  // cells without comparing positions: with stride 2, cell 0 with code -1 and cell 1 with code 0
  // both give 2.
  int64_t Key(int iCell, int iCode) const {
    return iCode < 0 ? static_cast<int64_t>(iCell + 1) * Stride() : static_cast<int64_t>(iCell) * Stride() + iCode;
  }
  // With values 0 and 0.5 over 3 cells, key 5 is cell 2 and value 0.5, so 2.5 / 3; the last key,
  // 6, is cell 3 and value 0, so exactly 1.
  double Param(int64_t iKey) const {
    const int64_t cell = iKey / Stride();
    const double value = values[static_cast<size_t>(iKey % Stride())];
    return (static_cast<double>(cell) + value) / cells;
  }
};

bool MakeAxisKeys(const std::vector<double>& iCoordinates, int iCells, AxisKeys& oKeys) {
  oKeys.values = {0.0};
  oKeys.cells = iCells;
  for (double c : iCoordinates) {
    // Written so that NaN fails too. The value 1 is accepted but not stored, since Code answers -1
    // for it.
    if (!(c >= 0.0 && c <= 1.0)) return false;
    if (c < 1.0) oKeys.values.push_back(c);
  }
  std::sort(oKeys.values.begin(), oKeys.values.end());
  oKeys.values.erase(std::unique(oKeys.values.begin(), oKeys.values.end()), oKeys.values.end());
  return true;
}

struct NodeKey {
  int64_t u, v, w;
};

// Section values of Phi along w for one (u, v), and what the spline needs.
struct Column {
  std::vector<ZelMathPoint> values;   // one per section
  std::vector<ZelMathVector> second;  // spline second derivatives (NURBS only)
};

}  // namespace

HRESULT CreateGeneralyzedCylinderBetweenSurfaces(ZelGeoFactory* iFactory, ZelTopData*, ZelFace* iSupport,
                                                 ZelEdge* iSupportStart, ZelEdge* iSupportEnd, ZelFace* iGuide,
                                                 ZelEdge* iGuideStart, ZelEdge* iGuideEnd, int& ioSupportCount,
                                                 GCModel& ioModel) {
  lattice::calllog::Append("CreateGeneralyzedCylinderBetweenSurfaces",
                           {ioSupportCount, iSupport != nullptr, iSupportStart != nullptr, iSupportEnd != nullptr,
                            iGuide != nullptr, iGuideStart != nullptr, iGuideEnd != nullptr},
                           {});
  ioModel.clear();
  if (!iSupport || !iGuide) return E_INVALIDARG;
  return CreateCylinder(iFactory, {iSupport}, {iSupportStart}, {iSupportEnd}, {iGuide}, {iGuideStart}, {iGuideEnd},
                        ioSupportCount, ioModel);
}

HRESULT CreateGeneralyzedCylinderBetweenListOfSurfaces(ZelGeoFactory* iFactory, ZelTopData*,
                                                       const ZelListPtrZelFace& iSupports,
                                                       const ZelListPtrZelEdge& iSupportStarts,
                                                       const ZelListPtrZelEdge& iSupportEnds,
                                                       const ZelListPtrZelFace& iGuides,
                                                       const ZelListPtrZelEdge& iGuideStarts,
                                                       const ZelListPtrZelEdge& iGuideEnds, int& ioSupportCount,
                                                       GCModel& ioModel) {
  auto nulls = [](const auto& iList) { return static_cast<long long>(std::count(iList.begin(), iList.end(), nullptr)); };
  lattice::calllog::Append("CreateGeneralyzedCylinderBetweenListOfSurfaces",
                           {ioSupportCount, iSupports.Size(), iSupportStarts.Size(), iSupportEnds.Size(), iGuides.Size(),
                            iGuideStarts.Size(), iGuideEnds.Size(), nulls(iSupports), nulls(iSupportStarts),
                            nulls(iSupportEnds), nulls(iGuides), nulls(iGuideStarts), nulls(iGuideEnds)},
                           {});
  ioModel.clear();
  const auto supports = Items(iSupports), guides = Items(iGuides);
  // The lists run in parallel, one start and one end entry per face. A null edge is allowed and
  // leaves the choice open; a null face is refused below.
  auto sizesAgree = [](const ZelListPtrZelFace& f, const ZelListPtrZelEdge& s, const ZelListPtrZelEdge& e) {
    return f.Size() > 0 && f.Size() == s.Size() && f.Size() == e.Size();
  };
  if (!sizesAgree(iSupports, iSupportStarts, iSupportEnds) || !sizesAgree(iGuides, iGuideStarts, iGuideEnds))
    return E_INVALIDARG;
  if (std::count(supports.begin(), supports.end(), nullptr) || std::count(guides.begin(), guides.end(), nullptr))
    return E_INVALIDARG;
  return CreateCylinder(iFactory, supports, Items(iSupportStarts), Items(iSupportEnds), guides, Items(iGuideStarts),
                        Items(iGuideEnds), ioSupportCount, ioModel);
}

// Gives the largest mean width of a section in u and in v, and the path through the sections
// averaged over the four corners. A straight box of 10 by 20, 30 long, gives 10, 20 and 30. The
// outputs are untouched on failure.
HRESULT GetGeneralyzedCylinderDimensions(ZelGeoFactory*, ZelTopData*, const GCModel& iModel, double& oD1,
                                         double& oD2, double& oD3) {
  std::vector<Section> sections;
  if (!ReadSections(iModel, sections)) return E_INVALIDARG;
  double d1 = 0.0, d2 = 0.0, d3 = 0.0;
  for (const Section& s : sections) {
    d1 = std::max(d1, 0.5 * (s.frame.v0.length + s.frame.v1.length));
    d2 = std::max(d2, 0.5 * (s.frame.u0.length + s.frame.u1.length));
  }
  for (size_t c = 0; c < 4; ++c)
    for (size_t j = 1; j < sections.size(); ++j) d3 += (sections[j].corners[c] - sections[j - 1].corners[c]).Norm();
  oD1 = d1;
  oD2 = d2;
  oD3 = d3 / 4.0;
  return S_OK;
}

HRESULT CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
    const LatticeNBModel& iUnitPattern, int iK1, int iK2, int iK3, ZelGeoFactory*, ZelTopData*, const GCModel& iModel,
    LatticeNBModel*& oLattice, double iRadius, const GCEnvelopeConfig& iEnvelope, GCInterpolationMethod iMethod) {
  oLattice = nullptr;
  lattice::calllog::Append("CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption",
                           {iK1, iK2, iK3, static_cast<int>(iMethod), iEnvelope.u0, iEnvelope.u1, iEnvelope.v0,
                            iEnvelope.v1, iEnvelope.w0, iEnvelope.w1},
                           {iRadius});
  if (static_cast<int>(iMethod) == sFailingMethod.load()) return E_FAIL;
  if (iMethod != GCInterpolationNURBS && iMethod != GCInterpolationLINEAR) return E_INVALIDARG;
  if (iK1 < 1 || iK2 < 1 || iK3 < 1 || iUnitPattern.NumBeams() == 0) return E_INVALIDARG;
  std::vector<Section> sections;
  if (!ReadSections(iModel, sections)) return E_INVALIDARG;
  // The spline across sections needs three of them.
  if (iMethod == GCInterpolationNURBS && sections.size() < 3) return E_INVALIDARG;
  // Comes after the checks, so invalid input still fails while the hook is set.
  if (sGenerationAnswersEmpty) {
    oLattice = new (std::nothrow) LatticeNBModel;
    return oLattice ? S_OK : E_OUTOFMEMORY;
  }

  // Pattern coordinates and their codes on each axis.
  const uint32_t patternNodes = iUnitPattern.NumNodes();
  std::vector<double> pu(patternNodes), pv(patternNodes), pw(patternNodes);
  for (uint32_t i = 0; i < patternNodes; ++i) {
    const auto& n = iUnitPattern.GetNodeFromId(i);
    pu[i] = n.x;
    pv[i] = n.y;
    pw[i] = n.z;
  }
  AxisKeys ax[3];
  if (!MakeAxisKeys(pu, iK1, ax[0]) || !MakeAxisKeys(pv, iK2, ax[1]) || !MakeAxisKeys(pw, iK3, ax[2]))
    return E_INVALIDARG;
  std::vector<std::array<int, 3>> codes(patternNodes);
  for (uint32_t i = 0; i < patternNodes; ++i) codes[i] = {ax[0].Code(pu[i]), ax[1].Code(pv[i]), ax[2].Code(pw[i])};
  const int64_t nu = ax[0].Count(), nv = ax[1].Count(), nw = ax[2].Count();
  // At most 2^20 keys per axis keeps the product of the three within 2^60, so linear cannot
  // overflow int64_t.
  if (nu > (int64_t{1} << 20) || nv > (int64_t{1} << 20) || nw > (int64_t{1} << 20)) return E_INVALIDARG;
  // u varies fastest and w slowest. Later steps take keys apart with % plane, / plane, % nu and /
  // nu, so they depend on this order.
  auto linear = [&](const NodeKey& k) { return (k.w * nv + k.v) * nu + k.u; };

  // Pattern beams by the codes of their ends, each once.
  using Codes = std::array<int, 3>;
  std::vector<std::pair<Codes, Codes>> patternBeams;
  for (auto [it, end] = iUnitPattern.GetBeams(); it != end; ++it) {
    const auto& b = iUnitPattern.GetBeam(*it);
    // Ends are put in ascending order so that a beam given in both directions compares equal and
    // unique can drop the repeat. A beam whose ends share one position is left out.
    Codes a = codes[b.first], c = codes[b.second];
    if (a == c) continue;
    if (c < a) std::swap(a, c);
    patternBeams.emplace_back(a, c);
  }
  std::sort(patternBeams.begin(), patternBeams.end());
  patternBeams.erase(std::unique(patternBeams.begin(), patternBeams.end()), patternBeams.end());
  // A beam whose ends both lie at 0 on an axis is also the beam of the cell below at 1
  // on that axis when the pattern has that twin: only the lowest cell makes it.
  std::vector<std::array<bool, 3>> madeBelow(patternBeams.size(), {false, false, false});
  for (size_t b = 0; b < patternBeams.size(); ++b)
    for (int a = 0; a < 3; ++a) {
      // p and q are copies, moved from 0 to 1 (code -1) on axis a to look for the twin. In a
      // pattern of the twelve cube edges, the edge along u at v = 0, w = 0 has a twin at v = 1, so
      // cells with j > 0 leave it to the cell below.
      auto [p, q] = patternBeams[b];
      if (p[static_cast<size_t>(a)] != 0 || q[static_cast<size_t>(a)] != 0) continue;
      p[static_cast<size_t>(a)] = q[static_cast<size_t>(a)] = -1;
      if (q < p) std::swap(p, q);
      madeBelow[b][static_cast<size_t>(a)] =
          std::binary_search(patternBeams.begin(), patternBeams.end(), std::make_pair(p, q));
    }

  // Node keys in key order; ids are positions in that order.
  const int counts[3] = {iK1, iK2, iK3};
  const unsigned char flags[3][2] = {{iEnvelope.u0, iEnvelope.u1}, {iEnvelope.v0, iEnvelope.v1},
                                     {iEnvelope.w0, iEnvelope.w1}};
  auto envelopeCorner = [&](int iAxis, int iSide, int c1, int c2) {
    int64_t g[3];
    const int a1 = (iAxis + 1) % 3, a2 = (iAxis + 2) % 3;
    // Key(counts, 0) is the last key of the axis, on its far face. The other two axes follow in
    // cyclic order: for axis 1, c1 counts along w and c2 along u.
    g[iAxis] = iSide ? ax[iAxis].Key(counts[iAxis], 0) : 0;
    g[a1] = ax[a1].Key(c1, 0);
    g[a2] = ax[a2].Key(c2, 0);
    return linear(NodeKey{g[0], g[1], g[2]});
  };
  auto forEachEnvelopeCorner = [&](auto&& iVisit) {
    for (int axis = 0; axis < 3; ++axis)
      for (int side = 0; side < 2; ++side) {
        if (!flags[axis][side]) continue;
        // Corners are visited, not cells, hence the <= below: with iK2 = 3 and iK3 = 4 the u = 0
        // face has 4 * 5 = 20. Corners common to two flagged faces come up in both, so a visitor
        // must bear repeats.
        const int n1 = counts[(axis + 1) % 3], n2 = counts[(axis + 2) % 3];
        for (int c1 = 0; c1 <= n1; ++c1)
          for (int c2 = 0; c2 <= n2; ++c2) iVisit(axis, side, c1, c2, n1, n2);
      }
  };
  const int64_t total = nu * nv * nw;
  // Up to 2^25 keys, a table of 4 bytes each (128 MiB at most) gives ids by direct look-up; above
  // that the keys are collected and sorted. Both ways number the nodes alike.
  const bool dense = total <= (int64_t{1} << 25);
  auto keyOf = [&](int i, int j, int l, const Codes& c) {
    return linear(NodeKey{ax[0].Key(i, c[0]), ax[1].Key(j, c[1]), ax[2].Key(l, c[2])});
  };
  std::vector<uint32_t> denseIds;  // id + 1, 0 for an unused key
  std::vector<int64_t> nodeKeys;
  if (dense) {
    denseIds.assign(static_cast<size_t>(total), 0u);
    // A layer of cells writes keys from its own w = 0 up to the next layer's: layers two
    // apart share none, so the even layers, then the odd ones, go on all cores.
    for (int parity = 0; parity < 2; ++parity)
      tbb::parallel_for(tbb::blocked_range<int>(0, (iK3 - parity + 1) / 2), [&](const tbb::blocked_range<int>& r) {
        for (int h = r.begin(); h != r.end(); ++h) {
          // With 5 layers the even pass takes h = 0 to 2, layers 0, 2 and 4, and the odd pass h =
          // 0 and 1, layers 1 and 3.
          const int l = 2 * h + parity;
          for (int j = 0; j < iK2; ++j)
            for (int i = 0; i < iK1; ++i)
              for (uint32_t p = 0; p < patternNodes; ++p) denseIds[static_cast<size_t>(keyOf(i, j, l, codes[p]))] = 1;
        }
      });
    forEachEnvelopeCorner(
        [&](int a, int s, int c1, int c2, int, int) { denseIds[static_cast<size_t>(envelopeCorner(a, s, c1, c2))] = 1; });
    // Ids in key order: each block of keys counts its nodes, then numbers them from the
    // count of the blocks before it.
    constexpr size_t kBlock = size_t{1} << 16;
    const size_t blocks = (denseIds.size() + kBlock - 1) / kBlock;
    std::vector<uint32_t> firstId(blocks + 1, 0u);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t b = r.begin(); b != r.end(); ++b) {
        const size_t end = std::min(denseIds.size(), (b + 1) * kBlock);
        // Slot b + 1 receives the count of block b, so the running sum turns counts 3, 0, 2 into
        // first ids 0, 3, 3 and the total 5. The marks must still be 1 here, as that is what is
        // counted.
        firstId[b + 1] = static_cast<uint32_t>(std::count(denseIds.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
                                                          denseIds.begin() + static_cast<std::ptrdiff_t>(end), 1u));
      }
    });
    for (size_t b = 0; b < blocks; ++b) firstId[b + 1] += firstId[b];
    nodeKeys.resize(firstId[blocks]);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t b = r.begin(); b != r.end(); ++b) {
        uint32_t next = firstId[b];
        const size_t end = std::min(denseIds.size(), (b + 1) * kBlock);
        for (size_t k = b * kBlock; k < end; ++k)
          if (denseIds[k]) {
            nodeKeys[next] = static_cast<int64_t>(k);
            // The node's id is next before the increment; the table keeps id + 1 because 0 means
            // unused.
            denseIds[k] = ++next;
          }
      }
    });
  } else {
    for (int l = 0; l < iK3; ++l)
      for (int j = 0; j < iK2; ++j)
        for (int i = 0; i < iK1; ++i)
          for (uint32_t p = 0; p < patternNodes; ++p) nodeKeys.push_back(keyOf(i, j, l, codes[p]));
    forEachEnvelopeCorner([&](int a, int s, int c1, int c2, int, int) { nodeKeys.push_back(envelopeCorner(a, s, c1, c2)); });
    std::sort(nodeKeys.begin(), nodeKeys.end());
    nodeKeys.erase(std::unique(nodeKeys.begin(), nodeKeys.end()), nodeKeys.end());
  }
  // Only for keys that have a node: an unused one would wrap to 4294967295 in the dense case and
  // give the id of a neighbour in the other.
  auto idOf = [&](int64_t iKey) {
    if (dense) return denseIds[static_cast<size_t>(iKey)] - 1u;
    return static_cast<uint32_t>(std::lower_bound(nodeKeys.begin(), nodeKeys.end(), iKey) - nodeKeys.begin());
  };
  // Beams cell by cell, u fastest and w slowest. Which pattern beams a cell
  // makes depends only on whether it is the first cell on each axis, so every row of
  // cells knows where its beams go and the rows are filled on all cores.
  size_t made[2][2][2] = {};  // [u > 0][v > 0][w > 0]
  for (size_t b = 0; b < patternBeams.size(); ++b)
    for (int ci = 0; ci < 2; ++ci)
      for (int cj = 0; cj < 2; ++cj)
        for (int cl = 0; cl < 2; ++cl)
          if (!((madeBelow[b][0] && ci) || (madeBelow[b][1] && cj) || (madeBelow[b][2] && cl))) ++made[ci][cj][cl];
  const size_t rows = static_cast<size_t>(iK2) * static_cast<size_t>(iK3);
  std::vector<size_t> rowFirst(rows + 1, 0);
  for (size_t row = 0; row < rows; ++row) {
    const int cj = row % static_cast<size_t>(iK2) > 0, cl = row / static_cast<size_t>(iK2) > 0;
    // A row is one first cell and iK1 - 1 others: with 12 and 8 beams and five cells, 12 + 4 * 8 =
    // 44.
    rowFirst[row + 1] = rowFirst[row] + made[0][cj][cl] + static_cast<size_t>(iK1 - 1) * made[1][cj][cl];
  }
  std::vector<std::pair<uint32_t, uint32_t>> beams(rowFirst[rows]);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 4), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t row = r.begin(); row != r.end(); ++row) {
      const int j = static_cast<int>(row % static_cast<size_t>(iK2)), l = static_cast<int>(row / static_cast<size_t>(iK2));
      size_t next = rowFirst[row];
      for (int i = 0; i < iK1; ++i) {
        const int cell[3] = {i, j, l};
        for (size_t b = 0; b < patternBeams.size(); ++b) {
          // Has to be the same rule as in the count of made: a row with more beams than counted
          // would write into the next row's slots.
          if ((madeBelow[b][0] && cell[0] > 0) || (madeBelow[b][1] && cell[1] > 0) || (madeBelow[b][2] && cell[2] > 0))
            continue;
          beams[next++] = {idOf(keyOf(i, j, l, patternBeams[b].first)), idOf(keyOf(i, j, l, patternBeams[b].second))};
        }
      }
    }
  });
  // Columns: Phi of every section at each (u, v) the nodes use; with dense keys, a table
  // from (u, v) to its column.
  const int64_t plane = nu * nv;
  std::vector<int64_t> columnKeys;
  std::vector<uint32_t> columnOf;
  if (dense) {
    // A char per column and not vector<bool>, whose packed bits would make threads write to the
    // same bytes. The work is split by column, so each entry has one writer.
    std::vector<char> used(static_cast<size_t>(plane), 0);
    tbb::parallel_for(tbb::blocked_range<int64_t>(0, plane, 4096), [&](const tbb::blocked_range<int64_t>& r) {
      for (int64_t w = 0; w < nw; ++w)
        for (int64_t c = r.begin(); c != r.end(); ++c)
          if (denseIds[static_cast<size_t>(w * plane + c)]) used[static_cast<size_t>(c)] = 1;
    });
    columnOf.assign(static_cast<size_t>(plane), 0u);
    for (int64_t c = 0; c < plane; ++c)
      if (used[static_cast<size_t>(c)]) {
        // Unused entries stay 0, which is also the number of a real column, so columnIndex may be
        // asked only for columns that hold a node.
        columnOf[static_cast<size_t>(c)] = static_cast<uint32_t>(columnKeys.size());
        columnKeys.push_back(c);
      }
  } else {
    columnKeys.reserve(nodeKeys.size());
    for (int64_t key : nodeKeys) columnKeys.push_back(key % plane);
    std::sort(columnKeys.begin(), columnKeys.end());
    columnKeys.erase(std::unique(columnKeys.begin(), columnKeys.end()), columnKeys.end());
  }
  auto columnIndex = [&](int64_t iColumn) {
    if (dense) return static_cast<size_t>(columnOf[static_cast<size_t>(iColumn)]);
    return static_cast<size_t>(std::lower_bound(columnKeys.begin(), columnKeys.end(), iColumn) - columnKeys.begin());
  };
  const size_t sectionCount = sections.size();
  const int spans = static_cast<int>(sectionCount) - 1;
  std::vector<Column> columns(columnKeys.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, columnKeys.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      const double u = ax[0].Param(columnKeys[c] % nu), v = ax[1].Param(columnKeys[c] / nu);
      columns[c].values.resize(sectionCount);
      for (size_t s = 0; s < sectionCount; ++s) columns[c].values[s] = sections[s].At(u, v);
    }
  });
  if (iMethod == GCInterpolationNURBS && spans >= 2) {
    // Natural cubic spline through equally spaced sections: M[j-1] + 4 M[j] + M[j+1] =
    // 6 / h^2 (y[j-1] - 2 y[j] + y[j+1]), M[0] = M[n] = 0, for every column at once.
    const int m = spans - 1;
    const double h = 1.0 / spans;
    // Symmetric, and each diagonal 4 outweighs its neighbours' 1 + 1, so the factorisation exists.
    // It depends only on the section count, so one serves all columns. With three sections it is
    // the single entry 4.
    Eigen::SparseMatrix<double> a(m, m);
    std::vector<Eigen::Triplet<double>> entries;
    for (int i = 0; i < m; ++i) {
      entries.emplace_back(i, i, 4.0);
      if (i > 0) entries.emplace_back(i, i - 1, 1.0);
      if (i + 1 < m) entries.emplace_back(i, i + 1, 1.0);
    }
    a.setFromTriplets(entries.begin(), entries.end());
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(a);
    if (solver.info() != Eigen::Success) return E_FAIL;
    // Chunks of columns solved on all cores.
    constexpr size_t kChunk = 256;
    std::atomic<bool> solved{true};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, (columns.size() + kChunk - 1) / kChunk),
                      [&](const tbb::blocked_range<size_t>& r) {
      for (size_t chunk = r.begin(); chunk != r.end(); ++chunk) {
        const size_t first = chunk * kChunk;
        const size_t count = std::min(kChunk, columns.size() - first);
        // Each column gives three right-hand sides, one per coordinate. Section values 0, 1, 0
        // with h = 0.5 give 24 * (0 - 2 + 0) = -48, so a second derivative of -12 in the middle.
        Eigen::MatrixXd rhs(m, static_cast<Eigen::Index>(3 * count));
        for (size_t c = 0; c < count; ++c) {
          const auto& y = columns[first + c].values;
          for (int i = 0; i < m; ++i)
            for (int d = 0; d < 3; ++d)
              rhs(i, static_cast<Eigen::Index>(3 * c + d)) =
                  6.0 / (h * h) * (y[static_cast<size_t>(i)][d] - 2.0 * y[static_cast<size_t>(i + 1)][d] +
                                   y[static_cast<size_t>(i + 2)][d]);
        }
        const Eigen::MatrixXd second = solver.solve(rhs);
        if (solver.info() != Eigen::Success) {
          // The return ends this task's range only; the flag carries the failure to the test after
          // the loop.
          solved = false;
          return;
        }
        for (size_t c = 0; c < count; ++c) {
          auto& s = columns[first + c].second;
          // The zeros remain at the first and last section as the natural end conditions; solved
          // row i goes to section i + 1.
          s.assign(sectionCount, ZelMathVector(0, 0, 0));
          for (int i = 0; i < m; ++i)
            s[static_cast<size_t>(i + 1)] = ZelMathVector(second(i, static_cast<Eigen::Index>(3 * c)),
                                                          second(i, static_cast<Eigen::Index>(3 * c + 1)),
                                                          second(i, static_cast<Eigen::Index>(3 * c + 2)));
        }
      }
    });
    if (!solved) return E_FAIL;
  }

  // Node positions.
  std::vector<ZelMathPoint> positions(nodeKeys.size());
  std::atomic<bool> finite{true};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, nodeKeys.size(), 1024), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t n = r.begin(); n != r.end(); ++n) {
      const Column& col = columns[columnIndex(nodeKeys[n] % plane)];
      const double w = ax[2].Param(nodeKeys[n] / plane);
      const double x = w * spans;
      // w = 1 falls on the end of the last span: with 4 spans x is 4, j is held at 3 and t is 1,
      // so j1 stays within the sections.
      const int j = std::clamp(static_cast<int>(std::floor(x)), 0, spans - 1);
      const double t = x - j, s = 1.0 - t;
      const size_t j0 = static_cast<size_t>(j), j1 = j0 + 1;
      ZelMathVector p = col.values[j0].AsVector() * s + col.values[j1].AsVector() * t;
      if (!col.second.empty()) {
        const double h2 = 1.0 / (static_cast<double>(spans) * spans) / 6.0;
        // The cubic terms vanish at t = 0 and t = 1, so the curve passes through the sections. For
        // values 0, 1, 0 at t = 0.5 of the first span, the linear 0.5 gains -12 / 24 * -0.375 =
        // 0.1875 and becomes 0.6875.
        p = p + col.second[j0] * (h2 * (s * s * s - s)) + col.second[j1] * (h2 * (t * t * t - t));
      }
      positions[n] = ZelMathPoint() + p;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) finite = false;
    }
  });
  // Tested before the lattice is allocated, so a failure leaves oLattice null and nothing to free.
  if (!finite) return E_FAIL;

  auto* lattice = new (std::nothrow) LatticeNBModel;
  if (!lattice) return E_OUTOFMEMORY;
  lattice->ReserveNodes(positions.size());
  // Nodes go in by key order, because the beams were built with positions in nodeKeys as ids.
  for (const ZelMathPoint& p : positions) lattice->AddNode(p.x, p.y, p.z, iRadius);
  lattice->AddBeams(beams, iRadius, iRadius);
  // Envelope bars that the pattern did not make already.
  forEachEnvelopeCorner([&](int a, int s, int c1, int c2, int n1, int n2) {
    const uint32_t from = idOf(envelopeCorner(a, s, c1, c2));
    // The pattern may have made the bar already, and two flagged faces that meet share the bars of
    // their common edge; the look-up in the graph keeps such a bar from being added again.
    auto add = [&](uint32_t to) {
      if (!boost::edge(from, to, lattice->GetGraph()).second) lattice->AddBeam(from, to, iRadius, iRadius);
    };
    // Bars go to the next corner in the two directions of the face, so each bar is visited from
    // its lower end and none runs past the last corner.
    if (c1 < n1) add(idOf(envelopeCorner(a, s, c1 + 1, c2)));
    if (c2 < n2) add(idOf(envelopeCorner(a, s, c1, c2 + 1)));
  });
  oLattice = lattice;
  return S_OK;
}

// Looks for the body whose sole domain is the wire, as MakeSections made it. With a null factory
// the bodies stay and only the model is emptied.
void RemoveGeneralizedCylinderWires(ZelGeoFactory* iFactory, GCModel& ioModel) {
  if (iFactory) {
    for (const auto& wires : ioModel)
      for (ZelWire* wire : wires) {
        if (!wire) continue;
        for (ZelBody* body : iFactory->GetBodies())
          if (body->GetNumberOfDomains() == 1 && body->GetDomain(0) == wire) {
            iFactory->Remove(body, 1);
            // Leaves the loop at once, as Remove may change the list being walked.
            break;
          }
      }
  }
  ioModel.clear();
}

void SetFailingInterpolationMethodForTest(int iMethod) { sFailingMethod = iMethod; }

void SetGenerationAnswersEmptyForTest(bool iEmpty) { sGenerationAnswersEmpty = iEmpty; }

}  // namespace lattice::qx
