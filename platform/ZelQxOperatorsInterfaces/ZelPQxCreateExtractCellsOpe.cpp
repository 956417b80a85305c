#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxTopTools.h"
#include <algorithm>
#include <vector>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"

namespace {

class ExtractCellsOpe final : public ZelIPQxExtractCellsOpe {
 public:
  ExtractCellsOpe(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody& iBody, const ZelListPtrZelCell& iCells)
      : _factory(iFactory), _topData(iTopData), _body(iBody) {
    for (ZelCell* c : iCells) _cells.push_back(c);
  }
  void SetComplementaryMode(bool iComplementary) override { _complementary = iComplementary; }
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }

  int Run() override {
    _result = nullptr;
    for (ZelCell* c : _cells)
      if (!c || !_body.ContainsCell(c)) return E_INVALIDARG;
    std::vector<ZelCell*> chosen;
    if (_complementary && IsWireBody()) {
      // The wires that keep all their edges, as wires.
      for (int d = 0; d < _body.GetNumberOfDomains(); ++d) {
        ZelListPtrZelCell edges;
        _body.GetDomain(d)->GetAllCells(edges, 1);
        bool whole = true;
        for (ZelCell* e : edges) whole = whole && std::find(_cells.begin(), _cells.end(), e) == _cells.end();
        if (whole) chosen.push_back(_body.GetDomain(d));
      }
    } else if (_complementary) {
      std::vector<int> dims;
      for (ZelCell* c : _cells) dims.push_back(c->GetDimension());
      if (dims.empty())
        for (int d = 0; d < _body.GetNumberOfDomains(); ++d) dims.push_back(_body.GetDomain(d)->GetDimension());
      for (int dim : dims) {
        ZelListPtrZelCell all;
        _body.GetCells(all, dim);
        for (ZelCell* c : all)
          if (std::find(_cells.begin(), _cells.end(), c) == _cells.end() &&
              std::find(chosen.begin(), chosen.end(), c) == chosen.end())
            chosen.push_back(c);
      }
    } else {
      for (ZelCell* c : _cells)
        if (std::find(chosen.begin(), chosen.end(), c) == chosen.end()) chosen.push_back(c);
    }
    ZelBody* result = _factory.CreateBody();
    for (ZelCell* c : chosen) result->AddDomain(c);
    // Cells of an exact body stay exact.
    if (ZelPQxTopTools::IsExactTopology(_body)) ZelPQxTopTools::SetExactTopology(*result, true);
    if (ZelNoxJournalList* journal = _topData.GetJournal()) journal->Report(ZelNoxJournalList::Event::Created, result);
    _result = result;
    return S_OK;
  }

 private:
  bool IsWireBody() const {
    if (_body.GetNumberOfDomains() == 0) return false;
    for (int d = 0; d < _body.GetNumberOfDomains(); ++d)
      if (!_body.GetDomain(d)->IsATypeOf(ZelWireType)) return false;
    return true;
  }
  ZelGeoFactory& _factory;
  ZelTopData _topData;
  ZelBody& _body;
  std::vector<ZelCell*> _cells;
  bool _complementary = false;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxExtractCellsOpe* ZelPQxCreateExtractCellsOpe(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                    ZelBody* iBody, const ZelListPtrZelCell& iCells) {
  if (!iFactory || !iBody) return nullptr;
  return new ExtractCellsOpe(*iFactory, iTopData, *iBody, iCells);
}
