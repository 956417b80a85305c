/*
 * Stores bodies, with the cells and implicit surfaces they depend on, as one record in a math
 * stream, and builds them again in a factory under their recorded persistent tags. For writing, a
 * Writer first collects and numbers what the roots reach, then writes cells, surfaces and bodies,
 * which refer to each other by list position. For reading, a Reader parses the stream into plain
 * records and checks them, and a Builder makes objects from those records in the same order. The
 * Builder relies on the Reader's checks, so it casts and indexes without testing again. A failed
 * read puts the stream back where it started.
 */
#include "ZelBodyArchive.h"
#include <algorithm>
#include <cmath>
#include <array>
#include <bit>
#include <type_traits>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResource.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathStream.h"
#include "ZelPQxTopTools.h"
#include "ZelPersistentTagScope.h"

namespace {

// These values are stored in the stream, so renumbering them would change the meaning of existing
// records. A new kind also needs a case in KindOf, AddCell, WriteCell, ParseCell and MakeCell.
enum CellKind : short { kVertex = 0, kEdge = 1, kLoop = 2, kFace = 3, kShell = 4, kVolume = 5, kWire = 6 };

// The smallest stream space one item of each list takes: its first fields, labels and
// framing included. Counts are checked against these before anything is allocated.
constexpr size_t kMinCellBytes = 27;
constexpr size_t kMinSurfaceBytes = 40;
// Serves both the dependency and the resource lists, so it must not exceed the smaller of the two
// items. A floor set above the real size of an item would get valid records refused.
constexpr size_t kMinNamedBytes = 16;
constexpr size_t kMinBodyBytes = 30;
constexpr size_t kMinGroupBytes = 24;

// Maps a cell to its stored kind by asking for each type in turn. The result -1 stands for a type
// with no stored kind, which AddCell takes as a reason to give the cell no number.
short KindOf(const ZelCell& iCell) {
  if (iCell.IsATypeOf(ZelVertexType)) return kVertex;
  if (iCell.IsATypeOf(ZelEdgeType)) return kEdge;
  if (iCell.IsATypeOf(ZelLoopType)) return kLoop;
  if (iCell.IsATypeOf(ZelFaceType)) return kFace;
  if (iCell.IsATypeOf(ZelShellType)) return kShell;
  if (iCell.IsATypeOf(ZelVolumeType)) return kVolume;
  if (iCell.IsATypeOf(ZelWireType)) return kWire;
  return -1;
}

// Points (1,2,3) and (4,5,6) become the six values 1,2,3,4,5,6. Unflatten is the inverse, so both
// must keep the order x, y, z.
std::vector<double> Flatten(const std::vector<ZelMathPoint>& iPoints) {
  std::vector<double> out;
  out.reserve(iPoints.size() * 3);
  for (const auto& p : iPoints) out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

// A plane travels as its exact value: building it again from its directions would
// normalise them once more and could move them by an ulp.
static_assert(std::is_trivially_copyable_v<ZelMathPlane> && sizeof(ZelMathPlane) == 9 * sizeof(double),
              "a plane is nine doubles");
using PlaneValueArray = std::array<double, 9>;
// The values come out in the memory order of ZelMathPlane. The assertion above catches a change of
// size but not a reordering of members, which would silently change what stored planes mean.
std::vector<double> PlaneValues(const ZelMathPlane& iPlane) {
  const auto values = std::bit_cast<PlaneValueArray>(iPlane);
  return {values.begin(), values.end()};
}
// Copies nine values without looking at the size of the input. ParseCell guarantees the size by
// refusing a planar face whose array has any other length.
ZelMathPlane PlaneFromValues(const std::vector<double>& iValues) {
  PlaneValueArray values{};
  std::copy_n(iValues.begin(), values.size(), values.begin());
  return std::bit_cast<ZelMathPlane>(values);
}

// The bound i + 2 keeps the last access inside the array: six values give two points, and a
// seventh would be ignored. An empty array gives no points.
std::vector<ZelMathPoint> Unflatten(const std::vector<double>& iValues) {
  std::vector<ZelMathPoint> out;
  out.reserve(iValues.size() / 3);
  for (size_t i = 0; i + 2 < iValues.size(); i += 3) out.emplace_back(iValues[i], iValues[i + 1], iValues[i + 2]);
  return out;
}

// ---------------------------------------------------------------------------------------
// Writing

class Writer {
 public:
  // Keeps the bare pointer, so a root must stay alive until Write has finished. A null root is
  // accepted and skipped by Collect.
  void AddRoot(ZelINoxObject* iObject) { _pending.push_back(iObject); }

  // Roots first, in their order, then what they depend on.
  void Collect() {
    // AddSurface appends to the queue while this loop runs. The index and the size read again at
    // each turn let the loop reach those additions, where iterators could be left dangling when
    // the vector grows.
    for (size_t i = 0; i < _pending.size(); ++i) {
      ZelINoxObject* object = _pending[i];
      if (!object) continue;
      // An object that is neither a body nor a cell is passed over here. A dependency on it is
      // still written by tag, and the Builder looks that tag up in the target factory.
      if (object->IsATypeOf(ZelBodyType))
        AddBody(static_cast<ZelBody*>(object));
      else if (object->IsATypeOf(ZelCellType))
        AddLooseCell(static_cast<ZelCell*>(object));
    }
  }

  // Needs Collect to have run, since it only looks numbers up. Cells come before surfaces and
  // surfaces before bodies because the Reader checks each reference against a list it has already
  // read.
  HRESULT Write(ZelMathStream& ioStream) const {
    size_t position = 0;
    short header = 0;
    HRESULT hr = ioStream.OpenWriteStreamHeader(position, header, 1, "ZelBodyArchive");
    if (hr < 0) return hr;
    ioStream.WriteULong("NbCells", _cells.size());
    for (const ZelCell* c : _cells) WriteCell(ioStream, *c);
    ioStream.WriteULong("NbSurfaces", _surfaces.size());
    for (const ZelGeoImplicitSurface* s : _surfaces) WriteSurface(ioStream, *s);
    // The loose cells share one extra body at the end of the list: two collected bodies and three
    // carried cells give a count of 3.
    ioStream.WriteULong("NbBodies", _bodies.size() + (_carried.empty() ? 0 : 1));
    for (const ZelBody* b : _bodies) WriteBody(ioStream, *b);
    if (!_carried.empty()) {
      // Tag 0 marks a body that has no persistent tag to restore. The Reader accepts 0 for bodies
      // alone, and the Builder lets such a body take a fresh tag.
      ioStream.WriteObjectTag("Tag", 0);
      std::vector<int32_t> domains;
      for (const ZelCell* c : _carried) domains.push_back(CellNumber(c));
      ioStream.WriteIntArray("Domains", domains);
      ioStream.WriteBoolean("Implicit", false);
    }
    hr = ioStream.CloseWriteStreamHeader(position, header);
    if (hr < 0) return hr;
    // The field writes above do not have their results looked at one by one, so the state of the
    // stream decides here whether the record succeeded.
    return ioStream.IsWriteGood() ? S_OK : E_FAIL;
  }

 private:
  void AddBody(ZelBody* iBody) {
    // The body is marked before its content is followed. Two bodies whose surfaces refer to each
    // other's volumes therefore end the recursion here instead of calling each other forever.
    if (!_bodySet.insert(iBody).second) return;
    _bodies.push_back(iBody);
    for (int d = 0; d < iBody->GetNumberOfDomains(); ++d) AddCell(iBody->GetDomain(d));
    const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*iBody);
    if (!data) return;
    for (int g = 0; g < data->GetVolumeGroupsCount(); ++g) {
      const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
      // Volumes of a group are counted from 1, unlike groups, domains and sub-cells, which are
      // counted from 0. WriteBody makes the same shift with i + 1.
      for (int v = 1; v <= group->GetVolumeCount(); ++v) AddCell(group->GetVolume(v));
      AddSurface(group->GetImplicitSurface());
    }
  }

  void AddSurface(ZelGeoImplicitSurface* iSurface) {
    if (!iSurface || _surfaceNumbers.count(iSurface)) return;
    // WriteSurface refers to the volume by cell number, so the volume needs one even when no body
    // collected so far holds it. Without it the surface would be written with -1 and come back
    // with no volume.
    if (ZelVolume* volume = iSurface->GetVolume()) {
      if (!_cellNumbers.count(volume)) AddLooseCell(volume);
    }
    _surfaceNumbers[iSurface] = static_cast<int>(_surfaces.size());
    _surfaces.push_back(iSurface);
    // Dependencies are queued for Collect rather than followed here, so a long chain of them does
    // not deepen the recursion. Cycles end because objects already numbered or marked are not
    // walked again.
    for (int d = 0; d < iSurface->GetDependencyCount(); ++d) _pending.push_back(iSurface->GetDependencyObject(d));
  }

  // A cell goes with the body of its factory that holds it; one that no body holds is
  // carried by a body made for it.
  void AddLooseCell(ZelCell* iCell) {
    if (_cellNumbers.count(iCell)) return;
    // A cell without a factory has no bodies to search and goes straight to the carried cells.
    if (ZelGeoFactory* factory = iCell->GetFactory()) {
      for (ZelBody* body : factory->GetBodies())
        if (body->ContainsCell(iCell)) {
          AddBody(body);
          // AddBody returns at once for a body it has already seen, so the number is looked up
          // again before the search stops. If the cell still has none, the next body is tried.
          if (_cellNumbers.count(iCell)) return;
        }
    }
    AddCell(iCell);
    _carried.push_back(iCell);
  }

  // Numbers a cell after the cells it is made of.
  void AddCell(ZelCell* iCell) {
    // Cells may share parts, such as a face between two volumes. The test gives a shared cell a
    // single number, and both users then refer to it. A missing part, such as an absent edge end,
    // is ignored.
    if (!iCell || _cellNumbers.count(iCell)) return;
    switch (KindOf(*iCell)) {
      case kEdge: {
        auto* e = static_cast<ZelEdge*>(iCell);
        AddCell(e->GetStart());
        AddCell(e->GetEnd());
        break;
      }
      case kLoop: {
        auto* l = static_cast<ZelLoop*>(iCell);
        for (int i = 0; i < l->GetEdgeCount(); ++i) AddCell(l->GetEdge(i));
        break;
      }
      case kFace: {
        auto* f = static_cast<ZelFace*>(iCell);
        for (int i = 0; i < f->GetLoopCount(); ++i) AddCell(f->GetLoop(i));
        break;
      }
      case kShell: {
        auto* s = static_cast<ZelShell*>(iCell);
        for (int i = 0; i < s->GetFaceCount(); ++i) AddCell(s->GetFace(i));
        break;
      }
      case kVolume: {
        auto* v = static_cast<ZelVolume*>(iCell);
        for (int i = 0; i < v->GetShellCount(); ++i) AddCell(v->GetShell(i));
        break;
      }
      case kWire: {
        auto* w = static_cast<ZelWire*>(iCell);
        for (int i = 0; i < w->GetEdgeCount(); ++i) AddCell(w->GetEdge(i));
        break;
      }
      case kVertex:
        break;
      default:
        return;  // a cell kind the archive does not know is left out
    }
    // The number is the position the cell is about to take in the list, so these two lines belong
    // together. In an empty archive an edge with two new vertices gives its start 0, its end 1 and
    // itself 2.
    _cellNumbers[iCell] = static_cast<int>(_cells.size());
    _cells.push_back(iCell);
  }

  // Gives -1 for null and for a cell that was not collected. The Reader accepts -1 as "no cell"
  // for the ends of an edge and the volume of a surface, but not inside lists of cells.
  int CellNumber(const ZelCell* iCell) const {
    auto it = _cellNumbers.find(iCell);
    return it == _cellNumbers.end() ? -1 : it->second;
  }

  template <class Get>
  std::vector<int32_t> Numbers(int iCount, Get iGet) const {
    std::vector<int32_t> out;
    for (int i = 0; i < iCount; ++i) out.push_back(CellNumber(iGet(i)));
    return out;
  }

  // Labels and field order must match ParseCell exactly. The kind goes first because the Reader
  // needs it to know which fields follow.
  void WriteCell(ZelMathStream& ioStream, const ZelCell& iCell) const {
    const short kind = KindOf(iCell);
    ioStream.WriteShort("Kind", kind);
    ioStream.WriteObjectTag("Tag", iCell.GetPersistentTag());
    switch (kind) {
      case kVertex:
        ioStream.WritePoint("Point", static_cast<const ZelVertex&>(iCell).GetPoint());
        break;
      case kEdge: {
        const auto& e = static_cast<const ZelEdge&>(iCell);
        ioStream.WriteLong("Start", CellNumber(e.GetStart()));
        ioStream.WriteLong("End", CellNumber(e.GetEnd()));
        ioStream.WriteDoubleArray("Polyline", Flatten(e.GetPolyline()));
        break;
      }
      case kLoop: {
        const auto& l = static_cast<const ZelLoop&>(iCell);
        ioStream.WriteIntArray("Edges", Numbers(l.GetEdgeCount(), [&](int i) { return l.GetEdge(i); }));
        break;
      }
      case kFace: {
        const auto& f = static_cast<const ZelFace&>(iCell);
        ioStream.WriteIntArray("Loops", Numbers(f.GetLoopCount(), [&](int i) { return f.GetLoop(i); }));
        ioStream.WriteDoubleArray("Points", Flatten(f.GetPoints()));
        std::vector<int32_t> triangles;
        // Each triangle gives three positions in the face's own point list, so {0,1,2} and {0,2,3}
        // are stored as 0,1,2,0,2,3.
        for (const auto& t : f.GetTriangles()) triangles.insert(triangles.end(), {t[0], t[1], t[2]});
        ioStream.WriteIntArray("Triangles", triangles);
        ioStream.WriteBoolean("Planar", f.IsPlanar());
        // The field exists only for planar faces. The flag written just before tells the Reader
        // whether to expect it.
        if (f.IsPlanar()) ioStream.WriteDoubleArray("Plane", PlaneValues(f.GetPlane()));
        break;
      }
      case kShell: {
        const auto& s = static_cast<const ZelShell&>(iCell);
        ioStream.WriteIntArray("Faces", Numbers(s.GetFaceCount(), [&](int i) { return s.GetFace(i); }));
        break;
      }
      case kVolume: {
        const auto& v = static_cast<const ZelVolume&>(iCell);
        ioStream.WriteIntArray("Shells", Numbers(v.GetShellCount(), [&](int i) { return v.GetShell(i); }));
        break;
      }
      case kWire: {
        const auto& w = static_cast<const ZelWire&>(iCell);
        ioStream.WriteIntArray("Edges", Numbers(w.GetEdgeCount(), [&](int i) { return w.GetEdge(i); }));
        break;
      }
      default:
        break;
    }
  }

  void WriteSurface(ZelMathStream& ioStream, const ZelGeoImplicitSurface& iSurface) const {
    ioStream.WriteObjectTag("Tag", iSurface.GetPersistentTag());
    ioStream.WriteLong("Volume", CellNumber(iSurface.GetVolume()));
    ioStream.WriteString("Expression", iSurface.GetExpression());
    ioStream.WriteDouble("Value", iSurface.GetValue());
    ioStream.WriteULong("NbDependencies", static_cast<uint64_t>(iSurface.GetDependencyCount()));
    for (int d = 0; d < iSurface.GetDependencyCount(); ++d) {
      ioStream.WriteString("Name", iSurface.GetDependencyName(d));
      // A dependency is stored by persistent tag, not by list position, because it may name an
      // object that is not in the archive.
      ioStream.WriteObjectTag("Object", iSurface.GetDependencyTag(d));
    }
    ioStream.WriteULong("NbResources", static_cast<uint64_t>(iSurface.GetResourceCount()));
    for (int r = 0; r < iSurface.GetResourceCount(); ++r) {
      const ZelImplicitResource* resource = iSurface.GetResource(r);
      ioStream.WriteString("Name", iSurface.GetResourceName(r));
      ioStream.WriteString("Kind", ZelUnicodeString(resource->GetResourceKind()));
      size_t position = 0;
      short header = 0;
      if (ioStream.OpenWriteStreamHeader(position, header, 1, "Resource") < 0) continue;
      if (resource->Stream(ioStream) < 0)
        ZEL_DIAG_WARNING(std::string("resource \"") + iSurface.GetResourceName(r).str() + "\" of kind \"" +
                         resource->GetResourceKind() + "\" is not recorded");
      // The frame is closed even when the resource could not stream itself. It already counts in
      // NbResources, and the Reader expects one frame for each entry.
      ioStream.CloseWriteStreamHeader(position, header);
    }
  }

  void WriteBody(ZelMathStream& ioStream, const ZelBody& iBody) const {
    ioStream.WriteObjectTag("Tag", iBody.GetPersistentTag());
    ioStream.WriteIntArray("Domains", Numbers(iBody.GetNumberOfDomains(), [&](int i) { return iBody.GetDomain(i); }));
    // Only exact bodies carry the field, so records of polyhedral bodies are unchanged.
    if (ZelPQxTopTools::IsExactTopology(iBody)) ioStream.WriteBoolean("Exact", true);
    const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
    ioStream.WriteBoolean("Implicit", data != nullptr);
    if (!data) return;
    ioStream.WriteULong("NbGroups", static_cast<uint64_t>(data->GetVolumeGroupsCount()));
    for (int g = 0; g < data->GetVolumeGroupsCount(); ++g) {
      const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
      auto it = _surfaceNumbers.find(group->GetImplicitSurface());
      ioStream.WriteLong("Surface", it == _surfaceNumbers.end() ? -1 : it->second);
      ioStream.WriteIntArray("Volumes", Numbers(group->GetVolumeCount(), [&](int i) { return group->GetVolume(i + 1); }));
    }
  }

  std::vector<ZelINoxObject*> _pending;
  std::unordered_set<const ZelBody*> _bodySet;
  std::vector<const ZelBody*> _bodies;
  // Holds the position of each cell in _cells, so the two must grow together and in step. The
  // surface map and list below follow the same rule.
  std::unordered_map<const ZelCell*, int> _cellNumbers;
  std::vector<const ZelCell*> _cells;
  // Cells that no body of their factory holds. They also have numbers in _cells, and Write makes
  // them the domains of the extra body.
  std::vector<const ZelCell*> _carried;
  std::unordered_map<const ZelGeoImplicitSurface*, int> _surfaceNumbers;
  std::vector<const ZelGeoImplicitSurface*> _surfaces;
};

// ---------------------------------------------------------------------------------------
// Reading: the whole archive is read and checked first; objects are built only then.

struct CellRecord {
  // The initial -1 matches no stored kind, so a record that has not been read cannot pass for a
  // valid sub-cell.
  short kind = -1;
  uint32_t tag = 0;
  ZelMathPoint point;
  int64_t start = -1, end = -1;
  std::vector<double> values;   // polyline or face points, 3 per point
  std::vector<int32_t> subCells;  // edges, loops, faces or shells
  std::vector<int32_t> triangles;
  bool planar = false;
  // Nine values when planar is true, otherwise empty.
  std::vector<double> plane;
};

struct DependencyRecord {
  ZelUnicodeString name;
  // May belong to an object outside the archive, so the Reader does not check it against the
  // records. The Builder resolves it once everything exists.
  uint32_t tag = 0;
};

struct ResourceRecord {
  ZelUnicodeString name;
  nox::SharedPtr<ZelImplicitResource> resource;  // null when its kind has no reader
};

struct SurfaceRecord {
  uint32_t tag = 0;
  int64_t volume = -1;
  ZelUnicodeString expression;
  double value = 0.0;
  std::vector<DependencyRecord> dependencies;
  std::vector<ResourceRecord> resources;
};

struct GroupRecord {
  int64_t surface = -1;
  std::vector<int32_t> volumes;
};

struct BodyRecord {
  uint32_t tag = 0;
  std::vector<int32_t> domains;
  bool implicit = false;
  bool exact = false;
  std::vector<GroupRecord> groups;
};

// Lists in stream order. A number in a record is a position in one of these lists, so entries must
// not be removed or reordered between parsing and building.
struct Archive {
  std::vector<CellRecord> cells;
  std::vector<SurfaceRecord> surfaces;
  std::vector<BodyRecord> bodies;
};

class Reader {
 public:
  explicit Reader(ZelMathStream& ioStream) : _s(ioStream) {}

