#pragma once
// The mass-properties operator ("ZelDynImplicitMassProperties3D"): volume, centre of
// inertia and inertia matrix (about the centre, density 1) of the matter that the
// implicit volumes of a body describe. A geometric operator without parameters: create
// it on a body, Run (0 success, 1 failure), read the outputs. Before a run and after a
// failed one every output is zero. Lattice volumes ("#BG.1 ") are made explicit and add
// nothing; the bodies made for them are removed again before Run returns.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitGeoOperator.h"
#include "ZelMathMatrix3x3.h"
#include "ZelMathPoint.h"

class ZelBody;
class ZelGeoFactory;
class ZelNoxStream;
class ZelSoftwareConfiguration;
class ZelDynImplicitMassProperties3DExt;

class ExportedByQxScalarFieldsOperators ZelDynImplicitMassProperties3DOper : public ZelImplicitGeoOperator {
  ZEL_DECLARE_METACLASS(ZelDynImplicitMassProperties3DOper)
 public:
  ~ZelDynImplicitMassProperties3DOper() override;

  virtual double GetVolume() = 0;
  // Always 0.0: no computation writes it.
  virtual double GetWetArea() = 0;
  // Always 0.0.
  virtual double GetLength() = 0;
  virtual ZelMathPoint GetCenterOfGravity() = 0;
  // Ixx = integral of y^2 + z^2, Ixy = -integral of x y (about the centre of inertia).
  virtual ZelMathMatrix3x3 GetInertiaMatrix() = 0;

 protected:
  // Tells the extension which operator it belongs to; the operator owns the extension.
  ZelDynImplicitMassProperties3DOper(ZelGeoFactory& iFactory, ZelDynImplicitMassProperties3DExt& iExtension);
};

// Null for a null factory or body, a body that is not a solid (dimension 3 with both
// kind flags) or a body without implicit data; else the implementation creator's result.
ExportedByQxScalarFieldsOperators ZelDynImplicitMassProperties3DOper* ZelCreateDynImplicitMassProperties3DOper(
    ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfiguration, ZelBody* iBody);

// Replay loader of record version 1: the body of the record. Null, with a diagnostic
// line, for another version or a record that cannot be read. The pointer is ignored.
extern "C" ExportedByQxScalarFieldsOperators ZelDynImplicitMassProperties3DOper*
ZelLoadZelDynImplicitMassProperties3D(ZelNoxStream& ioStream, void* iUnused, short iVersion);
