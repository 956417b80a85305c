// Lattice body creation: capsule field rendered on a dense grid, meshed, imported.
#include "LatticePolyBodyCreation.h"
#include "ZelPolyOrientation.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <utility>
#include <vector>

#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "PolyBodyHelpersGrid.h"
#include "SFDistanceSources.h"
#include "ScalarGridFloatVec.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"
#include "ZelTopData.h"
#include "LatticeBodyImport.h"
#include "ZelPQxBooleanBodies.h"

namespace lattice::qx::pb {
namespace {

// Positive, so a test for a negative HRESULT would miss it; Create compares with S_OK instead and
// hands this code on unchanged.
constexpr int kNothingToBuild = 1;
// Grid cells per smallest beam radius.
constexpr double kCellsPerRadius = 10.0;

// ra belongs to end a and rb to end b. The box depends on the band given to CollectBeams: with a
// band of 0 it bounds the capsule itself, with the band of BuildLatticeMeshIn it also covers the
// grid nodes the beam must write.
struct Beam {
  double a[3], b[3];
  double ra, rb;
  double lo[3], hi[3];  // box of the capsule grown by the band
};

enum class Blend { Min, Polynomial, Exponential };

struct BlendRule {
  Blend kind = Blend::Min;
  double k = 0.0;  // blending length
};

// Maps the public modes onto two blends. The negated test also sends a NaN amplitude to Min, so
// Polynomial and Exponential rules have k > 0 and the later divisions by k are defined. With an
// amplitude of 2, METABALL gives k = 2 and either GAUSSIAN mode gives k = 1.
BlendRule RuleOf(ZelVRepType::SmoothingMode iMode, double iAmplitude) {
  if (!(iAmplitude > 0.0)) return {};
  switch (iMode) {
    case ZelVRepType::SOFT_UNION: return {Blend::Polynomial, iAmplitude};
    case ZelVRepType::METABALL: return {Blend::Exponential, iAmplitude};
    case ZelVRepType::GAUSSIAN:
    case ZelVRepType::GAUSSIAN_ISO_VOLUME: return {Blend::Exponential, 0.5 * iAmplitude};
    default: return {};
  }
}

// Takes an int so that a value cast from outside the enum can be tested. It relies on the modes
// being numbered without gaps from NONE to GAUSSIAN_ISO_VOLUME.
bool KnownMode(int iMode) { return iMode >= ZelVRepType::NONE && iMode <= ZelVRepType::GAUSSIAN_ISO_VOLUME; }

// Distance to the segment minus the radius at the closest point of the segment.
inline double BeamValue(const Beam& c, double x, double y, double z) {
  const double ab[3] = {c.b[0] - c.a[0], c.b[1] - c.a[1], c.b[2] - c.a[2]};
  const double ap[3] = {x - c.a[0], y - c.a[1], z - c.a[2]};
  const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  // Two end nodes at the same place give len2 = 0; t then stays 0 and the beam is a sphere of
  // radius ra, instead of a division by zero.
  double t = len2 > 0.0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0.0;
  // The clamp gives the beam its round ends: past an end node the distance is measured to that
  // node.
  t = std::clamp(t, 0.0, 1.0);
  const double d[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
  // The radius runs linearly from ra to rb. For a = (0,0,0), b = (10,0,0), ra = 1, rb = 2 and the
  // point (5,3,0), t is 0.5, the distance to the axis 3 and the radius 1.5, so the value is 1.5;
  // inside the beam it is negative.
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - (c.ra + t * (c.rb - c.ra));
}

// The beams of the model with their grown boxes; E_INVALIDARG for a bad radius.
HRESULT CollectBeams(const LatticeNBModel& iModel, double iBand, std::vector<Beam>& oBeams, double& oMinRadius,
                     double& oMaxRadius) {
  oBeams.clear();
  // With no beams this start value is what the caller gets back, so callers must look at oBeams or
  // NumBeams before using the radius.
  oMinRadius = std::numeric_limits<double>::max();
  oMaxRadius = 0.0;
  auto [it, end] = iModel.GetBeams();
  for (; it != end; ++it) {
    const LatticeNBModel::BeamType& beam = iModel.GetBeam(*it);
    const LatticeNBModel::NodeType& n1 = iModel.GetNodeFromId(beam.first);
    const LatticeNBModel::NodeType& n2 = iModel.GetNodeFromId(beam.second);
    Beam c{{n1.x, n1.y, n1.z}, {n2.x, n2.y, n2.z}, beam.firstRadius, beam.secondRadius, {}, {}};
    const double coords[6] = {n1.x, n1.y, n1.z, n2.x, n2.y, n2.z};
    // One infinite or NaN coordinate would spoil the common box, and with it the grid size, so the
    // whole model is refused.
    for (double v : coords)
      if (!std::isfinite(v)) return E_INVALIDARG;
    // One end may have radius 0, which makes a cone with a point; both ends at 0 are refused. NaN
    // passes the < and <= tests, hence the separate isfinite calls.
    if (!std::isfinite(c.ra) || !std::isfinite(c.rb) || c.ra < 0.0 || c.rb < 0.0 || std::max(c.ra, c.rb) <= 0.0)
      return E_INVALIDARG;
    // The larger end stands for the beam. A beam with radii 0 and 1 counts as 1 in oMinRadius, so
    // a pointed end does not drive the voxel step to 0, and the box grown by r on both sides holds
    // the whole capsule.
    const double r = std::max(c.ra, c.rb);
    oMinRadius = std::min(oMinRadius, r);
    oMaxRadius = std::max(oMaxRadius, r);
    for (int k = 0; k < 3; ++k) {
      c.lo[k] = std::min(c.a[k], c.b[k]) - r - iBand;
      c.hi[k] = std::max(c.a[k], c.b[k]) + r + iBand;
    }
    oBeams.push_back(c);
  }
  return S_OK;
}

// Signed distance of the region the volumes fill together (outward whatever the
// orientation of their faces): their faces but those two of them share. Null when these
// do not close.
std::shared_ptr<SF::SFMeshDistanceSource> RegionDistance(const std::vector<const ZelVolume*>& iVolumes) {
  // Counts how many of the volumes use a face. Neighbours share the very same face cell, so the
  // pointer is enough as a key.
  std::map<const ZelFace*, int> uses;
  ZelMathBox box;
  for (const ZelVolume* volume : iVolumes) {
    ZelListPtrZelFace faces;
    volume->GetFaces(faces);
    for (ZelFace* face : faces)
      if (face) ++uses[face];
    box.Add(volume->GetBoundingBox());
  }
  std::vector<ZelMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  for (const auto& [face, count] : uses) {
    // A face used twice lies inside the region and is left out; what remains is the outer skin.
    // Two boxes sharing one face have 11 distinct faces, of which 10 are kept.
    if (count > 1) continue;
    const int base = static_cast<int>(points.size());
    const auto& facePoints = face->GetPoints();
    points.insert(points.end(), facePoints.begin(), facePoints.end());
    for (const auto& t : face->GetTriangles()) {
      // Triangle indices are local to their face, so they are checked against the points of that
      // face before base shifts them into the common list.
      if (t[0] < 0 || t[1] < 0 || t[2] < 0 || static_cast<size_t>(std::max({t[0], t[1], t[2]})) >= facePoints.size())
        return nullptr;
      triangles.push_back({base + t[0], base + t[1], base + t[2]});
    }
  }
  // Faces bring their own copies of the points along common edges, and only welding joins them
  // into a closed skin; it must therefore come before the orientation test. The tolerance follows
  // the size: a diagonal of 500 gives 5e-7, and anything up to 1 gives 1e-9.
  const double weld = 1.0e-9 * std::max(1.0, box.Diagonal());
  SF::SFWeldPoints(points, triangles, weld);
  if (triangles.empty() || !ZelOrientClosedSoupOutward(points, triangles)) return nullptr;
  auto source = std::make_shared<SF::SFMeshDistanceSource>(std::move(points), std::move(triangles),
                                                           std::vector<std::vector<ZelMathPoint>>{}, weld);
  // The trim uses the sign to tell inside from outside, so an unsigned distance is as useless to
  // it as an open skin.
  return source->IsSigned() ? source : nullptr;
}

// The volumes of iBody that share a face with iVolume.
std::vector<const ZelVolume*> NeighboursOf(const ZelBody& iBody, const ZelVolume& iVolume) {
  ZelListPtrZelFace own;
  iVolume.GetFaces(own);
  const std::set<const ZelFace*> faces(own.begin(), own.end());
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  std::vector<const ZelVolume*> out;
  for (ZelVolume* v : volumes) {
    // The volume shares all its faces with itself and would otherwise be listed as its own
    // neighbour.
    if (!v || v == &iVolume) continue;
    ZelListPtrZelFace theirs;
    v->GetFaces(theirs);
    if (std::any_of(theirs.begin(), theirs.end(), [&](ZelFace* f) { return faces.count(f) > 0; })) out.push_back(v);
  }
  return out;
}

// False means stop. Without a bar the answer is true, so callers need no null test of their own.
bool Report(ZelNoxProgressBar* iBar, double iValue) { return !iBar || iBar->SetProgress(iValue, 100.0); }

}  // namespace

// Works on the boxes without a band, so the cap on cells covers the lattice alone;
// BuildLatticeMeshIn adds its band afterwards and checks the final cell count itself.
double GetLatticeVoxelSize(const LatticeNBModel& iModel, int iMaxCellsPerAxis) {
  std::vector<Beam> beams;
  double rMin = 0.0, rMax = 0.0;
  // 0 stands for both an empty and an invalid model; BuildLatticeMeshIn tells them apart by
  // testing NumBeams first.
  if (CollectBeams(iModel, 0.0, beams, rMin, rMax) != S_OK || beams.empty()) return 0.0;
  double extent = 0.0;
  for (int k = 0; k < 3; ++k) {
    double lo = beams[0].lo[k], hi = beams[0].hi[k];
    for (const Beam& b : beams) {
      lo = std::min(lo, b.lo[k]);
      hi = std::max(hi, b.hi[k]);
    }
    extent = std::max(extent, hi - lo);
  }
  const double step = rMin / kCellsPerRadius;
  // The coarser step wins. With rMin = 0.5 and an extent of 100, the radius asks for 0.05 but 400
  // cells per axis allow only 0.25, so 0.25 is returned. A cap of 0 or less leaves the radius
  // alone to decide.
  return iMaxCellsPerAxis > 0 ? std::max(step, extent / iMaxCellsPerAxis) : step;
}

// Collects and checks the beams again on each call and visits all of them, so the cost of one
// point grows with the model. The formulas match those of renderSlice; a change to a blend has to
// be made in both places.
double EvaluateLatticeField(const LatticeNBModel& iModel, ZelVRepType::SmoothingMode iMode, float iAmplitude,
                            double iX, double iY, double iZ) {
  std::vector<Beam> beams;
  double rMin = 0.0, rMax = 0.0;
  if (CollectBeams(iModel, 0.0, beams, rMin, rMax) != S_OK || beams.empty()) return SF::kSFFarDistance;
  const BlendRule rule = RuleOf(iMode, iAmplitude);
  double value = SF::kSFFarDistance, m = SF::kSFFarDistance, s = 0.0;
  for (const Beam& b : beams) {
    const double d = BeamValue(b, iX, iY, iZ);
    if (rule.kind == Blend::Min) {
      value = std::min(value, d);
    } else if (rule.kind == Blend::Polynomial) {
      // h is 1 where both values are equal and falls to 0 once they differ by k or more, where the
      // result is the plain minimum. For k = 1 and value = d = 0 the result is -0.25, which is the
      // material added at a joint. With three or more beams the result depends on their order, and
      // both evaluators use the order of CollectBeams.
      const double h = std::max(rule.k - std::abs(value - d), 0.0) / rule.k;
      value = std::min(value, d) - h * h * rule.k * 0.25;
    } else if (d < m) {
      // Computes -k * log(sum of exp(-d / k)) relative to the smallest distance m so far. A new
      // minimum rescales the old sum and adds its own term, which is exactly 1, so the sum does
      // not vanish for large distances. With k = 1 and two beams at d = 1, s becomes 1 and then 2,
      // and the field is 1 - log 2, about 0.31.
      s = s * std::exp((d - m) / rule.k) + 1.0;
      m = d;
    } else {
      s += std::exp(-(d - m) / rule.k);
    }
  }
  return rule.kind == Blend::Exponential ? m - rule.k * std::log(s) : value;
}

int BuildLatticeMesh(const LatticeNBModel& iModel, const ZelVolume* iTrimVolume,
                     ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude,
                     double iDecimationTolerance, uint32_t iNbConnectedComponents, uint32_t iNbThreads,
                     ZelNoxProgressBar* iProgressBar, ZelPolyBody*& oPolyBody) {
  std::vector<const ZelVolume*> region;
  if (iTrimVolume) region.push_back(iTrimVolume);
  return BuildLatticeMeshIn(iModel, region, iSmoothingMode, iSmoothingAmplitude, iDecimationTolerance,
                            iNbConnectedComponents, iNbThreads, iProgressBar, oPolyBody);
}

int BuildLatticeMeshIn(const LatticeNBModel& iModel, const std::vector<const ZelVolume*>& iTrimRegion,
                       ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude,
                       double iDecimationTolerance, uint32_t iNbConnectedComponents, uint32_t iNbThreads,
                       ZelNoxProgressBar* iProgressBar, ZelPolyBody*& oPolyBody) {
  // Set before the first check, so the early returns leave the caller with null.
  oPolyBody = nullptr;
  const double amplitude = iSmoothingAmplitude;
  // NaN compares false with everything and would slip past the < 0 tests, hence the isfinite
  // calls.
  if (!KnownMode(iSmoothingMode) || !std::isfinite(amplitude) || amplitude < 0.0 ||
      !std::isfinite(iDecimationTolerance) || iDecimationTolerance < 0.0) {
    ZEL_DIAG_ERROR("invalid smoothing mode, amplitude or decimation tolerance");
    return E_INVALIDARG;
  }
  // An empty model is not an error and must be caught here, because GetLatticeVoxelSize would
  // return the same 0 as for a bad radius.
  if (iModel.NumBeams() == 0) return kNothingToBuild;
  const BlendRule rule = RuleOf(iSmoothingMode, amplitude);
  const double step = GetLatticeVoxelSize(iModel);
  if (!(step > 0.0)) {
    ZEL_DIAG_ERROR("invalid beam radius or node position");
    return E_INVALIDARG;
  }
  // Reach of a beam on the grid: where the blend still changes the field, and a few
  // cells beyond the surface so that the mesher interpolates true distances.
  const double blendReach = rule.kind == Blend::Exponential ? 8.0 * rule.k : rule.k;
  // Outside its box a beam is farther than the band from the point. The polynomial blend has no
  // effect there against a beam at the surface; for the exponential one a term at 8k weighs
  // exp(-8), about 0.0003, against a beam at distance 0. With Min, k is 0 and the band is three
  // steps.
  const double band = 3.0 * step + blendReach;
  std::vector<Beam> beams;
  double rMin = 0.0, rMax = 0.0;
  if (CollectBeams(iModel, band, beams, rMin, rMax) != S_OK) return E_INVALIDARG;

  ZelMathBox box;
  // The boxes already contain the band, so the untrimmed surface stays at least three steps away
  // from the border of the grid.
  for (const Beam& b : beams) box.Add(ZelMathBox(b.lo[0], b.hi[0], b.lo[1], b.hi[1], b.lo[2], b.hi[2]));
  std::shared_ptr<SF::SFMeshDistanceSource> trim;
  if (!iTrimRegion.empty()) {
    trim = RegionDistance(iTrimRegion);
    if (!trim) {
      ZEL_DIAG_ERROR("the volume to trim to is not closed");
      return E_INVALIDARG;
    }
    ZelMathBox volumeBox;
    for (const ZelVolume* v : iTrimRegion) volumeBox.Add(v->GetBoundingBox());
    // Two steps beyond the trim region put the grid border outside it, which leaves room for the
    // cut faces to be meshed closed.
    volumeBox.Inflate(2.0 * step);
    const ZelMathPoint lo(std::max(box.Low().x, volumeBox.Low().x), std::max(box.Low().y, volumeBox.Low().y),
                          std::max(box.Low().z, volumeBox.Low().z));
    const ZelMathPoint hi(std::min(box.High().x, volumeBox.High().x), std::min(box.High().y, volumeBox.High().y),
                          std::min(box.High().z, volumeBox.High().z));
    // The overlap of both boxes keeps the grid small when a large lattice is cut to a small
    // volume. Disjoint boxes put lo above hi on some axis, and a lattice that misses the volume is
    // nothing to build, not an error.
    box = ZelMathBox(lo, hi);
    if (box.IsEmpty()) return kNothingToBuild;
  }
  const ZelMathVector size = box.Size();
  const double largest = std::max({size.x, size.y, size.z});
  // Counted in double so that the product cannot overflow an integer, and tested in negated form
  // so that NaN is refused too. The limit is 2^28 nodes, 1 GiB of floats. A cubic lattice of 400
  // steps without blending needs 408 per axis, about 68 million; a large amplitude widens the band
  // and can exceed the limit.
  const double cells = std::ceil(size.x / step + 2) * std::ceil(size.y / step + 2) * std::ceil(size.z / step + 2);
  if (!(cells < static_cast<double>(uint64_t(1) << 28))) {
    ZEL_DIAG_ERROR("the lattice grid is too large");
    return E_INVALIDARG;
  }
  SF::ScalarGridFloatVec grid;
  if (SF::PolyBodyHelpers::GridFromBox(box, step, 0.5 * largest, grid) != S_OK ||
      SF::PolyBodyHelpers::ResizeGridScalarField(grid) != S_OK) {
    ZEL_DIAG_ERROR("the lattice grid cannot be made");
    return E_INVALIDARG;
  }
  if (!Report(iProgressBar, 10.0)) return E_ABORT;

  const int nx = grid.GetNx(), ny = grid.GetNy(), nz = grid.GetNz();
  const ZelMathPoint origin = grid.GetOrigin();
  // The step and origin are read back from the grid, so the rendered positions agree with the
  // nodes the grid really has.
  const double h = grid.GetStep();
  std::vector<float>& values = grid.Values();
  // Renders one z slice completely. It writes only to the values of slice k and keeps its sums
  // local, so slices can run in parallel without locks; beams, rule and grid layout must not
  // change meanwhile, and trim is evaluated by several threads at once.
  auto renderSlice = [&](int k) {
    const double z = origin.z + h * k;
    // x runs fastest, then y, then z. With nx = 10 and ny = 20, node (3,2,1) is at 200 + 20 + 3 =
    // 223.
    const size_t sliceBase = static_cast<size_t>(k) * static_cast<size_t>(nx) * static_cast<size_t>(ny);
    std::vector<double> m, s;
    // The exponential sum needs two numbers per node, kept here in double until all beams are in.
    // The other two rules build up their result directly in the grid values.
    if (rule.kind == Blend::Exponential) {
      m.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), SF::kSFFarDistance);
      s.assign(m.size(), 0.0);
    }
    for (const Beam& b : beams) {
      if (z < b.lo[2] || z > b.hi[2]) continue;
      // Rounding outward includes the nodes just beyond the box: with origin 0, h = 0.5 and a box
      // from 1.2 to 2.1, i runs from 2 to 5. A trimmed grid can be smaller than the beam's box,
      // hence the clamps; a beam wholly beside the grid gets i0 > i1 and the loop does not run.
      const int i0 = std::max(0, static_cast<int>(std::floor((b.lo[0] - origin.x) / h)));
      const int i1 = std::min(nx - 1, static_cast<int>(std::ceil((b.hi[0] - origin.x) / h)));
      const int j0 = std::max(0, static_cast<int>(std::floor((b.lo[1] - origin.y) / h)));
      const int j1 = std::min(ny - 1, static_cast<int>(std::ceil((b.hi[1] - origin.y) / h)));
      for (int j = j0; j <= j1; ++j) {
        const double y = origin.y + h * j;
        for (int i = i0; i <= i1; ++i) {
          const double d = BeamValue(b, origin.x + h * i, y, z);
          const size_t at = static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i);
          float& v = values[sliceBase + at];
          if (rule.kind == Blend::Min) {
            v = std::min(v, static_cast<float>(d));
          } else if (rule.kind == Blend::Polynomial) {
            // Same blend as in EvaluateLatticeField, with the running value stored as float
            // between beams. The old value is taken first because both the weight and the minimum
            // need it.
            const double cur = v;
            const double w = std::max(rule.k - std::abs(cur - d), 0.0) / rule.k;
            v = static_cast<float>(std::min(cur, d) - w * w * rule.k * 0.25);
          } else if (d < m[at]) {
            s[at] = s[at] * std::exp((d - m[at]) / rule.k) + 1.0;
            m[at] = d;
          } else {
            s[at] += std::exp(-(d - m[at]) / rule.k);
          }
        }
      }
    }
    // Nodes that no beam reached have s = 0, whose logarithm is minus infinity; they keep the
    // value the grid already holds.
    if (rule.kind == Blend::Exponential)
      for (size_t at = 0; at < m.size(); ++at)
        if (s[at] > 0.0) values[sliceBase + at] = static_cast<float>(m[at] - rule.k * std::log(s[at]));
    // Trimming comes after all beams are blended: the maximum of two fields is their intersection,
    // and a beam added later would take the minimum again and bring back material outside the
    // volume.
    if (trim) {
      // The intersection needs the volume's distance only where the lattice is near:
      // elsewhere both fields are distances and the lattice value keeps the sign.
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          float& v = values[sliceBase + static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i)];
          if (v < 3.0 * h) v = std::max(v, static_cast<float>(trim->Evaluate(grid.GetPoint(i, j, k))));
        }
    }
  };
  // 0 threads becomes 1, and the upper limit applies before the conversion to int, so a huge count
  // cannot turn negative.
  tbb::task_arena arena(static_cast<int>(std::clamp<uint32_t>(iNbThreads, 1u, 1024u)));
  // Running the loop inside the arena is what limits it to the requested number of threads.
  arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, nz), [&](const tbb::blocked_range<int>& r) {
      for (int k = r.begin(); k != r.end(); ++k) renderSlice(k);
    });
  });
  if (!Report(iProgressBar, 50.0)) return E_ABORT;

  nox::SharedPtr<ZelPolyMeshImpl> mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  const ZelTolerance tolerance;
  // Decimation is part of meshing, so the connected components below are those of the decimated
  // mesh.
  HRESULT hr = SF::PolyBodyHelpersGrid::MeshFromFromScalarGrid(nullptr, tolerance, 0.0, grid, *mesh,
                                                               iDecimationTolerance);
  // Whatever code the mesher gives, the caller sees E_FAIL; the original goes to the diagnostics
  // only.
  if (hr != S_OK) {
    ZEL_DIAG_FAILED(hr);
    return E_FAIL;
  }
  // The boxes may overlap although the trim removes all of the lattice, which shows only here.
  if (mesh->GetTriangleCount() == 0) return kNothingToBuild;
  if (!Report(iProgressBar, 80.0)) return E_ABORT;

  nox::SharedPtr<ZelPolyBody> raw = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New(false));
  if (!raw || !raw->MakeFace(mesh.get())) return E_FAIL;
  // raw owns the body until Detach hands its reference to the caller; on the other returns it is
  // released with raw.
  if (iNbConnectedComponents == 0) {
    oPolyBody = raw.Detach();
    return S_OK;
  }
  nox::SharedPtr<ZelPolyBody> kept;
  // Limited to 2^30 before the conversion: a caller passing 4294967295 to mean "all" would
  // otherwise end up with -1.
  const int count = static_cast<int>(std::min<uint32_t>(iNbConnectedComponents, 1u << 30));
  hr = SF::PolyBodyHelpers::ExtractLargestConnectedComponent(raw.get(), kept, count);
  if (hr != S_OK) {
    ZEL_DIAG_FAILED(hr);
    return E_FAIL;
  }
  if (!kept) return kNothingToBuild;
  oPolyBody = kept.Detach();
  return S_OK;
}

