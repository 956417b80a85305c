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

class DynBoolean final : public BodyRun<ZelIPQxDynBoolean> {
 public:
  DynBoolean(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody& iHost, ZelBody& iInserted)
      : BodyRun(iFactory, iTopData), _host(iHost), _inserted(iInserted) {}

 private:
  HRESULT DoRun() override {
    FaceTable faces;
    std::vector<VolumeMesh> hosts, inserted;
    std::string error;
    HRESULT rc = CollectVolumes(_host, faces, hosts, error);
    if (rc == S_OK) rc = CollectVolumes(_inserted, faces, inserted, error);
    ZEL_DIAG_RETURN_ERROR_UNLESS(rc == S_OK, error, rc);
    ZEL_DIAG_RETURN_ERROR_UNLESS(Insert(hosts, inserted, error), error, E_FAIL);
    Reports reports;
    ZelBody* body = BuildReportedBody(_factory, Joined(std::move(hosts), std::move(inserted)), faces,
                                      FacesAndVolumesOf({&_host, &_inserted}), reports, _topData.GetJournal());
    ZEL_DIAG_RETURN_ERROR_UNLESS(body, "the boolean gave no triangle", E_FAIL);
    _result = body;
    return S_OK;
  }

  ZelBody& _host;
  ZelBody& _inserted;
};

}  // namespace

ZelIPQxDynBoolean* ZelPQxCreateDynBoolean(ZelGeoFactory* iFactory, const ZelTopData& iTopData, int iType,
                                          ZelBody* iBodyA, ZelBody* iBodyB) {
  if (!iFactory || !iBodyA || !iBodyB) return nullptr;
  if (iType == 1) return new DynBoolean(*iFactory, iTopData, *iBodyA, *iBodyB);
  if (iType == 3) return new DynBoolean(*iFactory, iTopData, *iBodyB, *iBodyA);
  return nullptr;
}
