#include "ZelCells.h"
#include "ZelPolyMeshImpl.h"
#include "ZelSurface.h"
#include <algorithm>
#include <map>
#include <unordered_set>

ZEL_DEFINE_METACLASS(ZelCell, ZelINoxObject::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelVertex, ZelCell::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelEdge, ZelCell::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelLoop, ZelCell::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelFace, ZelCell::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelShell, ZelCell::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelVolume, ZelCell::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelWire, ZelCell::StaticMetaClass())

namespace {
template <class T, class U>
std::vector<nox::SharedPtr<T>> Share(const std::vector<U*>& iItems) {
  std::vector<nox::SharedPtr<T>> out;
  for (U* item : iItems)
    if (item) out.emplace_back(item);
  return out;
}
template <class T>
ZelMathBox BoxOf(const std::vector<nox::SharedPtr<T>>& iItems) {
  ZelMathBox b;
  for (const auto& item : iItems) b.Add(item->GetBoundingBox());
  return b;
}
template <class T>
void AppendAll(const std::vector<nox::SharedPtr<T>>& iItems, std::vector<ZelCell*>& ioCells) {
  for (const auto& item : iItems) ioCells.push_back(item.get());
}
}  // namespace

void ZelCell::GetCells(std::vector<ZelCell*>& ioCells, int iDim) const {
  // Walk down the boundary; shells and loops are containers, listed only when asked by type.
  std::unordered_set<const ZelCell*> seen(ioCells.begin(), ioCells.end());
  std::vector<const ZelCell*> stack{this};
  while (!stack.empty()) {
    const ZelCell* c = stack.back();
    stack.pop_back();
    const bool container = c->IsATypeOf(ZelShellType) || c->IsATypeOf(ZelLoopType) || c->IsATypeOf(ZelWireType);
    if (!container && (iDim < 0 || c->GetDimension() == iDim) && seen.insert(c).second)
      ioCells.push_back(const_cast<ZelCell*>(c));
    std::vector<ZelCell*> below;
    c->GetBoundaryCells(below);
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(*it);
  }
}

ZelEdge::ZelEdge(ZelGeoFactory& iFactory, ZelVertex* iStart, ZelVertex* iEnd, std::vector<ZelMathPoint> iPolyline)
    : ZelCell(iFactory), _start(iStart), _end(iEnd), _polyline(std::move(iPolyline)) {
  if (_polyline.empty()) {
    if (_start) _polyline.push_back(_start->GetPoint());
    if (_end) _polyline.push_back(_end->GetPoint());
  }
}
ZelMathBox ZelEdge::GetBoundingBox() const {
  ZelMathBox b;
  for (const auto& p : _polyline) b.Add(p);
  return b;
}
void ZelEdge::GetBoundaryCells(std::vector<ZelCell*>& ioCells) const {
  if (_start) ioCells.push_back(_start.get());
  if (_end && _end != _start) ioCells.push_back(_end.get());
}

ZelLoop::ZelLoop(ZelGeoFactory& iFactory, const std::vector<ZelEdge*>& iEdges)
    : ZelCell(iFactory), _edges(Share<ZelEdge>(iEdges)) {}
ZelMathBox ZelLoop::GetBoundingBox() const { return BoxOf(_edges); }
void ZelLoop::GetBoundaryCells(std::vector<ZelCell*>& ioCells) const { AppendAll(_edges, ioCells); }

ZelFace::ZelFace(ZelGeoFactory& iFactory, const std::vector<ZelLoop*>& iLoops, std::vector<ZelMathPoint> iPoints,
                 std::vector<std::array<int, 3>> iTriangles)
    : ZelCell(iFactory), _loops(Share<ZelLoop>(iLoops)), _points(std::move(iPoints)), _triangles(std::move(iTriangles)) {}
ZelMathBox ZelFace::GetBoundingBox() const {
  ZelMathBox b;
  for (const auto& p : _points) b.Add(p);
  b.Add(BoxOf(_loops));
  return b;
}
double ZelFace::GetArea() const {
  double a = 0.0;
  for (const auto& t : _triangles) {
    const ZelMathVector u = _points[static_cast<size_t>(t[1])] - _points[static_cast<size_t>(t[0])];
    const ZelMathVector v = _points[static_cast<size_t>(t[2])] - _points[static_cast<size_t>(t[0])];
    a += 0.5 * u.Cross(v).Norm();
  }
  return a;
}
void ZelFace::GetBoundaryCells(std::vector<ZelCell*>& ioCells) const { AppendAll(_loops, ioCells); }

ZelShell::ZelShell(ZelGeoFactory& iFactory, const std::vector<ZelFace*>& iFaces)
    : ZelCell(iFactory), _faces(Share<ZelFace>(iFaces)) {}
ZelMathBox ZelShell::GetBoundingBox() const { return BoxOf(_faces); }
void ZelShell::GetBoundaryCells(std::vector<ZelCell*>& ioCells) const { AppendAll(_faces, ioCells); }
bool ZelShell::IsClosed() const {
  if (_faces.empty()) return false;
  std::map<const ZelEdge*, int> uses;
  for (const auto& f : _faces)
    for (int l = 0; l < f->GetLoopCount(); ++l)
      for (int e = 0; e < f->GetLoop(l)->GetEdgeCount(); ++e) ++uses[f->GetLoop(l)->GetEdge(e)];
  if (uses.empty()) return false;
  return std::all_of(uses.begin(), uses.end(), [](const auto& u) { return u.second == 2; });
}

