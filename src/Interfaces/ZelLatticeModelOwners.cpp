/*
 * Keeps a process-wide table from raw lattice model to the weak side of its shared owner, so that
 * repeated hand-overs of one pointer meet in one owner. Adopt looks up or creates the owner under
 * the mutex, and DeleteModel, the owner's deleter, takes the entry out again.
 */
#include "ZelLatticeModelOwners.h"
#include <map>
#include <mutex>
#include "LatticeNBModel.h"

namespace {
struct Owners {
  std::mutex lock;
  std::map<const LatticeNBModel*, std::weak_ptr<LatticeNBModel>> byModel;
  static Owners& Get() {
    static Owners* sOwners = new Owners;  // models may outlive the library's statics
    return *sOwners;
  }
};

// Forgets the model, then deletes it through its virtual destructor.
void DeleteModel(LatticeNBModel* iModel) {
  Owners& o = Owners::Get();
  {
    std::lock_guard<std::mutex> guard(o.lock);
    auto it = o.byModel.find(iModel);
    if (it != o.byModel.end() && it->second.expired()) o.byModel.erase(it);
  }
  // Runs after the guard's block has ended: std::mutex is not recursive, so a destructor that
  // releases another adopted model could not lock it again.
  delete iModel;
}
}  // namespace

std::shared_ptr<LatticeNBModel> ZelLatticeModelOwners::Adopt(LatticeNBModel* iModel) {
  if (!iModel) return {};
  Owners& o = Owners::Get();
  std::lock_guard<std::mutex> guard(o.lock);
  // A model not yet in the table gets an empty entry here, whose lock() gives null just as an
  // expired one does, so both go on to a new owner.
  std::weak_ptr<LatticeNBModel>& entry = o.byModel[iModel];
  if (std::shared_ptr<LatticeNBModel> owner = entry.lock()) return owner;
  std::shared_ptr<LatticeNBModel> owner(iModel, &DeleteModel);
  // The table holds the owner weakly; a shared copy here would keep the model alive for good.
  entry = owner;
  return owner;
}

size_t ZelLatticeModelOwners::GetLiveCount() {
  Owners& o = Owners::Get();
  std::lock_guard<std::mutex> guard(o.lock);
  size_t live = 0;
  for (const auto& [model, owner] : o.byModel) live += owner.expired() ? 0 : 1;
  return live;
}
