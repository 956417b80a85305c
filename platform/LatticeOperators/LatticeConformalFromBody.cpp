/*
 * Fills a closed cavity with a grid of nodes and beams and relaxes it towards even spacing. The
 * cavity's triangles go into a distance tree, which then decides which grid seeds and beams are
 * kept and which nodes are bound to the surface. Seeds carry a state: 0 dropped, 1 inside and away
 * from the surface, 2 kept near or on it. The kept beams become a neighbour graph whose positions
 * are relaxed in place, first by Jacobi and then by Gauss-Seidel sweeps, before the lattice is
 * written from it. Seeds, nodes and beams keep grid order throughout, so indices carry over
 * between steps.
 */
#include "LatticeConformalFromBody.h"
#include <tbb/parallel_for.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include "LatticeCallLog.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelMathTransformation.h"
#include "ZelPQxBooleanBodies.h"
#include "ZelTriangleDistanceTree.h"

namespace lattice::qx {
namespace {

// Faces whose normals differ by more than this angle meet on a sharp edge.
const double kSharpCos = std::cos(30.0 * 3.14159265358979323846 / 180.0);

// The cavity's welded triangulation with what the relaxation needs of it.
struct Cavity {
  std::vector<ZelMathPoint> points;
  std::vector<ZelTriangleDistanceTree::Triangle> triangles;  // the tree's own order
  // Runs parallel to triangles, so a triangle index answered by the tree selects the normal too.
  std::vector<ZelMathVector> normals;                        // unit, per triangle
  // Lets NormalClusters gather the faces around a vertex or an edge without searching the whole
  // mesh.
  std::vector<std::vector<uint32_t>> trianglesOfPoint;
  std::unique_ptr<ZelTriangleDistanceTree> tree;
};

HRESULT BuildCavity(const ZelBody& iBody, const ZelMathTransformation* iTransformation, Cavity& oCavity) {
  ZelBooleanBodies::FaceTable faces;
  std::vector<ZelBooleanBodies::VolumeMesh> volumes;
  std::string error;
  if (ZelBooleanBodies::CollectVolumes(iBody, faces, volumes, error) < 0) {
    ZelDiag::Error("CreateConformalLatticeFromBody", ZEL_FILE_STEM, __LINE__, "cavity: " + error);
    return E_INVALIDARG;
  }
  for (const auto& volume : volumes) {
    // Each volume numbers its points from 0, so its indices are shifted past the points already
    // stored: after a volume of 8 points, index 0 of the next one becomes 8.
    const auto offset = static_cast<uint32_t>(oCavity.points.size());
    for (const ZelMathPoint& p : volume.mesh.points)
      oCavity.points.push_back(iTransformation ? (*iTransformation) * p : p);
    for (const auto& t : volume.mesh.triangles) {
      const ZelTriangleDistanceTree::Triangle tri{offset + static_cast<uint32_t>(t[0]),
                                                  offset + static_cast<uint32_t>(t[1]),
                                                  offset + static_cast<uint32_t>(t[2])};
      // Taken from the transformed points, so the normals belong to the cavity as placed.
      const ZelMathVector n =
          (oCavity.points[tri[1]] - oCavity.points[tri[0]]).Cross(oCavity.points[tri[2]] - oCavity.points[tri[0]]);
      // Keeping such a triangle would shift the indices against the tree's, and its normal could
      // not be normalised.
      if (!(n.Norm() > 0.0)) continue;  // the tree skips it as well
      oCavity.triangles.push_back(tri);
      oCavity.normals.push_back(n.Normalized());
    }
  }
  oCavity.trianglesOfPoint.assign(oCavity.points.size(), {});
  for (size_t t = 0; t < oCavity.triangles.size(); ++t)
    for (uint32_t v : oCavity.triangles[t]) oCavity.trianglesOfPoint[v].push_back(static_cast<uint32_t>(t));
  oCavity.tree = std::make_unique<ZelTriangleDistanceTree>(oCavity.points, oCavity.triangles);
  // Inside and outside mean something only for a closed surface, and all later steps rest on the
  // sign of the distance.
  if (oCavity.tree->IsEmpty() || !oCavity.tree->IsClosed()) {
    ZelDiag::Error("CreateConformalLatticeFromBody", ZEL_FILE_STEM, __LINE__, "the cavity's triangulation does not close");
    return E_INVALIDARG;
  }
  return S_OK;
}

double SegmentDistance(const ZelMathPoint& p, const ZelMathPoint& a, const ZelMathPoint& b) {
  const ZelMathVector ab = b - a;
  const double len2 = ab.SquareNorm();
  // The clamp keeps the foot on the segment: for a = (0,0,0), b = (2,0,0) and p = (3,0,0), t = 6/4
  // becomes 1 and the distance is 1. A segment of no length is measured from a.
  const double t = len2 > 0 ? std::clamp((p - a).Dot(ab) / len2, 0.0, 1.0) : 0.0;
  return p.DistanceTo(a + ab * t);
}

// The distinct normal directions of the faces that meet at a surface point.
std::vector<ZelMathVector> NormalClusters(const Cavity& iCavity, const ZelMathPoint& iPoint, double iEps) {
  // The search starts from the nearest surface point q and takes the faces around a vertex, else
  // those along an edge, else the one triangle that q lies in.
  ZelMathPoint q;
  int t = -1;
  iCavity.tree->Closest(iPoint, q, t);
  if (t < 0) return {};
  const auto& tri = iCavity.triangles[static_cast<size_t>(t)];
  std::vector<uint32_t> around;
  // Vertices come before edges because a vertex also lies on edges, and an edge would yield only
  // its own faces and miss the others that meet at a corner.
  for (int k = 0; k < 3 && around.empty(); ++k)
    if (q.DistanceTo(iCavity.points[tri[static_cast<size_t>(k)]]) <= iEps)
      around = iCavity.trianglesOfPoint[tri[static_cast<size_t>(k)]];
  for (int k = 0; k < 3 && around.empty(); ++k) {
    const uint32_t a = tri[static_cast<size_t>(k)], b = tri[static_cast<size_t>((k + 1) % 3)];
    if (SegmentDistance(q, iCavity.points[a], iCavity.points[b]) > iEps) continue;
    for (uint32_t f : iCavity.trianglesOfPoint[a]) {
      const auto& o = iCavity.triangles[f];
      // A triangle around a that also contains b lies along the edge a-b.
      if (std::find(o.begin(), o.end(), b) != o.end()) around.push_back(f);
    }
  }
  if (around.empty()) around.push_back(static_cast<uint32_t>(t));
  std::vector<ZelMathVector> clusters;
  for (uint32_t f : around) {
    const ZelMathVector& n = iCavity.normals[f];
    // A normal is compared with the first normal of each cluster, not with its latest member.
    // Normals at 0, 20 and 40 degrees in one plane, met in that order, give two clusters: 20 joins
    // 0, but 40 is too far from 0. The result can depend on the order of the triangles.
    const bool known = std::any_of(clusters.begin(), clusters.end(), [&](const ZelMathVector& c) { return c.Dot(n) >= kSharpCos; });
    if (!known) clusters.push_back(n);
  }
  return clusters;
}

ZelMathPoint At(const std::vector<double>& iXYZ, size_t i) { return {iXYZ[3 * i], iXYZ[3 * i + 1], iXYZ[3 * i + 2]}; }
void Put(std::vector<double>& ioXYZ, size_t i, const ZelMathPoint& p) {
  ioXYZ[3 * i] = p.x;
  ioXYZ[3 * i + 1] = p.y;
  ioXYZ[3 * i + 2] = p.z;
}

// The new place of node i from the positions iFrom.
ZelMathPoint Update(const RelaxationGraph& iGraph, const ZelTriangleDistanceTree* iSurface,
                    const std::vector<double>& iFrom, size_t i) {
  const uint8_t kind = iGraph.kind[i];
  const uint32_t first = iGraph.offsets[i], last = iGraph.offsets[i + 1];
  // A node without neighbours has no mean, and the division below would be by zero.
  if (kind == RelaxationGraph::kFixed || first == last) return At(iFrom, i);
  double x = 0, y = 0, z = 0;
  for (uint32_t k = first; k < last; ++k) {
    const size_t j = iGraph.adjacency[k];
    x += iFrom[3 * j];
    y += iFrom[3 * j + 1];
    z += iFrom[3 * j + 2];
  }
  const double inv = 1.0 / static_cast<double>(last - first);
  ZelMathPoint mean(x * inv, y * inv, z * inv);
  // Interior nodes return before the surface is used, so iSurface may be null only for a graph
  // without surface and edge nodes.
  if (kind == RelaxationGraph::kInterior) return mean;
  if (kind == RelaxationGraph::kEdge) {
    const ZelMathPoint p = At(iFrom, i);
    const ZelMathVector d(iGraph.edge[3 * i], iGraph.edge[3 * i + 1], iGraph.edge[3 * i + 2]);
    // Only the part of the move along the edge direction is kept: from (0,0,0) with d = (1,0,0), a
    // mean of (0.3,0.4,0) becomes (0.3,0,0).
    mean = p + d * (mean - p).Dot(d);
  }
  ZelMathPoint q;
  int t = -1;
  // Surface and edge nodes are both put back on the surface, since the mean of neighbours on a
  // curved wall lies off it.
  iSurface->Closest(mean, q, t);
  return t < 0 ? mean : q;
}

}  // namespace

namespace {
double Length(const std::vector<double>& iA, size_t i, const std::vector<double>& iB, size_t j) {
  const double dx = iA[3 * i] - iB[3 * j], dy = iA[3 * i + 1] - iB[3 * j + 1], dz = iA[3 * i + 2] - iB[3 * j + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether a beam going from length iBefore to iAfter leaves the bounds further.
bool Worsens(const RelaxationGraph& iGraph, double iBefore, double iAfter) {
  // A maxLength of 0 or less switches off both bounds, the lower one included.
  if (iGraph.maxLength <= 0) return false;
  // A beam already out of bounds may still move back towards them. With bounds 0.5 and 1.5, going
  // from 0.4 to 0.45 is allowed, while 0.45 to 0.4 and 1.4 to 1.6 are not.
  return (iAfter < iGraph.minLength && iAfter < iBefore) || (iAfter > iGraph.maxLength && iAfter > iBefore);
}
}  // namespace

void RelaxConformalLattice(RelaxationGraph& ioGraph, const ZelTriangleDistanceTree* iSurface, int iNbJacobi,
                           int iNbGaussSeidel) {
  const size_t n = ioGraph.kind.size();
  // Sized once for both phases: the Jacobi sweeps write whole position sets into it, the
  // Gauss-Seidel sweeps use it as scratch for one node at a time.
  std::vector<double> next(ioGraph.positions.size());
  std::vector<uint8_t> revert(n);
  for (int sweep = 0; sweep < iNbJacobi; ++sweep) {
    const std::vector<double>& from = ioGraph.positions;
    // Each node reads only the old positions and writes only its own entry of next, so the result
    // does not depend on how the range is split among threads.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1024), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) Put(next, i, Update(ioGraph, iSurface, from, i));
    });
    if (ioGraph.maxLength > 0) {
      // A node whose move takes a beam out of bounds keeps its place; that can take
      // another beam out, so until nothing changes.
      std::fill(revert.begin(), revert.end(), 0);
      // The loop ends because each pass that changes something reverts at least one more node, and
      // a beam with both ends reverted has its old length again.
      for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; ++i) {
          // If a beam of a reverted node is still out of bounds, its other end finds it from its
          // own list. This needs adjacency to name each beam at both ends.
          if (revert[i]) continue;
          for (uint32_t k = ioGraph.offsets[i]; k < ioGraph.offsets[i + 1]; ++k) {
            const size_t j = ioGraph.adjacency[k];
            if (!Worsens(ioGraph, Length(from, i, from, j), Length(next, i, next, j))) continue;
            revert[i] = 1;
            Put(next, i, At(from, i));
            changed = true;
            break;
          }
        }
      }
    }
    // The old positions land in next, where the following sweep overwrites every entry.
    ioGraph.positions.swap(next);
  }
  for (int sweep = 0; sweep < iNbGaussSeidel; ++sweep)
    for (size_t i = 0; i < n; ++i) {
      // Here nodes move one after another in index order, and each sees the places its
      // predecessors have just taken, so this loop cannot be run in parallel like the one above.
      const ZelMathPoint p = Update(ioGraph, iSurface, ioGraph.positions, i);
      next[3 * i] = p.x;
      next[3 * i + 1] = p.y;
      next[3 * i + 2] = p.z;
      bool keep = false;
      for (uint32_t k = ioGraph.offsets[i]; k < ioGraph.offsets[i + 1] && !keep; ++k) {
        const size_t j = ioGraph.adjacency[k];
        // Neighbours are taken where they stand now, so each accepted move is checked against
        // current lengths and nothing has to be reverted later.
        keep = Worsens(ioGraph, Length(ioGraph.positions, i, ioGraph.positions, j), Length(next, i, ioGraph.positions, j));
      }
      if (!keep) Put(ioGraph.positions, i, p);
    }
}

