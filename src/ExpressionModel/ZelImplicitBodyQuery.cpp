#include "ZelImplicitBodyQuery.h"

#include <string>

#include "ZelBody.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResolver.h"
#include "ZelImplicitVolumeGroup.h"

ZelImplicitBodyQuery::~ZelImplicitBodyQuery() { _body = nullptr; }

HRESULT ZelImplicitBodyQuery::GetAssociations(ZelListPtrZelVolume& oVolumes,
                                              ZelListPtrZelGeoImplicitSurface& oSurfaces) const {
  ZEL_DIAG_RETURN_IF_NULL(_body, E_FAIL);
  const ZelImplicitBody* implicitBodyAttribute = ZelImplicitBody::GetImplicitBody(*_body);
  ZEL_DIAG_RETURN_IF_NULL(implicitBodyAttribute, E_FAIL);
  const int groupCount = implicitBodyAttribute->GetVolumeGroupsCount();
  for (int g = 0; g < groupCount; ++g) {
    const ZelImplicitVolumeGroup* volumeGroupReadBack = implicitBodyAttribute->GetVolumeGroupByIndex(g);
    ZEL_DIAG_RETURN_IF_NULL(volumeGroupReadBack, E_FAIL);
    ZelGeoImplicitSurface* implicitSurface = volumeGroupReadBack->GetImplicitSurface();
    ZEL_DIAG_RETURN_IF_NULL(implicitSurface, E_FAIL);
    for (int v = 1; v <= volumeGroupReadBack->GetVolumeCount(); ++v) {
      ZelVolume* volume = volumeGroupReadBack->GetVolume(v);
      ZEL_DIAG_RETURN_IF_NULL(volume, E_FAIL);
      oVolumes.Append(volume);
      oSurfaces.Append(implicitSurface);
    }
  }
  return S_OK;
}

std::shared_ptr<ZelImplicitExpressionQuery> ZelImplicitBodyQuery::GetExpressionQuery(
    ZelSoftwareConfiguration* iConfig, ZelGeoImplicitSurface* iImplicitSurface,
    ZelImplicitExpressionQuery::State iDesiredState) const {
  if (iDesiredState != ZelImplicitExpressionQuery::State::fullyResolved) {
    ZEL_DIAG_NOT_SATISFIED(iDesiredState == ZelImplicitExpressionQuery::State::fullyResolved);
    return nullptr;
  }
  ZEL_DIAG_RETURN_IF_NULL(iImplicitSurface, nullptr);
  const std::string expression = iImplicitSurface->GetExpression().ConvertToStdString();
  auto resolver = std::make_shared<ZelImplicitResolver>(iConfig, iImplicitSurface, std::shared_ptr<SF::SFDomain>());
  return std::shared_ptr<ZelImplicitExpressionQuery>(new ZelImplicitExpressionQuery(expression, resolver));
}

std::shared_ptr<ZelImplicitExpressionQuery> ZelImplicitBodyQuery::GetLightExpressionQuery(
    ZelGeoImplicitSurface* iImplicitSurface) const {
  ZEL_DIAG_RETURN_IF_NULL(iImplicitSurface, nullptr);
  return std::make_shared<ZelImplicitExpressionQuery>(iImplicitSurface->GetExpression().ConvertToStdString());
}
