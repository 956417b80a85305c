#pragma once
// Frame fields of the lattice library: a box divided into nx x ny x nz cells, each with
// a frame (a rotation whose rows are the three lattice directions) and a density, and
// the operations that grow a bar graph along them.
//
// Fixed values of the operations (anything else gives E_INVALIDARG):
//  - GenerateInitialBarGraph, iConnectivity: 0 = nodes at the cell corners, beams along
//    the cell edges (the only connectivity); iNodeRadiusFactor: the node radius as a
//    multiple of the bar radius, finite and at least 1 (the operators pass 2.0).
//  - LatticeFrameFieldsPreConditioner, iNeighbourhood: 0 = the six cells across a face,
//    1 = the 26 cells that share a corner; iSelfWeight: the share a cell keeps of its own
//    frame when frames are smoothed, in [0, 1] (0.55: 55 % own frame, 45 % the mean of
//    the neighbours'); iMaxDensity: densities are clamped to [0, iMaxDensity], finite
//    and positive (1.0).
//  - LatticeFrameFieldsRescaleDensityOverRange: the range [iLow, iHigh], finite with
//    iLow <= iHigh.
//  - FieldOrientedBarGraphOptimization: sweep counts >= 0, the cut-off and the half
//    radius finite and >= 0.
#include <cstdint>
#include <vector>
#include "ZelMathBox.h"
#include "ZelMathMatrix3x3.h"

class LatticeNBModel;
class ZelMathStream;

namespace lattice::poly {

class LatticeFrameFields {
 public:
  // Largest cell count a frame field may have.
  static constexpr uint64_t kMaxCells = 10'000'000;

  LatticeFrameFields() = default;
  // nx x ny x nz cells over iBox, identity frames of density 1. An empty field when a
  // count is below 1, the product above kMaxCells or the box empty.
  LatticeFrameFields(const ZelMathBox& iBox, int iNx, int iNy, int iNz);

  int GetNx() const { return _nx; }
  int GetNy() const { return _ny; }
  int GetNz() const { return _nz; }
  const ZelMathBox& GetBox() const { return _box; }
  size_t CellCount() const { return _densities.size(); }
  bool IsEmpty() const { return _densities.empty(); }
  // Cell (i, j, k), 0-based, x fastest.
  size_t CellIndex(int i, int j, int k) const {
    return static_cast<size_t>(i) + static_cast<size_t>(_nx) * (static_cast<size_t>(j) + static_cast<size_t>(_ny) * static_cast<size_t>(k));
  }
  const ZelMathMatrix3x3& GetFrame(size_t iCell) const { return _frames.at(iCell); }
  void SetFrame(size_t iCell, const ZelMathMatrix3x3& iFrame) { _frames.at(iCell) = iFrame; }
  double GetDensity(size_t iCell) const { return _densities.at(iCell); }
  void SetDensity(size_t iCell, double iDensity) { _densities.at(iCell) = iDensity; }

  // Record: "FrameFieldCounts" (nx, ny, nz), "FrameFieldBox" (the two corners),
  // "FrameFieldFrames" (9 per cell, row by row) and "FrameFieldDensities".
  static int Stream(ZelMathStream& ioStream, const LatticeFrameFields& iField);
  // oField (null first) receives a new field, or stays null for a record that does not
  // hold one: the counts are checked against what remains before anything is allocated,
  // and the data must match them.
  static int Unstream(ZelMathStream& ioStream, LatticeFrameFields*& oField);

 private:
  int _nx = 0, _ny = 0, _nz = 0;
  ZelMathBox _box;
  std::vector<ZelMathMatrix3x3> _frames;
  std::vector<double> _densities;
};

// Nodes at the corners of iNx x iNy x iNz cells over iBox, beams along the cell edges,
// every beam end of radius iBarRadius. oLattice is replaced.
int GenerateInitialBarGraph(const ZelMathBox& iBox, int iNx, int iNy, int iNz, double iBarRadius,
                            LatticeNBModel& oLattice, int iConnectivity, double iNodeRadiusFactor);

// Every frame made orthonormal (polar decomposition, Eigen's SVD), frames smoothed over
// neighbouring cells, densities clamped.
int LatticeFrameFieldsPreConditioner(LatticeFrameFields& ioField, int iNeighbourhood, double iSelfWeight,
                                     double iMaxDensity);

// The linear map of the densities' [min, max] onto [iLow, iHigh]; a constant density
// becomes iHigh.
int LatticeFrameFieldsRescaleDensityOverRange(LatticeFrameFields& ioField, double iLow, double iHigh);

// The bar graph iInitial (made by GenerateInitialBarGraph over the field's cells) turned
// along the frames: a beam's density is the mean density of the cells it borders; beams
// below iCutOff are dropped, then nodes left without a beam. Each node then moves to the
// mean, over its beams, of the far end minus the beam's lattice direction times the cell
// size (the direction is the frames' row of the beam's axis, averaged over the cells the
// beam borders), for iNbJacobi Jacobi and then iNbGaussSeidel Gauss-Seidel sweeps, the
// centroid of the nodes kept in place. Beam radius: iHalfRadius x (1 + density); a
// node's radius is the largest of its beams'. oLattice is replaced.
int FieldOrientedBarGraphOptimization(const LatticeFrameFields& iField, const LatticeNBModel& iInitial,
                                      int iNbGaussSeidel, int iNbJacobi, double iCutOff, double iHalfRadius,
                                      LatticeNBModel& oLattice);

}  // namespace lattice::poly
