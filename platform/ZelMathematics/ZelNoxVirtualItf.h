#pragma once
// Root of the operator interfaces: a reference-counted object that stands for a
// ZelNoxVirtual (its linked object) and forwards calls to it. Interfaces are allocated
// with the class allocator below and destroy themselves when their count reaches 0.
#include <cstddef>
#include <cstdint>
#include "ZelNoxGUID.h"
#include "ZelStatusCodes.h"

class ZelNoxItfMetaClass;
class ZelNoxItfInternalData;

class ZelNoxVirtualItf {
 public:
  ZelNoxVirtualItf(const ZelNoxVirtualItf&) = delete;
  ZelNoxVirtualItf& operator=(const ZelNoxVirtualItf&) = delete;

  // This interface or another interface on the same object, with a reference for the
  // caller; E_NOINTERFACE when the object has none of that id.
  virtual HRESULT QueryInterface(const GUID& iIID, void** oInterface) = 0;
  virtual uint32_t AddRef() = 0;
  // Destroys the interface when the count reaches 0 (and returns 0).
  virtual uint32_t Release() = 0;
  virtual const ZelNoxItfMetaClass* GetMetaClass() const = 0;

 protected:
  ZelNoxVirtualItf() = default;
  virtual ~ZelNoxVirtualItf();

 public:
  // The link record between the interface and its object.
  virtual ZelNoxItfInternalData* GetInternalData() = 0;

  // Null when memory runs out (or when a test asked for a failure).
  static void* operator new(size_t iSize) noexcept;
  static void operator delete(void* iBlock);

  // Test hooks: the next iCount allocations fail; the number of interfaces alive.
  static void FailNextAllocations(int iCount);
  static size_t GetLiveCount();
};

// The id of the root interface.
extern const GUID IID_ZelNoxVirtualItf;
