#pragma once
// Renders an expression graph on a grid: the graph is compiled into the engine's tape
// once (PrepareDAGForRendering), then Render fills the grid with the tape's block
// evaluation on all cores of the grid's pool. A semi-sparse grid is only evaluated
// where the graph's interval enclosure (SFDagIntervalEvaluator) over a cube of points
// and their neighbours does not lie on one side of 0; it meshes at 0 to the dense
// grid's very surface.
#include <functional>
#include <memory>
#include "SFContextedObject.h"
#include "SFDagNode.h"
#include "SFEngineTypes.h"
#include "ScalarGrid.h"
#include "ZelDiagnostics.h"
#include "ZelTolerance.h"

namespace SF {

class SFEvaluator;
class SFEvaluationContext;
class SFDagIntervalEvaluator;
class SFModelContext;

class SFDagEvaluator : public SFContextedObject {
 public:
  explicit SFDagEvaluator(const SFSWContext& iContext);
  ~SFDagEvaluator() override;

  // Makes the graph ready in the model context and compiles it. Negative (with the
  // engine's diagnostic line) when the graph has no value everywhere.
  HRESULT PrepareDAGForRendering(const SFModelContext& iModelContext, ScalarGrid& iGrid,
                                 const std::shared_ptr<SFDagNode>& iRoot, const ZelTolerance& iTolerance);
  // Fills the values of a sized grid with the graph (compiled here when it was not
  // prepared). Negative on failure: a null graph, a grid without storage, a graph that
  // does not compile. The tolerance, the accuracy level and the evaluation context
  // are not needed by the tape.
  // The grid's values are exact within kExactSteps steps of 0, where a mesh at 0 reads
  // them; farther they may be bounds of the right sign (see SFEvaluator::NewRenderContext),
  // unless SetExactEverywhere was called.
  HRESULT Render(ScalarGrid& ioGrid, const std::shared_ptr<SFDagNode>& iRoot, const ZelTolerance& iTolerance,
                 ZelQxSFDiscretizationAccuracyLevel iLevel, SFEvaluationContext* iEvaluationContext);
  // Exact values at every grid point (a grid meshed at another iso value, or read).
  void SetExactEverywhere(bool iExact) { _exactEverywhere = iExact; }
  static constexpr double kExactSteps = 2.0;

  // Test hook: iListener (empty: none) hears the context of every Render of this thread.
  static void ListenToRendersForTest(std::function<void(const SFSWContext&)> iListener);

 private:
  HRESULT Compile(const std::shared_ptr<SFDagNode>& iRoot, const SFModelContext* iModelContext);

  std::shared_ptr<const SFEvaluator> _tape;
  std::shared_ptr<const SFDagIntervalEvaluator> _intervals;
  const SFDagNode* _tapeRoot = nullptr;
  bool _exactEverywhere = false;
};

}  // namespace SF
