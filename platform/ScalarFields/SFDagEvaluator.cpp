#include "SFDagEvaluator.h"
#include <tbb/enumerable_thread_specific.h>
#include "SFDagIntervalEvaluator.h"
#include "SFEvaluator.h"
#include "SFModelContext.h"
#include "ScalarGridRender.h"

namespace SF {

namespace {

// The compiled graph as grid rendering sees it: points are split into coordinate
// arrays for the tape, with one scratch context per thread; the interval evaluation of
// the graph encloses it over boxes, which prunes a semi-sparse grid.
class TapeField : public ScalarGridField {
 public:
  TapeField(const SFEvaluator& iTape, const SFDagIntervalEvaluator* iIntervals, double iBand)
      : _tape(iTape), _intervals(iIntervals), _band(iBand) {}
  void EvaluateBlock(const float* iXYZ, size_t iCount, float* oValues) const override {
    Scratch& s = _scratch.local();
    if (!s.context) s.context = _tape.NewRenderContext(_band);
    s.x.resize(iCount);
    s.y.resize(iCount);
    s.z.resize(iCount);
    for (size_t i = 0; i < iCount; ++i) {
      s.x[i] = iXYZ[3 * i];
      s.y[i] = iXYZ[3 * i + 1];
      s.z[i] = iXYZ[3 * i + 2];
    }
    _tape.EvaluateBlock(iCount, s.x.data(), s.y.data(), s.z.data(), oValues, *s.context);
  }
  void EvaluatePoints(size_t iCount, const float* iX, const float* iY, const float* iZ,
                      float* oValues) const override {
    Scratch& s = _scratch.local();
    if (!s.context) s.context = _tape.NewRenderContext(_band);
    _tape.EvaluateBlock(iCount, iX, iY, iZ, oValues, *s.context);
  }
  bool HasBoxEnclosure() const override { return _intervals != nullptr; }
  bool EncloseBox(const double iLow[3], const double iHigh[3], double& oLow, double& oHigh) const override {
    if (!_intervals) return false;
    Scratch& s = _scratch.local();
    if (!s.intervals) s.intervals = _intervals->NewScratch();
    const SFInterval r = _intervals->Evaluate(ZelMathPoint(iLow[0], iLow[1], iLow[2]),
                                              ZelMathPoint(iHigh[0], iHigh[1], iHigh[2]), *s.intervals);
    if (r.mayBeNaN) return false;
    oLow = r.lo;
    oHigh = r.hi;
    return true;
  }

 private:
  struct Scratch {
    std::unique_ptr<SFEvaluationContext> context;
    std::unique_ptr<SFDagIntervalEvaluator::Scratch> intervals;
    std::vector<float> x, y, z;
  };
  const SFEvaluator& _tape;
  const SFDagIntervalEvaluator* _intervals;
  double _band;
  mutable tbb::enumerable_thread_specific<Scratch> _scratch;
};

}  // namespace

SFDagEvaluator::SFDagEvaluator(const SFSWContext& iContext) : SFContextedObject(iContext) {}
SFDagEvaluator::~SFDagEvaluator() = default;

HRESULT SFDagEvaluator::Compile(const std::shared_ptr<SFDagNode>& iRoot, const SFModelContext* iModelContext) {
  _tape.reset();
  _intervals.reset();
  _tapeRoot = nullptr;
  if (!iRoot) {
    ZEL_DIAG_NULL(iRoot);
    return E_INVALIDARG;
  }
  _tape = SFEvaluator::Compile(iRoot, iModelContext);
  if (!_tape) {
    ZEL_DIAG_FAILED(E_FAIL);
    return E_FAIL;
  }
  _intervals = SFDagIntervalEvaluator::ForTape(*_tape);
  _tapeRoot = iRoot.get();
  return S_OK;
}

HRESULT SFDagEvaluator::PrepareDAGForRendering(const SFModelContext& iModelContext, ScalarGrid&,
                                               const std::shared_ptr<SFDagNode>& iRoot, const ZelTolerance&) {
  return Compile(iRoot, &iModelContext);
}

namespace {
std::function<void(const SFSWContext&)>& RenderListener() {
  thread_local std::function<void(const SFSWContext&)> listener;
  return listener;
}
}  // namespace

void SFDagEvaluator::ListenToRendersForTest(std::function<void(const SFSWContext&)> iListener) {
  RenderListener() = std::move(iListener);
}

HRESULT SFDagEvaluator::Render(ScalarGrid& ioGrid, const std::shared_ptr<SFDagNode>& iRoot, const ZelTolerance&,
                               ZelQxSFDiscretizationAccuracyLevel, SFEvaluationContext*) {
  if (RenderListener()) RenderListener()(GetContext());
  if (!iRoot || iRoot.get() != _tapeRoot || !_tape) {
    if (HRESULT hr = Compile(iRoot, nullptr); ZelFailed(hr)) return hr;
  }
  // The mesher reads values on the edges that cross 0, within a step of it.
  const TapeField field(*_tape, _intervals.get(), _exactEverywhere ? 0.0 : kExactSteps * ioGrid.GetStep());
  const HRESULT hr = ScalarGridRender::Render(ioGrid, field);
  if (ZelFailed(hr)) ZEL_DIAG_FAILED(hr);
  return hr;
}

}  // namespace SF
