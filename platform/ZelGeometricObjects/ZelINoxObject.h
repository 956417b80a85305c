#pragma once
// Base of every object of a geometry factory: a persistent tag unique in its factory,
// an intrusive reference count and a type test. An object rebuilt in place of another
// (a volume whose faces a neighbour split) is a new object with a tag of its own; the
// journal of the run that made it gives it as the image of the one it replaces.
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
