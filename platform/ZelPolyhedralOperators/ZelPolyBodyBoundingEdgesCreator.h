#pragma once
// Bounding edges of a polyhedral body: its boundary bars (bars that bound one triangle
// once its faces are merged) chained into polyline edges, one per boundary loop, split
// at points where more than two boundary bars meet.
//
// Faces meet at points of equal coordinates; inside one face the mesh's own point
// indices hold. Edges follow the direction of the bars in their triangles, so an
// outward-oriented open surface gets its loops in the triangles' sense.
#include <array>
#include <vector>
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"

class ZelPolyBody;

class ZelPolyBodyBoundingEdgesCreator {
 public:
  using Triangle = std::array<int, 3>;

  // Replaces the edges of ioBody by its bounding edges (none for a closed body). The
  // vertex creator and the observer are reserved (null). E_INVALIDARG for a null body or
  // a triangle that refers to a point that does not exist; 0 otherwise.
  static HRESULT Run(ZelPolyBody* ioBody, void* iVertexCreator, void* iObserver);

  // All faces of iBody over one point array, merged as above. E_INVALIDARG for a
  // triangle that refers to a point that does not exist.
  static HRESULT MergedGeometry(const ZelPolyBody& iBody, std::vector<ZelMathPoint>& oPoints,
                                std::vector<Triangle>& oTriangles);
  // The boundary chains of the triangles, as point-index sequences (a closed loop ends
  // on its first point), in a deterministic order.
  static void ChainBoundary(const std::vector<Triangle>& iTriangles, int iPointCount,
                            std::vector<std::vector<int>>& oChains);
};
