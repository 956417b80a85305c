#include "ZelTransfoManager.h"
#include "ZelDiagnostics.h"

ZelTransfoManager::ZelTransfoManager(const ZelMathTransformation& iTransformation, ZelGeoFactory* iFactory, int iType,
                                     ZelSoftwareConfiguration* iConfig)
    : ZelCloneManager(iFactory, ZelCloneManager::kDeepCopy, iConfig),
      _transformationOfImages(iTransformation),
      _type(iType) {
  SetGeometryTransformation(iTransformation);
}

HRESULT ZelTransfoManager::Run() {
  if (_type != kNewBodyImage) {
    ZEL_DIAG_NOT_SATISFIED(_type == kNewBodyImage);
    return E_INVALIDARG;
  }
  ZelMathTransformation inverse;
  if (!_transformationOfImages.Inverse(inverse)) {
    ZEL_DIAG_NOT_SATISFIED(_transformationOfImages.Inverse(inverse));
    return E_INVALIDARG;
  }
  return ZelCloneManager::Run();
}
