#include "SFDagIntervalEvaluator.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include "SFEvaluator.h"
#include "SFFieldSource.h"
#include "SFTapeCompiler.h"
#include "ZelDiagnostics.h"

namespace SF {

using namespace tape;

// ---------------------------------------------------------------- interval arithmetic
//
// Each operation encloses the exact result of its operands' enclosures, then widens it
// by the rounding of the tape's float operation (relative to the result for correctly
// rounded operations, a few units in the last place for the vector functions). Since
// every operand enclosure holds the value the tape computed, so does the result.

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kU = 0x1p-24;           // unit roundoff of single precision
constexpr double kTiny = 1e-37;          // results rounded near zero or flushed to it
constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRoundBasic = 2 * kU;   // + - * / sqrt, and double rounding of the bounds
constexpr double kRoundU10 = 3 * kU;     // SLEEF 1.0 ulp functions
constexpr double kRoundU35 = 8 * kU;     // SLEEF 3.5 ulp functions
constexpr double kTrigRange = 1e4;       // beyond it, sine and cosine are only bounded by 1

struct Iv {
  double lo = -kInf, hi = kInf;
  bool nan = true;
};

// The arithmetic below runs a few hundred times per box: keep it inline.
#define ZEL_IV_INLINE [[gnu::always_inline]] inline

ZEL_IV_INLINE Iv Unbounded() { return {}; }
ZEL_IV_INLINE Iv Point(double v) { return {v, v, false}; }
ZEL_IV_INLINE Iv Span(double a, double b) { return {a, b, false}; }
// A constant as the tape holds it in either precision.
Iv Constant(double k) {
  if (!std::isfinite(k)) return Unbounded();
  const double f = static_cast<float>(k);
  return {std::min(k, f), std::max(k, f), false};
}

ZEL_IV_INLINE double Mag(const Iv& a) { return std::max(std::fabs(a.lo), std::fabs(a.hi)); }
ZEL_IV_INLINE double Mig(const Iv& a) { return a.lo > 0.0 ? a.lo : a.hi < 0.0 ? -a.hi : 0.0; }
ZEL_IV_INLINE bool HasZero(const Iv& a) { return a.lo <= 0.0 && a.hi >= 0.0; }
ZEL_IV_INLINE bool HasInf(const Iv& a) { return a.lo == -kInf || a.hi == kInf; }
ZEL_IV_INLINE Iv Hull(const Iv& a, const Iv& b) { return {std::min(a.lo, b.lo), std::max(a.hi, b.hi), a.nan || b.nan}; }

// Bounds beyond the float range are infinite in the single-precision tape.
ZEL_IV_INLINE Iv Clamp(Iv a) {
  if (a.nan || std::isnan(a.lo) || std::isnan(a.hi)) return Unbounded();
  if (a.hi > kFloatMax) a.hi = kInf;
  if (a.lo < -kFloatMax) a.lo = -kInf;
  return a;
}

// Rounding relative to the result: it never changes the sign of the result.
ZEL_IV_INLINE Iv RoundRel(Iv a, double iRel) {
  if (a.nan || std::isnan(a.lo) || std::isnan(a.hi)) return Unbounded();
  const double lo = a.lo - (iRel * std::fabs(a.lo) + kTiny), hi = a.hi + (iRel * std::fabs(a.hi) + kTiny);
  a.lo = a.lo >= 0.0 ? std::max(0.0, lo) : lo;
  a.hi = a.hi <= 0.0 ? std::min(0.0, hi) : hi;
  return Clamp(a);
}

ZEL_IV_INLINE Iv RoundAbs(Iv a, double iError) {
  if (a.nan || !(iError >= 0.0)) return Unbounded();
  a.lo -= iError + kTiny;
  a.hi += iError + kTiny;
  return Clamp(a);
}

ZEL_IV_INLINE Iv Neg(const Iv& a) { return {-a.hi, -a.lo, a.nan}; }

ZEL_IV_INLINE Iv Add(const Iv& a, const Iv& b) {
  if (a.nan || b.nan || (a.hi == kInf && b.lo == -kInf) || (a.lo == -kInf && b.hi == kInf)) return Unbounded();
  return RoundRel({a.lo + b.lo, a.hi + b.hi, false}, kRoundBasic);
}

ZEL_IV_INLINE Iv Sub(const Iv& a, const Iv& b) { return Add(a, Neg(b)); }

ZEL_IV_INLINE Iv Mul(const Iv& a, const Iv& b) {
  if (a.nan || b.nan || (HasInf(a) && HasZero(b)) || (HasInf(b) && HasZero(a))) return Unbounded();
  const double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
  return RoundRel({*std::min_element(p, p + 4), *std::max_element(p, p + 4), false}, kRoundBasic);
}

Iv Div(const Iv& a, const Iv& b) {
  if (a.nan || b.nan || HasZero(b) || (HasInf(a) && HasInf(b))) return Unbounded();
  const double p[4] = {a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi};
  return RoundRel({*std::min_element(p, p + 4), *std::max_element(p, p + 4), false}, kRoundBasic);
}

ZEL_IV_INLINE Iv Sq(const Iv& a) {
  if (a.nan) return Unbounded();
  const double m = Mag(a), n = HasZero(a) ? 0.0 : Mig(a);
  return RoundRel({n * n, m * m, false}, kRoundBasic);
}

ZEL_IV_INLINE Iv Abs(const Iv& a) {
  if (a.nan) return Unbounded();
  return {HasZero(a) ? 0.0 : Mig(a), Mag(a), false};
}

ZEL_IV_INLINE Iv Min(const Iv& a, const Iv& b) {
  if (a.nan || b.nan) return Unbounded();
  return {std::min(a.lo, b.lo), std::min(a.hi, b.hi), false};
}

ZEL_IV_INLINE Iv Max(const Iv& a, const Iv& b) {
  if (a.nan || b.nan) return Unbounded();
  return {std::max(a.lo, b.lo), std::max(a.hi, b.hi), false};
}

Iv Sqrt(const Iv& a) {
  if (a.nan || a.lo < 0.0) return Unbounded();
  return RoundRel({std::sqrt(a.lo), std::sqrt(a.hi), false}, kRoundBasic);
}

Iv Exp(const Iv& a) {
  if (a.nan) return Unbounded();
  return RoundRel({std::exp(a.lo), std::exp(a.hi), false}, kRoundU10);
}

Iv Ln(const Iv& a) {
  if (a.nan || a.lo < 0.0) return Unbounded();
  return RoundRel({std::log(a.lo), std::log(a.hi), false}, kRoundU35);
}

// Some t + 2 k pi lies in [a, b] (with a margin, so that doubt counts as yes).
bool ContainsAngle(double a, double b, double t) {
  const double margin = 1e-9 * (1.0 + std::fabs(a) + std::fabs(b));
  const double k = std::ceil((a - margin - t) / (2.0 * kPi));
  return t + 2.0 * kPi * k <= b + margin;
}

// Sine and cosine of an interval: a centred form for narrow intervals, the extrema
// otherwise; the vector functions' error is absolute since the results are at most 1.
void SinCos(const Iv& a, Iv& oSin, Iv& oCos) {
  if (a.nan || HasInf(a)) {
    oSin = oCos = Unbounded();
    return;
  }
  if (Mag(a) > kTrigRange || a.hi - a.lo >= 2.0 * kPi) {
    oSin = oCos = RoundAbs(Span(-1.0, 1.0), kRoundU35);
    return;
  }
  const double m = 0.5 * (a.lo + a.hi);
  const double r = std::max(a.hi - m, m - a.lo);
  if (r <= 0.5) {
    // sin(m + t) = sin m cos t + cos m sin t, cos t in [1 - r^2 / 2, 1], |sin t| <= r.
    double sm, cm;
    ::sincos(m, &sm, &cm);
    const double c = 1.0 - 0.5 * r * r;
    oSin = Span(std::min(sm, sm * c) - std::fabs(cm) * r, std::max(sm, sm * c) + std::fabs(cm) * r);
    oCos = Span(std::min(cm, cm * c) - std::fabs(sm) * r, std::max(cm, cm * c) + std::fabs(sm) * r);
  } else {
    double s0, s1, c0, c1;
    ::sincos(a.lo, &s0, &c0);
    ::sincos(a.hi, &s1, &c1);
    oSin = Span(ContainsAngle(a.lo, a.hi, -0.5 * kPi) ? -1.0 : std::min(s0, s1),
                ContainsAngle(a.lo, a.hi, 0.5 * kPi) ? 1.0 : std::max(s0, s1));
    oCos = Span(ContainsAngle(a.lo, a.hi, kPi) ? -1.0 : std::min(c0, c1),
                ContainsAngle(a.lo, a.hi, 0.0) ? 1.0 : std::max(c0, c1));
  }
  for (Iv* v : {&oSin, &oCos}) {
    v->lo = std::max(v->lo, -1.0);
    v->hi = std::min(v->hi, 1.0);
    *v = RoundAbs(*v, kRoundU35 + 1e-15);
  }
}

Iv Tan(const Iv& a) {
  if (a.nan || HasInf(a) || Mag(a) > kTrigRange) return Unbounded();
  const double k = std::round(0.5 * (a.lo + a.hi) / kPi);
  const double margin = 1e-6;
  if (!(a.lo > k * kPi - 0.5 * kPi + margin && a.hi < k * kPi + 0.5 * kPi - margin)) return Unbounded();
  return RoundRel({std::tan(a.lo), std::tan(a.hi), false}, kRoundU35);
}

Iv Asin(const Iv& a) {
  if (a.nan || a.lo < -1.0 || a.hi > 1.0) return Unbounded();
  return RoundRel({std::asin(a.lo), std::asin(a.hi), false}, kRoundU35);
}

Iv Acos(const Iv& a) {
  if (a.nan || a.lo < -1.0 || a.hi > 1.0) return Unbounded();
  return RoundRel({std::acos(a.hi), std::acos(a.lo), false}, kRoundU35);
}

Iv Atan(const Iv& a) {
  if (a.nan) return Unbounded();
  return RoundRel({std::atan(a.lo), std::atan(a.hi), false}, kRoundU35);
}

// atan2(y, x): the whole circle when the box meets the cut (x <= 0, y = 0), else the
// corners' angles (a box away from the origin subtends its corners' angles).
Iv Atan2(const Iv& y, const Iv& x) {
  if (x.nan || y.nan || HasInf(x) || HasInf(y)) return Unbounded();
  if (HasZero(y) && x.lo <= 0.0) return RoundAbs(Span(-kPi, kPi), kRoundU35);
  const double t[4] = {std::atan2(y.lo, x.lo), std::atan2(y.lo, x.hi), std::atan2(y.hi, x.lo), std::atan2(y.hi, x.hi)};
  return RoundRel({*std::min_element(t, t + 4), *std::max_element(t, t + 4), false}, kRoundU35);
}

Iv Pow(const Iv& a, const Iv& b) {
  if (a.nan || b.nan) return Unbounded();
  constexpr double kRound = 4 * kU;
  if (b.lo == b.hi && std::floor(b.lo) == b.lo && std::fabs(b.lo) <= 0x1p24) {
    const double n = b.lo;
    if (n == 0.0) return Point(1.0);
    const bool even = std::fmod(n, 2.0) == 0.0;
    if (n < 0.0 && HasZero(a)) return Unbounded();
    double lo, hi;
    if (even) {
      const double p = std::pow(HasZero(a) ? 0.0 : Mig(a), n), q = std::pow(Mag(a), n);
      lo = std::min(p, q);
      hi = std::max(p, q);
    } else {
      const double p = std::pow(a.lo, n), q = std::pow(a.hi, n);
      lo = std::min(p, q);
      hi = std::max(p, q);
    }
    return RoundRel({lo, hi, false}, kRound);
  }
  if (HasInf(a) || HasInf(b)) return Unbounded();
  if (a.lo > 0.0) {
    // b ln a is bilinear in (b, ln a): its extremes are at the corners.
    const double la = std::log(a.lo), lb = std::log(a.hi);
    const double p[4] = {b.lo * la, b.lo * lb, b.hi * la, b.hi * lb};
    return RoundRel({std::exp(*std::min_element(p, p + 4)), std::exp(*std::max_element(p, p + 4)), false}, kRound);
  }
  if (a.lo == 0.0 && b.lo > 0.0) {
    const double hi = a.hi > 0.0 ? std::max(std::pow(a.hi, b.lo), std::pow(a.hi, b.hi)) : 0.0;
    return RoundRel({0.0, hi, false}, kRound);
  }
  return Unbounded();
}

Iv Without(const Iv& a, const Iv& b) { return Max(a, Neg(b)); }

// The blend's h = max(k - |a - b|, 0) / k, as the tape computes it.
Iv BlendH(const Iv& a, const Iv& b, const Iv& k) { return Div(Max(Sub(k, Abs(Sub(a, b))), Point(0.0)), k); }

Iv Blend(const Iv& a, const Iv& b, double k) {
  if (!(k > 0.0)) return Min(a, b);
  const Iv K = Constant(k);
  const Iv h = BlendH(a, b, K);
  return Sub(Min(a, b), Mul(Mul(Mul(h, h), K), Point(0.25)));
}

// ---------------------------------------------------------------- values with gradients

struct Dv {
  Iv v;
  Iv g[3];
};

Dv UnboundedDv() { return {}; }

template <class F>
Dv Grad(const Iv& iValue, F&& f) {
  Dv r;
  r.v = iValue;
  for (int c = 0; c < 3; ++c) r.g[c] = f(c);
  return r;
}

Dv Add(const Dv& a, const Dv& b) { return Grad(Add(a.v, b.v), [&](int c) { return Add(a.g[c], b.g[c]); }); }
Dv Sub(const Dv& a, const Dv& b) { return Grad(Sub(a.v, b.v), [&](int c) { return Sub(a.g[c], b.g[c]); }); }
Dv Neg(const Dv& a) { return Grad(Neg(a.v), [&](int c) { return Neg(a.g[c]); }); }
Dv Mul(const Dv& a, const Dv& b) {
  return Grad(Mul(a.v, b.v), [&](int c) { return Add(Mul(a.g[c], b.v), Mul(a.v, b.g[c])); });
}
Dv Div(const Dv& a, const Dv& b) {
  const Iv o = Div(a.v, b.v);
  return Grad(o, [&](int c) { return Div(Sub(a.g[c], Mul(o, b.g[c])), b.v); });
}

// The gradient the tape takes for a choice between two operands: iFirst when it is
// certain, iSecond likewise, else either.
Iv Choose(bool iFirst, bool iSecond, const Iv& a, const Iv& b) { return iFirst ? a : iSecond ? b : Hull(a, b); }

Dv Min(const Dv& a, const Dv& b) {
  if (a.v.nan || b.v.nan) return UnboundedDv();
  const bool first = a.v.hi < b.v.lo, second = a.v.lo >= b.v.hi;  // a < b ? da : db
  return Grad(Min(a.v, b.v), [&](int c) { return Choose(first, second, a.g[c], b.g[c]); });
}
Dv Max(const Dv& a, const Dv& b) {
  if (a.v.nan || b.v.nan) return UnboundedDv();
  const bool first = a.v.lo > b.v.hi, second = a.v.hi <= b.v.lo;  // a > b ? da : db
  return Grad(Max(a.v, b.v), [&](int c) { return Choose(first, second, a.g[c], b.g[c]); });
}
Dv Without(const Dv& a, const Dv& b) { return Max(a, Neg(b)); }

Dv Blend(const Dv& a, const Dv& b, double k) {
  if (!(k > 0.0)) return Min(a, b);
  if (a.v.nan || b.v.nan) return UnboundedDv();
  const Iv K = Constant(k), h = BlendH(a.v, b.v, K), d = Sub(a.v, b.v);
  const Iv sign = d.nan ? Unbounded() : d.lo > 0.0 ? Point(1.0) : d.hi < 0.0 ? Point(-1.0) : Span(-1.0, 1.0);
  const bool first = a.v.hi < b.v.lo, second = a.v.lo >= b.v.hi;
  const Iv w = Mul(Mul(Point(0.5), h), sign);
  return Grad(Blend(a.v, b.v, k),
              [&](int c) { return Add(Choose(first, second, a.g[c], b.g[c]), Mul(w, Sub(a.g[c], b.g[c]))); });
}

Dv Sq(const Dv& a) {
  const Iv twice = Mul(Point(2.0), a.v);
  return Grad(Sq(a.v), [&](int c) { return Mul(twice, a.g[c]); });
}
Dv Sqrt(const Dv& a) {
  const Iv o = Sqrt(a.v), twice = Mul(Point(2.0), o);
  return Grad(o, [&](int c) { return Div(a.g[c], twice); });
}
Dv Abs(const Dv& a) {
  if (a.v.nan) return UnboundedDv();
  const bool first = a.v.hi < 0.0, second = a.v.lo >= 0.0;  // a < 0 ? -da : da
  return Grad(Abs(a.v), [&](int c) { return Choose(first, second, Neg(a.g[c]), a.g[c]); });
}
Dv Exp(const Dv& a) {
  const Iv o = Exp(a.v);
  return Grad(o, [&](int c) { return Mul(o, a.g[c]); });
}
Dv Ln(const Dv& a) { return Grad(Ln(a.v), [&](int c) { return Div(a.g[c], a.v); }); }
void SinCos(const Dv& a, Dv& oSin, Dv& oCos) {
  Iv s, c;
  SinCos(a.v, s, c);
  const Iv ns = Neg(s);
  oSin = Grad(s, [&](int e) { return Mul(c, a.g[e]); });
  oCos = Grad(c, [&](int e) { return Mul(ns, a.g[e]); });
}
Dv Tan(const Dv& a) {
  const Iv o = Tan(a.v), slope = Add(Point(1.0), Sq(o));
  return Grad(o, [&](int c) { return Mul(slope, a.g[c]); });
}
Dv Asin(const Dv& a) {
  const Iv root = Sqrt(Sub(Point(1.0), Sq(a.v)));
  return Grad(Asin(a.v), [&](int c) { return Div(a.g[c], root); });
}
Dv Acos(const Dv& a) {
  const Iv root = Sqrt(Sub(Point(1.0), Sq(a.v)));
  return Grad(Acos(a.v), [&](int c) { return Div(Neg(a.g[c]), root); });
}
Dv Atan(const Dv& a) {
  const Iv d = Add(Point(1.0), Sq(a.v));
  return Grad(Atan(a.v), [&](int c) { return Div(a.g[c], d); });
}
// b a^(b-1) da, plus o ln(a) db where a > 0; only bounded for a constant exponent.
Dv Pow(const Dv& a, const Dv& b) {
  const Iv o = Pow(a.v, b.v);
  const bool constantExponent =
      std::all_of(b.g, b.g + 3, [](const Iv& g) { return !g.nan && g.lo == 0.0 && g.hi == 0.0; });
  if (!constantExponent || HasInf(o) || o.nan || HasInf(a.v)) return Grad(o, [](int) { return Unbounded(); });
  const Iv slope = Mul(b.v, Pow(a.v, Sub(b.v, Point(1.0))));
  return Grad(o, [&](int c) { return Mul(slope, a.g[c]); });
}

Iv ValueOf(const Iv& v) { return v; }
Iv ValueOf(const Dv& v) { return v.v; }

template <class V>
V FromValue(const Iv& v);
template <>
Iv FromValue<Iv>(const Iv& v) { return v; }
template <>
Dv FromValue<Dv>(const Iv& v) { return Grad(v, [](int) { return Point(0.0); }); }

template <class V>
V UnboundedOf();
template <>
Iv UnboundedOf<Iv>() { return Unbounded(); }
template <>
Dv UnboundedOf<Dv>() { return UnboundedDv(); }

template <class V>
V BoundedValue(const Iv& v);
template <>
Iv BoundedValue<Iv>(const Iv& v) { return v; }
template <>
Dv BoundedValue<Dv>(const Iv& v) { return Grad(v, [](int) { return Unbounded(); }); }

// ---------------------------------------------------------------- program

struct AffineCoefficients {
  Iv m[12];  // rows of the map applied to the point, as either precision holds them
};

struct CylinderCoefficients {
  Iv origin[3], e1[3], e2[3], axis[3], inversePeriodicity;
};

struct PatternCoefficients {
  Iv reference[3], stride[3];
  bool repeats[3];
};

// Bounds of a varying parameter over all of space: the control values, widened for the
// overshoot of cubic Hermite segments (h10 in [0, 4/27], h11 in [-4/27, 0], h00 + h01 = 1).
Iv VaryingBound(const VaryingData& d) {
  double lo = kInf, hi = -kInf, largest = 0.0;
  for (int32_t i = 0; i < d.count; ++i) {
    lo = std::min(lo, d.v[i]);
    hi = std::max(hi, d.v[i]);
    largest = std::max(largest, std::fabs(d.v[i]));
  }
  double overshoot = 0.0;
  if (d.mode == InterpolationPolynomial)
    for (int32_t i = 0; i + 1 < d.count; ++i) {
      const double h = d.t[i + 1] - d.t[i];
      overshoot = std::max(overshoot, 4.0 / 27.0 * (std::fabs(d.slope[i] * h) + std::fabs(d.slope[i + 1] * h)));
    }
  const double e = 4 * kU * (largest + overshoot) + 1e-12 * (largest + overshoot);
  return RoundAbs(Span(lo - overshoot, hi + overshoot), e);
}

}  // namespace

