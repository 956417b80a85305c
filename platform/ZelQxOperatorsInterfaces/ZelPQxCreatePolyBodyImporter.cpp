/*
 * Turns a polyhedral body into a wire body, a volume body or an open shell body, whichever its
 * content allows. Run tries the routes in order of cost: edges alone go to the wire import, a lone
 * mesh is tested for closure in place, and only then are the meshes gathered over one point array,
 * welded and tested as a whole. ImportClosed orients the triangles and builds the volume, while
 * ImportOpen keeps the orientation and needs chains of point indices for its edges. Both fill the
 * cell maps that the lookups read, and the next Run empties them.
 */
#include "ZelPQxCreatePolyBodyImporter.h"
#include <array>
#include <numeric>
#include <utility>
#include <vector>
#include <unordered_map>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelPQxPolyTopology.h"
#include "ZelPQxPolyWireImport.h"
#include "ZelPolyOrientation.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodyBoundingEdgesCreator.h"
#include "ZelPolyPointWelder.h"
#include "ZelPolyMeshChecker.h"
#include "ZelStatusCodes.h"
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

using ZelPQxPolyTopology::Triangle;

class PolyBodyImporter final : public ZelPQxPolyBodyImporter {
 public:
  PolyBodyImporter(ZelGeoFactory& iFactory, ZelPolyBody* iPolyBody) : _factory(iFactory), _polyBody(iPolyBody) {}

  int Run(ZelBody*& oBody) override {
    oBody = nullptr;
    // Emptied before anything can fail, so after a failed run the lookups answer null instead of
    // cells of an earlier body.
    _cells.clear();
    _edges.clear();
    // The wire import is not given the maps, so the lookups stay empty after it.
    if (_polyBody->GetTriangleCount() == 0 && _polyBody->GetEdgeCount() > 0)
      return ZelPQxImportPolyWireBody(_factory, *_polyBody, oBody);
    // One mesh that closes is read in place; what it fails on is not looked at again.
    std::string why;
    // Set once the lone mesh has failed the closed test. The test further down is then skipped,
    // and why still holds the reason for the error message.
    bool open = false;
    int onlyFace = 0;
    if (const ZelIPolyMesh* only = OnlyMesh(onlyFace)) {
      const HRESULT hr = ImportClosedMesh(*only, onlyFace, oBody, why);
      // S_FALSE alone falls through to the open route; success and real errors both end the run
      // here.
      if (hr != S_FALSE) return hr;
      open = true;
    }
    // All faces over one point array; points of equal coordinates merged.
    std::vector<ZelMathPoint> raw;
    // One slot per polyhedral face, left empty for a face without mesh, so that the same index f
    // serves this array, the made faces and the body.
    std::vector<std::vector<Triangle>> faces(static_cast<size_t>(_polyBody->GetFaceCount()));
    std::vector<int> faceOf;
    int meshes = 0;
    for (int f = 0; f < _polyBody->GetFaceCount(); ++f) {
      const ZelPolyFace* face = _polyBody->GetFace(f);
      const ZelIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
      if (!mesh) continue;
      ++meshes;
      // Indices are shifted by the points gathered so far, so this must come before the append
      // below: after a first mesh of 8 points, index 2 of the second mesh becomes 10.
      if (!ZelPQxPolyTopology::OffsetTriangles(mesh->GetTriangles(), mesh->GetVertexCount(), static_cast<int>(raw.size()), false,
                                               faces[static_cast<size_t>(f)])) {
        ZEL_DIAG_ERROR("the polyhedral body has a triangle referring to a missing point");
        return E_INVALIDARG;
      }
      ZelAppendLarge(raw, mesh->GetPoints().begin(), mesh->GetPoints().end());
      // Keeps one owner per gathered point: meshes of 3 and 4 points on faces 0 and 2 give
      // 0,0,0,2,2,2,2. The weld needs this to tell points of different faces from points of the
      // same one.
      ZelResizeLarge(faceOf, raw.size(), f);
    }
    // Faces meet at points of equal coordinates; inside a face the mesh's own indices
    // hold (coincident points of one mesh stay apart), so one mesh welds to itself.
    std::vector<ZelMathPoint> points;
    std::vector<int> index;
    ZelPolyPointWelder::Sorted firstOf;
    std::vector<Triangle> merged;
    // Points at the lone face's own triangles when there is just one mesh, which saves a copy;
    // otherwise at the merged list.
    const std::vector<Triangle>* all = &merged;
    if (meshes <= 1) {
      points = std::move(raw);
      for (const auto& face : faces)
        if (!face.empty()) all = &face;
    } else {
      // index leads from a gathered point to its welded one. firstOf finds a gathered point by its
      // coordinates, and ImportOpen uses both in turn.
      firstOf = ZelPolyPointWelder::WeldAcross(raw, faceOf, points, index);
      for (auto& face : faces)
        for (Triangle& t : face) {
          // Renumbered in place as well as copied, because the builders take the triangles per
          // face while the checks take them all together, and both must refer to the welded
          // points.
          for (int& v : t) v = index[static_cast<size_t>(v)];
          merged.push_back(t);
        }
    }
    if (open || ZelPQxPolyTopology::CheckClosedManifold(*all, static_cast<int>(points.size()), why) != S_OK) {
      std::string openWhy;
      if (ZelPQxPolyTopology::CheckOrientedEdgeManifold(*all, static_cast<int>(points.size()), openWhy) != S_OK) {
        ZEL_DIAG_ERROR("the polyhedral body cannot be imported as a closed oriented 2-manifold: " + why +
                       ", nor as an open oriented surface: " + openWhy);
        return E_FAIL;
      }
      // Without a weld the lookup tables of ImportOpen do not exist yet. Each point stands for
      // itself here, and the sort is needed only when there are edges whose points must be found.
      if (meshes <= 1) {
        raw = points;
        index.resize(raw.size());
        std::iota(index.begin(), index.end(), 0);
        if (_polyBody->GetEdgeCount() > 0) firstOf = ZelPolyPointWelder::Sort(raw);
      }
      return ImportOpen(points, faces, *all, raw, index, firstOf, oBody);
    }
    return ImportClosed(std::move(points), faces, *all, oBody);
  }

