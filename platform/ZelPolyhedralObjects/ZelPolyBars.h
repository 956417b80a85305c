#pragma once
// Bars of a triangle mesh: its distinct undirected edges, each with the number of
// triangles that run along it in either direction.
#include <cstdint>
#include <vector>
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelUnsetArrayAllocator.h"

struct ZelPolyBar {
  int low = 0, high = 0;  // vertex indices, low < high
  int forward = 0;        // triangles with the directed edge low -> high
  int backward = 0;       // triangles with high -> low
  int GetTriangleCount() const { return forward + backward; }
  // Two triangles with opposite directions: manifold and consistently oriented.
  bool IsRegular() const { return forward == 1 && backward == 1; }
};

class ZelPolyBars {
 public:
  int GetBarCount() const { return static_cast<int>(_bars.size()); }
  const std::vector<ZelPolyBar>& GetBars() const { return _bars; }
  std::vector<ZelPolyBar>& Bars() { return _bars; }

 private:
  std::vector<ZelPolyBar> _bars;
};

// The bars by kind, counted without keeping them.
struct ZelPolyBarCounts {
  int64_t bars = 0;
  int64_t boundary = 0;     // one triangle
  int64_t nonManifold = 0;  // more than two triangles
  int64_t misoriented = 0;  // two triangles running the same way
};

// Half-edges grouped by their lower vertex (compressed rows, each in no particular order, so
// that a reader sorts a row while it is in cache); an entry keeps the higher vertex shifted
// left by one and the direction (low -> high) in bit 0.
struct ZelPolyHalfEdgeRows {
  ZelUnsetArray<uint64_t> start;  // vertex count + 1
  ZelUnsetArray<uint32_t> entries;
  // Built on all cores. Edges of a triangle that repeats a vertex are skipped. E_INVALIDARG
  // when a triangle refers to a point that does not exist.
  HRESULT Build(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount);
};

class ZelPolyBarsExtractor {
 public:
  // Bars ordered by (low, high). Edges of a triangle that repeats a vertex are skipped.
  // E_INVALIDARG (and no bar) when a triangle refers to a point that does not exist.
  static HRESULT Run(const ZelIPolyMesh& iMesh, ZelPolyBars& oBars);
  static HRESULT Run(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount, ZelPolyBars& oBars);
  // The points around which the triangles form more than one fan (each bar of the
  // triangles regular: two triangles of opposite directions), in increasing order.
  static std::vector<int> PointsWithSeveralFans(const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                                                int iVertexCount);
  // The same bars, only counted.
  static HRESULT Count(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iVertexCount,
                       ZelPolyBarCounts& oCounts);
};
