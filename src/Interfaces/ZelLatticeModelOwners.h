#pragma once
// Owners of the raw lattice models handed to the interfaces: one shared owner per model
// for the whole process, so that a model handed over twice, to one operator or to two,
// is shared and deleted once, when its last holder lets it go. A model handed over
// belongs to the library from then on.
#include <memory>

class LatticeNBModel;

class ZelLatticeModelOwners {
 public:
  // The owner of iModel: the live one when the model was handed over before, else a new
  // one. Null gives an empty pointer.
  static std::shared_ptr<LatticeNBModel> Adopt(LatticeNBModel* iModel);
  // Models handed over and still alive.
  static size_t GetLiveCount();
};
