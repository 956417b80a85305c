#pragma once
// The explicit-shell-surface operator ("ZelBuildExplicitShellSurface"): the explicit
// shell surface of the periodic surface of every implicit volume of a body, each cut by
// its volume, gathered into one result body of open shells.
//
// Calling order: create, set parameters, run, take the result with GetResult; the
// status, step and genus getters describe the last volume built.
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFEngineTypes.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"
#include "ZelVRepType.h"

class ZelNoxStream;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitShellSurfaceTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(BuildExplicitShellSurface)
  // Every setter stores its argument unchanged.
  // Kept and recorded; the shells do not depend on them.
  virtual void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) = 0;
  virtual void SetSmoothingAmplitude(double iAmplitude) = 0;
  // Geometry limits mode of the builders' context (default 1; not recorded).
  virtual void SetLimitsMode(int iMode) = 0;
  // Requested accuracy level (default 2); each built volume writes back the level it used.
  virtual void SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel iLevel) = 0;
  virtual SF::ZelQxSFDiscretizationAccuracyLevel GetDiscretizationAccuracyStatus() const = 0;
  // Voxel step of the last built volume; -1.0 before any.
  virtual double GetDiscretizationStep() const = 0;
  // Chordal tolerance of the decimation; 0.0 (default): none (not recorded).
  virtual void SetDecimationTolerance(double iTolerance) = 0;
  // Cavity volumes, declared and recorded as extra inputs; the list is copied.
  virtual void SetCavities(const ZelListPtrZelVolume& iCavities) = 0;
  // Connected components kept per volume: -1 (default) all (one at levels without
  // counts), 0 those in clash with the cavity, n the n largest.
  virtual void SetNbConnectedComponents(int iCount) = 0;
  // Genus 1 - (V - E + T) / 2 of the iso-surface (off by default; not recorded); a genus
  // only for one closed component.
  virtual void EnableGenusComputation(bool iEnable) = 0;
  virtual int GetIsoSurfaceGenus() const = 0;
};

// Null for a null argument or a body that is not a solid (dimension 3, both kind flags).
ExportedByQxScalarFieldsOperators ZelBuildExplicitShellSurfaceTopOper* ZelCreateBuildExplicitShellSurfaceTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record versions 1 and 2. Null, with a diagnostic line, for another
// version or a record that cannot be read; the host process goes on.
extern "C" ExportedByQxScalarFieldsOperators ZelBuildExplicitShellSurfaceTopOper* ZelLoadZelBuildExplicitShellSurface(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
