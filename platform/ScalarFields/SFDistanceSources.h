#pragma once
// Field sources of exact geometry, evaluated exactly at every point (negative inside):
// the distance to a triangle mesh (signed when the mesh is closed), the union of
// capsules of a bar graph, and the boundary distance of a tetrahedral mesh.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "SFFieldSource.h"
#include "ZelMathBox.h"
#include "ZelTriangleDistanceTree.h"

class LatticeNBModel;
class ZelPolyBody;

namespace SF {

class SFTetMesh;

// Value of the union of nothing: far outside everywhere.
inline constexpr double kSFFarDistance = 1.0e30;

// Merges the points that lie within iTolerance of an earlier point (exactly equal ones
// when iTolerance is not positive) and renumbers the triangles; triangles that repeat a
// point after merging are dropped.
void SFWeldPoints(std::vector<ZelMathPoint>& ioPoints, std::vector<std::array<int, 3>>& ioTriangles, double iTolerance);

// A segment whose radius varies linearly from iRadiusA at a to iRadiusB at b.
struct SFCapsule {
  ZelMathPoint a, b;
  double radiusA = 0.0, radiusB = 0.0;
};

// min over the capsules of (distance to the segment - radius at the closest point of the
// segment): the union of the capsules, with radius 0 the unsigned distance to segments.
class SFCapsuleUnionSource : public SFFieldSource {
 public:
  explicit SFCapsuleUnionSource(std::vector<SFCapsule> iCapsules);
  double Evaluate(const ZelMathPoint& iPoint) const override;
  double GetGradientStep() const override { return _gradientStep; }
  int GetCapsuleCount() const { return static_cast<int>(_capsules.size()); }

 private:
  struct Node {
    double lo[3], hi[3];  // box of the segments (radii not included)
    double maxRadius;
    int left = -1, right = -1;
    int first = 0, count = 0;
  };
  int Build(int iFirst, int iCount);

  std::vector<SFCapsule> _capsules;
  std::vector<Node> _nodes;
  double _gradientStep = 1.0e-6;
};

// The distance to the triangles (signed, negative inside, when they close after welding
// within iWeldTolerance; unsigned otherwise), united (min) with the unsigned distance to
// the polylines. Exact value and gradient at every point.
class SFMeshDistanceSource : public SFFieldSource {
 public:
  SFMeshDistanceSource(std::vector<ZelMathPoint> iPoints, std::vector<std::array<int, 3>> iTriangles,
                       const std::vector<std::vector<ZelMathPoint>>& iPolylines, double iWeldTolerance);
  double Evaluate(const ZelMathPoint& iPoint) const override;
  // Evaluate's values; points close together share one search of the triangles.
  void EvaluateBlock(size_t iCount, const double* iX, const double* iY, const double* iZ,
                     double* oValues) const override;
  void EvaluateGradient(const ZelMathPoint& iPoint, double& oValue, ZelMathVector& oGradient) const override;
  double GetGradientStep() const override { return _gradientStep; }
  // A distance changes by at most the length moved.
  bool EncloseBox(const double iLow[3], const double iHigh[3], double& oLow, double& oHigh) const override {
    return EncloseByLipschitz(iLow, iHigh, 1.0, 0.0, oLow, oHigh);
  }

  bool IsSigned() const { return _tree && _tree->IsClosed(); }
  bool IsEmpty() const { return (!_tree || _tree->IsEmpty()) && !_segments; }
  const ZelMathBox& GetBox() const { return _box; }

 private:
  std::unique_ptr<ZelTriangleDistanceTree> _tree;
  std::unique_ptr<SFCapsuleUnionSource> _segments;
  ZelMathBox _box;
  double _gradientStep = 1.0e-6;
};

// The field of a polyhedral body: its faces and polylines (see SFMeshDistanceSource).
std::shared_ptr<SFMeshDistanceSource> SFMakePolyBodyDistanceSource(const ZelPolyBody& iBody, double iWeldTolerance);
// Whether a lattice can give a field: every node a beam uses has finite coordinates and
// every beam radius is finite and not negative. oFault names the first beam that fails.
bool SFCheckBarGraph(const LatticeNBModel& iModel, std::string& oFault);
// The union of the capsules of a lattice's beams; null for a lattice that fails
// SFCheckBarGraph.
std::shared_ptr<SFFieldSource> SFMakeBarGraphSource(const LatticeNBModel& iModel);
// The signed distance to the boundary of a tetrahedral mesh; null for a mesh that is not
// valid or has no tetrahedra.
std::shared_ptr<SFFieldSource> SFMakeTetMeshSource(const SFTetMesh& iMesh);

}  // namespace SF
