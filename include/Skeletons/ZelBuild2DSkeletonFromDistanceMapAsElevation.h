#pragma once
// The skeleton of a planar region from its distance map read as a terrain: the elevation
// mesh is decimated, segmented into watershed basins, the basins are merged under the
// regularization threshold, and the lines where merged basins meet become the skeleton,
// handed out as the edges of a polyhedral body in the plane Z = 0. Segments that run over
// valleys (both ends below elevation 0) are dropped (cleanup mode 1, the default) and
// their ends kept in _valleyPoints; edges on the outer border of the mesh are removed.
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "ExportedByQxScalarFieldsOperators.h"
#include "NoxSharedPtr.h"
#include "SFContextedObject.h"
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"
#include "ZelPolyWatershedSegmentationData.h"

class ZelIPolyMesh;
class ZelPolyBody;
class ZelTolerance;
class ZelPolyWatershedSegmentationOperator;
struct ZelSkeletonBuilderTestAccess;

class ExportedByQxScalarFieldsOperators ZelBuild2DSkeletonFromDistanceMapAsElevation : public SF::SFContextedObject {
 public:
  // The meshes are borrowed (Run decimates them in place and they must live until Run has
  // returned); the tolerance is kept by reference: its coincidence length merges skeleton
  // vertices.
  ZelBuild2DSkeletonFromDistanceMapAsElevation(const SF::SFSWContext& iContext, std::vector<ZelIPolyMesh*> iMeshes,
                                               double iRegularizationThreshold, const ZelTolerance& iTolerance,
                                               int iSimplifierAndSmootherMode);
  ~ZelBuild2DSkeletonFromDistanceMapAsElevation() override;
  ZelBuild2DSkeletonFromDistanceMapAsElevation(const ZelBuild2DSkeletonFromDistanceMapAsElevation&) = delete;
  ZelBuild2DSkeletonFromDistanceMapAsElevation& operator=(const ZelBuild2DSkeletonFromDistanceMapAsElevation&) = delete;

  // 0, or a code below 0 (E_FAIL without mesh).
  HRESULT Run();
  // E_FAIL (oBody untouched) before a successful extraction; else 0 and oBody a new body
  // (one reference, the caller's) holding a copy of the skeleton, or null after a failed
  // copy.
  HRESULT GetSkeletonAsPolyBody(ZelPolyBody*& oBody);

  std::vector<ZelMathPoint> _valleyPoints;
  int _simplifierAndSmootherMode;
  double _discretizationStep = 0.0;

 private:
  friend struct ZelSkeletonBuilderTestAccess;
  using Points = std::vector<ZelMathPoint>;
  using Edges = std::vector<std::pair<int, int>>;
  using VertexMap = std::map<int, int>;

  HRESULT RunWithoutCheck();
  HRESULT BasinMerger(ZelPolyWatershedSegmentationData_t& iData, ZelIPolyMesh* iMesh,
                      ZelPolyWatershedSegmentationData_t& oData, double iThreshold);
  HRESULT MergedBassinsBoundaryExtractor(ZelPolyWatershedSegmentationData_t& iData, ZelIPolyMesh* iMesh,
                                         ZelPolyBody* ioSkeletonBody, Points& oPoints, Edges& oEdges,
                                         VertexMap& oVertexMap);
  HRESULT DumpEdgesAsObj(const std::string& iFileName, Points iPoints, Edges iEdges, VertexMap iVertexMap);
  static ZelPolyBody* PolyBodyCopier(const std::vector<ZelPolyBody*>& iBodies);
  HRESULT SkeletonToPolyBody(const Points& iPoints, const Edges& iEdges, const VertexMap& iVertexMap,
                             ZelPolyBody* ioSkeletonAsPolyBody);
  HRESULT SkeletonToPolyBodyImprovedEdges(const Points& iPoints, const Edges& iEdges, const VertexMap& iVertexMap,
                                          ZelPolyBody* ioSkeletonAsPolyBody);
  ZelPolyBody* BorderCleaner(ZelPolyBody* ioBody, const Points& iPoints);

  double _regularizationThreshold;
  const ZelTolerance& _tolerance;
  std::vector<ZelIPolyMesh*> _originalMesh;
  ZelPolyWatershedSegmentationOperator* _watershedOpe = nullptr;
  nox::SharedPtr<ZelPolyBody> _skeletonPolyBody;
  std::vector<ZelPolyBody*> _skeletonBodies;
  ZelPolyWatershedSegmentationData_t _watershedData;
};
