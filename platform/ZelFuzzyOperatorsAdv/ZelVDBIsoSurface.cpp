#include "ZelVDBIsoSurface.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <array>
#include <bit>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <new>
#include <optional>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <openvdb/tree/LeafManager.h>
#include "ZelLargeArrayAllocator.h"
#include "ZelPolyMeshChecker.h"

namespace qeo::geometry {

namespace {

using LeafT = LatticeLeaf;
using Internal2 = openvdb::FloatTree::RootNodeType::ChildNodeType;
using Internal1 = Internal2::ChildNodeType;
constexpr int kLeaf = LeafT::DIM;
static_assert(kLeaf == SemiSparseVoxelGrid::kLeafSize);
constexpr int kBlocksPerNode = static_cast<int>(Internal1::DIM) / kLeaf;

int BlockCount(int iPoints) { return (iPoints + kLeaf - 1) / kLeaf; }

// The leaves that hold the points just outside the lattice next to a border patch that
// may be below the iso value.
std::vector<openvdb::Coord> MirrorLeafOrigins(const openvdb::FloatTree& iTree, const int n[3], float iIso) {
  std::vector<openvdb::Coord> origins;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      openvdb::Coord border, outside;
      border[axis] = side == 0 ? 0 : n[axis] - 1;
      outside[axis] = side == 0 ? -1 : n[axis];
      for (int a = 0; a < n[u]; a += kLeaf)
        for (int b = 0; b < n[v]; b += kLeaf) {
          border[u] = outside[u] = a;
          border[v] = outside[v] = b;
          if (!iTree.probeConstLeaf(border) && !(iTree.getValue(border) < iIso)) continue;
          origins.push_back(outside & ~(kLeaf - 1));
        }
    }
  }
  std::sort(origins.begin(), origins.end());
  origins.erase(std::unique(origins.begin(), origins.end()), origins.end());
  return origins;
}

// Every point just outside one face of the lattice (one coordinate -1 or n, the others
// inside) whose border neighbour is below the iso value gets iso + (iso - border) as an
// inactive value. The leaves are made first, then filled in parallel, one task a leaf;
// each face patch of a leaf reads one border leaf (or tile).
void AddMirrorLayer(openvdb::FloatGrid& ioGrid, const int n[3], float iIso) {
  openvdb::FloatTree& tree = ioGrid.tree();
  const std::vector<openvdb::Coord> origins = MirrorLeafOrigins(tree, n, iIso);
  std::vector<LeafT*> leaves(origins.size());
  for (size_t l = 0; l < origins.size(); ++l) leaves[l] = tree.touchLeaf(origins[l]);
  const openvdb::FloatTree& source = tree;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, leaves.size()), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t l = r.begin(); l != r.end(); ++l) {
      LeafT& leaf = *leaves[l];
      const openvdb::Coord o = leaf.origin();
      for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        // The other two coordinates of the patch must lie in the lattice.
        if (o[u] >= n[u] || o[v] >= n[v] || o[u] + kLeaf <= 0 || o[v] + kLeaf <= 0) continue;
        for (int side = 0; side < 2; ++side) {
          const int outside = side == 0 ? -1 : n[axis];
          if (outside < o[axis] || outside >= o[axis] + kLeaf) continue;
          openvdb::Coord border = o;
          border[axis] = side == 0 ? 0 : n[axis] - 1;
          const LeafT* borderLeaf = source.probeConstLeaf(border);
          const float tile = borderLeaf ? 0.0f : source.getValue(border);
          for (int a = std::max(0, o[u]); a < std::min(n[u], o[u] + kLeaf); ++a)
            for (int b = std::max(0, o[v]); b < std::min(n[v], o[v] + kLeaf); ++b) {
              openvdb::Coord p, q;
              p[axis] = outside;
              q[axis] = border[axis];
              p[u] = q[u] = a;
              p[v] = q[v] = b;
              const float value = borderLeaf ? borderLeaf->getValue(q) : tile;
              if (value < iIso) leaf.setValueOff(p, iIso + (iIso - value));
            }
        }
      }
    }
  });
}

// Values within a thousandth of a step of the iso value are moved to that distance
// (keeping their side), so that no surface point falls on a grid point, where the
// cells around it would all place their point and make duplicates.
void SeparateFromIsoValue(openvdb::FloatGrid& ioGrid, float iIso) {
  const float delta = static_cast<float>(1e-3 * ioGrid.voxelSize()[0]);
  openvdb::tree::LeafManager<openvdb::FloatTree> leaves(ioGrid.tree());
  leaves.foreach([&](LeafT& leaf, size_t) {
    float* values = leaf.buffer().data();
    const auto& active = leaf.getValueMask();
    for (openvdb::Index i = 0; i < LeafT::SIZE; ++i) {
      const float v = values[i];
      if (std::abs(v - iIso) < delta && active.isOn(i)) values[i] = v < iIso ? iIso - delta : iIso + delta;
    }
  });
}

// Readies a lattice's tree for meshing (values off the iso value, the mirror layer);
// answers the place of its first point.
openvdb::Vec3d PrepareLattice(openvdb::FloatGrid& ioGrid, const int iCounts[3], float iIso) {
  SeparateFromIsoValue(ioGrid, iIso);
  AddMirrorLayer(ioGrid, iCounts, iIso);
  return ioGrid.constTransform().indexToWorld(openvdb::Vec3d(0.0));
}

// ---- The dual surface of the sign changes (one point per surface piece of a cell)
//
// A cell is the cube of 8 grid points with its least corner at its coordinate; corner c
// sits at (c & 1, c >> 1 & 1, c >> 2 & 1), and edge e runs along axis e / 4 from the
// corner with bit (e % 4 & 1) on axis (axis + 1) % 3 and bit (e % 4 >> 1) on (axis + 2)
// % 3. A corner is below when its value is below the iso value. The crossing edges of a
// cell fall into pieces, joined through the faces; a face whose below corners lie on a
// diagonal joins them or not by the sign of the bilinear saddle, which both cells of
// the face compute alike, so neighbouring cells agree and the surface closes. Each piece
// gets one point, the mean of its edges' crossings, and each crossing grid edge one quad
// through the points of its four cells.

constexpr int kCellsPerBlock = kLeaf * kLeaf * kLeaf;
constexpr int kSpan = kLeaf + 1;  // grid points of a block and the next layer
constexpr uint16_t kNoVertex = 0xffff;

constexpr int EdgeAxis(int e) { return e / 4; }
constexpr int EdgeStart(int e) {
  const int a = e / 4, r = e % 4;
  return ((r & 1) << ((a + 1) % 3)) | ((r >> 1) << ((a + 2) % 3));
}
int EdgeBetween(int iCorner0, int iCorner1) {
  const int start = std::min(iCorner0, iCorner1), bit = iCorner0 ^ iCorner1;
  const int a = bit == 1 ? 0 : bit == 2 ? 1 : 2;
  return a * 4 + ((start >> ((a + 1) % 3)) & 1) + 2 * ((start >> ((a + 2) % 3)) & 1);
}
// The corners of face f (axis f / 2 held at side f % 2) in turn: q0 + u, + v, + u + v...
std::array<int, 4> FaceCorners(int f) {
  const int a = f / 2, u = (a + 1) % 3, v = (a + 2) % 3, q0 = (f % 2) << a;
  return {q0, q0 | 1 << u, q0 | 1 << u | 1 << v, q0 | 1 << v};
}

