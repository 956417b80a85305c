/*
 * Passes the bar sizes, volume, pattern, faces and edges of the two-face conformal lattice
 * operator to the extension returned by Ext(). Nothing is checked at this level; the faces are
 * examined later by the extension's CheckInputs.
 */
#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "LatticeNBModel.h"
#include "ZelCreateConformalGCLatticeTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateConformalGCLattice)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateConformalGCLattice)

const ZelString* ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId() {
  // Callable without an operator object, which lets the extension's GetOperatorId return the same
  // id.
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCLattice);
}

void ZelCreateConformalGCLatticeTopOperImpl::SetBarLength(double iBarLength) { Ext()->SetBarLength(iBarLength); }
void ZelCreateConformalGCLatticeTopOperImpl::SetBarRadius(double iBarRadius) { Ext()->SetBarRadius(iBarRadius); }
void ZelCreateConformalGCLatticeTopOperImpl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
void ZelCreateConformalGCLatticeTopOperImpl::SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) {
  Ext()->SetLatticePatternNBModel(iPattern);
}
// The face and edge setters end in plain pointer assignments in the extension, which does not
// delete the objects. They have to stay alive until the run and any saving are done, and passing
// null clears an input.
void ZelCreateConformalGCLatticeTopOperImpl::SetSupportFace(ZelFace* iFace) { Ext()->SetSupportFace(iFace); }
void ZelCreateConformalGCLatticeTopOperImpl::SetSupportEdgeStart(ZelEdge* iEdge) { Ext()->SetSupportEdgeStart(iEdge); }
void ZelCreateConformalGCLatticeTopOperImpl::SetSupportEdgeEnd(ZelEdge* iEdge) { Ext()->SetSupportEdgeEnd(iEdge); }
void ZelCreateConformalGCLatticeTopOperImpl::SetGuideFace(ZelFace* iFace) { Ext()->SetGuideFace(iFace); }
void ZelCreateConformalGCLatticeTopOperImpl::SetGuideEdgeStart(ZelEdge* iEdge) { Ext()->SetGuideEdgeStart(iEdge); }
void ZelCreateConformalGCLatticeTopOperImpl::SetGuideEdgeEnd(ZelEdge* iEdge) { Ext()->SetGuideEdgeEnd(iEdge); }
