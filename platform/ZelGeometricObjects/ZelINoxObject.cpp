#include "ZelINoxObject.h"
#include "ZelGeoFactory.h"
#include "ZelGeoFactoryRegistry.h"

ZEL_DEFINE_METACLASS(ZelINoxObject, ZelNoxVirtual::StaticMetaClass())

ZelINoxObject::ZelINoxObject(ZelGeoFactory& iFactory) : _registry(iFactory.GetRegistry()) {
  std::lock_guard<std::mutex> guard(_registry->lock);
  _tag = _registry->nextTag++;
  _registry->objects[_tag] = this;
}

ZelINoxObject::~ZelINoxObject() {
  std::lock_guard<std::mutex> guard(_registry->lock);
  auto it = _registry->objects.find(_tag);
  if (it != _registry->objects.end() && it->second == this) _registry->objects.erase(it);
}

ZelGeoFactory* ZelINoxObject::GetFactory() const {
  std::lock_guard<std::mutex> guard(_registry->lock);
  return _registry->factory;
}
