/*
 * Stores, smooths and rescales a per-cell field of frames and densities, and bends a bar graph
 * along it. The graph operations share one numbering, x fastest: GenerateInitialBarGraph adds its
 * nodes in the order of GridIndex::Node, and FieldOrientedBarGraphOptimization turns node ids back
 * into grid coordinates to find each beam's axis and bordering cells. Its initial graph must
 * therefore have the same cell counts as the field. The operations log their call first, then
 * check their input and refuse before changing the field or the output lattice.
 */
#include "LatticeFrameFields.h"
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include "LatticeCallLog.h"
#include "LatticeNBModel.h"
#include "ZelDiagnostics.h"
#include "ZelMathStream.h"

namespace lattice::poly {
namespace {

// Reports the condition that was not met. Callers that return a status discard the false with the
// comma operator and give their own error code.
bool Refuse(const char* iFunction, const char* iCondition) {
  ZelDiag::NotSatisfied(iFunction, ZEL_FILE_STEM, __LINE__, iCondition);
  return false;
}

// The cell count of nx x ny x nz, or 0 when a count is below 1 or the product is too big.
uint64_t CellProduct(int64_t iNx, int64_t iNy, int64_t iNz) {
  if (iNx < 1 || iNy < 1 || iNz < 1) return 0;
  const uint64_t max = LatticeFrameFields::kMaxCells;
  // Each count is bounded before multiplying, so the product of two is at most 10^7 x 10^7 = 10^14
  // and fits in 64 bits; xy is bounded again before the third factor for the same reason.
  if (static_cast<uint64_t>(iNx) > max || static_cast<uint64_t>(iNy) > max || static_cast<uint64_t>(iNz) > max) return 0;
  const uint64_t xy = static_cast<uint64_t>(iNx) * static_cast<uint64_t>(iNy);
  if (xy > max) return 0;
  const uint64_t all = xy * static_cast<uint64_t>(iNz);
  return all > max ? 0 : all;
}

bool IsProperBox(const ZelMathBox& iBox) {
  if (iBox.IsEmpty()) return false;
  const ZelMathVector s = iBox.Size();
  // The test is written as a negated "greater than zero" so that a NaN side fails too. Positive
  // sides matter because the cell steps are derived from them.
  for (int a = 0; a < 3; ++a)
    if (!(std::isfinite(s[a]) && s[a] > 0) || !std::isfinite(iBox.Low()[a])) return false;
  return true;
}

// The rotation nearest to iMatrix (polar decomposition through the SVD); false when the
// matrix is not finite or has not full rank.
bool NearestRotation(const ZelMathMatrix3x3& iMatrix, ZelMathMatrix3x3& oRotation) {
  Eigen::Matrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(iMatrix(r, c))) return false;
      m(r, c) = iMatrix(r, c);
    }
  // With M = U S V^T, the nearest orthogonal matrix is U V^T: the stretch S is left out and only
  // the turn stays.
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Vector3d s = svd.singularValues();
  // Singular values come in decreasing order, so this compares the smallest with the largest. The
  // limit is relative: scaling a whole frame does not change whether it is accepted.
  if (!(s(0) > 0) || !(s(2) > 1e-12 * s(0))) return false;
  Eigen::Matrix3d u = svd.matrixU();
  // A negative determinant means a mirror image, not a rotation. Flipping the column of the
  // smallest singular value changes the matrix least: diag(3, 2, -1) gives diag(1, 1, -1) first
  // and the identity after the flip.
  if ((u * svd.matrixV().transpose()).determinant() < 0) u.col(2) *= -1.0;
  const Eigen::Matrix3d r = u * svd.matrixV().transpose();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) oRotation(i, j) = r(i, j);
  return true;
}

