/*
 * Serialises a polyhedral body into one string in memory, then hands it to a ZelAtomicFile with a
 * single Write followed by Commit. Arguments are checked before the text is built, and the file is
 * opened only once the text is complete, so a rejected call never reaches the disk. The content
 * mask works by setting counts to zero, which makes the matching loops run no times.
 */
#include "ZelPolyStreamPolyBody.h"
#include "ZelAtomicFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

#include "ZelPolyBody.h"

namespace {

void AppendNumber(std::string& ioLine, double iValue) {
  // Handled before to_chars so that the sign or payload of a NaN never reaches the text.
  if (std::isnan(iValue)) {
    ioLine += "nan";
    return;
  }
  if (std::isinf(iValue)) {
    ioLine += iValue > 0 ? "inf" : "-inf";
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the conversion fits. It ignores the locale and adds no terminating null, hence the append up
  // to result.ptr.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), iValue);
  ioLine.append(buffer, result.ptr);
}

// Key 'v' with the point (1, 0.5, -2) gives the line "v 1 0.5 -2".
void AppendPoint(std::string& ioText, char iKey, const ZelMathPoint& iPoint) {
  ioText += iKey;
  for (int c = 0; c < 3; ++c) {
    ioText += ' ';
    AppendNumber(ioText, iPoint[c]);
  }
  ioText += '\n';
}

std::string Format(const ZelPolyBody& iBody, unsigned iMask) {
  std::string text = "ZelPolyBody 1\n";
  const int faceCount = (iMask & ZelPolyStreamFaces) ? iBody.GetFaceCount() : 0;
  text += "faces " + std::to_string(faceCount) + "\n";
  for (int f = 0; f < faceCount; ++f) {
    // The face line takes its counts from the mesh's count methods, while the lines below come
    // from its arrays; a reader depends on the two agreeing.
    const ZelIPolyMesh* mesh = iBody.GetFace(f)->GetMesh();
    text += "face " + std::to_string(f) + " " + std::to_string(mesh->GetVertexCount()) + " " +
            std::to_string(mesh->GetTriangleCount()) + "\n";
    for (const ZelMathPoint& p : mesh->GetPoints()) AppendPoint(text, 'v', p);
    for (const auto& t : mesh->GetTriangles())
      text += "t " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
  }
  const int polylineCount = (iMask & ZelPolyStreamPolylines) ? iBody.GetPolylineCount() : 0;
  text += "polylines " + std::to_string(polylineCount) + "\n";
  for (int l = 0; l < polylineCount; ++l) {
    const auto& points = iBody.GetPolyline(l);
    text += "polyline " + std::to_string(l) + " " + std::to_string(points.size()) + "\n";
    for (const ZelMathPoint& p : points) AppendPoint(text, 'p', p);
  }
  // Edges: their points, and the 1-based positions of their start and end vertices in the
  // body's vertex list (0: none).
  const int edgeCount = (iMask & ZelPolyStreamEdges) ? iBody.GetEdgeCount() : 0;
  if (edgeCount > 0) text += "edges " + std::to_string(edgeCount) + "\n";
  // Matches by pointer identity, not coordinates, walking the vertex list from 1 so that 0 stays
  // free for a null or unlisted vertex. The search is linear and runs twice per edge, so its cost
  // grows with edges times vertices.
  auto position = [&](const ZelPolyVertex* iVertex) {
    for (int v = 1; iVertex && v <= iBody.GetVertexCount(); ++v)
      if (iBody.GetVertex(v) == iVertex) return v;
    return 0;
  };
  // Edges are fetched from 1, unlike faces and polylines, which are fetched from 0.
  for (int e = 1; e <= edgeCount; ++e) {
    const ZelPolyEdge* edge = iBody.GetEdge(e);
    const auto& points = edge->GetPoints();
    text += "edge " + std::to_string(e) + " " + std::to_string(points.size()) + " " +
            std::to_string(position(Poly::GetStartVertex(edge))) + " " +
            std::to_string(position(Poly::GetEndVertex(edge))) + "\n";
    for (const ZelMathPoint& p : points) AppendPoint(text, 'p', p);
  }
  text += "end\n";
  return text;
}

}  // namespace

HRESULT ZelPolyStreamPolyBody(const ZelUnicodeString& iPath, const ZelPolyBody* iPolyBody, int iMode,
                              unsigned iContentMask, void* iReserved) {
  if (!iPolyBody) {
    ZEL_DIAG_NULL(iPolyBody);
    return E_INVALIDARG;
  }
  if (iPath.IsEmpty() || iMode != 1 || iReserved) {
    ZEL_DIAG_NOT_SATISFIED(!iPath.IsEmpty() && iMode == 1 && !iReserved);
    return E_INVALIDARG;
  }
  const std::string text = Format(*iPolyBody, iContentMask);
  ZelAtomicFile file(iPath.str());
  if (!file.IsOpen()) {
    ZEL_DIAG_ERROR("cannot open " + iPath.str() + " for writing: " + file.Error());
    return E_FAIL;
  }
  // Commit is skipped when Write fails, and file.Error() supplies the detail for either failure.
  if (!file.Write(text) || !file.Commit()) {
    ZEL_DIAG_ERROR("cannot write " + iPath.str() + ": " + file.Error());
    return E_FAIL;
  }
  return S_OK;
}
