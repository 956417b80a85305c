/*
 * Makes one closed volume out of the faces of a body by welding points that lie within a
 * tolerance. Run gathers the faces over one point array, welds, checks that the triangles close,
 * turns them outward if needed, then builds the new body and reports it to the journal. It tries
 * the set tolerance first and falls back to zero when that does not close. A body already checked
 * as closed skips the check when the weld changes nothing. The result is set last, so a failed run
 * leaves it null.
 */
#include "ZelPQxCreateCloseOperator.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelLargeArrayAllocator.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxPolyTopology.h"
#include "ZelPolyRanks.h"

namespace {

using ZelPQxPolyTopology::Triangle;

// Run can be repeated, for example after a change of tolerance, since it starts afresh from _body
// each time. Release deletes the object, so no call may follow it.
class CloseOperator final : public ZelIPQxCloseOperator {
 public:
  CloseOperator(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody)
      : _factory(iFactory), _topData(iTopData), _body(iBody), _tolerance(iFactory.GetTolerance().GetResolution()) {}

  void SetCloseTolerance(double iTolerance) override {
    // Negative, infinite and NaN values are ignored and the former tolerance stays. Zero is
    // accepted and leaves Run with a single pass.
    if (iTolerance >= 0.0 && std::isfinite(iTolerance)) _tolerance = iTolerance;
  }
  double GetCloseTolerance() const override { return _tolerance; }
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }

  int Run() override {
    _result = nullptr;
    ZelListPtrZelCell cells;
    _body->GetCells(cells, 2);
    std::vector<ZelFace*> inputFaces;
    for (ZelCell* c : cells)
      if (c->IsATypeOf(ZelFaceType)) inputFaces.push_back(static_cast<ZelFace*>(c));
    if (inputFaces.empty()) {
      ZEL_DIAG_ERROR("the body has no face to close");
      return E_FAIL;
    }
    // All faces over one point array (a lone face's own, read in place).
    std::vector<ZelMathPoint> gathered;
    // For a lone face this avoids copying its points, and gathered stays empty. Otherwise it
    // refers to the vector filled just below; the reference is to the vector itself, so growth
    // does not invalidate it.
    const std::vector<ZelMathPoint>& raw = inputFaces.size() == 1 ? inputFaces[0]->GetPoints() : gathered;
    std::vector<std::vector<Triangle>> faces(inputFaces.size());
    for (size_t f = 0; f < inputFaces.size(); ++f) {
      // Read before this face's points are appended: with faces of 8 and 5 points the offsets are
      // 0 and 8.
      const int offset = static_cast<int>(gathered.size());
      const int count = static_cast<int>(inputFaces[f]->GetPoints().size());
      ZelPQxPolyTopology::OffsetTriangles(inputFaces[f]->GetTriangles(), count, offset, true, faces[f]);
      if (inputFaces.size() > 1)
        ZelAppendLarge(gathered, inputFaces[f]->GetPoints().begin(), inputFaces[f]->GetPoints().end());
    }
    // Welding closes gaps up to the tolerance; a body already closed without it stays
    // as it is when the weld would collapse its small features into irregular bars.
    std::vector<ZelMathPoint> points;
    std::vector<Triangle> merged;
    std::vector<std::vector<Triangle>> welded;
    std::string why;
    bool closed = false;
    ZelShell::Checked checked;
    const bool wasChecked = CheckedSingleFace(inputFaces.size());
    // Both passes start from raw and faces, which a failed first pass leaves untouched. A
    // tolerance of 0.01 gives the passes 0.01 and 0.
    for (double tolerance : {_tolerance, 0.0}) {
      std::vector<int> index;
      ZelPQxPolyTopology::WeldPoints(raw, tolerance, points, index);
      if (wasChecked && points.size() == raw.size()) {
        // Nothing welded: the faces are those whose check the input's shell keeps.
        welded.swap(faces);
        checked = ZelShell::Checked{true, true, InputChecked().nested};
        closed = true;
        break;
      }
      // Clears what the first pass left and keeps one entry per input face, even if all its
      // triangles collapse, so that index f still means the same face.
      welded.assign(faces.size(), {});
      for (size_t f = 0; f < faces.size(); ++f) RemapDroppingCollapsed(faces[f], index, welded[f]);
      const std::vector<Triangle>* all = &welded[0];
      if (welded.size() > 1) {
        merged.clear();
        for (const auto& face : welded) ZelAppendLarge(merged, face.begin(), face.end());
        all = &merged;
      }
      const int count = static_cast<int>(points.size());
      // For an input already known to be closed, the check is also told which points took in
      // others, since only the weld can have changed anything.
      closed = (wasChecked ? ZelPQxPolyTopology::CheckClosedManifoldAfterWeld(*all, count, Merged(index, count), why)
                           : ZelPQxPolyTopology::CheckClosedManifold(*all, count, why)) == S_OK;
      if (closed) {
        // The sign tells which way the triangles face. With zero there is no outward side to
        // choose; with a negative value all faces are turned together, which keeps neighbours
        // consistent.
        const double volume6 = ZelPQxPolyTopology::SignedVolume6(points, *all);
        if (!(volume6 != 0.0)) {
          ZEL_DIAG_ERROR("the faces enclose no volume");
          return E_FAIL;
        }
        if (volume6 < 0.0)
          for (auto& face : welded) ZelPQxPolyTopology::TurnTriangles(face);
        // Welded points lie more than the tolerance apart.
        checked = ZelShell::Checked{true, true};
      }
      if (closed || tolerance == 0.0) break;
    }
    if (!closed) {
      ZEL_DIAG_ERROR("the faces do not close a volume: " + why);
      return E_FAIL;
    }
    std::vector<nox::SharedPtr<ZelFace>> made;
    nox::SharedPtr<ZelVolume> volume;
    ZelBody* result =
        ZelPQxPolyTopology::BuildVolumeBody(_factory, std::move(points), std::move(welded), made, volume, checked);
    if (ZelNoxJournalList* journal = _topData.GetJournal()) {
      ZelListPtrZelINoxObject volumeInputs;
      ZelListPtrZelVolume inputVolumes;
      _body->GetVolumes(inputVolumes);
      for (ZelVolume* v : inputVolumes) volumeInputs.Append(v);
      for (size_t f = 0; f < inputFaces.size(); ++f) {
        // The new volume comes from the input volumes, or from all the faces when there are none.
        // This line precedes the test of made[f], so a face without a counterpart still counts as
        // an input.
        if (inputVolumes.Size() == 0) volumeInputs.Append(inputFaces[f]);
        if (!made[f]) continue;
        ZelListPtrZelINoxObject from;
        from.Append(inputFaces[f]);
        journal->ReportCreation(from, made[f].get(), nullptr);
      }
      journal->ReportCreation(volumeInputs, volume.get(), nullptr);
    }
    _result = result;
    return S_OK;
  }

