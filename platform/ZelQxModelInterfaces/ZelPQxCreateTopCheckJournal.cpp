#include "ZelPQxCreateTopCheckJournal.h"
#include <string>
#include <unordered_map>
#include <vector>
#include "ZelBody.h"
#include "ZelNoxJournalList.h"

namespace {

class TopCheckJournal final : public ZelIPQxTopCheckJournal {
 public:
  TopCheckJournal(const ZelTopData& iTopData, ZelBody& iBody) : _topData(iTopData), _body(iBody) {}

  void AddInputBody(ZelBody* iBody, int) override {
    if (iBody) _inputs.push_back(iBody);
  }

  int Run() override {
    _verdict = 1;
    ZelNoxJournalList* journal = _topData.GetJournal();
    if (!journal) {
      ZEL_DIAG_NULL(journal);
      return E_FAIL;
    }
    // The origins of every creation report, by created object.
    std::unordered_map<const ZelINoxObject*, std::vector<ZelListPtrZelINoxObject>> created;
    Collect(*journal, created);
    ZelListPtrZelCell cells;
    _body.GetCells(cells, -1);
    // Seams (an edge run twice by one loop, closing a face on itself) are the topology's
    // own: no polyhedral edge stands for them.
    std::unordered_map<const ZelCell*, bool> seams;
    for (ZelCell* cell : cells) {
      if (!cell->IsATypeOf(ZelFaceType)) continue;
      const auto* face = static_cast<const ZelFace*>(cell);
      for (int l = 0; l < face->GetLoopCount(); ++l) {
        const ZelLoop* loop = face->GetLoop(l);
        std::unordered_map<const ZelEdge*, int> uses;
        for (int e = 0; e < loop->GetEdgeCount(); ++e)
          if (++uses[loop->GetEdge(e)] == 2) seams[loop->GetEdge(e)] = true;
      }
    }
    for (ZelCell* cell : cells) {
      const bool face = cell->IsATypeOf(ZelFaceType), edge = cell->IsATypeOf(ZelEdgeType);
      if (!face && !edge) continue;
      if (edge && seams.count(cell)) continue;
      auto it = created.find(cell);
      bool reported = it != created.end();
      if (reported && face) {
        reported = false;
        for (const ZelListPtrZelINoxObject& origins : it->second)
          if (origins.Size() > 0 && AllDeclared(origins)) reported = true;
      }
      if (!reported) {
        ZEL_DIAG_ERROR(std::string(face ? "face" : "edge") + " " + std::to_string(cell->GetPersistentTag()) +
                       (face ? " has no creation report from cells of the declared bodies"
                             : " has no creation report"));
        return S_OK;
      }
    }
    _verdict = 0;
    return S_OK;
  }

  int GetVerdict() const override { return _verdict; }
  void Release() override { delete this; }

 private:
  static void Collect(ZelNoxJournalList& ioJournal,
                      std::unordered_map<const ZelINoxObject*, std::vector<ZelListPtrZelINoxObject>>& ioCreated) {
    ioJournal.ResetIteration();
    while (ZelNoxJournalItem* item = ioJournal.Next()) {
      if (ZelNoxJournalList* sub = item->GetSubList()) {
        Collect(*sub, ioCreated);
        continue;
      }
      if (item->GetItemType() != ZelNoxJournalItem::kCreation || !item->GetOutput()) continue;
      ZelListPtrZelINoxObject inputs;
      item->GetInputs(inputs);
      ioCreated[item->GetOutput()].push_back(inputs);
    }
    ioJournal.ResetIteration();
  }

  bool AllDeclared(const ZelListPtrZelINoxObject& iOrigins) const {
    for (ZelINoxObject* origin : iOrigins) {
      const auto* cell = dynamic_cast<const ZelCell*>(origin);
      bool found = false;
      for (ZelBody* body : _inputs)
        if (cell && body->ContainsCell(cell)) found = true;
      if (!found) return false;
    }
    return true;
  }

  ZelTopData _topData;
  ZelBody& _body;
  std::vector<ZelBody*> _inputs;
  int _verdict = 1;
};

}  // namespace

ZelIPQxTopCheckJournal* ZelPQxCreateTopCheckJournal(ZelIPQxTopOperator*, ZelGeoFactory* iFactory,
                                                   const ZelTopData& iTopData, ZelBody* iBody) {
  if (!iFactory || !iBody) return nullptr;
  return new TopCheckJournal(iTopData, *iBody);
}
