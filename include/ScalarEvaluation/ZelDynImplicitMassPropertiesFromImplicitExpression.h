#pragma once
// Mass-properties evaluator of one implicit volume.
//
// The tree-based converter stopped after the render: the volume's full expression is
// rendered on a dense grid whose step is 0.004 times the largest extent of the volume's
// box and added to a shared InertiaFromSF integrator. The integrated field is the
// surface's field inside the volume (intersected with the cavity's signed distance), so
// that neither the grid margin outside the volume nor the open-face bands of the
// converter's expression change the matter. Meshing,
// closing, cutting and journal work never happen.
//
// Ownership: the constructor's pointers are borrowed (see the base class); the
// partition bodies Run makes are removed from the factory on every return and throw.
// One evaluator serves one volume and one Run.
#include <memory>

#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionVRep.h"

class InertiaFromSF;

class ExportedByQxScalarFieldsOperators ZelDynImplicitMassPropertiesFromImplicitExpression
    : public ZelBuildExplicitBodyFromImplicitExpressionVRep {
 public:
  // Same arguments as the tree-based converter; both accuracy levels start at 0.
  ZelDynImplicitMassPropertiesFromImplicitExpression(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume,
                                                     ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData,
                                                     const SF::SFSWContext& iContext);
  ~ZelDynImplicitMassPropertiesFromImplicitExpression() override;

  // The converter's own run stays available (unused by the mass-properties operator).
  using ZelBuildExplicitBodyFromImplicitExpressionVRep::Run;

  // Renders the volume and adds it to iIntegrator (borrowed through the shared pointer;
  // may be shared with other evaluators). iProgressBar may be null. Returns the
  // integrator's status (not negative) on success, else the failing stage's negative
  // code (0x8000FFFF for a null integrator; a failed render is returned and nothing is
  // integrated). A pending error of the partition or graph stage is thrown (the catcher
  // owns it), and an error the render stage raises passes through.
  long Run(std::shared_ptr<InertiaFromSF> iIntegrator, ZelNoxProgressBar* iProgressBar);

  // _discretizationStep = 0.004 x the largest extent of iBox; both accuracy levels 1;
  // oDag is left untouched. 0, or E_FAIL (0x80004005) for a box without extent.
  long ComputeAppropriateVoxelSize(const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDag) override;

  // The converter's full expression (same checks and codes); unless the surface's own
  // text holds a face-group reference, the text then becomes
  // "I #BPH.Cavity " + surface text + "  $": the surface's field inside the volume.
  long BuildFullDAGExpression(std::string& oFullExpression, double iCharacteristicLength) override;
};
