/*
 * Tests indexed triangle meshes for being closed or open oriented manifolds and turns groups of
 * triangles into faces, shells and bodies that share edges. The tests work on point indices: a bar
 * is a pair of indices, and two triangles are neighbours when they name the same pair, so
 * coincident points have to be welded to one index beforehand. The closed test tries a quick pass
 * over the corners of each point and goes to the slower bar and fan counts when that pass does not
 * succeed. The builders do not test their input; they find the bars between faces, make one edge
 * for each, and then give each non-empty face its own points and triangles. Large loops run in
 * parallel, with sorting used where the outcome would otherwise depend on thread timing.
 */
#include "ZelPQxPolyTopology.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <climits>
#include <numeric>
#include <unordered_map>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelPolyBars.h"
#include "ZelPolyMeshCompactor.h"
#include "ZelPolyOrientation.h"
#include "ZelPolyPointWelder.h"
#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace ZelPQxPolyTopology {

namespace {

// Gives both directions of a bar the same key by putting the lower index in the high half: 3 to 7
// and 7 to 3 both give (3 << 32) | 7. Sorted keys therefore run by lower point, then by higher
// point, and BuildShell reads the two indices back out of the halves. Indices must not be
// negative.
uint64_t BarKey(int a, int b) {
  const auto lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Compares indices, not coordinates: a triangle with two different indices at the same place is
// not found here.
bool HasDegenerate(const std::vector<Triangle>& iTriangles) {
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), false,
      [&](const tbb::blocked_range<size_t>& r, bool found) {
        for (size_t i = r.begin(); i != r.end() && !found; ++i) {
          const Triangle& t = iTriangles[i];
          found = t[0] == t[1] || t[1] == t[2] || t[2] == t[0];
        }
        return found;
      },
      [](bool a, bool b) { return a || b; });
}

// E_FAIL with oWhy naming the first fault of the bars (a bar on one triangle counts only
// for a closed surface), else S_OK.
HRESULT BarFault(const ZelPolyBarCounts& iBars, bool iClosed, std::string& oWhy) {
  // The order of these tests decides which fault is named when a mesh has several: an open bar
  // hides a non-manifold one, which hides a wrong direction.
  if (iClosed && iBars.boundary > 0) {
    oWhy = "open: a bar bounds one triangle";
    return E_FAIL;
  }
  if (iBars.nonManifold > 0) {
    oWhy = "non-manifold: a bar bounds more than two triangles";
    return E_FAIL;
  }
  if (iBars.misoriented > 0) {
    oWhy = "inconsistent orientation";
    return E_FAIL;
  }
  return S_OK;
}

// The bar conditions: every bar between two triangles of opposite directions (iClosed),
// or between one or two with some bar on one (an open oriented surface).
HRESULT CheckBars(const std::vector<Triangle>& iTriangles, int iPointCount, bool iClosed, std::string& oWhy) {
  // An empty list has no bars and so no bar fault; without this test it would pass as a closed
  // surface.
  if (iTriangles.empty()) {
    oWhy = "no triangle";
    return E_FAIL;
  }
  ZelPolyBarCounts bars;
  if (ZelFailed(ZelPolyBarsExtractor::Count(iTriangles, iPointCount, bars))) {
    oWhy = "a triangle refers to a missing point";
    return E_INVALIDARG;
  }
  // Comes before the bar faults because a degenerate triangle can cancel itself out: (4, 4, 9)
  // runs 4 to 9 and 9 to 4, which looks like a bar properly shared by two triangles.
  if (HasDegenerate(iTriangles)) {
    oWhy = "degenerate triangle";
    return E_FAIL;
  }
  if (HRESULT hr = BarFault(bars, iClosed, oWhy); hr != S_OK) return hr;
  // An open surface must have a rim, so a sound closed surface is refused here.
  if (!iClosed && bars.boundary == 0) {
    oWhy = "no boundary bar";
    return E_FAIL;
  }
  return S_OK;
}

