#include "ZelPolyOrientation.h"
#include <algorithm>
#include <map>
#include <utility>

bool ZelOrientClosedSoupOutward(const std::vector<ZelMathPoint>& iPoints, std::vector<std::array<int, 3>>& ioTriangles) {
  const size_t n = ioTriangles.size();
  std::map<std::pair<int, int>, std::vector<std::pair<size_t, bool>>> edges;  // (tri, runs low->high)
  for (size_t t = 0; t < n; ++t)
    for (int e = 0; e < 3; ++e) {
      const int u = ioTriangles[t][e], v = ioTriangles[t][(e + 1) % 3];
      edges[std::minmax(u, v)].push_back({t, u < v});
    }
  for (const auto& [key, users] : edges)
    if (users.size() != 2) return false;
  std::vector<int> flip(n, -1), piece(n, -1);
  int pieces = 0;
  for (size_t seed = 0; seed < n; ++seed) {
    if (flip[seed] >= 0) continue;
    flip[seed] = 0;
    piece[seed] = pieces;
    std::vector<size_t> stack{seed};
    while (!stack.empty()) {
      const size_t t = stack.back();
      stack.pop_back();
      for (int e = 0; e < 3; ++e) {
        const int u = ioTriangles[t][e], v = ioTriangles[t][(e + 1) % 3];
        const auto& users = edges[std::minmax(u, v)];
        const auto& self = users[0].first == t ? users[0] : users[1];
        const auto& other = users[0].first == t ? users[1] : users[0];
        // Consistent neighbours run the shared edge in opposite directions.
        const int wanted = (self.second == other.second) ? 1 - flip[t] : flip[t];
        if (flip[other.first] < 0) {
          flip[other.first] = wanted;
          piece[other.first] = pieces;
          stack.push_back(other.first);
        } else if (flip[other.first] != wanted) {
          return false;  // not orientable
        }
      }
    }
    ++pieces;
  }
  for (size_t t = 0; t < n; ++t)
    if (flip[t]) std::swap(ioTriangles[t][1], ioTriangles[t][2]);
  std::vector<double> volume(static_cast<size_t>(pieces), 0.0);
  for (size_t t = 0; t < n; ++t) {
    const ZelMathPoint& a = iPoints[static_cast<size_t>(ioTriangles[t][0])];
    const ZelMathPoint& b = iPoints[static_cast<size_t>(ioTriangles[t][1])];
    const ZelMathPoint& c = iPoints[static_cast<size_t>(ioTriangles[t][2])];
    volume[static_cast<size_t>(piece[t])] +=
        (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
  }
  for (size_t t = 0; t < n; ++t)
    if (volume[static_cast<size_t>(piece[t])] < 0.0) std::swap(ioTriangles[t][1], ioTriangles[t][2]);
  return true;
}