void ClassifyGridSeeds(const ZelTriangleDistanceTree& iTree, const std::vector<ZelMathPoint>& iPoints,
                       const std::vector<std::array<uint32_t, 3>>& iTriangles, const SeedGrid& iGrid, double iTolerance,
                       double iReach, std::vector<ZelMathPoint>& ioSeeds, std::vector<uint8_t>& oState) {
  // The seeds must be ordered as i + n0 * (j + n1 * k), with i fastest, because the flood fill
  // below steps between neighbours by index alone.
  const uint64_t n0 = iGrid.counts[0], n1 = iGrid.counts[1], n2 = iGrid.counts[2];
  const size_t count = static_cast<size_t>(n0 * n1 * n2);
  oState.assign(count, 0);
  // Seeds near a triangle: within its box grown by half the largest step.
  const double band = 0.5 * std::max({iGrid.step[0], iGrid.step[1], iGrid.step[2]}) + iTolerance;
  std::vector<uint8_t> near(count, 0);
  const double origin[3] = {iGrid.origin.x, iGrid.origin.y, iGrid.origin.z};
  for (const auto& t : iTriangles) {
    uint64_t lo[3], hi[3];
    bool empty = false;
    for (int a = 0; a < 3; ++a) {
      const double mn = std::min({iPoints[t[0]][a], iPoints[t[1]][a], iPoints[t[2]][a]}) - band;
      const double mx = std::max({iPoints[t[0]][a], iPoints[t[1]][a], iPoints[t[2]][a]}) + band;
      // First and last grid index inside the grown box: with origin 0, step 1 and a band of 0.5, a
      // triangle from 2.2 to 3.1 grows to 1.7 to 3.6 and marks indices 2 and 3.
      const double first = std::ceil((mn - origin[a]) / iGrid.step[a]), last = std::floor((mx - origin[a]) / iGrid.step[a]);
      const double top = static_cast<double>(iGrid.counts[a]) - 1;
      if (last < 0 || first > top) empty = true;
      lo[a] = static_cast<uint64_t>(std::max(0.0, first));
      hi[a] = static_cast<uint64_t>(std::min(top, last));
    }
    if (empty) continue;
    for (uint64_t k = lo[2]; k <= hi[2]; ++k)
      for (uint64_t j = lo[1]; j <= hi[1]; ++j)
        for (uint64_t i = lo[0]; i <= hi[0]; ++i) near[i + n0 * (j + n1 * k)] = 1;
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 512), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t s = r.begin(); s != r.end(); ++s) {
      if (!near[s]) continue;
      const double d = iTree.SignedDistance(ioSeeds[s]);
      // The distance is negative inside. A near seed gets state 2 even when it is well inside, so
      // that its beams are still tested against the surface.
      if (d <= iTolerance) {
        oState[s] = 2;
      } else if (d <= iReach) {
        // A seed just outside is moved to the closest surface point instead of being dropped, so
        // ioSeeds is no longer a regular grid afterwards.
        ZelMathPoint q;
        int t = -1;
        iTree.Closest(ioSeeds[s], q, t);
        ioSeeds[s] = q;
        oState[s] = 2;
      }
    }
  });
  // The other seeds, region by region.
  std::vector<uint8_t> seen(count, 0);
  std::vector<size_t> stack;
  for (size_t start = 0; start < count; ++start) {
    if (near[start] || seen[start]) continue;
    // One distance query settles a whole region, because near seeds separate it from the other
    // side.
    const uint8_t side = iTree.SignedDistance(ioSeeds[start]) < 0 ? 1 : 0;
    // Marked when pushed rather than when popped, so a seed enters the stack only once.
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t s = stack.back();
      stack.pop_back();
      oState[s] = side;
      // Undoes the index formula: with n0 = 4 and n1 = 3, s = 17 gives i = 1, j = 4 % 3 = 1 and k
      // = 17 / 12 = 1.
      const uint64_t i = s % n0, j = s / n0 % n1, k = s / (n0 * n1);
      // Each pair holds a validity flag and an index. At a border the index is meaningless, so the
      // flag has to be tested before it is used.
      const size_t around[6][2] = {{i > 0, s - 1}, {i + 1 < n0, s + 1}, {j > 0, s - n0}, {j + 1 < n1, s + n0},
                                   {k > 0, s - n0 * n1}, {k + 1 < n2, s + n0 * n1}};
      for (const auto& [valid, o] : around)
        if (valid && !near[o] && !seen[o]) {
          seen[o] = 1;
          stack.push_back(o);
        }
    }
  }
}