// Whether the corners around each point show a closed manifold there: the points after
// it (its outgoing bars) distinct, the points before it (its incoming bars) distinct and
// the same points, so that every bar is run once each way; and stepping from a triangle
// to the one across its incoming bar goes once round all of them (one fan). Indices in
// range and no degenerate triangle. One table of corners in place of the bars and the
// fans apart; false says nothing of the fault.
bool ClosedManifoldByCorners(const std::vector<Triangle>& iTriangles, int iPointCount) {
  const size_t n = static_cast<size_t>(std::max(iPointCount, 0)), count = iTriangles.size();
  // The corner offsets are 32-bit, so a mesh whose three corners per triangle would not fit is
  // turned down; the caller then takes the slower route, so this is not a verdict on the mesh.
  if (count == 0 || n == 0 || 3 * count >= UINT32_MAX) return false;
  const tbb::blocked_range<size_t> all(0, count, 16384);
  // The indices are proved in range before anything below uses them to address the tables without
  // further tests.
  const bool fine = tbb::parallel_reduce(
      all, true,
      [&](const tbb::blocked_range<size_t>& r, bool ok) {
        for (size_t i = r.begin(); i != r.end() && ok; ++i) {
          const Triangle& t = iTriangles[i];
          for (int v : t) ok = ok && v >= 0 && static_cast<size_t>(v) < n;
          ok = ok && t[0] != t[1] && t[1] != t[2] && t[2] != t[0];
        }
        return ok;
      },
      [](bool a, bool b) { return a && b; });
  if (!fine) return false;
  std::vector<uint32_t> start;
  ZelResizeLarge(start, n + 1);
  // Counts the corners of point v in slot v + 1, so that the running sum below leaves the start of
  // v in slot v. Relaxed atomics are enough: just the totals matter, and they are read after the
  // loop has joined.
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i)
      for (int v : iTriangles[i])
        std::atomic_ref<uint32_t>(start[static_cast<size_t>(v) + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  // With 2, 3 and 1 corners on three points the slots go from 0, 2, 3, 1 to 0, 2, 5, 6: point 1
  // owns corners 2 to 4, and the last slot is the total.
  for (size_t v = 0; v < n; ++v) start[v + 1] += start[v];
  std::vector<uint32_t> fill;
  // A separate cursor for each point, because the loop below advances it while start must keep the
  // bounds of the ranges.
  ZelAssignLarge(fill, start.begin(), start.end() - 1);
  std::vector<std::pair<int, int>> corners;  // (point after, point before)
  ZelResizeLarge(corners, 3 * count);
  tbb::parallel_for(all, [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i)
      for (size_t k = 0; k < 3; ++k) {
        const Triangle& t = iTriangles[i];
        // The atomic step hands each corner a slot of its own, so the writes to corners never
        // meet. The order inside a point's range depends on the threads; the sort below removes
        // that.
        const uint32_t slot =
            std::atomic_ref<uint32_t>(fill[static_cast<size_t>(t[k])]).fetch_add(1, std::memory_order_relaxed);
        // For triangle (a, b, c) the corner at a stores (b, c): the bar leaves a towards b and
        // comes back from c.
        corners[slot] = {t[(k + 1) % 3], t[(k + 2) % 3]};
      }
  });
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, n, 4096), true,
      [&](const tbb::blocked_range<size_t>& r, bool ok) {
        std::vector<int> before;
        for (size_t v = r.begin(); v != r.end() && ok; ++v) {
          auto* first = corners.data() + start[v];
          auto* last = corners.data() + start[v + 1];
          const size_t around = static_cast<size_t>(last - first);
          // A point that no triangle uses is no fault.
          if (around == 0) continue;
          // Sorting by the point after puts repeats side by side and lets the walk below find a
          // corner by binary search.
          std::sort(first, last);
          before.clear();
          for (auto* c = first; c != last; ++c) before.push_back(c->second);
          std::sort(before.begin(), before.end());
          // The two sorted lists must agree entry by entry, and the points after must not repeat;
          // together this makes the points before distinct too. A rim point fails here, since one
          // of its bars has no run the other way.
          for (size_t i = 0; i < around && ok; ++i)
            ok = first[i].first == before[i] && (i == 0 || first[i].first != first[i - 1].first);
          // Every point after is a point before: the walk finds its next corner each step.
          size_t steps = 1;
          // The neighbour across the incoming bar is the corner whose point after equals this
          // corner's point before; INT_MIN makes the search land on it whatever its second value.
          // Corners (1,2), (2,3), (3,1) are walked in that order and lead back to the first with 3
          // steps, equal to the 3 corners around. Two separate fans of three would come back after
          // 3 steps with 6 corners around, and fail.
          for (int next = first->second; ok;) {
            const auto* it = std::lower_bound(first, last, std::pair<int, int>{next, INT_MIN});
            if (it == first) break;
            next = it->second;
            ok = ++steps <= around;
          }
          ok = ok && steps == around;
        }
        return ok;
      },
      [](bool a, bool b) { return a && b; });
}

}  // namespace

