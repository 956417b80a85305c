#pragma once
// The scalars-at-points operator ("ZelComputeScalarsAtPoints"): evaluates the scalar
// field of one implicit volume of a body (negative inside) at the caller's points and
// writes one value per point into the caller's buffer. A geometric operator: no result
// body, no journal.
//
// Calling order: create, SetVolume, SetPoints, SetOutputBufferForScalars (exactly
// GetPointCount() x 8 bytes), Run (0 success, 1 failure), read the buffer. A later
// SetPoints that changes the points drops the accepted buffer. The arrays are borrowed
// unless FreePointsAndScalarsWhenDone(non-zero) was called (they are then freed with
// free, so they must come from malloc).
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitGeoOperator.h"

class ZelBody;
class ZelVolume;
class ZelGeoFactory;
class ZelNoxStream;
class ZelSoftwareConfiguration;
class ZelComputeScalarsAtPointsExt;

class ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsOper : public ZelImplicitGeoOperator {
  ZEL_DECLARE_METACLASS(ZelComputeScalarsAtPointsOper)
 public:
  ~ZelComputeScalarsAtPointsOper() override;

  // The volume to evaluate (borrowed); always 0.
  virtual long SetVolume(ZelVolume* iVolume) = 0;
  // iPointCount points, x y z each (borrowed). E_INVALIDARG for a negative count.
  virtual long SetPoints(int iPointCount, double* iPoints) = 0;
  // iBufferSize bytes, which must be GetPointCount() x 8; else E_FAIL, nothing stored.
  virtual long SetOutputBufferForScalars(int iBufferSize, double* iBuffer) = 0;
  // Non-zero: the operator frees the arrays with free when cleared or destroyed.
  virtual void FreePointsAndScalarsWhenDone(int iFree) = 0;
  virtual int GetPointCount() = 0;
  virtual double* GetPoints() = 0;
  // The accepted buffer; null when none is accepted for the current points.
  virtual double* GetScalars() = 0;

 protected:
  // Tells the extension which operator it belongs to; the operator owns the extension.
  ZelComputeScalarsAtPointsOper(ZelGeoFactory& iFactory, ZelComputeScalarsAtPointsExt& iExtension);
};

// Null for a null factory or body, a body that is not a solid (dimension 3 with both
// kind flags) or a body without implicit data; else the implementation creator's
// result. A null configuration takes the creators' default (level 8711, capped by the
// build).
ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsOper* ZelCreateComputeScalarsAtPointsOper(
    ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfiguration, ZelBody* iBody);

// Replay loader of record version 1: the body, the volume and the points of the record
// (the loaded operator owns a copy of the points and a buffer of its own, freed with
// it). Null, with a diagnostic line, for another version or a record that cannot be
// read. The pointer argument is ignored.
extern "C" ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsOper* ZelLoadZelComputeScalarsAtPoints(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);
