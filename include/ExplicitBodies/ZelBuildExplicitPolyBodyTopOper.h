#pragma once
// The explicit-poly-body operator ("ZelBuildExplicitPolyBody"): converts every implicit
// volume of a body into explicit closed polyhedral geometry, one volume after another.
// A lattice volume (expression text exactly "#BG.1 ") goes through the lattice bar-graph
// converter, any other through the implicit-to-explicit converter of the software level.
// The result body of each conversion is the input of the next; the last one is the
// operator's result (the input body itself when the body has no implicit volume).
//
// Calling order: create, set parameters, run, take the result with GetResult; the
// status, step and genus getters describe the last conversion of the last run.
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFEngineTypes.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"
#include "ZelVRepType.h"

class ZelNoxStream;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitPolyBodyTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(BuildExplicitPolyBody)
  // Every setter stores its argument unchanged (no range check).
  // Bar joining of lattice volumes (handed to the lattice library); default NONE.
  virtual void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) = 0;
  // Converter settings: ghost faces (default 0), clean cut (default 0; 1 cuts the body
  // by its volume and turns the contact blend off on the implicit path before the
  // contact blend is applied), contact blend (default 1).
  virtual void SetGhostFacesMode(int iMode) = 0;
  virtual void SetCleanCutMode(int iMode) = 0;
  virtual void SetContactBlendMode(int iMode) = 0;
  // Geometry limits mode of the scalar-field context (default 1).
  virtual void SetLimitsMode(int iMode) = 0;
  // Smoothing amplitude of lattice volumes; default 0.0.
  virtual void SetSmoothingAmplitude(double iAmplitude) = 0;
  // Requested discretisation accuracy level; default 2.
  virtual void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) = 0;
  // The requested level before a run; after a run the level the last conversion used
  // (8 after a lattice volume).
  virtual SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() = 0;
  // Voxel step of the last implicit conversion; -1.0 before any and after a lattice one.
  virtual double GetDiscretizationStep() = 0;
  // Chordal tolerance of the decimation; 0.0 (default) means none on the implicit path
  // and the sag of the accuracy level on the lattice path.
  virtual void SetDecimationTolerance(double iTolerance) = 0;
  // Cavity volumes declared as extra inputs (record and replay only; the geometry does
  // not depend on them). The list is copied, the volumes are borrowed.
  virtual void SetCavities(const ZelListPtrZelVolume& iCavities) = 0;
  // Asks the implicit converter for the genus of the iso-surface; default off.
  virtual void EnableGenusComputation(bool iEnable) = 0;
  // Genus of the last implicit conversion run with genus computation on (0 at first).
  virtual int GetIsoSurfaceGenus() = 0;
  // Number of connected components the iso-surface keeps; default 1.
  virtual void SetNbConnectedComponents(int iCount) = 0;
};

// Null for a null argument or a body that is not a solid (dimension 3, both kind flags).
ExportedByQxScalarFieldsOperators ZelBuildExplicitPolyBodyTopOper* ZelCreateBuildExplicitPolyBodyTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record versions 1 to 4. Null, with a diagnostic line, for another
// version or a record that cannot be read (nothing the record added stays in the
// factory then). The pointer argument is ignored.
extern "C" ExportedByQxScalarFieldsOperators ZelBuildExplicitPolyBodyTopOper* ZelLoadZelBuildExplicitPolyBody(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
