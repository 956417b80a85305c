#include "SFEvaluator.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <tuple>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <type_traits>
#include <vector>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include "SFDiscreteTransformSource.h"
#include "SFModelContext.h"
#include "SFNodes.h"
#include "SFTapeTypes.h"

namespace SF {

using namespace tape;

// ---------------------------------------------------------------- compiled data

struct SFCompiledTape {
  std::vector<Instr> code;
  std::vector<AffineData> affine;
  std::vector<CylinderData> cylinder;
  std::vector<PatternData> pattern;
  std::vector<VaryingData> varying;
  std::vector<std::array<std::vector<double>, 3>> varyingArrays;  // t, v, slope
  std::vector<OffsetData> offset;
  std::vector<std::unique_ptr<SFCompiledTape>> fields;  // one per offset
  std::vector<SourceData> source;
  std::vector<std::shared_ptr<SFFieldSource>> sourceOwners;
  int32_t slotCount = 3;
  int32_t result = 0;
  TapeView view{};

  void Finalize() {
    for (size_t i = 0; i < varying.size(); ++i) {
      varying[i].t = varyingArrays[i][0].data();
      varying[i].v = varyingArrays[i][1].data();
      varying[i].slope = varyingArrays[i][2].data();
    }
    for (size_t i = 0; i < offset.size(); ++i) {
      fields[i]->Finalize();
      offset[i].field = &fields[i]->view;
    }
    view = {code.data(), static_cast<int32_t>(code.size()), slotCount, result, affine.data(), cylinder.data(),
            pattern.data(), varying.data(), offset.data(), source.data()};
  }
  size_t InstructionCount() const {
    size_t n = code.size();
    for (const auto& f : fields) n += f->InstructionCount();
    return n;
  }
};

namespace {

void SourceEvaluate(const void* iSource, int iCount, const double* iX, const double* iY, const double* iZ,
                    double* oValues) {
  static_cast<const SFFieldSource*>(iSource)->EvaluateBlock(static_cast<size_t>(iCount), iX, iY, iZ, oValues);
}

void SourceGradient(const void* iSource, double iX, double iY, double iZ, double* oValue, double* oGradient) {
  ZelMathVector g;
  static_cast<const SFFieldSource*>(iSource)->EvaluateGradient(ZelMathPoint(iX, iY, iZ), *oValue, g);
  oGradient[0] = g.x;
  oGradient[1] = g.y;
  oGradient[2] = g.z;
}

// ---------------------------------------------------------------- compiler

class Compiler {
 public:
  Compiler(SFCompiledTape& ioTape, int iOffsetDepth, double iOuterOffset = 0.0)
      : _tape(ioTape), _offsetDepth(iOffsetDepth), _outerOffset(iOuterOffset) {
    _envs.push_back({0, 1, 2});
  }

  bool Run(const SFDagNode* iRoot) {
    int result = -1;
    if (!Compile(iRoot, 0, result)) return false;
    FuseSinCos();
    Allocate(result);
    return true;
  }
  const std::string& Error() const { return _error; }

 private:
  using Key = std::pair<const SFDagNode*, int>;
  struct Task {
    const SFDagNode* node;
    int env;
    int stage;
    int childEnv;
  };

  bool Fail(const SFDagNode* iNode, const std::string& iWhy) {
    if (_error.empty()) {
      _error = iWhy;
      if (iNode) _error += " (node of kind " + std::to_string(iNode->GetTypeTag()) + ")";
    }
    return false;
  }

  int NewReg() { return _nextReg++; }
  // Pure operations with the same operands and constant are emitted once.
  int Emit(uint8_t iOp, int a = -1, int b = -1, double k = 0.0, int aux = -1) {
    const auto key = std::make_tuple(iOp, a, b, std::bit_cast<uint64_t>(k));
    if (auto it = _values.find(key); it != _values.end()) return it->second;
    const int reg = EmitNew(iOp, a, b, k, aux);
    _values.emplace(key, reg);
    return reg;
  }
  int EmitNew(uint8_t iOp, int a, int b, double k, int aux) {
    Instr ins{};
    ins.op = iOp;
    ins.out[0] = NewReg();
    ins.out[1] = ins.out[2] = -1;
    ins.in[0] = a;
    ins.in[1] = b;
    ins.in[2] = ins.in[3] = ins.in[4] = -1;
    ins.k = k;
    ins.aux = aux;
    _tape.code.push_back(ins);
    return ins.out[0];
  }
  int EmitTransform(uint8_t iOp, int iEnv, int iAux) {
    Instr ins{};
    ins.op = iOp;
    for (int c = 0; c < 3; ++c) {
      ins.out[c] = NewReg();
      ins.in[c] = _envs[iEnv][c];
    }
    ins.in[3] = ins.in[4] = -1;
    ins.aux = iAux;
    _tape.code.push_back(ins);
    _envs.push_back({ins.out[0], ins.out[1], ins.out[2]});
    return static_cast<int>(_envs.size()) - 1;
  }

  static bool ConstantOf(const SFDagNode* iNode, double& oValue) {
    if (!iNode || (iNode->GetTypeTag() != SCALAR && iNode->GetTypeTag() != VAR)) return false;
    return ZelSucceeded(iNode->GetConstant(oValue));
  }

