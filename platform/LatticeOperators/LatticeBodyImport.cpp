// Import of a closed lattice mesh as a closed volume body.
#include "LatticeBodyImport.h"

#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPolyBody.h"
#include "ZelTopData.h"

#include "ZelPQxCreateCloseOperator.h"
#include "ZelPQxCreatePolyBodyImporter.h"

namespace lattice::qx::pb {

HRESULT ImportClosedPolyBody(ZelGeoFactory* iFactory, const ZelTopData& iTopData, ZelPolyBody* iPolyBody,
                             ZelBody*& oBody) {
  oBody = nullptr;
  if (!iFactory || !iPolyBody) return E_INVALIDARG;
  ZelPQxPolyBodyImporter* importer =
      ZelPQxCreatePolyBodyImporter(iFactory, iTopData.GetSoftwareConfiguration(), iPolyBody);
  if (!importer) {
    ZEL_DIAG_NULL(importer);
    return E_FAIL;
  }
  ZelBody* imported = nullptr;
  const int imports = importer->Run(imported);
  // Released before the result is tested, so both outcomes below have let go of it.
  importer->Release();
  // A status of 0 without a body counts as a failure too, and is reported as E_FAIL because 0
  // would say nothing.
  if (imports != 0 || !imported) {
    ZEL_DIAG_FAILED(imports != 0 ? imports : E_FAIL);
    return E_FAIL;
  }
  // The closed body replaces the imported one, with its creation in the journal.
  ZelIPQxCloseOperator* closer = ZelPQxCreateCloseOperator(iFactory, iTopData, imported);
  // Starting from a failure code gives the report below a meaningful status when no closer could
  // be made.
  int closes = E_FAIL;
  ZelBody* closed = nullptr;
  if (closer) {
    closes = closer->Run();
    closed = closes == 0 ? closer->GetResult() : nullptr;
    closer->Release();
  }
  // The imported body goes whether or not closing worked, and only after the closer that was made
  // on it is released.
  iFactory->Remove(imported, 0);
  if (!closed) {
    ZEL_DIAG_FAILED(closes != 0 ? closes : E_FAIL);
    return E_FAIL;
  }
  oBody = closed;
  return S_OK;
}

}  // namespace lattice::qx::pb