void WeldPoints(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<ZelMathPoint>& oPoints,
                std::vector<int>& oIndex) {
  ZelPolyPointWelder::Weld(iPoints, iTolerance, oPoints, oIndex);
}

// On success oWhy is left as it was. A bad index gives E_INVALIDARG, the other faults E_FAIL.
HRESULT CheckClosedManifold(const std::vector<Triangle>& iTriangles, int iPointCount, std::string& oWhy) {
  if (ClosedManifoldByCorners(iTriangles, iPointCount)) return S_OK;
  // The first fault, named.
  if (HRESULT hr = CheckBars(iTriangles, iPointCount, true, oWhy); hr != S_OK) return hr;
  // The bars alone cannot show this fault: two closed surfaces that touch at one shared point have
  // each bar matched, yet the triangles around that point form two separate fans.
  if (!ZelPolyBarsExtractor::PointsWithSeveralFans(iTriangles, iPointCount).empty()) {
    oWhy = "non-manifold point: several fans meet at one point";
    return E_FAIL;
  }
  return S_OK;
}

// The range is tested on the indices before the offset is added. With bad indices and no skipping,
// the call returns false and leaves oTriangles untouched. With skipping, the good triangles close
// up, so their positions no longer match those of iTriangles or of arrays kept beside it;
// oTriangles is cleared first there and must not be the input list itself.
bool OffsetTriangles(const std::vector<Triangle>& iTriangles, int iPointCount, int iOffset, bool iSkipInvalid,
                     std::vector<Triangle>& oTriangles) {
  auto valid = [&](const Triangle& t) {
    return t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && t[0] < iPointCount && t[1] < iPointCount && t[2] < iPointCount;
  };
  if (!ZelPolyMeshCompactor::IndicesInRange(iTriangles, static_cast<size_t>(std::max(iPointCount, 0)))) {
    if (!iSkipInvalid) return false;
    oTriangles.clear();
    for (const Triangle& t : iTriangles)
      if (valid(t)) oTriangles.push_back({t[0] + iOffset, t[1] + iOffset, t[2] + iOffset});
    return true;
  }
  // The full size is set first so that the threads can write by position, which also keeps the
  // input order.
  ZelResizeLarge(oTriangles, iTriangles.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i)
      oTriangles[i] = {iTriangles[i][0] + iOffset, iTriangles[i][1] + iOffset, iTriangles[i][2] + iOffset};
  });
  return true;
}

// Swapping the last two corners reverses the direction and keeps the first corner in place: (1, 2,
// 3) becomes (1, 3, 2). A second call restores the list.
void TurnTriangles(std::vector<Triangle>& ioTriangles) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, ioTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) std::swap(ioTriangles[i][1], ioTriangles[i][2]);
  });
}

