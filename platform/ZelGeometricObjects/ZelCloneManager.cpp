#include "ZelCloneManager.h"
#include <string>
#include <type_traits>
#include <unordered_set>
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelTopTools.h"

ZelCloneManager::ZelCloneManager(ZelGeoFactory* iFactory, int iCloneType, ZelSoftwareConfiguration* iConfig)
    : _factory(iFactory), _cloneType(iCloneType), _config(iConfig) {}

ZelCloneManager::~ZelCloneManager() = default;

HRESULT ZelCloneManager::Add(ZelINoxObject* iObject, ZelINoxObject* iReserved) {
  if (!iObject || !iObject->IsATypeOf(ZelBodyType) || iReserved) return E_INVALIDARG;
  const auto* body = static_cast<const ZelBody*>(iObject);
  for (const auto& added : _added)
    if (added.get() == body) return S_FALSE;
  _added.emplace_back(body);
  return S_OK;
}

HRESULT ZelCloneManager::Run() {
  if (!_factory) {
    ZEL_DIAG_NULL(_factory);
    return E_INVALIDARG;
  }
  if (!(_cloneType == kDeepCopy)) {
    ZEL_DIAG_NOT_SATISFIED(_cloneType == kDeepCopy);
    return E_INVALIDARG;
  }
  // Everything is made aside and kept only when every body is copied.
  CellImages cells;
  std::vector<const ZelCell*> order;
  std::vector<std::pair<const ZelBody*, ZelBody*>> made;
  for (const auto& source : _added) {
    if (_bodies.count(source.get())) continue;
    ZelBody* image = nullptr;
    const HRESULT hr = CloneBody(*source, cells, order, image);
    if (hr < 0) {
      if (image) _factory->Remove(image, 1);
      for (const auto& done : made) _factory->Remove(done.second, 1);
      return hr;
    }
    made.emplace_back(source.get(), image);
  }
  for (const auto& [source, image] : made) {
    _bodies.emplace(source, Entry<ZelBody>{nox::SharedPtr<const ZelBody>(source), nox::SharedPtr<ZelBody>(image)});
    _bodyOrder.push_back(source);
  }
  for (const ZelCell* source : order) _cells.emplace(source, std::move(cells.at(source)));
  _cellOrder.insert(_cellOrder.end(), order.begin(), order.end());
  return S_OK;
}

HRESULT ZelCloneManager::CloneBody(const ZelBody& iSource, CellImages& ioCells, std::vector<const ZelCell*>& ioOrder,
                                   ZelBody*& oImage) const {
  oImage = ZelTopTools::CreateBodyWithTheSameTypeOf(&iSource, _factory, 1);
  if (!oImage) return E_OUTOFMEMORY;
  for (int d = 0; d < iSource.GetNumberOfDomains(); ++d) {
    HRESULT hr = S_OK;
    ZelCell* domain = CopyCell(*iSource.GetDomain(d), ioCells, ioOrder, hr);
    if (!domain) return hr;
    oImage->AddDomain(domain);
  }
  return S_OK;
}

namespace {
template <class T>
const T& As(const ZelCell& iCell) {
  return static_cast<const T&>(iCell);
}
}  // namespace

