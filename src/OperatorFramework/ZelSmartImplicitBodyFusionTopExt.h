#pragma once
// Extension of the smart fusion operator: its list of input bodies and its run.
#include <memory>
#include "ZelImplicitRunTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelNoxMemoryPool.h"

class ZelSmartImplicitBodyFusionTopExt : public ZelImplicitRunTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelSmartImplicitBodyFusionTopExt)
 public:
  // Keeps the list's address: the caller keeps the list alive and unchanged until the
  // operator has run.
  ZelSmartImplicitBodyFusionTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                   const ZelListPtrZelBody& iInputBodies);
  ~ZelSmartImplicitBodyFusionTopExt() override;

  // IsRecordableExt: level 1, version 1, and a new replay stream factory (null when its
  // pool gives nothing).
  // WriteInputExt: The base record only.
  ZEL_DECLARE_EXTENSION_OVERRIDES
  // Declares every body of the list; null entries are left out.
  void RequireDefinitionOfInputAndOutputObjects() override;

  const ZelListPtrZelBody& GetInputBodyList() const { return *_inputBodies; }
  // The extension takes over a list made for it (a loader's) and works on it from now on.
  void OwnInputBodies(std::unique_ptr<ZelListPtrZelBody> iInputBodies);

 private:
  const ZelListPtrZelBody* _inputBodies;
  std::unique_ptr<ZelListPtrZelBody> _ownedInputBodies;
};
