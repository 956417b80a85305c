/*
 * Counts the topological defects of a triangle mesh and can store the resulting report on the
 * mesh. The bar counts come from ZelPolyBarsExtractor, while used points and degenerate triangles
 * are counted here in parallel. RunAndKeep adds the costlier fan count for closed meshes and
 * stores the report, which KeptOrRun then hands back without a new count.
 */
#include "ZelPolyMeshChecker.h"
#include <atomic>
#include <vector>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include "ZelPolyBars.h"

HRESULT ZelPolyMeshChecker::Run(const ZelIPolyMesh& iMesh, ZelPolyMeshCheckReport& oReport) {
  return Run(iMesh.GetTriangles(), iMesh.GetVertexCount(), oReport);
}

HRESULT ZelPolyMeshChecker::Run(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                                ZelPolyMeshCheckReport& oReport) {
  oReport = ZelPolyMeshCheckReport();
  ZelPolyBarCounts bars;
  // This has to come first: the loop below uses triangle indices on the used array without
  // checking them.
  if (HRESULT hr = ZelPolyBarsExtractor::Count(iTriangles, iVertexCount, bars); ZelFailed(hr)) return hr;
  std::vector<char> used(static_cast<size_t>(iVertexCount), 0);
  const tbb::blocked_range<size_t> all(0, iTriangles.size(), 16384);
  const int degenerate = tbb::parallel_reduce(
      all, 0,
      [&](const tbb::blocked_range<size_t>& r, int count) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
          const auto& t = iTriangles[i];
          // Triangles in different ranges can share a point, so the mark is an atomic store.
          // Relaxed order is enough, as every writer stores 1 and the marks are read only after
          // the loop has ended.
          for (int v : t) std::atomic_ref<char>(used[static_cast<size_t>(v)]).store(1, std::memory_order_relaxed);
          // Counts once per triangle, whether two corners coincide, as in {3, 3, 5}, or all three.
          if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) ++count;
        }
        return count;
      },
      [](int a, int b) { return a + b; });
  const int usedCount = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, used.size(), 65536), 0,
      [&](const tbb::blocked_range<size_t>& r, int count) {
        for (size_t v = r.begin(); v != r.end(); ++v) count += used[v] ? 1 : 0;
        return count;
      },
      [](int a, int b) { return a + b; });
  oReport.vertexCount = usedCount;
  oReport.unusedVertexCount = iVertexCount - usedCount;
  oReport.degenerateTriangleCount = degenerate;
  oReport.triangleCount = static_cast<int>(iTriangles.size());
  oReport.edgeCount = static_cast<int>(bars.bars);
  oReport.boundaryEdgeCount = static_cast<int>(bars.boundary);
  oReport.nonManifoldEdgeCount = static_cast<int>(bars.nonManifold);
  oReport.misorientedEdgeCount = static_cast<int>(bars.misoriented);
  return S_OK;
}

HRESULT ZelPolyMeshChecker::RunAndKeep(ZelIPolyMesh& ioMesh, ZelPolyMeshCheckReport& oReport) {
  if (HRESULT hr = Run(ioMesh, oReport); ZelFailed(hr)) return hr;
  // For a mesh that is not closed the fan count stays at -1, so IsClosedManifold is false.
  if (oReport.IsClosed())
    oReport.severalFanPointCount = static_cast<int>(
        ZelPolyBarsExtractor::PointsWithSeveralFans(ioMesh.GetTriangles(), ioMesh.GetVertexCount()).size());
  ioMesh.KeepCheck(oReport);
  return S_OK;
}

HRESULT ZelPolyMeshChecker::KeptOrRun(const ZelIPolyMesh& iMesh, ZelPolyMeshCheckReport& oReport) {
  if (const ZelPolyMeshCheckReport* kept = iMesh.GetKeptCheck()) {
    oReport = *kept;
    return S_OK;
  }
  // A fresh report leaves the fan count at -1, even for a closed mesh; only RunAndKeep fills it
  // in.
  return Run(iMesh, oReport);
}
