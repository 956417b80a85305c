#pragma once
// Representation options of lattice bodies.
namespace ZelVRepType {
// How the bars of a lattice are joined at its nodes.
enum SmoothingMode : int { NONE = 0, METABALL = 1, SOFT_UNION = 2, GAUSSIAN = 3, GAUSSIAN_ISO_VOLUME = 4 };
// The mode's name in dumps; "<Unkown smoothing mode>" outside 0..4.
constexpr const char* SmoothingModeName(int iMode) {
  switch (iMode) {
    case NONE: return "NONE";
    case METABALL: return "METABALL";
    case SOFT_UNION: return "SOFT_UNION";
    case GAUSSIAN: return "GAUSSIAN";
    case GAUSSIAN_ISO_VOLUME: return "GAUSSIAN_ISO_VOLUME";
    default: return "<Unkown smoothing mode>";
  }
}
}  // namespace ZelVRepType
