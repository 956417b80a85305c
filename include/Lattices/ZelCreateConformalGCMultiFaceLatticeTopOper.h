#pragma once
// The conformal GC multi-face lattice operator ("ZelCreateConformalGCMultiFaceLattice"):
// the conformal GC lattice (ZelCreateConformalGCLatticeTopOper) between a list of support
// faces and a list of guide faces, each face with its start and end edge in lists of the
// same size (null entries allowed). The faces of a list must glue into one four-sided
// patch (see the lattice library's GeneralizedCylinder.h). One face on each side is the
// two-face operator's case and is refused.
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"

class LatticeNBModel;
class ZelNoxStream;
class ZelVolume;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCMultiFaceLatticeTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateConformalGCMultiFaceLattice)
  virtual void SetBarLength(double iBarLength) = 0;
  virtual void SetBarRadius(double iBarRadius) = 0;
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  virtual void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) = 0;
  // The lists are copied; their faces and edges are borrowed.
  virtual void SetListOfSupportFace(ZelListPtrZelFace& iFaces) = 0;
  virtual void SetListOfSupportEdgeStart(ZelListPtrZelEdge& iEdges) = 0;
  virtual void SetListOfSupportEdgeEnd(ZelListPtrZelEdge& iEdges) = 0;
  virtual void SetListOfGuideFace(ZelListPtrZelFace& iFaces) = 0;
  virtual void SetListOfGuideEdgeStart(ZelListPtrZelEdge& iEdges) = 0;
  virtual void SetListOfGuideEdgeEnd(ZelListPtrZelEdge& iEdges) = 0;
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCMultiFaceLatticeTopOper*
ZelCreateCreateConformalGCMultiFaceLatticeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. Null, with a diagnostic line, for another version,
// a record that cannot be read, or one without pattern, body or volume.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateConformalGCMultiFaceLatticeTopOper*
ZelLoadZelCreateConformalGCMultiFaceLattice(ZelNoxStream& ioStream, void* iUnused, short iVersion);
