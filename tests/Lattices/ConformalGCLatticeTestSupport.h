/*
 * Turns an operator run into plain values a test can compare. Run flattens the outcome, LatticeOf
 * takes the model out of the result body, and ShapeOf reduces a model to positions, so that two
 * lattices match whatever the order of their nodes and beams. The pattern functions build small
 * cells with known geometry. The helpers share no state.
 */
#pragma once
// Runs of the conformal GC lattice operators in the tests: the run with its console
// output and thrown error, the lattice of a result, and the patterns.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelError.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitTopOperator.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxOutput.h"
#include "ZelQxBarGraph.h"
#include "ZelTestRun.h"

namespace gcrun {

struct Outcome {
  int code = -1;
  std::string id;  // of the thrown error
  std::vector<std::string> request, diagnostic;
  // Not owned: an Outcome never deletes the body.
  ZelBody* result = nullptr;
  std::string out;
};

// A run with both outputs in one text and the thrown error's parameters.
template <class Op>
Outcome Run(Op& ioOp) {
  const zeltest::RunOutcome run = zeltest::RunCaptured(ioOp, zeltest::RunCapture::StdoutAndReport);
  Outcome o;
  o.code = run.code;
  if (run.error) {
    // The texts are copied, so the Outcome can be read without the error object.
    o.id = run.error->GetId();
    for (const auto& p : run.error->GetNLSRequestParams()) o.request.push_back(p.str());
    for (const auto& p : run.error->GetNLSDiagnosticParams()) o.diagnostic.push_back(p.str());
  }
  o.out = run.out + run.qrt;
  o.result = run.result;
  return o;
}

// The lattice of the result's last group.
inline std::shared_ptr<LatticeNBModel> LatticeOf(const ZelBody& iBody) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  if (!data || data->GetVolumeGroupsCount() == 0) return nullptr;
  const ZelGeoImplicitSurface* surface =
      data->GetVolumeGroupByIndex(data->GetVolumeGroupsCount() - 1)->GetImplicitSurface();
  ZelImplicitResource* resource = nullptr;
  if (surface->GetImplicitResource(ZelUnicodeString("#BG.1"), resource) != S_OK) return nullptr;
  const auto* barGraph = dynamic_cast<const ZelQxBarGraph*>(resource);
  return barGraph ? barGraph->GetLatticeNBModel() : nullptr;
}

inline std::shared_ptr<LatticeNBModel> CubicPattern(double iSize = 1.0) {
  auto m = std::make_shared<LatticeNBModel>();
  // The three bits of i are the x, y and z corners: node 5, binary 101, is at (size, 0, size).
  for (int i = 0; i < 8; ++i) m->AddNode(iSize * (i & 1), iSize * ((i >> 1) & 1), iSize * ((i >> 2) & 1), 0.05);
  // A beam goes only from a corner with the bit clear to the one with it set, so each of the 12
  // edges comes once. Corner 1 gives beams to 3 and 5.
  for (uint32_t a = 0; a < 8; ++a)
    for (uint32_t bit : {1u, 2u, 4u})
      if (!(a & bit)) m->AddBeam(a, a | bit, 0.05, 0.05);
  return m;
}

inline std::shared_ptr<LatticeNBModel> BccPattern() {
  auto m = std::make_shared<LatticeNBModel>();
  for (int i = 0; i < 8; ++i) m->AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, 0.05);
  const uint32_t c = m->AddNode(0.5, 0.5, 0.5, 0.05);
  // The centre has index 8 and is joined to each corner, giving 8 beams of length about 0.866.
  for (uint32_t a = 0; a < 8; ++a) m->AddBeam(a, c, 0.05, 0.05);
  return m;
}

inline double Length(const LatticeNBModel& m, const LatticeNBModel::BeamType& b) {
  const auto &p = m.GetNodeFromId(b.first), &q = m.GetNodeFromId(b.second);
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

// Node positions rounded to 1e-9 and beams as pairs of such positions.
struct Shape {
  // Being a set, it merges nodes that round to the same position, so duplicates do not show in a
  // comparison.
  std::set<std::tuple<long long, long long, long long>> nodes;
  std::set<std::pair<std::tuple<long long, long long, long long>, std::tuple<long long, long long, long long>>> beams;
  bool operator==(const Shape&) const = default;
};
inline Shape ShapeOf(const LatticeNBModel& m) {
  auto key = [&](uint32_t i) {
    const auto& n = m.GetNodeFromId(i);
    return std::make_tuple(std::llround(n.x * 1e9), std::llround(n.y * 1e9), std::llround(n.z * 1e9));
  };
  Shape s;
  for (uint32_t i = 0; i < m.NumNodes(); ++i) s.nodes.insert(key(i));
  for (auto [it, end] = m.GetBeams(); it != end; ++it) {
    const auto& b = m.GetBeam(*it);
    // Ordering the ends makes the beam's direction irrelevant. minmax returns references to the
    // two temporary keys, so the pair must be copied within this statement.
    s.beams.insert(std::minmax(key(b.first), key(b.second)));
  }
  return s;
}

}  // namespace gcrun
