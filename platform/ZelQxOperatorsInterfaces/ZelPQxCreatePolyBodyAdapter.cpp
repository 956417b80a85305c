#include "ZelPQxCreatePolyBodyAdapter.h"

#include <cstdint>
#include <new>
#include <optional>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ZelBody.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshCompactor.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyOrientation.h"
#include "ZelPolyPointWelder.h"

namespace {

bool TrianglesFit(const ZelFace& iFace) {
  const auto count = static_cast<int>(iFace.GetPoints().size());
  for (const auto& t : iFace.GetTriangles())
    for (int v : t)
      if (v < 0 || v >= count) return false;
  return true;
}

// Per face, the triangles to turn (one flag per triangle; empty when none turns).
using Turns = std::vector<std::vector<uint8_t>>;

// The one face of a volume whose shell was checked closed and outward, over points no
// two of which weld: the weld below leaves it as it is and its bars are consistent, so
// a lone piece stays as it is and several pieces turn by their nesting (none when the
// builder faced them so).
std::optional<Turns> CheckedFaceToTurn(const ZelVolume& iVolume, const std::vector<const ZelFace*>& iFaces) {
  if (iFaces.size() != 1 || iVolume.GetShellCount() != 1) return std::nullopt;
  const ZelShell& shell = *iVolume.GetShell(0);
  if (shell.GetFaceCount() != 1 || shell.GetFace(0) != iFaces[0] || !shell.GetChecked().closedOutward ||
      !shell.GetChecked().distinctPoints)
    return std::nullopt;
  const auto& points = iFaces[0]->GetPoints();
  const auto& triangles = iFaces[0]->GetTriangles();
  if (triangles.empty() || shell.GetChecked().nested) return Turns(1);
  return Turns{ZelPolyNestedTrianglesToTurn(points, triangles)};
}

// For a body of one closed volume: which triangles of its faces must be turned so that
// the volume's boundary points outward (walls of a cavity into the cavity). A face
// shared with another volume keeps the orientation of the volume it was made for, so a
// volume's own faces may disagree. Empty when the body is not one volume or its faces do
// not close.
// oChecked: the body is the one checked face of CheckedFaceToTurn.
Turns FacesToTurn(const ZelBody& iBody, const std::vector<const ZelFace*>& iFaces, bool& oChecked) {
  oChecked = false;
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  if (volumes.Size() != 1 || iFaces.empty()) return {};
  if (std::optional<Turns> turn = CheckedFaceToTurn(*volumes[1], iFaces)) {
    oChecked = true;
    return std::move(*turn);
  }
  std::vector<ZelMathPoint> raw;
  std::vector<std::array<int, 3>> triangles;
  std::vector<size_t> firstTriangle;
  for (const ZelFace* f : iFaces) {
    firstTriangle.push_back(triangles.size());
    const int offset = static_cast<int>(raw.size());
    for (const auto& t : f->GetTriangles()) triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    raw.insert(raw.end(), f->GetPoints().begin(), f->GetPoints().end());
  }
  firstTriangle.push_back(triangles.size());
  std::vector<ZelMathPoint> points;
  std::vector<int> welded;
  ZelPolyPointWelder::Weld(raw, 0.0, points, welded);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, triangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t)
      for (int& v : triangles[t]) v = welded[static_cast<size_t>(v)];
  });
  const std::vector<std::array<int, 3>> before = triangles;
  if (!ZelOrientClosedSoupOutward(points, triangles)) return {};
  Turns turn(iFaces.size());
  for (size_t f = 0; f < iFaces.size(); ++f) {
    std::vector<uint8_t> flags(firstTriangle[f + 1] - firstTriangle[f]);
    bool any = false;
    for (size_t t = firstTriangle[f]; t < firstTriangle[f + 1]; ++t)
      if (triangles[t] != before[t]) {
        flags[t - firstTriangle[f]] = 1;
        any = true;
      }
    if (any) turn[f] = std::move(flags);
  }
  return turn;
}