// Numbering of the cell corners, where n holds cell counts, so an axis has n + 1 nodes. Node and
// Coords are inverses: with 2 x 3 x 4 cells, node (1, 2, 3) is 1 + 3 x (2 + 4 x 3) = 43, and 43
// gives back 43 % 3 = 1, 14 % 4 = 2 and 43 / 12 = 3.
struct GridIndex {
  int n[3];
  int Nodes(int a) const { return n[a] + 1; }
  size_t NodeCount() const {
    return static_cast<size_t>(n[0] + 1) * static_cast<size_t>(n[1] + 1) * static_cast<size_t>(n[2] + 1);
  }
  size_t Node(int i, int j, int k) const {
    return static_cast<size_t>(i) +
           static_cast<size_t>(n[0] + 1) * (static_cast<size_t>(j) + static_cast<size_t>(n[1] + 1) * static_cast<size_t>(k));
  }
  void Coords(size_t iNode, int oIjk[3]) const {
    oIjk[0] = static_cast<int>(iNode % static_cast<size_t>(n[0] + 1));
    oIjk[1] = static_cast<int>(iNode / static_cast<size_t>(n[0] + 1) % static_cast<size_t>(n[1] + 1));
    oIjk[2] = static_cast<int>(iNode / (static_cast<size_t>(n[0] + 1) * static_cast<size_t>(n[1] + 1)));
  }
};

}  // namespace

LatticeFrameFields::LatticeFrameFields(const ZelMathBox& iBox, int iNx, int iNy, int iNz) {
  const uint64_t count = CellProduct(iNx, iNy, iNz);
  // Bad input does not throw: the members keep their defaults, and the caller has to ask IsEmpty.
  if (count == 0 || !IsProperBox(iBox)) return;
  _nx = iNx;
  _ny = iNy;
  _nz = iNz;
  _box = iBox;
  _frames.assign(count, ZelMathMatrix3x3::Identity());
  _densities.assign(count, 1.0);
}

// The four arrays go out in the order in which Unstream reads them, so a change to one needs the
// same change in the other. The stream's state is checked once, after the last write.
int LatticeFrameFields::Stream(ZelMathStream& ioStream, const LatticeFrameFields& iField) {
  ioStream.WriteIntArray("FrameFieldCounts", {iField._nx, iField._ny, iField._nz});
  const ZelMathPoint& lo = iField._box.Low();
  const ZelMathPoint& hi = iField._box.High();
  ioStream.WriteDoubleArray("FrameFieldBox", {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z});
  std::vector<double> frames;
  frames.reserve(9 * iField._frames.size());
  for (const ZelMathMatrix3x3& f : iField._frames)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) frames.push_back(f(r, c));
  ioStream.WriteDoubleArray("FrameFieldFrames", frames);
  ioStream.WriteDoubleArray("FrameFieldDensities", iField._densities);
  return ioStream.IsWriteGood() ? S_OK : E_FAIL;
}

int LatticeFrameFields::Unstream(ZelMathStream& ioStream, LatticeFrameFields*& oField) {
  oField = nullptr;
  constexpr const char* kFn = "LatticeFrameFields::Unstream";
  std::vector<int32_t> counts;
  std::vector<double> box;
  if (!ioStream.ReadIntArray("FrameFieldCounts", counts) || counts.size() != 3)
    return Refuse(kFn, "FrameFieldCounts holds three counts"), E_FAIL;
  const uint64_t cells = CellProduct(counts[0], counts[1], counts[2]);
  if (cells == 0) return Refuse(kFn, "cell counts >= 1 and their product <= kMaxCells"), E_FAIL;
  // Frames and densities take at least 10 doubles per cell: refuse counts the rest of
  // the record cannot hold before reading them.
  if (cells > ioStream.Remaining() / (10 * sizeof(double)))
    return Refuse(kFn, "cell count fits in the record"), E_FAIL;
  if (!ioStream.ReadDoubleArray("FrameFieldBox", box) || box.size() != 6)
    return Refuse(kFn, "FrameFieldBox holds two corners"), E_FAIL;
  // The record holds the low corner and then the high one, while the box is built from a low and
  // high pair per axis, hence the index order 0, 3, 1, 4, 2, 5.
  const ZelMathBox zbox(box[0], box[3], box[1], box[4], box[2], box[5]);
  if (!IsProperBox(zbox)) return Refuse(kFn, "the box is finite and not flat"), E_FAIL;
  std::vector<double> frames, densities;
  if (!ioStream.ReadDoubleArray("FrameFieldFrames", frames) || frames.size() != 9 * cells)
    return Refuse(kFn, "FrameFieldFrames holds 9 values per cell"), E_FAIL;
  if (!ioStream.ReadDoubleArray("FrameFieldDensities", densities) || densities.size() != cells)
    return Refuse(kFn, "FrameFieldDensities holds one value per cell"), E_FAIL;
  auto field = std::unique_ptr<LatticeFrameFields>(new (std::nothrow) LatticeFrameFields(zbox, counts[0], counts[1], counts[2]));
  if (!field || field->IsEmpty()) return E_OUTOFMEMORY;
  for (size_t c = 0; c < cells; ++c) {
    ZelMathMatrix3x3 f;
    // Same row by row layout as in Stream: row 1, column 0 of cell 2 is value 9 x 2 + 3 x 1 + 0 =
    // 21.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) f(r, k) = frames[9 * c + static_cast<size_t>(3 * r + k)];
    field->_frames[c] = f;
    field->_densities[c] = densities[c];
  }
  oField = field.release();
  return S_OK;
}

