/*
 * Turns the volumes of bodies into triangle meshes, runs mesh booleans on them and builds a new
 * body from the outcome. CollectVolumes tags each triangle with its input face's id from a
 * FaceTable, Insert and Unite hand the meshes to the kernel, and BuildBody reads the tags back to
 * group triangles into faces and to record which inputs each new cell came from. The same
 * FaceTable must therefore serve both collection and build. Reports are gathered apart from the
 * body and written to a journal as a last step.
 */
#include "ZelPQxBooleanBodies.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPolyMeshCompactor.h"

namespace ZelBooleanBodies {

using ZelMeshBoolean::Mesh;

// The candidate id is the current count, so ids run 0, 1, 2 in order of first call. For a known
// face emplace changes nothing and the old id comes back. _faces grows only together with _ids,
// which keeps _faces[id] the inverse of the map.
int FaceTable::Id(ZelFace* iFace) {
  auto [it, added] = _ids.emplace(iFace, static_cast<int>(_faces.size()));
  if (added) _faces.push_back(iFace);
  return it->second;
}

// An id outside the table, negative ones included, gives null, so callers have to test the result
// before using it.
ZelFace* FaceTable::Face(int iId) const {
  return iId >= 0 && iId < Size() ? _faces[static_cast<size_t>(iId)] : nullptr;
}

// A failure part-way keeps the meshes of earlier volumes in ioVolumes and the faces seen so far in
// ioFaces; callers must not go on with them as a full set.
HRESULT CollectVolumes(const ZelBody& iBody, FaceTable& ioFaces, std::vector<VolumeMesh>& ioVolumes,
                       std::string& oError) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  if (volumes.Size() == 0) {
    oError = "body has no volume";
    return E_INVALIDARG;
  }
  for (ZelVolume* volume : volumes) {
    VolumeMesh vm;
    vm.source = volume;
    // One index per volume: faces of the same volume share points, different volumes do not. The
    // match is on exact coordinates, so 1.0 and 1.0 + 1e-15 stay two points.
    std::map<std::tuple<double, double, double>, int> index;
    ZelListPtrZelFace faces;
    volume->GetFaces(faces);
    for (ZelFace* face : faces) {
      const int origin = ioFaces.Id(face);
      const auto& pts = face->GetPoints();
      std::vector<int> local(pts.size());
      for (size_t i = 0; i < pts.size(); ++i) {
        // A NaN would break the ordering the map needs for its keys, so non-finite coordinates are
        // refused before a key is made.
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y) || !std::isfinite(pts[i].z)) {
          oError = "face point is not finite";
          return E_INVALIDARG;
        }
        const auto key = std::make_tuple(pts[i].x, pts[i].y, pts[i].z);
        auto [it, added] = index.emplace(key, static_cast<int>(vm.mesh.points.size()));
        if (added) vm.mesh.points.push_back(pts[i]);
        local[i] = it->second;
      }
      for (const auto& t : face->GetTriangles()) {
        std::array<int, 3> tri{};
        for (size_t k = 0; k < 3; ++k) {
          // Triangle indices count within their own face, so they are checked against that face's
          // points before local translates them to the volume's numbering.
          if (t[k] < 0 || static_cast<size_t>(t[k]) >= pts.size()) {
            oError = "face triangle refers to a missing point";
            return E_INVALIDARG;
          }
          tri[k] = local[static_cast<size_t>(t[k])];
        }
        vm.mesh.triangles.push_back(tri);
        // origins runs parallel to triangles; every later step that moves a triangle has to move
        // its origin too.
        vm.mesh.origins.push_back(origin);
      }
    }
    if (vm.mesh.IsEmpty()) {
      oError = "volume has no triangle";
      return E_INVALIDARG;
    }
    ioVolumes.push_back(std::move(vm));
  }
  return S_OK;
}