 private:
  // oTriangles: iTriangles through iIndex, without those it collapses (in order).
  static void RemapDroppingCollapsed(const std::vector<Triangle>& iTriangles, const std::vector<int>& iIndex,
                                     std::vector<Triangle>& oTriangles) {
    auto mapped = [&](size_t t) {
      Triangle m = iTriangles[t];
      for (int& v : m) v = iIndex[static_cast<size_t>(v)];
      return m;
    };
    auto kept = [&](size_t t) {
      const Triangle m = mapped(t);
      return m[0] != m[1] && m[1] != m[2] && m[2] != m[0];
    };
    // rank is the position among the kept triangles: if the middle one of three collapses,
    // triangle 2 is written to place 1. The output gets its final size before any write.
    ZelPolyRanks::ForKept(
        iTriangles.size(), kept, [&](size_t iCount) { ZelResizeLarge(oTriangles, iCount); },
        [&](size_t t, size_t rank) { oTriangles[rank] = mapped(t); });
  }

  // One flag per welded point: it took in several points.
  static std::vector<char> Merged(const std::vector<int>& iIndex, int iCount) {
    std::vector<uint8_t> uses(static_cast<size_t>(iCount), 0);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, iIndex.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) {
        // Different ranges can hold points welded into the same one, so the counter is shared
        // between threads. Counting stops from 2 on, as just "more than one" is asked: index {0,
        // 1, 1, 2} gives the flags 0, 1, 0.
        std::atomic_ref<uint8_t> u(uses[static_cast<size_t>(iIndex[i])]);
        if (u.load(std::memory_order_relaxed) < 2) u.fetch_add(1, std::memory_order_relaxed);
      }
    });
    std::vector<char> merged(uses.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, uses.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i != r.end(); ++i) merged[i] = uses[i] > 1 ? 1 : 0;
    });
    return merged;
  }

  // The body is one volume of one shell of iFaceCount faces, the one face of a shell
  // whose builder checked it closed and outward.
  bool CheckedSingleFace(size_t iFaceCount) const {
    ZelListPtrZelVolume volumes;
    _body->GetVolumes(volumes);
    // The list counts from 1 while GetShell counts from 0. The size is tested first, so volumes[1]
    // is read only when it exists.
    if (iFaceCount != 1 || volumes.Size() != 1 || volumes[1]->GetShellCount() != 1) return false;
    const ZelShell* shell = volumes[1]->GetShell(0);
    return shell->GetFaceCount() == 1 && shell->GetChecked().closedOutward;
  }

  // The check the input's one shell keeps (of a body CheckedSingleFace accepts).
  ZelShell::Checked InputChecked() const {
    ZelListPtrZelVolume volumes;
    _body->GetVolumes(volumes);
    return volumes[1]->GetShell(0)->GetChecked();
  }

  ZelGeoFactory& _factory;
  ZelTopData _topData;
  // Holds a share in the input body for as long as the operator lives; the factory is a plain
  // reference and must outlive it.
  nox::SharedPtr<ZelBody> _body;
  double _tolerance;
  ZelBody* _result = nullptr;
};

}  // namespace

// The caller owns the operator and ends it with Release. Without a factory or body there is none,
// and null comes back.
ZelIPQxCloseOperator* ZelPQxCreateCloseOperator(ZelGeoFactory* iFactory, const ZelTopData& iTopData, ZelBody* iBody) {
  if (!iFactory || !iBody) return nullptr;
  return new CloseOperator(*iFactory, iTopData, iBody);
}
