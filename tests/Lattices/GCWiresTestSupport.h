#pragma once
// Cross-sections made of wires for the wires and radial-wires lattice tests, and the
// lattices those tests expect, enumerated cell by cell.
#include <cmath>
#include <set>
#include <tuple>
#include <vector>
#include "ConformalGCLatticeTestSupport.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelTopTools.h"

namespace gcwires {

// A wire of the factory through the points (one edge).
inline ZelWire* Wire(ZelGeoFactory& ioFactory, std::vector<ZelMathPoint> iPoints) {
  ZelBody* body = ZelTopTools::CreateWireBody(ioFactory, {std::move(iPoints)});
  return body ? static_cast<ZelWire*>(body->GetDomain(0)) : nullptr;
}

// The four sides of the rectangle [x0,x1] x [y0,y1] at height z, one wire each, in order
// round the rectangle from (x0, y0) along x.
inline ZelListPtrZelWire Rectangle(ZelGeoFactory& ioFactory, double x0, double x1, double y0, double y1, double z) {
  const ZelMathPoint a(x0, y0, z), b(x1, y0, z), c(x1, y1, z), d(x0, y1, z);
  ZelListPtrZelWire wires;
  for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
    wires.Append(Wire(ioFactory, {p, q}));
  return wires;
}

using Key = std::tuple<long long, long long, long long>;
inline Key KeyOf(double x, double y, double z) {
  return {std::llround(x * 1e9), std::llround(y * 1e9), std::llround(z * 1e9)};
}

// The lattice of n x n x n cells of a grid mapped by iMap (i, j, k in 0..n, the grid
// coordinates): a cube cell gives the cell edges; a body-centred one the centre joined
// to the corners, with the cell edges on the six sides of the block (the envelope).
template <class Map>
gcrun::Shape Enumerate(int n, bool iBcc, Map iMap) {
  gcrun::Shape s;
  auto at = [&](double i, double j, double k) {
    const ZelMathPoint p = iMap(i, j, k);
    return KeyOf(p.x, p.y, p.z);
  };
  auto onSide = [&](int i, int j, int k) { return i == 0 || i == n || j == 0 || j == n || k == 0 || k == n; };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      for (int k = 0; k <= n; ++k) {
        s.nodes.insert(at(i, j, k));
        const int step[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const auto& d : step) {
          const int a = i + d[0], b = j + d[1], c = k + d[2];
          if (a > n || b > n || c > n) continue;
          // A cell edge lies on a side when both its ends do, on the same side.
          const bool side = (d[0] == 0 && (i == 0 || i == n)) || (d[1] == 0 && (j == 0 || j == n)) ||
                            (d[2] == 0 && (k == 0 || k == n));
          if (!iBcc || (side && onSide(i, j, k)))
            s.beams.insert(std::minmax(at(i, j, k), at(a, b, c)));
        }
      }
  if (iBcc)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
          const Key c = at(i + 0.5, j + 0.5, k + 0.5);
          s.nodes.insert(c);
          for (int corner = 0; corner < 8; ++corner)
            s.beams.insert(std::minmax(c, at(i + (corner & 1), j + ((corner >> 1) & 1), k + ((corner >> 2) & 1))));
        }
  return s;
}

}  // namespace gcwires
