#include "ScalarGridRender.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#include "ScalarGridFloatVec.h"
#include "ScalarGridSSVG.h"
#include "SemiSparseVoxelGridVDB.h"
#include "ZelVDBIsoSurface.h"

namespace SF {

namespace {

using LeafT = openvdb::FloatTree::LeafNodeType;
constexpr int kLeaf = LeafT::DIM;
constexpr int kSuper = 4;  // leaf blocks per axis of a superblock

// Both grid kinds place their points with this one expression, so that they see
// the same single-precision coordinates.
inline float Coordinate(double iOrigin, double iStep, int iIndex) {
  return static_cast<float>(iOrigin + iStep * iIndex);
}

HRESULT RenderDense(ScalarGridFloatVec& ioGrid, const ScalarGridField& iField,
                    const qeo::geometry::ThreadPoolBase* iPool, ScalarGridRenderStats& oStats) {
  const int nx = ioGrid.GetNx(), ny = ioGrid.GetNy(), nz = ioGrid.GetNz();
  const ZelMathPoint o = ioGrid.GetOrigin();
  const double h = ioGrid.GetStep();
  float* values = ioGrid.Values().data();
  // Every row has the same x coordinates.
  std::vector<float> xs(static_cast<size_t>(nx));
  for (int i = 0; i < nx; ++i) xs[static_cast<size_t>(i)] = Coordinate(o.x, h, i);
  qeo::geometry::ExecuteIn(iPool, [&] {
    tbb::parallel_for(tbb::blocked_range2d<int>(0, nz, 1, 0, ny, 4), [&](const tbb::blocked_range2d<int>& r) {
      std::vector<float> ys(static_cast<size_t>(nx)), zs(static_cast<size_t>(nx));
      for (int k = r.rows().begin(); k != r.rows().end(); ++k) {
        std::fill(zs.begin(), zs.end(), Coordinate(o.z, h, k));
        for (int j = r.cols().begin(); j != r.cols().end(); ++j) {
          std::fill(ys.begin(), ys.end(), Coordinate(o.y, h, j));
          iField.EvaluatePoints(static_cast<size_t>(nx), xs.data(), ys.data(), zs.data(),
                                values + ioGrid.Index(0, j, k));
        }
      }
    });
  });
  oStats.evaluatedPoints = ioGrid.GetPointCount();
  return S_OK;
}

// Proves cubes of the lattice one-signed together with their neighbour points, so that
// no edge of a cell with a pruned point crosses the iso value: +1 every value is at or
// above it, -1 below it, 0 unknown. One prover per thread.
class CubeProver {
 public:
  virtual ~CubeProver() = default;
  // Cubes of iSide points per axis at the given corners (at most 64).
  virtual void Test(const int (*iCorners)[3], int iCount, int iSide, signed char* oState) = 0;
  // The side of the smallest cubes worth a test (8, 4 or 2): an unproven block is split
  // into cubes down to it.
  virtual int SmallestCube() const = 0;
};

// The field at the cube's centre against its Lipschitz bound over the half diagonal of
// the cube grown by one step.
class LipschitzProver : public CubeProver {
 public:
  LipschitzProver(const ScalarGridField& iField, double iLipschitz, const ZelMathPoint& iOrigin, double iStep,
                  float iIso)
      : _field(iField), _lipschitz(iLipschitz), _o(iOrigin), _h(iStep), _iso(iIso) {}
  void Test(const int (*iCorners)[3], int iCount, int iSide, signed char* oState) override {
    const double threshold = 1.01 * _lipschitz * 0.5 * (iSide + 1) * std::sqrt(3.0) * _h;
    for (int q = 0; q < iCount; ++q) {
      const double half = 0.5 * (iSide - 1);
      _xyz[3 * q] = static_cast<float>(_o.x + _h * (iCorners[q][0] + half));
      _xyz[3 * q + 1] = static_cast<float>(_o.y + _h * (iCorners[q][1] + half));
      _xyz[3 * q + 2] = static_cast<float>(_o.z + _h * (iCorners[q][2] + half));
    }
    _field.EvaluateBlock(_xyz, static_cast<size_t>(iCount), _values);
    for (int q = 0; q < iCount; ++q) {
      const double gap = static_cast<double>(_values[q]) - _iso;
      oState[q] = std::abs(gap) > threshold ? (gap > 0.0 ? 1 : -1) : 0;
    }
  }
  // A few point evaluations prove a cube: cubes of 2 pay.
  int SmallestCube() const override { return 2; }