namespace {

using Segment = std::pair<int, int>;
// The smaller index goes first, so neighbours that run along an edge in opposite directions find
// the same key: (7, 3) and (3, 7) both become (3, 7).
Segment MakeSegment(int a, int b) { return a < b ? Segment(a, b) : Segment(b, a); }

// Union-find over indices.
struct Components {
  std::vector<int> parent;
  explicit Components(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Each step hangs i under its grandparent before climbing there, which shortens the chain for
  // later lookups. A root is its own parent, and that ends the loop.
  int Find(int i) {
    while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    return i;
  }
  void Join(int a, int b) { parent[static_cast<size_t>(Find(a))] = Find(b); }
};

// Groups of triangles (indices into iTriangles) joined by shared segments, in order of
// their first triangle.
std::vector<std::vector<int>> Connected(const std::vector<std::array<int, 3>>& iTriangles, const std::vector<int>& iSubset) {
  // The components count positions in iSubset, not triangle numbers; the translation back happens
  // when the groups are filled.
  Components comps(iSubset.size());
  // Each segment remembers the first triangle using it, and later users join that one, so even
  // four triangles around one edge end up together. Triangles that share just a vertex stay apart.
  std::map<Segment, int> firstUse;
  for (size_t i = 0; i < iSubset.size(); ++i) {
    const auto& t = iTriangles[static_cast<size_t>(iSubset[i])];
    for (int k = 0; k < 3; ++k) {
      auto [it, added] = firstUse.emplace(MakeSegment(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)]), static_cast<int>(i));
      if (!added) comps.Join(static_cast<int>(i), it->second);
    }
  }
  std::map<int, size_t> groupOf;
  std::vector<std::vector<int>> groups;
  for (size_t i = 0; i < iSubset.size(); ++i) {
    const int root = comps.Find(static_cast<int>(i));
    // A root seen for the first time gets the next group number. The scan follows iSubset, so the
    // order of the groups does not depend on which member became the root.
    auto [it, added] = groupOf.emplace(root, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(iSubset[i]);
  }
  return groups;
}

}  // namespace