  // False with a diagnostic line naming the first fault.
  bool Parse(Archive& oArchive) {
    size_t position = 0;
    short header = 0;
    if (_s.OpenReadStreamHeader(position, header, 1, "ZelBodyArchive") < 0) return Fault("no body archive header");
    size_t count = 0;
    // Lists grow as their items parse, so a count that the content does not bear out
    // costs no more than the items actually read.
    if (!_s.ReadCount("NbCells", kMinCellBytes, count)) return Fault("bad cell count");
    for (size_t i = 0; i < count; ++i) {
      // The record is already in the list while it is parsed. ParseCell therefore gets its index
      // and uses it as the upper bound for references, which keeps a cell from referring to
      // itself.
      oArchive.cells.emplace_back();
      if (!ParseCell(oArchive.cells, i)) return false;
    }
    if (!_s.ReadCount("NbSurfaces", kMinSurfaceBytes, count)) return Fault("bad surface count");
    for (size_t i = 0; i < count; ++i)
      if (!ParseSurface(oArchive.cells, oArchive.surfaces.emplace_back())) return false;
    if (!_s.ReadCount("NbBodies", kMinBodyBytes, count)) return Fault("bad body count");
    for (size_t i = 0; i < count; ++i)
      if (!ParseBody(oArchive, oArchive.bodies.emplace_back())) return false;
    if (_s.CloseReadStreamHeader(position, header) < 0) return Fault("body archive overruns its header");
    // Tags are compared across all three lists, so this has to wait until the bodies are read.
    return CheckTags(oArchive);
  }

