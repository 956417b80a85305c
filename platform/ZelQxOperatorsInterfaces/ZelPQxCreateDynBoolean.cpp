#include "ZelPQxCreateDynBoolean.h"
#include <string>
#include <vector>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxBooleanBodies.h"

namespace {

using namespace ZelBooleanBodies;

void AppendFacesAndVolumes(const ZelBody& iBody, std::vector<ZelINoxObject*>& ioCells) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 2);
  for (ZelCell* c : cells)
    if (c->IsATypeOf(ZelFaceType)) ioCells.push_back(c);
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  for (ZelVolume* v : volumes) ioCells.push_back(v);
}

class DynBoolean final : public ZelIPQxDynBoolean {
 public:
  DynBoolean(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody& iHost, ZelBody& iInserted)
      : _factory(iFactory), _topData(iTopData), _host(iHost), _inserted(iInserted) {}
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }

  int Run() override {
    _result = nullptr;
    return Guarded("Run", [this] { return DoRun(); });
  }

 private:
  HRESULT DoRun() {
    FaceTable faces;
    std::vector<VolumeMesh> hosts, inserted;
    std::string error;
    HRESULT rc = CollectVolumes(_host, faces, hosts, error);
    if (rc == S_OK) rc = CollectVolumes(_inserted, faces, inserted, error);
    if (rc != S_OK) {
      ZEL_DIAG_ERROR(error);
      return rc;
    }
    if (!Insert(hosts, inserted, error)) {
      ZEL_DIAG_ERROR(error);
      return E_FAIL;
    }
    std::vector<VolumeMesh> volumes = std::move(hosts);
    for (VolumeMesh& v : inserted) volumes.push_back(std::move(v));
    std::vector<ZelINoxObject*> deletable;
    AppendFacesAndVolumes(_host, deletable);
    AppendFacesAndVolumes(_inserted, deletable);
    Reports reports;
    ZelBody* body = BuildBody(_factory, volumes, faces, deletable, reports);
    if (!body) {
      ZEL_DIAG_ERROR("the boolean gave no triangle");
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
  ZelBody& _host;
  ZelBody& _inserted;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxDynBoolean* ZelPQxCreateDynBoolean(ZelGeoFactory* iFactory, const ZelTopData& iTopData, int iType,
                                          ZelBody* iBodyA, ZelBody* iBodyB) {
  if (!iFactory || !iBodyA || !iBodyB) return nullptr;
  if (iType == 1) return new DynBoolean(*iFactory, iTopData, *iBodyA, *iBodyB);
  if (iType == 3) return new DynBoolean(*iFactory, iTopData, *iBodyB, *iBodyA);
  return nullptr;
}
