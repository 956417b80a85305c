#include "ZelPolyWatershedSegmentationOperator.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <map>
#include <numeric>
#include <queue>
#include <span>
#include <unordered_map>
#include <boost/pending/disjoint_sets.hpp>
#include "ZelLargeArrayAllocator.h"
#include "ZelPolyMeshImpl.h"

namespace {

using Triangle = ZelIPolyMesh::Triangle;
// The arrays of one entry per triangle, half-edge or vertex.
template <class T>
using LargeArray = std::vector<T, ZelLargeArrayAllocator<T>>;

double OrientXY(const ZelMathPoint& a, const ZelMathPoint& b, const ZelMathPoint& c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Half-edge h = 3 t + e runs from T[t][e] to T[t][(e + 1) % 3]; the result holds the
// half-edge of the neighbouring triangle on the same bar, or -1 on the border (and on
// bars of more than two triangles beyond the first two).
LargeArray<int> OppositeHalfEdges(const std::vector<Triangle>& iT, size_t iVertexCount) {
  // Half-edges listed by their lower vertex, the lists threaded through the result itself;
  // each list is then read out and its entries replaced by the matches.
  const size_t n = iT.size() * 3;
  auto ends = [&](size_t h) {
    const Triangle& t = iT[h / 3];
    const int a = t[h % 3], b = t[(h + 1) % 3];
    return std::pair<int, int>(std::min(a, b), std::max(a, b));
  };
  LargeArray<int> head(iVertexCount, -1), opp(n);
  for (size_t h = n; h-- > 0;) {
    int& first = head[static_cast<size_t>(ends(h).first)];
    opp[h] = std::exchange(first, static_cast<int>(h));
  }
  std::vector<std::pair<int, int>> list;  // half-edge (ascending), its higher vertex
  for (size_t v = 0; v < iVertexCount; ++v) {
    list.clear();
    for (int h = head[v]; h >= 0; h = opp[static_cast<size_t>(h)]) list.emplace_back(h, ends(static_cast<size_t>(h)).second);
    for (const auto& [h, high] : list) opp[static_cast<size_t>(h)] = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      size_t earlier = 0;
      int uses = 0;
      for (size_t j = 0; j < i; ++j)
        if (list[j].second == list[i].second) {
          earlier = j;
          ++uses;
        }
      if (uses != 1) continue;  // a bar of more than two triangles joins its first two only
      const int h = list[i].first, g = list[earlier].first;
      opp[static_cast<size_t>(h)] = g;
      opp[static_cast<size_t>(g)] = h;
    }
  }
  return opp;
}

// Unit normal of a triangle of the terrain (elevation in Z).
ZelMathVector Normal(const std::vector<ZelMathPoint>& P, const Triangle& t) {
  const ZelMathPoint &a = P[static_cast<size_t>(t[0])], &b = P[static_cast<size_t>(t[1])],
                     &c = P[static_cast<size_t>(t[2])];
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  ZelMathVector n(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  return len > 0 ? n / len : n;
}

double Bend(const ZelMathVector& n, const ZelMathVector& m) {
  return std::acos(std::clamp(n.x * m.x + n.y * m.y + n.z * m.z, -1.0, 1.0));
}

// Turns the diagonal of every convex pair of triangles when that lowers the sum of the
// angles between the normals of neighbouring triangles over the five bars concerned: the
// terrain then takes its creases (ridges, valleys, the lines where basins meet) as bars
// instead of crossing them in a staircase. Each turn lowers the total, so the sweep ends.
// Returns the number of turns.
size_t TurnDiagonalsTowardCreases(const std::vector<ZelMathPoint>& P, std::vector<Triangle>& T, LargeArray<int>& opp) {
  // Pairs that touch the border stay: water runs along the border, and a border bar has
  // no bend to weigh.
  std::vector<char> border(P.size(), 0);
  for (size_t h = 0; h < opp.size(); ++h)
    if (opp[h] < 0)
      for (int k : {0, 1}) border[static_cast<size_t>(T[h / 3][(h % 3 + static_cast<size_t>(k)) % 3])] = 1;
  // Normals on demand: most pairs fail the cheaper tests first.
  auto normal = [&](size_t t) { return Normal(P, T[t]); };
  // One sweep over the bars in order; the bars around a turn are looked at again first.
  std::vector<int> pending;
  size_t sweep = 0;
  auto link = [&](int h, int g) {
    opp[static_cast<size_t>(h)] = g;
    if (g >= 0) opp[static_cast<size_t>(g)] = h;
  };
  // The bend across a bar whose far side is the half-edge g (none on the border).
  auto across = [&](const ZelMathVector& n, int g) {
    return g < 0 ? 0.0 : Bend(n, normal(static_cast<size_t>(g / 3)));
  };
  size_t turns = 0;
  for (;;) {
    int h = -1;
    if (!pending.empty()) {
      h = pending.back();
      pending.pop_back();
    } else {
      while (sweep < opp.size() && !(opp[sweep] > static_cast<int>(sweep))) ++sweep;
      if (sweep == opp.size()) break;
      h = static_cast<int>(sweep++);
    }
    const int g = opp[static_cast<size_t>(h)];
    if (g < 0) continue;
    const size_t t = static_cast<size_t>(h / 3), u = static_cast<size_t>(g / 3);
    const int e = h % 3, f = g % 3;
    const int a = T[t][static_cast<size_t>(e)], b = T[t][static_cast<size_t>((e + 1) % 3)];
    const int c = T[t][static_cast<size_t>((e + 2) % 3)], d = T[u][static_cast<size_t>((f + 2) % 3)];
    if (c == d || border[static_cast<size_t>(a)] || border[static_cast<size_t>(b)] ||
        border[static_cast<size_t>(c)] || border[static_cast<size_t>(d)])
      continue;
    const ZelMathPoint &pa = P[static_cast<size_t>(a)], &pb = P[static_cast<size_t>(b)];
    const ZelMathPoint &pc = P[static_cast<size_t>(c)], &pd = P[static_cast<size_t>(d)];
    // The new bar is no longer than the old one (the diagonals of a grid cell), so the
    // triangles keep the scale of the sampling.
    const double cdx = pc.x - pd.x, cdy = pc.y - pd.y, abx = pa.x - pb.x, aby = pa.y - pb.y;
    if (cdx * cdx + cdy * cdy > (abx * abx + aby * aby) * (1 + 1e-9)) continue;
    // Convex pair: both new triangles keep the orientation.
    const double area = OrientXY(pa, pb, pc) + OrientXY(pb, pa, pd);
    if (!(OrientXY(pc, pa, pd) > 1e-9 * area) || !(OrientXY(pd, pb, pc) > 1e-9 * area)) continue;
    // Only toward the higher diagonal at the crossing X = a + l (b - a) = c + m (d - c):
    // ridges, where basins meet, take bars; valleys, where water runs, keep theirs.
    const double oc = OrientXY(pa, pb, pc), od = OrientXY(pa, pb, pd);
    const double oa = OrientXY(pc, pd, pa), ob = OrientXY(pc, pd, pb);
    const double l = oa / (oa - ob), m = oc / (oc - od);
    const double zab = pa.z + l * (pb.z - pa.z);
    if (!(pc.z + m * (pd.z - pc.z) > zab + 1e-9 * std::max(1.0, std::abs(zab)))) continue;
    const int bc = opp[t * 3 + static_cast<size_t>((e + 1) % 3)], ca = opp[t * 3 + static_cast<size_t>((e + 2) % 3)];
    const int ad = opp[u * 3 + static_cast<size_t>((f + 1) % 3)], db = opp[u * 3 + static_cast<size_t>((f + 2) % 3)];
    const Triangle nt{c, a, d}, nu{d, b, c};
    // And only where the terrain is concave around the pair: no vertex beyond its four
    // bars lies above the plane of the new triangle on that side.
    auto below = [&](const Triangle& tri, int g) {
      if (g < 0) return true;
      const ZelMathPoint& w = P[static_cast<size_t>(T[static_cast<size_t>(g / 3)][static_cast<size_t>((g % 3 + 2) % 3)])];
      const ZelMathPoint &p0 = P[static_cast<size_t>(tri[0])], &p1 = P[static_cast<size_t>(tri[1])],
                         &p2 = P[static_cast<size_t>(tri[2])];
      const double det = OrientXY(p0, p1, p2);
      const double l1 = OrientXY(p0, w, p2) / det, l2 = OrientXY(p0, p1, w) / det;
      const double plane = p0.z + l1 * (p1.z - p0.z) + l2 * (p2.z - p0.z);
      return w.z <= plane + 1e-9 * std::max(1.0, std::abs(plane));
    };
    if (!below(nt, ca) || !below(nt, ad) || !below(nu, db) || !below(nu, bc)) continue;
    const ZelMathVector n1 = Normal(P, nt), n2 = Normal(P, nu);
    const double before = Bend(normal(t), normal(u)) + across(normal(t), bc) + across(normal(t), ca) +
                          across(normal(u), ad) + across(normal(u), db);
    const double after = Bend(n1, n2) + across(n1, ca) + across(n1, ad) + across(n2, db) + across(n2, bc);
    if (!(after < before - 1e-9)) continue;
    T[t] = nt;
    T[u] = nu;
    const int t3 = static_cast<int>(t * 3), u3 = static_cast<int>(u * 3);
    link(t3 + 0, ca);
    link(t3 + 1, ad);
    link(t3 + 2, u3 + 2);
    link(u3 + 0, db);
    link(u3 + 1, bc);
    for (int outer : {t3 + 0, t3 + 1, u3 + 0, u3 + 1})
      if (opp[static_cast<size_t>(outer)] >= 0) pending.push_back(outer);
    ++turns;
  }
  return turns;
}

class WatershedOperator : public ZelPolyWatershedSegmentationOperator {
 public:
  explicit WatershedOperator(ZelIPolyMesh* iMesh) : _mesh(iMesh) {}

  void SetPlateauTolerance(double iTolerance) override { _plateau = iTolerance; }
  void SetSeedMergeLength(double iLength) override { _seedMerge = iLength; }

  HRESULT ComputeElevations() override {
    if (_mesh->GetTriangles().empty()) return E_FAIL;
    Refine();
    const auto& P = _mesh->GetPoints();
    const auto& T = _mesh->GetTriangles();
    _height.resize(T.size());
    for (size_t t = 0; t < T.size(); ++t) {
      double h = -HUGE_VAL;
      for (int v : T[t]) h = std::max(h, P[static_cast<size_t>(v)].z);
      _height[t] = h;
    }
    _stage = 1;
    return S_OK;
  }

  HRESULT ComputeAdjacency() override {
    if (_stage < 1) return E_FAIL;
    // The opposite half-edges become the neighbouring triangles in place (once).
    if (_neighbours.empty()) {
      _neighbours = std::move(_opp);
      for (int& g : _neighbours) g = g < 0 ? -1 : g / 3;
    }
    _stage = 2;
    return S_OK;
  }

  HRESULT ComputeMinima() override {
    if (_stage < 2) return E_FAIL;
    const size_t n = _height.size();
    // The plateaus: the components of the triangles joined through bars across which the
    // height changes by at most the tolerance, each named after its first triangle (a
    // union-find whose roots are the smallest members, so every link points down).
    LargeArray<int> rootOf(n);
    std::iota(rootOf.begin(), rootOf.end(), 0);
    auto find = [&](int t) {
      while (rootOf[static_cast<size_t>(t)] != t) t = rootOf[static_cast<size_t>(t)] = rootOf[static_cast<size_t>(rootOf[static_cast<size_t>(t)])];
      return t;
    };
    for (size_t t = 0; t < n; ++t)
      for (int m : Neighbours(t))
        if (m >= 0 && static_cast<size_t>(m) < t && std::abs(_height[t] - _height[static_cast<size_t>(m)]) <= _plateau) {
          const int a = find(static_cast<int>(t)), b = find(m);
          if (a != b) rootOf[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
        }
    for (size_t t = 0; t < n; ++t) rootOf[t] = rootOf[static_cast<size_t>(rootOf[t])];
    std::vector<char> drains(n, 0);  // the plateau has a lower neighbour
    for (size_t t = 0; t < n; ++t)
      for (int m : Neighbours(t))
        if (m >= 0 && _height[static_cast<size_t>(m)] < _height[t] && rootOf[static_cast<size_t>(m)] != rootOf[t])
          drains[static_cast<size_t>(rootOf[t])] = 1;
    // One seed per minimum plateau: its lowest triangle stands for it.
    std::unordered_map<size_t, int> minimum;  // plateau root -> lowest triangle
    for (size_t t = 0; t < n; ++t) {
      const size_t root = static_cast<size_t>(rootOf[t]);
      if (drains[root]) continue;
      auto [it, added] = minimum.emplace(root, static_cast<int>(t));
      if (!added && _height[t] < _height[static_cast<size_t>(it->second)]) it->second = static_cast<int>(t);
    }
    std::vector<int> reps;
    for (const auto& [root, t] : minimum) reps.push_back(t);
    std::sort(reps.begin(), reps.end());
    // Minima within the seed merge length of each other seed one basin.
    std::vector<size_t> rankS(reps.size()), parentS(reps.size());
    boost::disjoint_sets<size_t*, size_t*> seeds(rankS.data(), parentS.data());
    for (size_t i = 0; i < reps.size(); ++i) seeds.make_set(i);
    if (_seedMerge > 0) {
      std::vector<size_t> byX(reps.size());
      std::iota(byX.begin(), byX.end(), 0);
      std::vector<ZelMathPoint> c(reps.size());
      for (size_t i = 0; i < reps.size(); ++i) c[i] = Centroid(reps[i]);
      std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return c[a].x < c[b].x; });
      for (size_t i = 0; i < byX.size(); ++i)
        for (size_t j = i + 1; j < byX.size() && c[byX[j]].x - c[byX[i]].x <= _seedMerge; ++j)
          if (std::hypot(c[byX[j]].x - c[byX[i]].x, c[byX[j]].y - c[byX[i]].y) <= _seedMerge)
            seeds.union_set(byX[i], byX[j]);
    }
    // Basin ids 1, 2, ... in the order of the lowest triangle number of each seed group.
    std::unordered_map<size_t, int> idOf;         // seed group -> basin id
    std::unordered_map<size_t, int> plateauId;    // minimum plateau root -> basin id
    _seedTriangles.clear();
    for (size_t i = 0; i < reps.size(); ++i) {
      auto [it, added] = idOf.emplace(seeds.find_set(i), static_cast<int>(idOf.size()) + 1);
      plateauId[static_cast<size_t>(rootOf[static_cast<size_t>(reps[i])])] = it->second;
      _seedTriangles.emplace_back(it->second, reps[i]);
    }
    // The plateau names become the seeds' basin ids in place.
    for (size_t t = 0; t < n; ++t) {
      const size_t root = static_cast<size_t>(rootOf[t]);
      auto it = drains[root] ? plateauId.end() : plateauId.find(root);
      rootOf[t] = it == plateauId.end() ? 0 : it->second;
    }
    _seedOf = std::move(rootOf);
    _stage = 3;
    return S_OK;
  }

  HRESULT Run(ZelPolyWatershedSegmentationData_t& oData) override {
    if (_stage < 3) return E_FAIL;
    oData.Clear();
    const size_t n = _height.size();
    // A flood level is always the height of a triangle and never drops, so the queue is a
    // monotone bucket queue over the ranks of the heights, first in first out per bucket
    // (a list threaded through the triangles). What the flood reads of a neighbour sits in
    // one place.
    struct Node {
      int label = 0, rank = 0, next = -1;
    };
    LargeArray<Node> node(n);
    {
      const LargeArray<int> rank = VertexRanks();
      const auto& T = _mesh->GetTriangles();
      for (size_t t = 0; t < n; ++t)
        node[t].rank = std::max({rank[static_cast<size_t>(T[t][0])], rank[static_cast<size_t>(T[t][1])],
                                 rank[static_cast<size_t>(T[t][2])]});
    }
    int top = -1;
    for (const Node& v : node) top = std::max(top, v.rank);
    const size_t buckets = static_cast<size_t>(top + 1);
    LargeArray<int> head(buckets, -1), tail(buckets, -1);
    auto push = [&](size_t r, int t) {
      if (tail[r] < 0) {
        head[r] = t;
      } else {
        node[static_cast<size_t>(tail[r])].next = t;
      }
      tail[r] = t;
    };
    for (size_t t = 0; t < n; ++t)
      if (_seedOf[t]) {
        node[t].label = _seedOf[t];
        push(static_cast<size_t>(node[t].rank), static_cast<int>(t));
      }
    for (size_t level = 0; level < buckets; ++level)
      for (int t = head[level]; t >= 0; t = node[static_cast<size_t>(t)].next) {
        const int b = node[static_cast<size_t>(t)].label;
        for (int m : Neighbours(static_cast<size_t>(t))) {
          if (m < 0) continue;
          Node& v = node[static_cast<size_t>(m)];
          if (v.label) continue;
          v.label = b;
          push(std::max(level, static_cast<size_t>(v.rank)), m);
        }
      }
    head = {};
    tail = {};
    // The record: the lowest height and the size of each basin and the saddles in one pass,
    // then each basin's set filled from its triangles in ascending order.
    auto label = [&](size_t t) { return node[t].label; };
    int basins = 0;
    for (size_t t = 0; t < n; ++t) basins = std::max(basins, label(t));
    std::vector<double> lowest(static_cast<size_t>(basins) + 1, HUGE_VAL);
    std::vector<size_t> size(static_cast<size_t>(basins) + 1, 0);
    std::map<std::pair<int, int>, double>& saddles = oData.m_Saddles;
    for (size_t t = 0; t < n; ++t) {
      const int b = label(t);
      if (!b) continue;  // a part of the mesh that holds no minimum (cannot happen) stays out
      ++size[static_cast<size_t>(b)];
      lowest[static_cast<size_t>(b)] = std::min(lowest[static_cast<size_t>(b)], _height[t]);
      for (int m : Neighbours(t)) {
        if (m < 0) continue;
        const int c = label(static_cast<size_t>(m));
        if (!c || c == b) continue;
        const std::pair<int, int> key(std::min(b, c), std::max(b, c));
        const double h = std::max(_height[t], _height[static_cast<size_t>(m)]);
        auto it = saddles.find(key);
        if (it == saddles.end()) {
          saddles.emplace(key, h);
        } else {
          it->second = std::min(it->second, h);
        }
      }
    }
    std::vector<std::vector<int>> members(static_cast<size_t>(basins) + 1);
    for (size_t b = 1; b < members.size(); ++b) members[b].reserve(size[b]);
    for (size_t t = 0; t < n; ++t)
      if (const int b = label(t)) members[static_cast<size_t>(b)].push_back(static_cast<int>(t));
    node = {};
    for (size_t b = 1; b < members.size(); ++b) {
      if (members[b].empty()) continue;
      auto basin = std::make_unique<ZelPolyWatershedBasin>();
      basin->m_TriangleIndxs = ZelPolyTriangleIndexSet(std::move(members[b]));
      oData.m_Basins.emplace(static_cast<int>(b), std::move(basin));
    }
    for (const auto& [id, basin] : oData.m_Basins) oData.m_BasinMinimum.emplace(id, lowest[static_cast<size_t>(id)]);
    for (const auto& [id, basin] : oData.m_Basins)
      oData.m_BasinTriangleCount[id] = static_cast<int>(basin->m_TriangleIndxs.size());
    for (const auto& [id, t] : _seedTriangles) oData.m_BasinSeed.emplace(id, t);
    return S_OK;
  }

  nox::SharedPtr<ZelIPolyMesh> refinedMesh() const override { return _mesh; }

 private:
  // The rank of each vertex's elevation among the distinct elevations of the vertices (a
  // radix sort of the elevations' order-preserving bit patterns); a triangle's height
  // is the elevation of its highest vertex, so it takes the highest rank of its vertices.
  LargeArray<int> VertexRanks() const {
    const auto& P = _mesh->GetPoints();
    // Byte digits (few enough buckets to scatter into at once), counted as the keys are
    // made; a digit all keys share needs no pass.
    constexpr size_t kBits = 8, kDigits = 64 / kBits, kBuckets = size_t{1} << kBits;
    std::vector<size_t> count(kDigits * kBuckets, 0);
    // Every vertex takes part: one that no triangle uses only adds a rank no triangle has.
    LargeArray<std::pair<uint64_t, int>> keys(P.size()), swap;
    for (size_t v = 0; v < P.size(); ++v) {
      uint64_t bits;
      std::memcpy(&bits, &P[v].z, sizeof bits);
      const uint64_t key = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
      keys[v] = {key, static_cast<int>(v)};
      for (size_t d = 0; d < kDigits; ++d) ++count[d * kBuckets + ((key >> (kBits * d)) & (kBuckets - 1))];
    }
    swap.resize(keys.size());
    for (size_t d = 0; d < kDigits; ++d) {
      size_t* c = count.data() + d * kBuckets;
      if (std::find(c, c + kBuckets, keys.size()) != c + kBuckets) continue;
      size_t sum = 0;
      for (size_t b = 0; b < kBuckets; ++b) sum += std::exchange(c[b], sum);
      for (const auto& k : keys) swap[c[(k.first >> (kBits * d)) & (kBuckets - 1)]++] = k;
      keys.swap(swap);
    }
    swap = {};
    LargeArray<int> rank(P.size(), 0);
    int r = -1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i == 0 || keys[i].first != keys[i - 1].first) ++r;
      rank[static_cast<size_t>(keys[i].second)] = r;
    }
    return rank;
  }

  // The refined mesh: a copy of the input whose diagonals follow the terrain's creases
  // (the input itself when no diagonal turns).
  void Refine() {
    if (_refined) return;
    _refined = true;
    _opp = OppositeHalfEdges(_mesh->GetTriangles(), _mesh->GetPoints().size());
    auto copy = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New());
    if (!copy) return;  // the input stays, with its own adjacency
    // The adjacency changes only where a diagonal turns.
    std::vector<Triangle> T = _mesh->GetTriangles();
    const size_t turns = TurnDiagonalsTowardCreases(_mesh->GetPoints(), T, _opp);
    if (!turns) return;
    copy->SetGeometry(_mesh->GetPoints(), std::move(T));
    _mesh = copy;
  }

  ZelMathPoint Centroid(int iTriangle) const {
    const auto& P = _mesh->GetPoints();
    const auto& t = _mesh->GetTriangles()[static_cast<size_t>(iTriangle)];
    return ZelMathPoint() + (P[static_cast<size_t>(t[0])].AsVector() + P[static_cast<size_t>(t[1])].AsVector() +
                             P[static_cast<size_t>(t[2])].AsVector()) /
                                3.0;
  }

  nox::SharedPtr<ZelIPolyMesh> _mesh;
  bool _refined = false;
  LargeArray<int> _opp;  // the opposite half-edges of the refined mesh, until the adjacency
  double _plateau = 1e-9;
  double _seedMerge = 0.0;
  int _stage = 0;
  LargeArray<double> _height;
  LargeArray<int> _neighbours;  // the triangles beyond the three bars of each triangle (-1: none)
  std::span<const int, 3> Neighbours(size_t iTriangle) const {
    return std::span<const int, 3>(_neighbours.data() + 3 * iTriangle, 3);
  }
  LargeArray<int> _seedOf;                         // basin id of each seed triangle, 0 elsewhere
  std::vector<std::pair<int, int>> _seedTriangles;  // basin id, lowest triangle of a minimum
};

}  // namespace

ZelPolyWatershedSegmentationOperator* ZelPolyWatershedSegmentationOperatorPriv::CreateInstancePriv(
    ZelIPolyMesh* iMesh, const ZelTolerance&) {
  if (!iMesh) return nullptr;
  return new WatershedOperator(iMesh);
}
