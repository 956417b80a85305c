#pragma once
// The distance map of extruded face boundaries: per boundary, a regular grid of nodes in
// a plane parallel to XY covering the boundary's box with a margin, each node carrying its
// signed distance to the boundary body (negative inside), turned into an elevation mesh
// whose vertices hold minus that distance, lowered outside the face by the distance to
// the nearest boundary point.
#include <cstddef>
#include <vector>
#include "ExportedByQxScalarFieldsOperators.h"
#include "NoxSharedPtr.h"
#include "SFContextedObject.h"
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"

class ZelBVHTree;
class ZelIPolyMesh;
class ZelPolyBody;
class ZelPolyDeviationMap;
class Zel3DGridKDTree;
struct ZelDistanceMapTestAccess;

class ExportedByQxScalarFieldsOperators ZelBuild2DDistanceMapFromBoundaries : public SF::SFContextedObject {
 public:
  ZelBuild2DDistanceMapFromBoundaries(const SF::SFSWContext& iContext,
                                      std::vector<nox::SharedPtr<ZelPolyBody>>& iExtrudedBoundaries, double iVoxelSize);
  ZelBuild2DDistanceMapFromBoundaries(const ZelBuild2DDistanceMapFromBoundaries& iOther);
  ~ZelBuild2DDistanceMapFromBoundaries() override;

  // One point per boundary edge; kept, not used by the computation. Returns 0.
  HRESULT SetLowPoints(const std::vector<ZelMathPoint>& iLowPoints);
  // The ends of the straight runs of the boundary; only their x and y count. Returns 0.
  HRESULT SetBoundaryPoints(const std::vector<ZelMathPoint>& iBoundaryPoints);
  // One elevation mesh per boundary. 0 or positive on success, negative on failure.
  HRESULT Run();
  // The elevation meshes in boundary order (null before Run).
  std::vector<nox::SharedPtr<ZelIPolyMesh>> GetDeviationMapAsElevationMesh();

 private:
  friend struct ZelDistanceMapTestAccess;
  HRESULT BuilderSepMeshes();
  HRESULT RunDeviationMap(ZelPolyBody* iPolyBody, double iVoxelSize, ZelMathPoint& oOrigin, size_t* const oDims,
                          size_t& oNbPoints, std::vector<ZelMathPoint>& oGridPointsWithDeviationAsZ);
  HRESULT InitializeGridData(const ZelBVHTree& iBVHTree, double& iVoxelSize, ZelMathPoint& oOrigin,
                             size_t& oNbPoints, size_t*& oDims);
  HRESULT BuildGridKDTree(ZelMathPoint iOrigin, double iVoxelSize, const size_t* const iDims, size_t iNbPoints,
                          Zel3DGridKDTree*& oKDTreeGrid);
  HRESULT DumpGridPoints(Zel3DGridKDTree* iPointGrid, nox::SharedPtr<ZelPolyDeviationMap> iDistancesGrid);

  double _voxelSize;
  std::vector<nox::SharedPtr<ZelPolyBody>> _extrudedBoundariesSepMeshes;
  std::vector<nox::SharedPtr<ZelIPolyMesh>> _deviationMapAsElevationSepMeshes;
  std::vector<nox::SharedPtr<ZelPolyBody>> _deviationMapAsElevationSepPoly;
  int _extraCells = 4;
  std::vector<ZelMathPoint> _lowPoints;
  std::vector<ZelMathPoint> _boundaryPoints;
};

// The elevation mesh of one grid: node (i, j) is grid point k = i * ny + j, its Z the
// elevation (minus the deviation). Nodes below zero are lowered by their planar distance
// to the nearest boundary point (a grid without boundary point is not lowered, from the
// newest level); under the gradient switch the nodes above zero are first raised where
// the elevation varies slowly. One vertex per node, two triangles per cell. A point list
// whose length is not nx * ny fails with E_FAIL. 0 or the code of the last triangle
// added on success.
HRESULT CreateMeshFromGridPoints(const ZelMathPoint& iOrigin, const size_t* iDims, double iVoxelSize,
                                 std::vector<ZelMathPoint> iGridPoints, std::vector<ZelMathPoint> iBoundaryPoints,
                                 std::vector<ZelMathPoint> iLowPoints,
                                 nox::SharedPtr<ZelIPolyMesh>& oMeshWithDeviationAsElevation,
                                 const SF::SFSWContext& iContext);
