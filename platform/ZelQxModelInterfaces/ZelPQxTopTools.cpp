#include "ZelPQxTopTools.h"

#include <memory>

#include "ZelGeoFactory.h"

namespace {

constexpr const char* kExactKey = "ZelPQxTopTools.ExactTopology";

class ExactTopologyMark final : public ZelBodyAttachment {
 public:
  std::shared_ptr<ZelBodyAttachment> DuplicateFor(ZelBody&) const override {
    return std::make_shared<ExactTopologyMark>();
  }
};

bool IsTopology(const ZelTopology* iObject) {
  return iObject->IsATypeOf(ZelBodyType) || iObject->IsATypeOf(ZelCellType);
}

bool IsExactCell(const ZelCell& iCell) {
  const ZelGeoFactory* factory = iCell.GetFactory();
  if (!factory) return false;
  for (const ZelBody* body : factory->GetBodies())
    if (ZelPQxTopTools::IsExactTopology(*body) && body->ContainsCell(&iCell)) return true;
  return false;
}

bool IsExact(const ZelTopology& iObject) {
  if (iObject.IsATypeOf(ZelBodyType)) return ZelPQxTopTools::IsExactTopology(static_cast<const ZelBody&>(iObject));
  return IsExactCell(static_cast<const ZelCell&>(iObject));
}

}  // namespace

ZelBody* ZelPQxTopTools::CreateBodyWithTheSameTypeOf(const ZelTopology* iObject, ZelGeoFactory* iFactory, int) {
  if (!iObject || !IsTopology(iObject)) return nullptr;
  ZelGeoFactory* factory = iFactory ? iFactory : iObject->GetFactory();
  if (!factory) return nullptr;
  ZelBody* body = factory->CreateBody();
  if (body && IsExact(*iObject)) SetExactTopology(*body, true);
  return body;
}

bool ZelPQxTopTools::IsANoxPolyhedralTopology(const ZelTopology* iObject) {
  if (!iObject || !IsTopology(iObject)) return false;
  return !IsExact(*iObject);
}

bool ZelPQxTopTools::IsANoxExactTopology(const ZelTopology* iObject) {
  if (!iObject || !IsTopology(iObject)) return false;
  return IsExact(*iObject);
}

void ZelPQxTopTools::SetExactTopology(ZelBody& ioBody, bool iExact) {
  ioBody.SetAttachment(kExactKey, iExact ? std::make_shared<ExactTopologyMark>() : nullptr);
}

bool ZelPQxTopTools::IsExactTopology(const ZelBody& iBody) { return iBody.GetAttachment(kExactKey) != nullptr; }