 private:
  // The line names the check that refused the record.
  // (__builtin_LINE is the caller's line with both compilers; std::source_location is not
  // available to every supported clang.)
  static bool Fault(const std::string& iWhat, int iLine = __builtin_LINE()) {
    ZelDiag::Error("ZelBodyArchive::Read", "ZelBodyArchive", iLine, "malformed record: " + iWhat);
    return false;
  }

  // The sign is tested before the conversion to unsigned, where a negative number would turn into
  // a huge one. With iBefore 5, numbers 0 to 4 can pass and 5 is refused. As cells refer only to
  // earlier ones, the records cannot form a cycle and can be built in list order.
  static bool IsCell(const std::vector<CellRecord>& iCells, int64_t iNumber, size_t iBefore, short iKind) {
    return iNumber >= 0 && static_cast<uint64_t>(iNumber) < iBefore && iCells[static_cast<size_t>(iNumber)].kind == iKind;
  }

  // Reads a list of cell numbers and requires each one to be an earlier cell of the given kind.
  // Builder::Raw depends on this when it casts without a test. An empty list passes.
  bool SubCells(const char* iLabel, const std::vector<CellRecord>& iCells, size_t iBefore, short iKind,
                std::vector<int32_t>& oCells) {
    if (!_s.ReadIntArray(iLabel, oCells)) return Fault(std::string("missing ") + iLabel);
    for (int32_t p : oCells)
      if (!IsCell(iCells, p, iBefore, iKind)) return Fault(std::string("bad cell number in ") + iLabel);
    return true;
  }

