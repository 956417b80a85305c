#pragma once
// The field of a semi-sparse distance grid: trilinear interpolation of its values; beyond
// the band, the exact distance of the geometry when the grid keeps it, else (away from
// the box of its active values) the distance to that box plus the band's width, a lower
// bound of the distance to the geometry that keeps growing away from it.
#include <memory>

#include "SFFieldSource.h"
#include "SemiSparseVoxelGrid.h"
#include "ZelMathBox.h"

namespace SF {

class SFSemiSparseGridSource : public SFFieldSource {
 public:
  explicit SFSemiSparseGridSource(std::shared_ptr<const qeo::geometry::SemiSparseVoxelGrid> iGrid);
  double Evaluate(const ZelMathPoint& iPoint) const override;
  void EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ,
                     double* oValues) const override;
  double GetGradientStep() const override { return 0.5 * _grid->GetStep(); }
  // With the exact distance beyond the band: the distance is 1-Lipschitz and the band's
  // interpolated values lie within two steps of it.
  bool EncloseBox(const double iLow[3], const double iHigh[3], double& oLow, double& oHigh) const override;
  // A source over a grid imported from the same geometry (a copy of one import) with the
  // same lattice and exact distance.
  bool SameField(const SFFieldSource& iOther) const override;
  const std::shared_ptr<const qeo::geometry::SemiSparseVoxelGrid>& GetGrid() const { return _grid; }

 private:
  // Whether a read of iValue lies beyond the band, where the exact distance serves.
  bool TakesExact(double iValue) const;
  double Extend(const ZelMathPoint& iPoint, double iValue) const;

  std::shared_ptr<const qeo::geometry::SemiSparseVoxelGrid> _grid;
  std::shared_ptr<const SFFieldSource> _beyondBand;  // exact values beyond the band
  ZelMathBox _activeBox;  // world box of the active values
};

}  // namespace SF
