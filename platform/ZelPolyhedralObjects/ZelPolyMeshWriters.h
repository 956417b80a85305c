#pragma once
// Mesh files: Wavefront ".obj" text and binary ".stl".
#include <string>
#include "ZelDiagnostics.h"
#include "ZelIPolyMesh.h"

class ZelPolyBody;

class ZelPolyMeshWriters {
 public:
  // "v x y z" lines (shortest round-trip numbers), then "f a b c" lines (1-based).
  static HRESULT WriteObj(const std::string& iPath, const ZelIPolyMesh& iMesh);
  // 80-byte header, triangle count, then per triangle its unit normal, three points
  // (little-endian 32-bit floats) and a zero attribute word.
  static HRESULT WriteStl(const std::string& iPath, const ZelIPolyMesh& iMesh);
  // All faces of a body as one mesh; in OBJ also its edges, one "l" line each.
  static HRESULT WriteObj(const std::string& iPath, const ZelPolyBody& iBody);
  static HRESULT WriteStl(const std::string& iPath, const ZelPolyBody& iBody);
};