std::vector<Mesh> SplitComponents(const Mesh& iMesh) {
  std::vector<int> all(iMesh.triangles.size());
  std::iota(all.begin(), all.end(), 0);
  std::vector<Mesh> pieces;
  // Sized for the points of the whole mesh and used again for each group.
  ZelPolyMeshCompactor compactor(iMesh.points.size());
  std::vector<std::array<int, 3>> triangles;
  for (const auto& group : Connected(iMesh.triangles, all)) {
    Mesh piece;
    triangles.clear();
    for (int t : group) {
      triangles.push_back(iMesh.triangles[static_cast<size_t>(t)]);
      // Origins are collected in the order in which the triangles go to Compact, so that each
      // piece keeps the two lists in step.
      piece.origins.push_back(iMesh.origins[static_cast<size_t>(t)]);
    }
    compactor.Compact(iMesh.points, triangles, piece.points, piece.triangles);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

namespace {
// Measured over the corners of triangles, so points that no triangle uses do not widen the box.
ZelMathBox BoxOf(const Mesh& iMesh) {
  ZelMathBox box;
  for (const auto& t : iMesh.triangles)
    for (int v : t) box.Add(iMesh.points[static_cast<size_t>(v)]);
  return box;
}
bool BoxesMeet(const ZelMathBox& a, const ZelMathBox& b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  const ZelMathPoint alo = a.Low(), ahi = a.High(), blo = b.Low(), bhi = b.High();
  // Equality counts as meeting: a box ending at x = 2 meets one starting at x = 2, as bodies that
  // touch must still imprint each other.
  return alo.x <= bhi.x && blo.x <= ahi.x && alo.y <= bhi.y && blo.y <= ahi.y && alo.z <= bhi.z && blo.z <= ahi.z;
}
}  // namespace

bool BoxesMeet(const Mesh& iA, const Mesh& iB) { return BoxesMeet(BoxOf(iA), BoxOf(iB)); }

namespace {

// Puts the parts side by side without welding: coincident points of two parts remain separate.
// With 8 points in the first part, triangle (0, 1, 2) of the second becomes (8, 9, 10), so the
// offset has to be read before the points are inserted.
Mesh Merged(const std::vector<Mesh>& iParts) {
  Mesh out;
  for (const Mesh& m : iParts) {
    const int offset = static_cast<int>(out.points.size());
    out.points.insert(out.points.end(), m.points.begin(), m.points.end());
    for (const auto& t : m.triangles) out.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    out.origins.insert(out.origins.end(), m.origins.begin(), m.origins.end());
  }
  return out;
}

// An inserted volume as its connected shells with their boxes.
struct Shells {
  std::vector<Mesh> meshes;
  std::vector<ZelMathBox> boxes;
  void Add(Mesh&& ioMesh) {
    // The box is taken before the move, which takes the mesh's contents away. Index s means the
    // same shell in both vectors.
    boxes.push_back(BoxOf(ioMesh));
    meshes.push_back(std::move(ioMesh));
  }
};

}  // namespace

// Works on copies and writes ioHosts and ioInserted at the very end, so a false return leaves both
// as they were.
bool Insert(std::vector<VolumeMesh>& ioHosts, std::vector<VolumeMesh>& ioInserted, std::string& oError) {
  // A host only meets the shells of an inserted volume whose boxes meet its own: the
  // others lie apart from it, and every shell enclosing a point of its box is among the
  // meeting ones, so these bound the same matter there and alone are corefined.
  std::vector<Shells> inserted(ioInserted.size());
  for (size_t i = 0; i < ioInserted.size(); ++i)
    for (Mesh& shell : SplitComponents(ioInserted[i].mesh)) inserted[i].Add(std::move(shell));
  std::vector<VolumeMesh> pieces;
  for (VolumeMesh& host : ioHosts) {
    std::vector<Mesh> current{host.mesh};
    // Taken by reference: the imprints one host leaves on these shells are still there when the
    // next host is cut.
    for (Shells& shells : inserted) {
      std::vector<Mesh> next;
      for (const Mesh& piece : current) {
        const ZelMathBox box = BoxOf(piece);
        std::vector<Mesh> meeting;
        // Each shell moves either to meeting or to apart, which leaves shells hollow; both paths
        // below must refill it from apart before the next piece is handled.
        Shells apart;
        for (size_t s = 0; s < shells.meshes.size(); ++s) {
          if (BoxesMeet(box, shells.boxes[s]))
            meeting.push_back(std::move(shells.meshes[s]));
          else
            apart.Add(std::move(shells.meshes[s]));
        }
        if (meeting.empty()) {
          shells = std::move(apart);
          next.push_back(piece);
          continue;
        }
        Mesh difference, imprinted;
        // The meeting shells are subtracted in one operation as a single mesh. The difference
        // takes the place of the piece, and the imprinted mesh takes the place of the meeting
        // shells.
        if (!ZelMeshBoolean::Compute(ZelMeshBoolean::Operation::Difference, piece, Merged(meeting), difference, oError,
                                     &imprinted))
          return false;
        // Split again so that the next piece can still be tested shell by shell against the boxes.
        for (Mesh& shell : SplitComponents(imprinted)) apart.Add(std::move(shell));
        shells = std::move(apart);
        // An empty difference splits into nothing, so a piece swallowed whole simply disappears,
        // and a host may end with no volume at all.
        for (Mesh& part : SplitComponents(difference)) next.push_back(std::move(part));
      }
      current = std::move(next);
    }
    // Every piece keeps the source of its host, so one input volume can be reported as the input
    // of several new ones.
    for (Mesh& piece : current) pieces.push_back({std::move(piece), host.source});
  }
  // Back to one mesh per inserted volume at its old index. The shells inside may have changed
  // order, since imprinted ones are added after those lying apart.
  for (size_t i = 0; i < ioInserted.size(); ++i) ioInserted[i].mesh = Merged(inserted[i].meshes);
  ioHosts = std::move(pieces);
  return true;
}

// Adds the volumes one at a time to a running result; a single volume is copied without any
// boolean. After a failure oSolid holds the union of the volumes before the failing one.
bool Unite(const std::vector<VolumeMesh>& iVolumes, Mesh& oSolid, std::string& oError) {
  oSolid = iVolumes.empty() ? Mesh() : iVolumes.front().mesh;
  for (size_t i = 1; i < iVolumes.size(); ++i) {
    Mesh merged;
    if (!ZelMeshBoolean::Compute(ZelMeshBoolean::Operation::Union, oSolid, iVolumes[i].mesh, merged, oError))
      return false;
    oSolid = std::move(merged);
  }
  return true;
}

// The order matters to BuildBody: a triangle shared by a host and an inserted volume takes its
// orientation from the host, which comes first.
std::vector<VolumeMesh> Joined(std::vector<VolumeMesh>&& ioHosts, std::vector<VolumeMesh>&& ioInserted) {
  std::vector<VolumeMesh> volumes = std::move(ioHosts);
  for (VolumeMesh& v : ioInserted) volumes.push_back(std::move(v));
  return volumes;
}

void Reports::WriteTo(ZelNoxJournalList* ioJournal) const {
  if (!ioJournal) return;
  for (const Creation& c : creations) {
    ZelListPtrZelINoxObject inputs;
    for (const auto& in : c.inputs) inputs.Append(in.get());
    ioJournal->ReportCreation(inputs, c.cell.get(), nullptr);
  }
  ZelListPtrZelINoxObject deleted;
  for (const auto& d : deletions) deleted.Append(d.get());
  // Called even when nothing was deleted, with an empty list.
  ioJournal->ReportDeletion(deleted, nullptr);
}

namespace {

struct GlobalTriangle {
  // Indices into the welded points, common to all volumes, so coincident triangles of two volumes
  // can be recognised as one.
  std::array<int, 3> vertices;  // oriented as in the first volume holding it
  std::vector<int> owners;      // volumes holding it, ascending
  std::vector<int> origins;     // input faces, each once
};

// Chains boundary segments into closed loops of edges.
std::vector<std::vector<Segment>> ChainLoops(std::vector<Segment> iSegments) {
  // Each segment is entered under both of its ends, because a chain can reach it from either side.
  std::multimap<int, size_t> at;
  for (size_t i = 0; i < iSegments.size(); ++i) {
    at.emplace(iSegments[i].first, i);
    at.emplace(iSegments[i].second, i);
  }
  std::vector<bool> used(iSegments.size(), false);
  std::vector<std::vector<Segment>> loops;
  for (size_t start = 0; start < iSegments.size(); ++start) {
    if (used[start]) continue;
    std::vector<Segment> loop;
    size_t cur = start;
    int tip = iSegments[start].second;
    while (true) {
      used[cur] = true;
      loop.push_back(iSegments[cur]);
      size_t next = iSegments.size();
      auto [lo, hi] = at.equal_range(tip);
      for (auto it = lo; it != hi; ++it)
        if (!used[it->second]) { next = it->second; break; }
      // No unused segment is left at the tip. As boundaries have an even number of segments at
      // each vertex, this happens back at the starting vertex.
      if (next == iSegments.size()) break;
      // The new tip is the end not just reached. For (2,3), (2,5), (3,5) the tip starts at 3,
      // moves over (3,5) to 5, then over (2,5) to 2, where the loop is closed.
      tip = iSegments[next].first == tip ? iSegments[next].second : iSegments[next].first;
      cur = next;
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

}  // namespace

// The bodies must not be null, and a body given twice has its cells listed twice.
std::vector<ZelINoxObject*> FacesAndVolumesOf(std::initializer_list<ZelBody*> iBodies) {
  std::vector<ZelINoxObject*> cells;
  for (ZelBody* b : iBodies) {
    ZelListPtrZelCell all;
    b->GetCells(all, 2);
    for (ZelCell* c : all)
      if (c->IsATypeOf(ZelFaceType)) cells.push_back(c);
    ZelListPtrZelVolume vs;
    b->GetVolumes(vs);
    for (ZelVolume* v : vs) cells.push_back(v);
  }
  return cells;
}

// Welds all volumes into one set of points, merges coincident triangles, groups them into faces
// and joins the faces into shells and volumes. The null returns come before any cell is made.
// oReports is added to, not cleared, so a caller reusing it gets the reports of both builds.
ZelBody* BuildBody(ZelGeoFactory& iFactory, const std::vector<VolumeMesh>& iVolumes, const FaceTable& iFaces,
                   const std::vector<ZelINoxObject*>& iDeletable, Reports& oReports) {
  // Welding grid.
  ZelMathBox all;
  for (const VolumeMesh& vm : iVolumes) all.Add(BoxOf(vm.mesh));
  if (all.IsEmpty()) return nullptr;
  // The longest side of the common box sets the scale: a side of 1000 gives a step of 1e-7. The
  // 1e-300 floor keeps the step above zero when all points coincide, as weld divides by it.
  const double size = std::max({all.High().x - all.Low().x, all.High().y - all.Low().y, all.High().z - all.Low().z, 1e-300});
  const double step = size * 1e-10;
  std::map<std::tuple<long long, long long, long long>, int> welded;
  std::vector<ZelMathPoint> points;
  auto weld = [&](const ZelMathPoint& p) {
    // Points rounding to the same grid node share an id, and the first one's coordinates stand for
    // all. With a step of 1e-7, x = 0.3 and x = 0.30000001 both round to 3000000.
    const auto key = std::make_tuple(std::llround(p.x / step), std::llround(p.y / step), std::llround(p.z / step));
    auto [it, added] = welded.emplace(key, static_cast<int>(points.size()));
    if (added) points.push_back(p);
    return it->second;
  };

  std::vector<GlobalTriangle> triangles;
  std::map<std::array<int, 3>, size_t> byKey;
  for (size_t v = 0; v < iVolumes.size(); ++v) {
    const Mesh& mesh = iVolumes[v].mesh;
    std::vector<int> ids(mesh.points.size());
    for (size_t i = 0; i < mesh.points.size(); ++i) ids[i] = weld(mesh.points[i]);
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
      std::array<int, 3> tri{};
      for (size_t k = 0; k < 3; ++k) tri[k] = ids[static_cast<size_t>(mesh.triangles[t][k])];
      // Welding can bring two corners together; such a triangle has no area and is dropped.
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
      std::array<int, 3> key = tri;
      // Sorting removes the orientation from the key: (4, 9, 6) in one volume and (4, 6, 9) in its
      // neighbour meet as (4, 6, 9). tri itself keeps the order of the volume that came first.
      std::sort(key.begin(), key.end());
      auto [it, added] = byKey.emplace(key, triangles.size());
      if (added) triangles.push_back({tri, {}, {}});
      GlobalTriangle& g = triangles[it->second];
      // Volumes are visited in rising order, which keeps owners ascending and lets it serve as
      // part of a group key. The search keeps a volume from being entered twice.
      if (std::find(g.owners.begin(), g.owners.end(), static_cast<int>(v)) == g.owners.end()) g.owners.push_back(static_cast<int>(v));
      const int origin = mesh.origins[t];
      if (origin >= 0 && std::find(g.origins.begin(), g.origins.end(), origin) == g.origins.end()) g.origins.push_back(origin);
    }
  }
  if (triangles.empty()) return nullptr;

  // Faces: connected triangles of the same first origin and the same owners.
  std::map<std::pair<int, std::vector<int>>, std::vector<int>> groups;
  // The map sorts by key; this list keeps the order of first sight, so the new faces follow the
  // order of the incoming triangles.
  std::vector<std::pair<int, std::vector<int>>> groupOrder;
  std::vector<std::array<int, 3>> verts;
  for (size_t i = 0; i < triangles.size(); ++i) {
    verts.push_back(triangles[i].vertices);
    // A triangle of volumes 0 and 1 with origins 3 and 12 goes to group (3, {0, 1}), apart from
    // triangles of face 3 that volume 0 holds alone. Origin 12 has no say in the grouping but is
    // still reported as an input.
    auto key = std::make_pair(triangles[i].origins.empty() ? -1 : triangles[i].origins.front(), triangles[i].owners);
    auto [it, added] = groups.emplace(key, std::vector<int>{});
    if (added) groupOrder.push_back(key);
    it->second.push_back(static_cast<int>(i));
  }

  std::map<int, nox::SharedPtr<ZelVertex>> vertexCells;
  std::map<Segment, nox::SharedPtr<ZelEdge>> edgeCells;
  ZelPolyMeshCompactor compactor(points.size());
  std::vector<std::array<int, 3>> partTriangles;
  // Vertex and edge cells are made on first request and handed out again afterwards, so faces
  // along the same segment are built on the same edge.
  auto vertexCell = [&](int v) {
    auto& c = vertexCells[v];
    if (!c) c = nox::MakeShared<ZelVertex>(iFactory, points[static_cast<size_t>(v)]);
    return c.get();
  };
  auto edgeCell = [&](const Segment& s) {
    auto& e = edgeCells[s];
    if (!e) e = nox::MakeShared<ZelEdge>(iFactory, vertexCell(s.first), vertexCell(s.second));
    return e.get();
  };
  auto boundary = [&](const std::vector<int>& iTris) {
    // Segments inside the patch are used twice and cancel out. Triangles (1,2,3) and (2,3,4) use
    // (2,3) twice, which leaves the other four segments as the boundary.
    std::map<Segment, int> uses;
    for (int t : iTris)
      for (int k = 0; k < 3; ++k) ++uses[MakeSegment(verts[static_cast<size_t>(t)][static_cast<size_t>(k)], verts[static_cast<size_t>(t)][static_cast<size_t>((k + 1) % 3)])];
    std::vector<Segment> out;
    for (const auto& [s, n] : uses)
      if (n % 2 == 1) out.push_back(s);
    return out;
  };

  struct FaceRecord {
    nox::SharedPtr<ZelFace> face;
    std::vector<int> owners;
    std::vector<Segment> edges;
  };
  std::vector<FaceRecord> faces;
  std::set<int> usedOrigins;
  for (const auto& key : groupOrder) {
    std::vector<std::vector<int>> parts = Connected(verts, groups[key]);
    // A face needs a boundary: a closed piece is split in two.
    std::vector<std::vector<int>> split;
    for (auto& part : parts) {
      // The size test keeps a lone triangle whole, so neither half of a split can be empty.
      if (!boundary(part).empty() || part.size() < 2) {
        split.push_back(std::move(part));
        continue;
      }
      // Breadth-first order keeps the first half connected around its seed.
      std::map<Segment, std::vector<int>> bySegment;
      for (int t : part)
        for (int k = 0; k < 3; ++k)
          bySegment[MakeSegment(verts[static_cast<size_t>(t)][static_cast<size_t>(k)], verts[static_cast<size_t>(t)][static_cast<size_t>((k + 1) % 3)])].push_back(t);
      std::vector<int> bfs{part.front()};
      std::set<int> seen{part.front()};
      for (size_t h = 0; h < bfs.size(); ++h) {
        const auto& tri = verts[static_cast<size_t>(bfs[h])];
        for (int k = 0; k < 3; ++k)
          for (int n : bySegment[MakeSegment(tri[static_cast<size_t>(k)], tri[static_cast<size_t>((k + 1) % 3)])])
            if (seen.insert(n).second) bfs.push_back(n);
      }
      // Twelve triangles of a closed piece give 6 and 6, five give 2 and 3. Both halves have the
      // cut as their boundary and get the same edge cells there.
      const size_t half = bfs.size() / 2;
      split.emplace_back(bfs.begin(), bfs.begin() + static_cast<long>(half));
      split.emplace_back(bfs.begin() + static_cast<long>(half), bfs.end());
    }
    for (const auto& part : split) {
      std::vector<Segment> segments = boundary(part);
      std::vector<nox::SharedPtr<ZelLoop>> loops;
      for (const auto& chain : ChainLoops(segments)) {
        std::vector<ZelEdge*> edges;
        for (const Segment& s : chain) edges.push_back(edgeCell(s));
        loops.push_back(nox::MakeShared<ZelLoop>(iFactory, edges));
      }
      std::vector<ZelLoop*> rawLoops;
      for (auto& l : loops) rawLoops.push_back(l.get());
      std::vector<ZelMathPoint> facePoints;
      std::vector<std::array<int, 3>> faceTris;
      std::vector<int> origins;
      partTriangles.clear();
      for (int t : part) {
        partTriangles.push_back(verts[static_cast<size_t>(t)]);
        // All origins of the part's triangles are gathered, so a face shared by two volumes names
        // the input faces of both.
        for (int o : triangles[static_cast<size_t>(t)].origins)
          if (std::find(origins.begin(), origins.end(), o) == origins.end()) origins.push_back(o);
      }
      compactor.Compact(points, partTriangles, facePoints, faceTris);
      auto face = nox::MakeShared<ZelFace>(iFactory, rawLoops, std::move(facePoints), std::move(faceTris));
      Reports::Creation creation{face, {}};
      for (int o : origins) {
        usedOrigins.insert(o);
        if (ZelFace* in = iFaces.Face(o)) creation.inputs.emplace_back(in);
      }
      oReports.creations.push_back(std::move(creation));
      // One face cell is recorded with all its owners, and each of these volumes is later built on
      // that same cell.
      faces.push_back({face, key.second, segments});
    }
  }

  std::vector<nox::SharedPtr<ZelVolume>> made;
  std::set<const ZelVolume*> usedSources;
  for (size_t v = 0; v < iVolumes.size(); ++v) {
    std::vector<int> mine;
    for (size_t f = 0; f < faces.size(); ++f)
      if (std::find(faces[f].owners.begin(), faces[f].owners.end(), static_cast<int>(v)) != faces[f].owners.end())
        mine.push_back(static_cast<int>(f));
    // A volume whose triangles all collapsed gets no cell, so made can be shorter than iVolumes.
    if (mine.empty()) continue;
    // Shells: faces joined by edges.
    Components comps(mine.size());
    std::map<Segment, int> firstUse;
    // Faces with a common boundary segment belong to one shell. The wall of an inner cavity has no
    // segment in common with the outside and becomes a shell of its own.
    for (size_t i = 0; i < mine.size(); ++i)
      for (const Segment& s : faces[static_cast<size_t>(mine[i])].edges) {
        auto [it, added] = firstUse.emplace(s, static_cast<int>(i));
        if (!added) comps.Join(static_cast<int>(i), it->second);
      }
    std::map<int, std::vector<ZelFace*>> shellFaces;
    std::vector<int> shellOrder;
    for (size_t i = 0; i < mine.size(); ++i) {
      const int root = comps.Find(static_cast<int>(i));
      // Must be tested before the next line, whose access creates the entry.
      if (!shellFaces.count(root)) shellOrder.push_back(root);
      shellFaces[root].push_back(faces[static_cast<size_t>(mine[i])].face.get());
    }
    std::vector<nox::SharedPtr<ZelShell>> shells;
    std::vector<ZelShell*> rawShells;
    for (int root : shellOrder) {
      shells.push_back(nox::MakeShared<ZelShell>(iFactory, shellFaces[root]));
      rawShells.push_back(shells.back().get());
    }
    auto volume = nox::MakeShared<ZelVolume>(iFactory, rawShells);
    made.push_back(volume);
    Reports::Creation creation{volume, {}};
    if (iVolumes[v].source) {
      creation.inputs.emplace_back(iVolumes[v].source);
      usedSources.insert(iVolumes[v].source);
    }
    oReports.creations.push_back(std::move(creation));
  }

  // The body joins the factory last, so that a failure above leaves nothing there.
  ZelBody* body = iFactory.CreateBody();
  try {
    for (auto& v : made) body->AddDomain(v.get());
  } catch (...) {
    // Takes the partly filled body out of the factory again before the exception goes on.
    iFactory.Remove(body, 1);
    throw;
  }
  std::set<const ZelINoxObject*> kept(usedSources.begin(), usedSources.end());
  // A face counts as kept once any of its triangles reached a new face, and a volume once it is
  // the source of a new one; the other deletable cells are reported as deleted.
  for (const int o : usedOrigins) kept.insert(iFaces.Face(o));
  for (ZelINoxObject* cell : iDeletable)
    if (cell && !kept.count(cell)) oReports.deletions.emplace_back(cell);
  return body;
}

ZelBody* BuildReportedBody(ZelGeoFactory& iFactory, const std::vector<VolumeMesh>& iVolumes, const FaceTable& iFaces,
                           const std::vector<ZelINoxObject*>& iDeletable, Reports& oReports,
                           ZelNoxJournalList* ioJournal) {
  ZelBody* body = BuildBody(iFactory, iVolumes, iFaces, iDeletable, oReports);
  if (!body) return nullptr;
  try {
    // The reports stay in oReports after writing, ready for a further journal.
    oReports.WriteTo(ioJournal);
  } catch (...) {
    iFactory.Remove(body, 1);
    throw;
  }
  return body;
}

}  // namespace ZelBooleanBodies
