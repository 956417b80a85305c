#pragma once
// Cavity bodies of the lattice tests: boxes, an L-shaped prism and spheres as closed
// bodies of a factory, and the lattice views the tests compare.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <vector>
#include "../PlatformPolyhedral/ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelTopTools.h"

namespace lattice_test {

using zel_poly_test::Mesh;

inline ZelBody* ImportMesh(ZelGeoFactory& ioFactory, const Mesh& iMesh) {
  auto polyBody = zel_poly_test::MakePolyBody({iMesh});
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&ioFactory, nullptr, polyBody.get()));
  ZelBody* body = nullptr;
  if (!importer || importer->Run(body) != 0) return nullptr;
  return body;
}

// The prism over the L [0, a]^2 minus (b, a]^2, from z = 0 to z = h, outward.
inline Mesh LShape(double a, double b, double h) {
  const std::vector<std::array<double, 2>> outline = {{0, 0}, {a, 0}, {a, b}, {b, b}, {b, a}, {0, a}};
  Mesh m;
  for (double z : {0.0, h})
    for (const auto& p : outline) m.points.push_back({p[0], p[1], z});
  const auto caps = ZelTopTools::TriangulatePolygon(outline);
  const int n = static_cast<int>(outline.size());
  for (const auto& t : caps) {
    m.triangles.push_back({t[0], t[2], t[1]});
    m.triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    m.triangles.push_back({i, j, j + n});
    m.triangles.push_back({i, j + n, i + n});
  }
  return m;
}

using Key = std::tuple<long long, long long, long long>;
// A position as integer multiples of iStep (exact for grid points).
inline Key GridKey(double x, double y, double z, double iStep) {
  return {std::llround(x / iStep), std::llround(y / iStep), std::llround(z / iStep)};
}

// The largest distance of a node from the nearest point of the grid of iStep.
inline double MaxOffGrid(const LatticeNBModel& iModel, double iStep) {
  double worst = 0;
  for (auto [it, end] = iModel.GetNodes(); it != end; ++it) {
    const auto& n = iModel.GetNodeFromId(static_cast<uint32_t>(*it));
    for (double v : {n.x, n.y, n.z}) worst = std::max(worst, std::abs(v - std::round(v / iStep) * iStep));
  }
  return worst;
}

// Nodes and beams as sets of grid keys.
inline std::set<Key> NodeKeys(const LatticeNBModel& iModel, double iStep) {
  std::set<Key> keys;
  for (auto [it, end] = iModel.GetNodes(); it != end; ++it) {
    const auto& n = iModel.GetNodeFromId(static_cast<uint32_t>(*it));
    keys.insert(GridKey(n.x, n.y, n.z, iStep));
  }
  return keys;
}
inline std::set<std::pair<Key, Key>> BeamKeys(const LatticeNBModel& iModel, double iStep) {
  std::set<std::pair<Key, Key>> keys;
  for (auto [it, end] = iModel.GetBeams(); it != end; ++it) {
    const auto& b = iModel.GetBeam(*it);
    const auto& p = iModel.GetNodeFromId(b.first);
    const auto& q = iModel.GetNodeFromId(b.second);
    keys.insert(std::minmax(GridKey(p.x, p.y, p.z, iStep), GridKey(q.x, q.y, q.z, iStep)));
  }
  return keys;
}

}  // namespace lattice_test
