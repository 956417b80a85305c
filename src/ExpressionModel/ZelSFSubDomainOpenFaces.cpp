#include "ZelSFSubDomainOpenFaces.h"
#include "GetRefFromResourceToSF.h"
#include "SFNodes.h"
#include "ZelCells.h"

HRESULT ZelSFSubDomainOpenFaces(const SF::SFOpenFacesHolder* iNode, const char* iNodeExpression, int iSubDomain,
                                ZelListPtrZelFace& ioFaces, std::string_view iStem, int iLine) {
  constexpr const char* fn = "GetSubDomainOpenFaces";
  if (!iNode) {
    ZelDiag::NullPtr(fn, iStem, iLine, iNodeExpression);
    return E_FAIL;
  }
  const int count = iNode->GetOpenFacesCount(iSubDomain);
  for (int j = 0; j < count; ++j) {
    std::shared_ptr<SF::ResourceToSF> faceToSFAsResource = iNode->GetFace(iSubDomain, j);
    if (!faceToSFAsResource.get()) {
      ZelDiag::NullPtr(fn, iStem, iLine, "faceToSFAsResource.get()");
      return E_FAIL;
    }
    auto* face = ZelCellFromRef<ZelFace>(GetRefFromResourceToSF(faceToSFAsResource));
    if (!face) {
      ZelDiag::NullPtr(fn, iStem, iLine, "face");
      return E_FAIL;
    }
    ioFaces.Append(face);
  }
  return S_OK;
}
