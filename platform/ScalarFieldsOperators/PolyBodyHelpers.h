#pragma once
// Grid frames, dense grids, iso-surface meshing, components of polyhedral bodies and
// their exact field sources.
#include <memory>
#include <string>
#include "NoxSharedPtr.h"
#include "SFDagNode.h"
#include "SFDomain.h"
#include "SFEngineTypes.h"
#include "SFSWContext.h"
#include "ScalarGrid.h"
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelPolyMeshChecker.h"
#include "ZelMathBox.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodySimpleClashOper.h"
#include "ZelTolerance.h"

class ZelSoftwareConfiguration;
class ZelBVHTree;
class Zel3DPointSetKDTree;

namespace SF {

class PolyBodyToSF;
class SFModelContext;

class PolyBodyHelpers {
 public:
  // Largest dense grid (points, 8 GiB of floats).
  static constexpr uint64_t kMaxDensePointCount = uint64_t(1) << 31;
  // Largest point count along one axis.
  static constexpr int kMaxAxisPointCount = 1 << 24;
  // Deepest tree of RefBoxFromDAG.
  static constexpr int kMaxTreeDepth = 20;

  // Characteristic length of a box: its smallest side (walls and periods never exceed
  // it). E_INVALIDARG, oLength unchanged, for an empty box or one without volume.
  static HRESULT GetCharacteristicLength(const ZelMathBox& iBox, double& oLength);
  // Step that puts iCellsAlongLargestSide cells along the box's largest side.
  static HRESULT SuggestRealisticVoxelSize(const ZelMathBox& iBox, int iCellsAlongLargestSide, double& oVoxelSize);
  // Sets the frame of ioGrid to a lattice of step iStep covering iBox: ceil(extent /
  // step) + 1 points per axis, centred on the box. The half characteristic length only
  // scales the rounding of the extents. E_INVALIDARG for an empty or infinite box or a
  // step that is not positive and finite; E_OUTOFMEMORY above kMaxAxisPointCount.
  static HRESULT GridFromBox(const ZelMathBox& iBox, double iStep, double iHalfCharacteristicLength,
                             ScalarGrid& ioGrid);
  // The box spanned by the grid's points (empty without a frame).
  static ZelMathBox BoxFromGrid(const ScalarGrid& iGrid);
  // Dense storage for the frame of ioGrid (a ScalarGridFloatVec), every value kFarValue.
  // E_INVALIDARG for another kind of grid or no frame; E_OUTOFMEMORY above
  // kMaxDensePointCount points or when the memory cannot be had.
  static HRESULT ResizeGridScalarField(ScalarGrid& ioGrid);

  // The iso-surface of a rendered grid, as PolyBodyHelpersGrid::MeshFromFromScalarGrid.
  static HRESULT MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance,
                                    double iIsoValue, ScalarGrid& ioGrid, ZelIPolyMesh& oMesh,
                                    double iDecimationTolerance, ZelPolyMeshCheckReport* oReport = nullptr);

  // Opens a mesh of MeshFromScalarGrid where the field reaches the grid's border: the
  // triangles that close it beyond the grid's outer points go (and the points no longer
  // used), so that what is left is the zero set of the rendered field alone. E_INVALIDARG
  // for a grid without a frame.
  static HRESULT OpenAtGridBorder(const ScalarGrid& iGrid, ZelIPolyMesh& ioMesh);

  // The reference frame of a graph over the box spanned by iGrid's points: the cubes of
  // an octree of iTreeDepth levels on that box (its largest side at the root) whose
  // interval enclosure of the graph may reach iIsoValue; oBox is the box of those of the
  // deepest level reached, one finest cell wider on each side and within the grid's box,
  // and oStep the finest cells' side (the largest side over 2^iTreeDepth). Depth 0 takes
  // the depth whose cells are no larger than the grid's step. Refining stops early when
  // the cubes left become too many (the box stays one that holds the surface). S_FALSE
  // with the grid's box for a null graph, one without an enclosure, or no cube that may
  // hold the surface. E_INVALIDARG for a grid without a frame or a depth outside
  // 0..kMaxTreeDepth.
  static HRESULT RefBoxFromDAG(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                               const ScalarGrid& iGrid, const SFSWContext& iContext,
                               const std::shared_ptr<SFDagNode>& iRoot, int iTreeDepth, ZelMathBox& oBox,
                               double& oStep);