int CreateConformalLatticeFromBody(ZelNoxScaleCategory iScale, ZelBody& iCavity,
                                   const ZelMathTransformation* iTransformation, ZelGeoFactory*, ZelTopData*,
                                   double iBarLength, double iBarRadius, LatticeNBModel*& oLattice,
                                   int iNbGaussSeidel, int iNbJacobi, double iDensityCutOff) {
  calllog::Append("CreateConformalLatticeFromBody", {iScale, iNbGaussSeidel, iNbJacobi},
                  {iBarLength, iBarRadius, iDensityCutOff});
  oLattice = nullptr;
  auto refuse = [](const char* iWhat) {
    ZelDiag::NotSatisfied("CreateConformalLatticeFromBody", ZEL_FILE_STEM, __LINE__, iWhat);
    return E_INVALIDARG;
  };
  if (!(std::isfinite(iBarLength) && iBarLength > 0)) return refuse("bar length > 0 and finite");
  if (!(std::isfinite(iBarRadius) && iBarRadius >= 0)) return refuse("bar radius >= 0 and finite");
  if (!(std::isfinite(iDensityCutOff) && iDensityCutOff >= 0)) return refuse("density cut-off >= 0 and finite");
  if (iNbGaussSeidel < 0 || iNbJacobi < 0) return refuse("sweep counts >= 0");

  Cavity cavity;
  const HRESULT built = BuildCavity(iCavity, iTransformation, cavity);
  if (built < 0) return built;
  ZelMathBox box;
  for (const ZelMathPoint& p : cavity.points) box.Add(p);
  const ZelMathVector extent = box.Size();

  // The grid: counts checked before anything is allocated.
  std::array<uint64_t, 3> cells{};
  std::array<double, 3> step{};
  uint64_t seeds = 1;
  for (int a = 0; a < 3; ++a) {
    // The step is stretched to fit whole cells: an extent of 10.4 with bar length 1 gives 10 cells
    // of 1.04. An extent of 0.3 rounds to 0 and is raised to one cell of 0.3.
    const double q = std::round(extent[a] / iBarLength);
    // Tested as a double, since converting a huge or NaN value to an integer is undefined; the
    // negated comparison refuses NaN too.
    if (!(q < static_cast<double>(kMaxConformalSeeds))) return refuse("seed count <= 10^7");
    cells[static_cast<size_t>(a)] = std::max<uint64_t>(1, static_cast<uint64_t>(q));
    step[static_cast<size_t>(a)] = extent[a] / static_cast<double>(cells[static_cast<size_t>(a)]);
    seeds *= cells[static_cast<size_t>(a)] + 1;
    // Checking after each axis keeps the product small: with the limit of 10^7 it is at most 10^7
    // * 10^7 before the test, which fits in 64 bits.
    if (seeds > kMaxConformalSeeds) return refuse("seed count <= 10^7");
  }
  const double tol = 1e-6 * iBarLength;
  // A projected seed moves at most half the smallest step.
  const double reach = 0.5 * std::min({step[0], step[1], step[2]});
  const uint64_t sx = cells[0] + 1, sy = cells[1] + 1, sz = cells[2] + 1;

  std::vector<ZelMathPoint> grid(seeds);
  for (uint64_t k = 0; k < sz; ++k)
    for (uint64_t j = 0; j < sy; ++j)
      for (uint64_t i = 0; i < sx; ++i)
        grid[i + sx * (j + sy * k)] = {box.Low().x + static_cast<double>(i) * step[0],
                                       box.Low().y + static_cast<double>(j) * step[1],
                                       box.Low().z + static_cast<double>(k) * step[2]};

  // Seeds kept inside or on, or projected from just outside.
  const ZelTriangleDistanceTree& tree = *cavity.tree;
  SeedGrid seedGrid;
  seedGrid.origin = box.Low();
  for (int a = 0; a < 3; ++a) {
    seedGrid.step[a] = step[static_cast<size_t>(a)];
    seedGrid.counts[a] = cells[static_cast<size_t>(a)] + 1;
  }
  std::vector<uint8_t> kept;
  // From here on, grid holds the projected places, and the density test, the beams and the nodes
  // all work with those.
  ClassifyGridSeeds(tree, cavity.points, cavity.triangles, seedGrid, tol, reach, grid, kept);

  // This comes before the beams are collected, so that no beam ends at a seed dropped here. A
  // cut-off of 0 skips it.
  if (iDensityCutOff > 0) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, seeds, 64), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t s = r.begin(); s != r.end(); ++s) {
        if (!kept[s]) continue;
        int inside = 0;
        for (int c = 0; c < 64; ++c) {
          // The digits of c in base 4 pick one of 4 x 4 x 4 cell centres in a cube of side
          // iBarLength around the seed: c = 27 has the digits 3, 2, 1 and the offsets 0.375,
          // 0.125, -0.125.
          const double ox = ((c % 4) + 0.5) / 4 - 0.5, oy = ((c / 4 % 4) + 0.5) / 4 - 0.5, oz = ((c / 16) + 0.5) / 4 - 0.5;
          const ZelMathPoint p = grid[s] + ZelMathVector(ox, oy, oz) * iBarLength;
          if (tree.SignedDistance(p) <= tol) ++inside;
        }
        // With a cut-off of 0.5 a seed needs 32 of its 64 samples inside, so 31 drop it. A cut-off
        // above 1 drops every seed.
        if (inside < iDensityCutOff * 64) kept[s] = 0;
      }
    });
  }

  // Beams along the grid between kept neighbours whose midpoint is inside or on.
  std::vector<std::pair<uint64_t, uint64_t>> candidates;
  for (uint64_t k = 0; k < sz; ++k)
    for (uint64_t j = 0; j < sy; ++j)
      for (uint64_t i = 0; i < sx; ++i) {
        const uint64_t s = i + sx * (j + sy * k);
        // Each seed looks only at its next neighbour along each axis, so a beam is listed once,
        // from its lower end.
        if (!kept[s]) continue;
        if (i + 1 < sx && kept[s + 1]) candidates.push_back({s, s + 1});
        if (j + 1 < sy && kept[s + sx]) candidates.push_back({s, s + sx});
        if (k + 1 < sz && kept[s + sx * sy]) candidates.push_back({s, s + sx * sy});
      }
  // Bytes rather than packed bits, so tasks can write neighbouring entries at the same time.
  std::vector<uint8_t> beamInside(candidates.size(), 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, candidates.size(), 512), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t b = r.begin(); b != r.end(); ++b) {
      // Between two seeds away from the surface no grid segment leaves the cavity.
      if (kept[candidates[b].first] == 1 && kept[candidates[b].second] == 1) {
        beamInside[b] = 1;
        continue;
      }
      const ZelMathPoint& p = grid[candidates[b].first];
      const ZelMathPoint mid = p + (grid[candidates[b].second] - p) * 0.5;
      beamInside[b] = tree.SignedDistance(mid) <= tol;
    }
  });

  // Nodes: seeds with at least one beam, numbered in grid order.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> nodeOf(seeds, kNone);
  // The 0 is only a mark for seeds that have a beam; the loop below replaces it with the node
  // number.
  for (size_t b = 0; b < candidates.size(); ++b)
    if (beamInside[b]) nodeOf[candidates[b].first] = nodeOf[candidates[b].second] = 0;
  RelaxationGraph graph;
  std::vector<uint64_t> seedOf;
  for (uint64_t s = 0; s < seeds; ++s)
    if (nodeOf[s] != kNone) {
      nodeOf[s] = static_cast<uint32_t>(seedOf.size());
      seedOf.push_back(s);
    }
  if (seedOf.empty()) {
    ZelDiag::Error("CreateConformalLatticeFromBody", ZEL_FILE_STEM, __LINE__, "no node of the grid lies in the cavity");
    return E_FAIL;
  }
  const size_t n = seedOf.size();
  std::vector<std::pair<uint32_t, uint32_t>> beams;
  std::vector<uint32_t> degree(n, 0);
  for (size_t b = 0; b < candidates.size(); ++b)
    if (beamInside[b]) {
      const uint32_t u = nodeOf[candidates[b].first], v = nodeOf[candidates[b].second];
      beams.push_back({u, v});
      ++degree[u];
      ++degree[v];
    }
  // The neighbours of node i occupy offsets[i] up to offsets[i + 1] in adjacency. Beams (0,1) and
  // (0,2) give the degrees 2, 1, 1, the offsets 0, 2, 3, 4 and the adjacency 1, 2, 0, 0.
  graph.offsets.assign(n + 1, 0);
  for (size_t i = 0; i < n; ++i) graph.offsets[i + 1] = graph.offsets[i] + degree[i];
  graph.adjacency.assign(graph.offsets[n], 0);
  // The next free slot of each node; it advances as beams are entered, while offsets stays as it
  // is.
  std::vector<uint32_t> fill(graph.offsets.begin(), graph.offsets.end() - 1);
  for (const auto& [u, v] : beams) {
    graph.adjacency[fill[u]++] = v;
    graph.adjacency[fill[v]++] = u;
  }
  graph.positions.resize(3 * n);
  graph.kind.assign(n, RelaxationGraph::kInterior);
  graph.edge.assign(3 * n, 0.0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 256), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const ZelMathPoint& p = grid[seedOf[i]];
      Put(graph.positions, i, p);
      // State 2 also covers seeds inside the band around the triangles, so the distance decides
      // which of them are really on the surface.
      if (kept[seedOf[i]] == 1 || tree.SignedDistance(p) < -tol) continue;
      const std::vector<ZelMathVector> normals = NormalClusters(cavity, p, tol);
      if (normals.size() <= 1) {
        graph.kind[i] = RelaxationGraph::kSurface;
      } else if (normals.size() == 2 && normals[0].Cross(normals[1]).Norm() > 1e-9) {
        // The cross product is the direction that both faces share: normals (1,0,0) and (0,1,0)
        // give an edge along (0,0,1).
        const ZelMathVector d = normals[0].Cross(normals[1]).Normalized();
        graph.kind[i] = RelaxationGraph::kEdge;
        graph.edge[3 * i] = d.x;
        graph.edge[3 * i + 1] = d.y;
        graph.edge[3 * i + 2] = d.z;
      } else {
        // Three or more directions make a corner, which would be rounded off if it moved. Two
        // opposite normals give no edge direction, so such a node stays put as well.
        graph.kind[i] = RelaxationGraph::kFixed;
      }
    }
  });

  // The bounds follow the requested bar length, not the grid step. In a cavity only 0.3 bar
  // lengths thick, the beams across start below the minimum and may grow but not shrink further.
  graph.minLength = 0.5 * iBarLength;
  graph.maxLength = 1.5 * iBarLength;
  // The Jacobi count comes first here, whereas this function's own parameters have the
  // Gauss-Seidel count first.
  RelaxConformalLattice(graph, &tree, iNbJacobi, iNbGaussSeidel);

  auto lattice = std::make_unique<LatticeNBModel>();
  // Nodes are added in the order of their numbers, which is what lets the beams refer to them by u
  // and v.
  for (size_t i = 0; i < n; ++i)
    lattice->AddNode(graph.positions[3 * i], graph.positions[3 * i + 1], graph.positions[3 * i + 2], iBarRadius);
  for (const auto& [u, v] : beams) lattice->AddBeam(u, v, iBarRadius, iBarRadius);
  // Handed over only when complete, so oLattice stays null on every earlier exit.
  oLattice = lattice.release();
  return S_OK;
}

}  // namespace lattice::qx
