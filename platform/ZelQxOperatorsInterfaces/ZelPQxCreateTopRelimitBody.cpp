/*
 * Builds the part of one body that lies inside another, working on triangle meshes. DoRun
 * intersects each volume of the body to cut with the cutting solid, or hands over to RunOnFaces
 * when that body has no volume. Both paths first unite the cutting volumes into one solid. Each
 * triangle carries an integer origin, an id in a FaceTable, and that id is what links a result
 * piece back to its input face. The member _result is set as the last step, after the body and its
 * journal entries exist.
 */
#include "ZelPQxCreateTopRelimitBody.h"
#include <array>
#include <map>
#include <string>
#include <vector>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxBooleanBodies.h"
#include "ZelPQxPolyTopology.h"
#include "ZelPolyBodyBoundingEdgesCreator.h"
#include "ZelPolyPointWelder.h"
#include "ZelStatusCodes.h"

namespace {

using namespace ZelBooleanBodies;
using ZelMeshBoolean::Mesh;
using ZelMeshBoolean::Operation;

class TopRelimitBody final : public BodyRun<ZelIPQxTopRelimitBody> {
 public:
  TopRelimitBody(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody& iCutting, ZelBody& iToCut)
      : BodyRun(iFactory, iTopData), _cutting(iCutting), _toCut(iToCut) {}

 private:
  HRESULT DoRun() override {
    ZelListPtrZelVolume toCutVolumes;
    _toCut.GetVolumes(toCutVolumes);
    if (toCutVolumes.Size() == 0) return RunOnFaces();
    // One table serves both bodies, because a face of the result can come from either of them and
    // its id must be unambiguous.
    FaceTable faces;
    std::vector<VolumeMesh> toCut, cutting;
    std::string error;
    HRESULT rc = CollectVolumes(_toCut, faces, toCut, error);
    // The cutting body is read only if the first collection gave S_OK, so rc and error describe
    // the first failure.
    if (rc == S_OK) rc = CollectVolumes(_cutting, faces, cutting, error);
    ZEL_DIAG_RETURN_ERROR_UNLESS(rc == S_OK, error, rc);
    // The cutting solid: the union of the cutting volumes.
    Mesh solid;
    // The union comes before the cut so that neighbouring cutting volumes act as one solid.
    // Cutting by each in turn would split the result along their common faces.
    ZEL_DIAG_RETURN_ERROR_UNLESS(Unite(cutting, solid, error), error, E_FAIL);
    std::vector<VolumeMesh> kept;
    for (const VolumeMesh& v : toCut) {
      // The box test spares the costly mesh intersection for a volume that cannot reach the solid.
      if (!BoxesMeet(v.mesh, solid)) continue;
      Mesh inside;
      ZEL_DIAG_RETURN_ERROR_UNLESS(ZelMeshBoolean::Compute(Operation::Intersection, v.mesh, solid, inside, error),
                                   error, E_FAIL);
      // Each volume adds at most one entry, even if its cut falls into several pieces, and
      // v.source keeps the link to it. Three volumes with one outside leave two entries.
      if (!inside.IsEmpty()) kept.push_back({std::move(inside), v.source});
    }
    if (kept.empty()) {
      ZEL_DIAG_INFO("nothing of the body to cut lies inside the cutting body");
      return S_FALSE;
    }
    Reports reports;
    ZelBody* body = BuildReportedBody(_factory, kept, faces, FacesAndVolumesOf({&_toCut}), reports,
                                      _topData.GetJournal());
    ZEL_DIAG_RETURN_ERROR_UNLESS(body, "the cut gave no triangle", E_FAIL);
    _result = body;
    return S_OK;
  }

