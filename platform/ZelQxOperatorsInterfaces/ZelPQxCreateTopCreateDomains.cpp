#include "ZelPQxCreateTopCreateDomains.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"

namespace {

class TopCreateDomains final : public ZelIPQxTopCreateDomains {
 public:
  TopCreateDomains(ZelBody* iBody, const ZelListPtrZelCell& iCells, ZelListPtrZelCell& oDomains, const ZelTopData& iTopData)
      : _body(iBody), _domains(oDomains), _topData(iTopData) {
    for (ZelCell* c : iCells) _cells.emplace_back(c);
  }

  int Run() override {
    _result = nullptr;
    if (_cells.empty()) {
      ZEL_DIAG_ERROR("no cell to make domains of");
      return E_INVALIDARG;
    }
    for (const auto& c : _cells)
      if (!c || !c->IsATypeOf(ZelVolumeType)) {
        ZEL_DIAG_ERROR("a new domain must be a volume");
        return E_INVALIDARG;
      }
    ZelGeoFactory* factory = _body->GetFactory();
    if (!factory) {
      ZEL_DIAG_NULL(factory);
      return E_INVALIDARG;
    }
    ZelBody* result = factory->CreateBody();
    for (int d = 0; d < _body->GetNumberOfDomains(); ++d) result->AddDomain(_body->GetDomain(d));
    for (const auto& c : _cells) {
      result->AddDomain(c.get());
      _domains.Append(c.get());
    }
    if (ZelNoxJournalList* journal = _topData.GetJournal()) journal->Report(ZelNoxJournalList::Event::Created, result);
    _result = result;
    return S_OK;
  }
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }

 private:
  nox::SharedPtr<ZelBody> _body;
  std::vector<nox::SharedPtr<ZelCell>> _cells;
  ZelListPtrZelCell& _domains;
  ZelTopData _topData;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxTopCreateDomains* ZelPQxCreateTopCreateDomains(ZelBody* iBody, const ZelListPtrZelCell& iCells,
                                                      const ZelRawCollint&, ZelListPtrZelCell& oDomains,
                                                      const ZelTopData& iTopData) {
  if (!iBody) return nullptr;
  return new TopCreateDomains(iBody, iCells, oDomains, iTopData);
}