// Per configuration (bit c: corner c below) and per choice on its diagonal faces (bit f:
// the below corners of face f are joined), the piece of each edge (0: no crossing).
struct CellPieces {
  uint8_t pieceCount[256 * 64];
  uint8_t edgePiece[256 * 64][12];
  uint8_t diagonalFaces[256];
  uint16_t crossingEdges[256];  // bit e: edge e crosses
  CellPieces() {
    for (int config = 0; config < 256; ++config) {
      diagonalFaces[config] = 0;
      crossingEdges[config] = 0;
      for (int e = 0; e < 12; ++e) {
        const int c0 = EdgeStart(e), c1 = c0 | 1 << EdgeAxis(e);
        if (((config >> c0) & 1) != ((config >> c1) & 1)) crossingEdges[config] |= uint16_t(1 << e);
      }
      for (int f = 0; f < 6; ++f) {
        const auto q = FaceCorners(f);
        const bool b0 = config >> q[0] & 1, b1 = config >> q[1] & 1, b2 = config >> q[2] & 1, b3 = config >> q[3] & 1;
        if (b0 == b2 && b1 == b3 && b0 != b1) diagonalFaces[config] |= uint8_t(1 << f);
      }
      for (int choice = 0; choice < 64; ++choice) {
        const int index = config * 64 + choice;
        int parent[12];
        for (int e = 0; e < 12; ++e) parent[e] = e;
        auto find = [&](int e) {
          while (parent[e] != e) e = parent[e] = parent[parent[e]];
          return e;
        };
        auto join = [&](int a, int b) { parent[find(a)] = find(b); };
        auto crosses = [&](int e) {
          const int c0 = EdgeStart(e), c1 = c0 | 1 << EdgeAxis(e);
          return ((config >> c0) & 1) != ((config >> c1) & 1);
        };
        for (int f = 0; f < 6; ++f) {
          const auto q = FaceCorners(f);
          int sides[4];  // edge q[i] - q[i + 1]
          for (int i = 0; i < 4; ++i) sides[i] = EdgeBetween(q[i], q[(i + 1) % 4]);
          if (diagonalFaces[config] >> f & 1) {
            // Cut off the corners that are not joined: the two edges at each of them.
            const bool joinBelow = choice >> f & 1;
            for (int i = 0; i < 4; ++i)
              if (bool(config >> q[i] & 1) != joinBelow) join(sides[(i + 3) % 4], sides[i]);
          } else {
            int first = -1;
            for (int i = 0; i < 4; ++i)
              if (crosses(sides[i])) {
                if (first < 0) first = sides[i];
                else join(first, sides[i]);
              }
          }
        }
        // Pieces numbered in the order of their first edge in a walk round the cell's
        // faces (the y = 0 face's x and z edges in turn, then y = 1, then the y edges).
        static constexpr int kWalk[12] = {0, 9, 2, 8, 1, 11, 3, 10, 4, 6, 7, 5};
        int label[12], count = 0;
        for (int e = 0; e < 12; ++e) label[e] = -1;
        for (int e : kWalk) {
          edgePiece[index][e] = 0;
          if (!crosses(e)) continue;
          const int root = find(e);
          if (label[root] < 0) label[root] = ++count;
          edgePiece[index][e] = static_cast<uint8_t>(label[root]);
        }
        pieceCount[index] = static_cast<uint8_t>(count);
      }
    }
  }
};

const CellPieces& Pieces() {
  static const CellPieces sPieces;
  return sPieces;
}

// The values of a block's points and of the next layer, x slowest (as in a leaf).
struct BlockValues {
  float v[kSpan * kSpan * kSpan];
  static constexpr int At(int x, int y, int z) { return (x * kSpan + y) * kSpan + z; }
};

// One block up on the axes of the bits of d.
openvdb::Coord BlockStep(int d) { return openvdb::Coord((d & 1) * kLeaf, (d >> 1 & 1) * kLeaf, (d >> 2) * kLeaf); }

// Bit z of row (x, y): point (x, y, z) of the block is below the iso value.
struct BlockSigns {
  uint16_t row[kSpan][kSpan];
  BlockSigns(const BlockValues& iValues, float iIso) {
    for (int x = 0; x < kSpan; ++x)
      for (int y = 0; y < kSpan; ++y) {
        const float* v = &iValues.v[BlockValues::At(x, y, 0)];
#if defined(__SSE2__)
        const __m128 iso = _mm_set1_ps(iIso);
        const unsigned low = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(v), iso)));
        const unsigned high = static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(v + 4), iso)));
        const unsigned bits = low | high << 4 | (v[8] < iIso ? 1u : 0u) << 8;
        static_assert(kSpan == 9);
#else
        unsigned bits = 0;
        for (int z = 0; z < kSpan; ++z) bits |= (v[z] < iIso ? 1u : 0u) << z;
#endif
        row[x][y] = static_cast<uint16_t>(bits);
      }
  }
  // Bit z: cell (x, y, z) has corners on both sides.
  unsigned MixedCells(int x, int y) const {
    const unsigned a = row[x][y], b = row[x + 1][y], c = row[x][y + 1], d = row[x + 1][y + 1];
    const unsigned any = a | b | c | d, all = a & b & c & d;
    return ((any | any >> 1) & ~(all & all >> 1)) & 0xffu;
  }
};

// Keys that order blocks as a tree holds its leaves (by node, then by place in the node):
// the rank of the block's top node among the given tops, then its node below and its place
// in that node.
class TreeKeys {
 public:
  static constexpr int kMidBits = 5, kLeafBits = 4;  // per axis
  static_assert(Internal2::DIM == Internal1::DIM << kMidBits && Internal1::DIM == kLeaf << kLeafBits);

  explicit TreeKeys(std::vector<openvdb::Coord> iTops) : _tops(std::move(iTops)) {
    std::sort(_tops.begin(), _tops.end());
    _tops.erase(std::unique(_tops.begin(), _tops.end()), _tops.end());
  }
  // The top nodes around those of a tree's nodes (each and the seven below it).
  static std::vector<openvdb::Coord> TopsAround(const std::vector<openvdb::Coord>& iTops) {
    std::vector<openvdb::Coord> tops;
    constexpr int kDim = static_cast<int>(Internal2::DIM);
    for (const openvdb::Coord& top : iTops)
      for (int d = 0; d < 8; ++d)
        tops.push_back(top - openvdb::Coord((d & 1) * kDim, (d >> 1 & 1) * kDim, (d >> 2) * kDim));
    return tops;
  }
  // The key of block iOrigin, or none when its top node is not one of the tops.
  std::optional<uint64_t> Key(const openvdb::Coord& iOrigin) const {
    const openvdb::Coord top = iOrigin & ~static_cast<int>(Internal2::DIM - 1);
    const auto it = std::lower_bound(_tops.begin(), _tops.end(), top);
    if (it == _tops.end() || *it != top) return std::nullopt;
    uint64_t key = static_cast<uint64_t>(it - _tops.begin());
    constexpr int kMid = static_cast<int>(Internal1::DIM);
    for (int a = 0; a < 3; ++a) key = key << kMidBits | static_cast<uint64_t>((iOrigin[a] - top[a]) / kMid);
    for (int a = 0; a < 3; ++a) key = key << kLeafBits | static_cast<uint64_t>((iOrigin[a] - top[a]) % kMid / kLeaf);
    return key;
  }
  openvdb::Coord Origin(uint64_t iKey) const {
    openvdb::Coord origin;
    for (int a = 2; a >= 0; --a, iKey >>= kLeafBits)
      origin[a] = static_cast<int>(iKey & ((1u << kLeafBits) - 1)) * kLeaf;
    for (int a = 2; a >= 0; --a, iKey >>= kMidBits)
      origin[a] += static_cast<int>(iKey & ((1u << kMidBits) - 1)) * static_cast<int>(Internal1::DIM);
    return origin + _tops[static_cast<size_t>(iKey)];
  }

 private:
  std::vector<openvdb::Coord> _tops;
};

// The place of iOrigin's key in the sorted keys iOrder, or none.
std::optional<size_t> SortedIndex(const TreeKeys& iKeys, const std::vector<uint64_t>& iOrder,
                                  const openvdb::Coord& iOrigin) {
  const std::optional<uint64_t> key = iKeys.Key(iOrigin);
  if (!key) return std::nullopt;
  const auto it = std::lower_bound(iOrder.begin(), iOrder.end(), *key);
  if (it == iOrder.end() || *it != *key) return std::nullopt;
  return static_cast<size_t>(it - iOrder.begin());
}

