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
      ZEL_DIAG_RETURN_IF_NULL(body, E_INVALIDARG);
      std::vector<VolumeMesh> next;
      const HRESULT rc = CollectVolumes(*body, faces, next, error);
      ZEL_DIAG_RETURN_ERROR_UNLESS(rc == S_OK, error, rc);
      const std::vector<ZelINoxObject*> cells = FacesAndVolumesOf({body});
      deletable.insert(deletable.end(), cells.begin(), cells.end());
      ZEL_DIAG_RETURN_ERROR_UNLESS(!_imprint || volumes.empty() || Insert(volumes, next, error), error, E_FAIL);
      for (VolumeMesh& v : next) volumes.push_back(std::move(v));
    }
    if (!_imprint)  // each volume must still bound a volume on its own
      for (const VolumeMesh& v : volumes)
        ZEL_DIAG_RETURN_ERROR_UNLESS(ZelMeshBoolean::BoundsAVolume(v.mesh, error), error, E_INVALIDARG);
    ZelBody* body = BuildReportedBody(_factory, volumes, faces, deletable, _reports, _topData.GetJournal());
    ZEL_DIAG_RETURN_ERROR_UNLESS(body, "the bodies gave no triangle", E_FAIL);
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
