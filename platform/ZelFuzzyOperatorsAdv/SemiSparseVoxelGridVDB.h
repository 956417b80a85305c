#pragma once
// The OpenVDB grid inside a SemiSparseVoxelGrid. Platform sources only: library code
// never includes a third-party header.
#include <array>
#include <memory>
#include <vector>
#include <openvdb/openvdb.h>
#include "SemiSparseVoxelGrid.h"
#include "SFFieldSource.h"

namespace qeo::geometry {

struct SemiSparseVoxelGrid::Impl {
  openvdb::FloatGrid::Ptr grid;
  // The exact distance of the geometry the grid samples, where its values stop at the
  // band (none for a grid of another origin).
  std::shared_ptr<const SF::SFFieldSource> beyondBand;
  // What an imported distance was made from, so that an import of the same geometry
  // copies the grid instead of computing it again (the interior band follows from these).
  // Grids that hold one import hold the same values: whoever writes a grid drops it.
  struct Import {
    std::vector<ZelMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    double step = 0.0, exterior = 0.0;
    bool closed = false;
    bool operator==(const Import&) const = default;
  };
  std::shared_ptr<const Import> import;
};

// A float grid with the step and origin of a lattice (point (i, j, k) at origin + step * ijk).
openvdb::FloatGrid::Ptr MakeVDBGrid(double iStep, const ZelMathPoint& iOrigin, float iBackground);

}  // namespace qeo::geometry
