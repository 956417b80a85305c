#include "ZelPolyPointWelder.h"
#include "ZelLargeArrayAllocator.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

namespace {

constexpr size_t kGrain = 16384;

// Orders coordinates by value (so -0 and 0 are equal); NaN after every number, equal to NaN.
int CompareCoordinate(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

int ComparePoints(const ZelMathPoint& a, const ZelMathPoint& b) {
  if (int c = CompareCoordinate(a.x, b.x)) return c;
  if (int c = CompareCoordinate(a.y, b.y)) return c;
  return CompareCoordinate(a.z, b.z);
}

// oIndex from each point's representative (a point index, itself for a new point):
// merged points numbered in the order of their first point.
void Number(const std::vector<ZelMathPoint>& iPoints, const std::vector<uint32_t>& iRep,
            std::vector<ZelMathPoint>& oPoints, std::vector<int>& oIndex) {
  const size_t n = iPoints.size();
  std::vector<int> number;
  ZelFillLarge(number, n, -1);
  int count = 0;
  for (size_t i = 0; i < n; ++i)
    if (iRep[i] == i) number[i] = count++;
  ZelResizeLarge(oPoints, static_cast<size_t>(count));
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      oIndex[i] = number[iRep[i]];
      if (iRep[i] == i) oPoints[static_cast<size_t>(number[i])] = iPoints[i];
    }
  });
}

std::vector<uint32_t> SortedOrder(const std::vector<ZelMathPoint>& iPoints) {
  std::vector<uint32_t> order;
  ZelResizeLarge(order, iPoints.size());
  std::iota(order.begin(), order.end(), 0u);
  tbb::parallel_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = ComparePoints(iPoints[a], iPoints[b]);
    return c != 0 ? c < 0 : a < b;
  });
  return order;
}

// For each point, the first point of its coordinates.
std::vector<uint32_t> FirstOfEqual(const std::vector<ZelMathPoint>& iPoints, const std::vector<uint32_t>& iOrder) {
  const size_t n = iPoints.size();
  std::vector<uint32_t> head;
  ZelResizeLarge(head, n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    size_t k = r.begin();
    // Back to the start of the run of equal points this block begins in.
    while (k > 0 && ComparePoints(iPoints[iOrder[k - 1]], iPoints[iOrder[k]]) == 0) --k;
    uint32_t first = iOrder[k];
    for (; k < r.end(); ++k) {
      if (k > 0 && ComparePoints(iPoints[iOrder[k - 1]], iPoints[iOrder[k]]) != 0) first = iOrder[k];
      if (k >= r.begin()) head[iOrder[k]] = first;
    }
  });
  return head;
}

void WeldExact(const std::vector<ZelMathPoint>& iPoints, std::vector<ZelMathPoint>& oPoints, std::vector<int>& oIndex) {
  Number(iPoints, FirstOfEqual(iPoints, SortedOrder(iPoints)), oPoints, oIndex);
}

// The cell of a point: the floor of its coordinates over the tolerance.
std::array<int64_t, 3> CellOf(const ZelMathPoint& p, double iTolerance) {
  return {static_cast<int64_t>(std::floor(p.x / iTolerance)), static_cast<int64_t>(std::floor(p.y / iTolerance)),
          static_cast<int64_t>(std::floor(p.z / iTolerance))};
}