// The values of a tree's lattice as they stand (tiles and background included), its
// blocks in the order the tree holds its leaves (by node, then by place in the node).
class TreeSource {
 public:
  explicit TreeSource(const openvdb::FloatTree& iTree) : _tree(iTree), _keys(TopsOf(iTree)) {}
  const TreeKeys& Keys() const { return _keys; }
  // Blocks whose cells may cross: those of a leaf and the seven below them.
  std::vector<openvdb::Coord> Origins() const {
    std::vector<const LeafT*> leaves;
    _tree.getNodes(leaves);
    std::vector<uint64_t> keys(8 * leaves.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, leaves.size()), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t l = r.begin(); l != r.end(); ++l)
        for (int d = 0; d < 8; ++d) keys[8 * l + d] = *_keys.Key(leaves[l]->origin() - BlockStep(d));
    });
    tbb::parallel_sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<openvdb::Coord> origins(keys.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, keys.size()), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t b = r.begin(); b != r.end(); ++b) origins[b] = _keys.Origin(keys[b]);
    });
    return origins;
  }
  // The place of iOrigin among the blocks (iOrder: their keys, sorted), or none.
  std::optional<size_t> BlockIndex(const std::vector<uint64_t>& iOrder, const openvdb::Coord& iOrigin) const {
    return SortedIndex(_keys, iOrder, iOrigin);
  }
  void Gather(const openvdb::Coord& iOrigin, BlockValues& oValues) const {
  for (int d = 0; d < 8; ++d) {
    const int dx = d & 1, dy = d >> 1 & 1, dz = d >> 2;
    const openvdb::Coord at = iOrigin + BlockStep(d);
    const int x0 = dx * kLeaf, x1 = dx ? kSpan : kLeaf, y0 = dy * kLeaf, y1 = dy ? kSpan : kLeaf;
    const int z0 = dz * kLeaf, z1 = dz ? kSpan : kLeaf;
    if (const LeafT* leaf = _tree.probeConstLeaf(at)) {
      const float* values = leaf->buffer().data();
      for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
          std::memcpy(&oValues.v[BlockValues::At(x, y, z0)], &values[((x - x0) << 6) | ((y - y0) << 3)],
                      sizeof(float) * static_cast<size_t>(z1 - z0));
    } else {
      const float value = _tree.getValue(at);
      for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
          for (int z = z0; z < z1; ++z) oValues.v[BlockValues::At(x, y, z)] = value;
    }
  }
  }

 private:
  static std::vector<openvdb::Coord> TopsOf(const openvdb::FloatTree& iTree) {
    std::vector<const Internal2*> nodes;
    iTree.getNodes(nodes);
    std::vector<openvdb::Coord> tops;
    for (const Internal2* node : nodes) tops.push_back(node->origin());
    return TreeKeys::TopsAround(tops);
  }

  const openvdb::FloatTree& _tree;
  TreeKeys _keys;
};

// The values of a dense lattice (value of (i, j, k) at (k * n1 + j) * n0 + i) as the
// tree of the same lattice would give them after SeparateFromIsoValue and the mirror
// layer: values within iDelta of the iso value moved to that distance, the points just
// beyond one face mirroring a border point below the iso value, others far above.
class DenseSource {
 public:
  DenseSource(const float* iValues, const int iCounts[3], float iIso, float iDelta, float iFar)
      : _values(iValues),
        _n{iCounts[0], iCounts[1], iCounts[2]},
        _iso(iIso),
        _delta(iDelta),
        _above(iIso + iFar),
        _keys(TopsOf(_n)) {}
  const TreeKeys& Keys() const { return _keys; }
  // Every block from the one below the lattice's first point, x fastest (the order of
  // the values).
  std::vector<openvdb::Coord> Origins() const {
    std::vector<openvdb::Coord> origins;
    for (int z = -kLeaf; z < _n[2]; z += kLeaf)
      for (int y = -kLeaf; y < _n[1]; y += kLeaf)
        for (int x = -kLeaf; x < _n[0]; x += kLeaf) origins.emplace_back(x, y, z);
    return origins;
  }
  std::optional<size_t> BlockIndex(const std::vector<uint64_t>&, const openvdb::Coord& iOrigin) const {
    size_t index = 0;
    for (int a = 2; a >= 0; --a) {
      const int b = (iOrigin[a] + kLeaf) / kLeaf, count = (_n[a] + kLeaf - 1) / kLeaf + 1;
      if (iOrigin[a] < -kLeaf || b >= count) return std::nullopt;
      index = index * static_cast<size_t>(count) + static_cast<size_t>(b);
    }
    return index;
  }
  void Gather(const openvdb::Coord& iOrigin, BlockValues& oValues) const {
    const int o[3] = {iOrigin.x(), iOrigin.y(), iOrigin.z()};
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && o[a] >= 0 && o[a] + kLeaf < _n[a];
    // The rows of the block two further on x (the blocks come in that order): too many
    // rows at once for the processor to foresee.
    if (inside && o[0] + 3 * kLeaf < _n[0])
      for (int z = 0; z < kSpan; ++z)
        for (int y = 0; y < kSpan; ++y) __builtin_prefetch(_values + Index(o[0] + 3 * kLeaf, o[1] + y, o[2] + z));
    const bool insideX = o[0] >= 0 && o[0] + kLeaf < _n[0];
    for (int z = 0; z < kSpan; ++z)
      for (int y = 0; y < kSpan; ++y) {
        float* out = &oValues.v[BlockValues::At(0, y, z)];
        constexpr int kNext = BlockValues::At(1, 0, 0);
        const int j = o[1] + y, k = o[2] + z;
        const bool outJ = j < 0 || j >= _n[1], outK = k < 0 || k >= _n[2];
        if (!outJ && !outK) {
          const float* row = _values + Index(0, j, k);
          if (insideX) {
            for (int x = 0; x < kSpan; ++x) out[x * kNext] = Separated(row[o[0] + x]);
          } else {
            for (int x = 0, i = o[0]; x < kSpan; ++x, ++i)
              out[x * kNext] = i >= 0 && i < _n[0]        ? Separated(row[i])
                               : i == -1 || i == _n[0] ? Mirror(row[i < 0 ? 0 : _n[0] - 1])
                                                       : _above;
          }
        } else if (outJ != outK && j >= -1 && j <= _n[1] && k >= -1 && k <= _n[2]) {
          // Just beyond one face: the mirror of the border row.
          const float* row = _values + Index(0, std::clamp(j, 0, _n[1] - 1), std::clamp(k, 0, _n[2] - 1));
          for (int x = 0, i = o[0]; x < kSpan; ++x, ++i) out[x * kNext] = i >= 0 && i < _n[0] ? Mirror(row[i]) : _above;
        } else {
          for (int x = 0; x < kSpan; ++x) out[x * kNext] = _above;
        }
      }
  }

 private:
  size_t Index(int i, int j, int k) const {
    return (static_cast<size_t>(k) * static_cast<size_t>(_n[1]) + static_cast<size_t>(j)) * static_cast<size_t>(_n[0]) +
           static_cast<size_t>(i);
  }
  float Separated(float v) const {
    return std::abs(v - _iso) < _delta ? (v < _iso ? _iso - _delta : _iso + _delta) : v;
  }
  // A point just beyond a face from iBorder: its mirror about the iso value when iBorder is
  // below it, far above otherwise.
  float Mirror(float iBorder) const {
    const float border = Separated(iBorder);
    return border < _iso ? _iso + (_iso - border) : _above;
  }

  // The top nodes of a tree of the lattice's blocks.
  static std::vector<openvdb::Coord> TopsOf(const int n[3]) {
    constexpr int kDim = static_cast<int>(Internal2::DIM);
    std::vector<openvdb::Coord> tops;
    for (int64_t x = 0; x < std::max(n[0], 1); x += kDim)
      for (int64_t y = 0; y < std::max(n[1], 1); y += kDim)
        for (int64_t z = 0; z < std::max(n[2], 1); z += kDim)
          tops.emplace_back(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z));
    return TreeKeys::TopsAround(tops);
  }

  const float* _values;
  int _n[3];
  float _iso, _delta, _above;
  TreeKeys _keys;
};

// Cell (x, y, z) of a block: local index x * 64 + y * 8 + z.
int CellAt(int x, int y, int z) { return (x << 6) | (y << 3) | z; }

struct CellValues {
  float f[8];  // minus the iso value
  int config = 0;
};

// Corner c of a cell from its least corner in a block's values.
constexpr int kCornerOffset[8] = {BlockValues::At(0, 0, 0), BlockValues::At(1, 0, 0), BlockValues::At(0, 1, 0),
                                  BlockValues::At(1, 1, 0), BlockValues::At(0, 0, 1), BlockValues::At(1, 0, 1),
                                  BlockValues::At(0, 1, 1), BlockValues::At(1, 1, 1)};

template <size_t... C>
int ReadCorners(const float* iValues, float iIso, float* oF, std::index_sequence<C...>) {
  return ((((oF[C] = iValues[kCornerOffset[C]] - iIso) < 0.0f) ? 1 << C : 0) | ...);
}

CellValues ReadCell(const BlockValues& iValues, int x, int y, int z, float iIso) {
  CellValues cell;
  cell.config = ReadCorners(&iValues.v[BlockValues::At(x, y, z)], iIso, cell.f, std::make_index_sequence<8>());
  return cell;
}

// The table row of a cell: its configuration and the saddles of its diagonal faces.
int PieceRow(const CellValues& iCell) {
  const CellPieces& pieces = Pieces();
  int choice = 0;
  for (int faces = pieces.diagonalFaces[iCell.config]; faces; faces &= faces - 1) {
    const int f = std::countr_zero(static_cast<unsigned>(faces));
    const auto q = FaceCorners(f);
    const double f00 = iCell.f[q[0]], f10 = iCell.f[q[1]], f11 = iCell.f[q[2]], f01 = iCell.f[q[3]];
    const double saddle = (f00 * f11 - f10 * f01) / (f00 + f11 - f10 - f01);
    if (saddle < 0.0) choice |= 1 << f;
  }
  return iCell.config * 64 + choice;
}

