#pragma once
// Persistence merging of watershed basins: the saddles between basins are taken from the
// lowest up; where two basins still apart meet, the shallower one (the one whose minimum
// is higher) has the depth saddle - its minimum, and when that depth is below the
// threshold the two merge (the merged basin keeps the lower minimum and the smaller id).
// A negative threshold merges nothing.
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelPolyWatershedSegmentationData.h"

class ZelPolyBasinMergerOperator {
 public:
  // The mesh and the record are borrowed; the caller deletes the operator. Null for a null
  // mesh.
  static ZelPolyBasinMergerOperator* CreateInstance(ZelIPolyMesh* iMesh, const ZelPolyWatershedSegmentationData_t& iData);
  // The merged basins into oData (cleared first), with their minima, seeds and the saddles
  // left between them. 0.
  HRESULT Run(ZelPolyWatershedSegmentationData_t& oData, double iThreshold);

 private:
  ZelPolyBasinMergerOperator(ZelIPolyMesh* iMesh, const ZelPolyWatershedSegmentationData_t& iData)
      : _mesh(iMesh), _data(iData) {}
  ZelIPolyMesh* _mesh;
  const ZelPolyWatershedSegmentationData_t& _data;
};
