#pragma once
// Implementation of the scalars-at-points operator: every operation forwards to the
// extension ZelComputeScalarsAtPointsExt.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelComputeScalarsAtPointsOper.h"

class ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsOperImpl : public ZelComputeScalarsAtPointsOper {
  ZEL_DECLARE_METACLASS(ZelComputeScalarsAtPointsOperImpl)
 public:
  ~ZelComputeScalarsAtPointsOperImpl() override;
  // A new operator owning iExtension.
  static ZelComputeScalarsAtPointsOperImpl* New(ZelGeoFactory& iFactory, ZelComputeScalarsAtPointsExt& iExtension);
  // The static id "ZelComputeScalarsAtPoints", never null.
  static const ZelString* GetDefaultOperatorId();

  long SetVolume(ZelVolume* iVolume) override;
  long SetPoints(int iPointCount, double* iPoints) override;
  long SetOutputBufferForScalars(int iBufferSize, double* iBuffer) override;
  void FreePointsAndScalarsWhenDone(int iFree) override;
  int GetPointCount() override;
  double* GetPoints() override;
  double* GetScalars() override;

  // The extension (for the host and tests: parameters and read-back values).
  ZelComputeScalarsAtPointsExt& GetExtension() const;

 protected:
  ZelComputeScalarsAtPointsOperImpl(ZelGeoFactory& iFactory, ZelComputeScalarsAtPointsExt& iExtension);
};

// Null for a null factory or body, or when no configuration can be made; accepts any
// body otherwise.
ExportedByQxScalarFieldsOperators ZelComputeScalarsAtPointsOperImpl* ZelCreateComputeScalarsAtPointsOperImpl(
    ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfiguration, ZelBody* iBody);
