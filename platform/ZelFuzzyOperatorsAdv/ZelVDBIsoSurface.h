#pragma once
// Iso-surfaces of lattice grids held in OpenVDB trees or dense arrays. Platform sources only.
//
// A lattice of n[0] x n[1] x n[2] points is held in a float grid whose leaves cover
// the points near the surface; an 8^3 block whose points and neighbours all lie below
// the iso value may be a tile of value iso - far, and blocks above it are background
// (iso + far or more). Points outside the lattice count as outside: the mesher puts a
// layer of values just beyond the border that mirrors the border values, so the
// surface of a field cut by the lattice closes half a step beyond its outer points.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>
#include <openvdb/openvdb.h>
#include "SemiSparseVoxelGrid.h"
#include "ThreadPoolBase.h"
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelPolyMeshChecker.h"
#include "ZelStatusCodes.h"

namespace qeo::geometry {

using LatticeLeaf = openvdb::FloatTree::LeafNodeType;

// Hands the leaves and the inside tiles of a lattice of leaf blocks to ioTree (emptied
// first): block b of iBlocks[0] x iBlocks[1] x iBlocks[2] has its corner at
// 8 * (b % b0, (b / b0) % b1, b / (b0 b1)); it is ioLeaves[b] (owned, nulled as it is
// taken), or a tile of iInsideValue where iInsideTiles[b], or background. The nodes
// above the leaves are built in parallel in the calling arena. On std::bad_alloc
// (rethrown) every leaf is deleted and the tree is left empty.
void AssembleLatticeTree(openvdb::FloatTree& ioTree, const int iBlocks[3], std::vector<LatticeLeaf*>& ioLeaves,
                         const std::vector<char>& iInsideTiles, float iInsideValue);

// The grid of a dense lattice (value of (i, j, k) at (k * n1 + j) * n0 + i).
HRESULT BuildVDBFromDense(const float* iValues, const int iCounts[3], double iStep, const ZelMathPoint& iOrigin,
                          float iIsoValue, float iFar, const ThreadPoolBase* iPool, openvdb::FloatGrid::Ptr& oGrid);

// The closed, outward-oriented iso-surface of the lattice held in ioGrid, without
// duplicate or unused points: one point per surface piece of a cell (the mean of its
// edges' crossings), one quad per crossing grid edge split along its shorter diagonal.
// Moves values within a thousandth of a step of the iso value to that distance, and
// writes the mirror layer into ioGrid as inactive values outside the lattice. With
// oReport, also the mesh's check (as ZelPolyMeshChecker gives it): from the
// construction where that proves it closed, from the checker where two cells' pieces
// meet twice across a face.
HRESULT MeshLatticeGrid(openvdb::FloatGrid& ioGrid, const int iCounts[3], float iIsoValue,
                        const ThreadPoolBase* iPool, ZelIPolyMesh& oMesh, ZelPolyMeshCheckReport* oReport = nullptr);

// One tile of the surface as the tiled mesher hands it to the caller.
struct LatticeSurfaceTile {
  std::vector<std::array<float, 3>> points;       // the tile's points (its own and its neighbours' it uses)
  std::vector<uint8_t> locked;                    // 1: other tiles' triangles use the point too
  std::vector<ZelIPolyMesh::Triangle> triangles;  // the tile's triangles; the callback leaves those kept
  std::vector<float> bounds;                      // set by the callback: one value per kept triangle
};
// The whole surface once every tile is in: points compacted (only used ones), the kept
// triangles with their bounds, the points that were locked in some tile (pending), the tile
// grid (cubes of side tileSide from tileLow) for the seams.
struct LatticeSurfaceByTiles {
  std::vector<std::array<float, 3>> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  std::vector<float> bounds;
  std::vector<uint8_t> pending;
  std::array<double, 3> tileLow{};
  double tileSide = 0.0;
};
using LatticeTileFn = std::function<HRESULT(LatticeSurfaceTile&)>;
// The surface MeshLatticeGrid gives of ioGrid, made and handed over tile by tile (tiles of
// blocks, on all threads; no whole mesh is held before the tiles are handed over). A tile
// holds the quads of the edges whose least point lies in its blocks; its points are
// numbered in the order its triangles first use them. The kept triangles come back in the
// order of the tiles, the points in MeshLatticeGrid's order; a tile without triangles is not
// handed over.
// S_FALSE (oSurface empty, nothing handed over) when the surface is not closed by construction
// (pinched): the caller meshes the whole instead. A failure of iTile stops the work and is returned;
// E_INVALIDARG when iTile leaves a triangle off the tile's points or not one bound a triangle.
HRESULT MeshLatticeGridByTiles(openvdb::FloatGrid& ioGrid, const int iCounts[3], float iIsoValue,
                               const ThreadPoolBase* iPool, const LatticeTileFn& iTile,
                               LatticeSurfaceByTiles& oSurface);

// The check's report of a surface closed and manifold by construction, every point used.
ZelPolyMeshCheckReport ClosedSurfaceReport(int iVertexCount, int iTriangleCount);

// The same surface of a dense lattice, read in place (its values are left as they are):
// the one MeshLatticeGrid gives of the grid BuildVDBFromDense makes of it.
HRESULT MeshDenseLattice(const float* iValues, const int iCounts[3], double iStep, const ZelMathPoint& iOrigin,
                         float iIsoValue, float iFar, const ThreadPoolBase* iPool, ZelIPolyMesh& oMesh,
                         ZelPolyMeshCheckReport* oReport = nullptr);

}  // namespace qeo::geometry