  bool Compile(const SFDagNode* iRoot, int iEnv, int& oReg);
  bool Start(Task& t, std::vector<Task>& stack);
  bool Finish(Task& t);
  bool Push(std::vector<Task>& stack, const SFDagNode* iNode, int iEnv) {
    if (!iNode) return Fail(stack.back().node, "an operand is missing");
    if (_memo.count({iNode, iEnv})) return true;
    if (_active.count({iNode, iEnv})) return Fail(iNode, "the graph has a cycle");
    if (stack.size() > 1000000) return Fail(iNode, "the graph is too deep");
    stack.push_back({iNode, iEnv, 0, iEnv});
    return true;
  }
  int Reg(const SFDagNode* iNode, int iEnv) const { return _memo.at({iNode, iEnv}); }
  bool Field(const SFDagNode* iNode, const SFDagNode* iFieldRoot, int iKind, int iEnv, int iD1, int iD2, double iK,
             int& oReg);
  bool Varying(const SFDagNode* iNode, int iEnv, int& oReg);
  bool CloseSubDomains(const SFOffsetWithDomainsNode& iNode, int iEnv, int& ioReg);
  void FuseSinCos();
  void Allocate(int iResult);

  SFCompiledTape& _tape;
  int _offsetDepth;
  double _outerOffset;
  int _nextReg = 3;
  std::vector<std::array<int, 3>> _envs;
  std::map<Key, int> _memo;
  std::set<Key> _active;
  std::map<std::tuple<uint8_t, int, int, uint64_t>, int> _values;
  std::vector<std::shared_ptr<SFDagNode>> _keep;  // memoized graphs met while compiling
  std::string _error;
};

uint8_t UnaryOp(SFNodeType iType) {
  switch (iType) {
    case SQUARE: return OpSq;
    case NOT: return OpNeg;
    case COS: return OpCos;
    case SIN: return OpSin;
    case SQRT: return OpSqrt;
    case ABS: return OpAbs;
    case EXP: return OpExp;
    case LN: return OpLn;
    case ACOS: return OpAcos;
    case ASIN: return OpAsin;
    case TAN: return OpTan;
    case ATAN: return OpAtan;
    default: return 255;
  }
}

uint8_t BinaryOp(SFNodeType iType) {
  switch (iType) {
    case PLUS: return OpAdd;
    case MINUS: return OpSub;
    case MULT: return OpMul;
    case DIV: return OpDiv;
    case MINIMUM: return OpMin;
    case MAXIMUM: return OpMax;
    case POW: return OpPow;
    case WITHOUT: return OpWithout;
    case BLEND: return OpBlend;
    default: return 255;
  }
}

bool Compiler::Compile(const SFDagNode* iRoot, int iEnv, int& oReg) {
  std::vector<Task> stack{{iRoot, iEnv, 0, iEnv}};
  if (!iRoot) return Fail(nullptr, "the graph is empty");
  while (!stack.empty()) {
    Task& t = stack.back();
    const Key key{t.node, t.env};
    if (t.stage == 0) {
      if (_memo.count(key)) {
        stack.pop_back();
        continue;
      }
      _active.insert(key);
      t.stage = 1;
      const size_t before = stack.size();
      Task copy = t;
      if (!Start(copy, stack)) return false;
      stack[before - 1] = copy;
      continue;
    }
    Task done = t;
    if (!Finish(done)) return false;
    _active.erase(key);
    stack.pop_back();
  }
  oReg = Reg(iRoot, iEnv);
  return true;
}

// Pushes what a node needs before it can be emitted; leaves are emitted at once.
bool Compiler::Start(Task& t, std::vector<Task>& stack) {
  const SFDagNode* n = t.node;
  const SFNodeType type = n->GetTypeTag();
  const auto& env = _envs[static_cast<size_t>(t.env)];
  double k = 0.0;
  switch (type) {
    case XCOORD: case YCOORD: case ZCOORD:
      _memo[{n, t.env}] = env[static_cast<size_t>(type - XCOORD)];
      t.stage = 2;
      return true;
    case SCALAR: case VAR:
      if (!ConstantOf(n, k)) return Fail(n, "a constant holds no value");
      _memo[{n, t.env}] = Emit(OpConst, -1, -1, k);
      t.stage = 2;
      return true;
    case VARYINGPARAMETER: {
      int reg = -1;
      if (!Varying(n, t.env, reg)) return false;
      _memo[{n, t.env}] = reg;
      t.stage = 2;
      return true;
    }
    case AFFINETRANSFORM: {
      auto* a = dynamic_cast<const SFAffineTransform*>(n);
      if (!a) return Fail(n, "the node is not an affine transform");
      ZelMathTransformation inverse;
      if (!a->IsValid() || !a->GetTransformation().Inverse(inverse)) return Fail(n, "the affine transform cannot be inverted");
      AffineData d{};
      inverse.GetCoefficients(d.m, 12);
      for (double c : d.m)
        if (!std::isfinite(c)) return Fail(n, "the affine transform cannot be inverted");
      _tape.affine.push_back(d);
      t.childEnv = EmitTransform(OpAffine, t.env, static_cast<int>(_tape.affine.size()) - 1);
      return Push(stack, n->GetLhs().get(), t.childEnv);
    }
    case CYLINDRICALTRANSFORM: {
      auto* c = dynamic_cast<const SFCylindricalTransform*>(n);
      if (!c) return Fail(n, "the node is not a cylindrical transform");
      const ZelMathVector axis = c->GetAxis();
      const double len = axis.Norm();
      const double p = c->GetReferencePeriodicity();
      if (!(len > 0.0) || !std::isfinite(len)) return Fail(n, "the cylinder axis has no direction");
      if (!(p != 0.0) || !std::isfinite(p)) return Fail(n, "the cylindrical periodicity must be finite and non-zero");
      const ZelMathVector a = axis / len;
      const ZelMathVector ref = std::fabs(a.x) < 0.9 ? ZelMathVector(1, 0, 0) : ZelMathVector(0, 1, 0);
      const ZelMathVector e2 = a.Cross(ref).Normalized();
      const ZelMathVector e1 = e2.Cross(a);
      CylinderData d{};
      const ZelMathPoint& o = c->GetOrigin();
      const double org[3] = {o.x, o.y, o.z};
      for (int i = 0; i < 3; ++i) {
        d.origin[i] = org[i];
        d.e1[i] = e1[i];
        d.e2[i] = e2[i];
        d.axis[i] = a[i];
      }
      d.inversePeriodicity = 1.0 / p;
      _tape.cylinder.push_back(d);
      t.childEnv = EmitTransform(OpCylinder, t.env, static_cast<int>(_tape.cylinder.size()) - 1);
      return Push(stack, n->GetLhs().get(), t.childEnv);
    }
    case XYZPATTERN: {
      auto* p = dynamic_cast<const SFXYZPatternNode*>(n);
      if (!p) return Fail(n, "the node is not an XYZ pattern");
      PatternData d{};
      const double s[3] = {p->_strides.x, p->_strides.y, p->_strides.z};
      const double r[3] = {p->_reference.x, p->_reference.y, p->_reference.z};
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(s[i]) || !std::isfinite(r[i])) return Fail(n, "the pattern's strides must be finite");
        d.stride[i] = s[i] > 0.0 ? s[i] : 0.0;
        d.reference[i] = r[i];
      }
      _tape.pattern.push_back(d);
      t.childEnv = EmitTransform(OpPattern, t.env, static_cast<int>(_tape.pattern.size()) - 1);
      return Push(stack, n->GetLhs().get(), t.childEnv);
    }
    case DISCRETETRANSFORM: {
      // The operand is compiled on its own and read through the mesh map.
      auto* d = dynamic_cast<const SFDiscreteTransformNode*>(n);
      if (!d) return Fail(n, "the node is not a discrete transform");
      auto* src = dynamic_cast<const TetMeshToSF*>(d->GetSourceMesh().get());
      auto* dst = dynamic_cast<const TetMeshToSF*>(d->GetTargetMesh().get());
      if (!src || !dst || !src->GetTetMesh() || !dst->GetTetMesh())
        return Fail(n, "the discrete transform needs resolved tetrahedral meshes");
      if (!n->GetLhs()) return Fail(n, "an operand is missing");
      std::shared_ptr<const SFEvaluator> operand = SFEvaluator::Compile(n->GetLhs());
      std::string why;
      std::shared_ptr<SFFieldSource> map =
          SFDiscreteTransformSource::Make(src->GetTetMesh(), dst->GetTetMesh(), std::move(operand), why);
      if (!map) return Fail(n, why);
      _tape.source.push_back({map.get(), &SourceEvaluate, &SourceGradient});
      _tape.sourceOwners.push_back(map);
      Instr ins{};
      ins.op = OpSource;
      ins.out[0] = NewReg();
      ins.out[1] = ins.out[2] = -1;
      for (int c = 0; c < 3; ++c) ins.in[c] = env[static_cast<size_t>(c)];
      ins.in[3] = ins.in[4] = -1;
      ins.aux = static_cast<int>(_tape.source.size()) - 1;
      _tape.code.push_back(ins);
      _memo[{n, t.env}] = ins.out[0];
      t.stage = 2;
      return true;
    }
    case GCGUIDEDTRANSFORM: case FOLLOWSURFACE:
      return Fail(n, "this transform needs a mapping source, which this engine does not provide");
    case OFFSET: {
      auto* o = dynamic_cast<const SFDagOffset*>(n);
      if (!o) return Fail(n, "the node is not an offset");
      if (!std::isfinite(o->GetOffset())) return Fail(n, "the offset distance must be finite");
      int reg = -1;
      if (!Field(n, n->GetLhs().get(), OffsetOneSided, t.env, -1, -1, o->GetOffset(), reg)) return false;
      _memo[{n, t.env}] = reg;
      t.stage = 2;
      return true;
    }
    case VARYINGOFFSET: case OFFSETWITHDOMAINS:
      if (!n->GetLhs()) return Fail(n, "an operand is missing");
      if (type == OFFSETWITHDOMAINS) {
        auto* w = dynamic_cast<const SFOffsetWithDomainsNode*>(n);
        if (!w) return Fail(n, "the node is not an offset with domains");
        for (int sub = 1; sub <= 2; ++sub)
          for (int j = 0; j < w->GetOpenFacesCount(sub); ++j)
            if (!Push(stack, w->GetFace(sub, j).get(), t.env)) return false;
      }
      return Push(stack, n->GetRhs().get(), t.env);
    case ASYMMETRICOFFSETWITHDOMAINS: {
      auto* w = dynamic_cast<const SFAsymmetricOffsetWithDomainsNode*>(n);
      if (!w) return Fail(n, "the node is not an asymmetric offset with domains");
      if (w->GetOpenFacesCount(1) + w->GetOpenFacesCount(2) > 0)
        return Fail(n, "open faces of an offset with domains are not evaluated by this engine");
      const SFDagNode* two = n->GetRhs().get();
      if (!n->GetLhs() || !two || two->GetTypeTag() != TWONODES)
        return Fail(n, "an asymmetric offset takes a field and a pair of offsets");
      return Push(stack, two->GetLhs().get(), t.env) && Push(stack, two->GetRhs().get(), t.env);
    }
    case TWONODES:
      return Fail(n, "a pair of operands has no value of its own");
    case UNRESOLVEDREF: case RESOLVEDREF:
    default: break;
  }
  if (auto* r = dynamic_cast<const ResourceToSF*>(n)) {
    if (std::shared_ptr<SFDagNode> memo = r->GetMemoizedDag()) {
      t.childEnv = t.env;
      _keep.push_back(memo);
      return Push(stack, memo.get(), t.env);
    }
    if (std::shared_ptr<SFFieldSource> src = r->GetEffectiveSource()) {
      _tape.source.push_back({src.get(), &SourceEvaluate, &SourceGradient});
      _tape.sourceOwners.push_back(src);
      Instr ins{};
      ins.op = OpSource;
      ins.out[0] = NewReg();
      ins.out[1] = ins.out[2] = -1;
      for (int c = 0; c < 3; ++c) ins.in[c] = env[static_cast<size_t>(c)];
      ins.in[3] = ins.in[4] = -1;
      ins.aux = static_cast<int>(_tape.source.size()) - 1;
      _tape.code.push_back(ins);
      _memo[{n, t.env}] = ins.out[0];
      t.stage = 2;
      return true;
    }
    return Fail(n, "the resource '" + r->GetExpressionId() + "' is unresolved");
  }
  const uint8_t unary = UnaryOp(type);
  const uint8_t binary = BinaryOp(type);
  if (unary != 255) return Push(stack, n->GetLhs().get(), t.env);
  if (binary != 255) {
    double c = 0.0;
    const bool lc = (type == PLUS || type == MULT || type == MINUS) && ConstantOf(n->GetLhs().get(), c);
    const bool rc = (type == PLUS || type == MULT || type == MINUS) && ConstantOf(n->GetRhs().get(), c);
    if (!(lc && !rc) && !Push(stack, n->GetLhs().get(), t.env)) return false;
    if (!(rc && !lc) && !Push(stack, n->GetRhs().get(), t.env)) return false;
    return true;
  }
  return Fail(n, "this node kind has no value");
}

