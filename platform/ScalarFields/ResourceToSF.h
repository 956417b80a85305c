#pragma once
// Resource nodes: a node that stands in an expression for geometry named by an
// expression id ("#BG.1", "#BPH.Cavity", "#SG.Thickness", ...). Made unresolved (code
// 30) from text without a resolver; a resolver gives a node of a source class (code 31).
//
// A resource evaluates through, in this order: a memoized graph (a field written as an
// expression), an attached SFFieldSource, or the resource a model context resolved it
// to. A resource with none of them is unresolved and cannot be evaluated.
#include <memory>
#include <string>
#include <vector>
#include "SFDagNode.h"
#include "SFFieldSource.h"
#include "NoxSharedPtr.h"
#include "SFKVectorGrid.h"
#include "ZelPolyBody.h"

class LatticeNBModel;

namespace qeo::geometry {
class SemiSparseVoxelGrid;
}

namespace SF {

class SFTetMesh;

class ResourceToSF : public SFDagNode {
 public:
  ResourceToSF();
  ResourceToSF(const ResourceToSF& iOther) = default;
  ~ResourceToSF() override;

  // E_INVALIDARG for an empty id or one holding a blank or a control character,
  // which could not stand in an expression text.
  HRESULT SetExpressionId(const std::string& iId);
  const std::string& GetExpressionId() const override;

  virtual SFGUID GetSFResourceType() const;
  virtual const char* GetSFResourceTypeTag() const;
  static SFGUID GetSFResourceTypeS();
  static const char* GetSFResourceTypeTagS();

  // The field of the resource, as a point source or as a graph.
  void SetSource(std::shared_ptr<SFFieldSource> iSource) { _source = std::move(iSource); }
  const std::shared_ptr<SFFieldSource>& GetSource() const { return _source; }
  void SetMemoizedDag(std::shared_ptr<SFDagNode> iDag) { _memoizedDag = std::move(iDag); }
  std::shared_ptr<SFDagNode> GetMemoizedDag() const override;
  // The resource that GetReady took from a model context's resolver, if any.
  const std::shared_ptr<ResourceToSF>& GetResolvedResource() const { return _resolved; }
  // The point source that evaluation uses (own or resolved), or null.
  std::shared_ptr<SFFieldSource> GetEffectiveSource() const;
  // True when evaluation has a field to use.
  bool IsEvaluable() const;
  // True for a resource that carries values for the node that holds it (a scalar grid
  // of control points) rather than a field of its own.
  virtual bool HoldsValues() const { return false; }

  bool IsFunctorType() const override { return true; }
  void MoveFrom(SFDagNode& iOther) override;

  // Ids of the warnings the source met while it was made or while it computed its field
  // (texts of static storage), each once, in the order met.
  std::vector<const char*> GetWarningList() const { return _warnings; }
  // Adds iId (a static text) unless it is listed already; null is ignored.
  void AddWarning(const char* iId);

 protected:
  bool SameParameters(const SFDagNode& iOther) const override;
  HRESULT ReadyFunctor(const SFModelContext& iContext) override;
  HRESULT UnReadyFunctor() override;

 private:
  std::string _expressionId;
  std::shared_ptr<SFFieldSource> _source;
  std::shared_ptr<SFDagNode> _memoizedDag;
  std::shared_ptr<ResourceToSF> _resolved;
  std::vector<const char*> _warnings;
};

// Source classes. Each has its own type GUID and tag; tags are distinct, begin with
// "#" and end with ".", so that a tag found in an id names the kind of the id.
#define ZEL_SF_RESOURCE_TYPE_DECL()                           \
  SFGUID GetSFResourceType() const override;                  \
  const char* GetSFResourceTypeTag() const override;          \
  static SFGUID GetSFResourceTypeS();                         \
  static const char* GetSFResourceTypeTagS();

// "#BG.": the bar graph of a lattice volume. Its field is the union of the capsules of
// the lattice's beams as they are at construction, or at the last ComputeScalars. A
// lattice that cannot give a field (see SFCheckBarGraph) leaves the resource without one.
class BarGraphToSF : public ResourceToSF {
 public:
  // Warnings of ComputeScalars: a beam thinner than the context's step (the grid cannot
  // resolve it: it may break or vanish); no capsule reaches the context's box.
  static constexpr const char* kBeamsThinnerThanStepWarning = "QxSFBarGraphBeamsThinnerThanStep_WRN";
  static constexpr const char* kOutsideModelBoxWarning = "QxSFBarGraphOutsideModelBox_WRN";

  BarGraphToSF() = default;
  explicit BarGraphToSF(std::shared_ptr<LatticeNBModel> iBarGraph);
  ZEL_SF_RESOURCE_TYPE_DECL()
  const std::shared_ptr<LatticeNBModel>& GetBarGraph() const { return _barGraph; }
  void MoveFrom(SFDagNode& iOther) override;

