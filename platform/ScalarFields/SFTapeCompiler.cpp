/*
 * Turns an expression graph into a linear tape of instructions that interpreters can run without
 * touching the graph. A Compiler walks the graph with an explicit stack: Start pushes the operands
 * a node needs, Finish emits the node once their registers are known, and a memo keyed by node and
 * coordinate frame keeps shared parts from being emitted twice. The field under an offset is
 * compiled by a nested Compiler into its own tape. Run then fuses, marks and allocates, in that
 * order, because the first two passes rely on registers being written once and the last replaces
 * registers by reused slots. Finalize comes last, when the arrays have stopped growing, since it
 * stores raw pointers into them.
 */
#include "SFTapeCompiler.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include "SFDiscreteTransformSource.h"
#include "SFEvaluator.h"
#include "SFNodes.h"

namespace SF {

using namespace tape;

namespace {
// The coordinates each slot's value depends on, in program order (a reused slot takes
// its new writer's): seeded one each, joined by elementwise operations; transforms,
// offsets, parameters and sources depend on all three.
void MarkZeroDuals(std::vector<tape::Instr>& ioCode, int32_t iSlots) {
  // One byte per slot, with bit 1 for x, 2 for y and 4 for z. The size is at least 3 so that the
  // coordinate slots can be seeded even on an empty tape.
  std::vector<uint8_t> depends(static_cast<size_t>(std::max(iSlots, 3)), 0);
  depends[0] = 1;
  depends[1] = 2;
  depends[2] = 4;
  for (tape::Instr& ins : ioCode) {
    auto of = [&](int r) { return r >= 0 ? depends[static_cast<size_t>(r)] : uint8_t(0); };
    // Starts from "depends on all three", so an operation not listed below claims no zero
    // derivative. An opcode added without a case here therefore loses speed but not correctness.
    uint8_t d = 7;
    switch (ins.op) {
      case tape::OpConst: d = 0; break;
      case tape::OpAddK: case tape::OpMulK: case tape::OpRSubK: case tape::OpNeg: case tape::OpSq:
      case tape::OpSqrt: case tape::OpAbs: case tape::OpExp: case tape::OpLn: case tape::OpSin:
      case tape::OpCos: case tape::OpTan: case tape::OpAsin: case tape::OpAcos: case tape::OpAtan:
      case tape::OpSinCos:
        d = of(ins.in[0]);
        break;
      case tape::OpAdd: case tape::OpSub: case tape::OpMul: case tape::OpDiv: case tape::OpMin:
      case tape::OpMax: case tape::OpPow: case tape::OpWithout: case tape::OpBlend:
        d = static_cast<uint8_t>(of(ins.in[0]) | of(ins.in[1]));
        break;
      default: break;
    }
    // The bits of the coordinates the value does not depend on, whose derivatives are zero. For x
    // + y, d is 1 | 2 = 3 and zeroDual is 4; for a constant d is 0 and zeroDual is 7.
    ins.zeroDual = static_cast<uint8_t>(~d & 7);
    // The outputs are recorded after the inputs were read, so the flags of a reused slot follow
    // its current writer. The code must already hold slots here, not virtual registers.
    for (int r : ins.out)
      if (r >= 0) depends[static_cast<size_t>(r)] = d;
  }
}
}  // namespace

// Works downwards through the nested tapes. Anything that grows or replaces one of the arrays
// afterwards would leave the view pointing at old storage.
void SFCompiledTape::Finalize() {
  MarkZeroDuals(code, slotCount);
  for (size_t i = 0; i < varying.size(); ++i) {
    varying[i].t = varyingArrays[i][0].data();
    varying[i].v = varyingArrays[i][1].data();
    varying[i].slope = varyingArrays[i][2].data();
  }
  for (size_t i = 0; i < offset.size(); ++i) {
    // Each offset is paired with the tape at the same index. That tape sits behind a unique_ptr,
    // so the address of its view stays valid when the fields vector itself moves.
    fields[i]->Finalize();
    offset[i].field = &fields[i]->view;
  }
  view = {code.data(), static_cast<int32_t>(code.size()), slotCount, result, affine.data(), cylinder.data(),
          pattern.data(), varying.data(), offset.data(), source.data()};
}

// Counts nested offset tapes recursively. The operand of a discrete transform is not included,
// because it is held by a field source and not in fields.
size_t SFCompiledTape::InstructionCount() const {
  size_t n = code.size();
  for (const auto& f : fields) n += f->InstructionCount();
  return n;
}

namespace {

// Adapts the virtual call to the plain function pointer kept in SourceData. The untyped pointer
// must be an SFFieldSource; EmitSource stores it that way and keeps its owner in sourceOwners.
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
  Compiler(SFCompiledTape& ioTape, SFTapeCompiler::Mode iMode, int iOffsetDepth, double iOuterOffset = 0.0)
      : _tape(ioTape), _bounds(iMode == SFTapeCompiler::Mode::Bounds), _offsetDepth(iOffsetDepth),
        _outerOffset(iOuterOffset) {
    // Frame 0 is the tape's own input point in registers 0, 1 and 2, which is why _nextReg starts
    // at 3.
    _envs.push_back({0, 1, 2});
  }

