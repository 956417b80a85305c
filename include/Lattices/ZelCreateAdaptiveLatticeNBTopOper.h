#pragma once
// The adaptive LatticeNB operator ("ZelCreateAdaptiveLatticeNB"): attaches the caller's
// lattice to one volume of a body as the bar graph "#BG.1" of a new implicit group on a
// duplicate of the body, after writing into that very lattice its bar radii: one value
// (mode 1) or a value varying along a reference direction (mode 2, given as (t, radius)
// pairs or as points with a radius each, t = (P - origin) . direction with the direction
// as given), held to the radii the volume admits.
#include <memory>
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFEngineTypes.h"
#include "ZelCreateAdaptiveTPMSTopOper.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"
#include "ZelMathPoint.h"
#include "ZelMathVector.h"

class LatticeNBModel;
class ZelNoxStream;
class ZelVolume;

class ExportedByQxScalarFieldsOperators ZelCreateAdaptiveLatticeNBTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(CreateAdaptiveLatticeNB)
  virtual void SetVolume(ZelVolume* iVolume) = 0;
  // The lattice is shared: a successful run writes its radii into it.
  virtual void SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLattice) = 0;
  virtual void SetRadiusMode(ZelAdaptiveVariableParameterMode iMode) = 0;
  virtual void SetRadius(double iRadius) = 0;
  virtual void SetRadiusReferencePoint(const ZelMathPoint& iPoint) = 0;
  virtual void SetRadiusReferenceDirection(const ZelMathVector& iDirection) = 0;
  virtual void SetRadiusReferenceLeft(const ZelMathVector& iLeft) = 0;
  virtual void SetRadiusReferenceUp(const ZelMathVector& iUp) = 0;
  // 1 linear, 2 polynomial (cubic Hermite with centred tangents).
  virtual void SetRadiusInterpolationMode(SF::InterpolationMode iMode) = 0;
  // The flat list t1, r1, t2, r2, ...
  virtual void SetRadiusByParametricValues(const ZelRawColldouble& iValues) = 0;
  virtual void SetRadiusByListOfPointsAndValues(const ZelListValZelMathPoint& iPoints,
                                                const ZelRawColldouble& iValues) = 0;
};

// Null for a null argument or a body that is not a solid.
ExportedByQxScalarFieldsOperators ZelCreateAdaptiveLatticeNBTopOper* ZelCreateCreateAdaptiveLatticeNBTopOper(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

// Replay loader of record version 1. Null, with a diagnostic line, for another version,
// a record that cannot be read, or one without lattice, body or volume.
extern "C" ExportedByQxScalarFieldsOperators ZelCreateAdaptiveLatticeNBTopOper* ZelLoadZelCreateAdaptiveLatticeNB(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
