#pragma once
// Topology tools of the polyhedral modeller interfaces: exact and polyhedral topology.
//
// Bodies are of polyhedral topology (faces carry their triangles, edges their
// polylines) unless they are marked exact: an exact body stands for a body of the exact
// kernel, whose cells must be tessellated (ZelPQxCreateConverterToPolyhedralBody)
// before polyhedral operations take them. A cell is exact when an exact body of its
// factory holds it. The mark follows duplicates of the body.
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelINoxObject.h"

class ZelGeoFactory;

// Anything of the topology: a body or a cell.
using ZelTopology = ZelINoxObject;

class ZelPQxTopTools {
 public:
  // A new empty body of the same kind (exact or polyhedral) as iObject, in iFactory, or
  // in iObject's factory when iFactory is null. Null for a null object, an object that
  // is neither a body nor a cell, or one whose factory is gone. iMode is passed through.
  static ZelBody* CreateBodyWithTheSameTypeOf(const ZelTopology* iObject, ZelGeoFactory* iFactory, int iMode);
  // True for a body or a cell of polyhedral topology; false for an exact one, for null
  // and for objects that are not topology.
  static bool IsANoxPolyhedralTopology(const ZelTopology* iObject);
  // True for a body marked exact or a cell that an exact body holds; false for null and
  // for objects that are not topology.
  static bool IsANoxExactTopology(const ZelTopology* iObject);
  // Marks a body exact (or polyhedral again).
  static void SetExactTopology(ZelBody& ioBody, bool iExact);
  static bool IsExactTopology(const ZelBody& iBody);
};
