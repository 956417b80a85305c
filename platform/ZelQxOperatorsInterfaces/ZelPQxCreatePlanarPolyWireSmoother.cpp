#include "ZelPQxCreatePlanarPolyWireSmoother.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <vector>
#include "ZelBody.h"
#include "ZelGeoFactory.h"

namespace {

constexpr int kSweeps = 8;

// The polyline resampled at about iStep along its length, ends kept.
std::vector<ZelMathPoint> Resample(const std::vector<ZelMathPoint>& iPoints, double iStep) {
  if (!(iStep > 0) || iPoints.size() < 2) return iPoints;
  double length = 0;
  for (size_t i = 1; i < iPoints.size(); ++i) length += iPoints[i].DistanceTo(iPoints[i - 1]);
  const int n = std::max(1, static_cast<int>(std::round(length / iStep)));
  std::vector<ZelMathPoint> out{iPoints.front()};
  size_t seg = 1;
  double walked = 0;  // length up to iPoints[seg - 1]
  for (int k = 1; k < n; ++k) {
    const double at = length * k / n;
    while (seg + 1 < iPoints.size() && walked + iPoints[seg].DistanceTo(iPoints[seg - 1]) < at) {
      walked += iPoints[seg].DistanceTo(iPoints[seg - 1]);
      ++seg;
    }
    const double l = iPoints[seg].DistanceTo(iPoints[seg - 1]);
    const double t = l > 0 ? (at - walked) / l : 0;
    out.push_back(iPoints[seg - 1] + (iPoints[seg] - iPoints[seg - 1]) * std::clamp(t, 0.0, 1.0));
  }
  out.push_back(iPoints.back());
  return out;
}

class Smoother final : public ZelPQxPlanarPolyWireSmoother {
 public:
  Smoother(ZelGeoFactory& iFactory, ZelBody& iBody) : _factory(iFactory), _body(iBody) {}
  void SetPlane(const ZelMathPlane& iPlane) override { _plane = iPlane; }
  void SetStep(double iStep) override { _step = iStep; }
  void SetAngle(double iAngle) override { _angle = iAngle; }
  ZelBody* GetResult() const override { return _result; }
  void Release() override { delete this; }

  int Run() override {
    _result = nullptr;
    ZelListPtrZelDomain wires;
    _body.GetDomains(1, 3, wires);
    if (wires.Size() == 0) return static_cast<int>(0x80004005u);
    const ZelMathVector n = _plane.GetNormal();
    auto project = [&](const ZelMathPoint& p) { return p - n * _plane.SignedDistance(p); };
    std::map<const ZelVertex*, nox::SharedPtr<ZelVertex>> vertices;
    auto vertexOf = [&](const ZelVertex* iVertex) -> ZelVertex* {
      if (!iVertex) return nullptr;
      auto& v = vertices[iVertex];
      if (!v) v = nox::MakeShared<ZelVertex>(_factory, project(iVertex->GetPoint()));
      return v.get();
    };
    std::map<const ZelEdge*, nox::SharedPtr<ZelEdge>> edges;
    std::vector<nox::SharedPtr<ZelWire>> made;
    for (int w = 1; w <= wires.Size(); ++w) {
      auto* wire = dynamic_cast<ZelWire*>(wires[w]);
      if (!wire) continue;
      std::vector<ZelEdge*> chain;
      for (int e = 0; e < wire->GetEdgeCount(); ++e) {
        const ZelEdge* edge = wire->GetEdge(e);
        auto& copy = edges[edge];
        if (!copy) copy = nox::MakeShared<ZelEdge>(_factory, vertexOf(edge->GetStart()), vertexOf(edge->GetEnd()),
                                                   Smooth(edge->GetPolyline(), project));
        chain.push_back(copy.get());
      }
      made.push_back(nox::MakeShared<ZelWire>(_factory, chain));
    }
    ZelBody* result = _factory.CreateBody();
    if (!result) return static_cast<int>(0x8007000Eu);
    for (const auto& w : made) result->AddDomain(w.get());
    _result = result;
    return 0;
  }

 private:
  template <class Project>
  std::vector<ZelMathPoint> Smooth(const std::vector<ZelMathPoint>& iPoints, Project iProject) const {
    std::vector<ZelMathPoint> flat;
    for (const auto& p : iPoints) flat.push_back(iProject(p));
    // Corners of the input stay: they split the polyline into runs smoothed one by one.
    std::vector<size_t> fixed{0};
    for (size_t i = 1; i + 1 < flat.size(); ++i) {
      const ZelMathVector a = flat[i] - flat[i - 1], b = flat[i + 1] - flat[i];
      if (a.Norm() > 0 && b.Norm() > 0 && a.GetAngleTo(b) > _angle) fixed.push_back(i);
    }
    if (flat.size() > 1) fixed.push_back(flat.size() - 1);
    std::vector<ZelMathPoint> out;
    for (size_t r = 0; r + 1 < fixed.size(); ++r) {
      std::vector<ZelMathPoint> run(flat.begin() + static_cast<long>(fixed[r]), flat.begin() + static_cast<long>(fixed[r + 1]) + 1);
      run = Resample(run, _step);
      for (int s = 0; s < kSweeps; ++s) {
        std::vector<ZelMathPoint> next = run;
        for (size_t i = 1; i + 1 < run.size(); ++i)
          next[i] = ZelMathPoint() + (run[i - 1].AsVector() + run[i].AsVector() * 2.0 + run[i + 1].AsVector()) / 4.0;
        run = std::move(next);
      }
      out.insert(out.end(), run.begin() + (out.empty() ? 0 : 1), run.end());
    }
    for (auto& p : out) p = iProject(p);
    return out.empty() ? flat : out;
  }

  ZelGeoFactory& _factory;
  ZelBody& _body;
  ZelMathPlane _plane;
  double _step = 0, _angle = M_PI;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelPQxPlanarPolyWireSmoother* ZelPQxCreatePlanarPolyWireSmoother(ZelGeoFactory* iFactory, const ZelTopData&,
                                                                 ZelBody* iBody) {
  if (!iFactory || !iBody) return nullptr;
  ZelListPtrZelDomain wires;
  iBody->GetDomains(1, 3, wires);
  if (wires.Size() == 0) return nullptr;
  return new (std::nothrow) Smoother(*iFactory, *iBody);
}
