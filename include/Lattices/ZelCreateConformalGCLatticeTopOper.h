#pragma once
// The conformal GC lattice operator ("ZelCreateConformalGCLattice"): fills one volume of
// a body with a lattice of bars that follows the generalized cylinder spanned between a
// support face and a guide face of the volume (each optionally bounded by a start and
// an end edge). A pattern lattice, scaled into the unit cube, is repeated in the cells of
// the cylinder (as many along each direction as the bar length fits, at least 3), every
// bar gets the bar radius, and the lattice, cleaned against the volume, becomes the bar
// graph "#BG.1" of a new implicit group on the volume of a duplicate of the body.
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"

class LatticeNBModel;
class ZelEdge;
class ZelFace;
class ZelNoxStream;
class ZelVolume;

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCLatticeTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateConformalGCLattice)
  virtual void SetBarLength(double iBarLength) = 0;
  virtual void SetBarRadius(double iBarRadius) = 0;
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  // The pattern is shared, not copied.
  virtual void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) = 0;
  // Faces and edges are borrowed; null is allowed (a null edge leaves the side to the
  // face's own boundary).
  virtual void SetSupportFace(ZelFace* iFace) = 0;
  virtual void SetSupportEdgeStart(ZelEdge* iEdge) = 0;
  virtual void SetSupportEdgeEnd(ZelEdge* iEdge) = 0;
  virtual void SetGuideFace(ZelFace* iFace) = 0;
  virtual void SetGuideEdgeStart(ZelEdge* iEdge) = 0;
  virtual void SetGuideEdgeEnd(ZelEdge* iEdge) = 0;
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateConformalGCLatticeTopOper* ZelCreateCreateConformalGCLatticeTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. Null, with a diagnostic line, for another version,
// a record that cannot be read, or one without pattern, body or volume.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateConformalGCLatticeTopOper* ZelLoadZelCreateConformalGCLattice(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
