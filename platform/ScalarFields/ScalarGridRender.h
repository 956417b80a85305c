#pragma once
// Rendering of a field on a grid, on all cores of a pool.
#include <cstdint>
#include "ScalarGrid.h"
#include "ScalarGridField.h"
#include "ThreadPoolBase.h"
#include "ZelDiagnostics.h"

namespace SF {

struct ScalarGridRenderStats {
  uint64_t evaluatedPoints = 0;  // field evaluations on grid points
  uint64_t blockCount = 0;       // 8^3 blocks of a semi-sparse grid
  uint64_t prunedBlockCount = 0; // blocks proven one-signed without evaluating their points
};

class ScalarGridRender {
 public:
  // Fills every value of a sized grid (ScalarGridFloatVec or ScalarGridSSVG).
  // Dense: every point is evaluated. Semi-sparse: a cube of points is evaluated only
  // when the field's Lipschitz bound (or else its enclosure over the cube's box) allows
  // the iso value within one step of it; the other points hold +-kFarValue (relative
  // to iIsoValue), so that the iso-surface at iIsoValue is exactly the one of the dense
  // grid. A block whose face toward a block rendered before it holds values on both sides
  // of iIsoValue is not tested (no proof of it can hold). Rendering a semi-sparse grid
  // again reuses its leaves. iPool null: the grid's pool (semi-sparse), else the calling
  // thread's arena; all the work runs there.
  static HRESULT Render(ScalarGrid& ioGrid, const ScalarGridField& iField, float iIsoValue = 0.0f,
                        const qeo::geometry::ThreadPoolBase* iPool = nullptr, ScalarGridRenderStats* oStats = nullptr);
};

}  // namespace SF
