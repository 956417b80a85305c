/*
 * Extracts a 2D skeleton from elevation meshes by treating each one as terrain and keeping the
 * borders between its watershed basins. Run simplifies each mesh in place, segments it, merges
 * basins with the regularization threshold and collects the edges around the merged basins,
 * flattened to z = 0. These edges become lines in _skeletonPolyBody, and BorderCleaner then
 * removes the ones that reach the outer limits. GetSkeletonAsPolyBody only copies what Run has
 * stored, so it fails until a Run has produced a body.
 */
#include "ZelBuild2DSkeletonFromDistanceMapAsElevation.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelPolyBasinMergerOperator.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodyCopier.h"
#include "ZelPolyDecimateOper.h"
#include "ZelPolyLine.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelPolyWatershedSegmentationOperator.h"
#include "ZelSkeletonSwitches.h"
#include "ZelTolerance.h"

namespace {

int64_t Ticks() {
  // Nanoseconds divided by 100, so 1e7 ticks make a second; Run divides by that to log its time.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

// The representatives of skeleton vertices: among those within a length of a point, the
// one of the smallest vertex number, as a walk in vertex-number order would find first.
class Representatives {
 public:
  // For a zero length the cell side falls back to 1, which avoids a division by zero; then only
  // points at the very same position match.
  explicit Representatives(double iLength) : _length(iLength), _cell(iLength > 0 ? iLength : 1.0) {}
  int Find(int iVertex, const ZelMathPoint& iPoint) {
    const long cx = static_cast<long>(std::floor(iPoint.x / _cell)), cy = static_cast<long>(std::floor(iPoint.y / _cell));
    int best = std::numeric_limits<int>::max();
    // The cell side equals the length, so a point within reach lies in the same cell or in one
    // next to it. With length 0.1, x = 0.25 is in cell 2, and matches between 0.15 and 0.35 fall
    // in cells 1 to 3.
    for (long i = cx - 1; i <= cx + 1; ++i)
      for (long j = cy - 1; j <= cy + 1; ++j) {
        auto it = _grid.find(Key(i, j));
        if (it == _grid.end()) continue;
        for (int r : it->second)
          if (r < best && _points[r].DistanceTo(iPoint) <= _length) best = r;
      }
    if (best != std::numeric_limits<int>::max()) return best;
    // No representative is near enough, so the vertex becomes one itself. The outcome depends on
    // the order of the calls, and later points are compared with representatives only, not with
    // every vertex seen.
    _points[iVertex] = iPoint;
    _grid[Key(cx, cy)].push_back(iVertex);
    return iVertex;
  }

 private:
  static uint64_t Key(long i, long j) {
    // Negative cell numbers wrap to large unsigned values, so each half stays within its own 32
    // bits. Distant cells that share a key only add candidates, and Find still tests the true
    // distance.
    return (static_cast<uint64_t>(static_cast<uint32_t>(i)) << 32) | static_cast<uint32_t>(j);
  }
  double _length, _cell;
  std::unordered_map<int, ZelMathPoint> _points;
  std::unordered_map<uint64_t, std::vector<int>> _grid;
};

}  // namespace

// The meshes are held as plain pointers that this class does not free. They must stay alive until
// Run is done, and Run modifies them.
ZelBuild2DSkeletonFromDistanceMapAsElevation::ZelBuild2DSkeletonFromDistanceMapAsElevation(
    const SF::SFSWContext& iContext, std::vector<ZelIPolyMesh*> iMeshes, double iRegularizationThreshold,
    const ZelTolerance& iTolerance, int iSimplifierAndSmootherMode)
    : SF::SFContextedObject(iContext),
      _simplifierAndSmootherMode(iSimplifierAndSmootherMode),
      _regularizationThreshold(iRegularizationThreshold),
      _tolerance(iTolerance),
      _originalMesh(std::move(iMeshes)),
      _skeletonPolyBody(nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::NewNative(false))) {}

ZelBuild2DSkeletonFromDistanceMapAsElevation::~ZelBuild2DSkeletonFromDistanceMapAsElevation() {
  if (_originalMesh.empty())
    ZEL_DIAG_ERROR("empty list of input meshes : _originalMesh.size() == 0");
  _skeletonPolyBody = nullptr;
  // This class owns the operator through a raw pointer, so it is freed here and also before
  // RunWithoutCheck makes the next one.
  delete _watershedOpe;
  _watershedOpe = nullptr;
}

HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::Run() {
  const int64_t start = Ticks();
  ZEL_DIAG_INFO("-> run without check");
  const HRESULT hr = RunWithoutCheck();
  std::ostringstream elapsed;
  elapsed << static_cast<double>(Ticks() - start) / 1e7;
  ZEL_DIAG_INFO(" : Watershed segmentation elaps timer = : " + elapsed.str());
  return hr;
}

HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::RunWithoutCheck() {
  // Stays a failure until a mesh has gone through, so an empty mesh list returns E_FAIL.
  HRESULT status = E_FAIL;
  const bool synchronised =
      GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation);
  for (ZelIPolyMesh* meshii : _originalMesh) {
    ZEL_DIAG_RETURN_IF_NULL(meshii, E_INVALIDARG);
    // Simplifies the mesh within a chordal deviation of 1e-7, which keeps its shape practically
    // unchanged and leaves fewer triangles to segment.
    ZelPolyDecimateOper decimation(meshii, nullptr);
    decimation.SetChordalDeviation(1e-7);
    HRESULT hr = decimation.Run();
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    std::unique_ptr<ZelPolyMeshVertexIterator> vIter;
    hr = meshii->CreateVertexIterator(vIter);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    ZEL_DIAG_RETURN_IF_NULL(vIter, E_FAIL);
    // The numbers are collected first and removed afterwards, so the mesh does not change under
    // the running iterator.
    std::vector<int> unused;
    for (int v; vIter->Next(v);)
      if (!meshii->IsVertexInUse(v)) unused.push_back(v);
    for (int v : unused) meshii->RemoveVertex(v);

    delete _watershedOpe;
    _watershedOpe = ZelPolyWatershedSegmentationOperatorPriv::CreateInstancePriv(meshii, ZelGetDefaultTolerance());
    ZEL_DIAG_RETURN_IF_NULL(_watershedOpe, E_FAIL);
    if (synchronised) {
      // The merge length never falls below the coincidence length: 0.001 against a step of 0.05
      // gives 0.05, and a step of 0 leaves 0.001.
      _watershedOpe->SetSeedMergeLength(std::max(ZelGetDefaultTolerance().GetCoincidenceLength(), _discretizationStep));
      _watershedOpe->SetPlateauTolerance(0.001);
    }
    // Each step runs only when the one before it succeeded, so the test below sees the first
    // error.
    hr = _watershedOpe->ComputeElevations();
    if (hr >= 0) hr = _watershedOpe->ComputeAdjacency();
    if (hr >= 0) hr = _watershedOpe->ComputeMinima();
    if (hr >= 0) hr = _watershedOpe->Run(_watershedData);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    // The basins are read as triangle numbers of this refined mesh, so it, and not the input mesh,
    // goes to the merger and the extractor.
    nox::SharedPtr<ZelIPolyMesh> refinedMesh = _watershedOpe->refinedMesh();
    ZEL_DIAG_RETURN_IF_NULL(refinedMesh, E_FAIL);
    ZelPolyWatershedSegmentationData_t merged;
    hr = BasinMerger(_watershedData, refinedMesh.get(), merged, _regularizationThreshold);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    Points points;
    Edges edges;
    VertexMap vertexMap;
    hr = MergedBassinsBoundaryExtractor(merged, refinedMesh.get(), _skeletonPolyBody.get(), points, edges, vertexMap);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    status = hr;
  }
  return status;
}

// A successful merge that leaves no basin is turned into a failure, since there would be no
// boundary to extract from it.
HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::BasinMerger(ZelPolyWatershedSegmentationData_t& iData,
                                                                  ZelIPolyMesh* iMesh,
                                                                  ZelPolyWatershedSegmentationData_t& oData,
                                                                  double iThreshold) {
  std::unique_ptr<ZelPolyBasinMergerOperator> bassinsMerger(ZelPolyBasinMergerOperator::CreateInstance(iMesh, iData));
  ZEL_DIAG_RETURN_IF_NULL(bassinsMerger, E_INVALIDARG);
  const HRESULT hr = bassinsMerger->Run(oData, iThreshold);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  if (oData.m_Basins.empty()) return E_FAIL;
  return hr;
}

