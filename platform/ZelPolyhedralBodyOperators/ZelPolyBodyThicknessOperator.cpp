#include "ZelPolyBodyThicknessOperator.h"
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include "NoxSharedPtr.h"
#include "ZelMathTransformation.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"

namespace {
constexpr int kInvalidArg = static_cast<int>(0x80070057u);
constexpr int kFail = static_cast<int>(0x80004005u);
}  // namespace

void ZelPolyBodyThicknessOperator::SetOutputPolyBody(ZelPolyBody* iBody) { _output = iBody; }

ZelPolyBody* ZelPolyBodyThicknessOperator::GetResult() const { return _done ? _output : nullptr; }

int ZelPolyBodyThicknessOperator::Run(ZelPolyBody* iBody, const ZelMathTransformation* iTransformation, void*, void*) {
  _done = false;
  if (!iBody || !_output || !std::isfinite(_thickness1) || !std::isfinite(_thickness2) ||
      !(_thickness1 + _thickness2 > 0.0))
    return kInvalidArg;
  std::vector<ZelMathPoint> raw;
  std::vector<ZelIPolyMesh::Triangle> rawTriangles;
  iBody->GetMergedGeometry(raw, rawTriangles);
  // Faces triangulated one by one repeat their shared boundary points: weld exact copies.
  std::map<std::tuple<double, double, double>, int> index;
  std::vector<int> remap(raw.size());
  std::vector<ZelMathPoint> points;
  for (size_t i = 0; i < raw.size(); ++i) {
    const ZelMathPoint p = iTransformation ? (*iTransformation) * raw[i] : raw[i];
    auto [it, added] = index.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(points.size()));
    if (added) points.push_back(p);
    remap[i] = it->second;
  }
  std::vector<ZelIPolyMesh::Triangle> sheet;
  ZelMathVector normal;
  for (const auto& t : rawTriangles) {
    const ZelIPolyMesh::Triangle w{remap[static_cast<size_t>(t[0])], remap[static_cast<size_t>(t[1])],
                                   remap[static_cast<size_t>(t[2])]};
    if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) continue;
    sheet.push_back(w);
    normal = normal + (points[static_cast<size_t>(w[1])] - points[static_cast<size_t>(w[0])])
                          .Cross(points[static_cast<size_t>(w[2])] - points[static_cast<size_t>(w[0])]);
  }
  if (!(normal.Norm() > 0.0)) return kFail;
  normal = normal.Normalized();

  // Top points 0..n-1 (along the normal), bottom points n..2n-1.
  const int n = static_cast<int>(points.size());
  std::vector<ZelMathPoint> slab;
  slab.reserve(2 * points.size());
  for (const auto& p : points) slab.push_back(p + normal * _thickness1);
  for (const auto& p : points) slab.push_back(p - normal * _thickness2);
  std::vector<ZelIPolyMesh::Triangle> triangles;
  std::map<std::pair<int, int>, int> directed;  // bar a -> b and how often it is run so
  for (const auto& t : sheet) {
    triangles.push_back(t);
    triangles.push_back({t[0] + n, t[2] + n, t[1] + n});
    for (int e = 0; e < 3; ++e) ++directed[{t[e], t[(e + 1) % 3]}];
  }
  // A boundary bar is run once and never back; its wall faces away from the sheet.
  for (const auto& [bar, count] : directed) {
    if (directed.count({bar.second, bar.first})) continue;
    const int a = bar.first, b = bar.second;
    for (int k = 0; k < count; ++k) {
      triangles.push_back({a + n, b + n, b});
      triangles.push_back({a + n, b, a});
    }
  }
  auto mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  if (!mesh) return static_cast<int>(0x8007000Eu);
  mesh->SetGeometry(std::move(slab), std::move(triangles));
  _output->MakeFace(mesh.get());
  _done = true;
  return 0;
}
