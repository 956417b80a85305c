#include "ZelTPMSExpressionBuilder.h"
#include <array>
#include <optional>
#include "ZelMathDebug.h"

namespace {

using Handle = SF::SFExpressionNodeHandle;

int ReadForcedType() { return ZelMathDebug::GetEnvInt("FORCE_TPMS_TYPE"); }

// Read once at load; 0 leaves every type as asked.
int gForcedTPMSType = ReadForcedType();

ZelTPMSType EffectiveType(ZelTPMSType iType) {
  return gForcedTPMSType != 0 ? static_cast<ZelTPMSType>(gForcedTPMSType) : iType;
}

// The coordinates of one call, each made at first use and then shared.
class Coordinates {
 public:
  explicit Coordinates(ZelImplicitExpressionBuilder& iBuilder) : _b(iBuilder) {}
  Handle Get(int iAxis) {
    if (!_axes[iAxis]) _axes[iAxis] = iAxis == 0 ? _b.CreateX() : iAxis == 1 ? _b.CreateY() : _b.CreateZ();
    return *_axes[iAxis];
  }

 private:
  ZelImplicitExpressionBuilder& _b;
  std::array<std::optional<Handle>, 3> _axes;
};

// The scaled coordinates f X, f Y, f Z of one frequency node (f the left operand), and
// their sines and cosines, each made at first use and then shared.
class Frequency {
 public:
  Frequency(ZelImplicitExpressionBuilder& iBuilder, Coordinates& iCoordinates, const Handle& iFrequency)
      : _b(iBuilder), _coordinates(iCoordinates), _f(iFrequency) {}
  Handle Sin(int iAxis) { return Made(_sin[iAxis], [&] { return _b.CreateSIN(Scaled(iAxis)); }); }
  Handle Cos(int iAxis) { return Made(_cos[iAxis], [&] { return _b.CreateCOS(Scaled(iAxis)); }); }

 private:
  template <class F>
  static Handle Made(std::optional<Handle>& ioSlot, F&& iMake) {
    if (!ioSlot) ioSlot = iMake();
    return *ioSlot;
  }
  Handle Scaled(int iAxis) {
    return Made(_scaled[iAxis], [&] { return _b.CreateMult(_f, _coordinates.Get(iAxis)); });
  }

  ZelImplicitExpressionBuilder& _b;
  Coordinates& _coordinates;
  Handle _f;
  std::array<std::optional<Handle>, 3> _scaled, _sin, _cos;
};

constexpr int X = 0, Y = 1, Z = 2;

}  // namespace

void ZelTPMSExpressionBuilder::ReloadSwitchesForTest() { gForcedTPMSType = ReadForcedType(); }

ZelTPMSExpressionBuilder::ZelTPMSExpressionBuilder(ZelImplicitExpressionBuilder& iBuilder)
    : SF::SFContextedObject(iBuilder.GetContext()),
      _builder(iBuilder),
      _periodicityParamName("periodicityParam"),
      _periodicityx2ParamName("periodicityx2Param") {}

ZelTPMSExpressionBuilder::ZelTPMSExpressionBuilder(const ZelTPMSExpressionBuilder& iOther) = default;

ZelTPMSExpressionBuilder::~ZelTPMSExpressionBuilder() = default;

// ---- dispatch

namespace {
// The surface of a type, with its periodicity as a handle or as a value; a null handle
// for a type that is not supported, after a line at the caller's line iLine.
template <class Periodicity>
Handle SurfaceOfType(ZelTPMSExpressionBuilder& ioBuilder, ZelTPMSType iType, const Periodicity& iPeriodicity,
                     int iLine) {
  switch (iType) {
    case ZelTPMSTypeGyroidDefault:
    case ZelTPMSTypeGyroid: return ioBuilder.Gyroid(iPeriodicity);
    case ZelTPMSTypeNeovius: return ioBuilder.Neovius(iPeriodicity);
    case ZelTPMSTypeLidinoid: return ioBuilder.Lidinoid(iPeriodicity);
    case ZelTPMSTypeIWP: return ioBuilder.IWP(iPeriodicity);
    case ZelTPMSTypeFisherKochS: return ioBuilder.FisherKochS(iPeriodicity);
    case ZelTPMSTypeDiamond: return ioBuilder.Diamond(iPeriodicity);
    case ZelTPMSTypeSchwarzP: return ioBuilder.SchwarzP(iPeriodicity);
    case ZelTPMSTypeEmpty: return ioBuilder.Empty();
    default: ZelDiag::Error("BuildNodeHandle", ZEL_FILE_STEM, iLine, "Unsupported ZelTPMSType."); return Handle();
  }
}
}  // namespace