// A surface point in single precision, as the grid's values.
struct PointF {
  float x, y, z;
};

// The number of bits set in each byte.
struct ByteBits {
  uint8_t count[256];
  constexpr ByteBits() : count{} {
    for (int b = 0; b < 256; ++b)
      for (int bit = 0; bit < 8; ++bit) count[b] = static_cast<uint8_t>(count[b] + (b >> bit & 1));
  }
};
constexpr ByteBits kByteBits;

// What the first pass keeps of a block: which cells have crossings (bit z of byte x * 8 +
// y), and for those, in the order of their index, the table row and the first of their
// points within the block; then the block's points. The arrays share one allocation.
struct BlockCells {
  uint8_t mixed[kLeaf * kLeaf] = {};
  uint16_t rank[kLeaf * kLeaf] = {};  // cells with crossings in the bytes before
  uint32_t count = 0;
  std::unique_ptr<unsigned char[]> storage;

  const uint16_t* Rows() const { return reinterpret_cast<const uint16_t*>(storage.get()); }
  const uint16_t* FirstVertices() const { return Rows() + count; }
  const PointF* Points() const { return reinterpret_cast<const PointF*>(storage.get() + 4 * size_t(count)); }
  // The place of cell c among those with crossings, or -1.
  int Slot(int c) const {
    const unsigned byte = mixed[c >> 3], bit = 1u << (c & 7);
    if (!(byte & bit)) return -1;
    return rank[c >> 3] + kByteBits.count[byte & (bit - 1)];
  }
};

struct DualBlock {
  openvdb::Coord origin;
  BlockCells cells;
  uint32_t vertexCount = 0, quadCount = 0;
  size_t vertexBase = 0, quadBase = 0;
};

enum class DualSurface { kClosed, kPinched, kBroken };

// The four cells around a grid edge along axis a from a cell's least corner: the cell,
// the one below on axis w1, below on both, below on w2 (counter-clockwise about +a for
// the x and y edges, clockwise for z), each with the edge's index in it (the edge starts
// one up on the axes the cell lies below on).
struct QuadCells {
  struct Cell {
    int below[3];
    int edge;
  };
  Cell cell[3][4];
  constexpr QuadCells() : cell{} {
    constexpr int kW1[3] = {1, 2, 1}, kW2[3] = {2, 0, 0};
    for (int a = 0; a < 3; ++a) {
      const int u = (a + 1) % 3, w1 = kW1[a], w2 = kW2[a];
      for (int k = 0; k < 4; ++k) {
        Cell& c = cell[a][k];
        c.below[0] = c.below[1] = c.below[2] = 0;
        if (k == 1 || k == 2) c.below[w1] = 1;
        if (k == 2 || k == 3) c.below[w2] = 1;
        c.edge = 4 * a + (u == w1 ? c.below[w1] + 2 * c.below[w2] : c.below[w2] + 2 * c.below[w1]);
      }
    }
  }
};

const QuadCells& QuadCellsOf() {
  static constexpr QuadCells kCells;
  return kCells;
}

// The squared distance of two points, computed in single precision.
float SquaredDistance(const PointF& a, const PointF& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The points of a cell's pieces (the mean of each piece's edge crossings) at iOrigin +
// iStep * (iCorner + mean), rounded to single precision. The edges are summed in turn
// (the order is part of the result); a corner's offsets are 0 or 1 off the edge's axis,
// the crossing along it.
void CellPoints(const CellValues& iCell, int iRow, const int iCorner[3], const openvdb::Vec3d& iOrigin, double iStep,
                PointF* oPoints) {
  const CellPieces& pieces = Pieces();
  const int pieceCount = pieces.pieceCount[iRow];
  // Per edge: its corners, its axis, and the start corner's offsets.
  struct Edge {
    int c0, c1, axis;
    double offset[3];
  };
  static constexpr auto kEdges = [] {
    std::array<Edge, 12> edges{};
    for (int e = 0; e < 12; ++e) {
      const int a = EdgeAxis(e), c0 = EdgeStart(e);
      edges[static_cast<size_t>(e)] = {c0, c0 | 1 << a, a, {double(c0 & 1), double(c0 >> 1 & 1), double(c0 >> 2)}};
    }
    return edges;
  }();
  auto crossing = [&](int e, double& x, double& y, double& z) {
    const Edge& edge = kEdges[static_cast<size_t>(e)];
    const double f0 = iCell.f[edge.c0], t = f0 / (f0 - iCell.f[edge.c1]);
    x = edge.axis == 0 ? t : edge.offset[0];
    y = edge.axis == 1 ? t : edge.offset[1];
    z = edge.axis == 2 ? t : edge.offset[2];
  };
  auto place = [&](double x, double y, double z, int n, PointF& oPoint) {
    oPoint = {static_cast<float>(iOrigin[0] + iStep * (iCorner[0] + x / n)),
              static_cast<float>(iOrigin[1] + iStep * (iCorner[1] + y / n)),
              static_cast<float>(iOrigin[2] + iStep * (iCorner[2] + z / n))};
  };
  unsigned edges = pieces.crossingEdges[iCell.config];
  if (pieceCount == 1) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int n = 0;
    for (; edges; edges &= edges - 1, ++n) {
      double x, y, z;
      crossing(std::countr_zero(edges), x, y, z);
      sx += x;
      sy += y;
      sz += z;
    }
    place(sx, sy, sz, n, oPoints[0]);
    return;
  }
  const uint8_t* edgePiece = pieces.edgePiece[iRow];
  double sx[4] = {0.0, 0.0, 0.0, 0.0}, sy[4] = {0.0, 0.0, 0.0, 0.0}, sz[4] = {0.0, 0.0, 0.0, 0.0};
  int n[4] = {0, 0, 0, 0};
  for (; edges; edges &= edges - 1) {
    const int e = std::countr_zero(edges), g = edgePiece[e] - 1;
    double x, y, z;
    crossing(e, x, y, z);
    sx[g] += x;
    sy[g] += y;
    sz[g] += z;
    ++n[g];
  }
  for (int g = 0; g < pieceCount; ++g) place(sx[g], sy[g], sz[g], n[g], oPoints[g]);
}

// What the first pass leaves: the blocks in the source's order, each with its cells, their
// points and its count of quads; the blocks' keys (sorted for a tree), and the points and
// quads numbered block by block in the tree's order of its leaves (numbering: the blocks
// in that order).
struct DualBlocks {
  std::vector<DualBlock> blocks;
  std::vector<uint64_t> order;
  std::vector<size_t> numbering;
  size_t vertexCount = 0, quadCount = 0;

  // The blocks' storage released on all threads.
  void Release() {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size(), 64), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t b = r.begin(); b != r.end(); ++b) blocks[b].cells.storage.reset();
    });
  }
};