// Tests just the surroundings of the points flagged in iMerged, which holds one entry per point. A
// fault away from those points goes unseen, so S_OK speaks for the whole mesh only if the rest was
// already known to be a closed manifold. Its cost after the first pass depends mostly on how many
// triangles touch flagged points.
HRESULT CheckClosedManifoldAfterWeld(const std::vector<Triangle>& iTriangles, int iPointCount,
                                     const std::vector<char>& iMerged, std::string& oWhy) {
  if (iTriangles.empty()) {
    oWhy = "no triangle";
    return E_FAIL;
  }
  if (iMerged.size() != static_cast<size_t>(iPointCount)) return E_INVALIDARG;
  // Has its own range test because it is called on triangles whose indices have not been accepted
  // yet.
  auto merged = [&](int v) { return v >= 0 && v < iPointCount && iMerged[static_cast<size_t>(v)] != 0; };
  // Each thread gathers into its own list, so the joined order varies from run to run; the bars
  // are sorted afterwards, and the fan test asks a question that does not depend on order.
  tbb::combinable<std::vector<Triangle>> near;
  const bool inRange = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), true,
      [&](const tbb::blocked_range<size_t>& r, bool fine) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const Triangle& t = iTriangles[i];
          for (int v : t) fine = fine && v >= 0 && v < iPointCount;
          if (merged(t[0]) || merged(t[1]) || merged(t[2])) near.local().push_back(t);
        }
        return fine;
      },
      [](bool a, bool b) { return a && b; });
  if (!inRange) {
    oWhy = "a triangle refers to a missing point";
    return E_INVALIDARG;
  }
  std::vector<Triangle> around;
  near.combine_each([&](const std::vector<Triangle>& v) { around.insert(around.end(), v.begin(), v.end()); });
  if (HasDegenerate(around)) {
    oWhy = "degenerate triangle";
    return E_FAIL;
  }
  // Every triangle on a bar of a merged point, or around one, is in the list.
  std::vector<std::pair<uint64_t, int>> halfEdges;  // (bar, +1 from low to high, -1 back)
  for (const Triangle& t : around)
    for (int k = 0; k < 3; ++k) {
      const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
      // A bar with no merged end may have its second triangle outside the list and would then look
      // open, so it is left out: in (m, x, y) with just m merged, m-x and y-m are counted and x-y
      // is not.
      if (merged(a) || merged(b)) halfEdges.push_back({BarKey(a, b), a < b ? 1 : -1});
    }
  std::sort(halfEdges.begin(), halfEdges.end());
  ZelPolyBarCounts bars;
  for (size_t i = 0; i < halfEdges.size();) {
    size_t j = i;
    int forward = 0, backward = 0;
    // Equal keys are neighbours after the sort, so one run holds every use of a bar. For bar 3-7,
    // a use from 3 to 7 counts forward and one from 7 to 3 backward; a sound bar has one of each,
    // while two forward uses are an orientation fault.
    for (; j < halfEdges.size() && halfEdges[j].first == halfEdges[i].first; ++j) (halfEdges[j].second > 0 ? forward : backward)++;
    const int count = forward + backward;
    if (count == 1) ++bars.boundary;
    else if (count > 2) ++bars.nonManifold;
    else if (!(forward == 1 && backward == 1)) ++bars.misoriented;
    i = j;
  }
  if (HRESULT hr = BarFault(bars, true, oWhy); hr != S_OK) return hr;
  // The fans of the merged points: the triangles around them hold each one whole.
  std::vector<Triangle> local;
  std::vector<int> globalOf;
  {
    // Renumbers the points of the gathered triangles from 0 in order of first use, so the fan test
    // is sized by this patch and not by the whole mesh; globalOf leads back to the original index.
    // The block frees the table, which is as long as the whole point list, before that test runs.
    std::vector<int> localOf(static_cast<size_t>(iPointCount), -1);
    local.reserve(around.size());
    for (const Triangle& t : around) {
      Triangle l;
      for (int k = 0; k < 3; ++k) {
        int& slot = localOf[static_cast<size_t>(t[static_cast<size_t>(k)])];
        if (slot < 0) {
          slot = static_cast<int>(globalOf.size());
          globalOf.push_back(t[static_cast<size_t>(k)]);
        }
        l[static_cast<size_t>(k)] = slot;
      }
      local.push_back(l);
    }
  }
  // Unmerged points on the rim of the patch have just some of their triangles here and can seem to
  // have several fans, so their results are ignored.
  for (int p : ZelPolyBarsExtractor::PointsWithSeveralFans(local, static_cast<int>(globalOf.size())))
    if (merged(globalOf[static_cast<size_t>(p)])) {
      oWhy = "non-manifold point: several fans meet at one point";
      return E_FAIL;
    }
  return S_OK;
}