  bool Run(const SFDagNode* iRoot) {
    int result = -1;
    if (!Compile(iRoot, 0, result)) return false;
    FuseSinCos();
    // Offsets in nested tapes keep bounded at 0: their values feed the enclosing offset instead of
    // the final result, so the min/max argument cannot be made from the nested tape alone.
    if (_offsetDepth == 0 && !_bounds) MarkBoundedOffsets(result);
    // Must be the last pass. It overwrites register numbers with slots, after which one number can
    // stand for several values.
    Allocate(result);
    return true;
  }
  const std::string& Error() const { return _error; }

 private:
  using Key = std::pair<const SFDagNode*, int>;
  // One entry of the walk. Stage 0 is not started, 1 has its operands pushed, and 2 already got
  // its register in Start. childEnv is the frame the operand is compiled in and differs from env
  // only below a transform.
  struct Task {
    const SFDagNode* node;
    int env;
    int stage;
    int childEnv;
  };

  // Keeps the first reason, since a later failure is usually a consequence of it. Returns false so
  // that callers can return the call directly.
  bool Fail(const SFDagNode* iNode, const std::string& iWhy) {
    if (_error.empty()) {
      _error = iWhy;
      if (iNode) _error += " (node of kind " + std::to_string(iNode->GetTypeTag()) + ")";
    }
    return false;
  }
  // A node without a value: the compile fails, or for enclosures it is unbounded.
  bool NoValue(Task& t, const std::string& iWhy) {
    if (!_bounds) return Fail(t.node, iWhy);
    Done(t, Emit(OpUnbounded));
    return true;
  }
  void Done(Task& t, int iReg) {
    // The register belongs to the pair of node and frame: the same sphere under two different
    // transforms needs two registers, but one register when met twice in the same frame.
    _memo[{t.node, t.env}] = iReg;
    t.stage = 2;
  }

