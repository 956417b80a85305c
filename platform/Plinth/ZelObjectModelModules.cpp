#include "ZelObjectModelModules.h"
#include <map>
#include <mutex>

namespace {
struct Modules {
  std::mutex lock;
  std::map<std::string, const ZelOMModule*> byName;
  static Modules& Get() {
    static Modules* sModules = new Modules;  // lives until the process ends
    return *sModules;
  }
};
}  // namespace

void ZelObjectModelModules::RegisterModule(const char* iLibrary, const ZelOMModule* iModule) {
  if (!iLibrary || !iModule) return;
  Modules& m = Modules::Get();
  std::lock_guard<std::mutex> guard(m.lock);
  m.byName[iLibrary] = iModule;
}

const ZelOMModule* ZelObjectModelModules::GetModule(const char* iLibrary) {
  if (!iLibrary) return nullptr;
  Modules& m = Modules::Get();
  std::lock_guard<std::mutex> guard(m.lock);
  auto it = m.byName.find(iLibrary);
  return it == m.byName.end() ? nullptr : it->second;
}

int ZelObjectModelModules::ForEachEntry(const char* iLibrary, const std::function<void(ZelOMRegistrationEntry)>& iVisit) {
  const ZelOMModule* module = GetModule(iLibrary);
  if (!module) return -1;
  const ZelOMModuleInfo& info = module->GetInfo();
  if (!info.start || !info.end || info.end <= info.start || *info.start || *info.end) return -1;
  int visited = 0;
  for (const ZelOMRegistrationEntry* p = info.start + 1; p < info.end; ++p)
    if (*p) {
      iVisit(*p);
      ++visited;
    }
  return visited;
}

int ZelObjectModelModules::RunRegistrationEntries(const char* iLibrary) {
  return ForEachEntry(iLibrary, [](ZelOMRegistrationEntry iEntry) { iEntry(); });
}

std::vector<std::string> ZelObjectModelModules::ListModules() {
  Modules& m = Modules::Get();
  std::lock_guard<std::mutex> guard(m.lock);
  std::vector<std::string> names;
  for (const auto& [name, module] : m.byName) names.push_back(name);
  return names;
}
