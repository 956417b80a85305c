#pragma once
// Base of every object of a geometry factory: a persistent tag, an intrusive reference
// count and a type test. A new object takes a tag of its own, unique in its factory,
// unless it is made as the image of another object whose tag it keeps (a volume rebuilt
// with split faces). The factory's look-up by tag finds the object that took the tag
// first, while it lives; images are found through the bodies that hold them.
#include <memory>
#include "ZelNoxVirtual.h"
#include "ZelRefCounted.h"
#include "ZelObjectTypes.h"

class ZelGeoFactory;
struct ZelGeoFactoryRegistry;

class ZelINoxObject : public ZelNoxVirtual, public ZelRefCounted {
  ZEL_DECLARE_METACLASS(ZelINoxObject)
 public:
  explicit ZelINoxObject(ZelGeoFactory& iFactory);
  // The image of iOriginal (an object of the same factory): it keeps iOriginal's tag.
  ZelINoxObject(ZelGeoFactory& iFactory, const ZelINoxObject& iOriginal);
  ZelINoxObject(const ZelINoxObject&) = delete;
  ZelINoxObject& operator=(const ZelINoxObject&) = delete;

  unsigned GetPersistentTag() const { return _tag; }
  virtual bool IsATypeOf(unsigned iTypeId) const { return false; }
  // The factory, or null once it is gone.
  ZelGeoFactory* GetFactory() const;

 protected:
  ~ZelINoxObject() override;
  void DeleteThis() const override { delete this; }

 private:
  std::shared_ptr<ZelGeoFactoryRegistry> _registry;
  unsigned _tag;
};