// A compiled tape with its constants as intervals; one per tape of the tree.
struct SFIntervalProgram {
  const SFCompiledTape& tape;
  std::vector<AffineCoefficients> affine;
  std::vector<CylinderCoefficients> cylinder;
  std::vector<PatternCoefficients> pattern;
  std::vector<Iv> varying;
  std::vector<std::unique_ptr<SFIntervalProgram>> fields;  // one per offset, in its own coordinates

  explicit SFIntervalProgram(const SFCompiledTape& iTape) : tape(iTape) {
    for (const AffineData& a : tape.affine) {
      AffineCoefficients& d = affine.emplace_back();
      for (int r = 0; r < 12; ++r) d.m[r] = Constant(a.m[r]);
    }
    for (const CylinderData& c : tape.cylinder) {
      CylinderCoefficients& d = cylinder.emplace_back();
      for (int i = 0; i < 3; ++i) {
        d.origin[i] = Constant(c.origin[i]);
        d.e1[i] = Constant(c.e1[i]);
        d.e2[i] = Constant(c.e2[i]);
        d.axis[i] = Constant(c.axis[i]);
      }
      d.inversePeriodicity = Constant(c.inversePeriodicity);
    }
    for (const PatternData& p : tape.pattern) {
      PatternCoefficients& d = pattern.emplace_back();
      for (int i = 0; i < 3; ++i) {
        d.repeats[i] = p.stride[i] > 0.0;
        d.stride[i] = Constant(p.stride[i]);
        d.reference[i] = Constant(p.reference[i]);
      }
    }
    for (const VaryingData& v : tape.varying) varying.push_back(VaryingBound(v));
    for (const auto& f : tape.fields) fields.push_back(std::make_unique<SFIntervalProgram>(*f));
  }
};

