/*
 * Builds, measures and streams the lattice graph. Nodes have to be added before the beams that
 * name them, because a beam is accepted only when both its end ids are already vertices. Both bulk
 * AddBeams overloads feed AddBeamsOf, which skips unusable beams, while ReadO3P adds its beams
 * through AddBeam and gives up on the first refusal. StreamO3P and ReadO3P share one text layout,
 * so a change to either must be matched in the other.
 */
#include "LatticeNBModel.h"
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <istream>
#include <ostream>
#include <string>

uint32_t LatticeNBModel::AddNode(double iX, double iY, double iZ, double iRadius) {
  // With vecS vertex storage the descriptor is the index, so the new id equals the node count
  // before the call.
  const auto v = boost::add_vertex(NodeType{iX, iY, iZ, iRadius}, _graph);
  return static_cast<uint32_t>(v);
}

bool LatticeNBModel::AddBeam(uint32_t iFirst, uint32_t iSecond, double iFirstRadius, double iSecondRadius) {
  // The range test has to come first: with vecS storage, add_edge would grow the graph to fit an
  // unknown id. A repeated pair is not refused and becomes a second, parallel beam.
  if (iFirst >= NumNodes() || iSecond >= NumNodes() || iFirst == iSecond) return false;
  boost::add_edge(iFirst, iSecond, BeamType{iFirst, iSecond, iFirstRadius, iSecondRadius}, _graph);
  return true;
}

// iEnds(k) gives beam k (ends and radii); when iOwnRadii is false the given radii hold.
template <class Ends>
size_t LatticeNBModel::AddBeamsOf(size_t iCount, Ends&& iEnds, double iFirstRadius, double iSecondRadius,
                                  bool iOwnRadii) {
  const uint32_t n = NumNodes();
  auto valid = [n](const BeamType& b) { return b.first < n && b.second < n && b.first != b.second; };
  std::vector<uint32_t> degree(n, 0u);
  // First pass counts the new beams at each node. With 3 nodes and beams (0,1), (0,2), (1,1), the
  // last is skipped and the degrees are 2, 1, 1. iEnds is called again for each k below and must
  // give the same ends.
  for (size_t k = 0; k < iCount; ++k) {
    const BeamType& b = iEnds(k);
    if (!valid(b)) continue;
    ++degree[b.first];
    ++degree[b.second];
  }
  for (uint32_t v = 0; v < n; ++v)
    if (degree[v]) {
      // An undirected edge is listed at both its ends, hence the two increments above; beams
      // already at the node are counted in too.
      auto& list = _graph.out_edge_list(v);
      list.reserve(list.size() + degree[v]);
    }
  size_t added = 0;
  for (size_t k = 0; k < iCount; ++k) {
    BeamType b = iEnds(k);
    if (!valid(b)) continue;
    if (!iOwnRadii) {
      b.firstRadius = iFirstRadius;
      b.secondRadius = iSecondRadius;
    }
    boost::add_edge(b.first, b.second, b, _graph);
    ++added;
  }
  return added;
}

size_t LatticeNBModel::AddBeams(const std::vector<BeamType>& iBeams) {
  return AddBeamsOf(iBeams.size(), [&](size_t k) -> const BeamType& { return iBeams[k]; }, 0.0, 0.0, true);
}

size_t LatticeNBModel::AddBeams(const std::vector<std::pair<uint32_t, uint32_t>>& iEnds, double iFirstRadius,
                                double iSecondRadius) {
  return AddBeamsOf(
      iEnds.size(), [&](size_t k) { return BeamType{iEnds[k].first, iEnds[k].second, 0.0, 0.0}; }, iFirstRadius,
      iSecondRadius, false);
}

ZelMathBox LatticeNBModel::GetBoundingBox() const {
  ZelMathBox box;
  auto [it, end] = GetNodes();
  for (; it != end; ++it) {
    const NodeType& n = _graph[*it];
    box.Add(ZelMathPoint(n.x, n.y, n.z));
  }
  return box;
}

double LatticeNBModel::GetMinRadius() const {
  double r = std::numeric_limits<double>::max();
  auto [it, end] = GetBeams();
  for (; it != end; ++it) r = std::min({r, _graph[*it].firstRadius, _graph[*it].secondRadius});
  return r;
}

double LatticeNBModel::GetMaxRadius() const {
  // Starting at 0 makes 0 the answer for a lattice without beams.
  double r = 0.0;
  auto [it, end] = GetBeams();
  for (; it != end; ++it) r = std::max({r, _graph[*it].firstRadius, _graph[*it].secondRadius});
  return r;
}

namespace lattice {

void StreamO3P(std::ostream& ioStream, const LatticeNBModel& iModel) {
  // 17 significant digits let a double be read back exactly; the stream's own precision is put
  // back at the end.
  const auto precision = ioStream.precision(17);
  ioStream << "o3p 1\nnodes " << iModel.NumNodes() << "\n";
  auto [n, nEnd] = iModel.GetNodes();
  for (; n != nEnd; ++n) {
    const auto& node = iModel.GetNodeFromId(static_cast<uint32_t>(*n));
    ioStream << *n << " " << node.x << " " << node.y << " " << node.z << " " << node.radius << "\n";
  }
  ioStream << "beams " << iModel.NumBeams() << "\n";
  unsigned id = 0;
  auto [b, bEnd] = iModel.GetBeams();
  for (; b != bEnd; ++b, ++id) {
    const auto& beam = iModel.GetBeam(*b);
    ioStream << id << " " << beam.first << " " << beam.second << " " << beam.firstRadius << " " << beam.secondRadius
             << "\n";
  }
  ioStream.precision(precision);
}

bool ReadO3P(std::istream& ioStream, LatticeNBModel& oModel) {
  oModel.Clear();
  auto fail = [&] {
    oModel.Clear();
    return false;
  };
  std::string word;
  int version = 0;
  unsigned long count = 0;
  if (!(ioStream >> word >> version) || word != "o3p" || version != 1) return fail();
  if (!(ioStream >> word >> count) || word != "nodes") return fail();
  constexpr unsigned long kMaxItems = 1ul << 28;  // no record can ask for more
  if (count > kMaxItems) return fail();
  for (unsigned long i = 0; i < count; ++i) {
    unsigned long id = 0;
    double x, y, z, r;
    // Ids must run 0, 1, 2 and so on, because AddNode numbers by position and the beam lines refer
    // to those numbers.
    if (!(ioStream >> id >> x >> y >> z >> r) || id != i) return fail();
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(r)) return fail();
    oModel.AddNode(x, y, z, r);
  }
  if (!(ioStream >> word >> count) || word != "beams" || count > kMaxItems) return fail();
  for (unsigned long i = 0; i < count; ++i) {
    unsigned long id = 0;
    uint32_t a = 0, b = 0;
    double ra, rb;
    if (!(ioStream >> id >> a >> b >> ra >> rb) || id != i || !std::isfinite(ra) || !std::isfinite(rb)) return fail();
    // One beam with an unknown or repeated end id rejects the whole record.
    if (!oModel.AddBeam(a, b, ra, rb)) return fail();
  }
  return true;
}

}  // namespace lattice