  ZelCell* GetCellFromPolyCell(const ZelPolyFace* iPolyCell, int iFlag) const override {
    if (iFlag != 0 || !iPolyCell) return nullptr;
    auto it = _cells.find(iPolyCell);
    return it == _cells.end() ? nullptr : it->second.get();
  }

  ZelCell* GetCellFromPolyCell(const ZelPolyEdge* iPolyCell, int iFlag) const override {
    if (iFlag != 0 || !iPolyCell) return nullptr;
    auto it = _edges.find(iPolyCell);
    return it == _edges.end() ? nullptr : it->second.get();
  }

  void Release() override { delete this; }

 private:
  // The mesh of the one face that holds one (oFace its index), else null.
  const ZelIPolyMesh* OnlyMesh(int& oFace) const {
    // Gives up at the second mesh. oFace has then already been set to the first one's index, so it
    // means something only when the result is not null.
    const ZelIPolyMesh* only = nullptr;
    for (int f = 0; f < _polyBody->GetFaceCount(); ++f) {
      const ZelPolyFace* face = _polyBody->GetFace(f);
      const ZelIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
      if (!mesh) continue;
      if (only) return nullptr;
      only = mesh;
      oFace = f;
    }
    return only;
  }

  // The body of a lone mesh that is closed and manifold: by its check when it keeps one,
  // else checked here. S_FALSE, with oWhy, when it is not (nothing made).
  HRESULT ImportClosedMesh(const ZelIPolyMesh& iMesh, int iFace, ZelBody*& oBody, std::string& oWhy) {
    const std::vector<ZelMathPoint>& points = iMesh.GetPoints();
    const std::vector<Triangle>& triangles = iMesh.GetTriangles();
    const ZelPolyMeshCheckReport* kept = iMesh.GetKeptCheck();
    // A kept check counts only while its triangle count equals the mesh's; otherwise the full
    // check is run.
    if (!(kept && kept->IsClosedManifold() && kept->triangleCount == iMesh.GetTriangleCount())) {
      const HRESULT hr = ZelPQxPolyTopology::CheckClosedManifold(triangles, static_cast<int>(points.size()), oWhy);
      if (hr == E_INVALIDARG) {
        ZEL_DIAG_ERROR("the polyhedral body has a triangle referring to a missing point");
        return E_INVALIDARG;
      }
      if (hr != S_OK) return S_FALSE;
    }
    // The mesh is only borrowed, so ImportClosed gets copies that it may move and turn. The mesh's
    // own triangles serve as the unchanging list of all triangles.
    std::vector<std::vector<Triangle>> faces(static_cast<size_t>(_polyBody->GetFaceCount()));
    faces[static_cast<size_t>(iFace)] = ZelCopyLarge(triangles);
    return ImportClosed(ZelCopyLarge(points), faces, triangles, oBody);
  }

