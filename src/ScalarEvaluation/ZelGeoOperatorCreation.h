#pragma once
// The creators shared by the scalars-at-points and mass-properties operators: both are
// geometric operators on one implicit body, made the same way.
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperGeoExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxLevels.h"
#include "ZelSoftwareConfiguration.h"

namespace ZelGeoOperatorCreation {

// The implementation on a new extension (factory, configuration, body); with no
// configuration, one at the creators' level, released once the extension holds its
// own reference. Null when an input is missing or an allocation fails.
template <class Impl, class Ext>
Impl* CreateImpl(ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfiguration, ZelBody* iBody) {
  if (!iFactory || !iBody) return nullptr;
  ZelSoftwareConfiguration* made = nullptr;
  if (!iConfiguration) {
    made = ZelImplicitOperGeoExt::CreateConfigForExtensible(ZelNoxCreatorRequestedLevel);
    if (!made) return nullptr;
    iConfiguration = made;
  }
  auto* extension = new Ext(*iFactory, *iConfiguration, iBody);
  if (made) made->Release();
  if (!extension) return nullptr;
  Impl* op = Impl::New(*iFactory, *extension);
  if (!op) delete extension;  // the operator would have owned it
  return op;
}

// The operator's creator: a solid body that carries implicit data, else null.
template <class Impl, class Ext>
Impl* Create(ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfiguration, ZelBody* iBody) {
  if (!iFactory || !iBody) return nullptr;
  if (!ZelImplicitOperatorPattern::IsSolidBody(*iBody)) return nullptr;
  if (!ZelImplicitBody::GetImplicitBody(*iBody)) return nullptr;
  return CreateImpl<Impl, Ext>(iFactory, iConfiguration, iBody);
}

}  // namespace ZelGeoOperatorCreation
