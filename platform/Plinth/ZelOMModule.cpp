#include "ZelOMModule.h"
#include "ZelObjectModelModules.h"

ZelOMModule::ZelOMModule(const ZelOMModuleInfo& iInfo, const char* iLibrary) : _info(iInfo), _library(iLibrary) {
  ZelObjectModelModules::RegisterModule(iLibrary, this);
}
