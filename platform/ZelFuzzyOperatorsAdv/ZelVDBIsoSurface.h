#pragma once
// Iso-surfaces of lattice grids held in OpenVDB trees or dense arrays. Platform sources only.
//
// A lattice of n[0] x n[1] x n[2] points is held in a float grid whose leaves cover
// the points near the surface; an 8^3 block whose points and neighbours all lie below
// the iso value may be a tile of value iso - far, and blocks above it are background
// (iso + far or more). Points outside the lattice count as outside: the mesher puts a
// layer of values just beyond the border that mirrors the border values, so the
// surface of a field cut by the lattice closes half a step beyond its outer points.
#include <vector>
#include <openvdb/openvdb.h>
#include "SemiSparseVoxelGrid.h"
#include "ThreadPoolBase.h"
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"
#include "ZelPolyMeshChecker.h"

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

// The same surface of a dense lattice, read in place (its values are left as they are):
// the one MeshLatticeGrid gives of the grid BuildVDBFromDense makes of it.
HRESULT MeshDenseLattice(const float* iValues, const int iCounts[3], double iStep, const ZelMathPoint& iOrigin,
                         float iIsoValue, float iFar, const ThreadPoolBase* iPool, ZelIPolyMesh& oMesh,
                         ZelPolyMeshCheckReport* oReport = nullptr);

}  // namespace qeo::geometry