  bool ParseCell(std::vector<CellRecord>& ioCells, size_t iIndex) {
    CellRecord& c = ioCells[iIndex];
    if (!_s.ReadShort("Kind", c.kind) || !_s.ReadObjectTag("Tag", c.tag)) return Fault("bad cell");
    switch (c.kind) {
      case kVertex:
        return _s.ReadPoint("Point", c.point) || Fault("bad vertex");
      case kEdge:
        if (!_s.ReadLong("Start", c.start) || !_s.ReadLong("End", c.end) || !_s.ReadDoubleArray("Polyline", c.values) ||
            c.values.size() % 3 != 0)
          return Fault("bad edge");
        // The value -1 means the edge has no vertex at that end. Any other number must name a
        // vertex that comes earlier in the list.
        if ((c.start != -1 && !IsCell(ioCells, c.start, iIndex, kVertex)) ||
            (c.end != -1 && !IsCell(ioCells, c.end, iIndex, kVertex)))
          return Fault("bad edge vertex");
        return true;
      case kLoop:
      case kWire:
        return SubCells("Edges", ioCells, iIndex, kEdge, c.subCells);
      case kFace: {
        if (!SubCells("Loops", ioCells, iIndex, kLoop, c.subCells)) return false;
        if (!_s.ReadDoubleArray("Points", c.values) || c.values.size() % 3 != 0 ||
            !_s.ReadIntArray("Triangles", c.triangles) || c.triangles.size() % 3 != 0 ||
            !_s.ReadBoolean("Planar", c.planar))
          return Fault("bad face");
        // Twelve values make four points, so triangle corners may run from 0 to 3.
        const int64_t points = static_cast<int64_t>(c.values.size() / 3);
        for (int32_t t : c.triangles)
          if (t < 0 || t >= points) return Fault("bad triangle");
        if (c.planar && (!_s.ReadDoubleArray("Plane", c.plane) || c.plane.size() != 9)) return Fault("bad plane");
        return true;
      }
      case kShell:
        return SubCells("Faces", ioCells, iIndex, kFace, c.subCells);
      case kVolume:
        return SubCells("Shells", ioCells, iIndex, kShell, c.subCells);
      default:
        return Fault("unknown cell kind");
    }
  }

