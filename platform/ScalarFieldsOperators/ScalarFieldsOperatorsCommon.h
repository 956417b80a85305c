#pragma once
// Voxel, sag and radius rules of the scalar-field operators.
//
// Tree depth d puts 2^d cells along the box's largest side: voxel = largest side / 2^d.
// The default depth 8 gives 257 points along the largest side (a 20 mm cube renders on
// 17 M points); depths are kept within [1, 20].
//
// Sag (chordal deviation allowed) of an accuracy level, from the length tolerance:
//   level 0: 100 tol, 1: 30 tol, 2: 10 tol, 3: 3 tol.
// Smallest radius a grid of step v renders within a sag s: a curve of radius r deviates
// from its chord v by v^2 / (8 r); and a feature narrower than two steps on each side
// is not rendered at all:  r_min = max(k v, v^2 / (8 s)) with k = 2 (k = 1.5 in the
// extended limits mode). So the thinnest admissible wall, 2.2 r_min, is at least 4.4
// voxels (3.3 extended).
// Appropriate voxel for a wall of thickness t at level L: t / n(L) with n = 2, 3, 4, 6
// for levels 0 to 3 (four voxels across a wall at the default level), no finer than the
// tolerance and no finer than depth 11; when the depth cap coarsens the step, the
// effective level is lowered to the level that step still honours.
//
// Thickness carried by a graph: every wall node below the root (operands and the
// memoized graphs of resources; nothing is resolved) gives a total wall thickness, and
// the thinnest wall wins, since that is what a grid must resolve:
//   offset (39) of ABS(f) by d > 0             t = 2 d   (a sheet |D(f)| - d)
//   offset (39) of any other field by d        t = |d|   (one face moved by d)
//   varying offset (42) with a constant offset  as the offset node; any other varying
//                                              offset carries no readable thickness
//   offset with domains (45), thickness t      t
//   asymmetric offset with domains (48)        t = d1 + d2 (the wall -d1 <= D <= d2)
// Walls whose thickness is not positive and finite are skipped. The offset value of
// the older levels reads the same walls but gives the offset distance: half the
// thickness of a two-sided wall (39 over ABS, 45, 48), |d| for a one-sided offset.
// A graph that carries no wall gives 0.0 and S_FALSE, which is not a failure:
// callers then size the grid from the thinnest admissible wall.
#include <cstdint>
#include <memory>
#include "SFEngineTypes.h"
#include "SFSWContext.h"
#include "ZelDiagnostics.h"
#include "ZelMathBox.h"

class ZelTolerance;
class LatticeNBModel;

namespace SF {

class SFDagNode;
class SFModelContext;

class ScalarFieldsOperatorsCommon {
 public:
  explicit ScalarFieldsOperatorsCommon(const SFSWContext& iContext);

  static constexpr int kMinDepth = 1;
  static constexpr int kMaxDepth = 20;
  static constexpr int kMaxAppropriateDepth = 11;

  // The three integers: default expected depth, recommended minimum depth, and the
  // accuracy level that belongs to that minimum.
  int GetDefaultExpectedDepth() const { return _defaultExpectedDepth; }
  int GetRecommendedMinimumDepth() const { return _recommendedMinimumDepth; }
  ZelQxSFDiscretizationAccuracyLevel GetRecommendedMinimumDepthLevel() const { return _recommendedLevel; }

  // 0.0 for an empty box; the depth is clamped to [1, 20].
  double GetVoxelSizeFromExpectedDepth(const ZelMathBox& iBox, int iDepth) const;
  // Smallest depth whose voxel is at most iVoxelSize, in [1, 20]; 0 for bad input.
  unsigned GetExpectedDepthFromVoxelSize(const ZelMathBox& iBox, double iVoxelSize) const;
  double GetSagFromDiscretizationAccuracyLevel(const ZelTolerance& iTolerance, ZelQxSFDiscretizationAccuracyLevel iLevel) const;
  double MinRadiusFromVoxelSizeAndSag(double iVoxelSize, double iSag) const;
  // Voxel that resolves a curvature iMaxCurvature within the level's sag, never coarser
  // than the default depth; oLevel (optional) receives the level used.
  double GetRealisticVoxelSize(const ZelMathBox& iBox, double iMaxCurvature, const ZelTolerance& iTolerance,
                               ZelQxSFDiscretizationAccuracyLevel iLevel, ZelQxSFDiscretizationAccuracyLevel* oLevel) const;
  // The same for a field: its thinnest wall (thickness rule below) raises the curvature
  // to at least the one the wall can follow. A null field or one without walls gives the
  // rule above.
  double GetRealisticVoxelSize(const ZelMathBox& iBox, const std::shared_ptr<SFDagNode>& iField, double iMaxCurvature,
                               const ZelTolerance& iTolerance, ZelQxSFDiscretizationAccuracyLevel iLevel,
                               ZelQxSFDiscretizationAccuracyLevel* oLevel) const;
  // Largest curvature a wall of thickness t can follow: 2 / t (a radius of half the wall).
  double GetMinimumOfMaxCurvatureFromThickness(double iThickness) const;
  // E_INVALIDARG for an empty box, or a thickness or tolerance that is not positive and finite.
  HRESULT ComputeAppropriateVoxelSize(const ZelMathBox& iBox, double iThickness, const ZelTolerance& iTolerance,
                                      ZelQxSFDiscretizationAccuracyLevel iRequestedLevel, double* oVoxelSize,
                                      ZelQxSFDiscretizationAccuracyLevel* oEffectiveLevel) const;
  // Smallest beam-end radius of a lattice; the largest double for a lattice without beams.
  double GetMinRadius(const LatticeNBModel& iModel) const;
  // Total thickness of the thinnest wall of the graph (rules above): S_OK with the
  // thickness, S_FALSE with 0.0 when the graph carries none, E_INVALIDARG for a null
  // root. The model context is not needed: nothing is resolved.
  HRESULT GetThicknessValue(const SFModelContext& iModelContext, const std::shared_ptr<SFDagNode>& iNode,
                            double& oThickness) const;
  // Offset distance of the thinnest wall (rules above), with the same codes.
  HRESULT GetOffSetValue(const SFModelContext& iModelContext, const std::shared_ptr<SFDagNode>& iNode,
                         double& oOffset) const;

  const SFSWContext& GetContext() const { return _context; }

 private:
  SFSWContext _context;
  int _defaultExpectedDepth = 8;
  int _recommendedMinimumDepth = 7;
  ZelQxSFDiscretizationAccuracyLevel _recommendedLevel = ZelQxSFDiscretizationAccuracyLevel1;
};

}  // namespace SF
