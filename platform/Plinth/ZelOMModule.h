#pragma once
// A library as a module of the object model: the bounds of its registration table, a
// run of pointer-sized slots between two null markers, each other slot an entry that
// registers one class under one interface and returns the module. Building the module
// (when the library is loaded) makes it known under the library's name.
class ZelOMModule;

using ZelOMRegistrationEntry = const ZelOMModule* (*)();

struct ZelOMModuleInfo {
  const ZelOMRegistrationEntry* start;  // the null start marker
  const ZelOMRegistrationEntry* end;    // the null end marker
};

class ZelOMModule {
 public:
  ZelOMModule(const ZelOMModuleInfo& iInfo, const char* iLibrary);
  ZelOMModule(const ZelOMModule&) = delete;
  ZelOMModule& operator=(const ZelOMModule&) = delete;

  const ZelOMModuleInfo& GetInfo() const { return _info; }
  const char* GetLibraryName() const { return _library; }

 private:
  ZelOMModuleInfo _info;
  const char* _library;
};
