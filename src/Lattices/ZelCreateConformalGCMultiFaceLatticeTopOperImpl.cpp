/*
 * Passes the settings of the multi-face conformal lattice operator to the extension returned by
 * Ext(). Faces and edges travel as six lists, three for the support side and three for the guide
 * side, and nothing is checked at this level.
 */
#include "ZelCreateConformalGCMultiFaceLatticeTopOperImpl.h"
#include "LatticeNBModel.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLatticeOperatorIds.h"

ZEL_DEFINE_OPERATOR_CLASSES(CreateConformalGCMultiFaceLattice)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(CreateConformalGCMultiFaceLattice)

using Impl = ZelCreateConformalGCMultiFaceLatticeTopOperImpl;

const ZelString* Impl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCMultiFaceLattice);
}

void Impl::SetBarLength(double iBarLength) { Ext()->SetBarLength(iBarLength); }
void Impl::SetBarRadius(double iBarRadius) { Ext()->SetBarRadius(iBarRadius); }
void Impl::SetVolume(ZelVolume* iVolume) { Ext()->SetVolume(iVolume); }
void Impl::SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) { Ext()->SetLatticePatternNBModel(iPattern); }
// Sizes are not compared here, so a side's three lists can be set one after another; they must
// agree by the time CheckInputs runs. The parameters are non-const references, so the caller needs
// a named list and cannot pass a temporary.
void Impl::SetListOfSupportFace(ZelListPtrZelFace& iFaces) { Ext()->SetListOfSupportFace(iFaces); }
void Impl::SetListOfSupportEdgeStart(ZelListPtrZelEdge& iEdges) { Ext()->SetListOfSupportEdgeStart(iEdges); }
void Impl::SetListOfSupportEdgeEnd(ZelListPtrZelEdge& iEdges) { Ext()->SetListOfSupportEdgeEnd(iEdges); }
void Impl::SetListOfGuideFace(ZelListPtrZelFace& iFaces) { Ext()->SetListOfGuideFace(iFaces); }
void Impl::SetListOfGuideEdgeStart(ZelListPtrZelEdge& iEdges) { Ext()->SetListOfGuideEdgeStart(iEdges); }
void Impl::SetListOfGuideEdgeEnd(ZelListPtrZelEdge& iEdges) { Ext()->SetListOfGuideEdgeEnd(iEdges); }
