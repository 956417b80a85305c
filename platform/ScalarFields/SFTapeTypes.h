#pragma once
// Plain data of a compiled tape, read by the interpreters of SFTapeExec.inc. The
// interpreters are compiled once per instruction set; they see only these structures
// and raw pointers, so that no inline library code is compiled for a wider set.
#include <cstddef>
#include <cstdint>

namespace SF::tape {

// Points per block; every array holds a multiple of kLanes values.
inline constexpr int kBlock = 256;
inline constexpr int kLanes = 16;

enum Op : uint8_t {
  OpConst, OpAdd, OpSub, OpMul, OpDiv, OpMin, OpMax, OpPow, OpWithout, OpBlend,
  OpAddK, OpMulK, OpRSubK, OpNeg, OpSq, OpSqrt, OpAbs, OpExp, OpLn, OpSin, OpCos, OpTan,
  OpAsin, OpAcos, OpAtan,
  OpAffine, OpCylinder, OpPattern,  // 3 coordinates in, 3 out
  OpVaryingParameter, OpOffset, OpSource,
  OpSinCos,  // out[0] = sin a, out[1] = cos a
  OpUnbounded  // no value known; only in tapes compiled for enclosures
};

struct Instr {
  uint8_t op;
  // Bit c set: the output's derivative along coordinate c is 0 wherever the operands'
  // values are numbers (no coordinate it depends on reaches it); gradients then skip it.
  uint8_t zeroDual;
  int32_t out[3];
  int32_t in[5];
  double k;
  int32_t aux;  // index into the payload array of the op
};

struct AffineData {
  double m[12];  // rows of the map applied to the point (r00 r01 r02 t0 ...)
};

struct CylinderData {
  double origin[3];
  double e1[3], e2[3], axis[3];  // orthonormal frame, axis last
  double inversePeriodicity;
};

struct PatternData {
  double reference[3];
  double stride[3];  // 0: no repetition along that axis
};

struct VaryingData {
  double origin[3];
  double direction[3];
  int32_t mode;   // 1 step, 2 linear, 3 cubic
  int32_t count;  // >= 1
  const double* t;  // sorted
  const double* v;
  const double* slope;  // cubic tangents
};

struct TapeView;

enum OffsetKind : int32_t {
  OffsetOneSided = 0,   // D - k
  OffsetVarying = 1,    // D - in[3]
  OffsetWall = 2,       // |D| - in[3] / 2
  OffsetAsymmetric = 3  // max(-D - in[3], D - in[4])
};

// Distances of offsets, in offsets served (OffsetData and the offset's operands): exact
// values seek the nearest foot from every point where the gradient is usable (the
// first-order estimate can exceed the distance severalfold where it flattens), a render
// of a bounded offset only where that estimate is within kDistanceRenderReach; a foot
// found beyond kDistanceFarEdge gives the edge, or the first-order estimate where
// larger; no searched value exceeds kDistanceCap.
inline constexpr double kDistanceRenderReach = 2.0;
inline constexpr double kDistanceFarEdge = 3.0;
inline constexpr double kDistanceCap = 6.0;

struct OffsetData {
  int32_t kind;
  const TapeView* field;  // evaluated in the offset's own coordinates
  double outer;           // the constant offsets around this one, which widen its band
  // 1 when the offset's value reaches the result only through min, max and negation:
  // a render may then stop at a bound of the right sign where the value is beyond its
  // band (Workspace::bound).
  int32_t bounded;
};

// The field of a resource, through the generic code (virtual calls).
struct SourceData {
  const void* source;
  void (*evaluate)(const void* iSource, int iCount, const double* iX, const double* iY, const double* iZ,
                   double* oValues);
  void (*gradient)(const void* iSource, double iX, double iY, double iZ, double* oValue, double* oGradient);
};

struct TapeView {
  const Instr* code;
  int32_t codeSize;
  int32_t slotCount;  // slots 0, 1, 2 are the coordinates
  int32_t result;
  const AffineData* affine;
  const CylinderData* cylinder;
  const PatternData* pattern;
  const VaryingData* varying;
  const OffsetData* offset;
  const SourceData* source;
};

// Scratch of one tape at one precision: values and, in dual mode, 3 derivatives per
// slot; sub[i] is the scratch of offset i's field tape.
template <class T>
struct Workspace {
  T* value;        // slotCount * kBlock
  T* dual;         // slotCount * 3 * kBlock, or null
  T* temp;         // kTempArrays * kBlock
  double* xyzd;    // 4 * kBlock doubles for sources
  Workspace* sub;  // one per offset payload
  // In a render, the band around 0 beyond which the bounded offsets' values may be
  // bounds of the right sign; 0 (and always in offsets' own fields): exact values.
  T bound;
};

inline constexpr int kTempArrays = 48;

}  // namespace SF::tape

namespace SF::tape {

// Interpreters of one instruction set.
struct ExecTable {
  const char* name;
  void (*valueF)(const TapeView*, Workspace<float>*, int);
  void (*valueD)(const TapeView*, Workspace<double>*, int);
  void (*dualF)(const TapeView*, Workspace<float>*, int);
  void (*dualD)(const TapeView*, Workspace<double>*, int);
  // Array helpers compiled for the same set (n any count).
  void (*fillF)(float* oArray, float iValue, int n);
  void (*fillD)(double* oArray, double iValue, int n);
  void (*copyF)(float* oArray, const float* iArray, int n);
  void (*copyD)(double* oArray, const double* iArray, int n);
  // Copies to memory not read again soon (non-temporal stores); then fence.
  void (*streamF)(float* oArray, const float* iArray, int n);
  void (*streamD)(double* oArray, const double* iArray, int n);
  void (*fence)();
};

// The interpreters of each set, null when the build has none: sse2 on x86-64, avx2 and
// avx512 there too when the compiler is GCC (their files then compile to nothing).
#if defined(__x86_64__)
#define ZEL_SF_EXEC_SSE2 1
const ExecTable* GetExecTableGeneric();
#else
inline const ExecTable* GetExecTableGeneric() { return nullptr; }
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZEL_SF_EXEC_AVX 1
const ExecTable* GetExecTableAVX2();
const ExecTable* GetExecTableAVX512();
#else
inline const ExecTable* GetExecTableAVX2() { return nullptr; }
inline const ExecTable* GetExecTableAVX512() { return nullptr; }
#endif

}  // namespace SF::tape