// First pass: the table rows of the cells and the points of each block, its count of quads.
template <class Source>
void FirstPass(const Source& iSource, float iIso, const openvdb::Vec3d& iOrigin, double iStep, DualBlocks& oBlocks) {
  const CellPieces& pieces = Pieces();
  const std::vector<openvdb::Coord> origins = iSource.Origins();
  std::vector<DualBlock>& blocks = oBlocks.blocks;
  blocks = std::vector<DualBlock>(origins.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size(), 4), [&](const tbb::blocked_range<size_t>& r) {
    BlockValues values;
    uint16_t rows[kCellsPerBlock], firstVertices[kCellsPerBlock];
    PointF points[4 * kCellsPerBlock];
    for (size_t b = r.begin(); b != r.end(); ++b) {
      DualBlock& block = blocks[b];
      BlockCells& cells = block.cells;
      block.origin = origins[b];
      iSource.Gather(block.origin, values);
      uint32_t cellCount = 0, vertices = 0, quads = 0;
      const BlockSigns signs(values, iIso);
      for (int x = 0; x < kLeaf; ++x)
        for (int y = 0; y < kLeaf; ++y) {
          const unsigned mixed = signs.MixedCells(x, y);
          cells.mixed[x * kLeaf + y] = static_cast<uint8_t>(mixed);
          cells.rank[x * kLeaf + y] = static_cast<uint16_t>(cellCount);
          for (unsigned bits = mixed; bits; bits &= bits - 1) {
            const int z = std::countr_zero(bits);
            const CellValues cell = ReadCell(values, x, y, z, iIso);
            const int row = PieceRow(cell);
            rows[cellCount] = static_cast<uint16_t>(row);
            firstVertices[cellCount] = static_cast<uint16_t>(vertices);
            ++cellCount;
            const int corner[3] = {block.origin.x() + x, block.origin.y() + y, block.origin.z() + z};
            CellPoints(cell, row, corner, iOrigin, iStep, points + vertices);
            vertices += pieces.pieceCount[row];
            for (int a = 0; a < 3; ++a) quads += pieces.edgePiece[row][4 * a] ? 1 : 0;
          }
        }
      if (cellCount) {
        cells.count = cellCount;
        cells.storage.reset(new unsigned char[4 * size_t(cellCount) + sizeof(PointF) * vertices]);
        std::memcpy(cells.storage.get(), rows, 2 * size_t(cellCount));
        std::memcpy(cells.storage.get() + 2 * size_t(cellCount), firstVertices, 2 * size_t(cellCount));
        std::memcpy(cells.storage.get() + 4 * size_t(cellCount), points, sizeof(PointF) * vertices);
      }
      block.vertexCount = vertices;
      block.quadCount = quads;
    }
  });
  // Points and quads numbered block by block in the tree's order of its leaves (the
  // blocks are visited in the source's order).
  std::vector<uint64_t>& order = oBlocks.order;
  order.resize(blocks.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size()), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t b = r.begin(); b != r.end(); ++b) order[b] = *iSource.Keys().Key(origins[b]);
  });
  std::vector<size_t>& numbering = oBlocks.numbering;
  numbering.resize(blocks.size());
  for (size_t b = 0; b < numbering.size(); ++b) numbering[b] = b;
  if (!std::is_sorted(order.begin(), order.end()))
    tbb::parallel_sort(numbering.begin(), numbering.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });
  size_t vertexCount = 0, quadCount = 0;
  for (size_t b : numbering) {
    DualBlock& block = blocks[b];
    block.vertexBase = vertexCount;
    block.quadBase = quadCount;
    vertexCount += block.vertexCount;
    quadCount += block.quadCount;
  }
  if (vertexCount > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("the surface has more points than a mesh can number");
  oBlocks.vertexCount = vertexCount;
  oBlocks.quadCount = quadCount;
}

// A block and the blocks below it that have crossings (bit a of the index: one block lower
// on axis a), null where there is none.
struct BlocksBelow {
  const DualBlock* at[8] = {};
};

template <class Source>
BlocksBelow BelowOf(const Source& iSource, const DualBlocks& iBlocks, const DualBlock& iBlock) {
  BlocksBelow below;
  below.at[0] = &iBlock;
  for (int d = 1; d < 8; ++d) {
    const std::optional<size_t> index = iSource.BlockIndex(iBlocks.order, iBlock.origin - BlockStep(d));
    below.at[d] = index && iBlocks.blocks[*index].cells.count ? &iBlocks.blocks[*index] : nullptr;
  }
  return below;
}

// The piece of a cell that holds an edge: the cell's block (and its place in BlocksBelow),
// its index in the block, its table row, the piece (from 1) and its point within the block.
struct PieceAt {
  const DualBlock* owner = nullptr;
  int below = 0, cell = 0, row = 0, piece = 0, local = -1;
  bool operator==(const PieceAt& o) const { return owner == o.owner && local == o.local; }
};

// The piece of cell (x, y, z) of a block (each from -1 to 7) holding edge e; false when
// there is none.
[[gnu::always_inline]] inline bool PieceOf(const BlocksBelow& iBelow, int x, int y, int z, int e, PieceAt& oPiece) {
  const int below = (x < 0 ? 1 : 0) | (y < 0 ? 2 : 0) | (z < 0 ? 4 : 0);
  const DualBlock* owner = iBelow.at[below];
  if (!owner) return false;
  const BlockCells& cells = owner->cells;
  const int cell = CellAt(x & (kLeaf - 1), y & (kLeaf - 1), z & (kLeaf - 1)), slot = cells.Slot(cell);
  if (slot < 0) return false;
  const int row = cells.Rows()[slot], piece = Pieces().edgePiece[row][e];
  if (!piece) return false;
  oPiece = {owner, below, cell, row, piece, cells.FirstVertices()[slot] + piece - 1};
  return true;
}

// Calls iFn(x, y, z, row) for every cell of the block with crossings, in the order of
// their index.
template <class Fn>
void ForEachCell(const BlockCells& iCells, Fn&& iFn) {
  const uint16_t* rows = iCells.Rows();
  uint32_t slot = 0;
  for (int xy = 0; xy < kLeaf * kLeaf; ++xy)
    for (unsigned bits = iCells.mixed[xy]; bits; bits &= bits - 1, ++slot)
      iFn(xy / kLeaf, xy % kLeaf, std::countr_zero(bits), static_cast<int>(rows[slot]));
}

// Whether some cell of the block has a diagonal face shared with a cell below it.
bool HasDiagonalFacesBelow(const BlockCells& iCells) {
  const CellPieces& pieces = Pieces();
  const uint16_t* rows = iCells.Rows();
  for (uint32_t slot = 0; slot < iCells.count; ++slot)
    if (pieces.diagonalFaces[rows[slot] / 64] & 0b010101) return true;
  return false;
}

// The diagonal faces a cell shares with the cells below it whose pieces hold all four
// edges on both sides: each pinches the surface.
int CellPinches(const BlocksBelow& iBelow, int x, int y, int z, int iRow) {
  const CellPieces& pieces = Pieces();
  int pinches = 0;
  for (int faces = pieces.diagonalFaces[iRow / 64] & 0b010101; faces; faces &= faces - 1) {
    const int f = std::countr_zero(static_cast<unsigned>(faces)), a = f / 2;
    const auto q = FaceCorners(f);
    const int lx = x - (a == 0), ly = y - (a == 1), lz = z - (a == 2);
    PieceAt mine[4], theirs[4];
    bool all = true;
    for (int k = 0; k < 4 && all; ++k)
      all = PieceOf(iBelow, x, y, z, EdgeBetween(q[k], q[(k + 1) % 4]), mine[k]) &&
            PieceOf(iBelow, lx, ly, lz, EdgeBetween(q[k] | 1 << a, q[(k + 1) % 4] | 1 << a), theirs[k]);
    if (all && mine[0] == mine[1] && mine[1] == mine[2] && mine[2] == mine[3] && theirs[0] == theirs[1] &&
        theirs[1] == theirs[2] && theirs[2] == theirs[3])
      ++pinches;
  }
  return pinches;
}

// The quads of the crossing edges from the cell's least corner, turned outward and split
// along the shorter diagonal, written as two triangles each at ioOut (advanced), their
// corners numbered by iNumber(piece). False when a corner's cell is missing (that quad's
// triangles are left zero).
template <class Number>
bool CellQuads(const BlocksBelow& iBelow, int x, int y, int z, int iRow, Number&& iNumber,
               ZelIPolyMesh::Triangle*& ioOut) {
  const CellPieces& pieces = Pieces();
  const QuadCells& quadCells = QuadCellsOf();
  const int config = iRow / 64;
  bool complete = true;
  for (int a = 0; a < 3; ++a) {
    if (!pieces.edgePiece[iRow][4 * a]) continue;
    ZelIPolyMesh::Triangle* t = ioOut;
    ioOut += 2;
    int q[4];
    const PointF* at[4] = {};
    bool missing = false;
    for (int k = 0; k < 4 && !missing; ++k) {
      const QuadCells::Cell& s = quadCells.cell[a][k];
      PieceAt piece;
      missing = !PieceOf(iBelow, x - s.below[0], y - s.below[1], z - s.below[2], s.edge, piece);
      if (missing) break;
      at[k] = &piece.owner->cells.Points()[piece.local];
      q[k] = iNumber(piece);
    }
    if (missing) {
      complete = false;
      t[0] = t[1] = {0, 0, 0};
      continue;
    }
    // The below point at the edge's start: outward is +a.
    const bool forward = config & 1;
    const bool reverse = a == 2 ? forward : !forward;
    const int i0 = reverse ? 3 : 0, i1 = reverse ? 2 : 1, i2 = reverse ? 1 : 2, i3 = reverse ? 0 : 3;
    if (SquaredDistance(*at[i0], *at[i2]) > SquaredDistance(*at[i1], *at[i3])) {
      t[0] = {q[i0], q[i1], q[i3]};
      t[1] = {q[i1], q[i2], q[i3]};
    } else {
      t[0] = {q[i0], q[i1], q[i2]};
      t[1] = {q[i0], q[i2], q[i3]};
    }
  }
  return complete;
}

