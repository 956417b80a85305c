#include "ZelPQxCreateTopRelimitBody.h"
#include <string>
#include <vector>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxBooleanBodies.h"
#include "ZelStatusCodes.h"

namespace {

using namespace ZelBooleanBodies;
using ZelMeshBoolean::Mesh;
using ZelMeshBoolean::Operation;

class TopRelimitBody final : public ZelIPQxTopRelimitBody {
 public:
  TopRelimitBody(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody& iCutting, ZelBody& iToCut)
      : _factory(iFactory), _topData(iTopData), _cutting(iCutting), _toCut(iToCut) {}
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }

  int Run() override {
    _result = nullptr;
    return Guarded("Run", [this] { return DoRun(); });
  }

 private:
  HRESULT DoRun() {
    FaceTable faces;
    std::vector<VolumeMesh> toCut, cutting;
    std::string error;
    HRESULT rc = CollectVolumes(_toCut, faces, toCut, error);
    if (rc == S_OK) rc = CollectVolumes(_cutting, faces, cutting, error);
    if (rc != S_OK) {
      ZEL_DIAG_ERROR(error);
      return rc;
    }
    // The cutting solid: the union of the cutting volumes.
    Mesh solid = cutting.front().mesh;
    for (size_t i = 1; i < cutting.size(); ++i) {
      Mesh merged;
      if (!ZelMeshBoolean::Compute(Operation::Union, solid, cutting[i].mesh, merged, error)) {
        ZEL_DIAG_ERROR(error);
        return E_FAIL;
      }
      solid = std::move(merged);
    }
    std::vector<VolumeMesh> kept;
    for (const VolumeMesh& v : toCut) {
      if (!BoxesMeet(v.mesh, solid)) continue;
      Mesh inside;
      if (!ZelMeshBoolean::Compute(Operation::Intersection, v.mesh, solid, inside, error)) {
        ZEL_DIAG_ERROR(error);
        return E_FAIL;
      }
      if (!inside.IsEmpty()) kept.push_back({std::move(inside), v.source});
    }
    if (kept.empty()) {
      ZEL_DIAG_INFO("nothing of the body to cut lies inside the cutting body");
      return S_FALSE;
    }
    std::vector<ZelINoxObject*> deletable;
    ZelListPtrZelCell cells;
    _toCut.GetCells(cells, 2);
    for (ZelCell* c : cells)
      if (c->IsATypeOf(ZelFaceType)) deletable.push_back(c);
    for (const VolumeMesh& v : toCut) deletable.push_back(v.source);
    Reports reports;
    ZelBody* body = BuildBody(_factory, kept, faces, deletable, reports);
    if (!body) {
      ZEL_DIAG_ERROR("the cut gave no triangle");
      return E_FAIL;
    }
    try {
      reports.WriteTo(_topData.GetJournal());
    } catch (...) {
      _factory.Remove(body, 1);
      throw;
    }
    _result = body;
    return S_OK;
  }

  ZelGeoFactory& _factory;
  ZelTopData _topData;
  ZelBody& _cutting;
  ZelBody& _toCut;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxTopRelimitBody* ZelPQxCreateTopRelimitBody(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                  ZelBody* iCuttingBody, ZelBody* iBodyToCut, int iMode) {
  if (!iFactory || !iCuttingBody || !iBodyToCut || iMode != 1) return nullptr;
  return new TopRelimitBody(*iFactory, iTopData, *iCuttingBody, *iBodyToCut);
}