  // The body of ioFaces over ioPoints, together closed and manifold; iAll holds their
  // triangles in face order over the same points (read before ioFaces changes). Each
  // closed piece faces out of the solid: a cavity's wall into its cavity.
  HRESULT ImportClosed(std::vector<ZelMathPoint>&& ioPoints, std::vector<std::vector<Triangle>>& ioFaces,
                       const std::vector<Triangle>& iAll, ZelBody*& oBody) {
    // One flag per triangle in the order of iAll, or nothing at all when no triangle turns.
    const std::vector<uint8_t> turn = ZelPolyNestedTrianglesToTurn(ioPoints, iAll);
    double volume6 = 0.0;
    size_t first = 0;
    for (std::vector<Triangle>& face : ioFaces) {
      // Swapping two corners reverses a triangle, (4,7,9) becoming (4,9,7). With faces of 12 and 8
      // triangles, the second face reads flags 12 to 19. Each task writes only its own triangles,
      // and first moves on only after the loop has finished.
      if (!turn.empty())
        tbb::parallel_for(tbb::blocked_range<size_t>(0, face.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
          for (size_t t = r.begin(); t != r.end(); ++t)
            if (turn[first + t]) std::swap(face[t][1], face[t][2]);
        });
      first += face.size();
      // Summed after the turning. A single face need not close, so only the total over all faces
      // tells which way the body points.
      volume6 += ZelPQxPolyTopology::SignedVolume6(ioPoints, face);
    }
    if (!(volume6 != 0.0)) {
      ZEL_DIAG_ERROR("the polyhedral body encloses no volume");
      return E_FAIL;
    }
    // A negative total means the whole body faces inward. Turning every face keeps the pieces'
    // orientations relative to each other.
    if (volume6 < 0.0)
      for (auto& face : ioFaces) ZelPQxPolyTopology::TurnTriangles(face);
    std::vector<nox::SharedPtr<ZelFace>> made;
    nox::SharedPtr<ZelVolume> volume;
    ZelShell::Checked checked;
    checked.closedOutward = true;
    checked.nested = volume6 > 0.0;  // not turned as a whole after the nesting rule
    oBody = ZelPQxPolyTopology::BuildVolumeBody(_factory, std::move(ioPoints), std::move(ioFaces), made, volume,
                                                checked);
    MapFaces(made);
    return S_OK;
  }

  // iMade must have an entry for each polyhedral face; null entries are left out of the map.
  void MapFaces(const std::vector<nox::SharedPtr<ZelFace>>& iMade) {
    for (int f = 0; f < _polyBody->GetFaceCount(); ++f)
      if (iMade[static_cast<size_t>(f)]) _cells[_polyBody->GetFace(f)] = iMade[static_cast<size_t>(f)];
  }

  // A face body: one open shell, one edge per bounding edge of the polyhedral body.
  HRESULT ImportOpen(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::vector<Triangle>>& iFaces,
                     const std::vector<Triangle>& iAll, const std::vector<ZelMathPoint>& iRaw,
                     const std::vector<int>& iIndex, const ZelPolyPointWelder::Sorted& iFirstOf, ZelBody*& oBody) {
    std::vector<std::vector<int>> chains;
    std::vector<const ZelPolyEdge*> sources;
    if (_polyBody->GetEdgeCount() > 0) {
      // Edges are numbered from 1, unlike the faces.
      for (int e = 1; e <= _polyBody->GetEdgeCount(); ++e) {
        const ZelPolyEdge* edge = _polyBody->GetEdge(e);
        std::vector<int> chain;
        for (const ZelMathPoint& p : edge->GetPoints()) {
          // Goes from coordinates to a gathered point and from there to the welded point: if
          // gathered point 9 was welded to point 4, the chain receives 4. A point that matches no
          // face point exactly ends the import before any cell is made.
          const int first = iFirstOf.Find(iRaw, p);
          if (first < 0) {
            ZEL_DIAG_ERROR("a bounding edge of the polyhedral body leaves its faces");
            return E_FAIL;
          }
          chain.push_back(iIndex[static_cast<size_t>(first)]);
        }
        chains.push_back(std::move(chain));
        sources.push_back(edge);
      }
    } else {
      // Boundary loops found from the triangles have no polyhedral edge behind them, so their
      // sources are null and they get no entry in the edge map.
      ZelPolyBodyBoundingEdgesCreator::ChainBoundary(iAll, static_cast<int>(iPoints.size()), chains);
      sources.assign(chains.size(), nullptr);
    }
    std::vector<nox::SharedPtr<ZelFace>> made;
    std::vector<nox::SharedPtr<ZelEdge>> edges;
    ZelBody* body = ZelPQxPolyTopology::BuildShellBody(_factory, iPoints, iFaces, chains, made, edges);
    MapFaces(made);
    // chains, sources and edges run in parallel, so position e means the same edge in all three.
    for (size_t e = 0; e < sources.size(); ++e)
      if (sources[e] && edges[e]) _edges[sources[e]] = edges[e];
    oBody = body;
    return S_OK;
  }

  ZelGeoFactory& _factory;
  nox::SharedPtr<ZelPolyBody> _polyBody;
  std::unordered_map<const ZelPolyFace*, nox::SharedPtr<ZelFace>> _cells;
  std::unordered_map<const ZelPolyEdge*, nox::SharedPtr<ZelEdge>> _edges;
};

}  // namespace

ZelPQxPolyBodyImporter* ZelPQxCreatePolyBodyImporter(ZelGeoFactory* iFactory, ZelSoftwareConfiguration*,
                                                     ZelPolyBody* iPolyBody) {
  if (!iFactory || !iPolyBody) return nullptr;
  return new PolyBodyImporter(*iFactory, iPolyBody);
}
