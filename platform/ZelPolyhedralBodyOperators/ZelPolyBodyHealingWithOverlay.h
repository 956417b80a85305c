#pragma once
// Healing of a polyhedral body into a closed one. The triangles of all its faces are
// taken as a soup. When the soup, with points of equal coordinates merged, repeated
// and degenerate triangles dropped, orientation made consistent, holes filled (fans
// around their centres) and surfaces that touch at a point given a copy of the point
// each, is a closed oriented 2-manifold, that is the result. Otherwise the soup is rebuilt as the outer
// hull of a thin layer around it (unsigned distance on a voxel grid, iso-surface at a
// small offset): holes are filled, duplicated sheets and non-manifold bars are merged
// into one closed surface. The result is a new polyhedral body with one face.
#include "NoxSharedPtr.h"
#include "ZelDiagnostics.h"
#include "ZelPolyBody.h"

class ZelSoftwareConfiguration;
class ZelTolerance;

struct ZelPolyBodyHealingWithOverlayOptions {
  ZelSoftwareConfiguration* softwareConfiguration = nullptr;  // borrowed
  const ZelTolerance* tolerance = nullptr;                    // borrowed; null: 0.001
  int contactMode = 0;                                        // 0 (only mode)
  bool buildExternalHullVolumes = true;
  bool allowOpenExternalHull = false;   // false: the result is always closed
  bool fillHoles = true;
  bool inflateRemainingNonManifoldBars = true;
  // Voxel size of the rebuild; 0: chosen from the soup (its mean bar length / 2,
  // at least the tolerance, at most 1/64 of the largest box side).
  double voxelSize = 0.0;
};

class ZelPolyBodyHealingWithOverlay {
 public:
  // The options are copied (null: defaults).
  explicit ZelPolyBodyHealingWithOverlay(const ZelPolyBodyHealingWithOverlayOptions* iOptions = nullptr);
  void SetOptions(const ZelPolyBodyHealingWithOverlayOptions& iOptions) { _options = iOptions; }
  const ZelPolyBodyHealingWithOverlayOptions& GetOptions() const { return _options; }

  // Heals iBody (left unchanged). iTransformation: reserved (0, no transformation).
  // 0 on success; E_INVALIDARG (diagnostic line) for no body, a body without triangles
  // or a triangle referring to a missing point; E_FAIL when no closed surface came out
  // (a soup too thin for the voxel grid, for instance). A new run replaces the result.
  HRESULT Run(ZelPolyBody* iBody, const void* iTransformation);
  // The healed body (the operator keeps a reference; take one to keep it longer),
  // null before a successful run.
  ZelPolyBody* GetResult() const { return _result.get(); }

 private:
  ZelPolyBodyHealingWithOverlayOptions _options;
  nox::SharedPtr<ZelPolyBody> _result;
};