// Emits a node whose operands are compiled.
bool Compiler::Finish(Task& t) {
  if (t.stage == 2) return true;
  const SFDagNode* n = t.node;
  const SFNodeType type = n->GetTypeTag();
  int reg = -1;
  switch (type) {
    case AFFINETRANSFORM: case CYLINDRICALTRANSFORM: case XYZPATTERN:
      reg = Reg(n->GetLhs().get(), t.childEnv);
      break;
    case VARYINGOFFSET:
      if (!Field(n, n->GetLhs().get(), OffsetVarying, t.env, Reg(n->GetRhs().get(), t.env), -1, 0.0, reg)) return false;
      break;
    case OFFSETWITHDOMAINS:
      if (!Field(n, n->GetLhs().get(), OffsetWall, t.env, Reg(n->GetRhs().get(), t.env), -1, 0.0, reg)) return false;
      if (!CloseSubDomains(*static_cast<const SFOffsetWithDomainsNode*>(n), t.env, reg)) return false;
      break;
    case ASYMMETRICOFFSETWITHDOMAINS: {
      const SFDagNode* two = n->GetRhs().get();
      if (!Field(n, n->GetLhs().get(), OffsetAsymmetric, t.env, Reg(two->GetLhs().get(), t.env),
                 Reg(two->GetRhs().get(), t.env), 0.0, reg))
        return false;
      break;
    }
    default:
      if (auto* r = dynamic_cast<const ResourceToSF*>(n)) {
        reg = Reg(r->GetMemoizedDag().get(), t.env);
        break;
      }
      if (const uint8_t unary = UnaryOp(type); unary != 255) {
        reg = Emit(unary, Reg(n->GetLhs().get(), t.env));
        break;
      }
      {
        const uint8_t binary = BinaryOp(type);
        const SFDagNode* l = n->GetLhs().get();
        const SFDagNode* r = n->GetRhs().get();
        double c = 0.0;
        const bool fusable = type == PLUS || type == MULT || type == MINUS;
        const bool lc = fusable && ConstantOf(l, c);
        const bool rc = fusable && ConstantOf(r, c);
        if (rc && !lc) {
          ConstantOf(r, c);
          const int a = Reg(l, t.env);
          reg = type == PLUS ? Emit(OpAddK, a, -1, c) : type == MINUS ? Emit(OpAddK, a, -1, -c) : Emit(OpMulK, a, -1, c);
        } else if (lc && !rc) {
          ConstantOf(l, c);
          const int b = Reg(r, t.env);
          reg = type == PLUS ? Emit(OpAddK, b, -1, c) : type == MINUS ? Emit(OpRSubK, b, -1, c) : Emit(OpMulK, b, -1, c);
        } else {
          double blend = 0.0;
          if (type == BLEND) {
            auto* b = dynamic_cast<const SFBlendNode*>(n);
            if (!b || !std::isfinite(b->GetBlendValue())) return Fail(n, "the blend width must be finite");
            blend = b->GetBlendValue();
          }
          reg = Emit(binary, Reg(l, t.env), Reg(r, t.env), blend);
        }
      }
      break;
  }
  _memo[{n, t.env}] = reg;
  return true;
}

