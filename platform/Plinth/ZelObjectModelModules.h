#pragma once
// The libraries known to the object model, each with its module (the bounds of its
// registration table). A library's module makes itself known when the library is
// loaded; the host then walks the table and calls the entries.
#include <functional>
#include <string>
#include <vector>
#include "ZelOMModule.h"

class ZelObjectModelModules {
 public:
  // Records (or replaces) the module of a library.
  static void RegisterModule(const char* iLibrary, const ZelOMModule* iModule);
  // Null when the library is unknown.
  static const ZelOMModule* GetModule(const char* iLibrary);
  // Visits each entry between the markers of a library's table in order; the number
  // visited, or -1 for an unknown library or a table whose markers are not null.
  static int ForEachEntry(const char* iLibrary, const std::function<void(ZelOMRegistrationEntry)>& iVisit);
  // Calls each entry of a library's table; the number called, or -1.
  static int RunRegistrationEntries(const char* iLibrary);
  static std::vector<std::string> ListModules();
};