struct SFIntervalWorkspace {
  std::vector<Iv> values;
  std::vector<Dv> duals;
  std::vector<std::unique_ptr<SFIntervalWorkspace>> fields;

  // The root tape runs on values; offset fields run with gradients, as in the tape.
  // A field's values alone (no gradients) serve the bounds that need only them.
  SFIntervalWorkspace(const SFIntervalProgram& iProgram, bool iDual) {
    if (iDual) duals.resize(static_cast<size_t>(iProgram.tape.slotCount));
    values.resize(static_cast<size_t>(iProgram.tape.slotCount));
    for (const auto& f : iProgram.fields) fields.push_back(std::make_unique<SFIntervalWorkspace>(*f, true));
  }
};

namespace {

// ---------------------------------------------------------------- execution

template <class V>
void Run(const SFIntervalProgram& iProgram, V* regs, SFIntervalWorkspace& ioWorkspace);

// The tape's distance D(f) over a box, from the enclosures of f, of its gradient and of
// the offsets it serves (scale). Where |grad f| is 0 or not finite the tape keeps f;
// in a render, where |e| = |f| / |grad f| is beyond the render's reach it is e, both
// clipped to max(cap scale, |f|); elsewhere the nearest foot gives D the sign of f and
// min(iLower, far edge) <= |D| <= cap scale, iLower being a lower bound of the distance
// to the zero set over the box.
Iv OffsetDistance(const Iv& f, const Iv* g, const Iv& scale, double iLower) {
  if (f.nan || scale.nan || std::any_of(g, g + 3, [](const Iv& c) { return c.nan; })) return Unbounded();
  double lo2 = 0.0, hi2 = 0.0;
  for (int c = 0; c < 3; ++c) {
    lo2 += HasZero(g[c]) ? 0.0 : Mig(g[c]) * Mig(g[c]);
    hi2 += Mag(g[c]) * Mag(g[c]);
  }
  const Iv renderReach = Mul(Point(kDistanceRenderReach), Abs(scale));
  const Iv edge = Mul(Point(kDistanceFarEdge), Abs(scale));
  const Iv cap = Mul(Point(kDistanceCap), Abs(scale));
  // The tape clips to its own max(cap, |f|), somewhere in [capLo, capHi]; 0 clips nothing.
  const double capHi = std::max(cap.hi, Mag(f)), capLo = std::max(cap.lo, HasZero(f) ? 0.0 : Mig(f));
  auto clip = [&](Iv e) {
    if (!(capLo > 0.0)) return capHi > 0.0 ? Hull(e, Span(-capHi, capHi)) : e;
    Iv r{std::max(e.lo, -capHi), std::min(e.hi, capHi), e.nan};
    if (e.lo > capLo) r.lo = capLo;
    if (e.hi < -capLo) r.hi = -capLo;
    if (r.lo > r.hi) r = Span(-capHi, capHi);
    return r;
  };
  // The tape's g = sqrt(gx^2 + gy^2 + gz^2) in float: squares may underflow or overflow.
  const double gLo = lo2 > 1e-30 ? std::sqrt(lo2) * (1.0 - 8 * kU) : 0.0;
  const double gHi = std::sqrt(hi2) * (1.0 + 8 * kU);
  const bool overflow = !(hi2 * (1.0 + 8 * kU) < kFloatMax);
  const bool unusable = !(gLo > 0.0) || overflow;
  const bool usable = gHi > 0.0 && lo2 < kFloatMax;
  Iv d{kInf, -kInf, false};  // empty
  if (unusable) d = Hull(d, clip(f));
  if (usable) {
    const double top = std::min(gHi, std::sqrt(kFloatMax));
    Iv e;
    if (gLo > 0.0) {
      e = Div(f, Span(gLo, top));
    } else {
      e = f.lo >= 0.0 ? Span(f.lo / top, kInf) : f.hi <= 0.0 ? Span(-kInf, f.hi / top) : Span(-kInf, kInf);
      e = RoundRel(e, kRoundBasic);
    }
    const double b = renderReach.lo;
    const bool far = Mag(e) > b;
    if (far) {
      // The estimate is kept only beyond the render's reach.
      Iv beyond = e;
      if (f.lo >= 0.0) beyond.lo = std::max(beyond.lo, b);
      else if (f.hi <= 0.0) beyond.hi = std::min(beyond.hi, -b);
      d = Hull(d, clip(beyond));
    }
    {
      // Every usable point may search.
      const double c = cap.hi > 0.0 ? cap.hi : kInf;
      const double l = std::min({iLower, edge.lo, c});
      const Iv sign = f.lo >= 0.0 ? Span(l, c) : f.hi <= 0.0 ? Span(-c, -l) : Span(-c, c);
      d = Hull(d, sign);
    }
  }
  return d.lo <= d.hi ? d : Unbounded();
}

// The offset's value from D and its operands, as the tape forms it for each kind.
Iv OffsetValue(int32_t iKind, const Iv& D, double k, const Iv& d1, const Iv& d2) {
  switch (iKind) {
    case OffsetOneSided: return Sub(D, Constant(k));
    case OffsetVarying: return Sub(D, d1);
    case OffsetWall: return Sub(Abs(D), Mul(Point(0.5), d1));
    default: return Max(Sub(Neg(D), d1), Sub(D, d2));
  }
}

// The offsets a distance serves: its own and those around it, as the tape forms them.
Iv OffsetScale(int32_t iKind, double k, const Iv& d1, const Iv& d2, double iOuter) {
  const Iv outer = Constant(iOuter);
  switch (iKind) {
    case OffsetOneSided: return Add(Constant(std::fabs(k)), outer);
    case OffsetVarying: return Add(Abs(d1), outer);
    case OffsetWall: return Add(Mul(Point(0.5), Abs(d1)), outer);
    default: return Add(Max(Abs(d1), Abs(d2)), outer);
  }
}

// Gradient of an offset: the unit normal (or 0) applied to the coordinates' gradients,
// then the kind's own terms.
Iv OffsetGradient(int32_t iKind, const Iv& iNormalPart, const Iv& e1, const Iv& e2) {
  switch (iKind) {
    case OffsetOneSided: return iNormalPart;
    case OffsetVarying: return Sub(iNormalPart, e1);
    case OffsetWall: return Sub(iNormalPart, Mul(Point(0.5), e1));
    default: return Hull(Sub(iNormalPart, e1), Sub(iNormalPart, e2));
  }
}

// A lower bound of the distance from the points of the box (the coordinates in f, the
// field's value and gradient over it in iValue, iGradient) to the zero set of the
// field, at most the band 2 scale: no zero lies within min(R, m / G) of a point of the
// box when |f| >= m on the box and G bounds |grad f| over the box grown by R. m is the
// larger of the enclosure's least |f| and the mean-value form |f(centre)| less the
// gradient's bound times the half diagonal; R tries the whole band, then m over the
// box's own gradient bound. Less a margin for the tolerance of the tape's nearest foot;
// 0 when nothing is known. The field runs again (f is overwritten).
double DistanceLowerBound(const SFIntervalProgram& iField, SFIntervalWorkspace& ioSub, Dv* f, const Iv& iValue,
                          const Iv* iGradient, const Iv& iScale) {
  if (iValue.nan || iScale.nan || HasZero(iValue) || HasInf(iScale)) return 0.0;
  const double band = 2.0 * Mag(iScale);
  if (!(band > 0.0) || !std::isfinite(band)) return 0.0;
  Iv box[3];
  for (int c = 0; c < 3; ++c) {
    box[c] = f[c].v;
    if (box[c].nan || HasInf(box[c])) return 0.0;
  }
  auto gradientBound = [](const Iv* g) {
    double g2 = 0.0;
    for (int c = 0; c < 3; ++c) {
      if (g[c].nan) return kInf;
      g2 += Mag(g[c]) * Mag(g[c]);
    }
    const double G = std::sqrt(g2) * (1.0 + 16 * kU);
    return std::isfinite(G) && G > 0.0 ? G : kInf;
  };
  // The box grown by r (r < 0: its centre), or its eighth q (0..7) when q >= 0.
  auto span = [&](int c, double r, int q) {
    const double mid = 0.5 * (box[c].lo + box[c].hi);
    const Iv grown = r < 0.0 ? Span(mid, mid) : Span(box[c].lo - r, box[c].hi + r);
    if (q >= 0 && r >= 0.0) return (q >> c) & 1 ? Span(mid, grown.hi) : Span(grown.lo, mid);
    return grown;
  };
  // The field with its gradient there.
  auto run = [&](double r, int q = -1) -> const Dv& {
    for (int c = 0; c < 3; ++c) {
      f[c].v = span(c, r, q);
      for (int e = 0; e < 3; ++e) f[c].g[e] = Point(c == e ? 1.0 : 0.0);
    }
    Run(iField, f, ioSub);
    return f[iField.tape.result];
  };
  // The field's value alone there.
  auto runValue = [&](double r, int q = -1) -> const Iv& {
    Iv* v = ioSub.values.data();
    for (int c = 0; c < 3; ++c) v[c] = span(c, r, q);
    Run(iField, v, ioSub);
    return v[iField.tape.result];
  };
  const double G0 = gradientBound(iGradient);
  if (!std::isfinite(G0)) return 0.0;
  // |f| at the centre over the box's own gradient bound is about the most the bounds
  // below reach: where it is within the offsets served no offset of the box is proven
  // one-sided by them, and the runs stop.
  const Iv centre = runValue(-1.0);
  const double fc = centre.nan ? 0.0 : Mig(centre);
  const double useful = 0.9 * iScale.lo;
  if (!(fc / G0 > useful)) return 0.0;
  double h2 = 0.0;
  for (int c = 0; c < 3; ++c) h2 += 0.25 * (box[c].hi - box[c].lo) * (box[c].hi - box[c].lo);
  double m = Mig(iValue);
  if ((centre.lo > 0.0) == (iValue.hi > 0.0)) m = std::max(m, fc - G0 * std::sqrt(h2) * (1.0 + 8 * kU));
  // The grown box reaches a little past the offsets served.
  const double R = std::min(band, 1.1 * Mag(iScale));
  const double G1 = gradientBound(run(R).g);
  double best = std::isfinite(G1) ? std::min(R, std::max(m, 0.0) * (1.0 - 16 * kU) / G1) : 0.0;
  // Halving the boxes tightens both bounds where that may prove the offset: the least
  // |f| over the box's eighths, then the largest gradient bound over the grown box's,
  // given up once it keeps the distance below the useful bound.
  if (std::isfinite(G1) && best < useful && 2.0 * fc / G1 > useful) {
    double least = kInf;
    bool signed_ = true;
    for (int q = 0; q < 8 && signed_; ++q) {
      const Iv& v = runValue(0.0, q);
      signed_ = !v.nan && !HasZero(v) && ((v.lo > 0.0) == (iValue.hi > 0.0));
      least = std::min(least, Mig(v));
    }
    if (signed_) m = std::max(m, least);
    if (m > 0.0) {
      const double limit = useful > 0.0 ? m * (1.0 - 16 * kU) / useful : kInf;
      double G = 0.0;
      for (int q = 0; q < 8 && G <= limit; ++q) G = std::max(G, gradientBound(run(R, q).g));
      if (G <= limit && std::isfinite(G)) best = std::max(best, std::min(R, m * (1.0 - 16 * kU) / G));
    }
  }
  return std::max(0.0, best * (1.0 - 1e-3) - 1e-3 * Mag(iScale));
}

template <class V>
void RunOffset(const SFIntervalProgram& P, const Instr& ins, V* regs, SFIntervalWorkspace& ws) {
  const SFIntervalProgram& field = *P.fields[static_cast<size_t>(ins.aux)];
  SFIntervalWorkspace& sub = *ws.fields[static_cast<size_t>(ins.aux)];
  Dv* f = sub.duals.data();
  for (int c = 0; c < 3; ++c) {
    f[c].v = ValueOf(regs[ins.in[c]]);
    for (int e = 0; e < 3; ++e) f[c].g[e] = Point(c == e ? 1.0 : 0.0);
  }
  Run(field, f, sub);
  const Dv r = f[field.tape.result];
  const OffsetData& offset = P.tape.offset[static_cast<size_t>(ins.aux)];
  const int32_t kind = offset.kind;
  const Iv d1 = ins.in[3] >= 0 ? ValueOf(regs[ins.in[3]]) : Point(0.0);
  const Iv d2 = ins.in[4] >= 0 ? ValueOf(regs[ins.in[4]]) : Point(0.0);
  const Iv scale = OffsetScale(kind, ins.k, d1, d2, offset.outer);
  const double lower = DistanceLowerBound(field, sub, f, r.v, r.g, scale);
  const Iv D = OffsetDistance(r.v, r.g, scale, lower);
  const Iv value = OffsetValue(kind, D, ins.k, d1, d2);
  if constexpr (std::is_same_v<V, Iv>) {
    regs[ins.out[0]] = value;
  } else {
    Dv out;
    out.v = value;
    for (int e = 0; e < 3; ++e) {
      double s = 0.0;
      bool nan = false;
      for (int c = 0; c < 3; ++c) {
        const Iv& g = regs[ins.in[c]].g[e];
        nan = nan || g.nan;
        s += Mag(g);
      }
      const Iv normalPart = nan ? Unbounded() : RoundRel(Span(-s, s), 8 * kU);
      const Iv e1 = ins.in[3] >= 0 ? regs[ins.in[3]].g[e] : Point(0.0);
      const Iv e2 = ins.in[4] >= 0 ? regs[ins.in[4]].g[e] : Point(0.0);
      out.g[e] = OffsetGradient(kind, normalPart, e1, e2);
    }
    regs[ins.out[0]] = out;
  }
}

// Affine map of the coordinates: the tape's rows applied in its precision.
Iv AffineRow(const Iv* m, const Iv& x, const Iv& y, const Iv& z, bool iTranslate) {
  const Iv s = Add(Add(Mul(m[0], x), Mul(m[1], y)), Mul(m[2], z));
  return iTranslate ? Add(s, m[3]) : s;
}

template <class V>
void RunTransform(const SFIntervalProgram& P, const Instr& ins, V* regs) {
  Iv in[3];
  for (int c = 0; c < 3; ++c) in[c] = ValueOf(regs[ins.in[c]]);
  Iv out[3];
  bool gradients = false;  // the transform's gradients are formed below
  if (ins.op == OpAffine) {
    const AffineCoefficients& a = P.affine[static_cast<size_t>(ins.aux)];
    for (int r = 0; r < 3; ++r) out[r] = AffineRow(a.m + 4 * r, in[0], in[1], in[2], true);
    gradients = true;
  } else if (ins.op == OpPattern) {
    const PatternCoefficients& p = P.pattern[static_cast<size_t>(ins.aux)];
    for (int c = 0; c < 3; ++c) {
      if (!p.repeats[c]) {
        out[c] = in[c];
        continue;
      }
      const Iv q = Sub(in[c], p.reference[c]);
      const Iv t = Div(q, p.stride[c]);
      Iv cell;
      if (!t.nan && !HasInf(t) && std::floor(t.lo) == std::floor(t.hi)) {
        cell = Sub(q, Mul(p.stride[c], Point(std::floor(t.lo))));
      } else if (!q.nan && !HasInf(q)) {
        // q - s floor(q / s) lies in [0, s] but for the rounding of q / s.
        const double e = 4 * kU * (Mag(q) + p.stride[c].hi);
        cell = RoundAbs(Span(0.0, p.stride[c].hi), e);
      }
      out[c] = Add(p.reference[c], cell);
    }
    gradients = true;
  } else {
    const CylinderCoefficients& cy = P.cylinder[static_cast<size_t>(ins.aux)];
    const Iv d[3] = {Sub(in[0], cy.origin[0]), Sub(in[1], cy.origin[1]), Sub(in[2], cy.origin[2])};
    const Iv q1 = Add(Add(Mul(cy.e1[0], d[0]), Mul(cy.e1[1], d[1])), Mul(cy.e1[2], d[2]));
    const Iv q2 = Add(Add(Mul(cy.e2[0], d[0]), Mul(cy.e2[1], d[1])), Mul(cy.e2[2], d[2]));
    out[2] = Add(Add(Mul(cy.axis[0], d[0]), Mul(cy.axis[1], d[1])), Mul(cy.axis[2], d[2]));
    out[0] = Sqrt(Add(Sq(q1), Sq(q2)));
    out[1] = Mul(Atan2(q2, q1), cy.inversePeriodicity);
  }
  if constexpr (std::is_same_v<V, Iv>) {
    for (int c = 0; c < 3; ++c) regs[ins.out[c]] = out[c];
  } else {
    for (int r = 0; r < 3; ++r) {
      Dv o;
      o.v = out[r];
      for (int e = 0; e < 3; ++e) {
        if (!gradients) {
          o.g[e] = Unbounded();
        } else if (ins.op == OpPattern) {
          o.g[e] = regs[ins.in[r]].g[e];
        } else {
          const Iv* m = P.affine[static_cast<size_t>(ins.aux)].m + 4 * r;
          o.g[e] = AffineRow(m, regs[ins.in[0]].g[e], regs[ins.in[1]].g[e], regs[ins.in[2]].g[e], false);
        }
      }
      regs[ins.out[r]] = o;
    }
  }
}

// A field source's own enclosure over the box of its coordinates, when it has one.
template <class V>
V RunSource(const SFIntervalProgram& P, const Instr& ins, const V* regs) {
  double lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    Iv v;
    if constexpr (std::is_same_v<V, Iv>) v = regs[ins.in[c]];
    else v = regs[ins.in[c]].v;
    if (v.nan || HasInf(v)) return UnboundedOf<V>();
    lo[c] = v.lo;
    hi[c] = v.hi;
  }
  double low = 0.0, high = 0.0;
  const SFFieldSource& source = *P.tape.sourceOwners[static_cast<size_t>(ins.aux)];
  if (!source.EncloseBox(lo, hi, low, high) || !(low <= high)) return UnboundedOf<V>();
  // The tape rounds the source's value to single precision.
  return BoundedValue<V>(RoundRel(Span(low, high), kRoundBasic));
}

