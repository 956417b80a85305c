#pragma once
// The chain of volumes of the shell operators: every volume is built against the body
// that holds it (the operator's input body, where its neighbours and shared faces are),
// and the bodies built are gathered into the one result. The bodies a run made leave the
// factory on every exit but the result.
#include <string>
#include <vector>
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"

class ZelShellVolumeChain {
 public:
  explicit ZelShellVolumeChain(ZelGeoFactory& iFactory) : _factory(iFactory) {}
  ZelShellVolumeChain(const ZelShellVolumeChain&) = delete;
  ZelShellVolumeChain& operator=(const ZelShellVolumeChain&) = delete;
  ~ZelShellVolumeChain() {
    for (ZelBody* body : _built)
      if (body != _kept) _factory.Remove(body, 1);
  }

  // The volume of iBody with iTag; the last one when several carry it.
  static ZelVolume* FindVolumeByTag(const ZelBody& iBody, unsigned iTag) {
    ZelListPtrZelCell cells;
    iBody.GetCells(cells, 3);
    ZelVolume* found = nullptr;
    for (ZelCell* cell : cells)
      if (cell && cell->IsATypeOf(ZelVolumeType) && cell->GetPersistentTag() == iTag)
        found = static_cast<ZelVolume*>(cell);
    return found;
  }

  void Add(ZelBody* iBody) {
    if (iBody) _built.push_back(iBody);
  }
  bool IsEmpty() const { return _built.empty(); }

  // The result: the one body built, or a new body holding the domains of all of them
  // (their cells shared); the bodies built then leave the factory. Kept from then on.
  ZelBody* Gather() {
    if (_built.empty()) return nullptr;
    if (_built.size() == 1) return _kept = _built.front();
    ZelBody* all = _factory.CreateBody();
    for (ZelBody* body : _built)
      for (int d = 0; d < body->GetNumberOfDomains(); ++d) all->AddDomain(body->GetDomain(d));
    _built.push_back(all);
    return _kept = all;
  }

 private:
  ZelGeoFactory& _factory;
  std::vector<ZelBody*> _built;
  ZelBody* _kept = nullptr;
};
