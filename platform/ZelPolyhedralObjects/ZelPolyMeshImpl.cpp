/*
 * Stores an indexed triangle mesh whose vertices keep their numbers when removed: removal only
 * sets a flag. Two results are derived from the geometry, the kept check report and the count of
 * triangles per vertex. Changes to the geometry drop the report, while the counts are either
 * updated in place or marked stale and rebuilt by the next IsVertexInUse. Editing calls test their
 * arguments before changing anything.
 */
#include "ZelPolyMeshImpl.h"
#include <new>
#include "ZelPolyMeshChecker.h"

namespace {
constexpr int kInvalidArg = static_cast<int>(0x80070057u);

class VertexIterator : public ZelPolyMeshVertexIterator {
 public:
  // The iterator refers to the mesh without holding a reference, so the mesh must outlive it.
  // Vertices appended during a walk are still visited, as the count is read on each step.
  explicit VertexIterator(const ZelIPolyMesh& iMesh) : _mesh(iMesh) {}
  bool Next(int& oVertex) override {
    while (_next < _mesh.GetVertexCount()) {
      const int v = _next++;
      if (!_mesh.IsVertexRemoved(v)) {
        oVertex = v;
        return true;
      }
    }
    return false;
  }

 private:
  const ZelIPolyMesh& _mesh;
  int _next = 0;
};
}  // namespace

ZelPolyMeshImpl* ZelPolyMeshImpl::New(int, bool, bool) { return new (std::nothrow) ZelPolyMeshImpl(); }

void ZelPolyMeshImpl::SetGeometry(std::vector<ZelMathPoint> iPoints, std::vector<Triangle> iTriangles) {
  // Flags and normals belong to vertex numbers, so they survive when the points merely move and
  // are dropped when their number changes.
  if (iPoints.size() != _points.size()) {
    _removed.clear();
    _normals.clear();
  }
  _points = std::move(iPoints);
  _triangles = std::move(iTriangles);
  _usesStale = true;
  _check.reset();
}

void ZelPolyMeshImpl::KeepCheck(const ZelPolyMeshCheckReport& iReport) {
  _check = std::make_shared<const ZelPolyMeshCheckReport>(iReport);
}

void ZelPolyMeshImpl::Clear() {
  _points.clear();
  _triangles.clear();
  _removed.clear();
  _normals.clear();
  _usesStale = true;
  _check.reset();
}

int ZelPolyMeshImpl::AddVertex(const ZelMathPoint& iPoint, int& oIndex) {
  oIndex = static_cast<int>(_points.size());
  _points.push_back(iPoint);
  _check.reset();
  // An empty list means no vertex was ever removed; once it exists it must stay as long as
  // _points, because IsVertexRemoved indexes it by vertex.
  if (!_removed.empty()) _removed.push_back(0);
  if (!_usesStale) _uses.push_back(0);
  return 0;
}

int ZelPolyMeshImpl::AddTriangle(int iA, int iB, int iC, int& oIndex) {
  const int n = GetVertexCount();
  for (int v : {iA, iB, iC})
    if (v < 0 || v >= n || IsVertexRemoved(v)) return kInvalidArg;
  if (iA == iB || iB == iC || iC == iA) return kInvalidArg;
  oIndex = static_cast<int>(_triangles.size());
  _triangles.push_back({iA, iB, iC});
  _check.reset();
  // Stale counts are left alone, since the rebuild will count this triangle too.
  if (!_usesStale)
    for (int v : {iA, iB, iC}) ++_uses[static_cast<size_t>(v)];
  return 0;
}

int ZelPolyMeshImpl::GetTriangleVertices(int iTriangle, int& oA, int& oB, int& oC) const {
  if (iTriangle < 0 || iTriangle >= GetTriangleCount()) return kInvalidArg;
  const Triangle& t = _triangles[static_cast<size_t>(iTriangle)];
  oA = t[0];
  oB = t[1];
  oC = t[2];
  return 0;
}

int ZelPolyMeshImpl::GetVertexPosition(int iVertex, ZelMathPoint& oPoint) const {
  if (iVertex < 0 || iVertex >= GetVertexCount() || IsVertexRemoved(iVertex)) return kInvalidArg;
  oPoint = _points[static_cast<size_t>(iVertex)];
  return 0;
}

int ZelPolyMeshImpl::CreateVertexIterator(std::unique_ptr<ZelPolyMeshVertexIterator>& oIterator) const {
  oIterator = std::make_unique<VertexIterator>(*this);
  return 0;
}

bool ZelPolyMeshImpl::IsVertexInUse(int iVertex) const {
  if (iVertex < 0 || iVertex >= GetVertexCount()) return false;
  if (_usesStale) {
    _uses.assign(_points.size(), 0);
    for (const Triangle& t : _triangles)
      for (int v : t)
        if (v >= 0 && v < GetVertexCount()) ++_uses[static_cast<size_t>(v)];
    _usesStale = false;
  }
  return _uses[static_cast<size_t>(iVertex)] > 0;
}

int ZelPolyMeshImpl::RemoveVertex(int iVertex) {
  if (iVertex < 0 || iVertex >= GetVertexCount() || IsVertexInUse(iVertex)) return kInvalidArg;
  if (_removed.empty()) _removed.assign(_points.size(), 0);
  char& flag = _removed[static_cast<size_t>(iVertex)];
  // Returns 1 for a vertex already removed, which tells it apart from both success and a bad
  // argument.
  if (flag) return 1;
  flag = 1;
  _check.reset();
  return 0;
}

bool ZelPolyMeshImpl::IsVertexRemoved(int iVertex) const {
  return !_removed.empty() && iVertex >= 0 && iVertex < GetVertexCount() && _removed[static_cast<size_t>(iVertex)];
}
