#pragma once
// The library as a module of the object model. Its registration table, in the section
// "kvrom", holds five pointer-sized slots in this order: a null marker, the entry of the
// interface builder, the entry of the replay stream factory, the entry of the factory
// that creates the stream factory, a null marker. The module, built when the library is
// loaded, hands the table's bounds to ZelObjectModelModules under the library's name;
// the host walks the table and calls the entries, each of which registers one class
// under one interface and returns the module.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelOMModule.h"

class ExportedByQxScalarFieldsOperators ZelQxScalarFieldsOperatorsModule {
 public:
  // "QxScalarFieldsOperators".
  static const char* GetLibraryName();
  static const ZelOMModule& GetModule();
  // The table: oBegin its first slot (the start marker), oEnd its last (the end marker).
  static void GetRegistrationSection(const ZelOMRegistrationEntry*& oBegin, const ZelOMRegistrationEntry*& oEnd);
};

// The three entries of the table.
const ZelOMModule* RegisterInterfaceBuilder();
const ZelOMModule* RegisterStreamFactory();
const ZelOMModule* RegisterStreamFactoryCreator();
