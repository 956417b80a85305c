#pragma once
// The polyhedral adapter: the polyhedral body (ZelPolyBody) of a body of polyhedral
// topology.
#include "ZelDiagnostics.h"

class ZelBody;
class ZelPolyBody;
class ZelSoftwareConfiguration;

class ZelIPQxPolyBodyAdapter {
 public:
  virtual ~ZelIPQxPolyBodyAdapter() = default;
  // A new polyhedral body with one reference for the caller (oPolyBody is null first):
  // one face per face of the body, in the body's cell order, with the face's points
  // and triangles, and one polyline per edge of the body that bounds none of its faces.
  // For a body of one closed volume the faces are turned where needed so that they all
  // point out of that volume (a face shared with a neighbour volume is stored facing
  // out of the volume it was made for).
  // iOption must be 0. E_INVALIDARG, with a diagnostic line, for another option, an
  // exact body (tessellate it first), or a face whose triangles refer to points it does
  // not have; E_OUTOFMEMORY when the body cannot be made.
  virtual HRESULT GetPolyBody(ZelPolyBody*& oPolyBody, int iOption = 0) = 0;
};

// A new adapter on the body, deleted by the caller; null for a null body. The body and
// the configuration are borrowed and must outlive the adapter.
ZelIPQxPolyBodyAdapter* ZelPQxCreatePolyBodyAdapter(ZelBody* iBody, ZelSoftwareConfiguration* iConfig);