Handle ZelTPMSExpressionBuilder::BuildNodeHandle(ZelTPMSType iType, const Handle& iPeriodicity) {
  return SurfaceOfType(*this, EffectiveType(iType), iPeriodicity, __LINE__);
}

Handle ZelTPMSExpressionBuilder::BuildNodeHandle(ZelTPMSType iType, double iPeriodicity) {
  return SurfaceOfType(*this, EffectiveType(iType), iPeriodicity, __LINE__);
}

HRESULT ZelTPMSExpressionBuilder::Build(ZelTPMSType iType, const Handle& iPeriodicity, std::string& oExpression) {
  _builder.SetRoot(BuildNodeHandle(iType, iPeriodicity));
  return _builder.Build(oExpression);
}

// ---- parameters

Handle ZelTPMSExpressionBuilder::PeriodicityParameter(double iPeriodicity) {
  return _builder.CreateParameter(_periodicityParamName, iPeriodicity);
}

Handle ZelTPMSExpressionBuilder::DoubledPeriodicityParameter(double iPeriodicity) {
  return _builder.CreateParameter(_periodicityx2ParamName, iPeriodicity + iPeriodicity);
}

// ---- the surfaces (every operand pair: left first)

Handle ZelTPMSExpressionBuilder::Gyroid(const Handle& iPeriodicity) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iPeriodicity);
  // sin x cos y + (sin y cos z + sin z cos x)
  const Handle xy = b.CreateMult(p.Sin(X), p.Cos(Y));
  const Handle yz = b.CreateMult(p.Sin(Y), p.Cos(Z));
  const Handle zx = b.CreateMult(p.Sin(Z), p.Cos(X));
  return b.CreatePlus(xy, b.CreatePlus(yz, zx));
}

Handle ZelTPMSExpressionBuilder::Neovius(const Handle& iPeriodicity) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iPeriodicity);
  const Handle three = b.CreateScalar(3.0);
  const Handle four = b.CreateScalar(4.0);
  // 3 (cos x + (cos y + cos z)) + 4 (cos x (cos y cos z))
  const Handle sum = b.CreatePlus(p.Cos(X), b.CreatePlus(p.Cos(Y), p.Cos(Z)));
  const Handle product = b.CreateMult(p.Cos(X), b.CreateMult(p.Cos(Y), p.Cos(Z)));
  return b.CreatePlus(b.CreateMult(three, sum), b.CreateMult(four, product));
}

Handle ZelTPMSExpressionBuilder::LidinoidWith(const Handle& iP, const Handle& iQ) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iP);
  Frequency q(b, xyz, iQ);
  const Handle half = b.CreateScalar(0.5);
  const Handle shift = b.CreateScalar(0.15);
  // sin x2 (cos y sin z) + (sin y2 (cos z sin x) + sin z2 (cos x sin y))
  const Handle a1 = b.CreateMult(q.Sin(X), b.CreateMult(p.Cos(Y), p.Sin(Z)));
  const Handle a2 = b.CreateMult(q.Sin(Y), b.CreateMult(p.Cos(Z), p.Sin(X)));
  const Handle a3 = b.CreateMult(q.Sin(Z), b.CreateMult(p.Cos(X), p.Sin(Y)));
  const Handle a = b.CreatePlus(a1, b.CreatePlus(a2, a3));
  // cos x2 cos y2 + (cos y2 cos z2 + cos z2 cos x2)
  const Handle c1 = b.CreateMult(q.Cos(X), q.Cos(Y));
  const Handle c2 = b.CreateMult(q.Cos(Y), q.Cos(Z));
  const Handle c3 = b.CreateMult(q.Cos(Z), q.Cos(X));
  const Handle c = b.CreatePlus(c1, b.CreatePlus(c2, c3));
  // (a 0.5 - c 0.5) + 0.15
  return b.CreatePlus(b.CreateMinus(b.CreateMult(a, half), b.CreateMult(c, half)), shift);
}

Handle ZelTPMSExpressionBuilder::IWPWith(const Handle& iP, const Handle& iQ, const Handle& iTwo) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iP);
  Frequency q(b, xyz, iQ);
  // (cos x cos y + (cos y cos z + cos z cos x)) 2 - (cos x2 + (cos y2 + cos z2))
  const Handle xy = b.CreateMult(p.Cos(X), p.Cos(Y));
  const Handle yz = b.CreateMult(p.Cos(Y), p.Cos(Z));
  const Handle zx = b.CreateMult(p.Cos(Z), p.Cos(X));
  const Handle pairs = b.CreatePlus(xy, b.CreatePlus(yz, zx));
  const Handle doubled = b.CreatePlus(q.Cos(X), b.CreatePlus(q.Cos(Y), q.Cos(Z)));
  return b.CreateMinus(b.CreateMult(pairs, iTwo), doubled);
}

