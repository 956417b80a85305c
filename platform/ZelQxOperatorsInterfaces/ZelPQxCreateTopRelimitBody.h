#pragma once
// Relimitation of a body by a cutting body: the part of the body to cut that lies inside
// the cutting body, as a new closed body (mesh corefinement of the face triangulations).
//
// Inputs are borrowed (they must outlive the operator) and stay unchanged in the factory.
// The cutting body must hold closed volumes (every shell closed); its volumes may share
// faces (their union is the cutting solid). The body to cut holds closed volumes, or
// faces only (a face body: an open or closed oriented shell).
//
// A face body is clipped (CGAL Polygon_mesh_processing::clip with exact predicates, the
// cut left open): the result is a new face body of one open shell, one face per input
// face that keeps a piece inside the cutting solid, and new boundary edges along the cut
// and the remaining borders. Journal: a creation report per result face from its input
// face, one deletion report of the input faces that lost everything.
//
// Result: a new body of the factory, owned by the caller (remove it from the factory):
// one volume per volume of the body to cut that keeps a part inside the cutting solid,
// with one closed shell per connected piece. Its faces are new cells: each is a piece of
// one input face (of either body) lying on the boundary of the intersection.
//
// Journal (the one of the top data, when set): for every result face a creation report
// with the input face it comes from; for every result volume a creation report with its
// input volume; one deletion report (ReportDeletion) of the faces and volumes of the body
// to cut that have no piece in the result. So FindLasts(face of the body to cut, 0, ...)
// is empty exactly for the faces the cut removed.
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;

class ZelIPQxTopRelimitBody {
 public:
  virtual ~ZelIPQxTopRelimitBody() = default;
  // 0 on success with a result; S_FALSE (1) when nothing of the body to cut lies inside
  // the cutting body (no result); E_INVALIDARG when a body holds no closed volume;
  // E_FAIL when the corefinement fails (self-intersecting or non-manifold input). Every
  // non-zero code leaves no result and writes a diagnostic line.
  virtual int Run() = 0;
  // The result body, null before a successful run.
  virtual ZelBody* GetResult() = 0;
  // Deletes the operator (not the result).
  virtual void Release() = 0;
};

// iMode 1: keep the part of iBodyToCut inside iCuttingBody (the only mode). Null when the
// factory or a body is null, or for another mode.
ZelIPQxTopRelimitBody* ZelPQxCreateTopRelimitBody(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                  ZelBody* iCuttingBody, ZelBody* iBodyToCut, int iMode);