bool Finite(const ZelMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Distance2(const ZelMathPoint& a, const ZelMathPoint& p) {
  const ZelMathVector d = a - p;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The order in which the neighbouring cells are visited: dx, then dy, then dz from -1 to 1.
int NeighbourRank(const std::array<int64_t, 3>& iCell, const std::array<int64_t, 3>& iOther) {
  return static_cast<int>((iOther[0] - iCell[0] + 1) * 9 + (iOther[1] - iCell[1] + 1) * 3 + (iOther[2] - iCell[2] + 1));
}

// One point after the other through a hash grid of cells of the tolerance: the
// definition of the result, used when the cells do not fit in packed keys.
void WeldInOrder(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<uint32_t>& oRep) {
  struct CellHash {
    size_t operator()(const std::array<int64_t, 3>& c) const {
      return static_cast<size_t>(c[0] * 73856093LL ^ c[1] * 19349663LL ^ c[2] * 83492791LL);
    }
  };
  std::unordered_map<std::array<int64_t, 3>, std::vector<uint32_t>, CellHash> grid;
  const double tol2 = iTolerance * iTolerance;
  for (size_t i = 0; i < iPoints.size(); ++i) {
    const ZelMathPoint& p = iPoints[i];
    uint32_t match = static_cast<uint32_t>(i);
    if (Finite(p)) {
      const auto c = CellOf(p, iTolerance);
      double best = tol2;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            auto it = grid.find({c[0] + dx, c[1] + dy, c[2] + dz});
            if (it == grid.end()) continue;
            for (uint32_t m : it->second) {
              const double d2 = Distance2(iPoints[m], p);
              if (d2 <= best) {
                best = d2;
                match = m;
              }
            }
          }
      if (match == i) grid[c].push_back(match);
    }
    oRep[i] = match;
  }
}

// Points in sorted packed cells; a point's choice depends only on earlier points within
// the tolerance, so groups of points linked by such pairs are decided apart, each in
// point order.
bool WeldByCells(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<uint32_t>& oRep) {
  const size_t n = iPoints.size();
  struct Range {
    int64_t low[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, high[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
  };
  const double limit = 9.0e15;  // cells stay exact integers
  bool fits = true;
  const Range range = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, n, kGrain), Range(),
      [&](const tbb::blocked_range<size_t>& r, Range a) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const ZelMathPoint& p = iPoints[i];
          if (!Finite(p) || std::fabs(p.x / iTolerance) > limit || std::fabs(p.y / iTolerance) > limit ||
              std::fabs(p.z / iTolerance) > limit)
            continue;
          const auto c = CellOf(p, iTolerance);
          for (int k = 0; k < 3; ++k) {
            a.low[k] = std::min(a.low[k], c[static_cast<size_t>(k)]);
            a.high[k] = std::max(a.high[k], c[static_cast<size_t>(k)]);
          }
        }
        return a;
      },
      [](Range a, const Range& b) {
        for (int k = 0; k < 3; ++k) {
          a.low[k] = std::min(a.low[k], b.low[k]);
          a.high[k] = std::max(a.high[k], b.high[k]);
        }
        return a;
      });
  // 21 bits per axis, one cell of margin on each side.
  for (int k = 0; k < 3; ++k)
    if (range.low[k] <= range.high[k] && range.high[k] - range.low[k] + 2 >= (int64_t(1) << 21)) fits = false;
  if (!fits) return false;
  auto pack = [&](const std::array<int64_t, 3>& c) {
    return (static_cast<uint64_t>(c[0] - range.low[0] + 1) << 42) | (static_cast<uint64_t>(c[1] - range.low[1] + 1) << 21) |
           static_cast<uint64_t>(c[2] - range.low[2] + 1);
  };
  struct Entry {
    uint64_t key;
    uint32_t point;
  };
  std::vector<Entry> entries;
  ZelResizeLarge(entries, n);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const ZelMathPoint& p = iPoints[i];
      // Points far out of range (not finite) match nothing: a cell past every other.
      const bool in = Finite(p) && std::fabs(p.x / iTolerance) <= limit && std::fabs(p.y / iTolerance) <= limit &&
                      std::fabs(p.z / iTolerance) <= limit;
      entries[i] = Entry{in ? pack(CellOf(p, iTolerance)) : UINT64_MAX, static_cast<uint32_t>(i)};
    }
  });
  tbb::parallel_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.point < b.point; });
  // Pairs of points within the tolerance, each found from the point of the lower cell:
  // its own cell and the next one along z, then the four rows of cells above it in
  // (x, y) order. The cursors only move forward as the keys grow along a block.
  const double tol2 = iTolerance * iTolerance;
  const uint64_t dxStep = uint64_t(1) << 42, dyStep = uint64_t(1) << 21;
  const uint64_t rows[4] = {dyStep, dxStep - dyStep, dxStep, dxStep + dyStep};
  tbb::combinable<std::vector<std::pair<uint32_t, uint32_t>>> pairs;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
    auto& mine = pairs.local();
    size_t cursor[4];
    const uint64_t first = entries[r.begin()].key;
    for (int k = 0; k < 4; ++k)
      cursor[k] = static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), first + rows[k] - 1,
                                                       [](const Entry& a, uint64_t key) { return a.key < key; }) -
                                      entries.begin());
    auto link = [&](uint32_t a, uint32_t b) {
      if (Distance2(iPoints[a], iPoints[b]) <= tol2) mine.push_back({std::min(a, b), std::max(a, b)});
    };
    for (size_t e = r.begin(); e != r.end(); ++e) {
      const uint64_t key = entries[e].key;
      if (key == UINT64_MAX) break;
      const uint32_t i = entries[e].point;
      for (size_t f = e + 1; f < n && entries[f].key <= key + 1; ++f) link(i, entries[f].point);
      for (int k = 0; k < 4; ++k) {
        const uint64_t from = key + rows[k] - 1, to = key + rows[k] + 1;
        size_t& c = cursor[k];
        while (c < n && entries[c].key < from) ++c;
        for (size_t f = c; f < n && entries[f].key <= to; ++f) link(i, entries[f].point);
      }
    }
  });
  std::vector<std::pair<uint32_t, uint32_t>> linked;
  pairs.combine_each([&](const auto& v) { linked.insert(linked.end(), v.begin(), v.end()); });
  for (size_t i = 0; i < n; ++i) oRep[i] = static_cast<uint32_t>(i);
  if (linked.empty()) return true;
  // Groups of linked points (union-find over the few linked points only).
  std::unordered_map<uint32_t, uint32_t> parent;
  auto find = [&](uint32_t a) {
    auto it = parent.find(a);
    if (it == parent.end()) return parent.emplace(a, a).first->first;
    while (it->second != it->first) {
      const uint32_t up = it->second;
      auto next = parent.find(up);
      it->second = next->second;
      it = next;
    }
    return it->first;
  };
  for (const auto& [a, b] : linked) {
    const uint32_t ra = find(a), rb = find(b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  }
  std::vector<std::pair<uint32_t, uint32_t>> members;  // (group, point)
  members.reserve(parent.size());
  for (const auto& [point, up] : parent) members.push_back({find(point), point});
  std::sort(members.begin(), members.end());
  std::vector<size_t> groupStart;
  for (size_t k = 0; k < members.size(); ++k)
    if (k == 0 || members[k].first != members[k - 1].first) groupStart.push_back(k);
  groupStart.push_back(members.size());
  tbb::parallel_for(size_t(0), groupStart.size() - 1, [&](size_t g) {
    std::vector<uint32_t> made;
    for (size_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
      const uint32_t i = members[k].second;
      const auto c = CellOf(iPoints[i], iTolerance);
      double best = tol2;
      int bestRank = -1;
      uint32_t match = i;
      for (uint32_t m : made) {
        const auto cm = CellOf(iPoints[m], iTolerance);
        if (std::abs(cm[0] - c[0]) > 1 || std::abs(cm[1] - c[1]) > 1 || std::abs(cm[2] - c[2]) > 1) continue;
        const double d2 = Distance2(iPoints[m], iPoints[i]);
        // Of equal distances, the one visited last in cell order, then point order.
        const int rank = NeighbourRank(c, cm);
        if (d2 < best || (d2 == best && (d2 <= tol2) && rank >= bestRank)) {
          best = d2;
          bestRank = rank;
          match = m;
        }
      }
      if (match == i) made.push_back(i);
      oRep[i] = match;
    }
  });
  return true;
}

}  // namespace