ZelVolume::ZelVolume(ZelGeoFactory& iFactory, const std::vector<ZelShell*>& iShells)
    : ZelCell(iFactory), _shells(Share<ZelShell>(iShells)) {}
ZelMathBox ZelVolume::GetBoundingBox() const { return BoxOf(_shells); }
void ZelVolume::GetBoundaryCells(std::vector<ZelCell*>& ioCells) const { AppendAll(_shells, ioCells); }
void ZelVolume::GetFaces(ZelListPtrZelFace& ioFaces) const {
  for (const auto& s : _shells)
    for (int f = 0; f < s->GetFaceCount(); ++f) ioFaces.Append(s->GetFace(f));
}
bool ZelVolume::IsClosed() const {
  return !_shells.empty() && std::all_of(_shells.begin(), _shells.end(), [](const auto& s) { return s->IsClosed(); });
}
double ZelVolume::ComputeVolume() const {
  double v = 0.0;
  for (const auto& s : _shells)
    for (int f = 0; f < s->GetFaceCount(); ++f) {
      const ZelFace* face = s->GetFace(f);
      const auto& pts = face->GetPoints();
      for (const auto& t : face->GetTriangles()) {
        const ZelMathVector a = pts[static_cast<size_t>(t[0])].AsVector();
        const ZelMathVector b = pts[static_cast<size_t>(t[1])].AsVector();
        const ZelMathVector c = pts[static_cast<size_t>(t[2])].AsVector();
        v += a.Dot(b.Cross(c)) / 6.0;
      }
    }
  return v;
}

ZelWire::ZelWire(ZelGeoFactory& iFactory, const std::vector<ZelEdge*>& iEdges)
    : ZelCell(iFactory), _edges(Share<ZelEdge>(iEdges)) {}
ZelMathBox ZelWire::GetBoundingBox() const { return BoxOf(_edges); }
void ZelWire::GetBoundaryCells(std::vector<ZelCell*>& ioCells) const { AppendAll(_edges, ioCells); }

void ZelCell::GetAllCells(ZelListPtrZelCell& oCells, int iDim) const {
  oCells.RemoveAll();
  std::vector<ZelCell*> cells;
  GetCells(cells, iDim);
  for (ZelCell* c : cells) oCells.Append(c);
}

int ZelEdge::GetPoint(ZelMathPoint& oPoint) const {
  if (_polyline.empty()) return static_cast<int>(0x80004005u);
  double total = 0.0;
  for (size_t i = 1; i < _polyline.size(); ++i) total += _polyline[i].DistanceTo(_polyline[i - 1]);
  double left = total / 2.0;
  for (size_t i = 1; i < _polyline.size(); ++i) {
    const double l = _polyline[i].DistanceTo(_polyline[i - 1]);
    if (l >= left && l > 0.0) {
      oPoint = _polyline[i - 1] + (_polyline[i] - _polyline[i - 1]) * (left / l);
      return 0;
    }
    left -= l;
  }
  oPoint = _polyline.front();
  return 0;
}

namespace {
template <class T>
ZelCell* AtPosition(const std::vector<nox::SharedPtr<T>>& iItems, int iPosition) {
  if (iPosition < 1 || iPosition > static_cast<int>(iItems.size())) return nullptr;
  return iItems[static_cast<size_t>(iPosition - 1)].get();
}
}  // namespace

ZelCell* ZelLoop::GetCell(int iPosition) const { return AtPosition(_edges, iPosition); }
ZelCell* ZelShell::GetCell(int iPosition) const { return AtPosition(_faces, iPosition); }
ZelCell* ZelVolume::GetCell(int iPosition) const { return AtPosition(_shells, iPosition); }
ZelCell* ZelWire::GetCell(int iPosition) const { return AtPosition(_edges, iPosition); }

ZelCellHashTable* ZelLoop::GetCellHashTable(int iDim) const {
  std::vector<ZelCell*> cells;
  GetCells(cells, iDim);
  if (cells.empty()) return nullptr;
  return new ZelCellHashTable(std::move(cells));
}

ZelCellHashTable::ZelCellHashTable(std::vector<ZelCell*> iCells) {
  for (ZelCell* c : iCells)
    if (c) _cells.emplace_back(c);
}

void ZelCellHashTable::ConvertTo(ZelListPtrZelCell& oCells) const {
  oCells.RemoveAll();
  for (const auto& c : _cells) oCells.Append(c.get());
}

void ZelFace::GetDomains(int iDim, int, ZelListPtrZelDomain& oDomains) const {
  oDomains.RemoveAll();
  if (iDim != 1) return;
  for (const auto& l : _loops) oDomains.Append(l.get());
}

ZelSurface* ZelFace::GetGeometry(int) const {
  if (!_surface) {
    if (!_triangles.empty()) {
      auto mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
      mesh->SetGeometry(_points, _triangles);
      _surface = std::make_shared<ZelPolyhedralSurface>(_plane, mesh.get());
    } else if (_isPlanar) {
      _surface = std::make_shared<ZelSurface>(_plane);
    }
  }
  return _surface.get();
}