  // The iso-surface of a graph rendered on a dense grid with the frame of iReferenceGrid
  // (the tree depth is not needed: the frame fixes the resolution). Not decimated.
  static HRESULT MeshFromDAG(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                             const ScalarGrid& iReferenceGrid, const SFSWContext& iContext,
                             const std::shared_ptr<SFDagNode>& iRoot, int iTreeDepth, ZelIPolyMesh& oMesh);

  // The graph's values at iCount points (x, y, z in turn) into oValues, in point order,
  // on all cores. The reference grid is not needed: points are evaluated wherever they
  // are. E_INVALIDARG for a negative count, a buffer of fewer than iCount doubles
  // (iByteSize) or null arrays with points to evaluate; E_FAIL (nothing written) for a
  // graph that cannot be evaluated. A count of 0 writes nothing and succeeds.
  static HRESULT ComputeScalarsFromDAG(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance,
                                       const ScalarGrid& iReferenceGrid, const SFSWContext& iContext,
                                       const std::shared_ptr<SFDagNode>& iRoot, int iCount, const double* iPoints,
                                       size_t iByteSize, double* oValues);

  // Expression text of a box: the intersection of its six half-spaces, negative inside,
  // in the engine's prefix notation (every token followed by one blank). E_INVALIDARG
  // (text unchanged) for an empty or infinite box or a grid without a frame.
  static HRESULT ImplicitBoxFromZelMathBox(const ZelMathBox& iBox, std::string& oText);
  // The text of the box spanned by the grid's points.
  static HRESULT ImplicitBoxFromGrid(const ScalarGrid& iGrid, std::string& oText);

  // The iCount largest connected components (by area; ties to the one met first) of
  // all faces of iBody, as a new body with one face; every component for iCount <= 0; a
  // null result for a body without triangles. E_INVALIDARG for a null body or a
  // triangle that refers to a point that does not exist.
  static HRESULT ExtractLargestConnectedComponent(ZelPolyBody* iBody, nox::SharedPtr<ZelPolyBody>& oResult,
                                                  int iCount);

  // The connected components of all faces of iBody that clash with the cavity iCavity:
  // those that cross or touch its faces (within the tolerance's resolution) or lie
  // inside it; a component wholly outside is dropped (one that encloses the cavity
  // without meeting it too). All of them, in their first-triangle order, as a new body
  // with one face. Inside means a negative signed distance for a closed cavity (either
  // orientation), a winding number above one half otherwise. The model context gives
  // the level the selection runs under. E_INVALIDARG for a null body, a cavity without
  // triangles, a triangle that refers to a point that does not exist or a point that is
  // not finite; E_FAIL, with a diagnostic line and a null result, when no component
  // clashes (a body without triangles included).
  static HRESULT ExtractConnectedComponentInClashWithCavity(const SFModelContext& iModelContext, ZelPolyBody* iBody,
                                                            ZelPolyBody* iCavity,
                                                            nox::SharedPtr<ZelPolyBody>& oResult,
                                                            const ZelTolerance& iTolerance);

  // The step at which a source of geometry in ioBox is sampled: the step of the domain's
  // grid when it has a frame, else the step that puts 128 cells along the box's largest
  // side. oHalfDiagonal receives half the box's diagonal. 0 on success; non-zero (and
  // oVoxelSize unchanged) for an empty or infinite box without a usable domain.
  static HRESULT DataFromScalarGridHelper(const SFDomain* iDomain, ZelMathBox& ioBox, double& oHalfDiagonal,
                                          double& oVoxelSize);

