#include "ZelCells.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyOrientation.h"
#include "ZelSurface.h"
#include <algorithm>
#include <cmath>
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
namespace {

// Six times the signed volume under the triangles of a face, as they are stored.
double FaceVolume6(const ZelFace& iFace) { return ZelPolySignedVolume6(iFace.GetPoints(), iFace.GetTriangles()); }

// Sense (+1 or -1) of each face of a shell, so that faces meeting at a bar run it in
// opposite directions. A face shared with another volume is stored in the sense of one
// of its volumes only; agreement with the neighbouring faces decides it here. Faces of
// one connected group start from the sense of the group's first face.
std::vector<int> ConsistentSenses(const ZelShell& iShell) {
  const int n = iShell.GetFaceCount();
  if (n <= 1) return std::vector<int>(static_cast<size_t>(n), 1);
  std::map<std::array<double, 3>, int> ids;
  auto id = [&](const ZelMathPoint& p) {
    return ids.emplace(std::array<double, 3>{p.x, p.y, p.z}, static_cast<int>(ids.size())).first->second;
  };
  // Each bar between two points: the faces using it and whether they run it low to high.
  std::map<std::pair<int, int>, std::vector<std::pair<int, bool>>> bars;
  for (int f = 0; f < n; ++f) {
    const ZelFace* face = iShell.GetFace(f);
    std::vector<int> local;
    for (const auto& p : face->GetPoints()) local.push_back(id(p));
    std::map<std::pair<int, int>, int> runs;  // directed bars of this face
    for (const auto& t : face->GetTriangles())
      for (int k = 0; k < 3; ++k) {
        const int a = local[static_cast<size_t>(t[static_cast<size_t>(k)])];
        const int b = local[static_cast<size_t>(t[static_cast<size_t>((k + 1) % 3)])];
        if (a != b) ++runs[{a, b}];
      }
    for (const auto& [bar, count] : runs) {
      // Bars inside the face are run both ways: only its boundary bars meet other faces.
      if (runs.count({bar.second, bar.first})) continue;
      bars[{std::min(bar.first, bar.second), std::max(bar.first, bar.second)}].push_back({f, bar.first < bar.second});
    }
  }
  std::vector<std::vector<std::pair<int, bool>>> links(static_cast<size_t>(n));  // (face, flip)
  for (const auto& [bar, uses] : bars)
    for (size_t i = 1; i < uses.size(); ++i)
      if (uses[i].first != uses[0].first) {
        const bool flip = uses[i].second == uses[0].second;
        links[static_cast<size_t>(uses[0].first)].push_back({uses[i].first, flip});
        links[static_cast<size_t>(uses[i].first)].push_back({uses[0].first, flip});
      }
  std::vector<int> sense(static_cast<size_t>(n), 0);
  for (int start = 0; start < n; ++start) {
    if (sense[static_cast<size_t>(start)] != 0) continue;
    sense[static_cast<size_t>(start)] = 1;
    std::vector<int> todo{start};
    while (!todo.empty()) {
      const int f = todo.back();
      todo.pop_back();
      for (const auto& [g, flip] : links[static_cast<size_t>(f)])
        if (sense[static_cast<size_t>(g)] == 0) {
          sense[static_cast<size_t>(g)] = flip ? -sense[static_cast<size_t>(f)] : sense[static_cast<size_t>(f)];
          todo.push_back(g);
        }
    }
  }
  return sense;
}

}  // namespace

double ZelVolume::ComputeVolume() const {
  // Each shell bounds its own region whatever the sense its faces are stored in; a
  // shell inside another one bounds a cavity.
  std::vector<double> shellVolumes;
  for (const auto& s : _shells) {
    const std::vector<int> sense = ConsistentSenses(*s);
    double v = 0.0;
    for (int f = 0; f < s->GetFaceCount(); ++f) v += sense[static_cast<size_t>(f)] * FaceVolume6(*s->GetFace(f));
    shellVolumes.push_back(std::abs(v) / 6.0);
  }
  // A shell inside an odd number of others bounds a cavity; inside an even number
  // (matter in a cavity) it bounds matter again.
  std::vector<int> depth(_shells.size(), 0);
  if (_shells.size() > 1) {
    std::vector<ZelMathPoint> points;
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> shellOf;
    for (size_t i = 0; i < _shells.size(); ++i)
      for (int f = 0; f < _shells[i]->GetFaceCount(); ++f) {
        const ZelFace& face = *_shells[i]->GetFace(f);
        const int offset = static_cast<int>(points.size());
        points.insert(points.end(), face.GetPoints().begin(), face.GetPoints().end());
        for (const auto& t : face.GetTriangles()) {
          triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
          shellOf.push_back(static_cast<int>(i));
        }
      }
    depth = ZelPolyPieceDepths(points, triangles, shellOf, static_cast<int>(_shells.size()));
  }
  double total = 0.0;
  for (size_t i = 0; i < _shells.size(); ++i) total += depth[i] % 2 ? -shellVolumes[i] : shellVolumes[i];
  return total;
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

void ZelWire::GetExtremityVertices(ZelVertex*& oFirst, ZelVertex*& oSecond, void*, void*) const {
  oFirst = oSecond = nullptr;
  if (_edges.empty()) return;
  // Orient the chain: the first edge's free end, then follow shared vertices.
  auto free = [](const ZelEdge* iEdge, const ZelEdge* iNext) {
    const bool startShared = iNext && (iEdge->GetStart() == iNext->GetStart() || iEdge->GetStart() == iNext->GetEnd());
    return startShared ? iEdge->GetEnd() : iEdge->GetStart();
  };
  ZelVertex* first = free(_edges.front().get(), _edges.size() > 1 ? _edges[1].get() : nullptr);
  ZelVertex* at = first;
  for (const auto& e : _edges) at = e->GetStart() == at ? e->GetEnd() : e->GetStart();
  if (at == first) return;  // closed
  oFirst = first;
  oSecond = at;
}