// The surface of the source's sign changes (points at iOrigin + iStep * index): closed
// and manifold by construction, or pinched where the pieces of two cells meet twice
// across a face (counted in oPinches), or broken when a crossing edge lacks a cell of
// the blocks visited (a tree that breaks the lattice rule).
template <class Source>
DualSurface ExtractDualSurface(const Source& iSource, float iIso, const openvdb::Vec3d& iOrigin, double iStep,
                               std::vector<ZelMathPoint>& oPoints, std::vector<ZelIPolyMesh::Triangle>& oTriangles,
                               size_t& oPinches) {
  DualBlocks dual;
  FirstPass(iSource, iIso, iOrigin, iStep, dual);
  std::vector<DualBlock>& blocks = dual.blocks;
  ZelResizeLarge(oPoints, dual.vertexCount);
  ZelResizeLarge(oTriangles, 2 * dual.quadCount);
  std::atomic<bool> broken{false};
  std::atomic<size_t> pinches{0};
  // Second pass: the points, then the quads of the edges whose least point is in the
  // block.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks.size(), 4), [&](const tbb::blocked_range<size_t>& r) {
    size_t blockPinches = 0;
    for (size_t b = r.begin(); b != r.end(); ++b) {
      const DualBlock& block = blocks[b];
      const BlockCells& cells = block.cells;
      if (!cells.count) continue;
      const PointF* points = cells.Points();
      for (uint32_t v = 0; v < block.vertexCount; ++v)
        oPoints[block.vertexBase + v] = ZelMathPoint(points[v].x, points[v].y, points[v].z);
      const BlocksBelow below = BelowOf(iSource, dual, block);
      auto number = [](const PieceAt& p) { return static_cast<int>(p.owner->vertexBase + static_cast<size_t>(p.local)); };
      ZelIPolyMesh::Triangle* out = &oTriangles[2 * block.quadBase];
      bool complete = true;
      ForEachCell(cells, [&](int x, int y, int z, int row) {
        blockPinches += static_cast<size_t>(CellPinches(below, x, y, z, row));
        complete = CellQuads(below, x, y, z, row, number, out) && complete;
      });
      if (!complete) broken.store(true, std::memory_order_relaxed);
    }
    if (blockPinches) pinches.fetch_add(blockPinches, std::memory_order_relaxed);
  });
  dual.Release();
  oPinches = pinches.load();
  if (broken.load()) return DualSurface::kBroken;
  return oPinches == 0 ? DualSurface::kClosed : DualSurface::kPinched;
}
}  // namespace

void AssembleLatticeTree(openvdb::FloatTree& ioTree, const int iBlocks[3], std::vector<LatticeLeaf*>& ioLeaves,
                         const std::vector<char>& iInsideTiles, float iInsideValue) {
  const int b0 = iBlocks[0], b1 = iBlocks[1], b2 = iBlocks[2];
  const int n1[3] = {(b0 + kBlocksPerNode - 1) / kBlocksPerNode, (b1 + kBlocksPerNode - 1) / kBlocksPerNode,
                     (b2 + kBlocksPerNode - 1) / kBlocksPerNode};
  const size_t nodeCount = static_cast<size_t>(n1[0]) * n1[1] * n1[2];
  const float background = ioTree.background();
  std::vector<Internal1*> nodes(nodeCount, nullptr);
  try {
    ioTree.clear();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, nodeCount), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t q = r.begin(); q != r.end(); ++q) {
        const int qi = static_cast<int>(q % static_cast<size_t>(n1[0]));
        const int qj = static_cast<int>((q / static_cast<size_t>(n1[0])) % static_cast<size_t>(n1[1]));
        const int qk = static_cast<int>(q / (static_cast<size_t>(n1[0]) * n1[1]));
        for (int bk = qk * kBlocksPerNode; bk < std::min(b2, (qk + 1) * kBlocksPerNode); ++bk)
          for (int bj = qj * kBlocksPerNode; bj < std::min(b1, (qj + 1) * kBlocksPerNode); ++bj)
            for (int bi = qi * kBlocksPerNode; bi < std::min(b0, (qi + 1) * kBlocksPerNode); ++bi) {
              const size_t b = (static_cast<size_t>(bk) * b1 + bj) * b0 + bi;
              if (!ioLeaves[b] && !iInsideTiles[b]) continue;
              if (!nodes[q]) {
                constexpr int kDim = static_cast<int>(Internal1::DIM);
                nodes[q] = new Internal1(openvdb::Coord(qi * kDim, qj * kDim, qk * kDim), background, false);
              }
              if (ioLeaves[b]) {
                nodes[q]->addLeaf(ioLeaves[b]);
                ioLeaves[b] = nullptr;
              } else {
                nodes[q]->addTile(1, openvdb::Coord(bi * kLeaf, bj * kLeaf, bk * kLeaf), iInsideValue, false);
              }
            }
      }
    });
    // Few nodes above: the root takes each one as it is made.
    std::map<openvdb::Coord, Internal2*> tops;
    for (Internal1*& node : nodes) {
      if (!node) continue;
      const openvdb::Coord origin = node->origin() & ~static_cast<int>(Internal2::DIM - 1);
      Internal2*& top = tops[origin];
      if (!top) {
        top = new Internal2(origin, background, false);
        ioTree.root().addChild(top);
      }
      top->addChild(node);
      node = nullptr;
    }
    ioTree.clearAllAccessors();
  } catch (const std::bad_alloc&) {
    for (Internal1* node : nodes) delete node;
    for (LeafT*& leaf : ioLeaves) {
      delete leaf;
      leaf = nullptr;
    }
    ioTree.clear();
    throw;
  }
}