 private:
  const ScalarGridField& _field;
  double _lipschitz;
  ZelMathPoint _o;
  double _h;
  float _iso;
  float _xyz[3 * 64];
  float _values[64];
};

// The field's enclosure over the box of the cube's points and their neighbours, in the
// single-precision coordinates the points are evaluated at.
class EnclosureProver : public CubeProver {
 public:
  EnclosureProver(const ScalarGridField& iField, const int iCounts[3], const ZelMathPoint& iOrigin, double iStep,
                  float iIso)
      : _field(iField), _n{iCounts[0], iCounts[1], iCounts[2]}, _o{iOrigin.x, iOrigin.y, iOrigin.z}, _h(iStep),
        _iso(iIso) {}
  void Test(const int (*iCorners)[3], int iCount, int iSide, signed char* oState) override {
    for (int q = 0; q < iCount; ++q) {
      double lo[3], hi[3];
      for (int c = 0; c < 3; ++c) {
        lo[c] = Coordinate(_o[c], _h, std::max(0, iCorners[q][c] - 1));
        hi[c] = Coordinate(_o[c], _h, std::min(_n[c] - 1, iCorners[q][c] + iSide));
      }
      double low = 0.0, high = 0.0;
      oState[q] = 0;
      if (!_field.EncloseBox(lo, hi, low, high)) continue;
      if (low >= _iso) oState[q] = 1;
      else if (high < _iso) oState[q] = -1;
    }
  }
  // An enclosure costs as much as a few hundred point evaluations: only blocks pay.
  int SmallestCube() const override { return 8; }

