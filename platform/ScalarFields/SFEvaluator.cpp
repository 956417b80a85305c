#include "SFEvaluator.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include "SFModelContext.h"
#include "SFNodes.h"
#include "SFTapeCompiler.h"
#include "SFTapeTypes.h"

namespace SF {

using namespace tape;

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
    ws = {value->data, dual->data, temp->data, xyzd->data, subs.empty() ? nullptr : subs.data(), T(0)};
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
  Impl(const SFCompiledTape& iTape, double iBound) : _tape(iTape), _bound(iBound) {}
  Workspace<float>& Float() {
    if (!_float) {
      _float = std::make_unique<WorkspaceTree<float>>(_tape);
      _float->ws.bound = static_cast<float>(_bound);
    }
    return _float->ws;
  }
  Workspace<double>& Double() {
    if (!_double) {
      _double = std::make_unique<WorkspaceTree<double>>(_tape);
      _double->ws.bound = _bound;
    }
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
  double _bound;
  std::unique_ptr<WorkspaceTree<float>> _float;
  std::unique_ptr<WorkspaceTree<double>> _double;
};

SFEvaluationContext::SFEvaluationContext(const SFCompiledTape& iTape, double iBound)
    : _impl(std::make_unique<Impl>(iTape, iBound)) {}

SFEvaluationContext::~SFEvaluationContext() = default;

// ---------------------------------------------------------------- evaluator

SFEvaluator::SFEvaluator(std::shared_ptr<const SFCompiledTape> iTape) : _tape(std::move(iTape)) {}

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
  std::string why;
  std::unique_ptr<SFCompiledTape> tape = SFTapeCompiler::Compile(iRoot.get(), SFTapeCompiler::Mode::Values, why);
  if (!tape) {
    ZEL_DIAG_ERROR("cannot evaluate the graph: " + why);
    return nullptr;
  }
  return std::shared_ptr<const SFEvaluator>(new SFEvaluator(std::move(tape)));
}

std::unique_ptr<SFEvaluationContext> SFEvaluator::NewContext() const {
  return std::unique_ptr<SFEvaluationContext>(new SFEvaluationContext(*_tape, 0.0));
}

std::unique_ptr<SFEvaluationContext> SFEvaluator::NewRenderContext(double iBand) const {
  const double band = std::isfinite(iBand) && iBand > 0.0 ? iBand : 0.0;
  return std::unique_ptr<SFEvaluationContext>(new SFEvaluationContext(*_tape, band));
}

size_t SFEvaluator::GetInstructionCount() const { return _tape->InstructionCount(); }

std::shared_ptr<const SFCompiledTape> SFEvaluator::GetTape() const { return _tape; }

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