bool Compiler::Field(const SFDagNode* iNode, const SFDagNode* iFieldRoot, int iKind, int iEnv, int iD1, int iD2,
                     double iK, int& oReg) {
  if (!iFieldRoot) return Fail(iNode, "an operand is missing");
  if (_offsetDepth + 1 > SFMaxOffsetNesting)
    return Fail(iNode, "offsets nest deeper than " + std::to_string(SFMaxOffsetNesting));
  auto field = std::make_unique<SFCompiledTape>();
  Compiler sub(*field, _offsetDepth + 1, _outerOffset + SFOffsetReach(*iNode));
  if (!sub.Run(iFieldRoot)) return Fail(nullptr, sub.Error());
  _tape.fields.push_back(std::move(field));
  _tape.offset.push_back({iKind, nullptr, _outerOffset});
  Instr ins{};
  ins.op = OpOffset;
  ins.out[0] = NewReg();
  ins.out[1] = ins.out[2] = -1;
  for (int c = 0; c < 3; ++c) ins.in[c] = _envs[static_cast<size_t>(iEnv)][static_cast<size_t>(c)];
  ins.in[3] = iD1;
  ins.in[4] = iD2;
  ins.k = iK;
  ins.aux = static_cast<int>(_tape.offset.size()) - 1;
  _tape.code.push_back(ins);
  oReg = ins.out[0];
  return true;
}