  int NewReg() { return _nextReg++; }
  // Pure operations with the same operands and constant are emitted once.
  int Emit(uint8_t iOp, int a = -1, int b = -1, double k = 0.0, int aux = -1) {
    // The constant is compared by its bits, which keeps 0.0 and -0.0 apart and gives NaN a
    // consistent place in the map order. aux is not part of the key, so operations with a payload
    // go through EmitAt, which does not merge.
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
  // Emits the map from frame iEnv to a new frame and returns the new frame's index. Every call
  // makes a new frame; a shared transform node is still emitted once per outer frame because its
  // result is memoized.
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
  // An operation on the coordinates of iEnv (and iD1, iD2) with a payload.
  int EmitAt(uint8_t iOp, int iEnv, int iAux, int iD1 = -1, int iD2 = -1, double iK = 0.0) {
    Instr ins{};
    ins.op = iOp;
    ins.out[0] = NewReg();
    ins.out[1] = ins.out[2] = -1;
    for (int c = 0; c < 3; ++c) ins.in[c] = _envs[static_cast<size_t>(iEnv)][static_cast<size_t>(c)];
    ins.in[3] = iD1;
    ins.in[4] = iD2;
    ins.k = iK;
    ins.aux = iAux;
    _tape.code.push_back(ins);
    return ins.out[0];
  }
  // The field of a source at the coordinates of iEnv; the tape owns the source. A source
  // of the same field as an earlier one is read once at the same coordinates.
  int EmitSource(std::shared_ptr<SFFieldSource> iSource, int iEnv) {
    int index = -1;
    // sourceOwners and source grow together, so one index serves both. When an equal source is
    // already present, the new one is dropped and the older one is read in its place.
    for (size_t s = 0; s < _tape.sourceOwners.size() && index < 0; ++s)
      if (_tape.sourceOwners[s]->SameField(*iSource)) index = static_cast<int>(s);
    if (index < 0) {
      _tape.source.push_back({iSource.get(), &SourceEvaluate, &SourceGradient});
      _tape.sourceOwners.push_back(std::move(iSource));
      index = static_cast<int>(_tape.source.size()) - 1;
    }
    // The key includes the frame: one source read under two transforms shares its data entry but
    // needs two instructions, as the points differ.
    if (auto it = _sourceRegs.find({index, iEnv}); it != _sourceRegs.end()) return it->second;
    const int reg = EmitAt(OpSource, iEnv, index);
    _sourceRegs.emplace(std::make_pair(index, iEnv), reg);
    return reg;
  }

  static bool ConstantOf(const SFDagNode* iNode, double& oValue) {
    // VAR is folded like SCALAR, so its current value is baked into the tape and a later change of
    // it needs a new compile.
    if (!iNode || (iNode->GetTypeTag() != SCALAR && iNode->GetTypeTag() != VAR)) return false;
    return ZelSucceeded(iNode->GetConstant(oValue));
  }

  bool Compile(const SFDagNode* iRoot, int iEnv, int& oReg);
  bool Start(Task& t, std::vector<Task>& stack);
  bool Finish(Task& t);
  bool Push(std::vector<Task>& stack, const SFDagNode* iNode, int iEnv) {
    if (!iNode) return Fail(stack.back().node, "an operand is missing");
    // An operand already compiled in this frame needs no work. One that is waiting on the stack
    // but not started may be pushed again; Compile discards the second entry when it finds the
    // memo.
    if (_memo.count({iNode, iEnv})) return true;
    // Active means started and not finished, so meeting such a key again means the node depends on
    // itself in the same frame.
    if (_active.count({iNode, iEnv})) return Fail(iNode, "the graph has a cycle");
    // Also ends a cycle that runs through a transform: each turn opens a new frame, so the key
    // never repeats and the check above cannot see it.
    if (stack.size() > 1000000) return Fail(iNode, "the graph is too deep");
    stack.push_back({iNode, iEnv, 0, iEnv});
    return true;
  }
  // Throws if the operand was not compiled in that frame. Start must therefore push every operand
  // that Finish reads, under the same conditions.
  int Reg(const SFDagNode* iNode, int iEnv) const { return _memo.at({iNode, iEnv}); }
  bool Field(const SFDagNode* iNode, const SFDagNode* iFieldRoot, int iKind, int iEnv, int iD1, int iD2, double iK,
             int& oReg);
  bool Varying(const SFDagNode* iNode, int iEnv, int& oReg, std::string& oWhy);
  bool CloseSubDomains(const SFOffsetWithDomainsNode& iNode, int iEnv, int& ioReg);
  void FuseSinCos();
  void MarkBoundedOffsets(int iResult);
  void Allocate(int iResult);

  SFCompiledTape& _tape;
  bool _bounds;
  int _offsetDepth;
  // Sum of the reaches of the offsets enclosing this tape, recorded with each offset found in it.
  double _outerOffset;
  int _nextReg = 3;
  std::vector<std::array<int, 3>> _envs;
  std::map<Key, int> _memo;
  std::set<Key> _active;
  std::map<std::tuple<uint8_t, int, int, uint64_t>, int> _values;
  std::map<std::pair<int, int>, int> _sourceRegs;  // (source, coordinates) -> register
  std::vector<std::shared_ptr<SFDagNode>> _keep;  // memoized graphs met while compiling
  std::string _error;
};

// Start uses the result to decide that one operand is pushed, and Finish to pick the instruction,
// so a kind added here works in both. 255 means "not a unary kind" and must not become an opcode.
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

// Same contract as UnaryOp, for two operands. Start and Finish treat PLUS, MINUS and MULT
// specially when exactly one operand is a constant.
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

// Depth-first walk without recursion, so a long chain of nodes does not use up the call stack.
// Only nested offset fields and discrete transforms start another compiler.
bool Compiler::Compile(const SFDagNode* iRoot, int iEnv, int& oReg) {
  std::vector<Task> stack{{iRoot, iEnv, 0, iEnv}};
  if (!iRoot) return Fail(nullptr, "the graph is empty");
  while (!stack.empty()) {
    Task& t = stack.back();
    const Key key{t.node, t.env};
    if (t.stage == 0) {
      // The same operand can be queued twice, as in a * a, where both pushes happen before either
      // entry is started. The second is dropped here.
      if (_memo.count(key)) {
        stack.pop_back();
        continue;
      }
      _active.insert(key);
      t.stage = 1;
      const size_t before = stack.size();
      // Start pushes onto the stack, which can reallocate it and invalidate t. The task is changed
      // in a copy and written back by index; entries above that index are the new operands.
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
  // Used by the coordinate cases only. EmitTransform may reallocate _envs, so this reference must
  // not be read after a transform has been emitted.
  const auto& env = _envs[static_cast<size_t>(t.env)];
  double k = 0.0;
  switch (type) {
    case XCOORD: case YCOORD: case ZCOORD:
      // Relies on XCOORD, YCOORD and ZCOORD being consecutive enumerators. No instruction is
      // emitted: the coordinate is a register of the frame.
      Done(t, env[static_cast<size_t>(type - XCOORD)]);
      return true;
    case SCALAR: case VAR:
      if (!ConstantOf(n, k)) return NoValue(t, "a constant holds no value");
      Done(t, Emit(OpConst, -1, -1, k));
      return true;
    case VARYINGPARAMETER: {
      int reg = -1;
      std::string why;
      if (!Varying(n, t.env, reg, why)) return NoValue(t, why);
      Done(t, reg);
      return true;
    }
    case AFFINETRANSFORM: {
      auto* a = dynamic_cast<const SFAffineTransform*>(n);
      if (!a) return NoValue(t, "the node is not an affine transform");
      ZelMathTransformation inverse;
      // A field is moved by reading it at the point carried back, hence the inverse. With a
      // translation of 5 along x, the operand is evaluated at x - 5.
      if (!a->IsValid() || !a->GetTransformation().Inverse(inverse)) return NoValue(t, "the affine transform cannot be inverted");
      AffineData d{};
      inverse.GetCoefficients(d.m, 12);
      for (double c : d.m)
        if (!std::isfinite(c)) return NoValue(t, "the affine transform cannot be inverted");
      _tape.affine.push_back(d);
      t.childEnv = EmitTransform(OpAffine, t.env, static_cast<int>(_tape.affine.size()) - 1);
      return Push(stack, n->GetLhs().get(), t.childEnv);
    }
    case CYLINDRICALTRANSFORM: {
      auto* c = dynamic_cast<const SFCylindricalTransform*>(n);
      if (!c) return NoValue(t, "the node is not a cylindrical transform");
      const ZelMathVector axis = c->GetAxis();
      const double len = axis.Norm();
      const double p = c->GetReferencePeriodicity();
      // Written as a negated comparison so that a NaN length is refused too.
      if (!(len > 0.0) || !std::isfinite(len)) return NoValue(t, "the cylinder axis has no direction");
      if (!(p != 0.0) || !std::isfinite(p)) return NoValue(t, "the cylindrical periodicity must be finite and non-zero");
      const ZelMathVector a = axis / len;
      // Picks a world axis that is not nearly parallel to the cylinder's, so the cross product
      // keeps a length of at least about 0.43 and can be normalized. For a = (0,0,1): ref =
      // (1,0,0), e2 = (0,1,0), e1 = (1,0,0), a right-handed frame with a.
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
      if (!p) return NoValue(t, "the node is not an XYZ pattern");
      PatternData d{};
      const double s[3] = {p->_strides.x, p->_strides.y, p->_strides.z};
      const double r[3] = {p->_reference.x, p->_reference.y, p->_reference.z};
      for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(s[i]) || !std::isfinite(r[i])) return NoValue(t, "the pattern's strides must be finite");
        // Strides that are zero or negative are stored as 0, so (10, -2, 0) becomes (10, 0, 0) and
        // no negative stride reaches the tape.
        d.stride[i] = s[i] > 0.0 ? s[i] : 0.0;
        d.reference[i] = r[i];
      }
      _tape.pattern.push_back(d);
      t.childEnv = EmitTransform(OpPattern, t.env, static_cast<int>(_tape.pattern.size()) - 1);
      return Push(stack, n->GetLhs().get(), t.childEnv);
    }
    case DISCRETETRANSFORM: {
      // The operand is compiled on its own and read through the mesh map.
      if (_bounds) {
        Done(t, Emit(OpUnbounded));
        return true;
      }
      auto* d = dynamic_cast<const SFDiscreteTransformNode*>(n);
      if (!d) return Fail(n, "the node is not a discrete transform");
      auto* src = dynamic_cast<const TetMeshToSF*>(d->GetSourceMesh().get());
      auto* dst = dynamic_cast<const TetMeshToSF*>(d->GetTargetMesh().get());
      if (!src || !dst || !src->GetTetMesh() || !dst->GetTetMesh())
        return Fail(n, "the discrete transform needs resolved tetrahedral meshes");
      if (!n->GetLhs()) return Fail(n, "an operand is missing");
      // The operand gets an evaluator of its own because it is read at points given by the mesh
      // map, not at registers of this tape. To this tape the whole transform is one field source.
      std::shared_ptr<const SFEvaluator> operand = SFEvaluator::Compile(n->GetLhs());
      std::string why;
      std::shared_ptr<SFFieldSource> map =
          SFDiscreteTransformSource::Make(src->GetTetMesh(), dst->GetTetMesh(), std::move(operand), why);
      if (!map) return Fail(n, why);
      Done(t, EmitSource(std::move(map), t.env));
      return true;
    }
    case GCGUIDEDTRANSFORM: case FOLLOWSURFACE:
      return NoValue(t, "this transform needs a mapping source, which this engine does not provide");
    case OFFSET: {
      auto* o = dynamic_cast<const SFDagOffset*>(n);
      if (!o) return NoValue(t, "the node is not an offset");
      if (!std::isfinite(o->GetOffset())) return NoValue(t, "the offset distance must be finite");
      int reg = -1;
      // The field is compiled at once by Field and not pushed, since it lives in another tape. The
      // fixed distance travels in the instruction's constant.
      if (!Field(n, n->GetLhs().get(), OffsetOneSided, t.env, -1, -1, o->GetOffset(), reg)) return false;
      Done(t, reg);
      return true;
    }
    case VARYINGOFFSET: case OFFSETWITHDOMAINS:
      // Only the operands read in the current frame are pushed: the listed faces and the distance
      // on the right. The left operand is the offset field, which Finish hands to Field.
      if (!n->GetLhs()) return Fail(n, "an operand is missing");
      if (type == OFFSETWITHDOMAINS) {
        auto* w = dynamic_cast<const SFOffsetWithDomainsNode*>(n);
        if (!w) return NoValue(t, "the node is not an offset with domains");
        for (int sub = 1; sub <= 2; ++sub)
          for (int j = 0; j < w->GetOpenFacesCount(sub); ++j)
            if (!Push(stack, w->GetFace(sub, j).get(), t.env)) return false;
      }
      return Push(stack, n->GetRhs().get(), t.env);
    case ASYMMETRICOFFSETWITHDOMAINS: {
      auto* w = dynamic_cast<const SFAsymmetricOffsetWithDomainsNode*>(n);
      if (!w) return NoValue(t, "the node is not an asymmetric offset with domains");
      if (w->GetOpenFacesCount(1) + w->GetOpenFacesCount(2) > 0)
        return NoValue(t, "open faces of an offset with domains are not evaluated by this engine");
      const SFDagNode* two = n->GetRhs().get();
      if (!n->GetLhs() || !two || two->GetTypeTag() != TWONODES)
        return NoValue(t, "an asymmetric offset takes a field and a pair of offsets");
      // The pair node has no register, so its two members are pushed directly and Finish reads
      // them the same way.
      return Push(stack, two->GetLhs().get(), t.env) && Push(stack, two->GetRhs().get(), t.env);
    }
    case TWONODES:
      return NoValue(t, "a pair of operands has no value of its own");
    case UNRESOLVEDREF: case RESOLVEDREF:
    default: break;
  }
  if (auto* r = dynamic_cast<const ResourceToSF*>(n)) {
    if (std::shared_ptr<SFDagNode> memo = r->GetMemoizedDag()) {
      t.childEnv = t.env;
      // _memo and _active are keyed by node address. Holding the graph keeps its nodes alive, so
      // that an address cannot be freed and reused by another node during the compile.
      _keep.push_back(memo);
      return Push(stack, memo.get(), t.env);
    }
    // A field source has a value at each point, and bounds over a box when it can give them.
    if (std::shared_ptr<SFFieldSource> src = r->GetEffectiveSource()) {
      Done(t, EmitSource(std::move(src), t.env));
      return true;
    }
    return NoValue(t, "the resource '" + r->GetExpressionId() + "' is unresolved");
  }
  const uint8_t unary = UnaryOp(type);
  const uint8_t binary = BinaryOp(type);
  if (unary != 255) return Push(stack, n->GetLhs().get(), t.env);
  if (binary != 255) {
    double c = 0.0;
    const bool lc = (type == PLUS || type == MULT || type == MINUS) && ConstantOf(n->GetLhs().get(), c);
    const bool rc = (type == PLUS || type == MULT || type == MINUS) && ConstantOf(n->GetRhs().get(), c);
    // A constant beside a non-constant operand is not pushed, as it will be folded: x * 2 queues x
    // only. With two constants, as in 2 * 3, both are queued and a plain OpMul is emitted. Finish
    // repeats this test and must agree with it.
    if (!(lc && !rc) && !Push(stack, n->GetLhs().get(), t.env)) return false;
    if (!(rc && !lc) && !Push(stack, n->GetRhs().get(), t.env)) return false;
    return true;
  }
  return NoValue(t, "this node kind has no value");
}

// Emits a node whose operands are compiled.
bool Compiler::Finish(Task& t) {
  if (t.stage == 2) return true;
  const SFDagNode* n = t.node;
  const SFNodeType type = n->GetTypeTag();
  int reg = -1;
  switch (type) {
    case AFFINETRANSFORM: case CYLINDRICALTRANSFORM: case XYZPATTERN:
      // A transform emits nothing more here. Its value is the operand's register in the child
      // frame.
      reg = Reg(n->GetLhs().get(), t.childEnv);
      break;
    case VARYINGOFFSET:
      // The distance is a register of the outer frame and is passed as an operand, so it may vary
      // from point to point.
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
          // Read again because the test of the other operand shares the variable c.
          ConstantOf(r, c);
          const int a = Reg(l, t.env);
          // Subtraction of a constant becomes addition of its negative: x - 3 is OpAddK with -3.
          // In the mirrored branch below, 3 - x needs OpRSubK with 3.
          reg = type == PLUS ? Emit(OpAddK, a, -1, c) : type == MINUS ? Emit(OpAddK, a, -1, -c) : Emit(OpMulK, a, -1, c);
        } else if (lc && !rc) {
          ConstantOf(l, c);
          const int b = Reg(r, t.env);
          reg = type == PLUS ? Emit(OpAddK, b, -1, c) : type == MINUS ? Emit(OpRSubK, b, -1, c) : Emit(OpMulK, b, -1, c);
        } else {
          double blend = 0.0;
          if (type == BLEND) {
            auto* b = dynamic_cast<const SFBlendNode*>(n);
            if (!b || !std::isfinite(b->GetBlendValue())) {
              if (!_bounds) return Fail(n, "the blend width must be finite");
              reg = Emit(OpUnbounded);
              // Leaves the switch, not the function, so the unbounded register is still memoized
              // at the end.
              break;
            }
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
  if (_offsetDepth + 1 > SFMaxOffsetNesting) {
    if (!_bounds) return Fail(iNode, "offsets nest deeper than " + std::to_string(SFMaxOffsetNesting));
    oReg = Emit(OpUnbounded);
    return true;
  }
  auto field = std::make_unique<SFCompiledTape>();
  // The nested compiler has fresh registers, frames and memo; the outer frame enters only through
  // the coordinates given to OpOffset. For nested offsets with reaches 3 and 2, the outer one
  // records 0, the inner one 3, and the field below the inner one starts at 5.
  Compiler sub(*field, _bounds ? SFTapeCompiler::Mode::Bounds : SFTapeCompiler::Mode::Values, _offsetDepth + 1,
               _outerOffset + SFOffsetReach(*iNode));
  // The nested message already names its node kind, so no node is passed and the kind is not
  // appended twice.
  if (!sub.Run(iFieldRoot)) return Fail(nullptr, sub.Error());
  _tape.fields.push_back(std::move(field));
  // Must stay paired with the push to fields above, because Finalize matches them by index. The
  // null view pointer is filled in there.
  _tape.offset.push_back({iKind, nullptr, _outerOffset, 0});
  oReg = EmitAt(OpOffset, iEnv, static_cast<int>(_tape.offset.size()) - 1, iD1, iD2, iK);
  return true;
}

// The faces listed for a sub-domain bound it: the wall closes it there with a cap of the
// wall's thickness t on its own side, max(d_k - t, s_k D), where d_k is the distance to
// the nearest of its faces, D the signed distance to the surface and s_1 = 1, s_2 = -1
// (sub-domain 1 lies where D < 0). Away from those faces the field is the wall's.
bool Compiler::CloseSubDomains(const SFOffsetWithDomainsNode& iNode, int iEnv, int& ioReg) {
  if (iNode.GetOpenFacesCount(1) + iNode.GetOpenFacesCount(2) == 0) return true;
  int distance = -1;
  // An offset by 0 gives the signed distance D itself. It is compiled as a second tape over the
  // same field, next to the one of the wall.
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
    // Example for sub-domain 1 with t = 2 and a face at 0.5: at D = -3 the cap is max(-1.5, -3) =
    // -1.5, inside; at D = 1 it is max(-1.5, 1) = 1, outside. The min joins the cap to the wall.
    ioReg = Emit(OpMin, ioReg, Emit(OpMax, Emit(OpSub, nearest, thickness), side));
  }
  return true;
}

// Reports its reason through oWhy and does not fail by itself, so that the caller can turn it into
// an unbounded value in Bounds mode.
bool Compiler::Varying(const SFDagNode* iNode, int iEnv, int& oReg, std::string& oWhy) {
  const auto refuse = [&](std::string iWhy) {
    oWhy = std::move(iWhy);
    return false;
  };
  auto* p = dynamic_cast<const SFVaryingParameterNode*>(iNode);
  if (!p) return refuse("the node is not a varying parameter");
  if (!p->GetScalarGridRawPtr())
    return refuse("the varying parameter's grid '" + (p->GetScalarGrid() ? p->GetScalarGrid()->GetExpressionId() : std::string()) +
                           "' is unresolved");
  const SFKVectorGrid<std::vector<double>>* grid = p->GetScalarGridRawPtr();
  // The complete (t, v) pairs; an unpaired last value is left out.
  if (!grid || grid->_values.size() < 2)
    return refuse("the varying parameter needs control points (t, v) in its grid");
  const int mode = p->_interpolationMode;
  if (mode < 1 || mode > 3) return refuse("the interpolation mode must be 1, 2 or 3");
  std::vector<std::pair<double, double>> points;
  for (size_t i = 0; i + 1 < grid->_values.size(); i += 2) {
    const double t = grid->_values[i], v = grid->_values[i + 1];
    if (!std::isfinite(t) || !std::isfinite(v)) return refuse("the control points must be finite");
    points.emplace_back(t, v);
  }
  // Stable, so control points with equal t keep the order in which the grid lists them.
  std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double dir[3] = {p->_direction.x, p->_direction.y, p->_direction.z};
  const double org[3] = {p->_reference.x, p->_reference.y, p->_reference.z};
  VaryingData d{};
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(dir[c]) || !std::isfinite(org[c])) return refuse("the reference must be finite");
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
    // Slope from the two neighbours, one-sided at the ends. For (0,0), (1,2), (3,4) the slopes are
    // 2, 4/3 and 1. A single point keeps slope 0, and so does a point whose neighbours share the
    // same t, which avoids a division by zero.
    const size_t a = i == 0 ? 0 : i - 1, b = i + 1 == K ? K - 1 : i + 1;
    const double h = arrays[0][b] - arrays[0][a];
    arrays[2][i] = h > 0.0 ? (arrays[1][b] - arrays[1][a]) / h : 0.0;
  }
  _tape.varying.push_back(d);
  _tape.varyingArrays.push_back(std::move(arrays));
  oReg = EmitAt(OpVaryingParameter, iEnv, static_cast<int>(_tape.varying.size()) - 1);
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
    // The sine always goes to out[0] and the cosine to out[1], whichever came first in the code.
    fused.out[0] = sinReg;
    fused.out[1] = cosReg;
    drop[second] = true;
  }
  if (std::find(drop.begin(), drop.end(), true) == drop.end()) return;
  // Compacted only after all pairs are handled, as the maps hold instruction indices that removal
  // would shift.
  std::vector<Instr> code;
  for (size_t pc = 0; pc < _tape.code.size(); ++pc)
    if (!drop[pc]) code.push_back(_tape.code[pc]);
  _tape.code = std::move(code);
}

