#include "ZelPQxCreateCloseOperator.h"
#include <cmath>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxPolyTopology.h"

namespace {

using ZelPQxPolyTopology::Triangle;

class CloseOperator final : public ZelIPQxCloseOperator {
 public:
  CloseOperator(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody)
      : _factory(iFactory), _topData(iTopData), _body(iBody), _tolerance(iFactory.GetTolerance().GetResolution()) {}

  void SetCloseTolerance(double iTolerance) override {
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
    std::vector<ZelMathPoint> raw;
    std::vector<std::vector<Triangle>> faces(inputFaces.size());
    for (size_t f = 0; f < inputFaces.size(); ++f) {
      const int offset = static_cast<int>(raw.size());
      const int count = static_cast<int>(inputFaces[f]->GetPoints().size());
      for (const auto& t : inputFaces[f]->GetTriangles()) {
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= count || t[1] >= count || t[2] >= count) continue;
        faces[f].push_back({t[0] + offset, t[1] + offset, t[2] + offset});
      }
      raw.insert(raw.end(), inputFaces[f]->GetPoints().begin(), inputFaces[f]->GetPoints().end());
    }
    // Welding closes gaps up to the tolerance; a body already closed without it stays
    // as it is when the weld would collapse its small features into irregular bars.
    std::vector<ZelMathPoint> points;
    std::vector<Triangle> all;
    std::vector<std::vector<Triangle>> welded;
    std::string why;
    bool closed = false;
    for (double tolerance : {_tolerance, 0.0}) {
      std::vector<int> index;
      ZelPQxPolyTopology::WeldPoints(raw, tolerance, points, index);
      all.clear();
      welded.assign(faces.size(), {});
      for (size_t f = 0; f < faces.size(); ++f)
        for (Triangle t : faces[f]) {
          for (int& v : t) v = index[static_cast<size_t>(v)];
          if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;  // collapsed by the weld
          welded[f].push_back(t);
          all.push_back(t);
        }
      closed = ZelPQxPolyTopology::CheckClosedManifold(all, static_cast<int>(points.size()), why) == S_OK;
      if (closed || tolerance == 0.0) break;
    }
    if (!closed) {
      ZEL_DIAG_ERROR("the faces do not close a volume: " + why);
      return E_FAIL;
    }
    faces.swap(welded);
    const double volume6 = ZelPQxPolyTopology::SignedVolume6(points, all);
    if (!(volume6 != 0.0)) {
      ZEL_DIAG_ERROR("the faces enclose no volume");
      return E_FAIL;
    }
    if (volume6 < 0.0)
      for (auto& face : faces)
        for (Triangle& t : face) std::swap(t[1], t[2]);
    std::vector<nox::SharedPtr<ZelFace>> made;
    nox::SharedPtr<ZelVolume> volume;
    ZelBody* result = ZelPQxPolyTopology::BuildVolumeBody(_factory, points, faces, made, volume);
    if (ZelNoxJournalList* journal = _topData.GetJournal()) {
      ZelListPtrZelINoxObject volumeInputs;
      ZelListPtrZelVolume inputVolumes;
      _body->GetVolumes(inputVolumes);
      for (ZelVolume* v : inputVolumes) volumeInputs.Append(v);
      for (size_t f = 0; f < inputFaces.size(); ++f) {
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
  ZelGeoFactory& _factory;
  ZelTopData _topData;
  nox::SharedPtr<ZelBody> _body;
  double _tolerance;
  ZelBody* _result = nullptr;
};

}  // namespace

ZelIPQxCloseOperator* ZelPQxCreateCloseOperator(ZelGeoFactory* iFactory, const ZelTopData& iTopData, ZelBody* iBody) {
  if (!iFactory || !iBody) return nullptr;
  return new CloseOperator(*iFactory, iTopData, iBody);
}
