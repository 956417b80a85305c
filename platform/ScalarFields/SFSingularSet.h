#pragma once
// The singular set of a graph and the field that bounds it (see README.md, "Singular
// set"): for every cylindrical transform (37) the tube of radius 4 h around its axis,
// h the step of the model context, carried through the transforms above it; the union
// (minimum) of the tubes. Other nodes have no singular region.
#include <memory>
#include <unordered_set>
#include <vector>
#include "SFDagNode.h"
#include "ZelDiagnostics.h"

namespace SF {

// Tube radius in steps of the model context's grid.
inline constexpr double kSingularTubeRadiusInSteps = 4.0;

// A cylindrical transform of a graph with the transforms above it, top first.
struct SFSingularAxis {
  std::shared_ptr<SFDagNode> cylinder;
  std::vector<std::shared_ptr<SFDagNode>> transformsAbove;
};

using SFDagNodeSet = SFDagNode::VisitedSet;

// The cylindrical transforms below iRoot in walk order (operands and the memoized graphs
// of ready resources; a node met again through another path, or already in ioVisited,
// is not walked again; walked nodes are added to ioVisited).
void CollectSingularAxes(const std::shared_ptr<SFDagNode>& iRoot, SFDagNodeSet& ioVisited,
                         std::vector<SFSingularAxis>& oAxes);

// The field of the tubes of iAxes for the step iStep: a distance (negative inside) built
// of arithmetic and transform nodes, null for no axis. E_INVALIDARG for a step that is
// not positive and finite, an axis without direction, or a transform above an axis that
// cannot carry the tube (only affine, cylindrical and pattern transforms can).
HRESULT BuildSingularSetField(const std::vector<SFSingularAxis>& iAxes, double iStep,
                              std::shared_ptr<SFDagNode>& oField);

}  // namespace SF
