/*
 * Writes meshes and bodies as OBJ text or binary STL. The public calls reduce their input to point
 * and triangle lists, plus lines for the edges of a body in OBJ, and pass them to one function per
 * format. That function checks the indices, opens a ZelAtomicFile, writes the large lists through
 * WriteChunks and ends in Close, which commits the file and reports a failure. Chunks are
 * formatted in parallel but reach the file in order, so the output does not depend on the number
 * of threads.
 */
#include "ZelPolyMeshWriters.h"
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <tbb/blocked_range.h>
#include <tbb/concurrent_queue.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include "ZelAtomicFile.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshCompactor.h"

namespace {

using Triangle = ZelIPolyMesh::Triangle;


// Runs before the file is opened, so a bad index leaves no file behind and the formatting code can
// index the points without tests of its own.
HRESULT CheckIndices(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles) {
  if (!ZelPolyMeshCompactor::IndicesInRange(iTriangles, iPoints.size())) {
    ZelDiag::Error("CheckIndices", ZEL_FILE_STEM, __LINE__, "triangle refers to a point that does not exist");
    return E_INVALIDARG;
  }
  return S_OK;
}

// Formats iCount items in chunks on all cores (iFormat(first, last, text) appends the
// bytes of items [first, last) to an empty text) and writes the chunks in their order. The
// texts written are formatted into again, not freed and allocated anew.
template <class Format>
bool WriteChunks(ZelAtomicFile& ioFile, size_t iCount, size_t iChunk, Format&& iFormat) {
  size_t next = 0;
  bool written = true;
  tbb::concurrent_queue<std::string> spare;
  // Bounds the chunks in flight, and so the text held in memory, to two per thread however long
  // the list is.
  const size_t tokens = 2 * static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void, std::pair<size_t, size_t>>(tbb::filter_mode::serial_in_order,
                                                        [&](tbb::flow_control& fc) -> std::pair<size_t, size_t> {
                                                          // After a failed write no further chunks are handed
                                                          // out; those already under way are formatted but not
                                                          // written.
                                                          if (next >= iCount || !written) {
                                                            fc.stop();
                                                            return {0, 0};
                                                          }
                                                          const size_t first = next;
                                                          // With 70000 items and chunks of 32768 the ranges
                                                          // are 0 to 32768, 32768 to 65536 and 65536 to 70000,
                                                          // each end excluded.
                                                          next = std::min(iCount, next + iChunk);
                                                          return {first, next};
                                                        }) &
          tbb::make_filter<std::pair<size_t, size_t>, std::string>(tbb::filter_mode::parallel,
                                                                   [&](std::pair<size_t, size_t> r) {
                                                                     std::string text;
                                                                     // Clearing keeps the capacity of a used text, and
                                                                     // iFormat relies on starting from an empty one.
                                                                     if (spare.try_pop(text)) text.clear();
                                                                     iFormat(r.first, r.second, text);
                                                                     return text;
                                                                   }) &
          tbb::make_filter<std::string, void>(tbb::filter_mode::serial_in_order, [&](std::string text) {
            // This stage is serial and in order, so a chunk finished early waits for those before
            // it.
            if (written) written = ioFile.Write(text.data(), text.size());
            spare.push(std::move(text));
          }));
  return written;
}

void AppendIndex(std::string& ioText, int iValue) {
  // The longest int, -2147483648, takes 11 characters.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), iValue);
  ioText.append(buffer, result.ptr);
}

// The file is written beside its target and renamed at the end: a failed write leaves
// the target untouched.
bool Open(ZelAtomicFile& iFile) {
  if (!iFile.IsOpen())
    ZelDiag::Error("Open", ZEL_FILE_STEM, __LINE__, "cannot open \"" + iFile.Path() + "\" for writing: " + iFile.Error());
  return iFile.IsOpen();
}

