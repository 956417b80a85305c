#include "ZelDynImplicitMassProperties3DOperImpl.h"

#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoOperatorCreation.h"
#include "ZelDynImplicitMassProperties3DExt.h"
#include "ZelGeoFactory.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelNoxQrtScaleManager.h"
#include "ZelNoxStream.h"
#include "ZelSoftwareConfiguration.h"

ZEL_DEFINE_METACLASS(ZelDynImplicitMassProperties3DOper, ZelNoxOperator::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelDynImplicitMassProperties3DOperImpl, ZelDynImplicitMassProperties3DOper::StaticMetaClass())

ZelDynImplicitMassProperties3DOper::ZelDynImplicitMassProperties3DOper(ZelGeoFactory& iFactory,
                                                                       ZelDynImplicitMassProperties3DExt& iExtension)
    : ZelImplicitGeoOperator(iFactory, iExtension) {
  iExtension.SetOperator(this);
}

ZelDynImplicitMassProperties3DOper::~ZelDynImplicitMassProperties3DOper() = default;

ZelDynImplicitMassProperties3DOperImpl::ZelDynImplicitMassProperties3DOperImpl(
    ZelGeoFactory& iFactory, ZelDynImplicitMassProperties3DExt& iExtension)
    : ZelDynImplicitMassProperties3DOper(iFactory, iExtension) {}

ZelDynImplicitMassProperties3DOperImpl::~ZelDynImplicitMassProperties3DOperImpl() = default;

ZelDynImplicitMassProperties3DOperImpl* ZelDynImplicitMassProperties3DOperImpl::New(
    ZelGeoFactory& iFactory, ZelDynImplicitMassProperties3DExt& iExtension) {
  return new ZelDynImplicitMassProperties3DOperImpl(iFactory, iExtension);
}

const ZelString* ZelDynImplicitMassProperties3DOperImpl::GetDefaultOperatorId() {
  return ZelDynImplicitMassProperties3DExt::GetDefaultOperatorId();
}

ZelDynImplicitMassProperties3DExt& ZelDynImplicitMassProperties3DOperImpl::GetExtension() const {
  return *static_cast<ZelDynImplicitMassProperties3DExt*>(_extension);
}

double ZelDynImplicitMassProperties3DOperImpl::GetVolume() { return GetExtension().GetVolume(); }
double ZelDynImplicitMassProperties3DOperImpl::GetWetArea() { return GetExtension().GetWetArea(); }
double ZelDynImplicitMassProperties3DOperImpl::GetLength() { return GetExtension().GetLength(); }
ZelMathPoint ZelDynImplicitMassProperties3DOperImpl::GetCenterOfGravity() {
  return GetExtension().GetCenterOfGravity();
}
ZelMathMatrix3x3 ZelDynImplicitMassProperties3DOperImpl::GetInertiaMatrix() {
  return GetExtension().GetInertiaMatrix();
}

ZelDynImplicitMassProperties3DOperImpl* ZelCreateBuildExplicitPolyBodyOperImpl(ZelGeoFactory* iFactory,
                                                                               ZelSoftwareConfiguration* iConfiguration,
                                                                               ZelBody* iBody) {
  return ZelGeoOperatorCreation::CreateImpl<ZelDynImplicitMassProperties3DOperImpl, ZelDynImplicitMassProperties3DExt>(
      iFactory, iConfiguration, iBody);
}

ZelDynImplicitMassProperties3DOper* ZelCreateDynImplicitMassProperties3DOper(ZelGeoFactory* iFactory,
                                                                           ZelSoftwareConfiguration* iConfiguration,
                                                                           ZelBody* iBody) {
  return ZelGeoOperatorCreation::Create<ZelDynImplicitMassProperties3DOperImpl, ZelDynImplicitMassProperties3DExt>(
      iFactory, iConfiguration, iBody);
}

ZelDynImplicitMassProperties3DOper* ZelLoadZelDynImplicitMassProperties3D(ZelNoxStream& ioStream, void*,
                                                                          short iVersion) {
  // A record version this loader does not know is refused; the host process goes on.
  ZEL_DIAG_RETURN_UNLESS(iVersion == 1, nullptr);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelBody* body = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(body, nullptr);
  ZelDynImplicitMassProperties3DOper* op =
      ZelCreateDynImplicitMassProperties3DOper(load.factory, load.topData.GetSoftwareConfiguration(), body);
  ZEL_DIAG_RETURN_IF_NULL(op, nullptr);
  op->SetNoxQrtScaleManager(new ZelNoxQrtScaleManager);
  load.Keep();
  return op;
}
