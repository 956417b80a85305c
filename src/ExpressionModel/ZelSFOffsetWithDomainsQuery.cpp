#include "ZelSFOffsetWithDomainsQuery.h"
#include "SFNodes.h"
#include "ZelDiagnostics.h"
#include "ZelSFSubDomainOpenFaces.h"

ZelSFOffsetWithDomainsQuery::~ZelSFOffsetWithDomainsQuery() = default;

ZelSFOffsetWithDomainsQueryImpl::ZelSFOffsetWithDomainsQueryImpl(std::shared_ptr<SF::SFDagNode> iNode)
    : ZelSFDagNodeQueryImpl<ZelSFOffsetWithDomainsQuery>(std::move(iNode)) {}

ZelSFOffsetWithDomainsQueryImpl::~ZelSFOffsetWithDomainsQueryImpl() = default;

HRESULT ZelSFOffsetWithDomainsQueryImpl::GetOffsetValue(double& oOffset) {
  std::shared_ptr<SF::SFOffsetWithDomainsNode> offsetWithDomains = NodeAs<SF::SFOffsetWithDomainsNode>();
  if (!offsetWithDomains.get()) {
    ZelDiag::NullPtr("GetOffsetValue", ZEL_FILE_STEM, __LINE__, "offsetWithDomains.get()");
    return E_FAIL;
  }
  const HRESULT hr = offsetWithDomains->GetOffset(oOffset);
  if (ZelFailed(hr)) ZelDiag::Failed("GetOffsetValue", ZEL_FILE_STEM, __LINE__, hr);
  return hr;
}

HRESULT ZelSFOffsetWithDomainsQueryImpl::GetSubDomain1OpenFaces(ZelListPtrZelFace& ioFaces) {
  return GetSubDomainOpenFaces(1, ioFaces);
}

HRESULT ZelSFOffsetWithDomainsQueryImpl::GetSubDomain2OpenFaces(ZelListPtrZelFace& ioFaces) {
  return GetSubDomainOpenFaces(2, ioFaces);
}

HRESULT ZelSFOffsetWithDomainsQueryImpl::GetSubDomainOpenFaces(int iSubDomain, ZelListPtrZelFace& ioFaces) {
  return ZelSFSubDomainOpenFaces(NodeAs<SF::SFOffsetWithDomainsNode>().get(), "offsetWithDomains.get()",
                                 iSubDomain, ioFaces, ZEL_FILE_STEM, __LINE__);
}
