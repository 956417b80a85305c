#pragma once
// A closed mesh cut into the cubes of a grid by triangle centre, as a tiled mesher hands it
// over to the decimator: each tile numbers its points in order of first use, in single
// precision; a point is locked when the triangles of several tiles use it. Cut on all
// threads. Shared by the decimator's tests and the mesh-stages bench.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include "ZelIPolyMesh.h"
#include "ZelPolyMeshSimplifier.h"

namespace zel_tile_cut {

struct Tile {
  std::vector<int> global;  // the tile's points in the whole mesh
  std::vector<ZelPolyMeshSimplifier::PointF> points;
  std::vector<uint8_t> locked;
  std::vector<ZelIPolyMesh::Triangle> triangles;
};

struct TileCut {
  std::vector<ZelPolyMeshSimplifier::PointF> points;  // the whole mesh's
  std::vector<uint8_t> locked;                        // per point of the whole mesh
  std::vector<Tile> tiles;                            // the tiles holding triangles, in grid order
  std::array<double, 3> low{};
  double side = 0.0;
};

// Tiles: cubes of side iSide with corners at iLow + iSide * (i, j, k), iLow at or below every
// point.
inline TileCut CutIntoTiles(const std::vector<ZelMathPoint>& iPoints, const std::vector<ZelIPolyMesh::Triangle>& iTriangles,
                            const std::array<double, 3>& iLow, double iSide) {
  TileCut cut;
  cut.low = iLow;
  cut.side = iSide;
  cut.points.resize(iPoints.size());
  tbb::parallel_for(size_t(0), iPoints.size(), [&](size_t i) {
    cut.points[i] = {static_cast<float>(iPoints[i].x), static_cast<float>(iPoints[i].y), static_cast<float>(iPoints[i].z)};
  });
  std::array<int, 3> cells = {1, 1, 1};
  for (const auto& p : cut.points)
    for (size_t a = 0; a < 3; ++a)
      cells[a] = std::max(cells[a], 1 + static_cast<int>((static_cast<double>(p[a]) - iLow[a]) / iSide));
  std::vector<int> tileOf(iTriangles.size());
  tbb::parallel_for(size_t(0), iTriangles.size(), [&](size_t t) {
    std::array<int, 3> at;
    for (size_t a = 0; a < 3; ++a) {
      double centre = 0.0;
      for (int v : iTriangles[t]) centre += static_cast<double>(cut.points[static_cast<size_t>(v)][a]) / 3.0;
      at[a] = std::clamp(static_cast<int>(std::floor((centre - iLow[a]) / iSide)), 0, cells[a] - 1);
    }
    tileOf[t] = (at[0] * cells[1] + at[1]) * cells[2] + at[2];
  });
  // A point is locked when triangles of two tiles use it.
  std::vector<std::atomic<int>> first(iPoints.size());
  for (auto& f : first) f.store(-1, std::memory_order_relaxed);
  std::vector<std::atomic<uint8_t>> locked(iPoints.size());
  tbb::parallel_for(size_t(0), iTriangles.size(), [&](size_t t) {
    for (int v : iTriangles[t]) {
      int seen = -1;
      if (!first[static_cast<size_t>(v)].compare_exchange_strong(seen, tileOf[t]) && seen != tileOf[t])
        locked[static_cast<size_t>(v)].store(1, std::memory_order_relaxed);
    }
  });
  cut.locked.resize(iPoints.size());
  for (size_t i = 0; i < iPoints.size(); ++i) cut.locked[i] = locked[i].load(std::memory_order_relaxed);
  std::vector<std::vector<int>> byTile(static_cast<size_t>(cells[0]) * static_cast<size_t>(cells[1]) *
                                       static_cast<size_t>(cells[2]));
  for (size_t t = 0; t < iTriangles.size(); ++t) byTile[static_cast<size_t>(tileOf[t])].push_back(static_cast<int>(t));
  std::erase_if(byTile, [](const std::vector<int>& b) { return b.empty(); });
  cut.tiles.resize(byTile.size());
  tbb::enumerable_thread_specific<std::vector<int>> localOf([&] { return std::vector<int>(iPoints.size(), -1); });
  tbb::parallel_for(size_t(0), byTile.size(), [&](size_t k) {
    std::vector<int>& local = localOf.local();
    Tile& tile = cut.tiles[k];
    for (int t : byTile[k]) {
      ZelIPolyMesh::Triangle out;
      for (size_t c = 0; c < 3; ++c) {
        const int v = iTriangles[static_cast<size_t>(t)][c];
        int& l = local[static_cast<size_t>(v)];
        if (l < 0) {
          l = static_cast<int>(tile.global.size());
          tile.global.push_back(v);
          tile.points.push_back(cut.points[static_cast<size_t>(v)]);
          tile.locked.push_back(cut.locked[static_cast<size_t>(v)]);
        }
        out[c] = l;
      }
      tile.triangles.push_back(out);
    }
    for (int v : tile.global) local[static_cast<size_t>(v)] = -1;
  });
  return cut;
}

}  // namespace zel_tile_cut