// Collects the outline edges of the merged basins as pairs of representative vertices, numbers
// those vertices and builds the body. oVertexMap leads from a mesh vertex to its skeleton number,
// counted from 1, or to -1 when its position cannot be read. With a null body the points, edges
// and map are still filled and 0 is returned.
HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::MergedBassinsBoundaryExtractor(
    ZelPolyWatershedSegmentationData_t& iData, ZelIPolyMesh* iMesh, ZelPolyBody* ioSkeletonBody, Points& oPoints,
    Edges& oEdges, VertexMap& oVertexMap) {
  _valleyPoints.clear();
  const int cleanupMode = ZelSkeletonSwitches::CleanupModeForBranchesOverValleys();
  Representatives representatives(_tolerance.GetCoincidenceLength());
  std::set<std::pair<int, int>> taken;
  for (const auto& [id, basin] : iData.m_Basins) {
    // The edges that an odd number of the basin's triangles use: its boundary.
    std::set<std::pair<int, int>> boundary;
    for (int t : basin->m_TriangleIndxs) {
      int v[3];
      if (iMesh->GetTriangleVertices(t, v[0], v[1], v[2]) < 0) break;
      for (int e = 0; e < 3; ++e) {
        // Sorting the two ends makes 2-3 and 3-2 the same edge, whichever way a triangle runs.
        const std::pair<int, int> edge(std::min(v[e], v[(e + 1) % 3]), std::max(v[e], v[(e + 1) % 3]));
        // A second use removes what the first put in. Triangles 1-2-3 and 2-4-3 share 2-3, which
        // cancels and leaves 1-2, 1-3, 2-4 and 3-4. An edge on the mesh rim has one triangle, so
        // it counts as boundary too.
        if (!boundary.erase(edge)) boundary.insert(edge);
      }
    }
    for (const auto& [a, b] : boundary) {
      ZelMathPoint pa, pb;
      HRESULT hr = iMesh->GetVertexPosition(a, pa);
      if (hr >= 0) hr = iMesh->GetVertexPosition(b, pb);
      ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
      // Height is dropped before the search, so vertices merge by their distance in the plane;
      // pa.z and pb.z are still needed for the valley test.
      const ZelMathPoint fa(pa.x, pa.y, 0.0), fb(pb.x, pb.y, 0.0);
      const int ra = representatives.Find(a, fa), rb = representatives.Find(b, fb);
      const std::pair<int, int> pair(std::min(ra, rb), std::max(ra, rb));
      // An edge between two basins is in the boundary of both, so the second basin meets the pair
      // again and skips it.
      if (taken.count(pair)) continue;
      // Both ends are registered before the edge can be dropped, so they can get a point even when
      // no edge uses them. BorderCleaner takes its limits from all these points.
      oVertexMap.emplace(ra, -1);
      oVertexMap.emplace(rb, -1);
      // With cleanup on, an edge with both ends below zero leaves the skeleton and only its points
      // are kept. One end at zero or above is enough to keep the edge.
      if (cleanupMode >= 1 && pa.z < 0 && pb.z < 0) {
        _valleyPoints.push_back(fa);
        _valleyPoints.push_back(fb);
        continue;
      }
      // An edge whose ends share a representative has shrunk to a point and gives no line.
      if (ra != rb) {
        oEdges.emplace_back(ra, rb);
        taken.insert(pair);
      }
    }
  }
  int next = 1;
  for (auto& [vertex, number] : oVertexMap) {
    ZelMathPoint p;
    if (number != -1 || iMesh->GetVertexPosition(vertex, p) != 0) continue;
    // The counter and oPoints grow together, so number n is the point at index n - 1. With
    // vertices 4, 9 and 12 and no position for 9, vertex 4 gets 1, 12 gets 2 and 9 stays at -1, so
    // edges at 9 are skipped later.
    number = next++;
    oPoints.emplace_back(p.x, p.y, 0.0);
  }
  if (!ioSkeletonBody) {
    ZelDiag::NullPtr(__func__, ZEL_FILE_STEM, __LINE__, "skeletonAsPolyBody");
    return 0;
  }
  const std::string& folder = ZelSkeletonSwitches::Build2DSkeletonFromDistanceMapAsElevationDumpPath();
  if (!folder.empty()) DumpEdgesAsObj(ZelSkeletonSwitches::DumpPath(folder, "BoundariesEdges.obj"), oPoints, oEdges, oVertexMap);
  const HRESULT converted = SkeletonToPolyBody(oPoints, oEdges, oVertexMap, ioSkeletonBody);
  ZEL_DIAG_RETURN_IF_FAILED(converted, converted);
  auto dump = [&](const char* iName, ZelPolyBody* iBody, int iLine) {
    const std::string path = ZelSkeletonSwitches::DumpPath(folder, std::string(iName) + ".poly");
    ZelDiag::Write(ZelDiag::Location(__func__, ZEL_FILE_STEM, iLine, ZelDiagLocation::Ln) + "  dumping PolyBody " + iName +
                   " to " + path);
    const HRESULT hr = ZelPolyStreamPolyBody(ZelUnicodeString(path), iBody, 1, 0x2fffffff, nullptr);
    if (hr < 0) ZelDiag::Failed(__func__, ZEL_FILE_STEM, iLine, hr);
  };
  if (!folder.empty()) dump("skeletonAsPolyBody", ioSkeletonBody, __LINE__);
  // BorderCleaner returns the body it was given, so the list below stores a borrowed pointer.
  // RunWithoutCheck passes the body owned by _skeletonPolyBody, which must therefore outlive any
  // use of the list.
  ZelPolyBody* SkeletonBody = BorderCleaner(ioSkeletonBody, oPoints);
  ZEL_DIAG_RETURN_IF_NULL(SkeletonBody, E_FAIL);
  if (!folder.empty()) dump("SkeletonBody", SkeletonBody, __LINE__);
  _skeletonBodies.push_back(SkeletonBody);
  return converted;
}

HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::DumpEdgesAsObj(const std::string& iFileName, Points iPoints,
                                                                    Edges iEdges, VertexMap iVertexMap) {
  std::ofstream out(iFileName);
  if (!out) {
    std::cerr << "Failed to open file: " << iFileName << std::endl;
    return E_FAIL;
  }
  for (const auto& p : iPoints) out << "v " << p.x << " " << p.y << " " << p.z << "\n";
  // OBJ counts vertices from 1 just like the skeleton numbers, so these are written unchanged.
  for (const auto& [a, b] : iEdges) {
    auto ia = iVertexMap.find(a), ib = iVertexMap.find(b);
    if (ia == iVertexMap.end() || ib == iVertexMap.end() || ia->second < 1 || ib->second < 1) continue;
    out << "l " << ia->second << " " << ib->second << "\n";
  }
  return 0;
}

// Gathers all the bodies in one new body, which the caller owns and has to release. If a copy
// fails, the half-filled body is released and null is returned.
ZelPolyBody* ZelBuild2DSkeletonFromDistanceMapAsElevation::PolyBodyCopier(const std::vector<ZelPolyBody*>& iBodies) {
  ZelPolyBody* body = ZelPolyBody::NewNative(false);
  if (!body) return nullptr;
  ZelPolyBodyCopier copier(0);
  for (ZelPolyBody* source : iBodies) {
    const HRESULT hr = copier.DoCopy(source, nullptr, nullptr, 0, body, nullptr, nullptr, nullptr);
    if (hr < 0) {
      ZEL_DIAG_FAILED(hr);
      body->Release();
      return nullptr;
    }
  }
  return body;
}

HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::GetSkeletonAsPolyBody(ZelPolyBody*& oBody) {
  if (_skeletonBodies.empty()) return E_FAIL;
  // The return code tells only that there was something to copy; a failed copy shows as a null
  // oBody.
  oBody = PolyBodyCopier(_skeletonBodies);
  return 0;
}

namespace {
// The point index of a skeleton vertex (skeleton number - 1), or -1 when the vertex has no
// readable position (no key, or -1) or its number is outside the points.
int PointIndex(const std::map<int, int>& iVertexMap, int iVertex, size_t iPointCount) {
  auto it = iVertexMap.find(iVertex);
  if (it == iVertexMap.end() || it->second < 1 || static_cast<size_t>(it->second) > iPointCount) return -1;
  return it->second - 1;
}
void Warning(const std::string& iText) { ZelNoxOutput::GetOut() << iText << std::endl; }
}  // namespace