ZelCell* ZelCloneManager::CopyCell(const ZelCell& iSource, CellImages& ioCells, std::vector<const ZelCell*>& ioOrder,
                                   HRESULT& oCode) const {
  if (ZelCell* known = ReadImage(&iSource)) return known;
  if (auto it = ioCells.find(&iSource); it != ioCells.end()) return it->second.image.get();

  bool failed = false;
  // The copy of a sub-cell (null stays null); a failure is kept in oCode.
  auto copyOf = [&](const ZelCell* iSub) -> ZelCell* {
    if (!iSub || failed) return nullptr;
    ZelCell* copy = CopyCell(*iSub, ioCells, ioOrder, oCode);
    failed = failed || !copy;
    return copy;
  };
  auto copiesOf = [&](int iCount, auto iGet) {
    using Sub = std::remove_pointer_t<decltype(iGet(0))>;
    std::vector<Sub*> out;
    for (int i = 0; i < iCount && !failed; ++i) out.push_back(static_cast<Sub*>(copyOf(iGet(i))));
    return out;
  };

  ZelGeoFactory& factory = *_factory;
  auto map = [&](std::vector<ZelMathPoint> iPoints) {
    if (_mapped)
      for (auto& p : iPoints) p = _transformation * p;
    return iPoints;
  };
  ZelCell* copy = nullptr;
  if (iSource.IsATypeOf(ZelVertexType)) {
    const ZelMathPoint& p = As<ZelVertex>(iSource).GetPoint();
    copy = new ZelVertex(factory, _mapped ? _transformation * p : p);
  } else if (iSource.IsATypeOf(ZelEdgeType)) {
    const auto& edge = As<ZelEdge>(iSource);
    auto* start = static_cast<ZelVertex*>(copyOf(edge.GetStart()));
    auto* end = static_cast<ZelVertex*>(copyOf(edge.GetEnd()));
    if (!failed) copy = new ZelEdge(factory, start, end, map(edge.GetPolyline()));
  } else if (iSource.IsATypeOf(ZelLoopType)) {
    const auto& loop = As<ZelLoop>(iSource);
    auto edges = copiesOf(loop.GetEdgeCount(), [&](int i) { return loop.GetEdge(i); });
    if (!failed) copy = new ZelLoop(factory, edges);
  } else if (iSource.IsATypeOf(ZelFaceType)) {
    const auto& face = As<ZelFace>(iSource);
    auto loops = copiesOf(face.GetLoopCount(), [&](int i) { return face.GetLoop(i); });
    if (!failed) {
      auto* newFace = new ZelFace(factory, loops, map(face.GetPoints()), face.GetTriangles());
      if (newFace && face.IsPlanar()) {
        const ZelMathPlane& plane = face.GetPlane();
        newFace->SetPlane(_mapped ? ZelMathPlane(_transformation * plane.GetOrigin(),
                                                 _transformation * plane.GetFirstDirection(),
                                                 _transformation * plane.GetSecondDirection())
                                  : plane);
      }
      copy = newFace;
    }
  } else if (iSource.IsATypeOf(ZelShellType)) {
    const auto& shell = As<ZelShell>(iSource);
    auto faces = copiesOf(shell.GetFaceCount(), [&](int i) { return shell.GetFace(i); });
    if (!failed) copy = new ZelShell(factory, faces);
  } else if (iSource.IsATypeOf(ZelVolumeType)) {
    const auto& volume = As<ZelVolume>(iSource);
    auto shells = copiesOf(volume.GetShellCount(), [&](int i) { return volume.GetShell(i); });
    if (!failed) copy = new ZelVolume(factory, shells);
  } else if (iSource.IsATypeOf(ZelWireType)) {
    const auto& wire = As<ZelWire>(iSource);
    auto edges = copiesOf(wire.GetEdgeCount(), [&](int i) { return wire.GetEdge(i); });
    if (!failed) copy = new ZelWire(factory, edges);
  } else {
    ZelDiag::Error(__func__, ZEL_FILE_STEM, __LINE__,
                   std::string("cannot copy cell ") + iSource.IsA() + "#" + std::to_string(iSource.GetPersistentTag()));
    oCode = E_FAIL;
    return nullptr;
  }
  if (failed) return nullptr;
  if (!copy) {
    oCode = E_OUTOFMEMORY;
    return nullptr;
  }
  ioCells.emplace(&iSource, Entry<ZelCell>{nox::SharedPtr<const ZelCell>(&iSource), nox::SharedPtr<ZelCell>::Adopt(copy)});
  ioOrder.push_back(&iSource);
  return copy;
}

HRESULT ZelCloneManager::WriteReport(ZelNoxJournalList* iJournal, int iReportType, bool iAllCells) const {
  if (!iJournal || iReportType != kCreationReport) return E_INVALIDARG;
  for (const ZelBody* source : _bodyOrder) iJournal->Report(ZelNoxJournalList::Event::Created, _bodies.at(source).image.get());
  if (iAllCells)
    for (const ZelCell* source : _cellOrder)
      iJournal->Report(ZelNoxJournalList::Event::Created, _cells.at(source).image.get());
  return S_OK;
}

ZelINoxObject* ZelCloneManager::ReadImage(const ZelINoxObject* iSource) const {
  if (!iSource) return nullptr;
  if (iSource->IsATypeOf(ZelBodyType)) return ReadImage(static_cast<const ZelBody*>(iSource));
  if (iSource->IsATypeOf(ZelCellType)) return ReadImage(static_cast<const ZelCell*>(iSource));
  return nullptr;
}

ZelBody* ZelCloneManager::ReadImage(const ZelBody* iSource) const {
  auto it = _bodies.find(iSource);
  return it == _bodies.end() ? nullptr : it->second.image.get();
}

ZelCell* ZelCloneManager::ReadImage(const ZelCell* iSource) const {
  auto it = _cells.find(iSource);
  return it == _cells.end() ? nullptr : it->second.image.get();
}

int ZelCloneManager::IsImageOf(const ZelINoxObject* iImage, const ZelINoxObject* iSource) const {
  if (!iImage || !iSource || !iImage->IsATypeOf(ZelBodyType) || !iSource->IsATypeOf(ZelBodyType)) return 0;
  const auto* source = static_cast<const ZelBody*>(iSource);
  const auto* image = static_cast<const ZelBody*>(iImage);
  if (ReadImage(source) != image || image->GetNumberOfDomains() != source->GetNumberOfDomains()) return 0;
  for (int d = 0; d < source->GetNumberOfDomains(); ++d)
    if (ReadImage(source->GetDomain(d)) != image->GetDomain(d)) return 0;
  ZelListPtrZelCell sourceCells, imageCells;
  source->GetCells(sourceCells);
  image->GetCells(imageCells);
  if (sourceCells.Size() != imageCells.Size()) return 0;
  const std::unordered_set<const ZelCell*> held(imageCells.begin(), imageCells.end());
  for (const ZelCell* cell : sourceCells)
    if (!held.count(ReadImage(cell))) return 0;
  return 1;
}
