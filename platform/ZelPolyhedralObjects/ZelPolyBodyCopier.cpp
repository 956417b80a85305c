/*
 * Appends a copy of one polyhedral body to another, passing each point through the transformation
 * when one is given. Faces and polylines come first, then vertices, then edges, because a new edge
 * must be handed the copied vertices at its ends. A table from source vertex to copy links those
 * last two steps.
 */
#include "ZelPolyBodyCopier.h"
#include <map>
#include "ZelMathTransformation.h"
#include "ZelPolyBody.h"
#include "ZelPolyLine.h"
#include "ZelPolyMeshImpl.h"

int ZelPolyBodyCopier::DoCopy(const ZelPolyBody* iSource, const ZelMathTransformation* iTransformation,
                              const void* iFrameLayers, int iFlags, ZelPolyBody* ioTarget, void* iObserver, void* iMap,
                              void* iFilter) const {
  constexpr int kInvalidArg = static_cast<int>(0x80070057u);
  // The same body twice is refused because the loops below read the source's counts again on each
  // pass, and would chase their own additions.
  if (!iSource || !ioTarget || iSource == ioTarget || _meshImplementation != 0 || iFrameLayers || iFlags || iObserver ||
      iMap || iFilter)
    return kInvalidArg;
  auto map = [&](ZelMathPoint p) { return iTransformation ? (*iTransformation) * p : p; };
  for (int f = 0; f < iSource->GetFaceCount(); ++f) {
    const ZelIPolyMesh* mesh = iSource->GetFace(f)->GetMesh();
    auto copy = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
    std::vector<ZelMathPoint> points = mesh->GetPoints();
    for (auto& p : points) p = map(p);
    copy->SetGeometry(std::move(points), mesh->GetTriangles());
    ioTarget->MakeFace(copy.get());
  }
  for (int l = 0; l < iSource->GetPolylineCount(); ++l) {
    std::vector<ZelMathPoint> points = iSource->GetPolyline(l);
    for (auto& p : points) p = map(p);
    ioTarget->AddPolyline(std::move(points));
  }
  std::map<const ZelPolyVertex*, ZelPolyVertex*> vertices;
  for (int v = 1; v <= iSource->GetVertexCount(); ++v) {
    const ZelPolyVertex* source = iSource->GetVertex(v);
    vertices[source] = source->HasPosition() ? ioTarget->MakeVertex(map(source->GetPosition())) : ioTarget->MakeVertex();
  }
  // Gives null for an end the edge lacks, which MakeEdge accepts as an edge without that vertex.
  auto vertexOf = [&](const ZelPolyVertex* iVertex) -> ZelPolyVertex* {
    auto it = vertices.find(iVertex);
    return it == vertices.end() ? nullptr : it->second;
  };
  for (int e = 1; e <= iSource->GetEdgeCount(); ++e) {
    const ZelPolyEdge* edge = iSource->GetEdge(e);
    if (const ZelIPolyCurve* curve = Poly::GetCurve(edge)) {
      // The line is filled before MakeEdge is called, since a curve edge takes its points from the
      // curve when it is constructed.
      auto line = nox::SharedPtr<ZelPolyLine>::Adopt(ZelPolyLine::New(1, false, false));
      for (const auto& p : curve->GetPoints()) line->AddVertex(map(p));
      ioTarget->MakeEdge(line.get(), vertexOf(Poly::GetStartVertex(edge)), vertexOf(Poly::GetEndVertex(edge)));
    } else {
      std::vector<ZelMathPoint> points = edge->GetPoints();
      for (auto& p : points) p = map(p);
      ioTarget->MakeEdge(std::move(points));
    }
  }
  return 0;
}