Handle ZelTPMSExpressionBuilder::FisherKochSWith(const Handle& iP, const Handle& iQ) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iP);
  Frequency q(b, xyz, iQ);
  // cos x2 (sin y cos z) + (cos y2 (sin z cos x) + cos z2 (sin x cos y))
  const Handle t1 = b.CreateMult(q.Cos(X), b.CreateMult(p.Sin(Y), p.Cos(Z)));
  const Handle t2 = b.CreateMult(q.Cos(Y), b.CreateMult(p.Sin(Z), p.Cos(X)));
  const Handle t3 = b.CreateMult(q.Cos(Z), b.CreateMult(p.Sin(X), p.Cos(Y)));
  return b.CreatePlus(t1, b.CreatePlus(t2, t3));
}

Handle ZelTPMSExpressionBuilder::Lidinoid(const Handle& iPeriodicity) {
  const Handle two = _builder.CreateScalar(2.0);
  return LidinoidWith(iPeriodicity, _builder.CreateMult(two, iPeriodicity));
}

Handle ZelTPMSExpressionBuilder::IWP(const Handle& iPeriodicity) {
  // One constant 2: the factor of q = 2 p and of the first sum.
  const Handle two = _builder.CreateScalar(2.0);
  return IWPWith(iPeriodicity, _builder.CreateMult(two, iPeriodicity), two);
}

Handle ZelTPMSExpressionBuilder::FisherKochS(const Handle& iPeriodicity) {
  const Handle two = _builder.CreateScalar(2.0);
  return FisherKochSWith(iPeriodicity, _builder.CreateMult(two, iPeriodicity));
}

Handle ZelTPMSExpressionBuilder::Diamond(const Handle& iPeriodicity) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iPeriodicity);
  // (cos x (cos y cos z) + sin x (sin y cos z)) + (sin x (cos y sin z) + cos x (sin y sin z))
  const Handle t1 = b.CreateMult(p.Cos(X), b.CreateMult(p.Cos(Y), p.Cos(Z)));
  const Handle t2 = b.CreateMult(p.Sin(X), b.CreateMult(p.Sin(Y), p.Cos(Z)));
  const Handle t3 = b.CreateMult(p.Sin(X), b.CreateMult(p.Cos(Y), p.Sin(Z)));
  const Handle t4 = b.CreateMult(p.Cos(X), b.CreateMult(p.Sin(Y), p.Sin(Z)));
  return b.CreatePlus(b.CreatePlus(t1, t2), b.CreatePlus(t3, t4));
}

Handle ZelTPMSExpressionBuilder::SchwarzP(const Handle& iPeriodicity) {
  ZelImplicitExpressionBuilder& b = _builder;
  Coordinates xyz(b);
  Frequency p(b, xyz, iPeriodicity);
  // cos x + (cos y + cos z)
  const Handle cx = p.Cos(X);
  return b.CreatePlus(cx, b.CreatePlus(p.Cos(Y), p.Cos(Z)));
}

Handle ZelTPMSExpressionBuilder::Empty() { return _builder.CreateScalar(0.001); }

// ---- value forms

Handle ZelTPMSExpressionBuilder::Gyroid(double iPeriodicity) { return Gyroid(PeriodicityParameter(iPeriodicity)); }
Handle ZelTPMSExpressionBuilder::Neovius(double iPeriodicity) { return Neovius(PeriodicityParameter(iPeriodicity)); }
Handle ZelTPMSExpressionBuilder::Diamond(double iPeriodicity) { return Diamond(PeriodicityParameter(iPeriodicity)); }
Handle ZelTPMSExpressionBuilder::SchwarzP(double iPeriodicity) {
  return SchwarzP(PeriodicityParameter(iPeriodicity));
}

Handle ZelTPMSExpressionBuilder::Lidinoid(double iPeriodicity) {
  const Handle p = PeriodicityParameter(iPeriodicity);
  const Handle q = DoubledPeriodicityParameter(iPeriodicity);
  return LidinoidWith(p, q);
}

Handle ZelTPMSExpressionBuilder::IWP(double iPeriodicity) {
  const Handle p = PeriodicityParameter(iPeriodicity);
  const Handle q = DoubledPeriodicityParameter(iPeriodicity);
  return IWPWith(p, q, _builder.CreateScalar(2.0));
}

Handle ZelTPMSExpressionBuilder::FisherKochS(double iPeriodicity) {
  const Handle p = PeriodicityParameter(iPeriodicity);
  const Handle q = DoubledPeriodicityParameter(iPeriodicity);
  return FisherKochSWith(p, q);
}