// The faces listed for a sub-domain bound it: the wall closes it there with a cap of the
// wall's thickness t on its own side, max(d_k - t, s_k D), where d_k is the distance to
// the nearest of its faces, D the signed distance to the surface and s_1 = 1, s_2 = -1
// (sub-domain 1 lies where D < 0). Away from those faces the field is the wall's.
bool Compiler::CloseSubDomains(const SFOffsetWithDomainsNode& iNode, int iEnv, int& ioReg) {
  if (iNode.GetOpenFacesCount(1) + iNode.GetOpenFacesCount(2) == 0) return true;
  int distance = -1;
  if (!Field(&iNode, iNode.GetLhs().get(), OffsetOneSided, iEnv, -1, -1, 0.0, distance)) return false;
  const int thickness = Reg(iNode.GetRhs().get(), iEnv);
  for (int sub = 1; sub <= 2; ++sub) {
    int nearest = -1;
    for (int j = 0; j < iNode.GetOpenFacesCount(sub); ++j) {
      const int face = Emit(OpAbs, Reg(iNode.GetFace(sub, j).get(), iEnv));
      nearest = nearest < 0 ? face : Emit(OpMin, nearest, face);
    }
    if (nearest < 0) continue;
    const int side = sub == 1 ? distance : Emit(OpNeg, distance);
    ioReg = Emit(OpMin, ioReg, Emit(OpMax, Emit(OpSub, nearest, thickness), side));
  }
  return true;
}

bool Compiler::Varying(const SFDagNode* iNode, int iEnv, int& oReg) {
  auto* p = dynamic_cast<const SFVaryingParameterNode*>(iNode);
  if (!p) return Fail(iNode, "the node is not a varying parameter");
  if (!p->GetScalarGridRawPtr())
    return Fail(iNode, "the varying parameter's grid '" + (p->GetScalarGrid() ? p->GetScalarGrid()->GetExpressionId() : std::string()) +
                           "' is unresolved");
  const SFKVectorGrid<std::vector<double>>* grid = p->GetScalarGridRawPtr();
  // The complete (t, v) pairs; an unpaired last value is left out.
  if (!grid || grid->_values.size() < 2)
    return Fail(iNode, "the varying parameter needs control points (t, v) in its grid");
  const int mode = p->_interpolationMode;
  if (mode < 1 || mode > 3) return Fail(iNode, "the interpolation mode must be 1, 2 or 3");
  std::vector<std::pair<double, double>> points;
  for (size_t i = 0; i + 1 < grid->_values.size(); i += 2) {
    const double t = grid->_values[i], v = grid->_values[i + 1];
    if (!std::isfinite(t) || !std::isfinite(v)) return Fail(iNode, "the control points must be finite");
    points.emplace_back(t, v);
  }
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double dir[3] = {p->_direction.x, p->_direction.y, p->_direction.z};
  const double org[3] = {p->_reference.x, p->_reference.y, p->_reference.z};
  VaryingData d{};
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(dir[c]) || !std::isfinite(org[c])) return Fail(iNode, "the reference must be finite");
    d.direction[c] = dir[c];
    d.origin[c] = org[c];
  }
  d.mode = mode;
  d.count = static_cast<int32_t>(points.size());
  std::array<std::vector<double>, 3> arrays;
  for (const auto& [t, v] : points) {
    arrays[0].push_back(t);
    arrays[1].push_back(v);
  }
  const size_t K = points.size();
  arrays[2].assign(K, 0.0);
  for (size_t i = 0; i < K && K > 1; ++i) {
    const size_t a = i == 0 ? 0 : i - 1, b = i + 1 == K ? K - 1 : i + 1;
    const double h = arrays[0][b] - arrays[0][a];
    arrays[2][i] = h > 0.0 ? (arrays[1][b] - arrays[1][a]) / h : 0.0;
  }
  _tape.varying.push_back(d);
  _tape.varyingArrays.push_back(std::move(arrays));
  Instr ins{};
  ins.op = OpVaryingParameter;
  ins.out[0] = NewReg();
  ins.out[1] = ins.out[2] = -1;
  for (int c = 0; c < 3; ++c) ins.in[c] = _envs[static_cast<size_t>(iEnv)][static_cast<size_t>(c)];
  ins.in[3] = ins.in[4] = -1;
  ins.aux = static_cast<int>(_tape.varying.size()) - 1;
  _tape.code.push_back(ins);
  oReg = ins.out[0];
  return true;
}

// The sine and the cosine of one register become one instruction.
void Compiler::FuseSinCos() {
  std::map<int, size_t> sinAt, cosAt;  // operand register -> instruction
  for (size_t pc = 0; pc < _tape.code.size(); ++pc) {
    const Instr& ins = _tape.code[pc];
    if (ins.op == OpSin) sinAt.emplace(ins.in[0], pc);
    if (ins.op == OpCos) cosAt.emplace(ins.in[0], pc);
  }
  std::vector<bool> drop(_tape.code.size(), false);
  for (const auto& [operand, s] : sinAt) {
    auto c = cosAt.find(operand);
    if (c == cosAt.end()) continue;
    const size_t first = std::min(s, c->second), second = std::max(s, c->second);
    const int sinReg = _tape.code[s].out[0], cosReg = _tape.code[c->second].out[0];
    Instr& fused = _tape.code[first];
    fused.op = OpSinCos;
    fused.out[0] = sinReg;
    fused.out[1] = cosReg;
    drop[second] = true;
  }
  if (std::find(drop.begin(), drop.end(), true) == drop.end()) return;
  std::vector<Instr> code;
  for (size_t pc = 0; pc < _tape.code.size(); ++pc)
    if (!drop[pc]) code.push_back(_tape.code[pc]);
  _tape.code = std::move(code);
}

