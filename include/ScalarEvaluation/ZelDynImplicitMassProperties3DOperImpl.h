#pragma once
// Implementation of the mass-properties operator: every getter forwards to the
// extension ZelDynImplicitMassProperties3DExt.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelDynImplicitMassProperties3DOper.h"
#include "ZelString.h"

class ExportedByQxScalarFieldsOperators ZelDynImplicitMassProperties3DOperImpl
    : public ZelDynImplicitMassProperties3DOper {
  ZEL_DECLARE_METACLASS(ZelDynImplicitMassProperties3DOperImpl)
 public:
  ~ZelDynImplicitMassProperties3DOperImpl() override;
  // A new operator owning iExtension.
  static ZelDynImplicitMassProperties3DOperImpl* New(ZelGeoFactory& iFactory,
                                                     ZelDynImplicitMassProperties3DExt& iExtension);
  // The operator's static id "ZelDynImplicitMassProperties3D" (built when the library is loaded); never null.
  static const ZelString* GetDefaultOperatorId();

  double GetVolume() override;
  double GetWetArea() override;
  double GetLength() override;
  ZelMathPoint GetCenterOfGravity() override;
  ZelMathMatrix3x3 GetInertiaMatrix() override;

  // The extension (for the host and tests: progress bar, replay record).
  ZelDynImplicitMassProperties3DExt& GetExtension() const;

 protected:
  ZelDynImplicitMassProperties3DOperImpl(ZelGeoFactory& iFactory, ZelDynImplicitMassProperties3DExt& iExtension);
};

// The implementation creator (exported under this name): null for a null factory or
// body, or when no configuration can be made (a null one is replaced by the creators'
// default, level 8711); accepts any body otherwise.
ExportedByQxScalarFieldsOperators ZelDynImplicitMassProperties3DOperImpl* ZelCreateBuildExplicitPolyBodyOperImpl(
    ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfiguration, ZelBody* iBody);