// Marks the offsets whose value reaches the result only through min, max, negation and
// without: every use of a register written by them, and of each register on the way,
// is one of those operations. A value beyond a band around 0 then leaves the result
// within that band unchanged, and beyond it on the same side.
void Compiler::MarkBoundedOffsets(int iResult) {
  const size_t regs = static_cast<size_t>(_nextReg);
  std::vector<int> safeUses(regs, 0);
  std::vector<char> otherUse(regs, 0);
  // Registers are written once and read after: walking back, every reader of a
  // register is seen before its writer.
  for (size_t pc = _tape.code.size(); pc-- > 0;) {
    const Instr& ins = _tape.code[pc];
    const int out = ins.out[0];
    // A value with no reader that is not the result is not safe either, since nothing shows how it
    // reaches the result.
    const bool safe = out >= 0 && ins.out[1] < 0 && !otherUse[static_cast<size_t>(out)] &&
                      (out == iResult || safeUses[static_cast<size_t>(out)] > 0);
    const bool passes = ins.op == OpMin || ins.op == OpMax || ins.op == OpNeg || ins.op == OpWithout;
    if (ins.op == OpOffset && safe) _tape.offset[static_cast<size_t>(ins.aux)].bounded = 1;
    for (int r : ins.in) {
      if (r < 0) continue;
      // An operation that passes values on but is not safe itself taints its inputs. In max(o, x)
      // the offset o is marked if that is the result; in sqrt(max(o, x)) the root taints the max,
      // and the max taints o.
      if (passes && safe) ++safeUses[static_cast<size_t>(r)];
      else otherUse[static_cast<size_t>(r)] = 1;
    }
  }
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
  // Starts at 3 so that the coordinate slots are never given away. The result is left out as well,
  // because it must survive to the end of the tape.
  for (size_t r = 3; r < regs; ++r)
    if (static_cast<int>(r) != iResult && lastUse[r] >= 0) dying[static_cast<size_t>(lastUse[r])].push_back(static_cast<int>(r));
  std::vector<int> slotOf(regs, -1);
  for (int c = 0; c < 3; ++c) slotOf[static_cast<size_t>(c)] = c;
  std::vector<int> freeSlots;
  int slots = 3;
  for (size_t pc = 0; pc < _tape.code.size(); ++pc) {
    Instr& ins = _tape.code[pc];
    // Inputs are translated before the outputs are assigned, while slotOf still describes the
    // values this instruction reads.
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
      // An output that is never read, such as an unused coordinate of a transform, still needs a
      // slot to be written to, and gives it back right after.
      if (lastUse[static_cast<size_t>(reg)] < 0 && reg != iResult) dying[pc].push_back(reg);
    }
    // Freed only after the outputs have their slots, which is what keeps outputs and inputs apart.
    // For r3 = x + y, r4 = -r3, r5 = r4 squared: r3 takes slot 3, r4 slot 4, and r5 slot 3 again,
    // so 5 slots suffice.
    for (int reg : dying[pc]) freeSlots.push_back(slotOf[static_cast<size_t>(reg)]);
  }
  _tape.slotCount = slots;
  _tape.result = slotOf[static_cast<size_t>(iResult)];
}


}  // namespace

// On failure the partly built tape is discarded and oError holds the reason; on success oError is
// left untouched. Nested tapes are finalized through this outer call, not by their own compilers.
std::unique_ptr<SFCompiledTape> SFTapeCompiler::Compile(const SFDagNode* iRoot, Mode iMode, std::string& oError) {
  auto tape = std::make_unique<SFCompiledTape>();
  Compiler compiler(*tape, iMode, 0);
  if (!compiler.Run(iRoot)) {
    oError = compiler.Error();
    return nullptr;
  }
  tape->Finalize();
  return tape;
}

}  // namespace SF
