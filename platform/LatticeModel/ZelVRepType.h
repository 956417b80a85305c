#pragma once
// Representation options of lattice bodies.
namespace ZelVRepType {
// How the bars of a lattice are joined at its nodes.
enum SmoothingMode : int { NONE = 0, METABALL = 1, SOFT_UNION = 2, GAUSSIAN = 3, GAUSSIAN_ISO_VOLUME = 4 };
}  // namespace ZelVRepType
