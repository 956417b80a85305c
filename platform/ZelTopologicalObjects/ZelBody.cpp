#include "ZelBody.h"
#include <algorithm>
#include "ZelBodyDuplicator.h"

ZEL_DEFINE_METACLASS(ZelBody, ZelINoxObject::StaticMetaClass())

void ZelBody::GetBodyDimension(int& ioDim, unsigned char& ioHomogeneous, unsigned char& ioManifold, void*) const {
  ioDim = -1;
  if (_domains.empty()) {
    ioManifold = 0;
    return;
  }
  for (const auto& d : _domains) {
    const int dim = d->GetDimension();
    if (ioDim >= 0 && dim != ioDim) ioHomogeneous = 0;
    ioDim = std::max(ioDim, dim);
    if (d->IsATypeOf(ZelVolumeType) && !static_cast<const ZelVolume*>(d.get())->IsClosed()) ioManifold = 0;
  }
}

void ZelBody::AddDomain(ZelCell* iDomain) {
  if (iDomain) _domains.emplace_back(iDomain);
}

void ZelBody::GetCells(ZelListPtrZelCell& ioCells, int iDim) const {
  std::vector<ZelCell*> cells;
  for (const auto& d : _domains) {
    if (iDim < 0 || d->GetDimension() == iDim) {
      if (std::find(cells.begin(), cells.end(), d.get()) == cells.end()) cells.push_back(d.get());
    }
    d->GetCells(cells, iDim);
  }
  for (ZelCell* c : cells) ioCells.Append(c);
}

void ZelBody::GetVolumes(ZelListPtrZelVolume& ioVolumes) const {
  for (const auto& d : _domains)
    if (d->IsATypeOf(ZelVolumeType)) ioVolumes.Append(static_cast<ZelVolume*>(d.get()));
}

bool ZelBody::ContainsCell(const ZelCell* iCell) const {
  if (!iCell) return false;
  std::vector<ZelCell*> cells;
  for (const auto& d : _domains) {
    if (d.get() == iCell) return true;
    d->GetCells(cells, iCell->GetDimension());
  }
  return std::find(cells.begin(), cells.end(), iCell) != cells.end();
}

ZelMathBox ZelBody::GetBoundingBox() const {
  ZelMathBox b;
  for (const auto& d : _domains) b.Add(d->GetBoundingBox());
  return b;
}

std::shared_ptr<ZelBodyAttachment> ZelBody::GetAttachment(const std::string& iKey) const {
  auto it = _attachments.find(iKey);
  return it == _attachments.end() ? nullptr : it->second;
}

void ZelBody::SetAttachment(const std::string& iKey, std::shared_ptr<ZelBodyAttachment> iData) {
  if (iData)
    _attachments[iKey] = std::move(iData);
  else
    _attachments.erase(iKey);
}

std::vector<std::string> ZelBody::GetAttachmentKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, data] : _attachments) keys.push_back(key);
  return keys;
}

ZelBodyDuplicator* ZelBody::CreateDuplicator(ZelBody* iSource, const ZelTopData& iTopData) {
  if (!iSource) return nullptr;
  return new ZelBodyDuplicator(*this, *iSource, iTopData);
}

void ZelBody::GetAllCells(ZelListPtrZelCell& oCells, int iDim) const {
  oCells.RemoveAll();
  // Shells, loops and wires are containers, not cells of a dimension.
  std::vector<ZelCell*> cells;
  for (const auto& d : _domains) d->GetCells(cells, iDim);
  for (ZelCell* c : cells) oCells.Append(c);
}

void ZelBody::GetDomains(int iDim, int, ZelListPtrZelDomain& oDomains) const {
  oDomains.RemoveAll();
  std::vector<ZelCell*> found;
  auto add = [&](ZelCell* iCell) {
    if (std::find(found.begin(), found.end(), iCell) == found.end()) found.push_back(iCell);
  };
  for (const auto& d : _domains) {
    if (iDim == 2) {
      if (d->IsATypeOf(ZelFaceType)) add(d.get());
      else if (d->IsATypeOf(ZelShellType) || d->IsATypeOf(ZelVolumeType)) {
        std::vector<ZelCell*> faces;
        d->GetCells(faces, 2);
        for (ZelCell* f : faces) add(f);
      }
    } else if (iDim == 1 && d->IsATypeOf(ZelWireType)) {
      add(d.get());
    }
  }
  for (ZelCell* c : found) oDomains.Append(c);
}

ZelCellIterator* ZelVertex::CreateNeighbourhoodIterator(const ZelBody* iBody, void*) const {
  if (!iBody) return nullptr;
  ZelListPtrZelCell edges;
  iBody->GetAllCells(edges, 1);
  std::vector<ZelCell*> incident;
  for (ZelCell* c : edges) {
    const auto* e = static_cast<const ZelEdge*>(c);
    if (e->GetStart() == this) incident.push_back(c);
    if (e->GetEnd() == this) incident.push_back(c);
  }
  return new ZelCellIterator(std::move(incident));
}