HRESULT Close(ZelAtomicFile& ioFile) {
  // The result of Commit alone decides the return value; callers come here after a failed write as
  // well.
  const bool ok = ioFile.Commit();
  if (!ok) ZelDiag::Error("Close", ZEL_FILE_STEM, __LINE__, "cannot write \"" + ioFile.Path() + "\": " + ioFile.Error());
  return ok ? S_OK : E_FAIL;
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, and
// always with a decimal point whatever the locale: 0.1 stays 0.1. At most 24 characters are
// needed.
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
  const bool written =
      WriteChunks(f, iPoints.size(), 32768,
                  [&](size_t first, size_t last, std::string& text) {
                    for (size_t i = first; i < last; ++i) AppendVertex(text, iPoints[i]);
                  }) &&
      WriteChunks(f, iTriangles.size(), 65536, [&](size_t first, size_t last, std::string& text) {
        for (size_t i = first; i < last; ++i) {
          const Triangle& t = iTriangles[i];
          text.append("f ");
          // OBJ counts vertices from 1, so index 0 is written as 1.
          AppendIndex(text, t[0] + 1);
          text.push_back(' ');
          AppendIndex(text, t[1] + 1);
          text.push_back(' ');
          AppendIndex(text, t[2] + 1);
          text.push_back('\n');
        }
      });
  if (!written) return Close(f);
  std::string text;
  auto flush = [&]() {
    f.Write(text);
    text.clear();
  };
  // Each line: its points, then one "l" line through them.
  size_t next = iPoints.size() + 1;
  for (const auto& line : iLines) {
    for (const auto& p : line) {
      AppendVertex(text, p);
    }
    text.append("l");
    // OBJ numbers all "v" lines of the file in one sequence, so the line points continue after the
    // mesh points. With 8 mesh points, a first line of 3 points is written as "l 9 10 11" and the
    // next one starts at 12.
    for (size_t i = 0; i < line.size(); ++i) text.append(" ").append(std::to_string(next + i));
    text.append("\n");
    next += line.size();
    // Keeps the buffer near 1 MiB when a body has many edges.
    if (text.size() > (1u << 20)) flush();
  }
  flush();
  return Close(f);
}

// Narrows to float and puts the lowest byte first whatever the byte order of the machine, moving
// ioOut on by 4. The value 1.0 has the bits 0x3F800000 and gives 00 00 80 3F.
void PutFloat(unsigned char*& ioOut, double iValue) {
  static_assert(sizeof(float) == 4);
  uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(iValue));
  for (int i = 0; i < 4; ++i) *ioOut++ = static_cast<unsigned char>(bits >> (8 * i));
}

HRESULT WriteStlGeometry(const std::string& iPath, const std::vector<ZelMathPoint>& iPoints,
                         const std::vector<Triangle>& iTriangles) {
  if (HRESULT hr = CheckIndices(iPoints, iTriangles); ZelFailed(hr)) return hr;
  // The triangle count of a binary STL is a 32-bit field.
  if (iTriangles.size() > UINT32_MAX) return E_INVALIDARG;
  ZelAtomicFile f(iPath);
  if (!Open(f)) return E_FAIL;
  // 80 bytes of free text, then the triangle count in the last 4, lowest byte first.
  unsigned char header[84] = {};
  std::memcpy(header, "binary STL", 10);
  const uint32_t count = static_cast<uint32_t>(iTriangles.size());
  for (int i = 0; i < 4; ++i) header[80 + i] = static_cast<unsigned char>(count >> (8 * i));
  f.Write(header, sizeof(header));
  WriteChunks(f, iTriangles.size(), 32768, [&](size_t first, size_t last, std::string& text) {
    // A record is 50 bytes: 12 floats for the normal and three corners, then 2 attribute bytes.
    // The text is sized and zeroed at once, so the records are filled in place and the attribute
    // bytes stay 0 when skipped.
    text.assign(50 * (last - first), '\0');
    unsigned char* out = reinterpret_cast<unsigned char*>(text.data());
    for (size_t t = first; t < last; ++t) {
      const ZelMathPoint& a = iPoints[static_cast<size_t>(iTriangles[t][0])];
      const ZelMathPoint& b = iPoints[static_cast<size_t>(iTriangles[t][1])];
      const ZelMathPoint& c = iPoints[static_cast<size_t>(iTriangles[t][2])];
      // The normal follows the corner order by the right-hand rule: (0,0,0), (1,0,0), (0,1,0)
      // gives (0,0,1).
      const ZelMathVector n = (b - a).Cross(c - a).Normalized();
      PutFloat(out, n.x); PutFloat(out, n.y); PutFloat(out, n.z);
      for (const ZelMathPoint* p : {&a, &b, &c}) { PutFloat(out, p->x); PutFloat(out, p->y); PutFloat(out, p->z); }
      out += 2;
    }
  });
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
  // A closed edge repeats its first point at the end, so that point gets two "v" lines.
  for (int e = 1; e <= iBody.GetEdgeCount(); ++e) lines.push_back(iBody.GetEdge(e)->GetPoints());
  return WriteObjGeometry(iPath, points, triangles, lines);
}

// STL holds nothing but triangles, so the edges of the body are not written.
HRESULT ZelPolyMeshWriters::WriteStl(const std::string& iPath, const ZelPolyBody& iBody) {
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> triangles;
  iBody.GetMergedGeometry(points, triangles);
  return WriteStlGeometry(iPath, points, triangles);
}