 private:
  const ScalarGridField& _field;
  int _n[3];
  double _o[3];
  double _h;
  float _iso;
};

// Semi-sparse rendering: superblocks of 4^3 leaf blocks, then blocks, then cubes down
// to the prover's smallest are proven one-signed where the prover can; the other
// points are evaluated. Blocks above the iso value stay background, inside blocks become tiles
// but at the border (where the surface closes beyond them), the others leaves.
HRESULT RenderSparse(ScalarGridSSVG& ioGrid, const ScalarGridField& iField, float iIso,
                     const qeo::geometry::ThreadPoolBase* iPool, ScalarGridRenderStats& oStats) {
  const int n[3] = {ioGrid.GetNx(), ioGrid.GetNy(), ioGrid.GetNz()};
  const int b[3] = {(n[0] + kLeaf - 1) / kLeaf, (n[1] + kLeaf - 1) / kLeaf, (n[2] + kLeaf - 1) / kLeaf};
  const int sb[3] = {(b[0] + kSuper - 1) / kSuper, (b[1] + kSuper - 1) / kSuper, (b[2] + kSuper - 1) / kSuper};
  const size_t blockCount = static_cast<size_t>(b[0]) * b[1] * b[2];
  const size_t superCount = static_cast<size_t>(sb[0]) * sb[1] * sb[2];
  const ZelMathPoint o = ioGrid.GetOrigin();
  const double h = ioGrid.GetStep();
  const float far = ScalarGrid::kFarValue;
  const double lipschitz = iField.GetLipschitzBound();
  const bool byLipschitz = std::isfinite(lipschitz) && lipschitz >= 0.0;
  const bool prune = byLipschitz || iField.HasBoxEnclosure();

  std::vector<LeafT*> leaves(blockCount, nullptr);
  std::vector<char> insideTiles(blockCount, 0);
  std::atomic<uint64_t> evaluated{0}, pruned{0};
  // The leaves of an earlier rendering are used again rather than freed and allocated.
  openvdb::FloatTree& tree = ioGrid.GetVoxels()->GetImpl().grid->tree();
  std::vector<LeafT*> spare;
  std::atomic<size_t> nextSpare{0};
  auto newLeaf = [&](const openvdb::Coord& iOrigin) {
    const size_t i = nextSpare.fetch_add(1, std::memory_order_relaxed);
    if (i >= spare.size()) return new LeafT(iOrigin, iIso + far, false);
    LeafT* leaf = std::exchange(spare[i], nullptr);
    leaf->setOrigin(iOrigin);
    leaf->fill(iIso + far, false);
    return leaf;
  };
  try {
    tree.stealNodes(spare);
    qeo::geometry::ExecuteIn(iPool, [&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, superCount, 1), [&](const tbb::blocked_range<size_t>& r) {
        std::unique_ptr<CubeProver> prover;
        if (byLipschitz) prover = std::make_unique<LipschitzProver>(iField, lipschitz, o, h, iIso);
        else if (prune) prover = std::make_unique<EnclosureProver>(iField, n, o, h, iIso);
        float xs[LeafT::SIZE], ys[LeafT::SIZE], zs[LeafT::SIZE], values[LeafT::SIZE];
        openvdb::Index offsets[LeafT::SIZE];
        // Per point of the block: 0 evaluate, 1 proven above, -1 proven below.
        signed char state[LeafT::SIZE];
        uint64_t localEvaluated = 0, localPruned = 0;
        // Marks the points of the proven cubes of side s at the given corners.
        auto proveCubes = [&](const int (*iCorners)[3], int iCount, int s, signed char* oProven) {
          prover->Test(iCorners, iCount, s, oProven);
          for (int q = 0; q < iCount; ++q) {
            if (oProven[q] == 0) continue;
            for (int i = iCorners[q][0]; i < iCorners[q][0] + s; ++i)
              for (int j = iCorners[q][1]; j < iCorners[q][1] + s; ++j)
                for (int k = iCorners[q][2]; k < iCorners[q][2] + s; ++k)
                  state[LeafT::coordToOffset(openvdb::Coord(i, j, k))] = oProven[q];
          }
        };
        // Whether a block's face toward an earlier block of its superblock holds values
        // on both sides of the iso value: those values lie in the box a block's proof
        // covers (its points and their neighbours), so no proof of the block can hold.
        auto FaceHasBothSigns = [&](size_t iBlock, bool iX, bool iY, bool iZ, const int* iC, const int* iE) {
          const size_t step[3] = {1, static_cast<size_t>(b[0]), static_cast<size_t>(b[0]) * b[1]};
          const bool has[3] = {iX, iY, iZ};
          for (int a = 0; a < 3; ++a) {
            if (!has[a]) continue;
            const LeafT* before = leaves[iBlock - step[a]];
            if (!before) continue;
            const float* data = before->buffer().data();
            const int u = (a + 1) % 3, w = (a + 2) % 3;
            bool below = false, above = false;
            int p[3];
            p[a] = iC[a] - 1;
            for (p[u] = iC[u]; p[u] < iE[u]; ++p[u])
              for (p[w] = iC[w]; p[w] < iE[w]; ++p[w]) {
                const float value = data[LeafT::coordToOffset(openvdb::Coord(p[0], p[1], p[2]))];
                below = below || value < iIso;
                above = above || !(value < iIso);
              }
            if (below && above) return true;
          }
          return false;
        };
        for (size_t s = r.begin(); s != r.end(); ++s) {
          const int sc[3] = {static_cast<int>(s % static_cast<size_t>(sb[0])) * kSuper,
                             static_cast<int>((s / static_cast<size_t>(sb[0])) % static_cast<size_t>(sb[1])) * kSuper,
                             static_cast<int>(s / (static_cast<size_t>(sb[0]) * sb[1])) * kSuper};
          signed char superState = 0;
          if (prune) {
            const int corner[1][3] = {{sc[0] * kLeaf, sc[1] * kLeaf, sc[2] * kLeaf}};
            prover->Test(corner, 1, kSuper * kLeaf, &superState);
          }
          for (int bk = sc[2]; bk < std::min(b[2], sc[2] + kSuper); ++bk)
            for (int bj = sc[1]; bj < std::min(b[1], sc[1] + kSuper); ++bj)
              for (int bi = sc[0]; bi < std::min(b[0], sc[0] + kSuper); ++bi) {
                const size_t blk = (static_cast<size_t>(bk) * b[1] + bj) * b[0] + bi;
                const int c[3] = {bi * kLeaf, bj * kLeaf, bk * kLeaf};
                const int e[3] = {std::min(n[0], c[0] + kLeaf), std::min(n[1], c[1] + kLeaf),
                                  std::min(n[2], c[2] + kLeaf)};
                std::fill(state, state + LeafT::SIZE, static_cast<signed char>(0));
                bool anyProven = false;
                if (prune) {
                  signed char blockState = superState;
                  if (blockState == 0 && !FaceHasBothSigns(blk, bi > sc[0], bj > sc[1], bk > sc[2], c, e)) {
                    const int whole[1][3] = {{c[0], c[1], c[2]}};
                    prover->Test(whole, 1, kLeaf, &blockState);
                  }
                  if (blockState != 0) {
                    ++localPruned;
                    if (blockState > 0) continue;
                    const bool border = c[0] == 0 || c[1] == 0 || c[2] == 0 || c[0] + kLeaf >= n[0] ||
                                        c[1] + kLeaf >= n[1] || c[2] + kLeaf >= n[2];
                    if (!border) {
                      insideTiles[blk] = 1;
                      continue;
                    }
                    // A border block stays a leaf so that the surface can close beyond it.
                    std::fill(state, state + LeafT::SIZE, static_cast<signed char>(-1));
                    anyProven = true;
                  } else if (prover->SmallestCube() <= 4) {
                    int corners4[8][3], count4 = 0;
                    for (int q = 0; q < 8; ++q) {
                      const int a[3] = {c[0] + 4 * (q & 1), c[1] + 2 * (q & 2), c[2] + (q & 4)};
                      if (a[0] >= e[0] || a[1] >= e[1] || a[2] >= e[2]) continue;
                      corners4[count4][0] = a[0]; corners4[count4][1] = a[1]; corners4[count4][2] = a[2];
                      ++count4;
                    }
                    signed char proven4[8];
                    proveCubes(corners4, count4, 4, proven4);
                    anyProven = std::any_of(proven4, proven4 + count4, [](signed char v) { return v != 0; });
                    if (prover->SmallestCube() <= 2) {
                      int corners2[64][3], count2 = 0;
                      for (int q4 = 0; q4 < count4; ++q4) {
                        if (proven4[q4] != 0) continue;
                        for (int q = 0; q < 8; ++q) {
                          const int a[3] = {corners4[q4][0] + 2 * (q & 1), corners4[q4][1] + (q & 2),
                                            corners4[q4][2] + (q & 4) / 2};
                          if (a[0] >= e[0] || a[1] >= e[1] || a[2] >= e[2]) continue;
                          corners2[count2][0] = a[0]; corners2[count2][1] = a[1]; corners2[count2][2] = a[2];
                          ++count2;
                        }
                      }
                      signed char proven2[64];
                      proveCubes(corners2, count2, 2, proven2);
                      anyProven = anyProven ||
                                  std::any_of(proven2, proven2 + count2, [](signed char v) { return v != 0; });
                    }
                  }
                }
                LeafT* leaf = newLeaf(openvdb::Coord(c[0], c[1], c[2]));
                leaves[blk] = leaf;
                float* data = leaf->buffer().data();
                float X[kLeaf], Y[kLeaf], Z[kLeaf];
                for (int q = 0; q < kLeaf; ++q) {
                  X[q] = Coordinate(o.x, h, c[0] + q);
                  Y[q] = Coordinate(o.y, h, c[1] + q);
                  Z[q] = Coordinate(o.z, h, c[2] + q);
                }
                const bool whole = !anyProven && e[0] - c[0] == kLeaf && e[1] - c[1] == kLeaf && e[2] - c[2] == kLeaf;
                if (whole) {
                  // A leaf's offset is 64 i + 8 j + k.
                  for (int i = 0, v = 0; i < kLeaf; ++i)
                    for (int j = 0; j < kLeaf; ++j)
                      for (int k = 0; k < kLeaf; ++k, ++v) {
                        xs[v] = X[i];
                        ys[v] = Y[j];
                        zs[v] = Z[k];
                      }
                  iField.EvaluatePoints(LeafT::SIZE, xs, ys, zs, data);
                  leaf->setValuesOn();
                  localEvaluated += LeafT::SIZE;
                  continue;
                }
                size_t count = 0;
                for (int i = c[0]; i < e[0]; ++i)
                  for (int j = c[1]; j < e[1]; ++j)
                    for (int k = c[2]; k < e[2]; ++k) {
                      const openvdb::Index offset = LeafT::coordToOffset(openvdb::Coord(i, j, k));
                      leaf->setValueOn(offset);
                      if (state[offset] != 0) {
                        data[offset] = state[offset] > 0 ? iIso + far : iIso - far;
                        continue;
                      }
                      offsets[count] = offset;
                      xs[count] = X[i - c[0]];
                      ys[count] = Y[j - c[1]];
                      zs[count] = Z[k - c[2]];
                      ++count;
                    }
                if (count > 0) iField.EvaluatePoints(count, xs, ys, zs, values);
                localEvaluated += count;
                for (size_t v = 0; v < count; ++v) data[offsets[v]] = values[v];
              }
        }
        evaluated += localEvaluated;
        pruned += localPruned;
      });
      tbb::parallel_for(tbb::blocked_range<size_t>(0, spare.size()), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) delete std::exchange(spare[i], nullptr);
      });
      qeo::geometry::AssembleLatticeTree(tree, b, leaves, insideTiles, iIso - far);
    });
  } catch (const std::bad_alloc&) {
    for (LeafT* leaf : leaves) delete leaf;
    for (LeafT* leaf : spare) delete leaf;
    ioGrid.GetVoxels()->Clear();
    ZEL_DIAG_ERROR("out of memory while rendering the grid");
    return E_OUTOFMEMORY;
  }
  ioGrid.SetPruning(prune, iIso);
  oStats.evaluatedPoints = evaluated.load();
  oStats.blockCount = blockCount;
  oStats.prunedBlockCount = pruned.load();
  return S_OK;
}

}  // namespace