double SignedVolume6(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles) {
  return ZelPolySignedVolume6(iPoints, iTriangles);
}

namespace {

// The bars between two faces, in key order, with the first face that uses each and the
// last other use. Only bars between points used by several faces can be such bars.
std::vector<std::pair<uint64_t, std::array<int, 2>>> FaceBoundaryBars(const std::vector<ZelMathPoint>& iPoints,
                                                                      const std::vector<std::vector<Triangle>>& iFaces) {
  // With fewer than two non-empty faces no bar can lie between two, so the tables below are not
  // built.
  if (std::count_if(iFaces.begin(), iFaces.end(), [](const std::vector<Triangle>& f) { return !f.empty(); }) < 2)
    return {};
  std::vector<int> owner(iPoints.size(), -1);  // face of each point, -2 for several
  for (size_t f = 0; f < iFaces.size(); ++f) {
    const int face = static_cast<int>(f);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, iFaces[f].size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t t = r.begin(); t != r.end(); ++t)
        for (int v : iFaces[f][t]) {
          std::atomic_ref<int> o(owner[static_cast<size_t>(v)]);
          int seen = o.load(std::memory_order_relaxed);
          // A point goes from -1 to its first face, then to -2 once another face uses it, and
          // stays there. A failed exchange reloads seen, so the choice is made again from the
          // current value. A point used by faces 0 and 2 goes -1, 0, -2.
          while (seen != face && seen != -2 && !o.compare_exchange_weak(seen, seen == -1 ? face : -2, std::memory_order_relaxed)) {
          }
        }
    });
  }
  struct Use {
    // Position of the use when faces, triangles and corners are read in sequence. As the second
    // sort key it makes the first and last use of a bar the same on every run, which the sort
    // alone would not promise for equal keys.
    uint64_t key, order;
    int face;
  };
  std::vector<Use> uses;
  uint64_t order = 0;
  for (size_t f = 0; f < iFaces.size(); ++f)
    for (const Triangle& t : iFaces[f])
      for (int k = 0; k < 3; ++k, ++order) {
        const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
        // A quick filter, not a proof: both ends can lie on several faces while the bar itself is
        // used by one face alone. The runs below settle that.
        if (owner[static_cast<size_t>(a)] == -2 && owner[static_cast<size_t>(b)] == -2)
          uses.push_back(Use{BarKey(a, b), order, static_cast<int>(f)});
      }
  std::sort(uses.begin(), uses.end(),
            [](const Use& x, const Use& y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
  std::vector<std::pair<uint64_t, std::array<int, 2>>> boundary;
  for (size_t i = 0; i < uses.size();) {
    size_t j = i;
    while (j < uses.size() && uses[j].key == uses[i].key) ++j;
    // A bar used once gets -1 and is dropped, as is one whose first and last use are in the same
    // face. Uses in faces 0 and 2 give the pair {0, 2}.
    const int first = uses[i].face, last = j - i > 1 ? uses[j - 1].face : -1;
    if (last >= 0 && first != last) boundary.push_back({uses[i].key, {first, last}});
    i = j;
  }
  return boundary;
}

// The faces of iFaces with their loops: bars between two faces become shared edges,
// each chain of iChains one edge along its points (in the loop of the face that holds
// its first bar); a face with no edge gets a seam. With ioTakePoints and ioTakeFaces
// (iPoints and iFaces themselves), a lone face that uses every point, first uses in point
// order, takes them without a copy.
nox::SharedPtr<ZelShell> BuildShell(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                                    const std::vector<std::vector<Triangle>>& iFaces,
                                    const std::vector<std::vector<int>>& iChains,
                                    std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                                    std::vector<nox::SharedPtr<ZelEdge>>& oChainEdges,
                                    std::vector<ZelMathPoint>* ioTakePoints = nullptr,
                                    std::vector<std::vector<Triangle>>* ioTakeFaces = nullptr) {
  // Empty faces and chains of fewer than two points keep their null entry, so positions in both
  // outputs match those in the inputs.
  oFaces.assign(iFaces.size(), nullptr);
  oChainEdges.assign(iChains.size(), nullptr);
  std::unordered_map<int, nox::SharedPtr<ZelVertex>> vertices;
  // Makes one vertex per point index on first request, so edges that meet at a point share it. The
  // map keeps the vertices referenced while the build uses the raw pointers.
  auto vertex = [&](int p) {
    auto& v = vertices[p];
    if (!v) v = nox::MakeShared<ZelVertex>(iFactory, iPoints[static_cast<size_t>(p)]);
    return v.get();
  };
  // Bars between two faces become edges shared by both faces' loops.
  std::vector<std::vector<ZelEdge*>> loops(iFaces.size());
  // Holds the references while loops carries plain pointers to the same edges.
  std::vector<nox::SharedPtr<ZelEdge>> edges;
  for (const auto& [key, faces] : FaceBoundaryBars(iPoints, iFaces)) {
    // The key has lost the direction the triangles ran the bar in, so the edge goes from the lower
    // index to the higher.
    const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
    edges.push_back(nox::MakeShared<ZelEdge>(iFactory, vertex(a), vertex(b)));
    loops[static_cast<size_t>(faces[0])].push_back(edges.back().get());
    loops[static_cast<size_t>(faces[1])].push_back(edges.back().get());
  }
  // The first face that uses the first bar of each chain (face 0 when none does).
  std::unordered_map<uint64_t, int> chainFace;
  // Here -1 means that no face has been found yet. Chains that start on the same bar share one
  // entry and so end up in the same face.
  for (const std::vector<int>& chain : iChains)
    if (chain.size() >= 2) chainFace.emplace(BarKey(chain[0], chain[1]), -1);
  if (!chainFace.empty())
    for (size_t f = 0; f < iFaces.size(); ++f)
      for (const Triangle& t : iFaces[f])
        for (int k = 0; k < 3; ++k) {
          auto it = chainFace.find(BarKey(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)]));
          // Faces are read in order and an entry is written once, so the lowest face index wins.
          if (it != chainFace.end() && it->second < 0) it->second = static_cast<int>(f);
        }
  for (size_t c = 0; c < iChains.size(); ++c) {
    const std::vector<int>& chain = iChains[c];
    if (chain.size() < 2) continue;
    std::vector<ZelMathPoint> polyline;
    polyline.reserve(chain.size());
    for (int p : chain) polyline.push_back(iPoints[static_cast<size_t>(p)]);
    // A chain that ends on its first point gets the same vertex at both ends.
    oChainEdges[c] = nox::MakeShared<ZelEdge>(iFactory, vertex(chain.front()), vertex(chain.back()), std::move(polyline));
    const int found = chainFace[BarKey(chain[0], chain[1])];
    const size_t face = found >= 0 ? static_cast<size_t>(found) : 0;
    if (face < loops.size()) loops[face].push_back(oChainEdges[c].get());
  }
  ZelPolyMeshCompactor compactor(iPoints.size());
  // The points may be moved out only when no other face still has to read them.
  const bool lone = std::count_if(iFaces.begin(), iFaces.end(), [](const auto& face) { return !face.empty(); }) == 1;
  std::vector<ZelFace*> shellFaces;
  for (size_t f = 0; f < iFaces.size(); ++f) {
    if (iFaces[f].empty()) continue;
    // A face closed on itself is bounded by a seam: one edge run both ways.
    if (loops[f].empty()) {
      // The seam is the first bar of the first triangle, listed twice in the loop. This must come
      // before the move below, which empties the points and triangles read here.
      const Triangle& t = iFaces[f].front();
      edges.push_back(nox::MakeShared<ZelEdge>(iFactory, vertex(t[0]), vertex(t[1])));
      loops[f] = {edges.back().get(), edges.back().get()};
    }
    std::vector<ZelMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    if (ioTakePoints && ioTakeFaces && lone && ZelPolyMeshCompactor::IsCompact(iFaces[f], iPoints.size())) {
      // In this case iPoints and iFaces are the very vectors being emptied, so nothing after this
      // may read the points; the faces still to come are empty and are skipped.
      points = std::move(*ioTakePoints);
      triangles = std::move((*ioTakeFaces)[f]);
    } else {
      compactor.Compact(iPoints, iFaces[f], points, triangles);
    }
    auto loop = nox::MakeShared<ZelLoop>(iFactory, loops[f]);
    oFaces[f] = nox::MakeShared<ZelFace>(iFactory, std::vector<ZelLoop*>{loop.get()}, std::move(points), std::move(triangles));
    shellFaces.push_back(oFaces[f].get());
  }
  return nox::MakeShared<ZelShell>(iFactory, shellFaces);
}

}  // namespace