int GenerateInitialBarGraph(const ZelMathBox& iBox, int iNx, int iNy, int iNz, double iBarRadius,
                            LatticeNBModel& oLattice, int iConnectivity, double iNodeRadiusFactor) {
  calllog::Append("GenerateInitialBarGraph", {iNx, iNy, iNz, iConnectivity}, {iBarRadius, iNodeRadiusFactor});
  constexpr const char* kFn = "GenerateInitialBarGraph";
  if (iConnectivity != 0) return Refuse(kFn, "connectivity 0"), E_INVALIDARG;
  if (!(std::isfinite(iNodeRadiusFactor) && iNodeRadiusFactor >= 1)) return Refuse(kFn, "node radius factor >= 1"), E_INVALIDARG;
  if (!(std::isfinite(iBarRadius) && iBarRadius >= 0)) return Refuse(kFn, "bar radius >= 0 and finite"), E_INVALIDARG;
  if (CellProduct(iNx, iNy, iNz) == 0) return Refuse(kFn, "cell counts >= 1 and their product <= kMaxCells"), E_INVALIDARG;
  if (!IsProperBox(iBox)) return Refuse(kFn, "the box is finite and not flat"), E_INVALIDARG;
  const GridIndex grid{{iNx, iNy, iNz}};
  const ZelMathVector size = iBox.Size();
  // Cleared only after every check has passed, so a refused call leaves the caller's lattice as it
  // was.
  oLattice.Clear();
  for (int k = 0; k <= iNz; ++k)
    for (int j = 0; j <= iNy; ++j)
      for (int i = 0; i <= iNx; ++i)
        oLattice.AddNode(iBox.Low().x + size.x * i / iNx, iBox.Low().y + size.y * j / iNy,
                         iBox.Low().z + size.z * k / iNz, iNodeRadiusFactor * iBarRadius);
  // Each node adds only the beams towards its higher neighbours, so no edge is added twice. One
  // cell gives 4 beams per axis, 12 in all; 2 x 1 x 1 cells give 8 + 6 + 6 = 20.
  for (int k = 0; k <= iNz; ++k)
    for (int j = 0; j <= iNy; ++j)
      for (int i = 0; i <= iNx; ++i) {
        const auto here = static_cast<uint32_t>(grid.Node(i, j, k));
        if (i < iNx) oLattice.AddBeam(here, static_cast<uint32_t>(grid.Node(i + 1, j, k)), iBarRadius, iBarRadius);
        if (j < iNy) oLattice.AddBeam(here, static_cast<uint32_t>(grid.Node(i, j + 1, k)), iBarRadius, iBarRadius);
        if (k < iNz) oLattice.AddBeam(here, static_cast<uint32_t>(grid.Node(i, j, k + 1)), iBarRadius, iBarRadius);
      }
  return S_OK;
}

