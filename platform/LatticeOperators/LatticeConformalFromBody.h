#pragma once
// A lattice that follows a closed body (the cavity): seeds on a regular grid, kept
// inside the cavity or projected onto it, joined along the grid, then relaxed.
//
// The working of CreateConformalLatticeFromBody:
//  1. The cavity is the triangulation of the body's volumes (points welded where they
//     coincide), moved by the transformation when one is given; it must close.
//  2. Seeds lie on a regular grid over the cavity's box with round(extent / bar length)
//     cells per axis (at least one), so that a box is filled exactly.
//  3. A seed whose signed distance to the cavity is at most the tolerance (inside or on)
//     is kept where it is; a seed outside by at most half the smallest cell step is
//     projected onto the cavity's surface; the others are dropped.
//  4. With a positive density cut-off, a seed is dropped when the cube of side bar
//     length centred on it lies less than that fraction inside the cavity (sampled on
//     4 x 4 x 4 points). A cut-off of 0 keeps every seed.
//  5. Beams join kept grid neighbours whose midpoint lies inside or on the cavity;
//     nodes left without a beam are dropped.
//  6. Relaxation: iNbJacobi Jacobi sweeps, then iNbGaussSeidel Gauss-Seidel sweeps. An
//     interior node moves to the mean of its neighbours; a node on the surface to that
//     mean projected back onto the surface; a node on a sharp edge (between faces whose
//     normals differ by more than 30 degrees) along that edge; a node where three such
//     faces meet stays. A move that would take a beam's length out of [0.5, 1.5] bar
//     lengths (and further than it was) is not made, so that surface nodes do not
//     gather. A lattice that already fits its volume is a fixed point.
//  7. Every node and beam end gets the bar radius.
// The tolerance is 1e-6 x the bar length. Jacobi sweeps and the seed classification run
// on all cores (oneTBB).
#include <array>
#include <cstdint>
#include <vector>
#include "ZelMathPoint.h"

class LatticeNBModel;
class ZelBody;
class ZelGeoFactory;
class ZelTopData;
class ZelMathTransformation;
class ZelTriangleDistanceTree;

// The scale category of a factory (ZelGeoFactory::GetScale).
using ZelNoxScaleCategory = int;

namespace lattice::qx {

// Largest number of grid seeds a conformal lattice is made from.
inline constexpr uint64_t kMaxConformalSeeds = 10'000'000;

// Returns 0 with oLattice (null first) set to a new lattice owned by the caller, or a
// negative status with oLattice left null:
//   E_INVALIDARG  a bar length that is not positive and finite, a radius or cut-off that
//                 is negative or not finite, a negative sweep count, more than
//                 kMaxConformalSeeds seeds, or a cavity without a closed triangulation
//   E_FAIL        no node of the grid lies in the cavity
// The scale category, the factory and the top data are not read.
int CreateConformalLatticeFromBody(ZelNoxScaleCategory iScale, ZelBody& iCavity,
                                   const ZelMathTransformation* iTransformation, ZelGeoFactory* iFactory,
                                   ZelTopData* iTopData, double iBarLength, double iBarRadius,
                                   LatticeNBModel*& oLattice, int iNbGaussSeidel, int iNbJacobi,
                                   double iDensityCutOff);

// The relaxation of step 6 on its own, over flat arrays (exposed for measurement).
// Node i has the neighbours adjacency[offsets[i] .. offsets[i + 1]); kind[i] is
// kInterior, kSurface, kEdge (along the unit direction edge[3i .. 3i + 2]) or kFixed.
// Positions are xyz triples; a move that takes an incident beam's length out of
// [minLength, maxLength] and further than it was is not made (maxLength 0: no bound).
// iSurface gives the closest surface points; it may be null
// only when no node lies on the surface or an edge.
struct RelaxationGraph {
  enum Kind : uint8_t { kInterior = 0, kSurface = 1, kEdge = 2, kFixed = 3 };
  std::vector<double> positions;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> adjacency;
  std::vector<uint8_t> kind;
  std::vector<double> edge;
  double minLength = 0, maxLength = 0;
};
// Step 3 on a grid of seeds (exposed for measurement). Point (i, j, k) of the grid is
// iOrigin + (i, j, k) x iStep, stored at i + n0 (j + n1 k) for iCounts = (n0, n1, n2)
// points per axis. Only seeds within half the largest step of a triangle's box are
// measured; the others take the side of their connected region of such seeds, which no
// grid segment between them can cross. oState per seed: 0 dropped, 1 kept away from
// the surface, 2 kept on or near it (ioSeeds holds the projection of a projected seed).
struct SeedGrid {
  ZelMathPoint origin;
  double step[3] = {0, 0, 0};
  uint64_t counts[3] = {0, 0, 0};
};
void ClassifyGridSeeds(const ZelTriangleDistanceTree& iTree, const std::vector<ZelMathPoint>& iPoints,
                       const std::vector<std::array<uint32_t, 3>>& iTriangles, const SeedGrid& iGrid, double iTolerance,
                       double iReach, std::vector<ZelMathPoint>& ioSeeds, std::vector<uint8_t>& oState);

void RelaxConformalLattice(RelaxationGraph& ioGraph, const ZelTriangleDistanceTree* iSurface, int iNbJacobi,
                           int iNbGaussSeidel);

}  // namespace lattice::qx