  bool ParseSurface(const std::vector<CellRecord>& iCells, SurfaceRecord& oSurface) {
    if (!_s.ReadObjectTag("Tag", oSurface.tag) || !_s.ReadLong("Volume", oSurface.volume) ||
        !_s.ReadString("Expression", oSurface.expression) || !_s.ReadDouble("Value", oSurface.value))
      return Fault("bad surface");
    // Cells are complete by now, so the bound is the whole list rather than an index as in
    // ParseCell.
    if (oSurface.volume != -1 && !IsCell(iCells, oSurface.volume, iCells.size(), kVolume))
      return Fault("bad surface volume");
    size_t count = 0;
    if (!_s.ReadCount("NbDependencies", kMinNamedBytes, count)) return Fault("bad dependency count");
    for (size_t i = 0; i < count; ++i) {
      auto& d = oSurface.dependencies.emplace_back();
      if (!_s.ReadString("Name", d.name) || !_s.ReadObjectTag("Object", d.tag)) return Fault("bad dependency");
    }
    if (!_s.ReadCount("NbResources", kMinNamedBytes, count)) return Fault("bad resource count");
    for (size_t i = 0; i < count; ++i)
      if (!ParseResource(oSurface.resources.emplace_back())) return false;
    return true;
  }

  bool ParseResource(ResourceRecord& oResource) {
    ZelUnicodeString kind;
    size_t position = 0;
    short header = 0;
    if (!_s.ReadString("Name", oResource.name) || !_s.ReadString("Kind", kind) ||
        _s.OpenReadStreamHeader(position, header, 1, "Resource") < 0)
      return Fault("bad resource");
    // The reader function found for the kind builds the resource from the stream, and Adopt takes
    // over the object it returns. A kind with no reader leaves the pointer null and its content
    // unread.
    if (ZelImplicitResource::Reader read = ZelImplicitResource::FindReader(kind.c_str()))
      oResource.resource = nox::SharedPtr<ZelImplicitResource>::Adopt(read(_s));
    // A resource that cannot be read costs a warning, not the archive. Its entry stays in the list
    // with a null pointer, and BuildSurfaces skips it.
    if (!oResource.resource)
      ZEL_DIAG_WARNING("resource \"" + oResource.name.str() + "\" of kind \"" + kind.str() + "\" cannot be read; left out");
    if (_s.CloseReadStreamHeader(position, header) < 0) return Fault("resource overruns its header");
    return true;
  }

