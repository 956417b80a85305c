#pragma once
// Admissible wall thickness and voxel size of an implicit surface that fills a volume.
// The voxel, sag and radius rules are those of SF::ScalarFieldsOperatorsCommon; this
// class picks them by software level. Derived classes give the maximum curvature of
// their surface and its reference length.
//
// Switches, read once at load into this file's copies:
//   "ForceAccuracyLevel" (debug)          accuracy level 0..3 of every new calculator
//   "ForceGeometryLimitsMode" (debug)     limits mode 1..2 of every new calculator; read
//                                         again in every build at the first construction,
//                                         and that reading wins
//   "FIX_TREE_DEPTH_TO_"                  tree depth 1..20 of the thickness limits' voxel
//   "EnforceRecommendedMinGridSize"       above 0: a voxel coarser than the recommended
//                                         minimum depth is refined to it
// Integers out of range are ignored with a warning line.
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFContextedObject.h"
#include "SFEngineTypes.h"
#include "ZelDiagnostics.h"

class ZelBody;
class ZelGeoFactory;
class ZelVolume;

namespace SF {
class SFDagNode;
class SFModelContext;
class SFResourceResolver;
}  // namespace SF

class ExportedByQxScalarFieldsOperators ZelCreateImplicitSurfacesLimits : public SF::SFContextedObject {
 public:
  ZelCreateImplicitSurfacesLimits(ZelBody& iBody, const SF::SFSWContext& iContext);
  ZelCreateImplicitSurfacesLimits(const ZelCreateImplicitSurfacesLimits& iOther);
  ZelCreateImplicitSurfacesLimits& operator=(const ZelCreateImplicitSurfacesLimits& iOther) = default;
  ~ZelCreateImplicitSurfacesLimits() override;

  virtual void SetVolume(ZelVolume* iVolume);
  // 0.0: not given.
  virtual void SetThickness(double iThickness);
  // At the limits level [2.2 x minimum radius of the voxel and the sag, characteristic
  // length of the volume's box]; at older levels [1.1 x realistic voxel, GetRefLength()].
  // E_FAIL without a volume or a factory, or when the box gives no usable voxel or length.
  virtual HRESULT GetThicknessLimits(double& oMin, double& oMax) const;
  // The platform's voxel rule for the thickness (at the limits level a thickness of
  // exactly 0.0 stands for the thinnest admissible wall); outputs untouched on failure.
  virtual HRESULT ComputeAppropriateVoxelSize(const SF::ZelQxSFDiscretizationAccuracyLevel& iLevel, double& oVoxelSize,
                                              SF::ZelQxSFDiscretizationAccuracyLevel& oLevel) const;
  virtual HRESULT SetDiscretizationAccuracyLevel(const SF::ZelQxSFDiscretizationAccuracyLevel& iLevel);
  virtual HRESULT SetLimitsMode(SF::SFGeometryLimitsMode iMode);

  // Thickness carried by the graph (its offset value at older levels), capped from the
  // recommended-grid level on at twice the smallest bar radius of its bar graphs.
  // E_INVALIDARG without resolver, E_FAIL without volume, else the measurement's code
  // (S_FALSE with 0.0 when the graph carries no wall; the cap still applies).
  HRESULT GetThicknessValueFromDag(const SF::SFModelContext& iModelContext, SF::SFResourceResolver* iResolver,
                                   std::shared_ptr<SF::SFDagNode>& ioNode, SF::ZelQxSFDiscretizationAccuracyLevel iLevel,
                                   double& oThickness) const;

  // Test hook: reads this file's switch copies again, the first-use reading included,
  // as the library's load does (setenv after load has no effect otherwise).
  static void ReloadSwitchesForTest();

 protected:
  // The "FIX_TREE_DEPTH_TO_" switch as read at load (0: not set), one reading for every
  // limits class, so its range warning is printed once.
  static int FixedTreeDepth();

  virtual double GetMaxCurvature() const = 0;
  virtual double GetRefLength() const = 0;

  ZelGeoFactory* GetFactory() const;

  ZelBody* _body;
  ZelVolume* _volume = nullptr;
  double _thickness = 0.0;
  SF::ZelQxSFDiscretizationAccuracyLevel _discretizationAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel2;
};