  // The field for a rendering context (its box and step): the lattice is checked, the
  // capsules are taken from it as it is now and the warnings above are listed. E_FAIL
  // without a lattice; E_INVALIDARG, with a diagnostic line and the field unchanged, for
  // a step that is not positive and finite or a lattice that cannot give a field;
  // E_OUTOFMEMORY.
  HRESULT ComputeScalars(const SFModelContext& iContext);

 private:
  std::shared_ptr<LatticeNBModel> _barGraph;
};

// "#TM.": a tetrahedral mesh. Made on a valid mesh, its field is the signed distance
// to the mesh's boundary as it is at construction.
class TetMeshToSF : public ResourceToSF {
 public:
  TetMeshToSF() = default;
  explicit TetMeshToSF(std::shared_ptr<SFTetMesh> iMesh);
  ZEL_SF_RESOURCE_TYPE_DECL()
  const std::shared_ptr<SFTetMesh>& GetTetMesh() const { return _tetMesh; }
  void MoveFrom(SFDagNode& iOther) override;

 private:
  std::shared_ptr<SFTetMesh> _tetMesh;
};

// "#SG.": a grid of values ("#SG.Thickness", "#SG.Periodicity", ...), read by the nodes
// that take it as a parameter; it has no field of its own.
class ScalarGridToSF : public ResourceToSF {
 public:
  using Grid = SFKVectorGrid<std::vector<double>>;
  ScalarGridToSF() = default;
  explicit ScalarGridToSF(std::shared_ptr<Grid> iGrid) : _grid(std::move(iGrid)) {}
  ZEL_SF_RESOURCE_TYPE_DECL()
  const std::shared_ptr<Grid>& GetGrid() const { return _grid; }
  bool HoldsValues() const override { return _grid != nullptr; }
  void MoveFrom(SFDagNode& iOther) override;

 private:
  std::shared_ptr<Grid> _grid;
};

// "#PB.": the field of a polyhedral body; resolvers also give it for "#" ids that hold
// no tag ("#BPH.1", "#BPH.Cavity"). No tag occurs inside such ids.
class PolyBodyToSF : public ResourceToSF {
 public:
  PolyBodyToSF() = default;
  ZEL_SF_RESOURCE_TYPE_DECL()
  // The polyhedral body the field was made of; the source takes its own reference, so
  // the caller keeps (and releases) its own.
  void SetPolyBody(ZelPolyBody* iPolyBody) { _polyBody = nox::SharedPtr<ZelPolyBody>(iPolyBody); }
  ZelPolyBody* GetPolyBody() const { return _polyBody.get(); }
  void MoveFrom(SFDagNode& iOther) override;

 private:
  nox::SharedPtr<ZelPolyBody> _polyBody;
};

// "#PBG.": a polyhedral body's field sampled on a semi-sparse grid.
class PolyBodyToSFGrid : public ResourceToSF {
 public:
  // Warning: beyond the grid's band the field is a lower bound of the distance, not the
  // distance (the grid keeps no exact distance of its body).
  static constexpr const char* kBoundBeyondBandWarning = "QxSFDistanceBoundBeyondBand_WRN";

  PolyBodyToSFGrid() = default;
  ZEL_SF_RESOURCE_TYPE_DECL()
  // As PolyBodyToSF::SetPolyBody: the source takes its own reference.
  void SetPolyBody(ZelPolyBody* iPolyBody) { _polyBody = nox::SharedPtr<ZelPolyBody>(iPolyBody); }
  ZelPolyBody* GetPolyBody() const { return _polyBody.get(); }
  // The distance grid the field reads.
  void SetDistanceGrid(std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> iGrid) { _grid = std::move(iGrid); }
  const std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& GetDistanceGrid() const { return _grid; }
  void MoveFrom(SFDagNode& iOther) override;

 private:
  nox::SharedPtr<ZelPolyBody> _polyBody;
  std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> _grid;
};

// Cell sources: a placeholder by default, or the field of a polyhedral source.
#define ZEL_SF_CELL_SOURCE(Class)                                                   \
  class Class : public ResourceToSF {                                               \
   public:                                                                          \
    Class() = default;                                                              \
    explicit Class(const PolyBodyToSF* iPolyBodySource);                            \
    ZEL_SF_RESOURCE_TYPE_DECL()                                                     \
  };

ZEL_SF_CELL_SOURCE(VolumeToSF)  // "#VOL."
ZEL_SF_CELL_SOURCE(FaceToSF)    // "#FACE."
ZEL_SF_CELL_SOURCE(ShellToSF)   // "#SHELL."
ZEL_SF_CELL_SOURCE(EdgeToSF)    // "#EDGE."
ZEL_SF_CELL_SOURCE(WireToSF)    // "#WIRE."
#undef ZEL_SF_CELL_SOURCE

// "#NOX.": exact geometry of the modeller, known by its GUID only.
class NoxResourceToSF : public ResourceToSF {
 public:
  NoxResourceToSF() = default;
  ZEL_SF_RESOURCE_TYPE_DECL()
};

}  // namespace SF
