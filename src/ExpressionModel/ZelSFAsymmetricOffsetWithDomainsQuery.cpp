#include "ZelSFAsymmetricOffsetWithDomainsQuery.h"
#include "SFNodes.h"
#include "ZelDiagnostics.h"
#include "ZelSFSubDomainOpenFaces.h"

ZelSFAsymmetricOffsetWithDomainsQuery::~ZelSFAsymmetricOffsetWithDomainsQuery() = default;

ZelSFAsymmetricOffsetWithDomainsQueryImpl::ZelSFAsymmetricOffsetWithDomainsQueryImpl(
    std::shared_ptr<SF::SFDagNode> iNode)
    : ZelSFDagNodeQueryImpl<ZelSFAsymmetricOffsetWithDomainsQuery>(std::move(iNode)) {}

ZelSFAsymmetricOffsetWithDomainsQueryImpl::~ZelSFAsymmetricOffsetWithDomainsQueryImpl() = default;

HRESULT ZelSFAsymmetricOffsetWithDomainsQueryImpl::GetSubDomain1OffsetValue(double& oOffset) {
  return GetSubDomainOffsetValue(1, oOffset);
}

HRESULT ZelSFAsymmetricOffsetWithDomainsQueryImpl::GetSubDomain2OffsetValue(double& oOffset) {
  return GetSubDomainOffsetValue(2, oOffset);
}

HRESULT ZelSFAsymmetricOffsetWithDomainsQueryImpl::GetSubDomainOffsetValue(int iSubDomain, double& oOffset) {
  const char* function = iSubDomain == 1 ? "GetSubDomain1OffsetValue" : "GetSubDomain2OffsetValue";
  std::shared_ptr<SF::SFAsymmetricOffsetWithDomainsNode> asymmetricOffsetWithDomains =
      NodeAs<SF::SFAsymmetricOffsetWithDomainsNode>();
  if (!asymmetricOffsetWithDomains.get()) {
    ZelDiag::NullPtr(function, ZEL_FILE_STEM, __LINE__, "asymmetricOffsetWithDomains.get()");
    return E_INVALIDARG;
  }
  double offset1 = 0.0, offset2 = 0.0;
  const HRESULT hr = asymmetricOffsetWithDomains->GetOffsets(offset1, offset2);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(function, ZEL_FILE_STEM, __LINE__, hr);
    return hr;
  }
  oOffset = iSubDomain == 1 ? offset1 : offset2;
  return hr;
}

HRESULT ZelSFAsymmetricOffsetWithDomainsQueryImpl::GetSubDomain1OpenFaces(ZelListPtrZelFace& ioFaces) {
  return GetSubDomainOpenFaces(1, ioFaces);
}

HRESULT ZelSFAsymmetricOffsetWithDomainsQueryImpl::GetSubDomain2OpenFaces(ZelListPtrZelFace& ioFaces) {
  return GetSubDomainOpenFaces(2, ioFaces);
}

HRESULT ZelSFAsymmetricOffsetWithDomainsQueryImpl::GetSubDomainOpenFaces(int iSubDomain, ZelListPtrZelFace& ioFaces) {
  return ZelSFSubDomainOpenFaces(NodeAs<SF::SFAsymmetricOffsetWithDomainsNode>().get(),
                                 "asymmetricOffsetWithDomains.get()", iSubDomain, ioFaces, ZEL_FILE_STEM, __LINE__);
}