HRESULT ScalarGridRender::Render(ScalarGrid& ioGrid, const ScalarGridField& iField, float iIsoValue,
                                 const qeo::geometry::ThreadPoolBase* iPool, ScalarGridRenderStats* oStats) {
  ScalarGridRenderStats stats;
  if (!ioGrid.HasValues()) {
    ZEL_DIAG_ERROR("the grid has no value storage for its frame (ResizeGridScalarField first)");
    return E_INVALIDARG;
  }
  if (!(std::abs(iIsoValue) < 0.5f * ScalarGrid::kFarValue)) {
    ZEL_DIAG_NOT_SATISFIED(std::abs(iIsoValue) < 0.5f * ScalarGrid::kFarValue);
    return E_INVALIDARG;
  }
  HRESULT hr = E_INVALIDARG;
  try {
    if (auto* dense = dynamic_cast<ScalarGridFloatVec*>(&ioGrid)) {
      hr = RenderDense(*dense, iField, iPool, stats);
    } else if (auto* sparse = dynamic_cast<ScalarGridSSVG*>(&ioGrid)) {
      hr = RenderSparse(*sparse, iField, iIsoValue, iPool ? iPool : sparse->GetThreadPool().get(), stats);
    } else {
      ZEL_DIAG_ERROR("unknown grid kind");
    }
  } catch (const std::exception& e) {
    ZEL_DIAG_ERROR(std::string("rendering failed: ") + e.what());
    hr = E_FAIL;
  }
  if (oStats) *oStats = stats;
  return hr;
}

}  // namespace SF
