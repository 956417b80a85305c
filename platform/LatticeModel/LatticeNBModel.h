#pragma once
// The lattice graph: nodes (positions with a radius) and beams (two end nodes with a
// radius at each end), on a Boost Graph adjacency list. Node ids are vertex indices.
#include <boost/graph/adjacency_list.hpp>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <utility>
#include <vector>
#include "ZelMathBox.h"

class LatticeNBModel {
 public:
  template <class T>
  struct Node {
    T x = 0, y = 0, z = 0;
    T radius = 0;
  };
  template <class T>
  struct Beam {
    uint32_t first = 0, second = 0;  // end node ids
    T firstRadius = 0, secondRadius = 0;
  };
  using NodeType = Node<double>;
  using BeamType = Beam<double>;
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, NodeType, BeamType>;
  using NodeIterator = boost::graph_traits<Graph>::vertex_iterator;
  using BeamIterator = boost::graph_traits<Graph>::edge_iterator;

  LatticeNBModel() = default;
  LatticeNBModel(const LatticeNBModel&) = default;
  LatticeNBModel& operator=(const LatticeNBModel&) = default;
  virtual ~LatticeNBModel() = default;

  uint32_t AddNode(double iX, double iY, double iZ, double iRadius);
  // A beam between two existing nodes; false when an id is out of range or both are the same.
  bool AddBeam(uint32_t iFirst, uint32_t iSecond, double iFirstRadius, double iSecondRadius);
  // Room for iNodes nodes in all, so that adding them moves no node.
  void ReserveNodes(size_t iNodes) { _graph.m_vertices.reserve(iNodes); }
  // Many beams at once: the same lattice as AddBeam called on each in turn (beams it
  // would refuse are left out), each node's list of beams grown once. The number added.
  size_t AddBeams(const std::vector<BeamType>& iBeams);
  // The same with both end radii of every beam given once.
  size_t AddBeams(const std::vector<std::pair<uint32_t, uint32_t>>& iEnds, double iFirstRadius, double iSecondRadius);
  void Clear() { _graph.clear(); }

  unsigned NumNodes() const { return static_cast<unsigned>(boost::num_vertices(_graph)); }
  unsigned NumBeams() const { return static_cast<unsigned>(boost::num_edges(_graph)); }
  // Node ids in increasing order.
  std::pair<NodeIterator, NodeIterator> GetNodes() const { return boost::vertices(_graph); }
  // Beams in the lattice's edge order.
  std::pair<BeamIterator, BeamIterator> GetBeams() const { return boost::edges(_graph); }
  NodeType& GetNodeFromId(uint32_t iId) { return _graph[boost::vertex(iId, _graph)]; }
  const NodeType& GetNodeFromId(uint32_t iId) const { return _graph[boost::vertex(iId, _graph)]; }
  BeamType& GetBeam(const boost::graph_traits<Graph>::edge_descriptor& iBeam) { return _graph[iBeam]; }
  const BeamType& GetBeam(const boost::graph_traits<Graph>::edge_descriptor& iBeam) const { return _graph[iBeam]; }
  const Graph& GetGraph() const { return _graph; }
  Graph& GetGraph() { return _graph; }

  // Box of the node positions (radii not included); empty for an empty lattice.
  ZelMathBox GetBoundingBox() const;
  // Smallest beam-end radius; the largest double for a lattice without beams.
  double GetMinRadius() const;
  double GetMaxRadius() const;

 private:
  template <class Ends>
  size_t AddBeamsOf(size_t iCount, Ends&& iEnds, double iFirstRadius, double iSecondRadius, bool iOwnRadii);
  Graph _graph;
};

namespace lattice {
// ".o3p" text: "o3p 1", "nodes N", N lines "id x y z r", "beams M", M lines
// "id n1 n2 r1 r2"; numbers at full precision.
void StreamO3P(std::ostream& ioStream, const LatticeNBModel& iModel);
// Reads that text; false (and the model left empty) on any malformed or out-of-range entry.
bool ReadO3P(std::istream& ioStream, LatticeNBModel& oModel);
}  // namespace lattice
