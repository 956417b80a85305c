#include "ZelPQxPolyWireImport.h"
#include <array>
#include <map>
#include <vector>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPolyBody.h"

HRESULT ZelPQxImportPolyWireBody(ZelGeoFactory& iFactory, const ZelPolyBody& iPolyBody, ZelBody*& oBody) {
  oBody = nullptr;
  if (iPolyBody.GetEdgeCount() == 0 || iPolyBody.GetTriangleCount() > 0) {
    ZEL_DIAG_ERROR("a wire body is made of a polyhedral body of edges only");
    return E_FAIL;
  }
  // Vertices: by polyhedral vertex when the edge has one, else by coordinates.
  std::map<const ZelPolyVertex*, int> byVertex;
  std::map<std::array<double, 3>, int> byPoint;
  std::vector<nox::SharedPtr<ZelVertex>> vertices;
  auto vertexOf = [&](const ZelPolyVertex* iVertex, const ZelMathPoint& iPoint) {
    if (iVertex)
      if (auto it = byVertex.find(iVertex); it != byVertex.end()) return it->second;
    const std::array<double, 3> key{iPoint.x, iPoint.y, iPoint.z};
    auto found = byPoint.find(key);
    const int index = found != byPoint.end() ? found->second : static_cast<int>(vertices.size());
    if (found == byPoint.end()) {
      vertices.push_back(nox::MakeShared<ZelVertex>(iFactory, iPoint));
      byPoint.emplace(key, index);
    }
    if (iVertex) byVertex.emplace(iVertex, index);
    return index;
  };
  struct Link {
    int start, end;
  };
  std::vector<Link> links;
  std::vector<nox::SharedPtr<ZelEdge>> edges;
  std::vector<std::vector<int>> incident;
  for (int e = 1; e <= iPolyBody.GetEdgeCount(); ++e) {
    const ZelPolyEdge* edge = iPolyBody.GetEdge(e);
    const auto& pts = edge->GetPoints();
    if (pts.size() < 2) continue;
    const int a = vertexOf(Poly::GetStartVertex(edge), pts.front());
    const int b = vertexOf(Poly::GetEndVertex(edge), pts.back());
    links.push_back({a, b});
    edges.push_back(nox::MakeShared<ZelEdge>(iFactory, vertices[static_cast<size_t>(a)].get(),
                                             vertices[static_cast<size_t>(b)].get(), pts));
  }
  incident.assign(vertices.size(), {});
  for (size_t e = 0; e < links.size(); ++e) {
    incident[static_cast<size_t>(links[e].start)].push_back(static_cast<int>(e));
    if (links[e].end != links[e].start) incident[static_cast<size_t>(links[e].end)].push_back(static_cast<int>(e));
  }
  std::vector<char> used(links.size(), 0);
  auto through = [&](int v) { return incident[static_cast<size_t>(v)].size() == 2; };
  auto other = [&](int e, int v) { return links[static_cast<size_t>(e)].start == v ? links[static_cast<size_t>(e)].end : links[static_cast<size_t>(e)].start; };
  std::vector<nox::SharedPtr<ZelWire>> wires;
  auto walk = [&](int iEdge, int iFrom) {
    std::vector<ZelEdge*> chain;
    int e = iEdge, v = iFrom;
    while (e >= 0 && !used[static_cast<size_t>(e)]) {
      used[static_cast<size_t>(e)] = 1;
      chain.push_back(edges[static_cast<size_t>(e)].get());
      v = other(e, v);
      int next = -1;
      if (through(v))
        for (int f : incident[static_cast<size_t>(v)])
          if (!used[static_cast<size_t>(f)]) next = f;
      e = next;
    }
    wires.push_back(nox::MakeShared<ZelWire>(iFactory, chain));
  };
  // Open chains start at vertices not passed through; what is left are closed chains.
  for (size_t v = 0; v < vertices.size(); ++v)
    if (!through(static_cast<int>(v)))
      for (int e : incident[v])
        if (!used[static_cast<size_t>(e)]) walk(e, static_cast<int>(v));
  for (size_t e = 0; e < links.size(); ++e)
    if (!used[e]) walk(static_cast<int>(e), links[e].start);
  ZelBody* body = iFactory.CreateBody();
  if (!body) return E_OUTOFMEMORY;
  for (const auto& w : wires) body->AddDomain(w.get());
  oBody = body;
  return S_OK;
}
