#pragma once
// Implementation of the conformal GC multi-face lattice operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOper.h"

class ZelCreateConformalGCMultiFaceLatticeTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCMultiFaceLatticeTopOperImpl
    : public ZelCreateConformalGCMultiFaceLatticeTopOper {
  // GetDefaultOperatorId: "ZelCreateConformalGCMultiFaceLattice", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateConformalGCMultiFaceLattice)
  void SetBarLength(double iBarLength) override;
  void SetBarRadius(double iBarRadius) override;
  void SetVolume(ZelVolume* iVolume) override;
  void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) override;
  void SetListOfSupportFace(ZelListPtrZelFace& iFaces) override;
  void SetListOfSupportEdgeStart(ZelListPtrZelEdge& iEdges) override;
  void SetListOfSupportEdgeEnd(ZelListPtrZelEdge& iEdges) override;
  void SetListOfGuideFace(ZelListPtrZelFace& iFaces) override;
  void SetListOfGuideEdgeStart(ZelListPtrZelEdge& iEdges) override;
  void SetListOfGuideEdgeEnd(ZelListPtrZelEdge& iEdges) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCMultiFaceLatticeTopOperImpl*
ZelCreateCreateConformalGCMultiFaceLatticeTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