HRESULT BuildVDBFromDense(const float* iValues, const int iCounts[3], double iStep, const ZelMathPoint& iOrigin,
                          float iIsoValue, float iFar, const ThreadPoolBase* iPool, openvdb::FloatGrid::Ptr& oGrid) {
  const int n0 = iCounts[0], n1 = iCounts[1], n2 = iCounts[2];
  const int blocks[3] = {BlockCount(n0), BlockCount(n1), BlockCount(n2)};
  const int b0 = blocks[0], b1 = blocks[1];
  const size_t blockCount = static_cast<size_t>(b0) * b1 * blocks[2];
  // Per block: a new leaf, or a tile below the iso value (marked), or nothing.
  std::vector<LeafT*> leaves(blockCount, nullptr);
  std::vector<char> insideTiles(blockCount, 0);
  auto value = [&](int i, int j, int k) {
    return iValues[(static_cast<size_t>(k) * n1 + static_cast<size_t>(j)) * n0 + static_cast<size_t>(i)];
  };
  try {
    openvdb::FloatGrid::Ptr grid = openvdb::FloatGrid::create(iIsoValue + iFar);
    openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(iStep);
    transform->postTranslate(openvdb::Vec3d(iOrigin.x, iOrigin.y, iOrigin.z));
    grid->setTransform(transform);
    ExecuteIn(iPool, [&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, blockCount, 16), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t b = r.begin(); b != r.end(); ++b) {
          const int bi = static_cast<int>(b % static_cast<size_t>(b0)) * kLeaf;
          const int bj = static_cast<int>((b / static_cast<size_t>(b0)) % static_cast<size_t>(b1)) * kLeaf;
          const int bk = static_cast<int>(b / (static_cast<size_t>(b0) * b1)) * kLeaf;
          // The block and its neighbour points; points beyond the lattice are outside.
          bool below = false;
          bool above = bi == 0 || bj == 0 || bk == 0 || bi + kLeaf >= n0 || bj + kLeaf >= n1 || bk + kLeaf >= n2;
          const int i1 = std::min(n0 - 1, bi + kLeaf), j1 = std::min(n1 - 1, bj + kLeaf);
          const int k1 = std::min(n2 - 1, bk + kLeaf);
          for (int k = std::max(0, bk - 1); k <= k1 && !(below && above); ++k)
            for (int j = std::max(0, bj - 1); j <= j1; ++j)
              for (int i = std::max(0, bi - 1); i <= i1; ++i) {
                if (value(i, j, k) < iIsoValue) below = true;
                else above = true;
              }
          if (below && !above) {
            insideTiles[b] = 1;
          } else if (below) {
            LeafT* leaf = new LeafT(openvdb::Coord(bi, bj, bk), iIsoValue + iFar, false);
            const int ie = std::min(n0, bi + kLeaf), je = std::min(n1, bj + kLeaf), ke = std::min(n2, bk + kLeaf);
            for (int k = bk; k < ke; ++k)
              for (int j = bj; j < je; ++j)
                for (int i = bi; i < ie; ++i)
                  leaf->setValueOn(LeafT::coordToOffset(openvdb::Coord(i, j, k)), value(i, j, k));
            leaves[b] = leaf;
          }
        }
      });
      AssembleLatticeTree(grid->tree(), blocks, leaves, insideTiles, iIsoValue - iFar);
    });
    oGrid = grid;
  } catch (const std::bad_alloc&) {
    for (LeafT* leaf : leaves) delete leaf;
    ZEL_DIAG_ERROR("out of memory while building the sparse grid");
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

namespace {

// Meshes through iExtract (which fills the points and triangles and answers the kind of
// surface); the report from the construction when it proves the surface closed, from
// the checker otherwise.
template <class Extract>
HRESULT MeshBy(const ThreadPoolBase* iPool, Extract&& iExtract, ZelIPolyMesh& oMesh, ZelPolyMeshCheckReport* oReport) {
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  DualSurface surface = DualSurface::kClosed;
  size_t pinches = 0;
  try {
    ExecuteIn(iPool, [&] { surface = iExtract(points, triangles, pinches); });
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_ERROR("out of memory while meshing");
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    ZEL_DIAG_ERROR(std::string("meshing failed: ") + e.what());
    return E_FAIL;
  }
  if (surface == DualSurface::kBroken) {
    ZEL_DIAG_ERROR("the grid has a sign change outside its leaves: its surface cannot be closed");
    return E_FAIL;
  }
  if (triangles.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    ZEL_DIAG_ERROR("the surface has more triangles than a mesh can number");
    return E_OUTOFMEMORY;
  }
  const int vertexCount = static_cast<int>(points.size()), triangleCount = static_cast<int>(triangles.size());
  oMesh.SetGeometry(std::move(points), std::move(triangles));
  if (!oReport) return S_OK;
  if (surface == DualSurface::kPinched) return ZelPolyMeshChecker::Run(oMesh, *oReport);
  // Every point is some piece's and used by its quads; every bar lies between two
  // triangles of opposite directions.
  *oReport = ClosedSurfaceReport(vertexCount, triangleCount);
  return S_OK;
}

}  // namespace

ZelPolyMeshCheckReport ClosedSurfaceReport(int iVertexCount, int iTriangleCount) {
  ZelPolyMeshCheckReport report;
  report.vertexCount = iVertexCount;
  report.triangleCount = iTriangleCount;
  report.edgeCount = static_cast<int>(3 * static_cast<int64_t>(iTriangleCount) / 2);
  return report;
}

HRESULT MeshLatticeGrid(openvdb::FloatGrid& ioGrid, const int iCounts[3], float iIsoValue, const ThreadPoolBase* iPool,
                        ZelIPolyMesh& oMesh, ZelPolyMeshCheckReport* oReport) {
  auto extract = [&](std::vector<ZelMathPoint>& oPoints, std::vector<ZelIPolyMesh::Triangle>& oTriangles,
                     size_t& oPinches) {
    const openvdb::Vec3d origin = PrepareLattice(ioGrid, iCounts, iIsoValue);
    return ExtractDualSurface(TreeSource(ioGrid.constTree()), iIsoValue, origin, ioGrid.voxelSize()[0], oPoints,
                              oTriangles, oPinches);
  };
  return MeshBy(iPool, extract, oMesh, oReport);
}

HRESULT MeshDenseLattice(const float* iValues, const int iCounts[3], double iStep, const ZelMathPoint& iOrigin,
                         float iIsoValue, float iFar, const ThreadPoolBase* iPool, ZelIPolyMesh& oMesh,
                         ZelPolyMeshCheckReport* oReport) {
  auto extract = [&](std::vector<ZelMathPoint>& oPoints, std::vector<ZelIPolyMesh::Triangle>& oTriangles,
                     size_t& oPinches) {
    const DenseSource source(iValues, iCounts, iIsoValue, static_cast<float>(1e-3 * iStep), iFar);
    return ExtractDualSurface(source, iIsoValue, openvdb::Vec3d(iOrigin.x, iOrigin.y, iOrigin.z), iStep, oPoints,
                              oTriangles, oPinches);
  };
  return MeshBy(iPool, extract, oMesh, oReport);
}

namespace {

// The tiled route hands over tiles of this many blocks a side.
constexpr int kTileBlocks = 4;
constexpr int kTileCells = kTileBlocks * kLeaf;
constexpr int kRegionSide = kTileBlocks + 1;  // a tile's blocks and the layer below them

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Whether the point of a piece is used by the quads of two tiles. The quad of an edge is
// written by the cell at the edge's least corner: the piece's cell moved by the edge's
// start offset. Those cells fall into two tiles when the piece's cell lies in its tile's
// last layer on an axis where its edges start at both offsets.
bool UsedByTwoTiles(const PieceAt& iPiece) {
  const CellPieces& pieces = Pieces();
  unsigned low = 0, high = 0;  // axes on which some edge of the piece starts at offset 0, 1
  for (unsigned edges = pieces.crossingEdges[iPiece.row / 64]; edges; edges &= edges - 1) {
    const int e = std::countr_zero(edges);
    if (pieces.edgePiece[iPiece.row][e] != iPiece.piece) continue;
    const unsigned start = static_cast<unsigned>(EdgeStart(e));
    high |= start;
    low |= ~start & 7u;
  }
  const int cell[3] = {iPiece.owner->origin.x() + (iPiece.cell >> 6), iPiece.owner->origin.y() + (iPiece.cell >> 3 & 7),
                       iPiece.owner->origin.z() + (iPiece.cell & 7)};
  for (int a = 0; a < 3; ++a)
    if ((low & high) >> a & 1 && FloorDiv(cell[a], kTileCells) != FloorDiv(cell[a] + 1, kTileCells)) return true;
  return false;
}

// What a thread keeps between tiles.
struct TileWork {
  LatticeSurfaceTile tile;
  std::vector<uint32_t> raw;     // the raw number of each of the tile's points
  std::vector<int> local;        // the tile's number of each point of the region's blocks, or -1
  int regionStart[kRegionSide * kRegionSide * kRegionSide];  // of each region block in local, or -1
};

// The kept triangles of a tile in the raw numbering, and their bounds.
struct TileKept {
  std::vector<ZelIPolyMesh::Triangle> triangles;
  std::vector<float> bounds;
};

// Raw point states while the tiles run: bit 0, a kept triangle uses it; bit 1, its tile
// locked it. Compaction then turns them into the points' new numbers.
constexpr uint32_t kUsed = 1, kLocked = 2;

HRESULT MeshByTiles(openvdb::FloatGrid& ioGrid, const int iCounts[3], float iIso, const LatticeTileFn& iTile,
                    LatticeSurfaceByTiles& oSurface) {
  const openvdb::Vec3d origin = PrepareLattice(ioGrid, iCounts, iIso);
  const double step = ioGrid.voxelSize()[0];
  const TreeSource source(ioGrid.constTree());
  DualBlocks dual;
  FirstPass(source, iIso, origin, step, dual);
  const std::vector<DualBlock>& blocks = dual.blocks;
  const tbb::blocked_range<size_t> allBlocks(0, blocks.size(), 16);

  // A pinched surface is not handed over: its pinches need only the first pass.
  const size_t pinches = tbb::parallel_reduce(
      allBlocks, size_t(0),
      [&](const tbb::blocked_range<size_t>& r, size_t n) {
        for (size_t b = r.begin(); b != r.end(); ++b) {
          if (!blocks[b].cells.count || !HasDiagonalFacesBelow(blocks[b].cells)) continue;
          const BlocksBelow below = BelowOf(source, dual, blocks[b]);
          ForEachCell(blocks[b].cells, [&](int x, int y, int z, int row) {
            n += static_cast<size_t>(CellPinches(below, x, y, z, row));
          });
        }
        return n;
      },
      std::plus<>());
  if (pinches) {
    dual.Release();
    return S_FALSE;
  }

  // The blocks with crossings, tile by tile.
  std::vector<std::pair<openvdb::Coord, uint32_t>> byTile;
  for (size_t b = 0; b < blocks.size(); ++b)
    if (blocks[b].cells.count) {
      const openvdb::Coord& o = blocks[b].origin;
      byTile.emplace_back(openvdb::Coord(FloorDiv(o.x() / kLeaf, kTileBlocks), FloorDiv(o.y() / kLeaf, kTileBlocks),
                                         FloorDiv(o.z() / kLeaf, kTileBlocks)),
                          static_cast<uint32_t>(b));
    }
  tbb::parallel_sort(byTile.begin(), byTile.end());
  std::vector<size_t> tileStart;
  for (size_t i = 0; i < byTile.size(); ++i)
    if (i == 0 || byTile[i].first != byTile[i - 1].first) tileStart.push_back(i);
  const size_t tileCount = tileStart.size();
  tileStart.push_back(byTile.size());

  std::vector<uint32_t> rawState;
  ZelFillLarge(rawState, dual.vertexCount, 0u);
  std::vector<TileKept> kept(tileCount);
  std::atomic<HRESULT> failure{S_OK};
  // The first failure stops the tiles; only its line is written.
  auto fail = [&](HRESULT iCode, const char* iMessage) {
    HRESULT none = S_OK;
    if (failure.compare_exchange_strong(none, iCode) && iMessage) ZEL_DIAG_ERROR(iMessage);
  };
  tbb::enumerable_thread_specific<TileWork> works;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, tileCount, 1), [&](const tbb::blocked_range<size_t>& r) {
    TileWork& w = works.local();
    LatticeSurfaceTile& tile = w.tile;
    for (size_t t = r.begin(); t != r.end() && failure.load(std::memory_order_relaxed) == S_OK; ++t) {
      const openvdb::Coord& tileAt = byTile[tileStart[t]].first;
      const openvdb::Coord regionLow(tileAt.x() * kTileBlocks - 1, tileAt.y() * kTileBlocks - 1, tileAt.z() * kTileBlocks - 1);
      tile.points.clear();
      tile.locked.clear();
      tile.bounds.clear();
      w.raw.clear();
      w.local.clear();
      std::fill(std::begin(w.regionStart), std::end(w.regionStart), -1);
      size_t quads = 0;
      for (size_t i = tileStart[t]; i < tileStart[t + 1]; ++i) quads += blocks[byTile[i].second].quadCount;
      if (!quads) continue;
      tile.triangles.resize(2 * quads);
      ZelIPolyMesh::Triangle* out = tile.triangles.data();
      bool complete = true;
      for (size_t i = tileStart[t]; i < tileStart[t + 1]; ++i) {
        const DualBlock& block = blocks[byTile[i].second];
        const BlocksBelow below = BelowOf(source, dual, block);
        // Where the tile's numbers of the points of the block and of those below start.
        int start[8];
        for (int d = 0; d < 8; ++d) {
          const DualBlock* other = below.at[d];
          if (!other) continue;
          const openvdb::Coord& o = other->origin;
          const int ax = o.x() / kLeaf - regionLow.x(), ay = o.y() / kLeaf - regionLow.y(), az = o.z() / kLeaf - regionLow.z();
          int& regionStart = w.regionStart[(ax * kRegionSide + ay) * kRegionSide + az];
          if (regionStart < 0) {
            regionStart = static_cast<int>(w.local.size());
            w.local.resize(w.local.size() + other->vertexCount, -1);
          }
          start[d] = regionStart;
        }
        // Each point gets the tile's next number when a quad first uses it.
        auto number = [&](const PieceAt& iPiece) {
          int& id = w.local[static_cast<size_t>(start[iPiece.below] + iPiece.local)];
          if (id < 0) {
            id = static_cast<int>(tile.points.size());
            const PointF& p = iPiece.owner->cells.Points()[iPiece.local];
            tile.points.push_back({p.x, p.y, p.z});
            tile.locked.push_back(UsedByTwoTiles(iPiece) ? 1 : 0);
            w.raw.push_back(static_cast<uint32_t>(iPiece.owner->vertexBase + static_cast<size_t>(iPiece.local)));
          }
          return id;
        };
        ForEachCell(block.cells, [&](int x, int y, int z, int row) {
          complete = CellQuads(below, x, y, z, row, number, out) && complete;
        });
      }
      if (!complete) {
        fail(E_FAIL, "the grid has a sign change outside its leaves: its surface cannot be closed");
        break;
      }
      const HRESULT hr = iTile(tile);
      if (ZelFailed(hr)) {
        fail(hr, nullptr);
        break;
      }
      const size_t pointCount = tile.points.size();
      bool valid = tile.bounds.size() == tile.triangles.size();
      for (size_t k = 0; k < tile.triangles.size() && valid; ++k)
        for (int v : tile.triangles[k]) valid = valid && v >= 0 && static_cast<size_t>(v) < pointCount;
      if (!valid) {
        fail(E_INVALIDARG, "a tile came back with a triangle off its points or without one bound a triangle");
        break;
      }
      TileKept& keep = kept[t];
      keep.triangles.resize(tile.triangles.size());
      keep.bounds.assign(tile.bounds.begin(), tile.bounds.end());
      for (size_t k = 0; k < tile.triangles.size(); ++k)
        for (int c = 0; c < 3; ++c) {
          const size_t v = static_cast<size_t>(tile.triangles[k][static_cast<size_t>(c)]);
          keep.triangles[k][static_cast<size_t>(c)] = static_cast<int>(w.raw[v]);
          // Every tile that uses a point locked it or none did: the stores agree.
          std::atomic_ref<uint32_t>(rawState[w.raw[v]])
              .store(kUsed | (tile.locked[v] ? kLocked : 0u), std::memory_order_relaxed);
        }
    }
  });
  if (failure.load() != S_OK) return failure.load();

  // The used points in the raw order, each raw state turned into its point's new number.
  const std::vector<size_t>& numbering = dual.numbering;
  std::vector<size_t> pointBase(numbering.size() + 1, 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, numbering.size(), 16), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const DualBlock& block = blocks[numbering[i]];
      size_t used = 0;
      for (uint32_t v = 0; v < block.vertexCount; ++v) used += rawState[block.vertexBase + v] ? 1 : 0;
      pointBase[i + 1] = used;
    }
  });
  for (size_t i = 0; i < numbering.size(); ++i) pointBase[i + 1] += pointBase[i];
  ZelResizeLarge(oSurface.points, pointBase.back());
  ZelResizeLarge(oSurface.pending, pointBase.back());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, numbering.size(), 16), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      const DualBlock& block = blocks[numbering[i]];
      const PointF* points = block.cells.Points();
      size_t at = pointBase[i];
      for (uint32_t v = 0; v < block.vertexCount; ++v) {
        uint32_t& state = rawState[block.vertexBase + v];
        if (!state) continue;
        oSurface.points[at] = {points[v].x, points[v].y, points[v].z};
        oSurface.pending[at] = state & kLocked ? 1 : 0;
        state = static_cast<uint32_t>(at++);
      }
    }
  });
  dual.Release();

  // The kept triangles tile by tile, in the new numbering.
  std::vector<size_t> triangleBase(tileCount + 1, 0);
  for (size_t t = 0; t < tileCount; ++t) triangleBase[t + 1] = triangleBase[t] + kept[t].triangles.size();
  if (triangleBase.back() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::length_error("the surface has more triangles than a mesh can number");
  ZelResizeLarge(oSurface.triangles, triangleBase.back());
  ZelResizeLarge(oSurface.bounds, triangleBase.back());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, tileCount, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      TileKept& keep = kept[t];
      for (size_t k = 0; k < keep.triangles.size(); ++k)
        for (int c = 0; c < 3; ++c)
          oSurface.triangles[triangleBase[t] + k][static_cast<size_t>(c)] =
              static_cast<int>(rawState[static_cast<size_t>(keep.triangles[k][static_cast<size_t>(c)])]);
      std::copy(keep.bounds.begin(), keep.bounds.end(), oSurface.bounds.begin() + static_cast<std::ptrdiff_t>(triangleBase[t]));
      keep = TileKept();
    }
  });

  // The tile grid: corners at the lattice's first point plus whole tiles.
  openvdb::Coord lowest = tileCount ? byTile[tileStart[0]].first : openvdb::Coord(0);
  for (size_t t = 1; t < tileCount; ++t) lowest = openvdb::Coord::minComponent(lowest, byTile[tileStart[t]].first);
  oSurface.tileSide = step * kTileCells;
  for (int a = 0; a < 3; ++a) oSurface.tileLow[static_cast<size_t>(a)] = origin[a] + oSurface.tileSide * lowest[a];
  return S_OK;
}

}  // namespace

HRESULT MeshLatticeGridByTiles(openvdb::FloatGrid& ioGrid, const int iCounts[3], float iIsoValue,
                               const ThreadPoolBase* iPool, const LatticeTileFn& iTile,
                               LatticeSurfaceByTiles& oSurface) {
  oSurface = LatticeSurfaceByTiles();
  if (!iTile) {
    ZEL_DIAG_ERROR("no tile callback");
    return E_INVALIDARG;
  }
  HRESULT hr = S_OK;
  try {
    ExecuteIn(iPool, [&] { hr = MeshByTiles(ioGrid, iCounts, iIsoValue, iTile, oSurface); });
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_ERROR("out of memory while meshing");
    hr = E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    ZEL_DIAG_ERROR(std::string("meshing failed: ") + e.what());
    hr = E_FAIL;
  }
  if (hr != S_OK) oSurface = LatticeSurfaceByTiles();
  return hr;
}

}  // namespace qeo::geometry
