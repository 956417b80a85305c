#pragma once
// Dynamic boolean: one body is inserted into the lump of another, giving one body whose
// volumes share the faces along which they touch.
//
// Operand roles by type:
//  - type 1 (host, inserted): iBodyA is the host, iBodyB is inserted;
//  - type 3 (inserted, host): iBodyA is inserted, iBodyB is the host.
// The inserted body keeps all its volumes whole. Every host volume loses the part that
// overlaps the inserted body; each connected piece left becomes a volume of the result.
// Result volumes: the host pieces (in host volume order), then the inserted volumes.
// Where a host piece and an inserted volume touch, the coincident triangles form faces
// shared by both volumes (the very same ZelFace in both shells); shared triangles are
// oriented outward of the first volume that holds them. Every volume of the result is
// closed.
//
// Inputs are borrowed and stay unchanged in the factory; both must hold closed volumes
// (host volumes may share faces). The result is a new body of the factory, owned by the
// caller.
//
// Journal (the one of the top data, when set): a creation report for every result face
// (from the input faces it comes from) and every result volume (from its input volume);
// a deletion report for the input faces and volumes that have no image.
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;

class ZelIPQxDynBoolean {
 public:
  virtual ~ZelIPQxDynBoolean() = default;
  // 0 on success with a result; E_INVALIDARG when a body holds no closed volume; E_FAIL
  // when the corefinement fails. A non-zero code leaves no result and writes a diagnostic.
  virtual int Run() = 0;
  // The result body, null before a successful run.
  virtual ZelBody* GetResult() = 0;
  // Deletes the operator (not the result).
  virtual void Release() = 0;
};

// Null when the factory or a body is null, or the type is neither 1 nor 3.
ZelIPQxDynBoolean* ZelPQxCreateDynBoolean(ZelGeoFactory* iFactory, const ZelTopData& iTopData, int iType,
                                          ZelBody* iBodyA, ZelBody* iBodyB);