// Maps virtual registers to slots, reusing a slot once its last reader has run; an
// instruction's outputs never share a slot with its inputs.
void Compiler::Allocate(int iResult) {
  const size_t regs = static_cast<size_t>(_nextReg);
  std::vector<int> lastUse(regs, -1);
  for (size_t pc = 0; pc < _tape.code.size(); ++pc)
    for (int r : _tape.code[pc].in)
      if (r >= 0) lastUse[static_cast<size_t>(r)] = static_cast<int>(pc);
  std::vector<std::vector<int>> dying(_tape.code.size());
  for (size_t r = 3; r < regs; ++r)
    if (static_cast<int>(r) != iResult && lastUse[r] >= 0) dying[static_cast<size_t>(lastUse[r])].push_back(static_cast<int>(r));
  std::vector<int> slotOf(regs, -1);
  for (int c = 0; c < 3; ++c) slotOf[static_cast<size_t>(c)] = c;
  std::vector<int> freeSlots;
  int slots = 3;
  for (size_t pc = 0; pc < _tape.code.size(); ++pc) {
    Instr& ins = _tape.code[pc];
    for (int& r : ins.in)
      if (r >= 0) r = slotOf[static_cast<size_t>(r)];
    for (int& r : ins.out) {
      if (r < 0) continue;
      int slot;
      if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
      } else {
        slot = slots++;
      }
      const int reg = r;
      slotOf[static_cast<size_t>(reg)] = slot;
      r = slot;
      if (lastUse[static_cast<size_t>(reg)] < 0 && reg != iResult) dying[pc].push_back(reg);
    }
    for (int reg : dying[pc]) freeSlots.push_back(slotOf[static_cast<size_t>(reg)]);
  }
  _tape.slotCount = slots;
  _tape.result = slotOf[static_cast<size_t>(iResult)];
}

}  // namespace

// ---------------------------------------------------------------- scratch

namespace {

template <class T>
struct AlignedArray {
  T* data = nullptr;
  explicit AlignedArray(size_t n) {
    const size_t bytes = (n * sizeof(T) + 63) / 64 * 64;
    data = static_cast<T*>(std::aligned_alloc(64, bytes ? bytes : 64));
    if (!data) throw std::bad_alloc();
    std::fill(data, data + n, T(0));
  }
  ~AlignedArray() { std::free(data); }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;
};

// Owns the arrays of one tape's workspace tree.
template <class T>
struct WorkspaceTree {
  Workspace<T> ws{};
  std::unique_ptr<AlignedArray<T>> value, dual, temp;
  std::unique_ptr<AlignedArray<double>> xyzd;
  std::vector<std::unique_ptr<WorkspaceTree>> children;
  std::vector<Workspace<T>> subs;

