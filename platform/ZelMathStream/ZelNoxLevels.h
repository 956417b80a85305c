#pragma once
// Every named level of the platform, in one place.
//
// Nox levels are the software levels of configurations (short). The build's best
// level is the Kiln level; creators request 8711 and every named Nox version level is
// at or below it, so the defaults give the newest behaviour everywhere.
//
// Version definitions are the running platform's releases; the current one stands
// above every threshold the library compares with (1720, 1722, 1726).
//
// Semantic levels of the scalar-field engine say which gated node codes may be built.

// Nox levels.
inline constexpr short ZelNoxKilnLevelDefault = 9000;
inline constexpr short ZelNoxCreatorRequestedLevel = 8711;
inline constexpr short ZelNoxVersionLevel_ImplicitSurfacesParameterLimits = 8300;
inline constexpr short ZelNoxVersionLevel_BuildExplicitPolyBody_EnforceRecommendedMinSFGridSize = 8400;
// Conversions on semi-sparse grids instead of bounding-volume trees.
inline constexpr short ZelNoxVersionLevel_VRepReplacementBySSVG = 8500;
// Stitching blend of at least 1.01 sqrt(3) voxels.
inline constexpr short ZelNoxVersionLevel_BuildExpliticFromImplicitModel_UseNewBlendThickness = 8600;
// Shell-surface voxels from the limits (thickness and curvature of the field).
inline constexpr short ZelNoxVersionLevel_BuildExplicitShellSurface_WithComputedMaxCurvature = 8620;
// Shell surfaces keep the asked count of components (-1 no longer means one).
inline constexpr short ZelNoxVersionLevel_BuildExplicitShellSurface_UseNbConnectedCompoent = 8640;
// Zero kept components keep those in clash with the cavity.
inline constexpr short ZelNoxVersionLevel_BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity = 8650;
// Signed-distance composition of semi-sparse grids, 2025-06-25.
inline constexpr short ZelNoxVersionLevel_FIX_SSVG_SDF_COMP_2025_06_25 = 8700;

// Two-dimensional skeletons: merged boundary points, checkerboard elevation meshes, the
// larger box extent as slab height and the watershed tolerances.
inline constexpr short ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation = 8540;
// Boundary points carried into the aligned frame of a tilted face.
inline constexpr short ZelNoxVersionLevel_Extract2DSkeleton_TransformedBoundaryPoints = 8560;
// Corners of every run kept, faces without corners measured, true points carried into
// the aligned frame, border edges found by their two ends.
inline constexpr short ZelNoxVersionLevel_Extract2DSkeleton_BoundaryCornersAndBorderEnds = 8580;

// Version definitions (signed 32-bit levels).
inline constexpr int ZelNoxVersionLevel2022Fall = 1720;
inline constexpr int ZelNoxVersionLevel2023Fall = 1722;
inline constexpr int ZelNoxVersionLevel2025Fall = 1726;
inline constexpr int ZelNoxVersionCurrentLevelDefault = 1800;

// Semantic levels of the scalar-field engine and the gated node codes each allows.
//   0: none of the gated codes
//   1: 33 (named parameter), 39 (offset)
//   2: level 1 and 43 to 48 (varying parameter, XYZ pattern, offsets with domains,
//      follow surface, two nodes)
inline constexpr int ZelSFSemanticLevelBase = 0;
inline constexpr int ZelSFSemanticLevelParameters = 1;
inline constexpr int ZelSFSemanticLevelLatest = 2;
constexpr bool ZelSFSemanticLevelAllows(int iSemanticLevel, int iNodeCode) {
  switch (iNodeCode) {
    case 33: case 39: return iSemanticLevel >= 1;
    case 43: case 44: case 45: case 46: case 47: case 48: return iSemanticLevel >= 2;
    default: return true;
  }
}
