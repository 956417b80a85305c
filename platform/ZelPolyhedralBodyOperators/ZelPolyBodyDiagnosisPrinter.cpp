/*
 * Walks the faces and then the edges of a body and gathers one line of text per fault, so an empty
 * list means ready. The print and the readiness count both run this same walk, so the number
 * returned matches the lines printed.
 */
#include "ZelPolyBodyDiagnosisPrinter.h"
#include <cmath>
#include "ZelNoxOutput.h"
#include "ZelPolyBody.h"

std::vector<std::string> ZelPolyBodyDiagnosisPrinter::Problems(const ZelPolyBody* iBody) {
  std::vector<std::string> out;
  if (!iBody) return {"no polyhedral body"};
  auto finite = [](const ZelMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  for (int f = 0; f < iBody->GetFaceCount(); ++f) {
    const ZelIPolyMesh* mesh = iBody->GetFace(f)->GetMesh();
    for (const auto& p : mesh->GetPoints())
      if (!finite(p)) out.push_back("face " + std::to_string(f) + ": a point is not finite");
    for (const auto& t : mesh->GetTriangles()) {
      bool bad = t[0] == t[1] || t[1] == t[2] || t[2] == t[0];
      for (int v : t) bad = bad || v < 0 || v >= mesh->GetVertexCount();
      // One line per triangle, however many of its tests fail: (0, 0, 9) in a mesh of four points
      // counts once.
      if (bad) out.push_back("face " + std::to_string(f) + ": a triangle refers to a missing or repeated point");
    }
  }
  // Edges are numbered from 1 up to and including the count, while faces start at 0.
  for (int e = 1; e <= iBody->GetEdgeCount(); ++e) {
    const auto& pts = iBody->GetEdge(e)->GetPoints();
    if (pts.size() < 2) out.push_back("edge " + std::to_string(e) + ": fewer than two points");
    for (const auto& p : pts)
      if (!finite(p)) out.push_back("edge " + std::to_string(e) + ": a point is not finite");
  }
  return out;
}

void ZelPolyBodyDiagnosisPrinter::PrintAllErrors(const ZelPolyBody* iBody, ZelNoxOutput& ioOut) {
  for (const auto& line : Problems(iBody)) ioOut << line << "\n";
}

int ZelPolyIsZelBodyReady(const ZelPolyBody* iBody, const ZelTolerance&, bool, ZelSoftwareConfiguration*, void*) {
  return static_cast<int>(ZelPolyBodyDiagnosisPrinter::Problems(iBody).size());
}
