#pragma once
// Codes, levels and small value types of the scalar-field engine.
#include <cstdint>
#include <cstring>
#include <string>

namespace SF {

// Node kinds. Codes are stable: they are stored in records and tested by callers.
enum SFNodeType : int32_t {
  NONE = 0,
  XCOORD = 2,
  YCOORD = 3,
  ZCOORD = 4,
  SCALAR = 5,
  REF = 6,  // reserved: a reference by expression id; this engine never makes one
  PLUS = 8,
  SQUARE = 9,
  MINUS = 10,
  MULT = 11,
  MINIMUM = 12,  // union
  MAXIMUM = 13,  // intersection
  NOT = 14,      // complement, -a
  COS = 15,
  SIN = 16,
  SQRT = 17,
  DIV = 18,
  ABS = 19,
  EXP = 20,
  LN = 21,
  POW = 22,
  WITHOUT = 24,  // max(a, -b)
  ACOS = 25,
  ASIN = 26,
  TAN = 27,
  ATAN = 28,
  UNRESOLVEDREF = 30,
  RESOLVEDREF = 31,
  VAR = 33,
  AFFINETRANSFORM = 34,
  BLEND = 35,
  DISCRETETRANSFORM = 36,
  CYLINDRICALTRANSFORM = 37,
  GCGUIDEDTRANSFORM = 38,
  OFFSET = 39,
  EXISTS = 40,        // reserved
  EXPRESSIONID = 41,  // reserved
  VARYINGOFFSET = 42,
  VARYINGPARAMETER = 43,
  XYZPATTERN = 44,
  OFFSETWITHDOMAINS = 45,
  FOLLOWSURFACE = 46,
  TWONODES = 47,
  ASYMMETRICOFFSETWITHDOMAINS = 48
};

// Semantic levels: which gated node codes may be built (see ZelNoxLevels.h).
enum SFSemanticLevel : int32_t {
  SFSemanticLevelBase = 0,
  SFSemanticLevelParameters = 1,
  SFSemanticLevelLatest = 2
};

enum SFSemanticSupportStatus : int32_t {
  SFSemanticUnsupported = 0,
  SFSemanticDeprecated = 1,
  SFSemanticSupported = 2
};

// Geometry limits mode held by a context; the limit and voxel rules read it.
enum SFGeometryLimitsMode : int32_t {
  SFGeometryLimitsModeUndefined = 0,
  SFGeometryLimitsModeDefault = 1,
  SFGeometryLimitsModeExtended = 2
};

// How the graph's geometry is made: 2 normally; 1 around the checks of singular regions
// and for the render of a volume with face groups (stitching or open faces), 3 for the
// render of a volume without. A context carries the option to the evaluators, which
// render every option alike: the callers give the values no effect on the field.
enum SFGeometryOptions : int32_t {
  SFGeometryOptionsUndefined = 0,
  SFGeometryOptionsChecks = 1,
  SFGeometryOptionsDefault = 2,
  SFGeometryOptionsWithoutFaceGroups = 3
};
// The option of a converter's render: whether the volume has face-group structures.
inline SFGeometryOptions SFGeometryOptionsOfRender(bool iHasFaceGroups) {
  return iHasFaceGroups ? SFGeometryOptionsChecks : SFGeometryOptionsWithoutFaceGroups;
}

// Interpolation between the samples of a varying parameter.
enum InterpolationMode : int32_t {
  InterpolationNotSet = 0,
  InterpolationLinear = 1,      // piecewise linear
  InterpolationPolynomial = 2,  // cubic Hermite with centred tangents
  InterpolationCubic = InterpolationPolynomial,
  InterpolationStep = 3         // the value of the last sample at or before t
};

// Passed to resolvers unchanged.
enum ResolutionMode : int32_t {
  ResolutionModeNone = 0,
  ResolutionModeFull = 1,
  ResolutionModeDeferred = 2
};

enum ZelQxSFDiscretizationAccuracyLevel : int32_t {
  ZelQxSFDiscretizationAccuracyLevel0 = 0,
  ZelQxSFDiscretizationAccuracyLevel1 = 1,
  ZelQxSFDiscretizationAccuracyLevel2 = 2,
  ZelQxSFDiscretizationAccuracyLevel3 = 3,
  ZelQxSFDiscretizationAccuracyLevelDefault = 2
};

// A 16-byte type id, compared as two 8-byte halves.
struct SFGUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  bool operator==(const SFGUID& iOther) const {
    uint64_t a[2], b[2];
    std::memcpy(a, this, 16);
    std::memcpy(b, &iOther, 16);
    return a[0] == b[0] && a[1] == b[1];
  }
  bool operator!=(const SFGUID& iOther) const { return !(*this == iOther); }
  bool IsNull() const { return *this == SFGUID(); }
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
  std::string ToString() const;
};
static_assert(sizeof(SFGUID) == 16, "SFGUID is 16 bytes");

using GUID = SFGUID;

}  // namespace SF