  bool ParseBody(const Archive& iArchive, BodyRecord& oBody) {
    if (!_s.ReadObjectTag("Tag", oBody.tag) || !_s.ReadIntArray("Domains", oBody.domains)) return Fault("bad body");
    ZelMathStream::FieldType type{};
    std::string label;
    // The field is optional, so its label is looked at before anything is read. If another field
    // comes next, exact stays false and that field is left for the following read.
    if (_s.PeekField(type, label) && label == "Exact" && !_s.ReadBoolean("Exact", oBody.exact)) return Fault("bad body");
    if (!_s.ReadBoolean("Implicit", oBody.implicit)) return Fault("bad body");
    const auto& cells = iArchive.cells;
    // A domain may be a cell of any kind, so only the range is checked. This must come before
    // CellsOf, which uses the numbers as indexes without testing them.
    for (int32_t d : oBody.domains)
      if (d < 0 || static_cast<size_t>(d) >= cells.size()) return Fault("bad body domain");
    if (!oBody.implicit) return true;
    size_t count = 0;
    if (!_s.ReadCount("NbGroups", kMinGroupBytes, count)) return Fault("bad group count");
    const std::unordered_set<int32_t> held = CellsOf(cells, oBody.domains);
    // Volumes already claimed by a group of this body. With groups {3,4} and {4,7}, inserting 4 a
    // second time fails and the record is refused.
    std::unordered_set<int32_t> governed;
    for (size_t i = 0; i < count; ++i) {
      auto& g = oBody.groups.emplace_back();
      if (!_s.ReadLong("Surface", g.surface) || !_s.ReadIntArray("Volumes", g.volumes)) return Fault("bad group");
      if (g.surface < 0 || static_cast<uint64_t>(g.surface) >= iArchive.surfaces.size() || g.volumes.empty())
        return Fault("bad group surface");
      // The order of the tests matters little to the result but keeps bad numbers out of governed:
      // a volume is inserted only once it is known to be one and to belong to the body.
      for (int32_t v : g.volumes)
        if (!IsCell(cells, v, cells.size(), kVolume) || !held.count(v) || !governed.insert(v).second)
          return Fault("bad group volume");
    }
    return true;
  }

  // Every cell number reachable from the domains.
  static std::unordered_set<int32_t> CellsOf(const std::vector<CellRecord>& iCells, const std::vector<int32_t>& iRoots) {
    // Walks with its own stack instead of recursion. A number met again, such as a face shared by
    // two shells, is dropped when popped, so its parts are not expanded twice. Absent edge ends,
    // stored as -1, are left out.
    std::unordered_set<int32_t> seen;
    std::vector<int32_t> stack(iRoots.begin(), iRoots.end());
    while (!stack.empty()) {
      const int32_t n = stack.back();
      stack.pop_back();
      if (!seen.insert(n).second) continue;
      const CellRecord& c = iCells[static_cast<size_t>(n)];
      for (int32_t p : c.subCells) stack.push_back(p);
      if (c.start >= 0) stack.push_back(static_cast<int32_t>(c.start));
      if (c.end >= 0) stack.push_back(static_cast<int32_t>(c.end));
    }
    return seen;
  }

