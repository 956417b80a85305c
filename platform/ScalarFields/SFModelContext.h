#pragma once
// Context of a rendering or an evaluation: the software context, the model box and
// step, and the resolver that makes the resource nodes of a graph ready.
#include <memory>
#include "SFEngineTypes.h"
#include "SFSWContext.h"
#include "ZelMathBox.h"
#include "ZelTolerance.h"

namespace SF {

class SFResourceResolver;

class SFModelContext {
 public:
  SFModelContext() = default;
  explicit SFModelContext(const SFSWContext& iContext) : _context(iContext) {}
  // A step of -1.0 means "no grid".
  SFModelContext(const ZelMathBox& iBox, double iStep, const SFSWContext& iContext)
      : _context(iContext), _box(iBox), _step(iStep) {}
  // A rendering context: the box and step of the grid, the length tolerance and the
  // accuracy level asked (the newest software context until SetSFSWContext).
  SFModelContext(const ZelMathBox& iBox, double iStep, const ZelTolerance& iTolerance,
                 ZelQxSFDiscretizationAccuracyLevel iLevel)
      : _box(iBox), _step(iStep), _tolerance(iTolerance), _level(iLevel) {}

  void SetResolver(std::shared_ptr<SFResourceResolver> iResolver) { _resolver = std::move(iResolver); }
  const std::shared_ptr<SFResourceResolver>& GetResolver() const { return _resolver; }
  void SetSFSWContext(const SFSWContext& iContext) { _context = iContext; }
  const SFSWContext& GetSFSWContext() const { return _context; }
  const ZelMathBox& GetBox() const { return _box; }
  double GetStep() const { return _step; }
  const ZelTolerance& GetTolerance() const { return _tolerance; }
  ZelQxSFDiscretizationAccuracyLevel GetAccuracyLevel() const { return _level; }

 private:
  SFSWContext _context;
  ZelMathBox _box;
  double _step = -1.0;
  ZelTolerance _tolerance;
  ZelQxSFDiscretizationAccuracyLevel _level = ZelQxSFDiscretizationAccuracyLevel2;
  std::shared_ptr<SFResourceResolver> _resolver;
};

}  // namespace SF