// What the checker reports of a face checked closed and manifold (every bar between two
// triangles of opposite directions, one fan around each point, no degenerate triangle)
// whose triangles use every one of its points: each bar bounds two of them.
ZelPolyMeshCheckReport CheckedFaceReport(const ZelFace& iFace) {
  ZelPolyMeshCheckReport report;
  report.vertexCount = static_cast<int>(iFace.GetPoints().size());
  report.triangleCount = static_cast<int>(iFace.GetTriangles().size());
  report.edgeCount = static_cast<int>(3 * iFace.GetTriangles().size() / 2);
  report.severalFanPointCount = 0;
  return report;
}

class PolyBodyAdapter final : public ZelIPQxPolyBodyAdapter {
 public:
  explicit PolyBodyAdapter(ZelBody& iBody) : _body(iBody) {}

  HRESULT GetPolyBody(ZelPolyBody*& oPolyBody, int iOption) override {
    oPolyBody = nullptr;
    if (iOption != 0) {
      ZEL_DIAG_NOT_SATISFIED(iOption == 0);
      return E_INVALIDARG;
    }
    if (!ZelPQxTopTools::IsANoxPolyhedralTopology(&_body)) {
      ZEL_DIAG_NOT_SATISFIED(ZelPQxTopTools::IsANoxPolyhedralTopology(&_body));
      return E_INVALIDARG;
    }
    std::vector<const ZelFace*> faces;
    std::vector<const ZelEdge*> edges;
    ZelListPtrZelCell cells;
    _body.GetCells(cells, -1);
    for (const ZelCell* c : cells) {
      if (c->IsATypeOf(ZelFaceType)) faces.push_back(static_cast<const ZelFace*>(c));
      if (c->IsATypeOf(ZelEdgeType)) edges.push_back(static_cast<const ZelEdge*>(c));
    }
    std::unordered_set<const ZelEdge*> bounding;
    for (const ZelFace* f : faces) {
      if (!TrianglesFit(*f)) {
        ZEL_DIAG_ERROR("face " + std::to_string(f->GetPersistentTag()) + " has a triangle outside its points");
        return E_INVALIDARG;
      }
      for (int l = 0; l < f->GetLoopCount(); ++l)
        for (int e = 0; e < f->GetLoop(l)->GetEdgeCount(); ++e) bounding.insert(f->GetLoop(l)->GetEdge(e));
    }
    auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
    if (!polyBody) {
      ZEL_DIAG_NULL(polyBody.get());
      return E_OUTOFMEMORY;
    }
    bool checked = false;
    const Turns turn = FacesToTurn(_body, faces, checked);
    for (size_t i = 0; i < faces.size(); ++i) {
      const ZelFace* f = faces[i];
      auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
      if (!mesh) return E_OUTOFMEMORY;
      auto triangles = ZelCopyLarge(f->GetTriangles());
      if (i < turn.size() && turn[i].size() == triangles.size())
        for (size_t t = 0; t < triangles.size(); ++t)
          if (turn[i][t]) std::swap(triangles[t][1], triangles[t][2]);
      mesh->SetGeometry(ZelCopyLarge(f->GetPoints()), std::move(triangles));
      // A checked face hands its check on (turning whole pieces keeps it).
      if (checked && ZelPolyMeshCompactor::IsCompact(f->GetTriangles(), f->GetPoints().size()))
        mesh->KeepCheck(CheckedFaceReport(*f));
      polyBody->MakeFace(mesh.get());
    }
    for (const ZelEdge* e : edges)
      if (!bounding.count(e)) polyBody->AddPolyline(e->GetPolyline());
    oPolyBody = polyBody.Detach();
    return S_OK;
  }

 private:
  ZelBody& _body;
};

}  // namespace

ZelIPQxPolyBodyAdapter* ZelPQxCreatePolyBodyAdapter(ZelBody* iBody, ZelSoftwareConfiguration*) {
  if (!iBody) return nullptr;
  return new (std::nothrow) PolyBodyAdapter(*iBody);
}
