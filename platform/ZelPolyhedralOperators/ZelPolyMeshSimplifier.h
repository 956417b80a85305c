#pragma once
// Decimation of a closed triangle mesh within a distance tolerance, by half-edge collapses
// that keep the result closed, manifold and of the input's topology, with a bound carried by
// every triangle on how far the input surface it stands for lies from it (both ways); tiles
// of a grid run on all cores with their borders locked, then the seams between them.
#include <array>
#include <cstdint>
#include <vector>
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"

struct ZelPolyMeshSimplifyReport {
  int inputTriangleCount = 0;
  int outputTriangleCount = 0;
  bool keptInput = false;     // the mesh is left as it is
};

class ZelPolyMeshSimplifier {
 public:
  using Triangle = ZelIPolyMesh::Triangle;
  using PointF = std::array<float, 3>;  // points in single precision

  // Returned when the mesh is left as it is (not closed to begin with, or no collapse fits).
  static constexpr HRESULT kUnchanged = 1;
  // iChordalTolerance: largest distance of the result from the input surface and of the
  // input surface from the result (> 0).
  // E_INVALIDARG for a tolerance that is not positive and finite.
  static HRESULT Run(ZelIPolyMesh& ioMesh, double iChordalTolerance, ZelPolyMeshSimplifyReport* oReport = nullptr);

  // Decimates one tile of a closed mesh cut into tiles (thread-safe: tiles run at once on
  // any threads; the work runs on the calling thread). iPoints: the tile's points;
  // iLocked[i] != 0: point i neither moves nor receives (the tile's border: points that
  // other tiles' triangles use too). Every triangle of an unlocked point is in
  // ioTriangles (indices into iPoints). ioTriangles is left holding the living triangles
  // (same corners, same orientation, possibly renumbered onto kept points of the tile:
  // only indices into iPoints), oBounds each living triangle's bound (the largest
  // distance of the input surface it stands for, both ways; 0 for untouched ones).
  // E_INVALIDARG for a tolerance that is not positive and finite or an index out of range
  // or sizes that disagree (nothing changed). Never fails on a tile that cannot be
  // decimated (keeps it).
  static HRESULT DecimateTile(const std::vector<PointF>& iPoints, const std::vector<uint8_t>& iLocked,
                              std::vector<Triangle>& ioTriangles, std::vector<float>& oBounds, double iTolerance);

  // The seams of a closed mesh made of decimated tiles (tiles: cubes of side iSide with
  // corners at iLow + iSide * (i, j, k)): the points marked in iPending (the tiles' locked
  // points) and their neighbours are decimated again, on the tile grid shifted by half a
  // tile, only triangles within reach of them taken, each triangle's bound carried over
  // (ioBounds[t] belongs to ioTriangles[t]). ioTriangles / ioBounds are left holding the
  // living triangles and their bounds (not compacted: indices into iPoints). On all threads.
  // E_INVALIDARG as above, and for a bound that is negative or not a number, a side that is
  // not positive and finite or a corner that is not finite (nothing changed).
  static HRESULT DecimateSeams(const std::vector<PointF>& iPoints, std::vector<Triangle>& ioTriangles,
                               std::vector<float>& ioBounds, const std::vector<uint8_t>& iPending,
                               const std::array<double, 3>& iLow, double iSide, double iTolerance);
};
