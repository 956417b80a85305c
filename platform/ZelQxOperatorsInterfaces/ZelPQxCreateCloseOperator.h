#pragma once
// Closing of a body into a volume body. The faces of the input body (its volumes'
// faces and its face domains) are taken together; their points closer than the close
// tolerance are welded and the triangles that collapse are dropped. When the welded
// faces bound a closed, consistently oriented 2-manifold, the result is a new body of
// the factory with one volume, one shell and one new face per input face that keeps
// triangles. The input body is left unchanged.
//
// Journal (the top data's, when it has one): each new face created from its input
// face, the volume created from the input faces.
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;

class ZelIPQxCloseOperator {
 public:
  virtual ~ZelIPQxCloseOperator() = default;
  // Points closer than this length are welded (default: the factory's resolution).
  // Negative or non-finite values are ignored.
  virtual void SetCloseTolerance(double iTolerance) = 0;
  virtual double GetCloseTolerance() const = 0;
  // 0 on success; E_FAIL (0x80004005, with a diagnostic line) when the welded faces do
  // not bound a closed oriented 2-manifold or the body has no face.
  virtual int Run() = 0;
  // The closed volume body (in the factory; the caller owns it), null before a
  // successful run.
  virtual ZelBody* GetResult() = 0;
  // Deletes the operator (the same as delete).
  virtual void Release() = 0;
};

// Null when the factory or the body is null. The top data is copied.
ZelIPQxCloseOperator* ZelPQxCreateCloseOperator(ZelGeoFactory* iFactory, const ZelTopData& iTopData, ZelBody* iBody);