// Below mode 1 each skeleton edge becomes its own two-point line; from mode 1 on, runs of edges
// are joined into longer lines.
HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::SkeletonToPolyBody(const Points& iPoints, const Edges& iEdges,
                                                                        const VertexMap& iVertexMap,
                                                                        ZelPolyBody* ioSkeletonAsPolyBody) {
  if (_simplifierAndSmootherMode >= 1)
    return SkeletonToPolyBodyImprovedEdges(iPoints, iEdges, iVertexMap, ioSkeletonAsPolyBody);
  ZEL_DIAG_RETURN_IF_NULL(ioSkeletonAsPolyBody, E_FAIL);
  std::map<int, ZelPolyVertex*> vertexOf;
  for (size_t i = 0; i < iEdges.size(); ++i) {
    const int ia = PointIndex(iVertexMap, iEdges[i].first, iPoints.size());
    const int ib = PointIndex(iVertexMap, iEdges[i].second, iPoints.size());
    // An end without a position has no point to read: the edge is skipped.
    if (ia < 0 || ib < 0) {
      Warning("WARNING: edge " + std::to_string(i) + " has a wrong startVtx or endVtx.");
      continue;
    }
    auto line = nox::SharedPtr<ZelPolyLine>::Adopt(ZelPolyLine::New(1, false, false));
    ZEL_DIAG_RETURN_IF_NULL(line, E_FAIL);
    line->AddVertex(iPoints[static_cast<size_t>(ia)]);
    line->AddVertex(iPoints[static_cast<size_t>(ib)]);
    // Edges that meet at a point get the same poly vertex, which is what connects them in the
    // body.
    for (int index : {ia, ib})
      if (!vertexOf.count(index)) vertexOf[index] = ioSkeletonAsPolyBody->MakeVertex();
    ioSkeletonAsPolyBody->MakeEdge(line.get(), vertexOf[ia], vertexOf[ib]);
  }
  return 0;
}

