#include "ZelQxScalarFieldsOperatorsModule.h"

namespace {
// One table in one translation unit, so that the order of the entries is the code's.
__attribute__((used, section("kvrom"))) const ZelOMRegistrationEntry kRegistrationTable[5] = {
    nullptr, &RegisterInterfaceBuilder, &RegisterStreamFactory, &RegisterStreamFactoryCreator, nullptr};

// Never destroyed: entries may run while the process ends.
const ZelOMModule& Module() {
  static const ZelOMModule* sModule =
      new ZelOMModule(ZelOMModuleInfo{&kRegistrationTable[0], &kRegistrationTable[4]}, "QxScalarFieldsOperators");
  return *sModule;
}

// The module exists once the library is loaded.
[[maybe_unused]] const ZelOMModule& kLoadedModule = Module();
}  // namespace

const char* ZelQxScalarFieldsOperatorsModule::GetLibraryName() { return Module().GetLibraryName(); }

const ZelOMModule& ZelQxScalarFieldsOperatorsModule::GetModule() { return Module(); }

void ZelQxScalarFieldsOperatorsModule::GetRegistrationSection(const ZelOMRegistrationEntry*& oBegin,
                                                              const ZelOMRegistrationEntry*& oEnd) {
  oBegin = Module().GetInfo().start;
  oEnd = Module().GetInfo().end;
}