int LatticeFrameFieldsPreConditioner(LatticeFrameFields& ioField, int iNeighbourhood, double iSelfWeight,
                                     double iMaxDensity) {
  calllog::Append("LatticeFrameFieldsPreConditioner", {iNeighbourhood}, {iSelfWeight, iMaxDensity});
  constexpr const char* kFn = "LatticeFrameFieldsPreConditioner";
  if (iNeighbourhood != 0 && iNeighbourhood != 1) return Refuse(kFn, "neighbourhood 0 or 1"), E_INVALIDARG;
  if (!(iSelfWeight >= 0 && iSelfWeight <= 1)) return Refuse(kFn, "self weight in [0, 1]"), E_INVALIDARG;
  if (!(std::isfinite(iMaxDensity) && iMaxDensity > 0)) return Refuse(kFn, "max density > 0 and finite"), E_INVALIDARG;
  if (ioField.IsEmpty()) return Refuse(kFn, "a field with cells"), E_INVALIDARG;
  const size_t cells = ioField.CellCount();
  // The orthonormal frames go into a copy. A bad cell can then refuse the call with the field
  // untouched, and the smoothing below reads only unsmoothed neighbours, so its result does not
  // depend on the order of the cells.
  std::vector<ZelMathMatrix3x3> frames(cells);
  for (size_t c = 0; c < cells; ++c) {
    if (!NearestRotation(ioField.GetFrame(c), frames[c])) return Refuse(kFn, "every frame has full rank"), E_INVALIDARG;
    // Only NaN is refused here; an infinite density passes and is brought into range by the clamp
    // at the end.
    if (std::isnan(ioField.GetDensity(c))) return Refuse(kFn, "every density is a number"), E_INVALIDARG;
  }
  const int nx = ioField.GetNx(), ny = ioField.GetNy(), nz = ioField.GetNz();
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        ZelMathMatrix3x3 sum;
        int count = 0;
        for (int dk = -1; dk <= 1; ++dk)
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
              const int off = std::abs(di) + std::abs(dj) + std::abs(dk);
              // off counts the axes on which the neighbour differs: 1 across a face, 2 across an
              // edge, 3 across a corner. Neighbourhood 0 takes only the first kind.
              if (off == 0 || (iNeighbourhood == 0 && off != 1)) continue;
              const int a = i + di, b = j + dj, c = k + dk;
              // The grid does not wrap round, so border cells average over fewer neighbours: a
              // corner cell of a 2 x 2 x 2 field has 3 with neighbourhood 0 and 7 with 1.
              if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
              const ZelMathMatrix3x3& f = frames[ioField.CellIndex(a, b, c)];
              for (int r = 0; r < 3; ++r)
                for (int s = 0; s < 3; ++s) sum(r, s) += f(r, s);
              ++count;
            }
        const size_t here = ioField.CellIndex(i, j, k);
        ZelMathMatrix3x3 blend = frames[here];
        // A field of a single cell has no neighbours; it keeps its own frame and the division by
        // count is skipped. With self weight 0.55 and six neighbours, each neighbour weighs 0.45 /
        // 6 = 0.075. A weighted mean of rotations is generally not a rotation, so the blend is
        // projected again below.
        if (count > 0)
          for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) blend(r, s) = iSelfWeight * frames[here](r, s) + (1 - iSelfWeight) * sum(r, s) / count;
        ZelMathMatrix3x3 rotation;
        // Opposed neighbours can cancel out: the cell then keeps its own frame.
        ioField.SetFrame(here, NearestRotation(blend, rotation) ? rotation : frames[here]);
      }
  for (size_t c = 0; c < cells; ++c) ioField.SetDensity(c, std::clamp(ioField.GetDensity(c), 0.0, iMaxDensity));
  return S_OK;
}

