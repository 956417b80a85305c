#include "ZelPolyMeshChecker.h"
#include <vector>
#include "ZelPolyBars.h"

HRESULT ZelPolyMeshChecker::Run(const ZelIPolyMesh& iMesh, ZelPolyMeshCheckReport& oReport) {
  return Run(iMesh.GetTriangles(), iMesh.GetVertexCount(), oReport);
}

HRESULT ZelPolyMeshChecker::Run(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                                ZelPolyMeshCheckReport& oReport) {
  oReport = ZelPolyMeshCheckReport();
  ZelPolyBars bars;
  if (HRESULT hr = ZelPolyBarsExtractor::Run(iTriangles, iVertexCount, bars); ZelFailed(hr)) return hr;
  std::vector<char> used(static_cast<size_t>(iVertexCount), 0);
  for (const auto& t : iTriangles) {
    used[static_cast<size_t>(t[0])] = used[static_cast<size_t>(t[1])] = used[static_cast<size_t>(t[2])] = 1;
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) ++oReport.degenerateTriangleCount;
  }
  for (char u : used) (u ? oReport.vertexCount : oReport.unusedVertexCount)++;
  oReport.triangleCount = static_cast<int>(iTriangles.size());
  oReport.edgeCount = bars.GetBarCount();
  for (const ZelPolyBar& bar : bars.GetBars()) {
    const int count = bar.GetTriangleCount();
    if (count == 1) ++oReport.boundaryEdgeCount;
    else if (count > 2) ++oReport.nonManifoldEdgeCount;
    else if (count == 2 && !bar.IsRegular()) ++oReport.misorientedEdgeCount;
  }
  return S_OK;
}
