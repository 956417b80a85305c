#pragma once
// The implicit resource of a lattice: it holds the lattice graph (shared with whoever
// made it) that the bar-graph sources of "#BG." ids are built on.
//
// Record (kind "ZelQxBarGraph"): "HasModel", then with a model "Nodes" (x, y, z, radius
// per node), "Beams" (the two end node ids per beam) and "BeamRadii" (the two end radii
// per beam). A resource without a model writes "HasModel" false and nothing else, and
// reads back without a model.
#include <memory>

#include "ZelImplicitResource.h"

class LatticeNBModel;

// Who owns what a resource reads: 0, the resource (the only mode the loaders use).
enum ImplicitResourceOwnership : int { ImplicitResourceOwnershipResource = 0 };

class ZelQxBarGraph : public ZelImplicitResource {
 public:
  static constexpr const char* kKind = "ZelQxBarGraph";

  // A resource with one reference for the creator; the very model is shared, not copied.
  explicit ZelQxBarGraph(std::shared_ptr<LatticeNBModel> iModel);
  // An empty resource that a record fills with UnStream.
  explicit ZelQxBarGraph(ImplicitResourceOwnership iOwnership);
  const char* GetResourceKind() const override { return kKind; }
  HRESULT Stream(ZelMathStream& ioStream) const override;
  // Replaces the model by the one of the record (none when the record holds none). A
  // malformed record leaves no model and gives E_FAIL.
  HRESULT UnStream(ZelMathStream& ioStream);
  // The reader registered for the kind: a new resource, or null for a malformed record.
  static ZelImplicitResource* Read(ZelMathStream& ioStream);

  // May be empty.
  std::shared_ptr<LatticeNBModel> GetLatticeNBModel() const { return _model; }

 protected:
  ~ZelQxBarGraph() override;

 private:
  std::shared_ptr<LatticeNBModel> _model;
};
