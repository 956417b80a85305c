#include "ZelPQxCreateCompatible_Kernel.h"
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

class Compatible_Kernel final : public ZelIPQxCompatible_Kernel {
 public:
  Compatible_Kernel(ZelGeoFactory& iFactory, const ZelTopData& iTopData, const ZelListPtrZelBody& iBodies, bool iImprint,
                    bool iFuse)
      : _factory(iFactory), _topData(iTopData), _imprint(iImprint), _fuse(iFuse) {
    for (ZelBody* b : iBodies) _bodies.push_back(b);
  }
  void SetImprintMode(bool iImprint) override { _imprint = iImprint; }
  void SetFuseMode(bool iFuse) override { _fuse = iFuse; }
  void Release() override { delete this; }

  ZelBody* GetResult(ZelNoxJournalList* ioResultJournal) override {
    if (_result && ioResultJournal) _reports.WriteTo(ioResultJournal);
    return _result;
  }

  int Run() override {
    _result = nullptr;
    return Guarded("Run", [this] { return DoRun(); });
  }

 private:
  HRESULT DoRun() {
    _reports = Reports();
    if (_fuse) {
      ZEL_DIAG_ERROR("fusing the volumes is not supported");
      return E_NOTIMPL;
    }
    FaceTable faces;
    std::vector<VolumeMesh> volumes;
    std::vector<ZelINoxObject*> deletable;
    std::string error;
    for (ZelBody* body : _bodies) {
      if (!body) {
        ZEL_DIAG_NULL(body);
        return E_INVALIDARG;
      }
      std::vector<VolumeMesh> next;
      if (const HRESULT rc = CollectVolumes(*body, faces, next, error); rc != S_OK) {
        ZEL_DIAG_ERROR(error);
        return rc;
      }
      ZelListPtrZelCell cells;
      body->GetCells(cells, 2);
      for (ZelCell* c : cells)
        if (c->IsATypeOf(ZelFaceType)) deletable.push_back(c);
      for (const VolumeMesh& v : next) deletable.push_back(v.source);
      if (_imprint && !volumes.empty() && !Insert(volumes, next, error)) {
        ZEL_DIAG_ERROR(error);
        return E_FAIL;
      }
      for (VolumeMesh& v : next) volumes.push_back(std::move(v));
    }
    if (!_imprint) {
      // Each volume must still bound a volume on its own.
      for (const VolumeMesh& v : volumes)
        if (!ZelMeshBoolean::BoundsAVolume(v.mesh, error)) {
          ZEL_DIAG_ERROR(error);
          return E_INVALIDARG;
        }
    }
    ZelBody* body = BuildBody(_factory, volumes, faces, deletable, _reports);
    if (!body) {
      ZEL_DIAG_ERROR("the bodies gave no triangle");
      return E_FAIL;
    }
    try {
      _reports.WriteTo(_topData.GetJournal());
    } catch (...) {
      _factory.Remove(body, 1);
      throw;
    }
    _result = body;
    return S_OK;
  }

  ZelGeoFactory& _factory;
  ZelTopData _topData;
  std::vector<ZelBody*> _bodies;
  bool _imprint;
  bool _fuse;
  Reports _reports;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxCompatible_Kernel* ZelPQxCreateCompatible_Kernel(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                        const ZelListPtrZelBody& iBodies, bool iImprint, bool iFuse) {
  if (!iFactory || iBodies.Size() == 0) return nullptr;
  return new Compatible_Kernel(*iFactory, iTopData, iBodies, iImprint, iFuse);
}
