#pragma once
// Bodies in full inside a record: topology, geometry and implicit data, so that another
// process rebuilds them in a factory of its own under the same persistent tags.
//
// Layout (a stream header "ZelBodyArchive", version 1):
//   "NbCells", then each cell after the cells it is made of:
//     "Kind" (0 vertex, 1 edge, 2 loop, 3 face, 4 shell, 5 volume, 6 wire), "Tag",
//     vertex "Point"; edge "Start", "End" (cell numbers, -1 for none), "Polyline";
//     loop and wire "Edges"; face "Loops", "Points", "Triangles", "Planar" and, when
//     planar, "Plane" (the plane's exact value); shell "Faces"; volume "Shells".
//   "NbSurfaces", each: "Tag", "Volume" (cell number or -1), "Expression", "Value",
//     "NbDependencies" with "Name" and "Object" (persistent tag) each,
//     "NbResources" with "Name", "Kind" and a stream header "Resource" (version 1)
//     holding what the resource streams.
//   "NbBodies", each: "Tag" (0 for a body made to carry cells that had none), "Domains"
//     (cell numbers), "Exact" (true, only for a body of exact topology), "Implicit", and with implicit data "NbGroups" with "Surface"
//     (surface number) and "Volumes" (cell numbers) each.
// Cells, surfaces and bodies shared in the factory are written once and shared again
// when read.
#include <vector>
#include "ZelDiagnostics.h"

class ZelMathStream;
class ZelGeoFactory;
class ZelINoxObject;
class ZelBody;

class ZelBodyArchive {
 public:
  // Writes the objects of iRoots: bodies whole; cells with the body of their factory
  // that holds them (or, when none does, in a body made to carry them); and every body
  // an implicit surface depends on, with the same rule. Null roots and objects that are
  // neither bodies nor cells are left out.
  static HRESULT Write(ZelMathStream& ioStream, const std::vector<ZelINoxObject*>& iRoots);

  // Rebuilds an archive in iFactory, every object under its recorded tag. Nothing is
  // built, and a negative code comes back with a diagnostic line, when the archive is
  // malformed or one of its tags is taken in iFactory. oBodies receives the new bodies.
  static HRESULT Read(ZelMathStream& ioStream, ZelGeoFactory& ioFactory, std::vector<ZelBody*>* oBodies = nullptr);
};