  bool CheckTags(const Archive& iArchive) {
    std::unordered_set<uint32_t> tags;
    // Refuses 0, the largest 32-bit value and any tag seen before. A cell with tag 8 and a surface
    // with tag 8 clash even though they are in different lists. Bodies with tag 0 bypass this test
    // below.
    auto add = [&](uint32_t iTag) { return iTag != 0 && iTag != std::numeric_limits<uint32_t>::max() && tags.insert(iTag).second; };
    for (const auto& c : iArchive.cells)
      if (!add(c.tag)) return Fault("bad or repeated cell tag");
    for (const auto& s : iArchive.surfaces)
      if (!add(s.tag)) return Fault("bad or repeated surface tag");
    for (const auto& b : iArchive.bodies)
      if (b.tag != 0 && !add(b.tag)) return Fault("bad or repeated body tag");
    return true;
  }

  ZelMathStream& _s;
};

class Builder {
 public:
  Builder(ZelGeoFactory& ioFactory, const Archive& iArchive) : _factory(ioFactory), _archive(iArchive), _tags(ioFactory) {}

  // Creates nothing, so Read can turn down a record that clashes with the factory before anything
  // is built. Body tag 0 asks for no particular tag and is skipped.
  bool TagsAreFree() const {
    for (const auto& c : _archive.cells)
      if (!_tags.IsFree(c.tag)) return false;
    for (const auto& s : _archive.surfaces)
      if (!_tags.IsFree(s.tag)) return false;
    for (const auto& b : _archive.bodies)
      if (b.tag != 0 && !_tags.IsFree(b.tag)) return false;
    return true;
  }

  // Builds everything; on failure removes what it built.
  bool Build(std::vector<ZelBody*>& oBodies) {
    // The order is required: surfaces point to built cells, and bodies point to both. The first
    // step that fails stops the later ones.
    const bool ok = BuildCells() && BuildSurfaces() && BuildBodies();
    if (!ok) {
      // Bodies are known here only by bare pointers, so they have to be removed from the factory
      // explicitly. Cells and surfaces are held by shared pointers in the Builder's lists, which
      // give up their references when it is destroyed.
      for (ZelBody* body : _bodies) _factory.Remove(body, 1);
      _bodies.clear();
    }
    oBodies = _bodies;
    return ok;
  }

 private:
  // Turns cell numbers into typed pointers with an unchecked cast. It is valid because SubCells
  // verified the kind and because lower-numbered cells are already in _cells, which also keeps
  // them alive.
  template <class T>
  std::vector<T*> Raw(const std::vector<int32_t>& iNumbers) const {
    std::vector<T*> out;
    for (int32_t n : iNumbers) out.push_back(static_cast<T*>(_cells[static_cast<size_t>(n)].get()));
    return out;
  }

  nox::SharedPtr<ZelCell> MakeCell(const CellRecord& c) {
    // The construction is only described here and runs after the tag has been handed out below.
    // The constructors take no tag argument, so the tag must be set as the next one first.
    auto cell = [&]() -> nox::SharedPtr<ZelCell> {
      switch (c.kind) {
        case kVertex:
          return nox::MakeShared<ZelVertex>(_factory, c.point);
        case kEdge:
          return nox::MakeShared<ZelEdge>(_factory, c.start < 0 ? nullptr : static_cast<ZelVertex*>(_cells[static_cast<size_t>(c.start)].get()),
                                          c.end < 0 ? nullptr : static_cast<ZelVertex*>(_cells[static_cast<size_t>(c.end)].get()),
                                          Unflatten(c.values));
        case kLoop:
          return nox::MakeShared<ZelLoop>(_factory, Raw<ZelEdge>(c.subCells));
        case kFace: {
          std::vector<std::array<int, 3>> triangles;
          for (size_t t = 0; t + 2 < c.triangles.size(); t += 3)
            triangles.push_back({c.triangles[t], c.triangles[t + 1], c.triangles[t + 2]});
          auto face = nox::MakeShared<ZelFace>(_factory, Raw<ZelLoop>(c.subCells), Unflatten(c.values), std::move(triangles));
          if (face && c.planar) face->SetPlane(PlaneFromValues(c.plane));
          return face;
        }
        case kShell:
          return nox::MakeShared<ZelShell>(_factory, Raw<ZelFace>(c.subCells));
        case kVolume:
          return nox::MakeShared<ZelVolume>(_factory, Raw<ZelShell>(c.subCells));
        case kWire:
          return nox::MakeShared<ZelWire>(_factory, Raw<ZelEdge>(c.subCells));
        default:
          return nullptr;
      }
    };
    if (!_tags.GiveNext(c.tag)) return nullptr;
    return cell();
  }

  bool BuildCells() {
    for (const auto& c : _archive.cells) {
      nox::SharedPtr<ZelCell> cell = MakeCell(c);
      // Confirms that the new cell really took the recorded tag. Otherwise dependencies stored by
      // tag would lead to the wrong object or to none.
      if (!cell || cell->GetPersistentTag() != c.tag) return false;
      // Added in archive order, so the position in this list equals the cell number used in the
      // records.
      _cells.push_back(std::move(cell));
    }
    return true;
  }

