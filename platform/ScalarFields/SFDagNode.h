#pragma once
// Node of an expression graph: a kind, a signed height, a left and a right operand
// held by shared pointers. Parameters live in the node classes of SFNodes.h and
// ResourceToSF.h. Graphs are directed and acyclic; every walk here is iterative.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "SFEngineTypes.h"
#include "SFExecutionInfo.h"
#include "ZelDiagnostics.h"

namespace SF {

class SFModelContext;
class ResourceToSF;

class SFDagNode {
 public:
  explicit SFDagNode(SFNodeType iType);
  // Copies the kind, the height, the operand pointers and the parameters; never infos.
  SFDagNode(const SFDagNode& iOther) = default;
  SFDagNode& operator=(const SFDagNode& iOther) = default;
  virtual ~SFDagNode();

  // Expression id of resource nodes; the empty text for every other node.
  virtual const std::string& GetExpressionId() const;
  // Writes the value of a constant or a named parameter; E_FAIL for other kinds.
  virtual HRESULT GetConstant(double& oValue) const;
  virtual HRESULT SetConstant(double iValue);
  // Structural equality: kinds, parameters and operands, all the way down (heights ignored).
  virtual bool operator==(const SFDagNode& iOther) const;
  // Nodes keep no evaluation cache (evaluators compile their own tape): nothing to reset.
  virtual void ResetEvaluationCache();
  // Functor nodes stand for a field that a model context makes ready (resources).
  virtual bool IsFunctorType() const;
  // Makes every functor node of the graph below ready in the context.
  virtual HRESULT GetReady(const SFModelContext& iContext);
  // Forgets what GetReady took from a context, in the whole graph below.
  virtual HRESULT UnReady();
  virtual void Reset();
  // Plain nodes carry no execution infos; SFNodeWithExecutionInfos adds them.
  virtual bool HasExecutionInfo() const;
  virtual SFExecutionInfo* GetExecutionInfo(SFGUID iType) const;
  // Takes ownership; the base refuses (E_FAIL) and deletes the info.
  virtual HRESULT AddExecutionInfo(SFExecutionInfo* iInfo);
  // Takes over the operands, the height and the parameters of iOther (same class).
  virtual void MoveFrom(SFDagNode& iOther);

  // The graph a functor node stands for, when it has one.
  virtual std::shared_ptr<SFDagNode> GetMemoizedDag() const;
  // Resource nodes held as parameters (open faces, grids, wires, meshes), in text order.
  virtual void CollectAttachedResources(std::vector<std::shared_ptr<ResourceToSF>>& ioResources) const;

  // Hash and equality of shared node pointers by node identity (visited sets).
  struct PtrHashFct {
    size_t operator()(const std::shared_ptr<SFDagNode>& iNode) const { return std::hash<SFDagNode*>()(iNode.get()); }
  };
  struct PtrEqualFct {
    bool operator()(const std::shared_ptr<SFDagNode>& a, const std::shared_ptr<SFDagNode>& b) const {
      return a.get() == b.get();
    }
  };
  using VisitedSet = std::unordered_set<std::shared_ptr<SFDagNode>, PtrHashFct, PtrEqualFct>;
  // Builds the field that bounds the singular set of the graph below this node for the
  // context's step (SFSingularSet.h, README "Singular set"); the nodes walked join
  // ioVisited, and a node already in it is not walked again. E_INVALIDARG for a context
  // whose step is not positive or a singular set that cannot be carried.
  HRESULT BuildSingularityBoundingField(const SFModelContext& iContext, VisitedSet& ioVisited);
  // The field the last build gave; null when the graph has no singular region.
  const std::shared_ptr<SFDagNode>& GetSingularityBoundingField() const { return _singularityBoundingField; }

  SFNodeType GetTypeTag() const { return _type; }
  void SetTypeTag(SFNodeType iType) { _type = iType; }
  int GetHeight() const { return _height; }
  void SetHeight(int iHeight) { _height = iHeight; }
  const std::shared_ptr<SFDagNode>& GetLhs() const { return _lhs; }
  const std::shared_ptr<SFDagNode>& GetRhs() const { return _rhs; }
  // E_INVALIDARG when the node would become its own operand.
  HRESULT SetLhs(std::shared_ptr<SFDagNode> iNode);
  HRESULT SetRhs(std::shared_ptr<SFDagNode> iNode);
  // Operands the kind takes: 0, 1 or 2.
  int GetOperandCount() const;
  static int OperandCountOf(SFNodeType iType);

 protected:
  // Compares the parameters of two nodes of the same kind.
  virtual bool SameParameters(const SFDagNode& iOther) const;
  virtual HRESULT ReadyFunctor(const SFModelContext& iContext);
  virtual HRESULT UnReadyFunctor();

 private:
  SFNodeType _type;
  int _height = 0;
  std::shared_ptr<SFDagNode> _lhs;
  std::shared_ptr<SFDagNode> _rhs;
  std::shared_ptr<SFDagNode> _singularityBoundingField;
};

using SFDagNodePtr = std::shared_ptr<SFDagNode>;

}  // namespace SF
