#pragma once
// The OpenVDB grid inside a SemiSparseVoxelGrid. Platform sources only: library code
// never includes a third-party header.
#include <openvdb/openvdb.h>
#include "SemiSparseVoxelGrid.h"
#include "SFFieldSource.h"

namespace qeo::geometry {

struct SemiSparseVoxelGrid::Impl {
  openvdb::FloatGrid::Ptr grid;
  // The exact distance of the geometry the grid samples, where its values stop at the
  // band (none for a grid of another origin).
  std::shared_ptr<const SF::SFFieldSource> beyondBand;
};

// A float grid with the step and origin of a lattice (point (i, j, k) at origin + step * ijk).
openvdb::FloatGrid::Ptr MakeVDBGrid(double iStep, const ZelMathPoint& iOrigin, float iBackground);

}  // namespace qeo::geometry
