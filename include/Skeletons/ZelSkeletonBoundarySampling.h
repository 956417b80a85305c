#pragma once
// The boundary walk of a planar face before its distance map: one low point per boundary
// edge, and the boundary points, the ends of the straight runs of consecutive edges (a
// run ends where an edge turns away from it), merged when they nearly coincide. At the
// synchronisation level a boundary point's z holds its loop's 1-based index in its face.
#include <string>
#include <vector>
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFSWContext.h"
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"
#include "ZelMathTransformation.h"

class ZelBody;
class ZelGeoFactory;
class ZelSoftwareConfiguration;

class ExportedByQxScalarFieldsOperators ZelSkeletonBoundarySampling {
 public:
  // iFunction and iFile name the caller in the console lines of a failure.
  explicit ZelSkeletonBoundarySampling(const SF::SFSWContext& iContext, std::string iFunction = "RunOperator",
                                       std::string iFile = "ZelExtract2DSkeletonTopExt");

  // Walks the faces of iBody with the factory's toolkit and tolerance. With a dump folder
  // the perimeters go to folder/InputPerimeter.xyz. 0; E_FAIL (with a console line) for a
  // null face, loop, edge or loop table or a toolkit that cannot be made.
  HRESULT Run(ZelBody* iBody, ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfig,
              const std::string& iDumpFolder = "");

  const std::vector<ZelMathPoint>& GetLowPoints() const { return _lowPoints; }
  const std::vector<ZelMathPoint>& GetBoundaryPoints() const { return _boundaryPoints; }

  // Carries the points into the frame of iTransformation, as the skeleton run does for a
  // tilted face: every low point p becomes T p; every boundary point, from the newest
  // level, is its true boundary point carried with its loop index put into z afterwards,
  // and below that level the point as it stands (z included, whatever z holds).
  void CarryIntoFrame(const ZelMathTransformation& iTransformation);

 private:
  struct Run_ {
    std::vector<ZelMathPoint> points;  // start and end of each edge of the run
    ZelMathVector firstDirection;
  };
  void Record(const ZelMathPoint& iFirst, const ZelMathPoint& iLast, int iLoopIndex);
  bool Turns(const ZelMathVector& iDirection, const ZelMathVector& iPrevious) const;

  SF::SFSWContext _context;
  std::string _function, _file;
  bool _newLevel = false, _mended = false;
  std::vector<ZelMathPoint> _lowPoints;
  std::vector<ZelMathPoint> _boundaryPoints;
  std::vector<ZelMathPoint> _trueBoundaryPoints;  // the points themselves, same order
  std::vector<ZelMathPoint> _candidates, _trueCandidates;
};
