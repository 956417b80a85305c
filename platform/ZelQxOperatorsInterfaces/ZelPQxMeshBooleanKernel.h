#pragma once
// Mesh booleans behind the relimit, dynamic boolean and compatible operators: closed
// triangle meshes whose triangles carry an origin id (the input face they come from).
// The only place that includes CGAL (corefinement of Surface_mesh, exact predicates).
#include <array>
#include <string>
#include <vector>
#include "ZelMathPoint.h"

namespace ZelMeshBoolean {

struct Mesh {
  std::vector<ZelMathPoint> points;
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> origins;  // one per triangle
  bool IsEmpty() const { return triangles.empty(); }
};

enum class Operation { Intersection, Union, Difference };

// oResult = iA op iB (difference: iA minus iB). Inputs must each bound a volume (closed,
// 2-manifold, no self-intersection); their orientation is fixed here when reversed.
// Result triangles keep the origin of the input triangle they lie in (triangles from iB
// in a difference are reversed). When ioImprintedB is not null it receives iB imprinted
// with the intersection curves (origins kept). False with oError set on failure.
bool Compute(Operation iOperation, const Mesh& iA, const Mesh& iB, Mesh& oResult, std::string& oError,
             Mesh* ioImprintedB = nullptr);

// oResult = the part of the surface iSurface (open or closed, oriented, edge-manifold)
// inside the volume bounded by iClipper, cut along their intersection with exact
// predicates; the cut is left open (no cap). Result triangles keep the origin of the
// surface triangle they lie in and its orientation. False with oError set on failure.
// Only the triangles whose box meets the box of a clipper triangle go through the
// corefinement; the rest keeps or loses whole pieces by the side of one of their points.
// The result holds the triangles, points and origins ClipSurfaceWhole gives (the new
// points and triangles may come in another order).
bool ClipSurface(const Mesh& iSurface, const Mesh& iClipper, Mesh& oResult, std::string& oError);
// The same clip with the whole surface through the corefinement.
bool ClipSurfaceWhole(const Mesh& iSurface, const Mesh& iClipper, Mesh& oResult, std::string& oError);

// True when the mesh bounds a volume (closed, 2-manifold, no self-intersection).
bool BoundsAVolume(const Mesh& iMesh, std::string& oError);

}  // namespace ZelMeshBoolean