  explicit WorkspaceTree(const SFCompiledTape& iTape) {
    const size_t slots = static_cast<size_t>(iTape.slotCount);
    value = std::make_unique<AlignedArray<T>>(slots * kBlock);
    dual = std::make_unique<AlignedArray<T>>(slots * 3 * kBlock);
    temp = std::make_unique<AlignedArray<T>>(static_cast<size_t>(kTempArrays) * kBlock);
    xyzd = std::make_unique<AlignedArray<double>>(4 * static_cast<size_t>(kBlock));
    for (const auto& f : iTape.fields) children.push_back(std::make_unique<WorkspaceTree>(*f));
    for (const auto& c : children) subs.push_back(c->ws);
    ws = {value->data, dual->data, temp->data, xyzd->data, subs.empty() ? nullptr : subs.data()};
  }
};

std::atomic<int> gForcedSet{0};

const ExecTable* SelectTable() {
  static const ExecTable* best = [] {
    __builtin_cpu_init();
    if (GetExecTableAVX512() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
      return GetExecTableAVX512();
    if (GetExecTableAVX2() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return GetExecTableAVX2();
    return GetExecTableGeneric();
  }();
  switch (gForcedSet.load(std::memory_order_relaxed)) {
    case 1: return GetExecTableGeneric();
    case 2: return GetExecTableAVX2();
    case 3: return GetExecTableAVX512();
    default: return best;
  }
}

}  // namespace

struct SFEvaluationContext::Impl {
 public:
  explicit Impl(const SFCompiledTape& iTape) : _tape(iTape) {}
  Workspace<float>& Float() {
    if (!_float) _float = std::make_unique<WorkspaceTree<float>>(_tape);
    return _float->ws;
  }
  Workspace<double>& Double() {
    if (!_double) _double = std::make_unique<WorkspaceTree<double>>(_tape);
    return _double->ws;
  }
  template <class T>
  Workspace<T>& Get() {
    if constexpr (std::is_same_v<T, float>) return Float();
    else return Double();
  }
  const SFCompiledTape& Tape() const { return _tape; }

 private:
  const SFCompiledTape& _tape;
  std::unique_ptr<WorkspaceTree<float>> _float;
  std::unique_ptr<WorkspaceTree<double>> _double;
};

SFEvaluationContext::SFEvaluationContext(const SFCompiledTape& iTape) : _impl(std::make_unique<Impl>(iTape)) {}

SFEvaluationContext::~SFEvaluationContext() = default;

// ---------------------------------------------------------------- evaluator

SFEvaluator::SFEvaluator(std::unique_ptr<SFCompiledTape> iTape) : _tape(std::move(iTape)) {}

SFEvaluator::~SFEvaluator() = default;

std::shared_ptr<const SFEvaluator> SFEvaluator::Compile(const std::shared_ptr<SFDagNode>& iRoot,
                                                        const SFModelContext* iContext) {
  if (!iRoot) {
    ZEL_DIAG_NULL(iRoot.get());
    return nullptr;
  }
  if (iContext) {
    const HRESULT hr = iRoot->GetReady(*iContext);
    if (ZelFailed(hr)) {
      ZEL_DIAG_FAILED(hr);
      return nullptr;
    }
  }
  if (!SelectTable()) {
    ZEL_DIAG_ERROR("no tape interpreter for this processor");
    return nullptr;
  }
  auto tape = std::make_unique<SFCompiledTape>();
  Compiler compiler(*tape, 0);
  if (!compiler.Run(iRoot.get())) {
    ZEL_DIAG_ERROR("cannot evaluate the graph: " + compiler.Error());
    return nullptr;
  }
  tape->Finalize();
  return std::shared_ptr<const SFEvaluator>(new SFEvaluator(std::move(tape)));
}

std::unique_ptr<SFEvaluationContext> SFEvaluator::NewContext() const {
  return std::unique_ptr<SFEvaluationContext>(new SFEvaluationContext(*_tape));
}

size_t SFEvaluator::GetInstructionCount() const { return _tape->InstructionCount(); }

namespace {
template <class T>
void RunBlock(const ExecTable* iTable, const TapeView* iView, Workspace<T>* ioWs, int n) {
  if constexpr (std::is_same_v<T, float>) iTable->valueF(iView, ioWs, n);
  else iTable->valueD(iView, ioWs, n);
}
template <class T>
void FillArray(const ExecTable* iTable, T* o, T v, int n) {
  if constexpr (std::is_same_v<T, float>) iTable->fillF(o, v, n);
  else iTable->fillD(o, v, n);
}
template <class T>
void StreamArray(const ExecTable* iTable, T* o, const T* a, int n) {
  if constexpr (std::is_same_v<T, float>) iTable->streamF(o, a, n);
  else iTable->streamD(o, a, n);
}
template <class T>
void CopyArray(const ExecTable* iTable, T* o, const T* a, int n) {
  if constexpr (std::is_same_v<T, float>) iTable->copyF(o, a, n);
  else iTable->copyD(o, a, n);
}
}  // namespace

template <class T>
void SFEvaluator::Block(size_t iCount, const T* iX, const T* iY, const T* iZ, T* oValues,
                        SFEvaluationContext& ioContext) const {
  const ExecTable* table = SelectTable();
  Workspace<T>& ws = ioContext._impl->Get<T>();
  const T* result = ws.value + static_cast<size_t>(_tape->result) * kBlock;
  for (size_t start = 0; start < iCount; start += kBlock) {
    const int m = static_cast<int>(std::min<size_t>(kBlock, iCount - start));
    const int mp = (m + kLanes - 1) / kLanes * kLanes;
    const T* in[3] = {iX + start, iY + start, iZ + start};
    for (int c = 0; c < 3; ++c) {
      T* slot = ws.value + static_cast<size_t>(c) * kBlock;
      CopyArray(table, slot, in[c], m);
      FillArray(table, slot + m, in[c][m - 1], mp - m);
    }
    RunBlock(table, &_tape->view, &ws, mp);
    CopyArray(table, oValues + start, result, m);
  }
}

void SFEvaluator::EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ, double* oValues,
                                SFEvaluationContext& ioContext) const {
  Block(iCount, iX, iY, iZ, oValues, ioContext);
}

void SFEvaluator::EvaluateBlock(size_t iCount, const float* iX, const float* iY, const float* iZ, float* oValues,
                                SFEvaluationContext& ioContext) const {
  Block(iCount, iX, iY, iZ, oValues, ioContext);
}

double SFEvaluator::Evaluate(const ZelMathPoint& iPoint, SFEvaluationContext& ioContext) const {
  double value = 0.0;
  Block<double>(1, &iPoint.x, &iPoint.y, &iPoint.z, &value, ioContext);
  return value;
}

double SFEvaluator::Evaluate(const ZelMathPoint& iPoint) const {
  auto context = NewContext();
  return Evaluate(iPoint, *context);
}

double SFEvaluator::EvaluateWithGradient(const ZelMathPoint& iPoint, ZelMathVector& oGradient,
                                         SFEvaluationContext& ioContext) const {
  Workspace<double>& ws = ioContext._impl->Double();
  const double p[3] = {iPoint.x, iPoint.y, iPoint.z};
  for (int c = 0; c < 3; ++c) {
    std::fill(ws.value + c * kBlock, ws.value + c * kBlock + kLanes, p[c]);
    for (int e = 0; e < 3; ++e)
      std::fill(ws.dual + (c * 3 + e) * kBlock, ws.dual + (c * 3 + e) * kBlock + kLanes, c == e ? 1.0 : 0.0);
  }
  SelectTable()->dualD(&_tape->view, &ws, kLanes);
  const size_t r = static_cast<size_t>(_tape->result);
  oGradient = ZelMathVector(ws.dual[(r * 3) * kBlock], ws.dual[(r * 3 + 1) * kBlock], ws.dual[(r * 3 + 2) * kBlock]);
  return ws.value[r * kBlock];
}

double SFEvaluator::EvaluateWithGradient(const ZelMathPoint& iPoint, ZelMathVector& oGradient) const {
  auto context = NewContext();
  return EvaluateWithGradient(iPoint, oGradient, *context);
}

namespace {
// Runs f on up to iMaxThreads cores (0: all).
template <class F>
void OnCores(int iMaxThreads, F&& f) {
  if (iMaxThreads > 0) {
    tbb::task_arena arena(iMaxThreads);
    arena.execute(f);
  } else {
    f();
  }
}
}  // namespace

HRESULT SFEvaluator::EvaluatePoints(size_t iCount, const double* iXYZ, double* oValues, int iMaxThreads) const {
  if (iCount == 0) return S_OK;
  if (!iXYZ || !oValues) {
    ZEL_DIAG_NOT_SATISFIED(iXYZ && oValues);
    return E_INVALIDARG;
  }
  tbb::enumerable_thread_specific<std::unique_ptr<SFEvaluationContext>> contexts([this] { return NewContext(); });
  const size_t blocks = (iCount + kBlock - 1) / kBlock;
  OnCores(iMaxThreads, [&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks), [&](const tbb::blocked_range<size_t>& range) {
      SFEvaluationContext& context = *contexts.local();
      double x[kBlock], y[kBlock], z[kBlock];
      for (size_t b = range.begin(); b != range.end(); ++b) {
        const size_t start = b * kBlock;
        const size_t m = std::min<size_t>(kBlock, iCount - start);
        for (size_t i = 0; i < m; ++i) {
          x[i] = iXYZ[3 * (start + i)];
          y[i] = iXYZ[3 * (start + i) + 1];
          z[i] = iXYZ[3 * (start + i) + 2];
        }
        Block<double>(m, x, y, z, oValues + start, context);
      }
    });
  });
  return S_OK;
}

