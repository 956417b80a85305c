#include "SFSingularSet.h"
#include <cmath>
#include <utility>
#include "SFModelContext.h"
#include "SFNodes.h"

namespace SF {

namespace {

bool CarriesOperandCoordinates(SFNodeType iType) {
  switch (iType) {
    case AFFINETRANSFORM: case DISCRETETRANSFORM: case CYLINDRICALTRANSFORM: case GCGUIDEDTRANSFORM:
    case XYZPATTERN: case FOLLOWSURFACE:
      return true;
    default:
      return false;
  }
}

std::shared_ptr<SFDagNode> Constant(double iValue) { return std::make_shared<SFConstant>(iValue); }

std::shared_ptr<SFDagNode> Binary(SFNodeType iType, std::shared_ptr<SFDagNode> a, std::shared_ptr<SFDagNode> b) {
  auto node = std::make_shared<SFCompose>(iType);
  node->SetLhs(std::move(a));
  node->SetRhs(std::move(b));
  return node;
}

std::shared_ptr<SFDagNode> Unary(SFNodeType iType, std::shared_ptr<SFDagNode> a) {
  auto node = std::make_shared<SFOp>(iType);
  node->SetLhs(std::move(a));
  return node;
}

// c . (X, Y, Z) - k, zero coefficients left out.
std::shared_ptr<SFDagNode> Linear(const ZelMathVector& c, double k) {
  std::shared_ptr<SFDagNode> sum;
  const SFNodeType coords[3] = {XCOORD, YCOORD, ZCOORD};
  for (int i = 0; i < 3; ++i) {
    if (c[i] == 0.0) continue;
    std::shared_ptr<SFDagNode> term = std::make_shared<SFOp>(coords[i]);
    if (c[i] != 1.0) term = Binary(MULT, Constant(c[i]), term);
    sum = sum ? Binary(PLUS, sum, term) : term;
  }
  if (!sum) return Constant(-k);
  return k == 0.0 ? sum : Binary(MINUS, sum, Constant(k));
}

// Distance to the line through o along the unit vector a, minus r.
std::shared_ptr<SFDagNode> Tube(const ZelMathPoint& o, const ZelMathVector& a, double r) {
  const ZelMathVector ref = std::fabs(a.x) < 0.9 ? ZelMathVector(1, 0, 0) : ZelMathVector(0, 1, 0);
  const ZelMathVector e2 = a.Cross(ref).Normalized();
  const ZelMathVector e1 = e2.Cross(a);
  // Exact unit vectors along the coordinate axes keep the printed field short.
  auto clean = [](const ZelMathVector& v) {
    auto c = [](double d) { return std::fabs(d) < 1e-15 ? 0.0 : d; };
    return ZelMathVector(c(v.x), c(v.y), c(v.z));
  };
  const ZelMathVector u = clean(e1), w = clean(e2);
  const ZelMathVector ov = o.AsVector();
  auto radial = Binary(PLUS, Unary(SQUARE, Linear(u, u.Dot(ov))), Unary(SQUARE, Linear(w, w.Dot(ov))));
  return Binary(MINUS, Unary(SQRT, radial), Constant(r));
}

// A new transform node with the parameters of iTransform over iOperand; null for a kind
// that cannot carry a field this way.
std::shared_ptr<SFDagNode> Carry(const SFDagNode& iTransform, std::shared_ptr<SFDagNode> iOperand) {
  std::shared_ptr<SFDagNode> node;
  if (auto* a = dynamic_cast<const SFAffineTransform*>(&iTransform)) {
    node = std::make_shared<SFAffineTransform>(a->GetTransformation());
  } else if (auto* c = dynamic_cast<const SFCylindricalTransform*>(&iTransform)) {
    node = std::make_shared<SFCylindricalTransform>(c->GetOrigin(), c->GetAxis(), c->GetReferencePeriodicity());
  } else if (auto* p = dynamic_cast<const SFXYZPatternNode*>(&iTransform)) {
    auto pattern = std::make_shared<SFXYZPatternNode>();
    pattern->_strides = p->_strides;
    pattern->_reference = p->_reference;
    node = pattern;
  } else {
    return nullptr;
  }
  node->SetLhs(std::move(iOperand));
  return node;
}

}  // namespace

void CollectSingularAxes(const std::shared_ptr<SFDagNode>& iRoot, SFDagNodeSet& ioVisited,
                         std::vector<SFSingularAxis>& oAxes) {
  struct Item {
    std::shared_ptr<SFDagNode> node;
    std::vector<std::shared_ptr<SFDagNode>> above;
  };
  std::vector<Item> stack;
  if (iRoot) stack.push_back({iRoot, {}});
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (!item.node || !ioVisited.insert(item.node).second) continue;
    const SFNodeType type = item.node->GetTypeTag();
    if (type == CYLINDRICALTRANSFORM) oAxes.push_back({item.node, item.above});
    std::vector<std::shared_ptr<SFDagNode>> below = item.above;
    if (CarriesOperandCoordinates(type)) below.push_back(item.node);
    // Right operand pushed first so that the left one is walked first.
    if (item.node->GetRhs()) stack.push_back({item.node->GetRhs(), item.above});
    if (item.node->GetLhs()) stack.push_back({item.node->GetLhs(), below});
    if (item.node->IsFunctorType())
      if (std::shared_ptr<SFDagNode> memo = item.node->GetMemoizedDag()) stack.push_back({memo, item.above});
  }
}

HRESULT BuildSingularSetField(const std::vector<SFSingularAxis>& iAxes, double iStep,
                              std::shared_ptr<SFDagNode>& oField) {
  oField = nullptr;
  if (!(iStep > 0.0) || !std::isfinite(iStep)) {
    ZEL_DIAG_NOT_SATISFIED(iStep > 0.0);
    return E_INVALIDARG;
  }
  const double radius = kSingularTubeRadiusInSteps * iStep;
  std::shared_ptr<SFDagNode> field;
  for (const SFSingularAxis& axis : iAxes) {
    auto* c = dynamic_cast<const SFCylindricalTransform*>(axis.cylinder.get());
    const double length = c ? c->GetAxis().Norm() : 0.0;
    if (!(length > 0.0) || !std::isfinite(length)) {
      ZEL_DIAG_ERROR("a cylindrical transform has no axis direction");
      return E_INVALIDARG;
    }
    std::shared_ptr<SFDagNode> tube = Tube(c->GetOrigin(), c->GetAxis() / length, radius);
    for (auto it = axis.transformsAbove.rbegin(); it != axis.transformsAbove.rend(); ++it) {
      tube = Carry(**it, tube);
      if (!tube) {
        ZEL_DIAG_ERROR("a singular region lies below a transform that cannot carry it");
        return E_INVALIDARG;
      }
    }
    field = field ? Binary(MINIMUM, field, tube) : tube;
  }
  oField = field;
  return S_OK;
}

HRESULT SFDagNode::BuildSingularityBoundingField(const SFModelContext& iContext, VisitedSet& ioVisited) {
  _singularityBoundingField = nullptr;
  // The walk holds this node without owning it: the set lives no longer than the call's
  // caller keeps the graph.
  const std::shared_ptr<SFDagNode> self(std::shared_ptr<SFDagNode>(), this);
  std::vector<SFSingularAxis> axes;
  CollectSingularAxes(self, ioVisited, axes);
  ioVisited.erase(self);
  if (axes.empty()) return S_OK;
  return BuildSingularSetField(axes, iContext.GetStep(), _singularityBoundingField);
}

}  // namespace SF