HRESULT ZelBuild2DSkeletonFromDistanceMapAsElevation::SkeletonToPolyBodyImprovedEdges(
    const Points& iPoints, const Edges& iEdges, const VertexMap& iVertexMap, ZelPolyBody* ioSkeletonAsPolyBody) {
  if (!ioSkeletonAsPolyBody) return E_FAIL;
  const int count = static_cast<int>(iPoints.size());
  std::map<int, std::vector<int>> neighbours;
  for (size_t i = 0; i < iEdges.size(); ++i) {
    const int ia = PointIndex(iVertexMap, iEdges[i].first, iPoints.size());
    const int ib = PointIndex(iVertexMap, iEdges[i].second, iPoints.size());
    // An edge from a point to itself would enter that point's list twice and falsify its neighbour
    // count, so it is left out together with edges that lack a point.
    if (ia == ib || ia < 0 || ib < 0 || ia >= count || ib >= count) {
      Warning("WARNING: edge " + std::to_string(i) + " has a wrong startVtx or endVtx.");
      continue;
    }
    neighbours[ia].push_back(ib);
    neighbours[ib].push_back(ia);
  }
  std::vector<int> blocking, chain;
  std::map<int, ZelPolyVertex*> vertexOfIndex;
  std::map<int, std::vector<char>> walked;
  std::map<int, bool> processed;
  for (int v = 0; v < count; ++v) {
    auto it = neighbours.find(v);
    if (it == neighbours.end()) continue;
    // Sorting makes the walks independent of the order of iEdges. It has to come before them,
    // because walked holds one flag for each position in this list.
    std::sort(it->second.begin(), it->second.end());
    if (it->second.size() == 2) {
      chain.push_back(v);
      continue;
    }
    blocking.push_back(v);
    walked[v].assign(it->second.size(), 0);
    ZelPolyVertex* curPolyVtx = Poly::MakeVertex(ioSkeletonAsPolyBody, iPoints[static_cast<size_t>(v)]);
    ZEL_DIAG_RETURN_IF_NULL(curPolyVtx, E_FAIL);
    vertexOfIndex[v] = curPolyVtx;
  }
  auto isBlocking = [&](int v) { return vertexOfIndex.count(v) != 0; };
  auto newLine = [](nox::SharedPtr<ZelPolyLine>& oLine) {
    oLine = nox::SharedPtr<ZelPolyLine>::Adopt(ZelPolyLine::New(1, false, false));
    return oLine.get() != nullptr;
  };
  // A closed walk (its last point is its first) as two edges that meet at its middle
  // point; the start vertex is made when iStart is null.
  auto splitLoop = [&](const std::vector<ZelMathPoint>& iWalk, ZelPolyVertex* iStart) -> HRESULT {
    constexpr const char* fn = "SkeletonToPolyBodyImprovedEdges";
    nox::SharedPtr<ZelPolyLine> line1, line2;
    if (!newLine(line1)) {
      ZelDiag::NullPtr(fn, ZEL_FILE_STEM, __LINE__, "line1");
      return E_FAIL;
    }
    if (!newLine(line2)) {
      ZelDiag::NullPtr(fn, ZEL_FILE_STEM, __LINE__, "line2");
      return E_FAIL;
    }
    // A walk s, a, b, c, s has five points, so h = 2: the lines are s, a, b and b, c, s. Neither
    // edge then starts and ends at the same vertex.
    const size_t h = (iWalk.size() - 1) / 2;
    for (size_t i = 0; i < iWalk.size(); ++i) {
      if (i <= h) line1->AddVertex(iWalk[i]);
      if (i >= h) line2->AddVertex(iWalk[i]);
    }
    ZelPolyVertex* startVtx = iStart ? iStart : Poly::MakeVertex(ioSkeletonAsPolyBody, iWalk.front());
    if (!startVtx) {
      ZelDiag::NullPtr(fn, ZEL_FILE_STEM, __LINE__, "startVtx");
      return E_FAIL;
    }
    ZelPolyVertex* middleVtx = Poly::MakeVertex(ioSkeletonAsPolyBody, iWalk[h]);
    if (!middleVtx) {
      ZelDiag::NullPtr(fn, ZEL_FILE_STEM, __LINE__, "middleVtx");
      return E_FAIL;
    }
    ioSkeletonAsPolyBody->MakeEdge(line1.get(), startVtx, middleVtx);
    ioSkeletonAsPolyBody->MakeEdge(line2.get(), middleVtx, startVtx);
    return S_OK;
  };
  HRESULT status = 0;
  for (int s : blocking) {
    ZelPolyVertex* S = vertexOfIndex[s];
    if (!S) {
      Warning("ERROR: a blocking vtx is not linked to a PolyVtx ! Id:" + std::to_string(s));
      return E_FAIL;
    }
    const std::vector<int>& next = neighbours[s];
    if (next.empty()) {
      Warning("WARNING: " + std::to_string(s) + " is not linked to a list of next vtx... Should not happen");
      continue;
    }
    for (size_t k = 0; k < next.size(); ++k) {
      // Already walked from the other end, so the line exists.
      if (walked[s][k]) continue;
      walked[s][k] = 1;
      nox::SharedPtr<ZelPolyLine> line;
      if (!newLine(line)) {
        ZEL_DIAG_NULL(line);
        return E_FAIL;
      }
      line->AddVertex(iPoints[static_cast<size_t>(s)]);
      int previous = s, current = next[k];
      while (!isBlocking(current)) {
        line->AddVertex(iPoints[static_cast<size_t>(current)]);
        processed[current] = true;
        const std::vector<int>& around = neighbours[current];
        if (around.size() != 2) {
          Warning("ERROR: a non-blocking vertex has a valence != 2.");
          return E_FAIL;
        }
        // A chain point has two neighbours, and the way on is the one the walk did not come from.
        const int following = around[0] == previous ? around[1] : around[0];
        previous = current;
        current = following;
      }
      line->AddVertex(iPoints[static_cast<size_t>(current)]);
      const std::vector<int>& back = neighbours[current];
      // Marks the arrival side too, otherwise the same line would be walked back from its other
      // end and made twice. For a loop this marks the second branch of s itself.
      for (size_t slot = 0; slot < back.size(); ++slot)
        if (back[slot] == previous) walked[current][slot] = 1;
      ZelPolyVertex* E = vertexOfIndex[current];
      if (E != S) {
        ioSkeletonAsPolyBody->MakeEdge(line.get(), S, E);
        continue;
      }
      // Back at the start: split the loop at its middle point.
      const int m = line->GetVertexCount();
      // The start is counted twice in m, so a loop needs three different points: s, a, b, s gives
      // m = 4 and passes.
      if (!(m - 1 > 2)) {
        Warning("ERROR: invalid edge: closed edge with less than 3 vertices. Start and end vtx =" + std::to_string(s));
        return E_FAIL;
      }
      if (const HRESULT hr = splitLoop(line->GetPoints(), S); hr < 0) return hr;
    }
  }
  // Cycles of chain vertices that touch no blocking vertex.
  for (;;) {
    // This has to follow the walks above. They mark each chain point that can be reached from a
    // blocking one, so the points left over belong to closed cycles. Each round marks at least c,
    // so the search ends.
    int c = -1;
    for (int v : chain)
      if (!processed[v]) {
        c = v;
        break;
      }
    if (c < 0) break;
    processed[c] = true;
    const std::vector<int>& around = neighbours[c];
    if (around.size() != 2) {
      Warning("WARNING: " + std::to_string(c) + " vtx has a valence != 2 while managing the unprocessed vtx. Valence=" +
              std::to_string(around.size()));
      continue;
    }
    std::vector<int> cycle{c};
    // The start is the lowest unprocessed index and the walk leaves toward its smaller neighbour,
    // so the result does not depend on the order of the edges.
    int previous = c, current = std::min(around[0], around[1]);
    bool broken = false;
    while (current != c) {
      const std::vector<int>& at = neighbours[current];
      processed[current] = true;
      if (at.size() != 2) {
        Warning("ERROR: a non-blocking vertex has a valence != 2. Case 2.");
        broken = true;
        break;
      }
      cycle.push_back(current);
      const int following = at[0] == previous ? at[1] : at[0];
      previous = current;
      current = following;
    }
    if (broken) {
      // A broken cycle makes the final status a failure, but the remaining cycles are still built.
      status = E_FAIL;
      continue;
    }
    const size_t n = cycle.size();
    if (n < 3) {
      Warning("WARNING: closed edge with less than 3 vertices... Invalid !");
      continue;
    }
    // splitLoop expects the first point again at the end. The count n was taken before this, so it
    // holds each point once.
    cycle.push_back(c);
    std::vector<ZelMathPoint> walk;
    walk.reserve(cycle.size());
    for (int v : cycle) walk.push_back(iPoints[static_cast<size_t>(v)]);
    if (const HRESULT hr = splitLoop(walk, nullptr); hr < 0) return hr;
  }
  return status;
}