template <class V>
void Run(const SFIntervalProgram& P, V* regs, SFIntervalWorkspace& ws) {
  for (const Instr& ins : P.tape.code) {
    const V* a = ins.in[0] >= 0 ? regs + ins.in[0] : nullptr;
    const V* b = ins.in[1] >= 0 ? regs + ins.in[1] : nullptr;
    V& o = regs[ins.out[0]];
    switch (ins.op) {
      case OpConst: o = FromValue<V>(Constant(ins.k)); break;
      case OpAdd: o = Add(*a, *b); break;
      case OpSub: o = Sub(*a, *b); break;
      case OpMul: o = Mul(*a, *b); break;
      case OpDiv: o = Div(*a, *b); break;
      case OpMin: o = Min(*a, *b); break;
      case OpMax: o = Max(*a, *b); break;
      case OpPow: o = Pow(*a, *b); break;
      case OpWithout: o = Without(*a, *b); break;
      case OpBlend: o = Blend(*a, *b, ins.k); break;
      case OpAddK: o = Add(*a, FromValue<V>(Constant(ins.k))); break;
      case OpMulK: o = Mul(*a, FromValue<V>(Constant(ins.k))); break;
      case OpRSubK: o = Sub(FromValue<V>(Constant(ins.k)), *a); break;
      case OpNeg: o = Neg(*a); break;
      case OpSq: o = Sq(*a); break;
      case OpSqrt: o = Sqrt(*a); break;
      case OpAbs: o = Abs(*a); break;
      case OpExp: o = Exp(*a); break;
      case OpLn: o = Ln(*a); break;
      case OpSin: { V c; SinCos(*a, o, c); break; }
      case OpCos: { V s; SinCos(*a, s, o); break; }
      case OpSinCos: { V s, c; SinCos(*a, s, c); o = s; regs[ins.out[1]] = c; break; }
      case OpTan: o = Tan(*a); break;
      case OpAsin: o = Asin(*a); break;
      case OpAcos: o = Acos(*a); break;
      case OpAtan: o = Atan(*a); break;
      case OpAffine: case OpCylinder: case OpPattern: RunTransform(P, ins, regs); break;
      case OpOffset: RunOffset(P, ins, regs, ws); break;
      case OpVaryingParameter: o = BoundedValue<V>(P.varying[static_cast<size_t>(ins.aux)]); break;
      case OpSource: o = RunSource(P, ins, regs); break;
      default: o = UnboundedOf<V>(); break;  // nodes without a value
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- evaluator

SFDagIntervalEvaluator::Scratch::Scratch(const SFIntervalProgram& iProgram)
    : _workspace(std::make_unique<SFIntervalWorkspace>(iProgram, false)) {}

SFDagIntervalEvaluator::Scratch::~Scratch() = default;

SFDagIntervalEvaluator::SFDagIntervalEvaluator(std::shared_ptr<const SFCompiledTape> iTape)
    : _tape(std::move(iTape)), _program(std::make_unique<SFIntervalProgram>(*_tape)) {}

SFDagIntervalEvaluator::~SFDagIntervalEvaluator() = default;

std::shared_ptr<const SFDagIntervalEvaluator> SFDagIntervalEvaluator::Compile(const std::shared_ptr<SFDagNode>& iRoot) {
  if (!iRoot) {
    ZEL_DIAG_NULL(iRoot.get());
    return nullptr;
  }
  std::string why;
  std::shared_ptr<const SFCompiledTape> tape = SFTapeCompiler::Compile(iRoot.get(), SFTapeCompiler::Mode::Bounds, why);
  if (!tape) {
    ZEL_DIAG_ERROR("cannot bound the graph: " + why);
    return nullptr;
  }
  return std::shared_ptr<const SFDagIntervalEvaluator>(new SFDagIntervalEvaluator(std::move(tape)));
}

std::shared_ptr<const SFDagIntervalEvaluator> SFDagIntervalEvaluator::ForTape(const SFEvaluator& iEvaluator) {
  return std::shared_ptr<const SFDagIntervalEvaluator>(new SFDagIntervalEvaluator(iEvaluator.GetTape()));
}

std::unique_ptr<SFDagIntervalEvaluator::Scratch> SFDagIntervalEvaluator::NewScratch() const {
  return std::unique_ptr<Scratch>(new Scratch(*_program));
}

SFInterval SFDagIntervalEvaluator::Evaluate(const ZelMathPoint& iLow, const ZelMathPoint& iHigh,
                                            Scratch& ioScratch) const {
  const double lo[3] = {iLow.x, iLow.y, iLow.z}, hi[3] = {iHigh.x, iHigh.y, iHigh.z};
  std::vector<Iv>& regs = ioScratch._workspace->values;
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(lo[c]) || !std::isfinite(hi[c]) || !(lo[c] <= hi[c])) return SFInterval();
    regs[static_cast<size_t>(c)] = Span(lo[c], hi[c]);
  }
  Run(*_program, regs.data(), *ioScratch._workspace);
  const Iv& r = regs[static_cast<size_t>(_tape->result)];
  if (r.nan) return SFInterval();
  return {r.lo, r.hi, false};
}

SFInterval SFDagIntervalEvaluator::Evaluate(const ZelMathPoint& iLow, const ZelMathPoint& iHigh) const {
  auto scratch = NewScratch();
  return Evaluate(iLow, iHigh, *scratch);
}

size_t SFDagIntervalEvaluator::GetInstructionCount() const { return _tape->InstructionCount(); }

}  // namespace SF
