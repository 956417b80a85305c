#pragma once
// Services on semi-sparse voxel grids: the thread pool, sizing, iso-surface meshing, and
// the signed distance of polyhedral bodies with its field sources.
#include <map>
#include <memory>
#include "SFDagNode.h"
#include "SFEngineTypes.h"
#include "ScalarGrid.h"
#include "SemiSparseVoxelGrid.h"
#include "ThreadPoolBase.h"
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelPolyMeshChecker.h"
#include "ZelTolerance.h"

class ZelPolyBody;
class ZelSoftwareConfiguration;

namespace SF {

class PolyBodyToSFGrid;

class PolyBodyHelpersGrid {
 public:
  // Largest lattice (points) a semi-sparse grid may span.
  static constexpr uint64_t kMaxPointCount = uint64_t(1) << 37;

  // A pool on all hardware threads; empty when it cannot be made.
  static std::shared_ptr<qeo::geometry::ThreadPoolBase> createThreadPool();

  // Empty semi-sparse storage for the frame of ioGrid (a ScalarGridSSVG), and the pool
  // its rendering and meshing run on (null: all cores). E_INVALIDARG for another kind
  // of grid or a grid without a frame; E_OUTOFMEMORY above kMaxPointCount points.
  static HRESULT ResizeGridScalarField(ScalarGrid& ioGrid, std::shared_ptr<qeo::geometry::ThreadPoolBase> iPool);

  // The iso-surface at iIsoValue of a rendered grid (semi-sparse or dense) as a closed,
  // outward-oriented mesh without duplicate points; points outside the grid count as
  // outside, so a field cut by the grid closes half a step beyond its outer points.
  // Decimated within iDecimationTolerance when it is positive (the result stays
  // closed): a semi-sparse grid whose surface is closed by construction is meshed and
  // decimated tile by tile, then at the seams, without a whole raw mesh. A pruned
  // semi-sparse grid can only be meshed at the iso value it was rendered for. The
  // configuration and the tolerance object are not needed here. With oReport, also the
  // mesh's check (ZelPolyMeshChecker's report), from the construction where it proves
  // the surface closed.
  static HRESULT MeshFromFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance,
                                        double iIsoValue, ScalarGrid& ioGrid, ZelIPolyMesh& oMesh,
                                        double iDecimationTolerance, ZelPolyMeshCheckReport* oReport = nullptr);

  // Largest box (points) whose interior an imported distance fills wholly.
  static constexpr uint64_t kMaxFilledPointCount = uint64_t(1) << 26;
  // Widest exterior band of an imported distance, in steps.
  static constexpr int kMaxExteriorSteps = 128;
  // The distance of a polyhedral body on a new semi-sparse grid (OpenVDB mesh to level
  // set), with the grid's step iVoxelSize (0 or less: 1/128 of the largest side of the
  // body's box) and its lattice through the low corner of that box. The faces, welded
  // within a millionth of the box's diagonal, give a signed distance (negative inside)
  // when they close, an unsigned one otherwise; polylines are not imported. Exact
  // distances fill the interior of a closed body when the box spans at most
  // kMaxFilledPointCount points and the grid keeps no exact distance for beyond its band
  // (with it, the interior band is three steps wider than the exterior one, which reads
  // the same); otherwise, and for an unsigned distance, the band is as wide inside as
  // outside. The exterior band is at least
  // iExteriorWidth (world units; to cover a render grid), max(6 steps, 0.06 of the box's
  // largest side + 3 steps) otherwise, and at most kMaxExteriorSteps steps. Beyond the
  // bands the grid holds the band's width with the sign of its side. Empty, with a
  // diagnostic line, for a null body, a body without triangles or a grid that cannot be
  // made. The work runs on iPool (null: all cores). A grid of iEarlier imported from the
  // same welded geometry with the same step and bands is copied instead.
  static std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> ImportPolyBodyToSDF(
      ZelPolyBody* iBody, std::shared_ptr<qeo::geometry::ThreadPoolBase> iPool, double iVoxelSize = 0.0,
      double iExteriorWidth = 0.0,
      const std::vector<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>>& iEarlier = {});

  // A source that reads an imported distance by trilinear interpolation (beyond the
  // band, the exact distance of the body when the grid keeps it, as the grids of
  // ImportPolyBodyToSDF do; else the distance to the active box plus the band's width, a
  // lower bound, and the source lists PolyBodyToSFGrid::kBoundBeyondBandWarning):
  // oSource (null first) is a new
  // PolyBodyToSFGrid owned by the caller that holds the grid, and ioGridToNode gets the
  // grid with that source. The render grid and the accuracy level are those the source
  // is read for; the reading does not depend on them. E_INVALIDARG for a null distance
  // grid.
  static HRESULT BuildPolyBodyToSFGrid(const ScalarGrid& iRenderGrid,
                                       std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> iDistance,
                                       const ZelTolerance& iTolerance, PolyBodyToSFGrid*& oSource,
                                       std::map<std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>,
                                                const SFDagNode*>& ioGridToNode,
                                       ZelQxSFDiscretizationAccuracyLevel iLevel);
};

}  // namespace SF