  // The body to cut holds faces only: its faces are clipped by the cutting solid and the
  // cut stays open.
  HRESULT RunOnFaces() {
    FaceTable faces;
    Mesh surface;
    std::vector<ZelMathPoint> raw;
    ZelListPtrZelCell cells;
    _toCut.GetCells(cells, 2);
    std::vector<ZelFace*> inputFaces;
    for (ZelCell* c : cells) {
      if (!c->IsATypeOf(ZelFaceType)) continue;
      ZelFace* face = static_cast<ZelFace*>(c);
      inputFaces.push_back(face);
      // This id becomes the origin of the face's triangles, and later selects both its slot in
      // pieces and the face named in the journal.
      const int origin = faces.Id(face);
      const auto& pts = face->GetPoints();
      // Taken before this face's points are appended. After a first face with 4 points the offset
      // is 4, so local triangle 0, 1, 2 becomes 4, 5, 6.
      const int offset = static_cast<int>(raw.size());
      for (const auto& t : face->GetTriangles()) {
        std::array<int, 3> tri{};
        for (size_t k = 0; k < 3; ++k) {
          // The local index is tested before the offset is added; afterwards a wrong index could
          // silently land on a point of another face.
          if (t[k] < 0 || static_cast<size_t>(t[k]) >= pts.size()) {
            ZEL_DIAG_ERROR("a face triangle refers to a missing point");
            return E_INVALIDARG;
          }
          tri[k] = t[k] + offset;
        }
        surface.triangles.push_back(tri);
        surface.origins.push_back(origin);
      }
      raw.insert(raw.end(), pts.begin(), pts.end());
    }
    // Faces meet at points of equal coordinates.
    std::vector<int> index;
    // Until here each face has its own copy of its border points. Without the weld and the
    // renumbering below, neighbouring faces would share no edge.
    ZelPolyPointWelder::Weld(raw, 0.0, surface.points, index);
    for (auto& t : surface.triangles)
      for (int& v : t) v = index[static_cast<size_t>(v)];
    if (surface.IsEmpty()) {
      ZEL_DIAG_ERROR("the body to cut holds neither a closed volume nor a face with triangles");
      return E_INVALIDARG;
    }
    std::vector<VolumeMesh> cutting;
    std::string error;
    // A separate table keeps the cutting faces out of the id range of faces, whose size bounds the
    // origins accepted below.
    FaceTable cuttingFaces;
    const HRESULT rc = CollectVolumes(_cutting, cuttingFaces, cutting, error);
    ZEL_DIAG_RETURN_ERROR_UNLESS(rc == S_OK, error, rc);
    Mesh solid, inside;
    ZEL_DIAG_RETURN_ERROR_UNLESS(Unite(cutting, solid, error), error, E_FAIL);
    ZEL_DIAG_RETURN_ERROR_UNLESS(ZelMeshBoolean::ClipSurface(surface, solid, inside, error), error, E_FAIL);
    if (inside.IsEmpty()) {
      ZEL_DIAG_INFO("nothing of the body to cut lies inside the cutting body");
      return S_FALSE;
    }
    // One face per input face that keeps a piece; the cut's loops become new edges.
    std::vector<std::vector<ZelPQxPolyTopology::Triangle>> pieces(static_cast<size_t>(faces.Size()));
    std::vector<ZelPQxPolyTopology::Triangle> all;
    for (size_t t = 0; t < inside.triangles.size(); ++t) {
      const int origin = inside.origins[t];
      if (origin < 0 || origin >= faces.Size()) {
        ZEL_DIAG_ERROR("a piece of the cut lost its input face");
        return E_FAIL;
      }
      pieces[static_cast<size_t>(origin)].push_back(inside.triangles[t]);
      all.push_back(inside.triangles[t]);
    }
    std::vector<std::vector<int>> chains;
    // The pieces are chained together, not face by face, so the borders found are those of the
    // whole clipped surface.
    ZelPolyBodyBoundingEdgesCreator::ChainBoundary(all, static_cast<int>(inside.points.size()), chains);
    std::vector<nox::SharedPtr<ZelFace>> made;
    std::vector<nox::SharedPtr<ZelEdge>> edges;
    ZelBody* body = ZelPQxPolyTopology::BuildShellBody(_factory, inside.points, pieces, chains, made, edges);
    try {
      if (ZelNoxJournalList* journal = _topData.GetJournal()) {
        ZelListPtrZelINoxObject removed;
        for (size_t f = 0; f < made.size(); ++f) {
          // The entries of made follow the face ids. If the second of three faces lies outside,
          // made[1] is null and faces.Face(1) joins the deletion report.
          if (!made[f]) {
            removed.Append(faces.Face(static_cast<int>(f)));
            continue;
          }
          ZelListPtrZelINoxObject from;
          from.Append(faces.Face(static_cast<int>(f)));
          journal->ReportCreation(from, made[f].get(), nullptr);
        }
        journal->ReportDeletion(removed, nullptr);
      }
    } catch (...) {
      // The body already exists when the journal is written, so an exception must take it out
      // again or it would stay with no caller knowing of it.
      _factory.Remove(body, 1);
      throw;
    }
    _result = body;
    return S_OK;
  }

  ZelBody& _cutting;
  ZelBody& _toCut;
};

}  // namespace

ZelIPQxTopRelimitBody* ZelPQxCreateTopRelimitBody(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                  ZelBody* iCuttingBody, ZelBody* iBodyToCut, int iMode) {
  if (!iFactory || !iCuttingBody || !iBodyToCut || iMode != 1) return nullptr;
  return new TopRelimitBody(*iFactory, iTopData, *iCuttingBody, *iBodyToCut);
}