// Copies from its inputs and leaves them intact. iChecked is recorded on the shell as given,
// before the volume is made; nothing here tests the triangles against it, so the caller answers
// for it. oFaces has one entry per input face, null for an empty one.
ZelBody* BuildVolumeBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                         const std::vector<std::vector<Triangle>>& iFaces, std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                         nox::SharedPtr<ZelVolume>& oVolume, const ZelShell::Checked& iChecked) {
  std::vector<nox::SharedPtr<ZelEdge>> none;
  auto shell = BuildShell(iFactory, iPoints, iFaces, {}, oFaces, none);
  shell->SetChecked(iChecked);
  oVolume = nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{shell.get()});
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(oVolume.get());
  return body;
}

// Same result as the copying form, but the points and the one non-empty face may be moved into the
// body. Whether that happens depends on the mesh, so the caller must not count on the contents of
// ioPoints or ioFaces afterwards.
ZelBody* BuildVolumeBody(ZelGeoFactory& iFactory, std::vector<ZelMathPoint>&& ioPoints,
                         std::vector<std::vector<Triangle>>&& ioFaces, std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                         nox::SharedPtr<ZelVolume>& oVolume, const ZelShell::Checked& iChecked) {
  std::vector<nox::SharedPtr<ZelEdge>> none;
  auto shell = BuildShell(iFactory, ioPoints, ioFaces, {}, oFaces, none, &ioPoints, &ioFaces);
  shell->SetChecked(iChecked);
  oVolume = nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{shell.get()});
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(oVolume.get());
  return body;
}

// The shell itself is the domain of the body, with no volume around it, and no check result is
// recorded on it. oChainEdges follows the order of iChains.
ZelBody* BuildShellBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                        const std::vector<std::vector<Triangle>>& iFaces, const std::vector<std::vector<int>>& iChains,
                        std::vector<nox::SharedPtr<ZelFace>>& oFaces, std::vector<nox::SharedPtr<ZelEdge>>& oChainEdges) {
  auto shell = BuildShell(iFactory, iPoints, iFaces, iChains, oFaces, oChainEdges);
  ZelBody* body = iFactory.CreateBody();
  body->AddDomain(shell.get());
  return body;
}

// Looks at bars and not at the fans around points, so two sheets that touch at a single point
// pass. At least one bar must lie on the rim: a closed surface gives E_FAIL.
HRESULT CheckOrientedEdgeManifold(const std::vector<Triangle>& iTriangles, int iPointCount, std::string& oWhy) {
  return CheckBars(iTriangles, iPointCount, false, oWhy);
}

}  // namespace ZelPQxPolyTopology