// Deletes edges that touch the outer limits of the skeleton points, such as those left by the mesh
// rim, and returns the same body. An edge goes as a whole: with x limits 0 and 10, a line from (4,
// 5) to (10, 5) is removed, not shortened.
ZelPolyBody* ZelBuild2DSkeletonFromDistanceMapAsElevation::BorderCleaner(ZelPolyBody* ioBody, const Points& iPoints) {
  ZEL_DIAG_RETURN_IF_NULL(ioBody, nullptr);
  constexpr double kMax = 1.7976931348623157e308;
  // The limits start inverted, so the first point sets all four of them.
  double xmin = kMax, xmax = -kMax, ymin = kMax, ymax = -kMax;
  for (const auto& p : iPoints) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  // From the newest level the curve's two ends are tested, whatever its length.
  const bool ends =
      GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_BoundaryCornersAndBorderEnds);
  // Exact comparison can work here because the lines were built from the same points that set the
  // limits.
  auto onBorder = [&](const ZelMathPoint& p) { return p.x == xmin || p.x == xmax || p.y == ymin || p.y == ymax; };
  // Edges are only marked in the loop below, because it goes by edge number and a deletion in
  // between could shift the numbers.
  std::vector<ZelPolyEdge*> marked;
  for (int e = 1; e <= ioBody->GetEdgeCount(); ++e) {
    ZelPolyEdge* edge = ioBody->GetEdge(e);
    ZEL_DIAG_RETURN_IF_NULL(edge, nullptr);
    if (!Poly::GetStartVertex(edge) || !Poly::GetEndVertex(edge)) continue;
    ZelIPolyCurve* cc = Poly::GetCurve(edge);
    ZEL_DIAG_RETURN_IF_NULL(cc, nullptr);
    const ZelPolyCurveVertexPositionConstLayer& layer = cc->GetVertexPositionConstLayer();
    ZelMathPoint p0, p1;
    layer.GetPosition(0, p0);
    layer.GetPosition(ends ? cc->GetVertexCount() - 1 : 1, p1);
    if (onBorder(p0) || onBorder(p1)) marked.push_back(edge);
  }
  // A failed deletion is reported but does not stop the others, and the body is returned all the
  // same.
  for (ZelPolyEdge* edge : marked)
    if (ioBody->DeleteEdge(edge) < 0) {
      std::cerr << "Failed to delete edge" << std::endl;
      ZEL_DIAG_INFO("Deleted edges nbr is  : " + std::to_string(marked.size()));
    }
  return ioBody;
}
