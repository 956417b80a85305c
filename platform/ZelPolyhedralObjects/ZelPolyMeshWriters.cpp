#include "ZelPolyMeshWriters.h"
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include "ZelAtomicFile.h"
#include "ZelPolyBody.h"

namespace {

using Triangle = ZelIPolyMesh::Triangle;


HRESULT CheckIndices(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles) {
  const int n = static_cast<int>(iPoints.size());
  for (const auto& t : iTriangles)
    for (int v : t)
      if (v < 0 || v >= n) {
        ZelDiag::Error("CheckIndices", ZEL_FILE_STEM, __LINE__, "triangle refers to a point that does not exist");
        return E_INVALIDARG;
      }
  return S_OK;
}

// The file is written beside its target and renamed at the end: a failed write leaves
// the target untouched.
bool Open(ZelAtomicFile& iFile) {
  if (!iFile.IsOpen())
    ZelDiag::Error("Open", ZEL_FILE_STEM, __LINE__, "cannot open \"" + iFile.Path() + "\" for writing: " + iFile.Error());
  return iFile.IsOpen();
}

HRESULT Close(ZelAtomicFile& ioFile) {
  const bool ok = ioFile.Commit();
  if (!ok) ZelDiag::Error("Close", ZEL_FILE_STEM, __LINE__, "cannot write \"" + ioFile.Path() + "\": " + ioFile.Error());
  return ok ? S_OK : E_FAIL;
}

void AppendNumber(std::string& ioText, double iValue) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), iValue);
  ioText.append(buffer, result.ptr);
}

// One OBJ "v" line.
void AppendVertex(std::string& ioText, const ZelMathPoint& iPoint) {
  ioText.append("v ");
  AppendNumber(ioText, iPoint.x);
  ioText.push_back(' ');
  AppendNumber(ioText, iPoint.y);
  ioText.push_back(' ');
  AppendNumber(ioText, iPoint.z);
  ioText.push_back('\n');
}

HRESULT WriteObjGeometry(const std::string& iPath, const std::vector<ZelMathPoint>& iPoints,
                         const std::vector<Triangle>& iTriangles,
                         const std::vector<std::vector<ZelMathPoint>>& iLines = {}) {
  if (HRESULT hr = CheckIndices(iPoints, iTriangles); ZelFailed(hr)) return hr;
  ZelAtomicFile f(iPath);
  if (!Open(f)) return E_FAIL;
  std::string text;
  text.reserve(1 << 20);
  auto flush = [&]() {
    f.Write(text);
    text.clear();
  };
  for (const auto& p : iPoints) {
    AppendVertex(text, p);
    if (text.size() > (1u << 20)) flush();
  }
  for (const auto& t : iTriangles) {
    text.append("f ").append(std::to_string(t[0] + 1)).append(" ").append(std::to_string(t[1] + 1));
    text.append(" ").append(std::to_string(t[2] + 1)).append("\n");
    if (text.size() > (1u << 20)) flush();
  }
  // Each line: its points, then one "l" line through them.
  size_t next = iPoints.size() + 1;
  for (const auto& line : iLines) {
    for (const auto& p : line) {
      AppendVertex(text, p);
    }
    text.append("l");
    for (size_t i = 0; i < line.size(); ++i) text.append(" ").append(std::to_string(next + i));
    text.append("\n");
    next += line.size();
    if (text.size() > (1u << 20)) flush();
  }
  flush();
  return Close(f);
}

void PutFloat(unsigned char*& ioOut, double iValue) {
  static_assert(sizeof(float) == 4);
  uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(iValue));
  for (int i = 0; i < 4; ++i) *ioOut++ = static_cast<unsigned char>(bits >> (8 * i));
}

HRESULT WriteStlGeometry(const std::string& iPath, const std::vector<ZelMathPoint>& iPoints,
                         const std::vector<Triangle>& iTriangles) {
  if (HRESULT hr = CheckIndices(iPoints, iTriangles); ZelFailed(hr)) return hr;
  if (iTriangles.size() > UINT32_MAX) return E_INVALIDARG;
  ZelAtomicFile f(iPath);
  if (!Open(f)) return E_FAIL;
  unsigned char header[84] = {};
  std::memcpy(header, "binary STL", 10);
  const uint32_t count = static_cast<uint32_t>(iTriangles.size());
  for (int i = 0; i < 4; ++i) header[80 + i] = static_cast<unsigned char>(count >> (8 * i));
  f.Write(header, sizeof(header));
  std::vector<unsigned char> block;
  block.reserve(50 * 4096);
  for (size_t first = 0; first < iTriangles.size(); first += 4096) {
    const size_t last = std::min(iTriangles.size(), first + 4096);
    block.assign(50 * (last - first), 0);
    unsigned char* out = block.data();
    for (size_t t = first; t < last; ++t) {
      const ZelMathPoint& a = iPoints[static_cast<size_t>(iTriangles[t][0])];
      const ZelMathPoint& b = iPoints[static_cast<size_t>(iTriangles[t][1])];
      const ZelMathPoint& c = iPoints[static_cast<size_t>(iTriangles[t][2])];
      const ZelMathVector n = (b - a).Cross(c - a).Normalized();
      PutFloat(out, n.x); PutFloat(out, n.y); PutFloat(out, n.z);
      for (const ZelMathPoint* p : {&a, &b, &c}) { PutFloat(out, p->x); PutFloat(out, p->y); PutFloat(out, p->z); }
      out += 2;
    }
    if (!f.Write(block.data(), block.size())) break;
  }
  return Close(f);
}

}  // namespace

HRESULT ZelPolyMeshWriters::WriteObj(const std::string& iPath, const ZelIPolyMesh& iMesh) {
  return WriteObjGeometry(iPath, iMesh.GetPoints(), iMesh.GetTriangles());
}

HRESULT ZelPolyMeshWriters::WriteStl(const std::string& iPath, const ZelIPolyMesh& iMesh) {
  return WriteStlGeometry(iPath, iMesh.GetPoints(), iMesh.GetTriangles());
}

HRESULT ZelPolyMeshWriters::WriteObj(const std::string& iPath, const ZelPolyBody& iBody) {
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> triangles;
  iBody.GetMergedGeometry(points, triangles);
  std::vector<std::vector<ZelMathPoint>> lines;
  for (int e = 1; e <= iBody.GetEdgeCount(); ++e) lines.push_back(iBody.GetEdge(e)->GetPoints());
  return WriteObjGeometry(iPath, points, triangles, lines);
}

HRESULT ZelPolyMeshWriters::WriteStl(const std::string& iPath, const ZelPolyBody& iBody) {
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> triangles;
  iBody.GetMergedGeometry(points, triangles);
  return WriteStlGeometry(iPath, points, triangles);
}