int ZelPolyPointWelder::Sorted::Find(const std::vector<ZelMathPoint>& iPoints, const ZelMathPoint& iPoint) const {
  auto it = std::lower_bound(order.begin(), order.end(), iPoint,
                             [&](unsigned a, const ZelMathPoint& p) { return ComparePoints(iPoints[a], p) < 0; });
  return it != order.end() && ComparePoints(iPoints[*it], iPoint) == 0 ? static_cast<int>(*it) : -1;
}

ZelPolyPointWelder::Sorted ZelPolyPointWelder::Sort(const std::vector<ZelMathPoint>& iPoints) {
  Sorted sorted;
  sorted.order = SortedOrder(iPoints);
  return sorted;
}

ZelPolyPointWelder::Sorted ZelPolyPointWelder::WeldAcross(const std::vector<ZelMathPoint>& iPoints,
                                                          const std::vector<int>& iGroup,
                                                          std::vector<ZelMathPoint>& oPoints, std::vector<int>& oIndex) {
  Sorted sorted;
  sorted.order = SortedOrder(iPoints);
  std::vector<uint32_t> rep = FirstOfEqual(iPoints, sorted.order);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, rep.size(), kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i)
      if (iGroup[rep[i]] == iGroup[i]) rep[i] = static_cast<uint32_t>(i);
  });
  ZelFillLarge(oIndex, iPoints.size(), -1);
  Number(iPoints, rep, oPoints, oIndex);
  return sorted;
}

void ZelPolyPointWelder::Weld(const std::vector<ZelMathPoint>& iPoints, double iTolerance,
                              std::vector<ZelMathPoint>& oPoints, std::vector<int>& oIndex) {
  oPoints.clear();
  ZelFillLarge(oIndex, iPoints.size(), -1);
  if (iPoints.empty()) return;
  if (!(iTolerance > 0.0) || !std::isfinite(iTolerance)) {
    WeldExact(iPoints, oPoints, oIndex);
    return;
  }
  std::vector<uint32_t> rep;
  ZelResizeLarge(rep, iPoints.size());
  if (!WeldByCells(iPoints, iTolerance, rep)) WeldInOrder(iPoints, iTolerance, rep);
  Number(iPoints, rep, oPoints, oIndex);
}