namespace {

// A new body of the factory holding every domain of iInputBody but iReplaced (the very
// cells, so shared faces and persistent tags stay) and the volumes of iLattice; the
// lattice volumes are reported made from iReplaced. iLattice leaves the factory.
ZelBody* KeepNeighbours(ZelGeoFactory& iFactory, ZelBody& iInputBody, const ZelVolume* iReplaced, ZelBody* iLattice,
                        ZelNoxJournalList* ioJournal) {
  ZelBody* result = iFactory.CreateBody();
  try {
    // Walks the domains, not just the volumes, so other kinds of cells in the body are carried
    // over as well. With iReplaced null nothing is skipped and the lattice is added beside
    // everything.
    for (int d = 0; d < iInputBody.GetNumberOfDomains(); ++d) {
      ZelCell* domain = iInputBody.GetDomain(d);
      if (domain && domain != iReplaced) result->AddDomain(domain);
    }
    ZelListPtrZelVolume made;
    iLattice->GetVolumes(made);
    for (ZelVolume* v : made) {
      result->AddDomain(v);
      // Without a replaced volume there is no input to report the lattice volumes from; the new
      // body is still reported below.
      if (ioJournal && iReplaced) {
        ZelListPtrZelINoxObject inputs;
        inputs.Append(const_cast<ZelVolume*>(iReplaced));
        ioJournal->ReportCreation(inputs, v, nullptr);
      }
    }
    if (ioJournal) ioJournal->Report(ZelNoxJournalList::Event::Created, result);
  } catch (...) {
    // Only the unfinished result is removed; iLattice stays in the factory because Create removes
    // it when it catches the exception.
    iFactory.Remove(result, 1);
    throw;
  }
  // Done last, once the result holds the lattice volumes and nothing can throw any more in this
  // function.
  iFactory.Remove(iLattice, 1);
  return result;
}

// A new body of the factory with the volumes of iLattice in place of iReplaced, united
// with the other volumes of iInputBody: those lose what the lattice overlaps and share
// the faces where they meet it; every volume is rebuilt, each a new cell that the journal
// gives as the image of the one it replaces. Null, with nothing made, when the lattice meets none of them (the
// caller keeps the very cells then). iLattice leaves the factory when a body is made.
ZelBody* UniteWithNeighbours(ZelGeoFactory& iFactory, ZelBody& iInputBody, const ZelVolume* iReplaced,
                             ZelBody* iLattice, ZelNoxJournalList* ioJournal, HRESULT& oStatus) {
  using namespace ZelBooleanBodies;
  // A null result has two meanings that only the status separates: S_OK when there is nothing to
  // unite, E_FAIL when the union failed.
  oStatus = S_OK;
  nox::SharedPtr<ZelBody> others(iFactory.CreateBody());
  // The holder leaves the factory at once and lives on through the smart pointer, so no return
  // path has to clean it up.
  iFactory.Remove(others.get(), 1);  // a holder of the other volumes only
  for (int d = 0; d < iInputBody.GetNumberOfDomains(); ++d) {
    ZelCell* domain = iInputBody.GetDomain(d);
    if (domain && domain != iReplaced && domain->IsATypeOf(ZelVolumeType)) others->AddDomain(domain);
  }
  if (others->GetNumberOfDomains() == 0) return nullptr;
  // Both CollectVolumes calls fill the same table, since BuildBody later reads the hosts and the
  // lattice against one set of faces.
  FaceTable faces;
  std::vector<VolumeMesh> hosts, inserted;
  std::string error;
  if (CollectVolumes(*others, faces, hosts, error) != S_OK || CollectVolumes(*iLattice, faces, inserted, error) != S_OK) {
    ZEL_DIAG_ERROR(error);
    oStatus = E_FAIL;
    return nullptr;
  }
  // One pair whose boxes meet is enough to go on. If none does, the costly union is skipped and
  // the neighbours can keep their cells.
  bool meets = false;
  for (const VolumeMesh& h : hosts)
    for (const VolumeMesh& l : inserted) meets = meets || BoxesMeet(h.mesh, l.mesh);
  if (!meets) return nullptr;
  // Makes the replaced volume the origin of the lattice volumes in the reports; it has to be set
  // before Joined moves them into the common list.
  for (VolumeMesh& l : inserted) l.source = const_cast<ZelVolume*>(iReplaced);
  if (!Insert(hosts, inserted, error)) {
    ZEL_DIAG_ERROR(error);
    oStatus = E_FAIL;
    return nullptr;
  }
  // hosts and inserted are moved from here and must not be read afterwards.
  const std::vector<VolumeMesh> volumes = Joined(std::move(hosts), std::move(inserted));
  const std::vector<ZelINoxObject*> deletable = FacesAndVolumesOf({&iInputBody, iLattice});
  Reports reports;
  ZelBody* body = BuildBody(iFactory, volumes, faces, deletable, reports);
  if (!body) {
    ZEL_DIAG_ERROR("the united volumes gave no triangle");
    oStatus = E_FAIL;
    return nullptr;
  }
  try {
    reports.WriteTo(ioJournal);
    if (ioJournal) ioJournal->Report(ZelNoxJournalList::Event::Created, body);
  } catch (...) {
    // As in KeepNeighbours, the new body goes and the lattice is left to Create.
    iFactory.Remove(body, 1);
    throw;
  }
  iFactory.Remove(iLattice, 1);
  return body;
}

// The lattice mesh (trimmed to iTrimVolume when set) imported in place of iReplaced
// among the other volumes of iInputBody.
int Create(const char* iWhat, const LatticeNBModel& iModel, ZelBody& iInputBody, const ZelVolume* iReplaced,
           const std::vector<const ZelVolume*>& iTrimRegion, bool iUnite, ZelVRepType::SmoothingMode iSmoothingMode,
           float iSmoothingAmplitude, double iDecimationTolerance, ZelGeoFactory* iFactory, ZelBody*& oResult,
           ZelTopData* iTopData, uint32_t iNbConnectedComponents, uint32_t iNbThreads,
           ZelNoxProgressBar* iProgressBar) {
  oResult = nullptr;
  if (!iFactory) {
    ZelDiag::NullPtr(iWhat, ZEL_FILE_STEM, __LINE__, "iFactory");
    return E_INVALIDARG;
  }
  std::unique_ptr<ZelNoxProgressBar> bar;
  // The child bar exists only if the caller gave one; otherwise bar.get() is null, which Report
  // accepts.
  if (iProgressBar) bar = std::make_unique<ZelNoxProgressBar>(iProgressBar, 0.0, 100.0);
  ZelPolyBody* polyBody = nullptr;
  int status = BuildLatticeMeshIn(iModel, iTrimRegion, iSmoothingMode, iSmoothingAmplitude, iDecimationTolerance,
                                  iNbConnectedComponents, iNbThreads, bar.get(), polyBody);
  // Takes ownership before the status is tested; after a failure the pointer is null.
  nox::SharedPtr<ZelPolyBody> held = nox::SharedPtr<ZelPolyBody>::Adopt(polyBody);
  if (status != S_OK) return status;
  // A copy, so the caller's top data object is not the one passed to the import; the journal used
  // below comes from this copy.
  ZelTopData topData = iTopData ? *iTopData : ZelTopData();
  ZelBody* lattice = nullptr;
  // From here on the lattice is in the factory, so an exit must either remove it or have passed it
  // to a function that did.
  status = ImportClosedPolyBody(iFactory, topData, held.get(), lattice);
  if (status != S_OK) return status;
  if (!Report(bar.get(), 100.0)) {
    iFactory->Remove(lattice, 1);
    return E_ABORT;
  }
  try {
    if (iUnite) {
      HRESULT hr = S_OK;
      // If the lattice meets no neighbour, oResult stays null with hr at S_OK and control falls
      // through to KeepNeighbours.
      oResult = UniteWithNeighbours(*iFactory, iInputBody, iReplaced, lattice, topData.GetJournal(), hr);
      if (ZelFailed(hr)) {
        // A union the booleans refuse (a decimated mesh that touches itself): the lattice
        // flush with the volume instead, beside the very cells of its neighbours.
        iFactory->Remove(lattice, 1);
        ZelDiag::Warning(iWhat, ZEL_FILE_STEM, __LINE__, "the lattice is not united with its neighbours: trimmed flush");
        // The trim region shrinks from the volume with its neighbours to the volume alone, so the
        // field has to be rendered and meshed again. With iUnite false the second pass cannot come
        // back here, and the recursion ends after one level.
        return Create(iWhat, iModel, iInputBody, iReplaced, {iReplaced}, false, iSmoothingMode, iSmoothingAmplitude,
                      iDecimationTolerance, iFactory, oResult, iTopData, iNbConnectedComponents, iNbThreads,
                      iProgressBar);
      }
    }
    if (!oResult) oResult = KeepNeighbours(*iFactory, iInputBody, iReplaced, lattice, topData.GetJournal());
  } catch (const std::bad_alloc&) {
    // The helper that threw has already removed its own body, which leaves the lattice to remove.
    iFactory->Remove(lattice, 1);
    ZelDiag::Error(iWhat, ZEL_FILE_STEM, __LINE__, "out of memory");
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace

int CreateTrimmedBody(ZelNoxScaleCategory, const LatticeNBModel& iModel, ZelBody& iInputBody, ZelVolume* iVolume,
                      ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude,
                      double iDecimationTolerance, ZelGeoFactory* iFactory, ZelBody*& oResult, ZelTopData* iTopData,
                      uint32_t iNbConnectedComponents, uint32_t iNbThreads, ZelNoxProgressBar* iProgressBar) {
  oResult = nullptr;
  const ZelVolume* volume = iVolume;
  if (!volume) {
    ZelListPtrZelVolume volumes;
    iInputBody.GetVolumes(volumes);
    // The list counts from 1, so this is the first volume. A body without volumes leaves null,
    // which the next test refuses.
    volume = volumes.Size() > 0 ? volumes[1] : nullptr;
  }
  if (!volume || !iInputBody.ContainsCell(volume)) {
    ZelDiag::Error(__func__, ZEL_FILE_STEM, __LINE__, "the volume is not a volume of the body");
    return E_INVALIDARG;
  }
  // The volume is both the one replaced and the whole trim region.
  return Create(__func__, iModel, iInputBody, volume, {volume}, false, iSmoothingMode, iSmoothingAmplitude,
                iDecimationTolerance, iFactory, oResult, iTopData, iNbConnectedComponents, iNbThreads, iProgressBar);
}

int CreateBody(ZelNoxScaleCategory, const LatticeNBModel& iModel, ZelBody& iInputBody, ZelVolume* iVolume,
               ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude, double iDecimationTolerance,
               ZelGeoFactory* iFactory, ZelBody*& oResult, ZelTopData* iTopData, uint32_t iNbConnectedComponents,
               uint32_t iNbThreads, ZelNoxProgressBar* iProgressBar) {
  oResult = nullptr;
  // Null is allowed here, unlike in CreateTrimmedBody: nothing is replaced and the lattice is
  // added beside the existing cells.
  if (iVolume && !iInputBody.ContainsCell(iVolume)) {
    ZelDiag::Error(__func__, ZEL_FILE_STEM, __LINE__, "the volume is not a volume of the body");
    return E_INVALIDARG;
  }
  return Create(__func__, iModel, iInputBody, iVolume, {}, false, iSmoothingMode, iSmoothingAmplitude,
                iDecimationTolerance, iFactory, oResult, iTopData, iNbConnectedComponents, iNbThreads, iProgressBar);
}

int CreateUnionedBodyStitching(ZelNoxScaleCategory, const LatticeNBModel& iModel, ZelBody& iInputBody,
                               ZelVolume& iVolume, ZelVRepType::SmoothingMode iSmoothingMode,
                               float iSmoothingAmplitude, double iDecimationTolerance, ZelGeoFactory* iFactory,
                               ZelBody*& oResult, ZelTopData* iTopData, uint32_t iNbConnectedComponents,
                               EStitchingMode iStitchingMode, ZelNoxProgressBar* iProgressBar) {
  oResult = nullptr;
  // The enum has int as its underlying type, so a caller can cast any number to it; the range test
  // relies on the modes being consecutive.
  if (iStitchingMode < StitchingNone || iStitchingMode > StitchingToFaces) {
    ZelDiag::Error(__func__, ZEL_FILE_STEM, __LINE__, "unknown stitching mode");
    return E_INVALIDARG;
  }
  if (!iInputBody.ContainsCell(&iVolume)) {
    ZelDiag::Error(__func__, ZEL_FILE_STEM, __LINE__, "the volume is not a volume of the body");
    return E_INVALIDARG;
  }
  // Empty for StitchingNone, the volume alone for StitchingTrimmed, and the volume with its
  // neighbours for StitchingToFaces. In the last case RegionDistance drops the faces between them,
  // so the lattice may cross into a neighbour but is still cut at the open faces.
  std::vector<const ZelVolume*> region;
  if (iStitchingMode != StitchingNone) region.push_back(&iVolume);
  const bool unite = iStitchingMode == StitchingToFaces;
  if (unite)
    for (const ZelVolume* v : NeighboursOf(iInputBody, iVolume)) region.push_back(v);
  // The constant 1 is the thread count, as this entry point offers none to its callers.
  return Create(__func__, iModel, iInputBody, &iVolume, region, unite, iSmoothingMode, iSmoothingAmplitude,
                iDecimationTolerance, iFactory, oResult, iTopData, iNbConnectedComponents, 1, iProgressBar);
}

}  // namespace lattice::qx::pb
