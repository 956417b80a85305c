#pragma once
// Import of a polyhedral body of edges (no triangles) into a wire body: one topological
// edge per polyhedral edge, with its polyline; one vertex where edges meet (the same
// polyhedral vertex, or, for edges without vertices, ends of equal coordinates); one
// wire per maximal chain of edges through vertices of exactly two edges (a chain that
// closes gives a closed wire).
#include "ZelDiagnostics.h"

class ZelGeoFactory;
class ZelPolyBody;
class ZelBody;

// oBody receives the new body of iFactory (null on failure, nothing then left in the
// factory). 0; E_FAIL (with a line) for a body without edges or with triangles.
HRESULT ZelPQxImportPolyWireBody(ZelGeoFactory& iFactory, const ZelPolyBody& iPolyBody, ZelBody*& oBody);
