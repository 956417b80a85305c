#pragma once
// Implementation of the conformal GC lattice operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelCreateConformalGCLatticeTopOper.h"

class ZelCreateConformalGCLatticeTopExt;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCLatticeTopOperImpl
    : public ZelCreateConformalGCLatticeTopOper {
  // GetDefaultOperatorId: "ZelCreateConformalGCLattice", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(CreateConformalGCLattice)
  void SetBarLength(double iBarLength) override;
  void SetBarRadius(double iBarRadius) override;
  void SetVolume(ZelVolume* iVolume) override;
  void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) override;
  void SetSupportFace(ZelFace* iFace) override;
  void SetSupportEdgeStart(ZelEdge* iEdge) override;
  void SetSupportEdgeEnd(ZelEdge* iEdge) override;
  void SetGuideFace(ZelFace* iFace) override;
  void SetGuideEdgeStart(ZelEdge* iEdge) override;
  void SetGuideEdgeEnd(ZelEdge* iEdge) override;
};

// Null for a null argument; accepts any body.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCLatticeTopOperImpl* ZelCreateCreateConformalGCLatticeTopOperImpl(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
