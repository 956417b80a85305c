#include "ZelImplicitCompositionExpressionBuilder.h"

using Handle = SF::SFExpressionNodeHandle;

ZelImplicitCompositionExpressionBuilder::ZelImplicitCompositionExpressionBuilder(ZelImplicitExpressionBuilder& iBuilder)
    : SF::SFContextedObject(iBuilder.GetContext()), _builder(iBuilder) {}

ZelImplicitCompositionExpressionBuilder::ZelImplicitCompositionExpressionBuilder(
    const ZelImplicitCompositionExpressionBuilder& iOther) = default;

ZelImplicitCompositionExpressionBuilder::~ZelImplicitCompositionExpressionBuilder() = default;

Handle ZelImplicitCompositionExpressionBuilder::CreateBounded(const Handle& iField, const double& iLow,
                                                              const double& iHigh) {
  const Handle low = _builder.CreateScalar(iLow);
  const Handle high = _builder.CreateScalar(iHigh);
  const Handle belowHigh = _builder.CreateMin(high, iField);
  return _builder.CreateMax(low, belowHigh);
}

namespace {
// The parts of the R-function union and intersection of two fields: a + b and
// sqrt(a^2 + b^2), the root's nodes made first.
struct RFunctionParts {
  Handle sum, root;
};
RFunctionParts MakeRFunctionParts(ZelImplicitExpressionBuilder& ioBuilder, const Handle& iA, const Handle& iB) {
  const Handle a2 = ioBuilder.CreateSQUARE(iA);
  const Handle b2 = ioBuilder.CreateSQUARE(iB);
  const Handle root = ioBuilder.CreateSQRT(ioBuilder.CreatePlus(a2, b2));
  return {ioBuilder.CreatePlus(iA, iB), root};
}
}  // namespace

Handle ZelImplicitCompositionExpressionBuilder::CreateSpecialUnion(const Handle& iA, const Handle& iB) {
  const RFunctionParts parts = MakeRFunctionParts(_builder, iA, iB);
  return _builder.CreateMinus(parts.sum, parts.root);
}

Handle ZelImplicitCompositionExpressionBuilder::CreateSpecialIntersection(const Handle& iA, const Handle& iB) {
  const RFunctionParts parts = MakeRFunctionParts(_builder, iA, iB);
  return _builder.CreatePlus(parts.sum, parts.root);
}

Handle ZelImplicitCompositionExpressionBuilder::CreateCavityWithOneSubdomain(const Handle& iOuter, const Handle& iA,
                                                                             const Handle& iB) {
  const Handle joined = CreateSpecialUnion(iA, iB);
  return _builder.CreateMax(iOuter, joined);
}

Handle ZelImplicitCompositionExpressionBuilder::CreateCavityWithTwoSubdomain(const Handle& iOuter, const Handle& iA1,
                                                                             const Handle& iB1, const Handle& iA2,
                                                                             const Handle& iB2, double) {
  const Handle joined1 = CreateSpecialUnion(iA1, iB1);
  const Handle joined2 = CreateSpecialUnion(iA2, iB2);
  const Handle cavity1 = _builder.CreateMax(iOuter, joined1);
  const Handle cavity2 = _builder.CreateMax(iOuter, joined2);
  return _builder.CreateMax(cavity1, cavity2);
}