template <class T>
HRESULT SFEvaluator::Render(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz, T* oValues,
                            int iMaxThreads) const {
  if (iNx <= 0 || iNy <= 0 || iNz <= 0 || !oValues || !std::isfinite(iStep)) {
    ZEL_DIAG_NOT_SATISFIED(iNx > 0 && iNy > 0 && iNz > 0 && oValues && std::isfinite(iStep));
    return E_INVALIDARG;
  }
  const ExecTable* table = SelectTable();
  tbb::enumerable_thread_specific<std::unique_ptr<SFEvaluationContext>> contexts([this] { return NewContext(); });
  const size_t rows = static_cast<size_t>(iNy) * static_cast<size_t>(iNz);
  const size_t nx = static_cast<size_t>(iNx);
  // Every row has the same x coordinates; lanes past the row's end repeat its last one.
  const size_t padded = (nx + kBlock - 1) / kBlock * kBlock;
  std::vector<T> xs(padded);
  for (size_t i = 0; i < padded; ++i) xs[i] = static_cast<T>(iOrigin.x + static_cast<double>(std::min(i, nx - 1)) * iStep);
  OnCores(iMaxThreads, [&] {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, rows), [&](const tbb::blocked_range<size_t>& range) {
      Workspace<T>& ws = contexts.local()->_impl->template Get<T>();
      const T* result = ws.value + static_cast<size_t>(_tape->result) * kBlock;
      for (size_t row = range.begin(); row != range.end(); ++row) {
        const size_t j = row % static_cast<size_t>(iNy), k = row / static_cast<size_t>(iNy);
        const T yv = static_cast<T>(iOrigin.y + static_cast<double>(j) * iStep);
        const T zv = static_cast<T>(iOrigin.z + static_cast<double>(k) * iStep);
        for (size_t start = 0; start < nx; start += kBlock) {
          const int m = static_cast<int>(std::min<size_t>(kBlock, nx - start));
          const int mp = (m + kLanes - 1) / kLanes * kLanes;
          CopyArray(table, ws.value, xs.data() + start, mp);
          FillArray(table, ws.value + kBlock, yv, mp);
          FillArray(table, ws.value + 2 * kBlock, zv, mp);
          RunBlock(table, &_tape->view, &ws, mp);
          // Grids are large and written once: keep them out of the caches.
          StreamArray(table, oValues + row * nx + start, result, m);
        }
      }
      table->fence();
    });
  });
  return S_OK;
}

HRESULT SFEvaluator::RenderGrid(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz, float* oValues,
                                int iMaxThreads) const {
  return Render(iOrigin, iStep, iNx, iNy, iNz, oValues, iMaxThreads);
}

HRESULT SFEvaluator::RenderGrid(const ZelMathPoint& iOrigin, double iStep, int iNx, int iNy, int iNz, double* oValues,
                                int iMaxThreads) const {
  return Render(iOrigin, iStep, iNx, iNy, iNz, oValues, iMaxThreads);
}

std::string SFEvaluator::GetInstructionSetName() {
  const ExecTable* table = SelectTable();
  return table ? table->name : "none";
}

bool SFEvaluator::SetInstructionSetForTest(int iSet) {
  const ExecTable* table = iSet == 1 ? GetExecTableGeneric() : iSet == 2 ? GetExecTableAVX2() : iSet == 3 ? GetExecTableAVX512() : nullptr;
  if (iSet != 0 && !table) return false;
  if (iSet == 2 && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) return false;
  if (iSet == 3 && !(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))) return false;
  gForcedSet.store(iSet);
  return true;
}

double SFOffsetReach(const SFDagNode& iNode) {
  auto constant = [](const SFDagNode* n, double& v) {
    return n && (n->GetTypeTag() == SCALAR || n->GetTypeTag() == VAR) && ZelSucceeded(n->GetConstant(v)) &&
           std::isfinite(v);
  };
  double a = 0.0, b = 0.0;
  switch (iNode.GetTypeTag()) {
    case OFFSET: {
      auto* o = dynamic_cast<const SFDagOffset*>(&iNode);
      return o && std::isfinite(o->GetOffset()) ? std::fabs(o->GetOffset()) : 0.0;
    }
    case VARYINGOFFSET: return constant(iNode.GetRhs().get(), a) ? std::fabs(a) : 0.0;
    case OFFSETWITHDOMAINS: return constant(iNode.GetRhs().get(), a) ? 0.5 * std::fabs(a) : 0.0;
    case ASYMMETRICOFFSETWITHDOMAINS: {
      const SFDagNode* two = iNode.GetRhs().get();
      const bool ok = two && constant(two->GetLhs().get(), a) && constant(two->GetRhs().get(), b);
      return ok ? std::max(std::fabs(a), std::fabs(b)) : 0.0;
    }
    default: return 0.0;
  }
}

HRESULT SFEvaluate(const std::shared_ptr<SFDagNode>& iRoot, const ZelMathPoint& iPoint, double& oValue,
                   const SFModelContext* iContext) {
  std::shared_ptr<const SFEvaluator> evaluator = SFEvaluator::Compile(iRoot, iContext);
  if (!evaluator) return E_FAIL;
  oValue = evaluator->Evaluate(iPoint);
  return S_OK;
}

}  // namespace SF