  // The exact field of a polyhedral body (SFMeshDistanceSource): the signed distance to
  // its faces when they close once welded within the tolerance's resolution, else the
  // unsigned distance to them, united (min) with the distance to its polylines.
  // oSource (null first) is a new PolyBodyToSF owned by the caller, holding the field
  // and a reference to the body. The voxel size must be positive and finite (it is the
  // step of the sampling the field replaces); the accuracy level, the domain and the
  // mode do not change an exact field. E_INVALIDARG, with a diagnostic line, for a bad
  // voxel size or a body with neither triangles nor polylines.
  static HRESULT BuildPolyBodyToSF(const ZelTolerance& iTolerance, double iVoxelSize, ZelPolyBody& iBody,
                                   PolyBodyToSF*& oSource, ZelQxSFDiscretizationAccuracyLevel iLevel,
                                   const SFDomain* iDomain, ResolutionMode iMode);

  // Whether the singular set of iRoot (ScalarFields/README.md, "Singular set"; tube
  // radius from the model context's step) meets the cavity of iCavityTree inside the
  // box of iGrid: oStatus NoClash (1) or Clash (2), NoClash for a graph without singular
  // region. E_INVALIDARG (oStatus unchanged) for a null root or tree, a grid without a
  // frame, a model context whose step is not positive, or a singular set that cannot be
  // carried to the model's coordinates; E_FAIL when a tube cannot be evaluated.
  static HRESULT IsSingularityClashingWithCavity(const SFModelContext& iModelContext,
                                                 const std::shared_ptr<SFDagNode>& iRoot, const ScalarGrid& iGrid,
                                                 const ZelBVHTree* iCavityTree, const ZelTolerance& iTolerance,
                                                 ZelPolyBodySimpleClashOper::ClashStatus& oStatus);
  // A model context on the box spanned by the grid's points and its step (the newest
  // software context; set another with SetSFSWContext).
  static SFModelContext ModelContextFromScalarGrid(const ScalarGrid& iGrid);

  // Bounding-volume tree of iBody's faces and polylines (welded within iWeldTolerance)
  // in oTree (null first), owned by the caller. E_INVALIDARG for a null body;
  // S_FALSE and no tree for a body with neither triangles nor polylines;
  // E_OUTOFMEMORY when the tree cannot be made.
  static HRESULT PolyBody2BVHTree(ZelPolyBody* iBody, ZelBVHTree*& oTree, double iWeldTolerance = 0.001);
  // The points of iGrid's frame in its index order ((k * ny + j) * nx + i) in oPoints (a
  // new[] array) and their KD-tree in oTree (null first), both owned by the caller (free
  // the tree first, then the array with delete[]). E_INVALIDARG for a grid without a
  // frame; E_OUTOFMEMORY above kMaxDensePointCount points or without memory.
  static HRESULT Grid2KDTree(const ScalarGrid& iGrid, ZelMathPoint*& oPoints, Zel3DPointSetKDTree*& oTree);
  // A source (null first, owned by the caller) that holds iTree's distance sampled at
  // the points of iPointTree, which must be the points of iGrid in its index order, and
  // interpolates it trilinearly on iGrid's lattice (outside it: the value at the nearest
  // lattice point plus the distance to the lattice box). The source keeps no reference
  // to either tree. E_INVALIDARG for a null or empty tree or a point tree that does not
  // match the grid; E_OUTOFMEMORY without memory.
  static HRESULT BuildPolyBodyToSF(const ScalarGrid& iGrid, const Zel3DPointSetKDTree* iPointTree,
                                   const ZelBVHTree* iTree, const ZelTolerance& iTolerance, PolyBodyToSF*& oSource,
                                   ZelQxSFDiscretizationAccuracyLevel iLevel);
  // The same, sampled directly on the lattice of iNx x iNy x iNz points of step iStep
  // from iOrigin. E_INVALIDARG also for counts below 1 or a step that is not positive
  // and finite; E_OUTOFMEMORY above kMaxDensePointCount points.
  static HRESULT BuildPolyBodyToSF(int iNx, int iNy, int iNz, double iStep, const ZelMathPoint& iOrigin,
                                   const ZelBVHTree* iTree, const ZelTolerance& iTolerance, PolyBodyToSF*& oSource,
                                   ZelQxSFDiscretizationAccuracyLevel iLevel);
};

}  // namespace SF