  bool BuildSurfaces() {
    for (const auto& s : _archive.surfaces) {
      if (!_tags.GiveNext(s.tag)) return false;
      ZelVolume* volume = s.volume < 0 ? nullptr : static_cast<ZelVolume*>(_cells[static_cast<size_t>(s.volume)].get());
      auto surface = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
          new ZelGeoImplicitSurface(_factory, volume, s.expression, s.value));
      if (!surface || surface->GetPersistentTag() != s.tag) return false;
      for (const auto& r : s.resources)
        if (r.resource && surface->AddResource(r.name, r.resource.get()) < 0) return false;
      _surfaces.push_back(std::move(surface));
    }
    return true;
  }

  bool BuildBodies() {
    for (const auto& b : _archive.bodies) {
      // A body stored with tag 0 takes a fresh tag, and the comparison after its creation is
      // skipped since there is no recorded value to match.
      if (b.tag == 0)
        _tags.GiveFresh();
      else if (!_tags.GiveNext(b.tag))
        return false;
      ZelBody* body = _factory.CreateBody();
      if (!body) return false;
      // Noted before the steps that can still fail, so that Build can find the body and remove it.
      _bodies.push_back(body);
      if (b.tag != 0 && body->GetPersistentTag() != b.tag) return false;
      for (int32_t d : b.domains) body->AddDomain(_cells[static_cast<size_t>(d)].get());
      if (b.exact) ZelPQxTopTools::SetExactTopology(*body, true);
      if (!b.implicit) continue;
      ZelImplicitBody* data = nullptr;
      if (ZelImplicitBody::CreateImplicitBody(*body, data) < 0 || !data) return false;
      for (const auto& g : b.groups) {
        // Owns the group until the body's data accept it, so an early return destroys it. After
        // AddImplicitVolumeGroup succeeds, release gives up that ownership without deleting the
        // group.
        std::unique_ptr<ZelImplicitVolumeGroup> group(new ZelImplicitVolumeGroup);
        if (!group) return false;
        for (int32_t v : g.volumes) group->AddVolume(static_cast<ZelVolume*>(_cells[static_cast<size_t>(v)].get()));
        if (!group->SetImplicitSurface(_surfaces[static_cast<size_t>(g.surface)].get()) ||
            data->AddImplicitVolumeGroup(group.get()) < 0)
          return false;
        group.release();
      }
    }
    // Dependencies last: every object of the archive has its tag now.
    for (size_t i = 0; i < _archive.surfaces.size(); ++i)
      for (const auto& d : _archive.surfaces[i].dependencies) {
        // The search covers the whole factory, so a dependency can also connect to an object that
        // was there before the read. If the tag leads nowhere, the surface is kept without that
        // dependency.
        ZelINoxObject* object = _factory.FindObjectFromTag(d.tag, 1);
        if (!object) {
          ZEL_DIAG_WARNING("dependency \"" + d.name.str() + "\" on #" + std::to_string(d.tag) +
                           " is not in the record; left out");
          continue;
        }
        if (_surfaces[i]->AddDependency(d.name, object) < 0) return false;
      }
    return true;
  }

  ZelGeoFactory& _factory;
  const Archive& _archive;
  ZelPersistentTagScope _tags;
  // Indexed by cell number. It must hold the cells throughout the build, since surfaces, bodies
  // and groups are made from its bare pointers.
  std::vector<nox::SharedPtr<ZelCell>> _cells;
  std::vector<nox::SharedPtr<ZelGeoImplicitSurface>> _surfaces;
  std::vector<ZelBody*> _bodies;
};

}  // namespace

// Collection has to finish before the first field is written, because the counts and cell numbers
// depend on everything the roots reach. With no roots, the record has zero counts.
HRESULT ZelBodyArchive::Write(ZelMathStream& ioStream, const std::vector<ZelINoxObject*>& iRoots) {
  Writer writer;
  for (ZelINoxObject* root : iRoots) writer.AddRoot(root);
  writer.Collect();
  return writer.Write(ioStream);
}

HRESULT ZelBodyArchive::Read(ZelMathStream& ioStream, ZelGeoFactory& ioFactory, std::vector<ZelBody*>* oBodies) {
  // Remembered so that each failure below can move the stream back, leaving the caller at the
  // start of the record.
  const size_t start = ioStream.GetPosition();
  Archive archive;
  Reader reader(ioStream);
  bool parsed = false;
  try {
    parsed = reader.Parse(archive);
  } catch (const std::exception& e) {
    // Outside data too large for this process is a refused record, not a stop.
    ZelDiag::Error("ZelBodyArchive::Read", "ZelBodyArchive", __LINE__, std::string("record refused: ") + e.what());
  }
  if (!parsed) {
    ioStream.Seek(start);
    return E_FAIL;
  }
  Builder builder(ioFactory, archive);
  if (!builder.TagsAreFree()) {
    ioStream.Seek(start);
    ZelDiag::Error("ZelBodyArchive::Read", "ZelBodyArchive", __LINE__,
                   "a persistent tag of the record is already used in the factory");
    return E_FAIL;
  }
  // The bodies go through a local list, so the caller's vector is left as it was when the read
  // fails.
  std::vector<ZelBody*> bodies;
  if (!builder.Build(bodies)) {
    ioStream.Seek(start);
    ZelDiag::Error("ZelBodyArchive::Read", "ZelBodyArchive", __LINE__, "the record's objects could not be built");
    return E_FAIL;
  }
  // Bodies come in stream order, so a body made to carry loose cells is the last one. A caller
  // that does not need the list may pass null.
  if (oBodies) *oBodies = bodies;
  return S_OK;
}