int LatticeFrameFieldsRescaleDensityOverRange(LatticeFrameFields& ioField, double iLow, double iHigh) {
  calllog::Append("LatticeFrameFieldsRescaleDensityOverRange", {}, {iLow, iHigh});
  constexpr const char* kFn = "LatticeFrameFieldsRescaleDensityOverRange";
  if (!(std::isfinite(iLow) && std::isfinite(iHigh) && iLow <= iHigh)) return Refuse(kFn, "a finite range"), E_INVALIDARG;
  if (ioField.IsEmpty()) return Refuse(kFn, "a field with cells"), E_INVALIDARG;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  // A full pass finds the extremes and refuses non-finite values before the second pass overwrites
  // anything.
  for (size_t c = 0; c < ioField.CellCount(); ++c) {
    const double d = ioField.GetDensity(c);
    if (!std::isfinite(d)) return Refuse(kFn, "finite densities"), E_INVALIDARG;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  // Densities from 0.2 to 0.6 mapped onto [0, 1] turn 0.3 into 0.1 / 0.4 = 0.25. The hi > lo test
  // also keeps a constant field from dividing by zero.
  for (size_t c = 0; c < ioField.CellCount(); ++c)
    ioField.SetDensity(c, hi > lo ? iLow + (ioField.GetDensity(c) - lo) * (iHigh - iLow) / (hi - lo) : iHigh);
  return S_OK;
}

int FieldOrientedBarGraphOptimization(const LatticeFrameFields& iField, const LatticeNBModel& iInitial,
                                      int iNbGaussSeidel, int iNbJacobi, double iCutOff, double iHalfRadius,
                                      LatticeNBModel& oLattice) {
  calllog::Append("FieldOrientedBarGraphOptimization", {iNbGaussSeidel, iNbJacobi}, {iCutOff, iHalfRadius});
  constexpr const char* kFn = "FieldOrientedBarGraphOptimization";
  if (iNbGaussSeidel < 0 || iNbJacobi < 0) return Refuse(kFn, "sweep counts >= 0"), E_INVALIDARG;
  if (!(std::isfinite(iCutOff) && iCutOff >= 0)) return Refuse(kFn, "cut-off >= 0 and finite"), E_INVALIDARG;
  if (!(std::isfinite(iHalfRadius) && iHalfRadius >= 0)) return Refuse(kFn, "half radius >= 0 and finite"), E_INVALIDARG;
  if (iField.IsEmpty()) return Refuse(kFn, "a field with cells"), E_INVALIDARG;
  const GridIndex grid{{iField.GetNx(), iField.GetNy(), iField.GetNz()}};
  if (iInitial.NumNodes() != grid.NodeCount()) return Refuse(kFn, "the initial graph spans the field's cells"), E_INVALIDARG;
  const ZelMathVector size = iField.GetBox().Size();
  const double step[3] = {size.x / grid.n[0], size.y / grid.n[1], size.z / grid.n[2]};

  // Beams as (from, to, axis) with from the lower grid node, their density and direction.
  struct Beam {
    uint32_t from, to;
    int axis;
    double density;
    ZelMathVector direction;
  };
  std::vector<Beam> beams;
  for (auto [it, end] = iInitial.GetBeams(); it != end; ++it) {
    const auto& b = iInitial.GetBeam(*it);
    uint32_t from = b.first, to = b.second;
    // Between grid neighbours the lower id is also the lower corner, so after the swap the beam
    // points along its positive axis, whichever way it was stored.
    if (from > to) std::swap(from, to);
    int p[3], q[3];
    grid.Coords(from, p);
    grid.Coords(to, q);
    int axis = -1;
    // The axis is the one on which the ends differ by exactly one step while the other two
    // coordinates agree. Diagonals and longer beams leave it at -1 and are refused.
    for (int a = 0; a < 3; ++a)
      if (q[a] - p[a] == 1 && q[(a + 1) % 3] == p[(a + 1) % 3] && q[(a + 2) % 3] == p[(a + 2) % 3]) axis = a;
    if (axis < 0) return Refuse(kFn, "every beam joins neighbouring cell corners"), E_INVALIDARG;
    const int b1 = (axis + 1) % 3, b2 = (axis + 2) % 3;
    double density = 0;
    ZelMathVector direction;
    int count = 0;
    // A beam borders the cells just below and at its node coordinate on both cross axes: four
    // inside the box, two on a face, one on an edge of the box. In a 2 x 2 x 2 field, the x beam
    // from node (0, 1, 0) tries y cells 0 and 1 and z cells -1 and 0, and keeps two. At least one
    // is always in range, so count is not zero.
    for (int u = p[b1] - 1; u <= p[b1]; ++u)
      for (int v = p[b2] - 1; v <= p[b2]; ++v) {
        if (u < 0 || v < 0 || u >= grid.n[b1] || v >= grid.n[b2]) continue;
        int cell[3];
        cell[axis] = p[axis];
        cell[b1] = u;
        cell[b2] = v;
        const size_t c = iField.CellIndex(cell[0], cell[1], cell[2]);
        density += iField.GetDensity(c);
        const ZelMathMatrix3x3& f = iField.GetFrame(c);
        direction = direction + ZelMathVector(f(axis, 0), f(axis, 1), f(axis, 2));
        ++count;
      }
    density /= count;
    if (!std::isfinite(density)) return Refuse(kFn, "finite densities"), E_INVALIDARG;
    // A beam exactly at the cut-off stays.
    if (density < iCutOff) continue;
    // Averaging differing unit rows shortens them, so the sum is normalized before it gets the
    // cell size of the beam's axis as its length.
    beams.push_back({from, to, axis, density, direction.Normalized() * step[axis]});
  }

  // Kept nodes in id order, with their beams.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> nodeOf(grid.NodeCount(), kNone);
  // Marks the used nodes first; the loop below then replaces the marks with consecutive numbers.
  // If grid nodes 0, 2 and 5 are used, they become 0, 1 and 2, and initialOf leads back.
  for (const Beam& b : beams) nodeOf[b.from] = nodeOf[b.to] = 0;
  std::vector<uint32_t> initialOf;
  for (size_t i = 0; i < nodeOf.size(); ++i)
    if (nodeOf[i] != kNone) {
      nodeOf[i] = static_cast<uint32_t>(initialOf.size());
      initialOf.push_back(static_cast<uint32_t>(i));
    }
  const size_t n = initialOf.size();
  std::vector<ZelMathPoint> pos(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& node = iInitial.GetNodeFromId(initialOf[i]);
    pos[i] = {node.x, node.y, node.z};
  }
  // Per node: (neighbour, offset) so that the node's target along that beam is
  // neighbour + offset.
  std::vector<std::vector<std::pair<uint32_t, ZelMathVector>>> links(n);
  for (const Beam& b : beams) {
    const uint32_t u = nodeOf[b.from], v = nodeOf[b.to];
    // The direction runs from the lower end to the upper one, so the lower end wants to be at the
    // upper end minus it, and the upper end at the lower end plus it.
    links[u].push_back({v, -b.direction});
    links[v].push_back({u, b.direction});
  }
  ZelMathVector centroid;
  for (const ZelMathPoint& p : pos) centroid = centroid + p.AsVector();
  if (n > 0) centroid = centroid / static_cast<double>(n);
  // The targets depend only on differences between nodes, so the whole graph could drift without
  // changing its shape. Each sweep is followed by a shift that puts the centroid back where it
  // started.
  auto recentre = [&](std::vector<ZelMathPoint>& ioPos) {
    ZelMathVector c;
    for (const ZelMathPoint& p : ioPos) c = c + p.AsVector();
    const ZelMathVector shift = centroid - c / static_cast<double>(ioPos.size());
    for (ZelMathPoint& p : ioPos) p = p + shift;
  };
  // Every kept node has at least one beam, so the division is by one or more.
  auto target = [&](const std::vector<ZelMathPoint>& iFrom, size_t i) {
    ZelMathVector sum;
    for (const auto& [j, offset] : links[i]) sum = sum + iFrom[j].AsVector() + offset;
    return ZelMathPoint() + sum / static_cast<double>(links[i].size());
  };
  if (n > 0) {
    std::vector<ZelMathPoint> next(n);
    // Jacobi: all targets come from the positions of the previous sweep, so next must stay
    // separate from pos until the swap.
    for (int s = 0; s < iNbJacobi; ++s) {
      for (size_t i = 0; i < n; ++i) next[i] = target(pos, i);
      pos.swap(next);
      recentre(pos);
    }
    for (int s = 0; s < iNbGaussSeidel; ++s) {
      // Gauss-Seidel: writing in place lets later nodes use positions already moved in this sweep,
      // so node order matters. For one beam of offset 2 with ends at 0 and 1, the first goes to 1
      // - 2 = -1 and the second to -1 + 2 = 1; recentring gives -0.5 and 1.5.
      for (size_t i = 0; i < n; ++i) pos[i] = target(pos, i);
      recentre(pos);
    }
  }

  // Nothing is read from iInitial after this point, and no check can fail any more. When the
  // cut-off dropped every beam, the result is an empty lattice and still S_OK.
  oLattice.Clear();
  std::vector<double> nodeRadius(n, 0.0);
  for (const Beam& b : beams) {
    // The half radius is the radius at density 0, and density 1 doubles it: 0.5 gives 0.5 and 1.0.
    // Taking the largest at a node keeps it at least as thick as the beams that end there.
    const double r = iHalfRadius * (1 + b.density);
    nodeRadius[nodeOf[b.from]] = std::max(nodeRadius[nodeOf[b.from]], r);
    nodeRadius[nodeOf[b.to]] = std::max(nodeRadius[nodeOf[b.to]], r);
  }
  // Nodes are added in the order of their new numbers, which the beams below use as ids.
  for (size_t i = 0; i < n; ++i) oLattice.AddNode(pos[i].x, pos[i].y, pos[i].z, nodeRadius[i]);
  for (const Beam& b : beams) {
    const double r = iHalfRadius * (1 + b.density);
    oLattice.AddBeam(nodeOf[b.from], nodeOf[b.to], r, r);
  }
  return S_OK;
}

}  // namespace lattice::poly
