#pragma once
// A resolver of expression ids for tests: the registered resources, nothing built.
#include <map>
#include <memory>
#include <string>
#include "ResourceToSF.h"
#include "SFResourceResolver.h"

namespace sftest {

// Resolves registered ids to the registered resources (as overloads); builds nothing.
class MapResolver : public SF::SFResourceResolver {
 public:
  void Register(const std::string& iId, std::shared_ptr<SF::ResourceToSF> iResource) {
    iResource->SetExpressionId(iId);
    _map[iId] = std::move(iResource);
  }
  std::shared_ptr<SF::ResourceToSF> FindOverload(const std::string& iId) override {
    auto it = _map.find(iId);
    return it == _map.end() ? nullptr : it->second;
  }
  SF::ResourceToSF* CreateResourceToSF(const std::string&, SF::ResolutionMode) override {
    ++calls;
    return nullptr;
  }
  int calls = 0;

 private:
  std::map<std::string, std::shared_ptr<SF::ResourceToSF>> _map;
};

}  // namespace sftest
