#pragma once
// Extension of the create-implicit-body operator: its inputs and its run.
#include <vector>
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"
#include "ZelUnicodeString.h"

class ZelVolume;

class ZelCreateImplicitBodyTopExt : public ZelImplicitOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateImplicitBodyTopExt)
 public:
  ZelCreateImplicitBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateImplicitBodyTopExt() override;

  // IsRecordableExt: level 1, version 1, and a new replay stream factory (null when its
  // pool gives nothing).
  // WriteInputExt: The base record, then "Volume" (the volume's persistent tag, 0 without volume) and
  // "Expression" under a stream header of version 1 and name "".
  ZEL_DECLARE_EXTENSION_OVERRIDES
  void RequireDefinitionOfInputAndOutputObjects() override;

  virtual void SetVolume(ZelVolume* iVolume);
  virtual void SetExpression(const ZelUnicodeString& iExpression);
  virtual void SetDependency(const ZelUnicodeString& iName, ZelINoxObject* iObject);
  virtual void SetResource(const ZelUnicodeString& iName, void* iResource);

  ZelBody* GetInputBody() const { return _inputBody; }
  ZelVolume* GetVolume() const { return _volume; }
  const ZelUnicodeString& GetExpression() const { return _expression; }
  int GetDependencyCount() const { return _dependencyObjects.Size(); }
  int GetResourceCount() const { return static_cast<int>(_resourcePointers.size()); }

 protected:
  void Clear() override { ZelImplicitOperTopExt::Clear(); }

 private:
  ZelBody* _inputBody;
  ZelVolume* _volume;
  ZelUnicodeString _expression;
  std::vector<ZelUnicodeString> _dependencyNames;
  ZelListPtrZelINoxObject _dependencyObjects;
  std::vector<ZelUnicodeString> _resourceNames;
  std::vector<void*> _resourcePointers;
};
