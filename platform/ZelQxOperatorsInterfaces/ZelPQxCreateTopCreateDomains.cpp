/*
 * Adds volumes to a body by cutting them into its existing volumes and building a new body from
 * the outcome. Run checks the cells and the factory before anything is made, then Imprint collects
 * both sets of volumes over one face table, inserts the new ones, joins the sets and builds. The
 * caller's list, the journal and the result are written only once the new body exists.
 */
#include "ZelPQxCreateTopCreateDomains.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxBooleanBodies.h"

namespace {

class TopCreateDomains final : public ZelIPQxTopCreateDomains {
 public:
  // The cells are held by counted pointers, so the caller's input list is not needed afterwards.
  // Null entries are taken in here and refused by Run. The output list is kept by reference.
  TopCreateDomains(ZelBody* iBody, const ZelListPtrZelCell& iCells, ZelListPtrZelCell& oDomains, const ZelTopData& iTopData)
      : _body(iBody), _domains(oDomains), _topData(iTopData) {
    for (ZelCell* c : iCells) _cells.emplace_back(c);
  }

  int Run() override {
    // Only forgets the earlier result, which stays in its factory. The output list is not emptied
    // either, so another successful run appends to it.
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
    return ZelBooleanBodies::Guarded("Run", [&] { return Imprint(*factory); });
  }
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }

 private:
  // The new volumes corefined with the body's volumes: the body's volumes lose what the
  // new ones overlap, both are imprinted where they touch, and touching triangles become
  // faces shared by both volumes, so that a volume enclosed by others closes.
  HRESULT Imprint(ZelGeoFactory& ioFactory) {
    using namespace ZelBooleanBodies;
    FaceTable faces;
    std::vector<VolumeMesh> hosts, inserted;
    std::string error;
    // A body without domains leaves hosts empty, and the insertion below is then skipped.
    HRESULT rc = _body->GetNumberOfDomains() > 0 ? CollectVolumes(*_body, faces, hosts, error) : S_OK;
    nox::SharedPtr<ZelBody> added(ioFactory.CreateBody());
    // The counted pointer keeps this temporary body usable after its removal, so no return path
    // below has to clean it up.
    ioFactory.Remove(added.get(), 1);  // a holder of the new cells only
    for (const auto& c : _cells) added->AddDomain(c.get());
    // Uses the same face table as the body's volumes. It is skipped after a failure, so the first
    // error message survives.
    if (rc == S_OK) rc = CollectVolumes(*added, faces, inserted, error);
    ZEL_DIAG_RETURN_ERROR_UNLESS(rc == S_OK, error, rc);
    ZEL_DIAG_RETURN_ERROR_UNLESS(hosts.empty() || Insert(hosts, inserted, error), error, E_FAIL);
    const std::vector<VolumeMesh> volumes = Joined(std::move(hosts), std::move(inserted));
    const std::vector<ZelINoxObject*> deletable = FacesAndVolumesOf({_body.get(), added.get()});
    Reports reports;
    ZelBody* body = BuildBody(ioFactory, volumes, faces, deletable, reports);
    ZEL_DIAG_RETURN_ERROR_UNLESS(body, "the volumes gave no triangle", E_FAIL);
    // The new body is already in the factory, so an exception while filling the list or the
    // journal must take it out again before going on to the caller.
    try {
      for (const Reports::Creation& c : reports.creations) {
        if (!c.cell->IsATypeOf(ZelVolumeType)) continue;
        // A volume counts as a new domain when one of its inputs is a given cell, compared by
        // identity. If a cell gave several volumes, each of them is appended.
        for (const auto& in : c.inputs)
          for (const auto& mine : _cells)
            if (in.get() == mine.get()) _domains.Append(static_cast<ZelCell*>(c.cell.get()));
      }
      reports.WriteTo(_topData.GetJournal());
      if (ZelNoxJournalList* journal = _topData.GetJournal()) journal->Report(ZelNoxJournalList::Event::Created, body);
    } catch (...) {
      ioFactory.Remove(body, 1);
      throw;
    }
    // Set last, so GetResult stays null when any earlier step fails.
    _result = body;
    return S_OK;
  }

  nox::SharedPtr<ZelBody> _body;
  std::vector<nox::SharedPtr<ZelCell>> _cells;
  ZelListPtrZelCell& _domains;
  ZelTopData _topData;
  // Not counted: deleting the operator leaves the new body in the factory.
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxTopCreateDomains* ZelPQxCreateTopCreateDomains(ZelBody* iBody, const ZelListPtrZelCell& iCells,
                                                      const ZelRawCollint&, ZelListPtrZelCell& oDomains,
                                                      const ZelTopData& iTopData) {
  if (!iBody) return nullptr;
  return new TopCreateDomains(iBody, iCells, oDomains, iTopData);
}
